#include <algorithm>
#include <set>

#include <unicode/utf8.h>

#include "model/Salience.h"
#include "platform/Text.h"
#include "reading/ReadingPlan.h"

// The text rules of a stored gist: where its opening question ends, where a long reply is cut,
// and whether a question only repeats another text. Lengths and positions count characters as
// the reader sees them (grapheme clusters).

namespace nivlet {

namespace {

class Characters {
public:
    explicit Characters(std::string_view text) : text_(text), bounds_(Text::graphemeBoundaries(text)) {}

    std::size_t size() const { return bounds_.size() - 1; }
    std::string_view operator[](std::size_t i) const { return text_.substr(bounds_[i], bounds_[i + 1] - bounds_[i]); }
    // Characters [from, to) as text.
    std::string_view slice(std::size_t from, std::size_t to) const {
        return text_.substr(bounds_[from], bounds_[to] - bounds_[from]);
    }

    // The character that ends the text before position `d`, closing quotes and parentheses
    // stepped over; absent at the very start.
    std::optional<std::string_view> endBefore(std::size_t d) const {
        if (d == 0) return std::nullopt;
        std::size_t k = d - 1;
        while (k > 0 && isClosing((*this)[k])) --k;
        return (*this)[k];
    }

private:
    static bool isClosing(std::string_view c) {
        return c == "\"" || c == "'" || c == "\u201D" || c == "\u2019" || c == ")";
    }

    std::string_view text_;
    std::vector<std::size_t> bounds_;
};

bool endsSentence(std::string_view c) { return c == "." || c == "!" || c == "?"; }

// The text's runs of white space (line breaks included) as single spaces, none at either end.
std::string onOneLine(std::string_view text) {
    std::string out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    bool space = false;
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && Text::isWhitespaceOrNewline(c)) {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

std::set<std::string> longWords(std::string_view text) {
    std::set<std::string> out;
    for (std::string& word : alphanumericWords(Text::lowercased(text)))
        if (Text::graphemeCount(word) > 2) out.insert(std::move(word));
    return out;
}

}  // namespace

Salience::GistParts Salience::gistParts(std::string_view gist) {
    const Characters chars(gist);
    const std::size_t n = chars.size();
    for (std::size_t d = 0; n > 1 && d + 1 < n; ++d) {
        if (chars[d] != " ") continue;
        const auto end = chars.endBefore(d);
        if (!end || !endsSentence(*end)) continue;
        if (*end != "?") break;  // the first sentence is no question
        const std::string_view answer = Text::trimmed(chars.slice(d + 1, n), Text::isSpaceOrTab);
        if (answer.empty()) break;
        return {std::string(chars.slice(0, d)), std::string(answer)};
    }
    return {std::nullopt, std::string(gist)};
}

std::optional<std::string> Salience::cutGist(std::string_view gist) {
    std::string line = onOneLine(gist);
    if (line.empty()) return std::nullopt;
    const Characters chars(line);
    const std::size_t n = chars.size();
    if (n <= static_cast<std::size_t>(maxGist)) return line;
    std::optional<std::size_t> first, cut;
    bool opensWithQuestion = false;
    for (std::size_t p = 0; p + 1 < n && p <= static_cast<std::size_t>(maxGist); ++p) {
        if (chars[p] != " ") continue;
        const auto end = chars.endBefore(p);
        if (!end || !endsSentence(*end)) continue;
        if (!first) {
            first = p;
            opensWithQuestion = *end == "?";
        }
        cut = p;
    }
    // A cut that would leave only the opening question is no gist.
    if (!cut || (opensWithQuestion && cut == first)) return std::nullopt;
    return std::string(chars.slice(0, *cut));
}

bool Salience::questionRepeats(std::string_view question, std::string_view text) {
    const std::set<std::string> asked = longWords(question), other = longWords(text);
    if (other.empty()) return false;
    const auto shared = std::count_if(other.begin(), other.end(), [&](const std::string& w) { return asked.contains(w); });
    return shared * 5 >= static_cast<std::int64_t>(other.size()) * 3;  // at least 0.6 of the text's words
}

}  // namespace nivlet
