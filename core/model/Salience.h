#pragma once

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Json.h"
#include "platform/Record.h"

namespace nivlet {

// A document's stored gist and takeaways, with the hash of the text they were made from.
struct Salience {
    struct Takeaway {
        std::string text;
        std::string evidence;  // the id of the sentence it rests on

        auto fields() const { return std::tie(text, evidence); }
        bool operator==(const Takeaway& other) const { return Record::same(*this, other); }
        ordered_json toJson() const;
        static Takeaway fromJson(const ordered_json& value);
    };

    std::optional<std::string> gist;
    std::optional<std::vector<Takeaway>> takeaways;
    std::optional<std::set<std::string>> formatsAsked;
    std::string model;
    std::string contentHash;  // lower-case hexadecimal

    Salience() = default;
    Salience(std::optional<std::string> gist, std::optional<std::vector<Takeaway>> takeaways, std::string model,
             std::string contentHash)
        : gist(std::move(gist)), takeaways(std::move(takeaways)), model(std::move(model)),
          contentHash(std::move(contentHash)) {}

    auto fields() const { return std::tie(gist, takeaways, formatsAsked, model, contentHash); }
    bool operator==(const Salience& other) const { return Record::same(*this, other); }

    ordered_json toJson() const;
    static Salience fromJson(const ordered_json& value);
};

}  // namespace nivlet
