#include "platform/PdfContentParser.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

// Content streams are the bulk of what a page import reads, so they are tokenized here in one
// pass over the decoded bytes, with no object made per token.

namespace nivlet::PdfContentParser {

namespace {

bool isContentSpace(unsigned char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool isContentDelimiter(unsigned char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}

bool isRegularByte(unsigned char c) { return !isContentSpace(c) && !isContentDelimiter(c); }

int hexDigitValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isDecimalDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// A PDF number: an optional sign, digits with at most one point, at least one digit.
std::optional<double> pdfNumberOf(std::string_view word) {
    std::size_t at = 0;
    if (word[0] == '+' || word[0] == '-') ++at;
    bool digit = false, point = false;
    for (std::size_t i = at; i < word.size(); ++i) {
        if (isDecimalDigit(static_cast<unsigned char>(word[i]))) digit = true;
        else if (word[i] == '.' && !point) point = true;
        else return std::nullopt;
    }
    if (!digit) return std::nullopt;
    // from_chars takes no leading plus.
    if (word[0] == '+') word.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

struct ContentToken {
    enum class Kind { end, number, name, string, arrayStart, arrayEnd, dictionaryStart, dictionaryEnd, keyword, other };
    Kind kind = Kind::end;
    double number = 0;
    std::string text;     // a name without its "/" (escapes decoded), a string's bytes
    std::string_view word;  // a keyword
};

class ContentTokenizer {
public:
    explicit ContentTokenizer(std::string_view bytes) : bytes_(bytes) {}

    ContentToken next() {
        if (pending_) {
            ContentToken token = std::move(*pending_);
            pending_.reset();
            return token;
        }
        skipSpaceAndComments();
        ContentToken token;
        if (at_ >= bytes_.size()) return token;
        const unsigned char c = byte(at_);
        if (c == '(') {
            ++at_;
            token.kind = ContentToken::Kind::string;
            literalString(token.text);
        } else if (c == '<' && at_ + 1 < bytes_.size() && bytes_[at_ + 1] == '<') {
            at_ += 2;
            token.kind = ContentToken::Kind::dictionaryStart;
        } else if (c == '<') {
            ++at_;
            token.kind = ContentToken::Kind::string;
            hexString(token.text);
        } else if (c == '>') {
            at_ += at_ + 1 < bytes_.size() && bytes_[at_ + 1] == '>' ? 2 : 1;
            token.kind = ContentToken::Kind::dictionaryEnd;
        } else if (c == '[') {
            ++at_;
            token.kind = ContentToken::Kind::arrayStart;
        } else if (c == ']') {
            ++at_;
            token.kind = ContentToken::Kind::arrayEnd;
        } else if (c == '/') {
            ++at_;
            token.kind = ContentToken::Kind::name;
            name(token.text);
        } else if (c == '{' || c == '}' || c == ')') {
            ++at_;
            token.kind = ContentToken::Kind::other;
        } else {
            const std::size_t start = at_;
            while (at_ < bytes_.size() && isRegularByte(byte(at_))) ++at_;
            token.word = bytes_.substr(start, at_ - start);
            if (const auto number = pdfNumberOf(token.word)) {
                token.kind = std::isfinite(*number) ? ContentToken::Kind::number : ContentToken::Kind::other;
                token.number = *number;
            } else if (c == '+' || c == '-' || c == '.' || isDecimalDigit(c) || token.word == "true" || token.word == "false" ||
                       token.word == "null") {
                token.kind = ContentToken::Kind::other;  // a value, not an operator
            } else {
                token.kind = ContentToken::Kind::keyword;
            }
        }
        return token;
    }

    void putBack(ContentToken token) { pending_ = std::move(token); }

    // After "ID": the image data runs to an "EI" standing alone between white space and white
    // space, a delimiter or the end. The next token is that "EI".
    void skipInlineImage() {
        std::size_t from = at_ + 1;  // one white-space byte follows "ID"
        while (from + 1 < bytes_.size()) {
            const std::size_t found = bytes_.find("EI", from);
            if (found == std::string_view::npos) break;
            const bool before = found == 0 || isContentSpace(byte(found - 1));
            const bool after = found + 2 == bytes_.size() || !isRegularByte(byte(found + 2));
            if (before && after) {
                at_ = found;
                return;
            }
            from = found + 1;
        }
        at_ = bytes_.size();
    }

private:
    unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(bytes_[i]); }

    void skipSpaceAndComments() {
        while (at_ < bytes_.size()) {
            const unsigned char c = byte(at_);
            if (isContentSpace(c)) {
                ++at_;
            } else if (c == '%') {
                while (at_ < bytes_.size() && byte(at_) != '\n' && byte(at_) != '\r') ++at_;
            } else {
                return;
            }
        }
    }

    // After "(": balanced parentheses, escapes, and any end of line read as a line feed.
    void literalString(std::string& out) {
        int depth = 1;
        while (at_ < bytes_.size()) {
            unsigned char c = byte(at_++);
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0) return;
            } else if (c == '\r') {
                if (at_ < bytes_.size() && byte(at_) == '\n') ++at_;
                c = '\n';
            } else if (c == '\\') {
                if (at_ >= bytes_.size()) return;
                c = byte(at_++);
                switch (c) {
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case '\r':
                    if (at_ < bytes_.size() && byte(at_) == '\n') ++at_;
                    continue;  // a line continued
                case '\n': continue;
                default:
                    if (c >= '0' && c <= '7') {
                        int value = c - '0';
                        for (int k = 0; k < 2 && at_ < bytes_.size() && byte(at_) >= '0' && byte(at_) <= '7'; ++k)
                            value = value * 8 + (byte(at_++) - '0');
                        c = static_cast<unsigned char>(value & 0xFF);
                    }
                }
            }
            out.push_back(static_cast<char>(c));
        }
    }

