#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "platform/Json.h"

namespace nivlet {

// The URL of one registered session of the library's tool server and the project's linked
// folders, carried by a request that lets the model use the library's tools.
struct ToolEndpoint {
    std::string url;
    std::vector<std::filesystem::path> folders;

    bool operator==(const ToolEndpoint&) const = default;

    // `system` with the sentence naming the linked folders and how they are reached appended;
    // unchanged without folders.
    std::string systemPrompt(const std::string& system) const;
};

// One model call.
struct ModelRequest {
    // The most bytes a back-end may send back for one call (a tool's output, an API reply's
    // body), far above any real reply; past it the call is stopped and fails.
    static constexpr std::size_t maxReplyBytes = 64 << 20;
    // How long one HTTP exchange may last in all, as a multiple of the request's time-out: a
    // reply that keeps trickling in never passes the idle limit, so this bounds it.
    static constexpr double wholeDeadlineFactor = 2;

    std::string model;
    std::string system;
    std::string prompt;
    // The JSON Schema the reply must follow; absent for no structured output.
    std::optional<json> schema;
    std::string effort;
    std::int64_t maxTokens = 0;
    // Seconds: the HTTP request's idle time-out (its whole exchange may last twice as long), or
    // the tool run's time limit.
    double timeout = 0;
    // Whether a transport time-out is retried like the other passing failures.
    bool retriesTimeouts = false;
    std::optional<ToolEndpoint> tools;

    bool operator==(const ModelRequest&) const = default;
};

// What a streamed call reports, in order of arrival.
struct ModelEvent {
    struct Started {
        std::optional<std::int64_t> servers;
        bool operator==(const Started&) const = default;
    };
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct Tool {
        std::string name;
        std::optional<std::string> detail;
        bool operator==(const Tool&) const = default;
    };
    struct Result {
        std::optional<std::string> error;
        std::optional<std::int64_t> status;
        std::optional<std::string> stopReason;
        bool operator==(const Result&) const = default;
    };
    struct Thinking {
        bool operator==(const Thinking&) const = default;
    };
    struct ToolStarted {
        bool operator==(const ToolStarted&) const = default;
    };
    using Case = std::variant<Started, Text, Tool, Result, Thinking, ToolStarted>;

    Case value;
    bool operator==(const ModelEvent&) const = default;

    // One line for logs and the try-out command: `text("…")`, `tool(name: "read", detail: "a.md")`.
    std::string printed() const;
};

enum class ModelTerms { consumer, commercial };
std::string_view rawValue(ModelTerms terms);
std::optional<ModelTerms> modelTermsFromRaw(std::string_view raw);

class ModelConnection;

// How the reader is connected, as the settings show it.
struct ModelAccount {
    std::string way;
    std::string plan;
    ModelTerms terms = ModelTerms::commercial;
    std::optional<std::string> email;

    static constexpr const char* claudeCodeWay = "Claude Code";
    static constexpr const char* codexWay = "Codex";

    // The signed-in account of a connection, or nothing; never fails.
    static std::optional<ModelAccount> of(const ModelConnection& connection, std::stop_token stop = {});

    bool operator==(const ModelAccount&) const = default;
};

// How the text of an unreadable reply is cut for its failure: to 200 characters, or to 200
// bytes (the claude tool's reading).
enum class ReplyCut { characters, bytes };

// A reply of a model: its text, and that text read as JSON with snake_case keys made camelCase.
struct ModelReply {
    std::string text;
    json value;
    ReplyCut cut = ReplyCut::characters;

    // The start of the text for a failure that quotes it.
    std::string quoted() const;
};

// JSON keys converted from snake_case to camelCase, at every depth: the first word lower
// case, each further word capitalised ("stop_reason" → "stopReason"); leading and trailing
// underscores stay, and a key without an inner underscore is kept as it is.
json camelCaseKeys(const json& value);
std::string camelCase(const std::string& key);

// `text` read as the reply: JSON, keys converted; `ModelError` malformed with its quoted start
// when it is not JSON.
ModelReply replyFromText(std::string text, ReplyCut cut = ReplyCut::characters);

// The reply decoded as `T` (through `T::fromJson(const json&)`); a reply that does not
// decode is `ModelError` malformed with the quoted start of its text.
template <class T>
T decoded(const ModelReply& reply);

// The first `count` user-perceived characters of `text`.
std::string firstCharacters(const std::string& text, std::size_t count);
// The first `count` bytes of `bytes` as UTF-8, invalid sequences replaced.
std::string firstBytes(std::string_view bytes, std::size_t count);

}  // namespace nivlet

#include "backends/ModelError.h"

namespace nivlet {

template <class T>
T decoded(const ModelReply& reply) {
    try {
        return T::fromJson(reply.value);
    } catch (const std::exception&) {
        throw ModelError::malformed(reply.quoted());
    }
}

}  // namespace nivlet
