#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Json.h"

namespace nivlet {

// Compact JSON appended straight to a string, without building a tree, byte for byte as
// nlohmann's dump() writes it with the replacing error handler: no white space, text beyond
// ASCII kept as its UTF-8 bytes, control characters escaped, integral floating-point numbers
// with ".0", non-finite numbers as null, and bytes that are not valid UTF-8 replaced by U+FFFD.
// The caller writes a well-formed sequence (a key before each member of an object).
class CompactJson {
public:
    explicit CompactJson(std::string& out) : out_(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void string(std::string_view text);
    void integer(std::int64_t value);
    void number(double value);
    void boolean(bool value);
    void null();
    // A value that only exists as a tree, written as nlohmann writes it.
    void tree(const ordered_json& value);

private:
    void separate() {
        if (needsComma_) out_ += ',';
    }
    // A string with bytes that are not UTF-8: left to nlohmann's own replacement rules.
    void replacingString(std::string_view text, std::size_t start);

    std::string& out_;
    bool needsComma_ = false;
};

}  // namespace nivlet
