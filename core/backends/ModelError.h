#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/Error.h"

namespace nivlet {

// A model call that failed in a way the engines understand. `what()` is the description;
// the lines a reader sees come from `ModelFailure`.
class ModelError : public Error {
public:
    // The back-end's API answered with an error status. `service` names that back-end in the
    // description, so a failure of one back-end never speaks of another.
    struct HTTP {
        std::int64_t status = 0;
        std::string body;
        std::string service = claudeAPI;
    };
    // A reply or status output could not be read as expected.
    struct Malformed {
        std::string text;
    };
    // A command-line tool says it is not signed in; `name` is its display name.
    struct NotSignedIn {
        std::string name;
    };
    // A command-line tool failed, or an engine cannot do what was asked.
    struct CLI {
        std::string message;
    };
    struct MissingAPIKey {};
    struct Refused {};
    struct Truncated {};

    using Case = std::variant<HTTP, Malformed, NotSignedIn, CLI, MissingAPIKey, Refused, Truncated>;

    static constexpr const char* claudeAPI = "Claude API";

    explicit ModelError(Case value);

    static ModelError http(std::int64_t status, std::string body, std::string service = claudeAPI) {
        return ModelError(HTTP{status, std::move(body), std::move(service)});
    }
    static ModelError malformed(std::string text) { return ModelError(Malformed{std::move(text)}); }
    static ModelError notSignedIn(std::string name) { return ModelError(NotSignedIn{std::move(name)}); }
    static ModelError cli(std::string message) { return ModelError(CLI{std::move(message)}); }
    static ModelError missingAPIKey() { return ModelError(MissingAPIKey{}); }
    static ModelError refused() { return ModelError(Refused{}); }
    static ModelError truncated() { return ModelError(Truncated{}); }

    const Case& value() const noexcept { return value_; }
    template <class T>
    const T* as() const noexcept {
        return std::get_if<T>(&value_);
    }

    // The case name with its payload, for details and logs: `notSignedIn(name: "Codex")`.
    std::string printed() const;

private:
    Case value_;
};

}  // namespace nivlet
