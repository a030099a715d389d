#include "writers/AnswerRequest.h"

#include "backends/ModelFailure.h"

namespace nivlet {

std::optional<AnswerPhase> AnswerRequest::run(const ModelConnection& connection, std::stop_token stop) const {
    ModelConnection through = connection;
    if (confirmed) {
        if (stop.stop_requested()) return std::nullopt;
        // Nothing screens a confirmed request again.
        through = connection.confirmingSecrets();
    } else {
        std::vector<AnswerWriter::SecretHit> hits = AnswerWriter::secretHits(question, context, passages, passageLimit);
        if (!hits.empty()) return AnswerPhase{AnswerPhase::Blocked{std::move(hits)}};
        if (stop.stop_requested()) return std::nullopt;
    }

    AnswerWriter writer(std::move(through), model, session);
    writer.backoff = backoff;
    writer.inMargin = inMargin;
    writer.context = context;
    writer.passageLimit = passageLimit;
    writer.tools = tools;
    try {
        AnswerWriter::Outcome outcome = writer.answer(question, passages, stop);
        if (stop.stop_requested()) return std::nullopt;
        if (auto* answer = std::get_if<PassageAnswer>(&outcome))
            return AnswerPhase{AnswerPhase::Answered{std::move(*answer)}};
        return AnswerPhase{AnswerPhase::NotFound{}};
    } catch (const std::exception& error) {
        if (stop.stop_requested()) return std::nullopt;
        return AnswerPhase{AnswerPhase::Failed{ModelFailure::message(error), ModelFailure::detail(error),
                                               ModelFailure::plainDetail(error)}};
    }
}

}  // namespace nivlet
