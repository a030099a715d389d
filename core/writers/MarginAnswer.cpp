#include "writers/MarginAnswer.h"

#include "reading/ReadingPlanQuotes.h"

namespace nivlet::MarginAnswer {

MarginThread::Message message(const PassageAnswer& answer, const UUID& document, const ReadingPlan* plan,
                              std::optional<std::string> read) {
    using Sentence = MarginThread::Sentence;
    using Message = MarginThread::Message;
    std::vector<Sentence> sentences;
    for (const PassageAnswer::Sentence& said : answer.sentences) {
        Sentence sentence(said.text, {});
        for (const PassageAnswer::Citation& citation : said.citations) {
            if (citation.number < 1 || citation.number > static_cast<std::int64_t>(answer.passages.size())) continue;
            const PassageHit& passage = answer.passages[citation.number - 1];
            // Only words of the text being read can take the reader to a sentence of it: a
            // page's claim and a linked file's lines point elsewhere.
            std::optional<std::string> held;
            if (!passage.claim && !passage.file && passage.documentID == document && plan) {
                if (const ReadingPlan::Sentence* found = sentenceHolding(*plan, citation.quote, passage.block))
                    held = found->id;
            }
            sentence.citations.emplace_back(passage.documentID, passage.title, passage.block, citation.quote,
                                            std::move(held), passage.claim, passage.file);
        }
        sentences.push_back(std::move(sentence));
    }
    return Message(UUID::random(), Message::Who::claude, "", std::move(sentences), answer.unsaid, {}, false, answer.dropped,
                   std::move(read), std::nullopt);
}

}  // namespace nivlet::MarginAnswer
