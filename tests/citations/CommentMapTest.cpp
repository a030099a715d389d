#include "citations/CommentMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nivlet::comment_map_test {
namespace {

using Spans = std::map<std::int64_t, std::vector<CommentMap::Span>>;

// For each language, lines of its own and where their comments are.
TEST(CommentMapTest, CommentsByLanguage) {
    struct Case {
        std::string path;
        std::vector<std::string> lines;
        Spans spans;
    };
    const std::vector<Case> cases{
        // C-like: "//" in a string is no comment; a block comment over four lines.
        {"src/main.c",
         {"int x = 1; // one", "char* s = \"// no\";", "/* open", "", "   middle", "close */ int y;", "a /* b */ c /* d"},
         {{0, {{11, 17}}}, {2, {{0, 7}}}, {3, {{0, 1}}}, {4, {{0, 9}}}, {5, {{0, 8}}}, {6, {{2, 9}, {12, 16}}}}},
        // A backslash before a quote keeps the string open.
        {"App.JS", {"s = 'it\\'s // here'; // there", "t = `multi", "// still string`; // now"},
         {{0, {{21, 29}}}, {2, {{18, 24}}}}},
        {"lib.rs", {"let c = '/'; // char quotes are no strings here", "/* a */"}, {{0, {{13, 47}}}, {1, {{0, 7}}}}},
        {"View.swift", {"let s = \"\"\"", "// inside", "\"\"\" // after"}, {{2, {{4, 12}}}}},
        // Python: "#" inside a word or string is no comment; a docstring is one on every line.
        {"tool.py",
         {"x = 1  # note", "y = a#b", "s = \"# no\"", "def f():", "    \"\"\"Doc", "    string.\"\"\"", "#top"},
         {{0, {{7, 13}}}, {4, {{4, 10}}}, {5, {{0, 14}}}, {6, {{0, 4}}}}},
        {"Makefile", {"all: # build", "\techo a#b"}, {{0, {{5, 12}}}}},
        {"Dockerfile.dev", {"# base", "RUN x"}, {{0, {{0, 6}}}}},
        {"conf.ini", {"; semi", "a = b # hash", "c = d;e"}, {{0, {{0, 6}}}, {1, {{6, 12}}}}},
        {"q.sql", {"SELECT '--' -- real", "/* x */"}, {{0, {{12, 19}}}, {1, {{0, 7}}}}},
        {"s.lua", {"--[[ long", "comment ]] x = 1 -- short"}, {{0, {{0, 9}}}, {1, {{0, 10}, {17, 25}}}}},
        {"M.hs", {"{- a -} x -- b"}, {{0, {{0, 7}, {10, 14}}}}},
        {"page.html", {"<p>a</p> <!-- note", "end --> <b>"}, {{0, {{9, 18}}}, {1, {{0, 7}}}}},
        // Without a syntax, whole lines that begin as comments do.
        {"data.json", {"// c", "  # h", "#", "#word", "{\"a\": 1}", "; x", "\t<!-- m -->", "-- s", "-x"},
         {{0, {{0, 4}}}, {1, {{0, 5}}}, {2, {{0, 1}}}, {5, {{0, 3}}}, {6, {{0, 11}}}, {7, {{0, 4}}}}},
        {"README.md", {"# Title", "Text # not", "'''", "#!/bin/sh"}, {{0, {{0, 7}}}, {2, {{0, 3}}}, {3, {{0, 9}}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(CommentMap(c.path, c.lines).spans, c.spans) << c.path;
}

TEST(CommentMapTest, OffsetsAreUTF16Units) {
    // "é" is one unit, "𝄞" two.
    const CommentMap map("a.py", {"\u00e9\U0001D11E = 1  # \U0001D11E"});
    EXPECT_EQ(map.spans, (Spans{{0, {{9, 13}}}}));
}

TEST(CommentMapTest, SyntaxIsChosenByNameThenExtension) {
    EXPECT_TRUE(CommentMap::syntax("x/MAKEFILE"));
    EXPECT_TRUE(CommentMap::syntax("dockerfile"));
    EXPECT_EQ(CommentMap::syntax("a.CPP"), CommentMap::syntax("b.go"));
    EXPECT_NE(CommentMap::syntax("a.rs"), CommentMap::syntax("a.c"));
    EXPECT_FALSE(CommentMap::syntax("notes.txt"));
    EXPECT_FALSE(CommentMap::syntax("cpp"));
    EXPECT_FALSE(CommentMap::syntax("makefile.old"));
}

}  // namespace
}  // namespace nivlet::comment_map_test
