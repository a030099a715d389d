#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/PassageRecords.h"

namespace nivlet {

// An answer whose every shown sentence traced back to the passages it was written from.
struct PassageAnswer {
    struct Citation {
        std::int64_t number = 0;   // the passage's number as cited, from 1
        std::int64_t passage = 0;  // the cited passage's id
        std::string quote;         // as the model wrote it

        bool operator==(const Citation&) const = default;
    };
    struct Sentence {
        std::string text;  // as the model wrote it
        std::vector<Citation> citations;

        bool operator==(const Sentence&) const = default;
    };

    std::vector<Sentence> sentences;
    std::int64_t dropped = 0;           // sentences of the reply that did not check out
    std::vector<PassageHit> passages;   // every passage the numbers refer to, in number order
    std::optional<std::string> unsaid;  // what the passages leave out of the question

    bool operator==(const PassageAnswer&) const = default;

    // The passage a citation link points to: `scheme`, a colon and the passage's number.
    std::optional<PassageHit> passage(std::string_view linkedBy, std::string_view scheme) const;
};

}  // namespace nivlet
