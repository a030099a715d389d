#include "platform/JsonScan.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/JsonCost.h"
#include "platform/Text.h"

namespace nivlet::Json {

namespace {

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t highs = 0x8080808080808080;

// Whether eight bytes of a string hold no quote, backslash or control character. A byte of
// 0x80 or more passes: the text's UTF-8 is checked as a whole.
bool plainWord(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    auto zeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t control = (word - ones * 0x20) & ~word & highs;
    return (control | zeroByte(word ^ (ones * '"')) | zeroByte(word ^ (ones * '\\'))) == 0;
}

bool plainByte(char c) { return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void appendUTF8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::size_t utf8Length(std::uint32_t code) { return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4; }

// The grammar and limits of `parse`, walked with a stack of open containers; it builds the
// values into `root` when one is given, and nothing otherwise.
class Scanner {
public:
    Scanner(std::string_view text, const Bounds& bounds, std::span<const std::string_view> names, json* root = nullptr)
        : at_(text.data()), end_(text.data() + text.size()), bounds_(bounds),
          budget_(bounds.slack + bounds.perByte * text.size()), names_(names), root_(root) {
        outline_.members.resize(names.size());
    }

    Outline run() {
        outline_.accepted = scan();
        if (!outline_.accepted) outline_.members.assign(names_.size(), std::nullopt);
        return std::move(outline_);
    }

private:
    bool scan() {
        // The parser passes over a byte order mark at the start.
        if (end_ - at_ >= 3 && std::memcmp(at_, "\xEF\xBB\xBF", 3) == 0) at_ += 3;
        skipBlanks();
        for (;;) {
            // At the start of a value.
            if (at_ == end_) return false;
            if (*at_ == '{' || *at_ == '[') {
                if (!open(*at_ == '{')) return false;
                skipBlanks();
                if (at_ != end_ && *at_ == closer()) {
                    ++at_;
                    close();
                } else {
                    if (stack_.back() && !key()) return false;
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // After a value: close the containers that end here, then go on to the next value.
            for (;;) {
                if (pending_ && stack_.size() == 1) {
                    outline_.members[*pending_] = std::string_view(start_, static_cast<std::size_t>(at_ - start_));
                    pending_.reset();
                }
                skipBlanks();
                if (stack_.empty()) return at_ == end_;
                if (at_ == end_) return false;
                if (*at_ == ',') {
                    ++at_;
                    skipBlanks();
                    if (stack_.back() && !key()) return false;
                    break;
                }
                if (*at_ != closer()) return false;
                ++at_;
                close();
            }
        }
    }

    void skipBlanks() {
        while (at_ != end_ && isBlank(*at_)) ++at_;
    }
    char closer() const { return stack_.back() ? '}' : ']'; }

    bool charge(std::size_t cost) {
        used_ += cost;
        return used_ <= budget_;
    }

    bool open(bool object) {
        if (!object && bounds_.objectOnly && stack_.empty()) return false;
        if (stack_.size() >= bounds_.depth) return false;
        if (root_) built_.push_back(&place(object ? json::object() : json::array()));
        stack_.push_back(object);
        ++at_;
        return charge(Cost::value + Cost::container);
    }

    // A value built where the parse puts it: the root, the end of an array, or the member
    // named by the last key (replacing an earlier one of that name).
    json& place(json&& value) {
        if (built_.empty()) return *root_ = std::move(value);
        json& parent = *built_.back();
        if (parent.is_array()) {
            parent.get_ref<json::array_t&>().push_back(std::move(value));
            return parent.back();
        }
        return parent[key_] = std::move(value);
    }
    void close() {
        stack_.pop_back();
        if (root_) built_.pop_back();
    }

    // A member's name and its colon; names of the top level are compared with the wanted ones.
    bool key() {
        if (at_ == end_ || *at_ != '"') return false;
        ++at_;
        const bool top = stack_.size() == 1 && !names_.empty();
        std::size_t length = 0;
        if (!string(length, top || root_ ? &key_ : nullptr) || !charge(Cost::member + Cost::heapText(length))) return false;
        skipBlanks();
        if (at_ == end_ || *at_ != ':') return false;
        ++at_;
        skipBlanks();
        if (top) {
            for (std::size_t i = 0; i < names_.size(); ++i) {
                if (names_[i] != key_) continue;
                pending_ = i;
                start_ = at_;
                break;
            }
        }
        return true;
    }

    bool scalar() {
        if (bounds_.objectOnly && stack_.empty()) return false;
        std::size_t extra = 0;
        json value;
        switch (*at_) {
            case '"': {
                ++at_;
                std::size_t length = 0;
                if (!string(length, root_ ? &text_ : nullptr)) return false;
                extra = Cost::string + Cost::heapText(length);
                if (root_) value = std::move(text_);
                break;
            }
            case 't': if (!literal("true")) return false; value = true; break;
            case 'f': if (!literal("false")) return false; value = false; break;
            case 'n': if (!literal("null")) return false; break;
            default: if (!number(value)) return false;
        }
        if (root_) place(std::move(value));
        return charge(Cost::value + extra);
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() || std::memcmp(at_, word.data(), word.size()) != 0) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    // The rest of a string after its opening quote; `length` is its length once unescaped,
    // which is what its tree costs, and `decoded` (when given) receives its text, measured
    // first so that a long one is written into one block of its size.
    bool string(std::size_t& length, std::string* decoded) {
        const char* begin = at_;
        if (!walkString(length, nullptr)) return false;
        if (decoded) {
            at_ = begin;
            decoded->clear();
            decoded->reserve(length);
            std::size_t again = 0;
            walkString(again, decoded);
        }
        return true;
    }

    bool walkString(std::size_t& length, std::string* decoded) {
        for (;;) {
            const char* run = at_;
            while (end_ - at_ >= 8 && plainWord(at_)) at_ += 8;
            while (at_ != end_ && plainByte(*at_)) ++at_;
            length += static_cast<std::size_t>(at_ - run);
            if (decoded) decoded->append(run, at_);
            if (at_ == end_) return false;
            const char c = *at_++;
            if (c == '"') return true;
            if (c != '\\' || at_ == end_) return false;  // a control character, or a cut escape
            const char escaped = *at_++;
            std::uint32_t code = 0;
            switch (escaped) {
                case '"': case '\\': case '/': code = static_cast<std::uint32_t>(escaped); break;
                case 'b': code = '\b'; break;
                case 'f': code = '\f'; break;
                case 'n': code = '\n'; break;
                case 'r': code = '\r'; break;
                case 't': code = '\t'; break;
                case 'u': if (!codePoint(code)) return false; break;
                default: return false;
            }
            length += utf8Length(code);
            if (decoded) appendUTF8(*decoded, code);
        }
    }

    // The code point of a \u escape (its "\u" read), joining a surrogate pair.
    bool codePoint(std::uint32_t& code) {
        if (!hex4(code) || (code >= 0xDC00 && code <= 0xDFFF)) return false;
        if (code < 0xD800 || code > 0xDBFF) return true;
        std::uint32_t low = 0;
        if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
        at_ += 2;
        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        return true;
    }

    bool hex4(std::uint32_t& value) {
        if (end_ - at_ < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *at_++;
            std::uint32_t digit;
            if (isDigit(c)) digit = static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
            else return false;
            value = value * 16 + digit;
        }
        return true;
    }

    bool number(json& value) {
        const char* start = at_;
        if (*at_ == '-') ++at_;
        if (at_ == end_ || !isDigit(*at_)) return false;
        if (*at_ == '0') ++at_;
        else digits();
        bool real = false;
        if (at_ != end_ && *at_ == '.') {
            ++at_;
            if (at_ == end_ || !isDigit(*at_)) return false;
            digits();
            real = true;
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
            if (at_ == end_ || !isDigit(*at_)) return false;
            digits();
            real = true;
        }
        // An integer is kept as one when it fits 64 bits (signed when negative); anything else
        // is read as a double, and one beyond the double range is refused.
        const auto size = static_cast<std::size_t>(at_ - start);
        if (!real && (root_ ? integer(start, value) : size <= 19)) return true;
        double number = 0;
        if (!finiteDouble(std::string_view(start, size), number)) return false;
        value = number;
        return true;
    }

    bool integer(const char* start, json& value) {
        if (*start == '-') {
            std::int64_t number = 0;
            if (std::from_chars(start, at_, number).ec != std::errc()) return false;
            value = number;
        } else {
            std::uint64_t number = 0;
            if (std::from_chars(start, at_, number).ec != std::errc()) return false;
            value = number;
        }
        return true;
    }

    void digits() {
        while (at_ != end_ && isDigit(*at_)) ++at_;
    }

    bool finiteDouble(std::string_view text, double& number) {
        // Read in the C locale whatever the process's, as the parser reads it.
        static const locale_t plain = newlocale(LC_ALL_MASK, "C", locale_t{});
        number_.assign(text);
        number = strtod_l(number_.c_str(), nullptr, plain);
        return std::isfinite(number);
    }

    const char* at_;
    const char* end_;
    const Bounds& bounds_;
    std::size_t budget_;
    std::size_t used_ = 0;
    std::span<const std::string_view> names_;
    std::vector<bool> stack_;  // true: an object
    std::optional<std::size_t> pending_;  // the wanted member whose value is being read
    const char* start_ = nullptr;        // where that value began
    json* root_;
    std::vector<json*> built_;  // the open containers being built
    std::string key_;
    std::string text_;
    std::string number_;
    Outline outline_;
};

}  // namespace

Outline outline(std::string_view text, const Bounds& bounds, std::span<const std::string_view> names, json* tree) {
    if (!Text::isValidUTF8(text)) return Outline{false, std::vector<std::optional<std::string_view>>(names.size())};
    return outlineOfUTF8(text, bounds, names, tree);
}

Outline outlineOfUTF8(std::string_view text, const Bounds& bounds, std::span<const std::string_view> names,
                      json* tree) {
    return Scanner(text, bounds, names, tree).run();
}

json parseOutlined(std::string_view member) {
    // Its nesting and cost were bounded with the whole text.
    const Bounds unbounded{.depth = SIZE_MAX, .perByte = 0, .slack = SIZE_MAX};
    json value;
    Scanner(member, unbounded, {}, &value).run();
    return value;
}

}  // namespace nivlet::Json
