#include "writers/PageCitations.h"

#include <charconv>
#include <map>
#include <memory>

#include "citations/CitationCheck.h"
#include "citations/FolderShelf.h"
#include "platform/ASCII.h"
#include "platform/Text.h"
#include "reading/ReadingPlan.h"

namespace nivlet::PageCitations {

namespace {

std::optional<std::int64_t> lineNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || text.front() == '-' ||
        text.front() == '+')
        return std::nullopt;
    return value;
}

// A path with a folder in it, or whose name has an extension that begins with a letter.
bool namesFile(std::string_view path) {
    if (path.find('/') != std::string_view::npos) return true;
    const std::size_t dot = path.rfind('.');
    return dot != std::string_view::npos && dot + 1 < path.size() && ASCII::isLetter(path[dot + 1]);
}

// Where a page's reference is checked: the linked folder it names and its path there.
struct Placed {
    std::optional<std::size_t> folder;
    std::string path;
};

// One linked folder: what the check needs of the files cited in it, then the check itself.
struct LinkedFolder {
    std::string path;
    std::string label;
    CitationCheck resolver;
    std::map<std::string, CitationCheck::FileRecord> records;
    std::unique_ptr<CitationCheck> check;

    LinkedFolder(std::string folder, std::string shown)
        : path(std::move(folder)), label(std::move(shown)), resolver(path, {}, {}, std::nullopt) {}
};

Placed placed(const std::string& path, std::vector<LinkedFolder>& folders) {
    if (folders.empty()) return {std::nullopt, path};
    if (path.starts_with('/')) {
        for (std::size_t k = 0; k < folders.size(); ++k)
            if (folders[k].resolver.resolved(path)) return {k, path};
        return {0, path};
    }
    if (folders.size() > 1)
        for (std::size_t k = 0; k < folders.size(); ++k)
            if (path.starts_with(folders[k].label + "/")) return {k, path.substr(folders[k].label.size() + 1)};
    return {0, path};
}

struct Found {
    std::size_t block = 0;
    std::int64_t start = 0;   // the code span's UTF-16 offset in the block's text
    std::int64_t length = 0;  // and its length
    Reference reference;
    Placed place;
    std::optional<std::string> resolved;  // its path in its folder, when the folder holds it
};

// The plan's sentences walked once, for places asked in block and offset order: a page of many
// references and sentences costs their sum, not their product.
class SentenceWalk {
public:
    explicit SentenceWalk(const std::vector<ReadingPlan::Sentence>& sentences) : sentences_(sentences) {}

    // The sentence of the block that holds the offset; none when the block has no sentence there.
    const ReadingPlan::Sentence* at(std::size_t block, std::int64_t offset) {
        const auto b = static_cast<std::int64_t>(block);
        const auto before = [&](const ReadingPlan::Sentence& s) {
            return s.block < b || (s.block == b && s.range.end() <= offset);
        };
        while (next_ < sentences_.size() && before(sentences_[next_])) ++next_;
        if (next_ == sentences_.size()) return nullptr;
        const ReadingPlan::Sentence& sentence = sentences_[next_];
        return sentence.block == b && offset >= sentence.range.location ? &sentence : nullptr;
    }

private:
    const std::vector<ReadingPlan::Sentence>& sentences_;
    std::size_t next_ = 0;
};

}  // namespace

std::optional<Reference> reference(std::string_view code) {
    code = Text::trimmed(code, Text::isWhitespaceOrNewline);
    const std::size_t colon = code.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view path = code.substr(0, colon), lines = code.substr(colon + 1);
    if (path.find_first_of(" \t\n:") != std::string_view::npos || !namesFile(path)) return std::nullopt;
    std::size_t dash = lines.find('-');
    std::size_t after = dash + 1;
    if (dash == std::string_view::npos) {
        dash = lines.find("\u2013");
        after = dash + std::string_view("\u2013").size();
    }
    const auto from = lineNumber(lines.substr(0, dash));
    const auto to = dash == std::string_view::npos ? from : lineNumber(lines.substr(after));
    if (!from || !to) return std::nullopt;
    return Reference{std::string(path), *from, *to};
}

std::vector<Claim> checkedClaims(const Document& page, const std::vector<std::string>& folders, Date at) {
    std::vector<LinkedFolder> checks;
    checks.reserve(folders.size());
    const std::vector<std::string> labels = FolderShelf::labels(folders);
    for (std::size_t k = 0; k < folders.size(); ++k) checks.emplace_back(folders[k], labels[k]);

    std::vector<Found> found;
    for (std::size_t b = 0; b < page.blocks.size(); ++b) {
        const Block& block = page.blocks[b];
        if (!block.kind.is<Block::Kind::Paragraph>() && !block.kind.is<Block::Kind::ListItem>() &&
            !block.kind.is<Block::Kind::Quote>())
            continue;
        std::int64_t offset = 0;
        for (const Run& run : block.runs) {
            const auto length = static_cast<std::int64_t>(Text::utf16Length(run.text));
            if (run.marks.contains(Marks::code))
                if (std::optional<Reference> cited = reference(run.text))
                    found.push_back({b, offset, length, *cited, placed(cited->path, checks), std::nullopt});
            offset += length;
        }
    }

    // Every cited file's record is taken before any check, as a copy's would be.
    for (Found& one : found) {
        if (!one.place.folder) continue;
        LinkedFolder& folder = checks[*one.place.folder];
        one.resolved = folder.resolver.resolved(one.place.path);
        if (one.resolved && !folder.records.contains(*one.resolved))
            if (std::optional<SourceRecord> record = SourceRecord::file(folder.path + "/" + *one.resolved, at))
                folder.records.emplace(*one.resolved, CitationCheck::FileRecord{*record, std::nullopt});
    }
    for (LinkedFolder& folder : checks)
        folder.check = std::make_unique<CitationCheck>(folder.path, std::move(folder.records),
                                                       std::vector<CitableDocument>{}, std::nullopt);

    const ReadingPlan plan(page, ReadingPlan::Options(), true);
    SentenceWalk sentences(plan.sentences);
    std::vector<Claim> claims;
    std::optional<std::pair<std::size_t, std::int64_t>> lastSentence;
    for (const Found& one : found) {
        const Reference& cited = one.reference;
        SourceRef source(one.place.path, cited.from, cited.to, "", SourceRef::Unchecked{});
        if (!one.place.folder) {
            source.check = SourceRef::Failed{SourceRef::NotInCopy{}};
        } else {
            LinkedFolder& folder = checks[*one.place.folder];
            if (one.resolved) source.quote = folder.check->linesText(*one.resolved, cited.from, cited.to).value_or("");
            source = folder.check->check(source);
            // With several folders the path keeps the label that tells which one holds it.
            if (one.resolved && checks.size() > 1) source.path = folder.label + "/" + source.path;
        }
        const Block& block = page.blocks[one.block];
        const ReadingPlan::Sentence* sentence = sentences.at(one.block, one.start);
        const std::int64_t key = sentence ? sentence->index : -1 - one.start;
        if (lastSentence == std::pair(one.block, key)) {
            claims.back().sources.push_back(std::move(source));
            continue;
        }
        lastSentence = std::pair(one.block, key);
        const Claim::TextSpan span = sentence
                                         ? Claim::TextSpan{block.id, sentence->range.location, sentence->range.length}
                                         : Claim::TextSpan{block.id, one.start, one.length};
        claims.emplace_back("c" + std::to_string(claims.size() + 1), span, false,
                            std::vector<SourceRef>{std::move(source)});
    }
    return claims;
}

}  // namespace nivlet::PageCitations