    // After "<": hex digit pairs up to ">", white space and other bytes skipped; an odd last digit
    // reads as followed by 0.
    void hexString(std::string& out) {
        int high = -1;
        while (at_ < bytes_.size()) {
            const unsigned char c = byte(at_++);
            if (c == '>') break;
            const int value = hexDigitValue(c);
            if (value < 0) continue;
            if (high < 0) {
                high = value;
            } else {
                out.push_back(static_cast<char>(high * 16 + value));
                high = -1;
            }
        }
        if (high >= 0) out.push_back(static_cast<char>(high * 16));
    }

    // After "/": regular bytes, "#" and two hex digits standing for one byte.
    void name(std::string& out) {
        while (at_ < bytes_.size() && isRegularByte(byte(at_))) {
            const unsigned char c = byte(at_++);
            if (c == '#' && at_ + 1 < bytes_.size() && hexDigitValue(byte(at_)) >= 0 && hexDigitValue(byte(at_ + 1)) >= 0) {
                out.push_back(static_cast<char>(hexDigitValue(byte(at_)) * 16 + hexDigitValue(byte(at_ + 1))));
                at_ += 2;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    std::optional<ContentToken> pending_;
};

bool isValueToken(ContentToken::Kind kind) {
    return kind == ContentToken::Kind::number || kind == ContentToken::Kind::name || kind == ContentToken::Kind::string ||
           kind == ContentToken::Kind::other;
}

PdfOperand operandOfToken(ContentToken& token) {
    PdfOperand operand;
    if (token.kind == ContentToken::Kind::number) {
        operand.kind = PdfOperand::Kind::number;
        operand.number = token.number;
    } else if (token.kind == ContentToken::Kind::name) {
        operand.kind = PdfOperand::Kind::name;
        operand.text = std::move(token.text);
    } else if (token.kind == ContentToken::Kind::string) {
        operand.kind = PdfOperand::Kind::string;
        operand.text = std::move(token.text);
    }
    return operand;
}

// Passes over the rest of a dictionary or array whose opening token was read, nested ones
// included. An operator ends it early and is put back for the walk.
void skipContainer(ContentTokenizer& tokens) {
    std::size_t depth = 1;
    while (depth > 0) {
        ContentToken token = tokens.next();
        switch (token.kind) {
        case ContentToken::Kind::end: return;
        case ContentToken::Kind::arrayStart:
        case ContentToken::Kind::dictionaryStart: ++depth; break;
        case ContentToken::Kind::arrayEnd:
        case ContentToken::Kind::dictionaryEnd: --depth; break;
        case ContentToken::Kind::keyword: tokens.putBack(std::move(token)); return;
        default: break;
        }
    }
}

// The rest of an array operand whose "[" was read: its values, one level deep; nested arrays and
// dictionaries read as `other`.
PdfOperand arrayOperand(ContentTokenizer& tokens) {
    PdfOperand array;
    array.kind = PdfOperand::Kind::array;
    while (true) {
        ContentToken token = tokens.next();
        switch (token.kind) {
        case ContentToken::Kind::end:
        case ContentToken::Kind::arrayEnd: return array;
        case ContentToken::Kind::keyword: tokens.putBack(std::move(token)); return array;
        case ContentToken::Kind::dictionaryEnd: break;
        case ContentToken::Kind::arrayStart:
        case ContentToken::Kind::dictionaryStart:
            skipContainer(tokens);
            array.items.emplace_back();
            break;
        default: array.items.push_back(operandOfToken(token)); break;
        }
    }
}

}  // namespace

void walk(std::string_view content, PdfContentHandler& handler) {
    ContentTokenizer tokens(content);
    std::vector<PdfOperand> operands;
    while (true) {
        ContentToken token = tokens.next();
        if (token.kind == ContentToken::Kind::end) return;
        if (token.kind == ContentToken::Kind::keyword) {
            const bool go = handler.onOperator(token.word, operands);
            operands.clear();
            if (!go) return;
            if (token.word == "ID") tokens.skipInlineImage();
            continue;
        }
        if (token.kind == ContentToken::Kind::arrayEnd || token.kind == ContentToken::Kind::dictionaryEnd) continue;
        if (operands.size() >= maxPendingOperands)
            operands.erase(operands.begin(), operands.begin() + std::ptrdiff_t(maxPendingOperands / 2));
        if (token.kind == ContentToken::Kind::arrayStart) {
            operands.push_back(arrayOperand(tokens));
        } else if (token.kind == ContentToken::Kind::dictionaryStart) {
            skipContainer(tokens);
            operands.emplace_back();
        } else if (isValueToken(token.kind)) {
            operands.push_back(operandOfToken(token));
        }
    }
}

}  // namespace nivlet::PdfContentParser
