#include "writers/PageStream.h"

#include <algorithm>

#include "platform/Characters.h"
#include "model/DocumentBuilder.h"
#include "model/MarkdownImporter.h"

namespace nivlet {

namespace {

// Past this many bytes of text parsed again for each page, a streaming page is made again only
// once that text has grown by an eighth: the parses then add up to a few times the page.
constexpr std::size_t rarelyParsedTail = 32 * 1024;

// The fence character a line opens or closes a fence with for settling: three backticks or
// three tildes after any spaces and tabs; 0 for any other line. Looser than Markdown, so that
// an indented fence holds the text back too.
char settlingFenceOf(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return 0;
    const std::string_view rest = line.substr(start);
    if (rest.starts_with("```")) return '`';
    if (rest.starts_with("~~~")) return '~';
    return 0;
}

bool isWhitespaceLine(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// A fence line as Markdown reads one at the margin: at most three spaces, then a run of at
// least three backticks or tildes.
struct MarginFence {
    char mark = 0;  // 0 when the line is no fence
    std::size_t length = 0;
    bool bare = false;  // nothing but white space after the run: the line may close a fence

    explicit MarginFence(std::string_view line) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos || start > 3 || (line[start] != '`' && line[start] != '~')) return;
        const std::size_t runEnd = std::min(line.find_first_not_of(line[start], start), line.size());
        const std::string_view rest = line.substr(runEnd);
        // A backtick fence's info string holds no backtick (such a line is inline code).
        if (runEnd - start < 3 || (line[start] == '`' && rest.find('`') != std::string_view::npos)) return;
        mark = line[start];
        length = runEnd - start;
        bare = isWhitespaceLine(rest);
    }
};

bool isASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

PageStream::Page pageOf(std::vector<Block> blocks, bool final) {
    const auto isTitle = [](const Block& block) {
        const auto* heading = block.kind.as<Block::Kind::Heading>();
        return heading != nullptr && heading->level == 1;
    };
    const auto title = std::find_if(blocks.begin(), blocks.end(), isTitle);
    if (title == blocks.end()) {
        if (!final) blocks.clear();
    } else {
        // What the model wrote before its title is no part of the page.
        blocks.erase(blocks.begin(), title);
    }
    if (!final && !blocks.empty()) blocks.pop_back();
    for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i].id = DocumentBuilder::blockID(i + 1);

    PageStream::Page page;
    if (!blocks.empty() && isTitle(blocks.front())) {
        page.title = trimmedText(blocks.front().text());
        blocks.erase(blocks.begin());
    }
    page.blocks = std::move(blocks);
    return page;
}

}  // namespace

// HTML comments and scripts run on across blank lines; link and footnote definitions are read by
// every block of the page.
bool PageStream::reachesAcrossBlocks(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start != std::string_view::npos && line[start] == '<') return true;
    return line.find("]:") != std::string_view::npos || line.find("[^") != std::string_view::npos ||
           line.find("$$") != std::string_view::npos;
}

void PageStream::append(std::string_view piece) {
    // A blank line the piece completes may begin on the text's last character.
    const std::size_t from = text_.empty() ? 0 : text_.size() - 1;
    text_ += piece;
    for (std::size_t at = text_.find("\n\n", from); at != std::string::npos; at = text_.find("\n\n", at + 1))
        lastBlankLine_ = at;
    scanSettling();
}

void PageStream::clear() { *this = PageStream(); }

void PageStream::dropUnshown() {
    const std::size_t end = settledEnd();
    *this = end == 0 ? PageStream() : PageStream(text_.substr(0, end) + "\n\n");
}

