#include "SearchCommand.h"

#include <charconv>
#include <cstdio>
#include <iostream>

#include "DocumentNames.h"
#include "library/PassageMatcher.h"
#include "library/PassageQuery.h"
#include "library/PassageWidening.h"
#include "Shown.h"
#include "platform/Text.h"

namespace nivlet::tools {

namespace {

// The text with every marked word between "[" and "]". The marks are UTF-16 ranges at word
// boundaries, in order; the text is turned into UTF-16 once, whatever the number of marks.
std::string marked(const std::string& text, const std::vector<IndexSpan>& marks) {
    const icu::UnicodeString units = Text::toUTF16(text);
    std::string out;
    std::int32_t at = 0;
    for (const IndexSpan& mark : marks) {
        const auto lower = static_cast<std::int32_t>(mark.lower);
        const auto upper = static_cast<std::int32_t>(mark.upper);
        out += Text::toUTF8(units.tempSubStringBetween(at, lower));
        out += '[';
        out += Text::toUTF8(units.tempSubStringBetween(lower, upper));
        out += ']';
        at = upper;
    }
    return out + Text::toUTF8(units.tempSubString(at));
}

std::string widenedLine(const PassageResult::Widened& widened) {
    std::string out;
    for (const auto& [taken, words] : {std::pair{widened.date, "without its date"},
                                       std::pair{widened.scope, "over the whole library"},
                                       std::pair{widened.phrase, "with its phrases loosened"}}) {
        if (!taken) continue;
        out += out.empty() ? "widened " : ", ";
        out += words;
    }
    return out.empty() ? "not widened" : out;
}

// Words made only of marks and symbols ("*", "\"\"", an emoji) leave nothing to search for.
UsageFault nothingToSearchFor(const std::string& text) {
    return UsageFault{"search needs WORDS with a letter or a digit, not " + Arguments::quoted(text)};
}

// `given` are the ids given with --in, as typed; each must name a document of the library.
int printPassages(LibraryStore& store, PassageSearch::Scope scope, const std::vector<std::string>& given,
                  std::int64_t limit, const std::string& text) {
    PassageSearch::Documents documents;
    for (const std::string& id : given) {
        const auto summary = documentNamed(store, id, std::cerr);
        if (!summary) return 1;  // said why
        if (!documents) documents.emplace();
        documents->push_back(summary->id);
    }
    const GregorianDates calendar(Calendar::current());
    const auto result = PassageSearch::searchPassages(store, text, scope, limit, systemNow(), calendar, documents);
    if (!result) throw nothingToSearchFor(text);
    std::cout << result->hits.size() << (result->hits.size() == 1 ? " passage" : " passages") << ", "
              << widenedLine(result->widened) << "\n";
    if (result->query.dateWords)
        std::cout << "date: " << shown(*result->query.dateWords) << (result->query.interval ? "" : " (dropped)") << "\n";
    if (!result->absent.empty()) {
        std::cout << "in no passage:";
        for (const auto& word : result->absent) std::cout << " " << shown(word);
        std::cout << "\n";
    }
    for (std::size_t i = 0; i < result->hits.size(); ++i) {
        const PassageHit& hit = result->hits[i];
        char match[16];
        std::snprintf(match, sizeof match, "%.2f", hit.match);
        std::cout << i + 1 << ". " << shown(hit.title) << (hit.heading ? " · " + shownOnOneLine(*hit.heading) : "")
                  << (hit.isNote() ? " (note)" : " (block " + std::to_string(hit.block) + ")") << " match " << match
                  << "  " << hit.documentID.string() << "\n   "
                  << shownOnOneLine(marked(hit.text, PassageSearch::marks(result->query, hit.text))) << "\n";
    }
    return 0;
}

}  // namespace

CommandWork searchCommand(Arguments in) {
    PassageSearch::Scope scope = PassageSearch::Scope::library;
    std::vector<std::string> documents;
    std::int64_t limit = 10;
    std::string text;
    while (!in.done()) {
        if (in.flag("--read")) {
            scope = PassageSearch::Scope::read;
        } else if (const auto document = in.value("--in")) {
            const auto id = UUID::parse(*document);
            if (!id) throw UsageFault{"--in needs a document id, not " + Arguments::quoted(*document)};
            documents.push_back(*document);
        } else if (const auto most = in.value("--limit")) {
            limit = wholeNumber("--limit", *most, 1, 1000);
        } else {
            if (!text.empty()) text += ' ';
            text += in.word();
        }
    }
    if (text.empty()) throw UsageFault{"search needs WORDS"};
    if (!PassageSearch::query(text, systemNow(), GregorianDates(Calendar::current()))) throw nothingToSearchFor(text);
    return [=](LibraryStore& store) { return printPassages(store, scope, documents, limit, text); };
}

}  // namespace nivlet::tools
