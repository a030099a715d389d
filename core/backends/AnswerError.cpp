#include "backends/AnswerError.h"

#include "platform/Json.h"

namespace nivlet {

AnswerError::AnswerError(Case value)
    : Error(std::holds_alternative<CitedUnknownPassage>(value)
                ? "Answer not shown: it cited a passage it was not given"
                : "Answer not shown: none of it traced back to the passages"),
      value_(std::move(value)) {}

std::string AnswerError::printed() const {
    if (const auto* cited = std::get_if<CitedUnknownPassage>(&value_))
        return "citedUnknownPassage(" + Json::write(json(cited->passage)) + ")";
    return "nothingTraced";
}

}  // namespace nivlet
