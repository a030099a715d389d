#include "model/DocumentBuilder.h"

#include <array>

#include "model/MarkdownPrePass.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

// The six characters dropped from text, as UTF-8.
const std::array<std::string_view, 6>& invisibles() {
    static const std::array<std::string_view, 6> set{"\u00AD", "\u200B", "\u200C", "\u200D", "\uFEFF", "\uFFFC"};
    return set;
}

bool isInvisibleScalar(std::string_view text, std::size_t at, std::size_t& length) {
    for (std::string_view c : invisibles()) {
        if (text.substr(at, c.size()) == c) {
            length = c.size();
            return true;
        }
    }
    return false;
}

// A cluster made of invisible characters alone: one of them, or joiners that stand together
// (U+200D followed by U+200C is one cluster).
bool isInvisible(std::string_view cluster) {
    std::size_t at = 0, length = 0;
    while (at < cluster.size() && isInvisibleScalar(cluster, at, length)) at += length;
    return at == cluster.size();
}

// A cluster that would join the character before it: it opens with a combining mark, a
// spacing mark or a joiner.
bool extendsPrevious(std::string_view cluster) {
    const auto kind = u_getIntPropertyValue(Text::firstScalar(cluster), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

bool isSpaceOrTab(UChar32 c) { return c == '\t' || (c >= 0x80 ? u_charType(c) == U_SPACE_SEPARATOR : c == ' '); }

bool isNewline(UChar32 c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// What cleaning wrote last; it carries from one run to the next. White space is dropped at
// the start and after a space.
enum class Written { nothing, space, other };

bool isAsciiWhite(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// One text run of cleaning, appended to `out`.
void appendCleaned(std::string& out, std::string_view text, Written& last) {
    auto addSpace = [&] {
        if (last == Written::other) {
            out += ' ';
            last = Written::space;
        }
    };
    if (Text::isAscii(text)) {
        // Each stretch between white space is copied whole.
        for (std::size_t at = 0; at < text.size(); ++at) {
            const std::size_t start = at;
            while (at < text.size() && !isAsciiWhite(text[at])) ++at;
            if (at > start) {
                out.append(text, start, at - start);
                last = Written::other;
            }
            if (at < text.size()) addSpace();
        }
        return;
    }
    const auto bounds = Text::graphemeBoundaries(text);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::string_view cluster = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
        if (isInvisible(cluster)) continue;
        // A mark left alone after a written space (by a line break or a dropped invisible
        // before it) would join that space the next time the text is cleaned and go with it:
        // it goes now, so that cleaning twice gives what cleaning once gives.
        if (Text::isWhiteSpace(Text::firstScalar(cluster)) || (last == Written::space && extendsPrevious(cluster))) {
            addSpace();
        } else {
            out += cluster;
            last = Written::other;
        }
    }
}

// A link target or a code language without control characters: they mean nothing in either,
// and Markdown and HTML cannot write them back.
std::optional<std::string> withoutControls(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    std::string out = *name;
    std::erase_if(out, [](char c) { return (c >= 0 && c < 0x20) || c == 0x7F; });
    if (out.empty() && !name->empty()) return std::nullopt;
    return out;
}

// Every line break ends a line with "\n", as Markdown reads code back: CR LF, CR, form feed and
// the Unicode line and paragraph separators alike. A view of `text` itself when it holds line
// feeds alone (the usual case), else of `holder`.
std::string_view withLineFeeds(std::string_view text, std::string& holder) {
    std::size_t length = 0;
    std::size_t at = MarkdownExtras::nextLineBreak(text, 0, length);
    while (at != std::string_view::npos && text[at] == '\n') at = MarkdownExtras::nextLineBreak(text, at + 1, length);
    if (at == std::string_view::npos) return text;
    holder.reserve(text.size());
    MarkdownExtras::forEachLine(text, [&holder, first = true](std::string_view line) mutable {
        if (!first) holder += '\n';
        first = false;
        holder += line;
        return true;
    });
    return holder;
}

std::string cleanedText(const std::string& text) {
    std::string out;
    for (const Run& run : DocumentBuilder::cleaned({Run(text)})) out += run.text;
    return out;
}

}  // namespace

std::vector<Run> DocumentBuilder::cleaned(const std::vector<Run>& runs) {
    std::vector<Run> out;
    Written last = Written::nothing;
    for (const Run& run : runs) {
        std::optional<std::string> url = withoutControls(run.url);
        if (!out.empty() && out.back().marks == run.marks && Record::same(out.back().url, url)) {
            appendCleaned(out.back().text, run.text, last);
            continue;
        }
        std::string text;
        text.reserve(run.text.size());
        appendCleaned(text, run.text, last);
        if (!text.empty()) out.emplace_back(std::move(text), run.marks, std::move(url));
    }
    while (!out.empty()) {
        std::string& last = out.back().text;
        while (!last.empty() && last.back() == ' ') last.pop_back();
        if (!last.empty()) break;
        out.pop_back();
    }
    return out;
}

void DocumentBuilder::append(Block::Kind kind, std::vector<Run> runs) {
    blocks.emplace_back("b" + std::to_string(blocks.size() + 1), std::move(kind), std::move(runs));
}

void DocumentBuilder::add(const Block::Kind& kind, const std::vector<Run>& runs, std::optional<bool> checked) {
    const std::size_t before = blocks.size();
    add(kind, runs);
    if (blocks.size() > before) blocks.back().checked = checked;
}

void DocumentBuilder::add(const Block::Kind& kind, const std::vector<Run>& runs) {
    using K = Block::Kind;
    if (kind.is<K::Paragraph>() || kind.is<K::Heading>() || kind.is<K::ListItem>() || kind.is<K::Quote>()) {
        std::vector<Run> clean = cleaned(runs);
        if (!clean.empty()) append(kind, std::move(clean));
    } else if (kind.is<K::Code>() || kind.is<K::EmbedSource>()) {
        std::string joined;
        if (runs.size() != 1)
            for (const Run& run : runs) joined += run.text;
        std::string holder;
        const std::string_view text = withLineFeeds(runs.size() == 1 ? runs.front().text : joined, holder);
        const std::string_view body = Text::trimmed(text, isNewline);
        // Blank means nothing but spaces, tabs and line breaks, wherever they stand.
        if (Text::trimmed(body, Text::isWhitespaceOrNewline).empty()) return;
        const auto* code = kind.as<K::Code>();
        append(code ? K::code(withoutControls(code->language)) : kind,
               {Run(std::string(body), code ? Marks::code : Marks())});
    } else if (const auto* table = kind.as<K::Table>()) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& row : table->rows) {
            std::vector<std::string> cells;
            bool any = false;
            for (const auto& cell : row) {
                cells.push_back(cleanedText(cell));
                any = any || !cells.back().empty();
            }
            if (any) rows.push_back(std::move(cells));
        }
        if (!rows.empty()) append(K::table(std::move(rows)), {});
    } else if (const auto* image = kind.as<K::Image>()) {
        std::string alt = cleanedText(image->alt);
        if (!alt.empty()) append(K::image(std::move(alt)), {});
    } else if (kind.is<K::Separator>()) {
        if (!blocks.empty() && !blocks.back().kind.is<K::Separator>()) append(kind, {});
    }
}

