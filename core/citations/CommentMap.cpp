/*
 * Finds which parts of a file's lines are comments, as UTF-16 spans with an exclusive end, stored
 * under the 0-based line index. The path selects a Syntax; with one, a single Scanner walks all
 * lines in order, because a block comment or multiline string can stay open from line to line.
 * Without one, each line is judged alone by how it begins. Lines without a comment get no entry.
 */
#include "citations/CommentMap.h"

#include <algorithm>
#include <array>

#include "platform/Text.h"

namespace nivlet {

namespace {

using Syntax = CommentMap::Syntax;

// These must stay above the Syntax constants, which copy them: objects at namespace scope in one
// source file are initialized in the order they are defined.
const std::u16string dq = u"\"", sq = u"'", bq = u"`";

const Syntax hashSyntax{{u"#"}, {}, {dq, sq}, {}, {}, true};
const Syntax cLike{{u"//"}, {{u"/*", u"*/"}}, {dq, sq}, {bq}, {}, false};
// The apostrophe is not a string delimiter here, because it also starts a Rust lifetime: in fn
// f<'a>() // x it would open a string and hide the comment.
const Syntax rust{{u"//"}, {{u"/*", u"*/"}}, {dq}, {}, {}, false};
const Syntax swift{{u"//"}, {{u"/*", u"*/"}}, {dq}, {u"\"\"\""}, {}, false};
const Syntax python{{u"#"}, {}, {dq, sq}, {}, {u"\"\"\"", u"'''"}, true};
const Syntax ini{{u"#", u";"}, {}, {dq, sq}, {}, {}, true};
const Syntax sqlSyntax{{u"--"}, {{u"/*", u"*/"}}, {sq, dq}, {}, {}, false};
// The block opener begins with the line marker, so it is recognized only because code() tries
// block comments first.
const Syntax lua{{u"--"}, {{u"--[[", u"]]"}}, {dq, sq}, {}, {}, false};
// Haskell names may end in an apostrophe, as in x', so here too it must not open a string.
const Syntax haskell{{u"--"}, {{u"{-", u"-}"}}, {dq}, {}, {}, false};
const Syntax markup{{}, {{u"<!--", u"-->"}}, {}, {}, {}, false};

struct ByExtension {
    std::initializer_list<std::string_view> extensions;
    const Syntax& syntax;
};

// A new language needs a Syntax constant above, a row here and a larger array size in both places.
// The lookup takes the first row holding an extension, so each belongs in one row only.
const std::array<ByExtension, 10>& byExtension() {
    static const std::array<ByExtension, 10> table{{
        {{"c", "h", "cc", "cpp", "cxx", "hpp", "hh", "m", "mm", "java", "js", "jsx", "mjs", "cjs", "ts", "tsx", "kt",
          "kts", "scala", "cs", "php", "dart", "go", "css", "scss", "less"},
         cLike},
        {{"rs"}, rust},
        {{"swift"}, swift},
        {{"py", "pyi"}, python},
        {{"rb", "sh", "bash", "zsh", "fish", "pl", "pm", "yaml", "yml", "toml", "r", "tf", "mk", "conf", "cfg"},
         hashSyntax},
        {{"ini"}, ini},
        {{"sql"}, sqlSyntax},
        {{"lua"}, lua},
        {{"hs"}, haskell},
        {{"html", "htm", "xhtml", "xml", "svg", "vue"}, markup},
    }};
    return table;
}

// at must not be past the end of the line, or the unsigned subtraction would wrap around.
bool startsAt(const std::u16string& line, std::size_t at, const std::u16string& marker) {
    return marker.size() <= line.size() - at && line.compare(at, marker.size(), marker) == 0;
}

bool isWholeLineComment(std::string_view line) {
    // The space in some prefixes keeps code out: "* " takes the middle line of a block comment but
    // not *p = 1, and "# " does not take #include. A lone # has lost its space to the trimming,
    // hence the separate test below.
    static constexpr std::array<std::string_view, 11> prefixes{
        "//", "/*", "* ", "*/", "# ", "#!", "-- ", "<!--", "\"\"\"", "'''", "; "};
    const std::string_view trimmed = Text::trimmed(line, Text::isSpaceOrTab);
    if (trimmed == "#") return true;
    for (std::string_view prefix : prefixes)
        if (trimmed.starts_with(prefix)) return true;
    return false;
}

// Walks the lines keeping the state a comment or string leaves at a line's end.
class Scanner {
public:
    // Only a reference is kept, so the Syntax must outlive the scanner.
    explicit Scanner(const Syntax& syntax) : syntax_(syntax) {}

