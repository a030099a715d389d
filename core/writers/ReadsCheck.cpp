#include <set>

#include "platform/Characters.h"
#include "writers/ReadsWriter.h"
#include "platform/EnumCoder.h"

namespace nivlet {

namespace {

constexpr std::int64_t maxNoteWords = 70;

// The distinct words of four characters or more, lower-cased.
std::set<std::string> longWordsOf(const std::string& text) {
    std::set<std::string> words;
    for (std::string& word : alphanumericWords(Text::lowercased(text)))
        if (Text::graphemeCount(word) >= 4) words.insert(std::move(word));
    return words;
}

// Whether the note says again what its sentence says: most of its long words are the sentence's.
bool restates(const std::string& note, const std::string& sentence) {
    const std::set<std::string> noted = longWordsOf(note);
    if (noted.size() < 3) return false;
    const std::set<std::string> said = longWordsOf(sentence);
    std::size_t shared = 0;
    for (const std::string& word : noted) shared += said.count(word);
    return shared * 10 >= noted.size() * 7;
}

// Why the text is not one short note, or nothing when it is.
std::optional<std::string> textFault(const std::string& text) {
    if (text.empty()) return "note";
    if (text.find('\n') != std::string::npos) return "line";
    std::int64_t words = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t space = text.find(' ', at);
        const std::size_t end = space == std::string::npos ? text.size() : space;
        if (end > at) ++words;
        at = end + 1;
    }
    if (words > maxNoteWords) return "paragraph";
    return std::nullopt;
}

}  // namespace

ReadsWriter::Written ReadsWriter::checked(const Reply& reply, const std::vector<ReadingPlan::Sentence>& annotated,
                                          std::int64_t budget) {
    Written written;
    std::set<std::string> noted;
    for (const Reply::Note& note : reply.notes) {
        const std::optional<MarginThread::Guide> kind = enumFromRaw<MarginThread::Guide>(Text::lowercased(note.kind));
        if (!kind) {
            written.dropped.push_back("no such kind: " + firstCharacters(std::string_view(note.kind), 20));
            continue;
        }
        const std::string id = Text::lowercased(note.sentence);
        const auto sentence = std::find_if(annotated.begin(), annotated.end(),
                                           [&](const ReadingPlan::Sentence& s) { return s.id == id; });
        if (sentence == annotated.end()) {
            written.dropped.push_back("not a sentence of the section: " + note.sentence);
            continue;
        }
        if (noted.count(sentence->id)) {
            written.dropped.push_back("a second note on " + sentence->id);
            continue;
        }
        if (note.quote.empty() || sentence->text.find(note.quote) == std::string::npos) {
            written.dropped.push_back("quote not in the sentence: " + firstCharacters(std::string_view(note.quote), 40));
            continue;
        }
        const std::string text = trimmedText(note.text);
        if (const std::optional<std::string> fault = textFault(text)) {
            written.dropped.push_back("not one " + *fault + ": " + firstCharacters(std::string_view(text), 40));
            continue;
        }
        if (restates(text, sentence->text)) {
            written.dropped.push_back("restates its sentence: " + firstCharacters(std::string_view(text), 40));
            continue;
        }
        if (static_cast<std::int64_t>(written.notes.size()) >= budget) {
            written.dropped.push_back("past the " + std::to_string(budget) + " asked for");
            continue;
        }
        noted.insert(sentence->id);
        written.notes.push_back({sentence->id, note.quote, text, *kind});
    }
    return written;
}

}  // namespace nivlet
