#pragma once

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "library/MarginShow.h"
#include "platform/EnumCoder.h"
#include "platform/Record.h"

namespace nivlet {

// The one line the margin shows in place of an answer, with at most two buttons.
struct MarginLine {
    // What a button asks of the app.
    enum class Answer { settings, sendAnyway, tryAgain, dismiss, open };

    struct Button {
        std::string title;
        Answer answer = Answer::dismiss;

        Button() = default;
        Button(std::string title, Answer answer) : title(std::move(title)), answer(answer) {}
        static Button notNow() { return Button("Not now", Answer::dismiss); }

        auto fields() const { return std::tie(title, answer); }
        bool operator==(const Button& other) const { return Record::same(*this, other); }
    };

    std::string text;
    Button first;
    std::optional<Button> second;
    std::optional<std::string> detail;

    MarginLine() = default;
    MarginLine(std::string text, Button first, std::optional<Button> second, std::optional<std::string> detail)
        : text(std::move(text)), first(std::move(first)), second(std::move(second)), detail(std::move(detail)) {}

    auto fields() const { return std::tie(text, first, second, detail); }
    bool operator==(const MarginLine& other) const { return Record::same(*this, other); }
};

// Why the model cannot be asked.
enum class MemoryHold { aiOff, nothingConnected, notSignedIn };

namespace MemoryHolds {
// The hold's text. `backEnd` is the display name of the back-end in use ("Claude Code",
// "Codex"), which `notSignedIn` names: a codex reader is not told about Claude Code.
std::string line(MemoryHold hold, std::string_view backEnd);
// The hold's line with its Settings and Not now buttons.
MarginLine readsLine(MemoryHold hold, std::string_view backEnd);
}  // namespace MemoryHolds

// Why a margin question was held.
struct MarginHold {
    struct Blocked {
        MemoryHold hold;
        std::string backEnd;  // the display name of the back-end in use
        auto fields() const { return std::tie(hold, backEnd); }
    };
    struct Secret {
        std::vector<std::string> kinds;  // kind names of credential-like text found
        auto fields() const { return std::tie(kinds); }
    };
    struct Failed {
        std::string message;
        std::optional<std::string> detail;
        auto fields() const { return std::tie(message, detail); }
    };
    struct Unanswered {
        auto fields() const { return std::tuple<>(); }
    };
    struct NothingToRead {
        auto fields() const { return std::tuple<>(); }
    };
    using Value = std::variant<Blocked, Secret, Failed, Unanswered, NothingToRead>;

    Value value;

    MarginHold() : value(Unanswered{}) {}
    template <class Case>
        requires std::is_constructible_v<Value, Case>
    MarginHold(Case c) : value(std::move(c)) {}

    static MarginHold blocked(MemoryHold hold, std::string backEnd) { return Blocked{hold, std::move(backEnd)}; }
    static MarginHold secret(std::vector<std::string> kinds) { return Secret{std::move(kinds)}; }
    static MarginHold failed(std::string message, std::optional<std::string> detail = std::nullopt) {
        return Failed{std::move(message), std::move(detail)};
    }
    static MarginHold unanswered() { return Unanswered{}; }
    static MarginHold nothingToRead() { return NothingToRead{}; }
    // A failed call, worded for the reader, with its technical detail.
    static MarginHold failure(const std::exception& error);

    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value); }

    // The line the margin shows for the hold.
    MarginLine line() const;

    auto fields() const { return std::tie(value); }
    bool operator==(const MarginHold& other) const { return Record::same(*this, other); }
};

// Whether the quote, its white space collapsed, stands in the text (collapsed the same way);
// a quote of fewer than 4 characters never does.
bool quoteOccurs(std::string_view quote, std::string_view text);

}  // namespace nivlet