void DocumentBuilder::addImage(const std::string& alt, const std::optional<std::string>& source) {
    std::string cleanAlt = cleanedText(alt);
    const std::string sourceText = source.value_or("");
    const std::string_view reference = Text::trimmed(sourceText, isSpaceOrTab);
    if (cleanAlt.empty() && reference.empty()) return;
    append(Block::Kind::image(std::move(cleanAlt)), {});
    if (!reference.empty()) blocks.back().asset = ImageAsset(std::string(reference));
}

void DocumentBuilder::addTable(const std::vector<std::vector<std::vector<Run>>>& cells,
                               const std::vector<std::optional<TableDetail::Alignment>>& alignments) {
    std::vector<std::vector<std::vector<Run>>> kept;
    for (const auto& row : cells) {
        std::vector<std::vector<Run>> cleanRow;
        bool any = false;
        for (const auto& cell : row) {
            cleanRow.push_back(cleaned(cell));
            any = any || !cleanRow.back().empty();
        }
        if (any) kept.push_back(std::move(cleanRow));
    }
    if (kept.empty()) return;
    std::vector<std::vector<std::string>> rows;
    bool styled = false;
    for (const auto& row : kept) {
        std::vector<std::string> texts;
        for (const auto& cell : row) {
            std::string text;
            for (const Run& run : cell) {
                text += run.text;
                styled = styled || !run.marks.isEmpty();
            }
            texts.push_back(std::move(text));
        }
        rows.push_back(std::move(texts));
    }
    for (const auto& a : alignments) styled = styled || a.has_value();
    append(Block::Kind::table(std::move(rows)), {});
    if (styled) blocks.back().table = TableDetail(std::move(kept), alignments);
}

std::vector<Block> DocumentBuilder::finish() {
    while (!blocks.empty() && blocks.back().kind.is<Block::Kind::Separator>()) blocks.pop_back();
    std::size_t leading = 0;
    while (leading < blocks.size() && blocks[leading].kind.is<Block::Kind::Separator>()) ++leading;
    blocks.erase(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(leading));
    for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i].id = "b" + std::to_string(i + 1);
    return std::move(blocks);
}

}  // namespace nivlet
