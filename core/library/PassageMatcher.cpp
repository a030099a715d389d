#include "library/PassageMatcher.h"

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

#include <unicode/brkiter.h>

#include "library/PassageQuery.h"
#include "platform/HanOrKana.h"
#include "platform/Text.h"
#include "reading/FoldedWords.h"
#include "reading/PorterStemmer.h"
#include "reading/TextFolding.h"

namespace nivlet::PassageSearch {

namespace {

// The folded words of a text as search compares them: a run of Han ideographs and kana, written
// without spaces, gives one word per character, so that a word of several characters is met as
// those characters standing together wherever they stand in the run, as the full-text index
// finds it.
template <class Visit>
bool forEachSearchWord(std::string_view text, std::string& room, Visit visit) {
    return forEachFoldedWord(text, room, [&](std::string_view word) {
        if (!Text::mayHoldHanOrKana(word)) return visit(word);
        return Text::forEachHanOrKanaRun(word, [&](std::string_view piece, bool hanOrKana) {
            if (!hanOrKana) return visit(piece);
            const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
            const auto length = static_cast<int32_t>(piece.size());
            for (int32_t i = 0; i < length;) {
                const int32_t start = i;
                U8_FWD_1(bytes, i, length);
                if (!visit(piece.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)))) return false;
            }
            return true;
        });
    });
}

std::vector<std::string> stemsOf(std::string_view text) {
    std::vector<std::string> out;
    for (const std::string& word : words(text)) out.push_back(PorterStemmer::stem(word));
    return out;
}

std::string spaced(const std::vector<std::string>& stems) {
    std::string out;
    for (const std::string& stem : stems) out += " " + stem;
    return out;
}

// The stems a text's words are marked for: some only whole, the others also at the start of a
// longer stem, those kept by length. A word is looked up once per length, not compared with
// every stem of the query (a quoted phrase may hold thousands).
class MarkedStems {
public:
    explicit MarkedStems(const Query& query) {
        for (const auto* list : {&query.terms, &query.phrases})
            for (const std::string& entry : *list)
                for (std::string& stem : stemsOf(entry)) {
                    // A character of Chinese or Japanese is marked only with the run it stands in.
                    if (Text::isHanOrKana(Text::firstScalar(stem))) continue;
                    if (allowsPrefix(stem))
                        starts_[stem.size()].insert(std::move(stem));
                    else
                        whole_.insert(std::move(stem));
                }
    }

    bool empty() const { return whole_.empty() && starts_.empty(); }

    bool meets(std::string_view stem) const {
        if (whole_.contains(stem)) return true;
        for (const auto& [length, stems] : starts_) {
            if (length > stem.size()) break;
            if (stems.contains(stem.substr(0, length))) return true;
        }
        return false;
    }

private:
    std::set<std::string, std::less<>> whole_;
    std::map<std::size_t, std::set<std::string, std::less<>>> starts_;
};

// The runs of Han and kana in the query's terms and phrases, as UTF-16 text.
std::vector<icu::UnicodeString> hanOrKanaRuns(const Query& query) {
    std::vector<icu::UnicodeString> runs;
    for (const auto* list : {&query.terms, &query.phrases})
        for (const std::string& entry : *list)
            Text::forEachHanOrKanaRun(entry, [&](std::string_view piece, bool hanOrKana) {
                if (hanOrKana) runs.push_back(Text::toUTF16(piece));
                return true;
            });
    return runs;
}

}  // namespace

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string room;
    forEachSearchWord(text, room, [&](std::string_view word) {
        out.emplace_back(word);
        return true;
    });
    return out;
}

const std::set<std::string, std::less<>>& commonStems() {
    static const std::set<std::string, std::less<>> table = [] {
        static const char* const common =
            "able always around away back bad become began best better big both bring call came certain come course "
            "day different done early else end enough even ever every far feel few find first following found four "
            "full general give given go goes going gone good great half hand happen happened hard having head help "
            "high hold however important keep kept kind know known large last late later least left less let life "
            "line little long look lost lot made major make man many may mean might must near need never new next "
            "number often old once open order part people perhaps place point possible probably put quite rather "
            "real really right run say second see seem set several shall show side since small something sometimes "
            "start sure take tell thing think thought three thus time today together took toward try turn two until "
            "upon use used using usually want way well went whether whole within without work world year yet";
        std::set<std::string, std::less<>> stems;
        std::istringstream in(common);
        for (std::string word; in >> word;) stems.insert(PorterStemmer::stem(word));
        return stems;
    }();
    return table;
}

