#include <algorithm>
#include <charconv>
#include <map>
#include <memory>

#include <unicode/brkiter.h>

#include "backends/AnswerError.h"
#include "writers/AnswerWriter.h"
#include "platform/Characters.h"
#include "platform/SpacedText.h"

namespace nivlet {

namespace {

// The first sentence of a text as the root locale's sentence rules find it, trimmed.
std::string firstSentence(const std::string& text) {
    const icu::UnicodeString units = Text::toUTF16(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> boundaries(
        icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return text;
    boundaries->setText(units);
    const std::int32_t end = boundaries->following(0);
    if (end == icu::BreakIterator::DONE) return text;
    return trimmedText(Text::toUTF8(units.tempSubStringBetween(0, end)));
}

// The n of "p<n>" (an optional sign and decimal digits after a lower-case p), or nothing.
std::optional<std::int64_t> passageNumber(const std::string& id) {
    if (id.size() < 2 || id[0] != 'p') return std::nullopt;
    const char* first = id.data() + 1;
    const char* last = id.data() + id.size();
    if (*first == '+') ++first;
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last || first == last) return std::nullopt;
    return number;
}

}  // namespace

AnswerWriter::Reply AnswerWriter::Reply::fromJson(const json& value) {
    Reply reply;
    reply.answerable = value.at("answerable").get<bool>();
    for (const json& sentence : value.at("sentences")) {
        Sentence made;
        made.text = sentence.at("text").get<std::string>();
        for (const json& cite : sentence.at("cites"))
            made.cites.push_back({cite.at("passage").get<std::string>(), cite.at("quote").get<std::string>()});
        reply.sentences.push_back(std::move(made));
    }
    if (const auto unsaid = value.find("unsaid"); unsaid != value.end() && !unsaid->is_null())
        reply.unsaid = unsaid->get<std::string>();
    return reply;
}

std::optional<PassageAnswer> AnswerWriter::checked(const Reply& reply, const std::vector<PassageHit>& passages,
                                                   bool inMargin) {
    std::optional<std::string> unsaid;
    if (inMargin && reply.unsaid) {
        const std::string trimmed = trimmedText(*reply.unsaid);
        if (!trimmed.empty()) unsaid = firstSentence(trimmed);
    }
    if (!reply.answerable && !unsaid) return std::nullopt;
    if (reply.sentences.empty()) {
        if (!unsaid) return std::nullopt;
        return PassageAnswer{{}, 0, passages, unsaid};
    }

    std::map<std::size_t, std::string> spacedTexts;  // passages' texts, made single-spaced once
    const auto spacedText = [&](std::size_t index) -> const std::string& {
        auto found = spacedTexts.find(index);
        if (found == spacedTexts.end()) found = spacedTexts.emplace(index, singleSpaced(passages[index].text)).first;
        return found->second;
    };

    PassageAnswer answer{{}, 0, passages, unsaid};
    for (const Reply::Sentence& sentence : reply.sentences) {
        bool failed = sentence.cites.empty() && !inMargin;
        std::vector<PassageAnswer::Citation> citations;
        for (const Reply::Sentence::Cite& cite : sentence.cites) {
            const std::optional<std::int64_t> number = passageNumber(cite.passage);
            if (!number || *number < 1 || *number > static_cast<std::int64_t>(passages.size()))
                throw AnswerError::citedUnknownPassage(cite.passage);
            const std::string quote = singleSpaced(cite.quote);
            const std::size_t index = static_cast<std::size_t>(*number - 1);
            if (Text::graphemeCount(quote) < 4 || spacedText(index).find(quote) == std::string::npos) {
                failed = true;
                continue;
            }
            const std::int64_t id = passages[index].id;
            const bool cited = std::any_of(citations.begin(), citations.end(),
                                           [&](const PassageAnswer::Citation& c) { return c.passage == id; });
            if (!cited) citations.push_back({*number, id, cite.quote});
        }
        if (failed || trimmedText(sentence.text).empty()) {
            ++answer.dropped;
            continue;
        }
        answer.sentences.push_back({sentence.text, std::move(citations)});
    }
    if (answer.sentences.empty() && !unsaid) throw AnswerError::nothingTraced();
    return answer;
}

}  // namespace nivlet
