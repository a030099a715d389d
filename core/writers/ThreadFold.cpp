#include "writers/ThreadFold.h"

#include <algorithm>
#include <array>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/Characters.h"
#include "backends/PromptLines.h"

namespace nivlet::ThreadFold {

std::vector<Answer> answers(const MarginThread& thread) {
    std::vector<Answer> found;
    std::optional<std::string> question;
    const std::optional<std::string> quote =
        thread.range ? std::optional<std::string>(thread.range->quote) : std::nullopt;
    for (const MarginThread::Message& message : thread.messages) {
        if (message.who == MarginThread::Message::Who::you) {
            question = trimmedText(message.text);
            continue;
        }
        std::string said;
        for (const MarginThread::Sentence& sentence : message.sentences) {
            const std::string text = trimmedText(sentence.text);
            if (text.empty()) continue;
            said += (said.empty() ? "" : " ") + text;
        }
        // A proposed edit or an answer the text did not hold is nothing to fold in.
        if (message.edit || message.notFound || said.empty()) continue;
        found.emplace_back(std::move(question), quote, std::move(said));
        question.reset();
    }
    return found;
}

std::string request(const std::vector<Answer>& answers, const std::optional<std::string>& line) {
    PromptLines lines;
    lines.line(
        "Add what these margin answers say to the text itself, each where it belongs, in as few words as the "
        "text's own. Keep every other word.");
    if (line) {
        const std::string said = trimmedText(*line);
        if (!said.empty()) lines.field("The reader said", said);
    }
    for (const Answer& answer : answers) {
        lines.bullet("Asked: " + answer.question.value_or("Explain"));
        if (answer.quote && !answer.quote->empty()) lines.line("  Beside: " + *answer.quote);
        lines.line("  Answer: " + answer.answer);
    }
    return lines.text();
}

namespace {

// Runs of letters and apostrophes; everything else separates words.
std::vector<std::string> letterWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(text.data(), at, length, c);
        if (c == '\'' || (c >= 0 && u_isalpha(c))) {
            word.append(text.substr(start, at - start));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

template <std::size_t N>
bool isOneOf(const std::string& word, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

constexpr std::array<std::string_view, 12> verbs = {"add",   "put",     "update", "fold",    "save",  "capture",
                                                    "merge", "include", "apply",  "work",    "bring", "copy"};
constexpr std::array<std::string_view, 5> pages = {"document", "doc", "page", "text", "article"};
constexpr std::array<std::string_view, 4> determiners = {"the", "this", "my", "our"};

}  // namespace

bool isAsked(std::string_view line) {
    const std::string lowered = trimmedText(Text::lowercased(line));
    if (lowered.ends_with('?')) return false;
    std::vector<std::string> words = letterWords(lowered);
    if (!words.empty() && words.front() == "please") words.erase(words.begin());
    if (words.size() < 2 || words.size() > 12) return false;
    if (!isOneOf(words.front(), verbs)) return false;
    for (std::size_t i = 1; i < words.size(); ++i)
        if (isOneOf(words[i], pages) && isOneOf(words[i - 1], determiners)) return true;
    return false;
}

}  // namespace nivlet::ThreadFold