    void scan(const std::u16string& line, std::vector<CommentMap::Span>& spans) {
        const std::size_t units = line.size();
        std::optional<std::u16string> inString;  // a single-line string never outlives its line
        std::size_t c = 0;
        // A comment still open from an earlier line covers this one from its beginning.
        if (state_ == State::block) start_ = 0;
        while (c < units) {
            if (state_ == State::block) {
                if (startsAt(line, c, closer_)) {
                    c += closer_.size();
                    spans.push_back({static_cast<std::int32_t>(start_), static_cast<std::int32_t>(c)});
                    state_ = State::code;
                } else {
                    ++c;
                }
            } else if (state_ == State::multilineString) {
                // A backslash hides the next unit, so an escaped delimiter does not close the
                // string. At the end of a line this steps past units, which simply ends the loop.
                if (line[c] == u'\\') c += 2;
                else if (startsAt(line, c, closer_)) c += closer_.size(), state_ = State::code;
                else ++c;
            } else if (inString) {
                if (line[c] == u'\\') c += 2;
                else if (startsAt(line, c, *inString)) c += inString->size(), inString.reset();
                else ++c;
            } else if (!code(line, c, spans, inString)) {
                break;  // a line comment took the rest of the line
            }
        }
        if (state_ == State::block)
            spans.push_back({static_cast<std::int32_t>(start_), static_cast<std::int32_t>(std::max(units, start_ + 1))});
    }

private:
    enum class State { code, block, multilineString };

    // One step in code outside strings; false when a line comment ends the line.
    bool code(const std::u16string& line, std::size_t& c, std::vector<CommentMap::Span>& spans,
              std::optional<std::u16string>& inString) {
        // The order of the tests matters: longer delimiters come before the shorter ones they
        // begin with, or a triple quote would be read as a plain quote. These open the block
        // state, so their text becomes a comment span.
        for (const std::u16string& delimiter : syntax_.docStrings)
            if (startsAt(line, c, delimiter)) return open(State::block, delimiter, c, delimiter.size());
        for (const auto& [opener, closer] : syntax_.blockComments)
            if (startsAt(line, c, opener)) return open(State::block, closer, c, opener.size());
        for (const std::u16string& marker : syntax_.lineComments) {
            if (!startsAt(line, c, marker)) continue;
            // Where a space is required, the # in ${x#y} is ordinary text, while one at the start
            // of a line or after a space or tab begins a comment.
            if (c == 0 || !syntax_.commentNeedsSpace || line[c - 1] == u' ' || line[c - 1] == u'\t') {
                spans.push_back({static_cast<std::int32_t>(c), static_cast<std::int32_t>(line.size())});
                c = line.size();
                return false;
            }
            break;
        }
        // Unlike the doc strings above, these produce no span; the state only keeps comment
        // markers inside them from counting.
        for (const std::u16string& delimiter : syntax_.multilineStrings)
            if (startsAt(line, c, delimiter)) return open(State::multilineString, delimiter, c, delimiter.size());
        for (const std::u16string& delimiter : syntax_.strings)
            if (startsAt(line, c, delimiter)) {
                inString = delimiter;
                c += delimiter.size();
                return true;
            }
        ++c;
        return true;
    }

    // Block comments and multiline strings share closer_ because only one can be open at a time.
    // start_ is read only for a block. The result is always true, so code() can return it to mean
    // that the line goes on.
    bool open(State state, const std::u16string& closer, std::size_t& c, std::size_t length) {
        state_ = state;
        closer_ = closer;
        start_ = c;
        c += length;
        return true;
    }

    const Syntax& syntax_;
    State state_ = State::code;
    std::u16string closer_;
    std::size_t start_ = 0;
};

std::u16string utf16Line(std::string_view line) {
    const icu::UnicodeString text = Text::toUTF16(line);
    // The units are copied because the buffer belongs to the local text, and the length is passed
    // because the buffer need not end in a null.
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

}  // namespace

std::optional<Syntax> CommentMap::syntax(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = Text::lowercased(slash == std::string_view::npos ? path : path.substr(slash + 1));
    // These names are tested before the extension: Makefile has none, and that of Dockerfile.dev
    // is not in the table.
    if (name == "makefile" || name == "dockerfile" || name.starts_with("dockerfile.")) return hashSyntax;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    for (const ByExtension& row : byExtension())
        for (std::string_view candidate : row.extensions)
            if (candidate == extension) return row.syntax;
    return std::nullopt;
}

CommentMap::CommentMap(std::string_view path, const std::vector<std::string>& lines) {
    const std::optional<Syntax> language = syntax(path);
    if (!language) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (isWholeLineComment(lines[i]))
                spans[static_cast<std::int64_t>(i)].push_back({0, static_cast<std::int32_t>(Text::utf16Length(lines[i]))});
        return;
    }
    // One scanner must see all lines from first to last; a new one per line would lose an open
    // comment.
    Scanner scanner(*language);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<Span> line;
        scanner.scan(utf16Line(lines[i]), line);
        if (!line.empty()) spans[static_cast<std::int64_t>(i)] = std::move(line);
    }
}

}  // namespace nivlet