Matcher::Matcher(Query query) : query_(std::move(query)) {
    for (const std::string& term : query_.terms) {
        wanted_.push_back(stemsOf(term));
        if (wanted_.back().size() > 1) adjacent_.push_back({wanted_.size() - 1, spaced(wanted_.back())});
    }
    for (std::size_t i = 0; i < query_.phrases.size(); ++i) {
        const std::vector<std::string> stems = stemsOf(query_.phrases[i]);
        // A phrase of no word meets no text; one of words meets them whole, in order.
        adjacent_.push_back({wanted_.size() + i, stems.empty() ? "" : spaced(stems) + " "});
    }
}

const Matcher::KnownWord& Matcher::known(std::string_view word) {
    auto found = known_.find(word);
    if (found != known_.end()) return found->second;
    KnownWord entry{PorterStemmer::stem(word), {}};
    for (std::size_t i = 0; i < wanted_.size(); ++i) {
        if (wanted_[i].size() != 1) continue;
        const std::string& s = wanted_[i].front();
        if (entry.stem == s || (allowsPrefix(s) && entry.stem.starts_with(s))) entry.meets.push_back(i);
    }
    return known_.emplace(std::string(word), std::move(entry)).first->second;
}

std::vector<bool> Matcher::matches(std::string_view text) {
    std::vector<bool> flags(query_.terms.size() + query_.phrases.size(), false);
    std::size_t unmet = flags.size();
    const auto meet = [&](std::size_t entry) {
        if (!flags[entry]) --unmet;
        flags[entry] = true;
    };
    // Each word is stemmed and compared with the single-word terms once per search; a text
    // only looks its words up. Terms of several words and phrases are found in the text's
    // stems, each followed by a space, made only when the query has such entries; an entry is
    // looked for where it would end in the word just added. The text is read only until every
    // entry is met: a passage may be a whole long file.
    joined_.assign(1, ' ');
    if (unmet == 0) return flags;
    forEachSearchWord(text, folded_, [&](std::string_view word) {
        const KnownWord& entry = known(word);
        for (const std::size_t term : entry.meets) meet(term);
        if (!adjacent_.empty()) {
            const std::size_t before = joined_.size();
            joined_ += entry.stem;
            joined_ += ' ';
            for (const Adjacent& wanted : adjacent_) {
                if (flags[wanted.entry] || wanted.spacedStems.empty()) continue;
                const std::size_t length = wanted.spacedStems.size();
                const std::size_t from = before >= length ? before - length + 1 : 0;
                if (joined_.find(wanted.spacedStems, from) != std::string::npos) meet(wanted.entry);
            }
        }
        return unmet > 0;
    });
    return flags;
}

std::vector<IndexSpan> marks(const Query& query, std::string_view text) {
    const MarkedStems wanted(query);
    const std::vector<icu::UnicodeString> runs = hanOrKanaRuns(query);
    std::vector<IndexSpan> out;
    if (wanted.empty() && runs.empty()) return out;

    const icu::UnicodeString units = Text::toUTF16(text);
    if (!wanted.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> boundaries(
            icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) return out;
        boundaries->setText(units);
        for (int32_t start = boundaries->first(), end = boundaries->next(); end != icu::BreakIterator::DONE;
             start = end, end = boundaries->next()) {
            if (boundaries->getRuleStatus() == UBRK_WORD_NONE || Text::isHanOrKana(units.char32At(start))) continue;
            const std::string word = PorterStemmer::stem(foldedText(Text::toUTF8(units.tempSubStringBetween(start, end))));
            if (wanted.meets(word)) out.push_back(IndexSpan{start, end});
        }
    }
    // Chinese and Japanese have no word boundaries to mark by: a run of the query is marked
    // wherever it stands in the text, as the index finds it.
    for (const icu::UnicodeString& run : runs)
        for (int32_t at = units.indexOf(run); at >= 0; at = units.indexOf(run, at + 1))
            out.push_back(IndexSpan{at, at + run.length()});
    std::sort(out.begin(), out.end(), [](const IndexSpan& a, const IndexSpan& b) { return a.lower < b.lower; });
    std::vector<IndexSpan> merged;
    for (const IndexSpan& mark : out) {
        if (!merged.empty() && mark.lower <= merged.back().upper)
            merged.back().upper = std::max(merged.back().upper, mark.upper);
        else
            merged.push_back(mark);
    }
    return merged;
}

}  // namespace nivlet::PassageSearch
