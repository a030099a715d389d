#include "citations/CitationCheck.h"

#include <sys/stat.h>

#include "citations/CitedLines.h"
#include "citations/DocumentExport.h"
#include "citations/PathParts.h"
#include "citations/RegularFile.h"
#include "citations/TextLines.h"
#include "system/CanonicalPath.h"

namespace nivlet {

namespace {

SourceRef::Check failedCheck(SourceRef::Failure failure) { return SourceRef::Failed{std::move(failure)}; }

std::vector<std::string> slice(const std::vector<std::string>& lines, std::int64_t from, std::int64_t to) {
    return std::vector<std::string>(lines.begin() + (from - 1), lines.begin() + to);
}

}  // namespace

CitationCheck::CitationCheck(const std::filesystem::path& copy, std::map<std::string, FileRecord> records,
                             const std::vector<CitableDocument>& documents, std::optional<std::string> documentsFolder)
    : root_(copy), canonicalRoot_(canonicalPath(copy.string())), records_(std::move(records)),
      documentsFolder_(std::move(documentsFolder)) {
    while (canonicalRoot_.size() > 1 && canonicalRoot_.ends_with('/')) canonicalRoot_.pop_back();
    if (!documentsFolder_) return;
    const std::vector<std::string> names = DocumentExport::fileNames(documents);
    for (std::size_t k = 0; k < documents.size(); ++k) documents_.emplace(*documentsFolder_ + "/" + names[k], documents[k]);
}

std::optional<std::string> CitationCheck::resolved(std::string_view path) const {
    const std::string_view trimmed = Text::trimmed(path, Text::isWhitespaceOrNewline);
    if (trimmed.empty() || trimmed.starts_with('~') || trimmed.starts_with('$')) return std::nullopt;
    const std::string full = trimmed.starts_with('/') ? std::string(trimmed) : canonicalRoot_ + "/" + std::string(trimmed);
    const std::string canonical = canonicalPath(full);
    const std::string prefix = canonicalRoot_ + "/";
    if (!canonical.starts_with(prefix) || canonical.size() == prefix.size()) return std::nullopt;
    return canonical.substr(prefix.size());
}

const std::optional<std::vector<std::string>>& CitationCheck::lines(const std::string& path) {
    auto known = files_.find(path);
    if (known == files_.end()) {
        // The same decoding and line ends as the shelf the writer read the lines from; bytes
        // that are not text were never offered as lines.
        const auto bytes = readRegularFile(canonicalRoot_ + "/" + path, CitedLines::maxBytes);
        known = files_.emplace(path, bytes ? TextLines::textFileLines(toString(*bytes)) : std::nullopt).first;
    }
    return known->second;
}

std::optional<std::string> CitationCheck::linesText(const std::string& path, std::int64_t from, std::int64_t to) {
    const std::optional<std::vector<std::string>>& file = lines(path);
    if (!file || from < 1 || to < from || to > static_cast<std::int64_t>(file->size())) return std::nullopt;
    std::string text = (*file)[static_cast<std::size_t>(from - 1)];
    for (std::int64_t line = from + 1; line <= to; ++line) text += "\n" + (*file)[static_cast<std::size_t>(line - 1)];
    return text;
}

const CollapsedText& CitationCheck::collapsed(const std::string& path, const std::vector<std::string>& lines) {
    // Built once per file: a page may cite one large file thousands of times.
    auto known = collapsed_.find(path);
    if (known == collapsed_.end()) known = collapsed_.emplace(path, CollapsedText(lines)).first;
    return known->second;
}

SourceRef CitationCheck::check(const SourceRef& reference) {
    if (reference.passage) return checkPassageReference(reference);
    SourceRef result = reference;
    const std::optional<std::string> path = resolved(reference.path);
    if (!path) {
        result.check = failedCheck(SourceRef::OutsideFolder{});
        return result;
    }
    result.path = *path;
    if (documentsFolder_ && path->starts_with(*documentsFolder_ + "/")) {
        result.check = failedCheck(SourceRef::DocumentByLine{});
        return result;
    }
    const auto key = std::tuple(result.path, result.from, result.to, result.quote);
    auto known = known_.find(key);
    if (known == known_.end()) known = known_.emplace(key, checkFile(result)).first;
    result.check = known->second;
    result.file = result.check.is<SourceRef::Passed>() ? citedFile(result) : std::nullopt;
    return result;
}

SourceRef::Check CitationCheck::checkFile(const SourceRef& reference) {
    const std::optional<std::vector<std::string>>& file = lines(reference.path);
    if (!file) return failedCheck(SourceRef::NotInCopy{});
    const auto count = static_cast<std::int64_t>(file->size());
    if (reference.from < 1 || reference.to < reference.from || reference.to > count)
        return failedCheck(SourceRef::NoSuchLines{count});
    if (reference.to - reference.from > maxLines - 1) return failedCheck(SourceRef::TooWide{});
    const CollapsedText quote = CollapsedText::ofQuote(reference.quote);
    if (!quoteIsCheckable(quote)) return failedCheck(SourceRef::TooShort{});

    const CollapsedText cited(slice(*file, reference.from, reference.to));
    if (const auto match = cited.range(quote.characters))
        return SourceRef::Passed{kind(reference.path, *file, reference.from, cited.lineRanges(*match))};
    const CollapsedText& whole = collapsed(reference.path, *file);
    if (const auto match = whole.range(quote.characters))
        if (const auto line = whole.firstLine(*match)) return failedCheck(SourceRef::NotAtLines{*line + 1});
    return failedCheck(SourceRef::NotInFile{});
}

SourceRef::QuoteKind CitationCheck::kind(const std::string& path, const std::vector<std::string>& lines,
                                         std::int64_t from, const std::map<std::int64_t, Text::Range>& ranges) {
    if (isDocumentationFile(path)) return SourceRef::QuoteKind::doc;
    auto map = comments_.find(path);
    if (map == comments_.end()) map = comments_.emplace(path, CommentMap(path, lines)).first;
    for (const auto& [line, range] : ranges) {
        const auto spans = map->second.spans.find(line + from - 1);
        if (spans == map->second.spans.end()) continue;
        for (const CommentMap::Span& span : spans->second)
            if (span.lower < range.end() && range.location < span.upper) return SourceRef::QuoteKind::comment;
    }
    return SourceRef::QuoteKind::code;
}

std::optional<CitedFile> CitationCheck::citedFile(const SourceRef& reference) {
    const auto record = records_.find(reference.path);
    const std::optional<std::vector<std::string>>& file = lines(reference.path);
    if (record == records_.end() || !file) return std::nullopt;
    std::vector<std::string> cited = slice(*file, reference.from, reference.to);
    const std::int64_t places = placeCount(cited, *file);
    return CitedFile(record->second.record, std::move(cited), places, record->second.original);
}

SourceRef CitationCheck::checkPassageReference(const SourceRef& reference) {
    SourceRef result = reference;
    result.path.clear();
    SourceRef::Passage& passage = *result.passage;
    const CitableDocument* document = nullptr;
    std::string key;
    if (const auto path = resolved(passage.file); path && documents_.contains(*path)) {
        key = *path;
    } else {
        for (const auto& [name, entry] : documents_) {
            const std::vector<std::string_view> parts = pathParts(name);
            if (!parts.empty() && parts.back() == passage.file) {
                key = name;
                break;
            }
        }
    }
    struct stat info {};
    if (!key.empty() && ::stat((canonicalRoot_ + "/" + key).c_str(), &info) == 0) document = &documents_.at(key);
    if (!document) {
        result.check = failedCheck(SourceRef::DocumentNotRead{});
        return result;
    }
    passage.document = document->id;
    passage.title = document->title;
    passage.file = key;
    result.check = checkPassage(passage.block, reference.quote, document->blocks);
    return result;
}

}  // namespace nivlet