// Follows fences through the lines before the last blank line. A fence closes only with a fence
// of its own character: a "~~~" line inside a backtick block is code, and the other way round.
void PageStream::scanSettling() {
    if (lastBlankLine_ == std::string::npos) return;
    while (settling_.scanned <= lastBlankLine_) {
        const std::size_t lineEnd = text_.find('\n', settling_.scanned);
        const char fence =
            settlingFenceOf(std::string_view(text_).substr(settling_.scanned, lineEnd - settling_.scanned));
        if (fence != 0 && settling_.open == 0) {
            settling_.open = fence;
            settling_.openedAt = settling_.scanned;
        } else if (fence != 0 && fence == settling_.open) {
            settling_.open = 0;
        }
        settling_.scanned = lineEnd + 1;
    }
}

std::size_t PageStream::settledEnd() const {
    if (lastBlankLine_ == std::string::npos) return 0;
    if (settling_.open == 0) return lastBlankLine_;
    // Lines before the open fence, without the line feed that ends the last of them.
    return settling_.openedAt == 0 ? 0 : settling_.openedAt - 1;
}

// A paragraph that starts with a letter at the margin after a blank line closes every block
// before it for good, unless a fence is open: no later line can join those blocks again.
void PageStream::scanCuts(std::size_t end) {
    FenceScan& fence = cuts_.fence;
    while (fence.scanned < end) {
        const std::size_t lineEnd = text_.find('\n', fence.scanned);
        const std::string_view line = std::string_view(text_).substr(fence.scanned, lineEnd - fence.scanned);
        const MarginFence marginFence(line);
        if (fence.open != 0) {
            if (marginFence.mark == fence.open && marginFence.length >= fence.openLength && marginFence.bare)
                fence.open = 0;
        } else if (marginFence.mark != 0) {
            fence.open = marginFence.mark;
            fence.openLength = marginFence.length;
        } else if (cuts_.afterBlankLine && !line.empty() && isASCIILetter(line.front())) {
            cuts_.lastCut = fence.scanned;
        }
        cuts_.reachesBack = cuts_.reachesBack || reachesAcrossBlocks(line);
        cuts_.afterBlankLine = isWhitespaceLine(line);
        fence.scanned = lineEnd + 1;
    }
}

// The blocks of the settled text up to `end`, its cuts scanned.
std::vector<Block> PageStream::streamingBlocks(std::size_t end) {
    if (cuts_.reachesBack) {
        kept_.clear();
        keptEnd_ = 0;
    } else if (cuts_.lastCut > keptEnd_) {
        // The closed text is parsed with a paragraph where the cut is, as in the whole text: a
        // separator just before the cut would be dropped at the end of a text parsed alone.
        std::string closedText = text_.substr(keptEnd_, cuts_.lastCut - keptEnd_) + "x\n";
        std::vector<Block> closed = MarkdownImporter::blocks(closedText);
        closed.pop_back();
        kept_.insert(kept_.end(), std::make_move_iterator(closed.begin()), std::make_move_iterator(closed.end()));
        keptEnd_ = cuts_.lastCut;
    }
    std::vector<Block> blocks = kept_;
    std::vector<Block> open = MarkdownImporter::blocks(std::string_view(text_).substr(keptEnd_, end - keptEnd_));
    blocks.insert(blocks.end(), std::make_move_iterator(open.begin()), std::make_move_iterator(open.end()));
    return blocks;
}

const PageStream::Page& PageStream::page(bool final) {
    if (final) {
        page_ = pageOf(MarkdownImporter::blocks(text_), true);
        parsedEnd_ = std::string::npos;
        return page_;
    }
    const std::size_t end = settledEnd();
    if (end == parsedEnd_) return page_;
    scanCuts(end);
    const std::size_t tail = end - (cuts_.reachesBack ? 0 : std::max(keptEnd_, cuts_.lastCut));
    if (tail > rarelyParsedTail && parsedEnd_ != std::string::npos && tail < parsedTail_ + parsedTail_ / 8)
        return page_;
    page_ = pageOf(streamingBlocks(end), false);
    parsedEnd_ = end;
    parsedTail_ = tail;
    return page_;
}

}  // namespace nivlet
