#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "citations/CitableDocument.h"
#include "citations/CollapsedText.h"
#include "citations/CommentMap.h"
#include "model/Block.h"
#include "model/SourceRecord.h"
#include "model/SourceRef.h"

namespace nivlet {

// Checks the source references of a page a writer drafted from a read-only copy of what it
// was given (the files of linked folders, and library documents exported as text files into
// one folder of the copy): whether each cited path lies in the copy, the lines exist and are
// few enough, the quote is long enough to mean something and really stands there, and what
// kind of text it quotes. Every problem is a verdict on its reference; nothing throws.
// One instance per draft, used by one caller at a time: the copy must not change meanwhile.
class CitationCheck {
public:
    // What the copy knows of one copied file.
    struct FileRecord {
        SourceRecord record;                 // the file when it was copied
        std::optional<std::string> original; // for the text of a PDF or Word file: that file's path in its folder
    };

    // The most lines one reference may cite, and the fewest visible characters of a quote.
    static constexpr std::int64_t maxLines = 40;
    static constexpr std::size_t minQuote = 4;

    // `records` by path relative to the copy; `documents` in export order, found in the copy
    // under `documentsFolder` (relative to the copy) by their exported names. Without a
    // documents folder the documents are not used.
    CitationCheck(const std::filesystem::path& copy, std::map<std::string, FileRecord> records,
                  const std::vector<CitableDocument>& documents, std::optional<std::string> documentsFolder);

    // Checks every source of every claim of a draft (sections of blocks of claims), in order.
    template <class Draft>
        requires requires(Draft& draft) { draft.sections; }
    void check(Draft& draft) {
        for (auto& section : draft.sections)
            for (auto& block : section.blocks)
                for (auto& claim : block.claims)
                    for (SourceRef& source : claim.sources) source = check(source);
    }
    // The reference with its verdict, its path made relative to the copy, a passage's
    // document filled in, and for a passing file reference the record of the cited lines.
    SourceRef check(const SourceRef& reference);

    // A path as a writer gave it, relative to the copy once made canonical; nothing when it is
    // empty, begins with "~" or "$", or lies outside the copy (the copy itself included).
    std::optional<std::string> resolved(std::string_view path) const;
    // Lines `from` to `to` of a file of the copy (by its resolved path) as the check reads them,
    // joined by line feeds; nothing when the file cannot be read or does not have those lines.
    std::optional<std::string> linesText(const std::string& path, std::int64_t from, std::int64_t to);

    // Whether any scalar lies outside Latin (Basic Latin to Latin Extended-B, the combining
    // diacritical marks, Latin Extended Additional).
    static bool hasNonLatinScalar(std::string_view text);
    // Whether a collapsed quote is long enough to check: above 7 visible characters; 4 to 7
    // when it holds two words or a character of a non-Latin script.
    static bool quoteIsCheckable(const CollapsedText& quote);
    // Whether the file counts as documentation: by its extension, or a "docs" or "doc" folder.
    static bool isDocumentationFile(std::string_view path);
    // A passage quote against a document's blocks.
    static SourceRef::Check checkPassage(const std::string& block, const std::string& quote,
                                         const std::vector<Block>& blocks);

private:
    const std::optional<std::vector<std::string>>& lines(const std::string& path);
    const CollapsedText& collapsed(const std::string& path, const std::vector<std::string>& lines);
    SourceRef::Check checkFile(const SourceRef& reference);
    SourceRef::QuoteKind kind(const std::string& path, const std::vector<std::string>& lines, std::int64_t from,
                              const std::map<std::int64_t, Text::Range>& ranges);
    std::optional<CitedFile> citedFile(const SourceRef& reference);
    SourceRef checkPassageReference(const SourceRef& reference);

    std::filesystem::path root_;
    std::string canonicalRoot_;
    std::map<std::string, FileRecord> records_;
    std::map<std::string, std::optional<std::vector<std::string>>> files_;
    std::map<std::string, CollapsedText> collapsed_;  // whole files, where a quote is sought when not at its lines
    std::map<std::tuple<std::string, std::int64_t, std::int64_t, std::string>, SourceRef::Check> known_;
    std::map<std::string, CommentMap> comments_;
    std::map<std::string, CitableDocument> documents_;
    std::optional<std::string> documentsFolder_;
};

}  // namespace nivlet
