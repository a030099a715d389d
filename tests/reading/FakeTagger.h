#pragma once

// A tagger that knows only the words it is given, so frame rules can be tested apart from any
// lexicon: every other word is a noun and no name.

#include <map>
#include <string>

#include <unicode/uchar.h>

#include "platform/Text.h"
#include "reading/WordTagger.h"

namespace nivlet::test {

class FakeTagger : public WordTagger {
public:
    std::map<std::string, LexicalClass> classes;  // lower-case word → class
    std::map<std::string, NameType> names;        // lower-case word → name type

    void setText(std::u16string_view text) override { text_ = text; }
    std::optional<LexicalClass> lexicalClass(std::int32_t at) const override {
        const auto w = wordAt(at);
        if (w.empty()) return std::nullopt;
        const auto found = classes.find(w);
        return found == classes.end() ? LexicalClass::noun : found->second;
    }
    std::optional<NameType> nameType(std::int32_t at) const override {
        const auto found = names.find(wordAt(at));
        if (found == names.end()) return std::nullopt;
        return found->second;
    }

private:
    static bool inWord(char16_t c) { return u_isalnum(c) || c == '\''; }
    std::string wordAt(std::int32_t at) const {
        if (at < 0 || static_cast<std::size_t>(at) >= text_.size() || !inWord(text_[at])) return {};
        std::size_t from = static_cast<std::size_t>(at), to = from;
        while (from > 0 && inWord(text_[from - 1])) --from;
        while (to < text_.size() && inWord(text_[to])) ++to;
        const icu::UnicodeString word(false, text_.data() + from, static_cast<std::int32_t>(to - from));
        return Text::lowercased(Text::toUTF8(word));
    }
    std::u16string_view text_;
};

}  // namespace nivlet::test
