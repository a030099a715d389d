#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backends/ModelRequest.h"

namespace nivlet::CodexStream {

// One line of the codex tool's JSON event stream, as far as it matters here.
struct Line {
    struct Message {
        std::string text;
        bool operator==(const Message&) const = default;
    };
    struct Tool {
        std::string name;
        std::optional<std::string> detail;
        bool operator==(const Tool&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct Started {
        bool operator==(const Started&) const = default;
    };
    struct Thinking {
        bool operator==(const Thinking&) const = default;
    };
    struct Completed {
        bool operator==(const Completed&) const = default;
    };
    using Case = std::variant<Message, Tool, Failed, Started, Thinking, Completed>;

    Case value;
    bool operator==(const Line&) const = default;
};

// The line of one output line's bytes; nothing for lines not read here.
std::optional<Line> line(std::string_view bytes);

// The events handed out for the lines of one streaming run: a message after an earlier
// message is set off by a blank line, unless a tool call came between them.
class Events {
public:
    std::vector<ModelEvent> events(const Line& line);

private:
    std::mutex lock_;
    bool afterMessage_ = false;
};

}  // namespace nivlet::CodexStream
