#pragma once

#include <string>
#include <variant>

#include "platform/Error.h"

namespace nivlet {

// The answer writer's refusal to show an answer whose citations do not hold.
class AnswerError : public Error {
public:
    struct CitedUnknownPassage {
        std::string passage;  // the id as the model wrote it
        bool operator==(const CitedUnknownPassage&) const = default;
    };
    struct NothingTraced {
        bool operator==(const NothingTraced&) const = default;
    };
    using Case = std::variant<CitedUnknownPassage, NothingTraced>;

    explicit AnswerError(Case value);
    static AnswerError citedUnknownPassage(std::string passage) {
        return AnswerError(CitedUnknownPassage{std::move(passage)});
    }
    static AnswerError nothingTraced() { return AnswerError(NothingTraced{}); }

    const Case& value() const noexcept { return value_; }
    // `citedUnknownPassage("p3")`, `nothingTraced`.
    std::string printed() const;

    bool operator==(const AnswerError& other) const { return value_ == other.value_; }

private:
    Case value_;
};

}  // namespace nivlet
