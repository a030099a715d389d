#pragma once

#include <string>
#include <variant>

#include "platform/Error.h"

namespace nivlet {

// The answer writer's refusal to show an answer whose citations do not hold.
class AnswerError : public Error {
public:
    struct CitedUnknownPassage {
        std::string passage;
    };
    struct NothingTraced {};
    using Case = std::variant<CitedUnknownPassage, NothingTraced>;

    explicit AnswerError(Case value);
    static AnswerError citedUnknownPassage(std::string passage) {
        return AnswerError(CitedUnknownPassage{std::move(passage)});
    }
    static AnswerError nothingTraced() { return AnswerError(NothingTraced{}); }

    const Case& value() const noexcept { return value_; }
    // `citedUnknownPassage("p3")`, `nothingTraced`.
    std::string printed() const;

private:
    Case value_;
};

}  // namespace nivlet
