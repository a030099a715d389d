#include "margin/MarginLine.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "backends/ModelEngine.h"
#include "backends/ModelFailure.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

using LineAnswer = MarginLine::Answer;
using Button = MarginLine::Button;

// The words of a text joined with single spaces: white space and line breaks collapsed.
std::string collapsed(std::string_view text) {
    const icu::UnicodeString units = Text::toUTF16(text);
    icu::UnicodeString out;
    bool gap = false;
    for (std::int32_t i = 0; i < units.length();) {
        const UChar32 c = units.char32At(i);
        i += U16_LENGTH(c);
        if (Text::isWhitespaceOrNewline(c)) {
            gap = !out.isEmpty();
            continue;
        }
        if (gap) out.append(static_cast<char16_t>(u' '));
        gap = false;
        out.append(c);
    }
    return Text::toUTF8(out);
}

// The kinds once each, in the order they were first found.
std::vector<std::string> distinct(const std::vector<std::string>& kinds) {
    std::vector<std::string> out;
    for (const std::string& kind : kinds)
        if (std::find(out.begin(), out.end(), kind) == out.end()) out.push_back(kind);
    return out;
}

// Whether `needle` stands in `text`, in time linear in both (Knuth-Morris-Pratt): a plain
// find slows to the product of their lengths on repetitive text such as a long run of one letter.
bool contains(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    // For each prefix of the needle, the length of its longest proper prefix that is also its suffix.
    std::vector<std::size_t> border(needle.size(), 0);
    for (std::size_t i = 1, k = 0; i < needle.size(); ++i) {
        while (k > 0 && needle[i] != needle[k]) k = border[k - 1];
        if (needle[i] == needle[k]) ++k;
        border[i] = k;
    }
    for (std::size_t i = 0, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != needle[k]) k = border[k - 1];
        if (text[i] == needle[k]) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

}  // namespace

std::string MemoryHolds::line(MemoryHold hold, std::string_view backEnd) {
    switch (hold) {
        case MemoryHold::aiOff: return "Read with AI is off";
        case MemoryHold::nothingConnected: return "Nothing connected";
        case MemoryHold::notSignedIn: return std::string(backEnd) + " is not signed in";
    }
    return {};
}

MarginLine MemoryHolds::readsLine(MemoryHold hold, std::string_view backEnd) {
    return MarginLine(line(hold, backEnd), Button("Settings", LineAnswer::settings), Button::notNow(), std::nullopt);
}

MarginHold MarginHold::failure(const std::exception& error) {
    return failed(ModelFailure::message(error), ModelFailure::detail(error));
}

MarginLine MarginHold::line() const {
    if (const auto* blocked = as<Blocked>()) return MemoryHolds::readsLine(blocked->hold, blocked->backEnd);
    if (const auto* secret = as<Secret>())
        return MarginLine(SecretHeld::named(distinct(secret->kinds)) + " in this text. Not sent.",
                          Button("Don\u2019t send", LineAnswer::dismiss), Button("Send anyway", LineAnswer::sendAnyway),
                          std::nullopt);
    if (const auto* failed = as<Failed>())
        return MarginLine(failed->message, Button("Try again", LineAnswer::tryAgain), Button::notNow(), failed->detail);
    if (as<Unanswered>())
        return MarginLine("Not answered.", Button("Try again", LineAnswer::tryAgain), Button::notNow(), std::nullopt);
    return MarginLine("Nothing to read this from. Nothing was sent.", Button("Dismiss", LineAnswer::dismiss), std::nullopt,
                      std::nullopt);
}

bool quoteOccurs(std::string_view quote, std::string_view text) {
    const std::string needle = Text::nfc(collapsed(quote));
    if (Text::graphemeCount(needle) < 4) return false;
    return contains(Text::nfc(collapsed(text)), needle);
}

}  // namespace nivlet
