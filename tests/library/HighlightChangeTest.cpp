#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/HighlightChange.h"

namespace nivlet::highlight_change_test {
namespace {

using Colour = HighlightColour;

const UUID document = UUID::random();

Highlight on(std::int64_t first, std::int64_t last, Colour colour = Colour::yellow, std::optional<UUID> in = document) {
    Highlight out;
    out.id = UUID::random();
    out.kind = Highlight::Kind::sentence;
    out.text = "words " + std::to_string(first);
    out.documentID = in;
    out.words = WordRange(first, last, out.text, std::nullopt, std::nullopt);
    out.colour = colour;
    return out;
}

Highlight coloured(Highlight highlight, Colour colour) {
    highlight.colour = colour;
    return highlight;
}

TEST(HighlightChangeTest, TheToggleTable) {
    // Chosen sentences: s1 at tokens 0–4, s2 at 5–9. Existing highlights over them.
    const Highlight s1 = on(0, 4), s2 = on(5, 9);
    const Highlight yellow = on(2, 3, Colour::yellow), blue = on(1, 1, Colour::blue);
    const Highlight wide = on(0, 9, Colour::yellow), pink = on(6, 6, Colour::pink), yellowOnS1 = on(0, 0);

    struct Row {
        const char* what;
        std::vector<Highlight> chosen, existing;
        std::optional<Colour> colour;
        HighlightChange change;
    };
    const std::vector<Row> table{
        {"nothing chosen", {}, {yellow}, Colour::pink, {}},
        {"one sentence, nothing there", {s1}, {}, std::nullopt, {{}, {}, std::nullopt, {s1}}},
        {"one sentence, nothing there, green", {s1}, {}, Colour::green,
         {{}, {}, Colour::green, {coloured(s1, Colour::green)}}},
        {"one sentence over a yellow one", {s1}, {yellow}, std::nullopt, {{yellow.id}, {}, std::nullopt, {}}},
        {"one sentence over a yellow one, yellow", {s1}, {yellow}, Colour::yellow, {{yellow.id}, {}, std::nullopt, {}}},
        {"one sentence over a yellow one, pink", {s1}, {yellow}, Colour::pink, {{}, {yellow.id}, Colour::pink, {}}},
        {"two sentences, the first over a blue one", {s1, s2}, {blue}, std::nullopt, {{}, {}, std::nullopt, {s2}}},
        {"two sentences, the first over a blue one, blue", {s1, s2}, {blue}, Colour::blue,
         {{}, {}, Colour::blue, {coloured(s2, Colour::blue)}}},
        {"two sentences, the first over a blue one, green", {s1, s2}, {blue}, Colour::green,
         {{}, {blue.id}, Colour::green, {coloured(s2, Colour::green)}}},
        {"two sentences over one yellow one", {s1, s2}, {wide}, std::nullopt, {{wide.id}, {}, std::nullopt, {}}},
        {"two sentences, each over its own", {s1, s2}, {pink, yellowOnS1}, Colour::yellow,
         {{}, {pink.id}, Colour::yellow, {}}},
    };
    for (const auto& row : table) {
        EXPECT_EQ(HighlightChange::toggle(row.chosen, row.existing, row.colour), row.change) << row.what;
    }
}

TEST(HighlightChangeTest, OnlyTheSameDocumentCountsAndOrderFollowsTheChosenFirst) {
    const Highlight s1 = on(0, 4), s2 = on(5, 9);
    // Another document's highlight over the same words is never touched.
    const Highlight elsewhere = on(0, 9, Colour::yellow, UUID::random());
    EXPECT_EQ(HighlightChange::toggle({s1}, {elsewhere}, std::nullopt), (HighlightChange{{}, {}, std::nullopt, {s1}}));

    // A word-less old highlight of the same document is matched by its wording.
    Highlight old = on(0, 0);
    old.words.reset();
    old.text = "  WORDS 0 ";
    EXPECT_EQ(HighlightChange::toggle({s1}, {old}, std::nullopt), (HighlightChange{{old.id}, {}, std::nullopt, {}}));

    // Listed once, where it is first matched: s2's match before s1's, though later in `existing`.
    const Highlight a = on(1, 1), b = on(6, 6), both = on(4, 5);
    EXPECT_EQ(HighlightChange::toggle({s2, s1}, {a, both, b}, std::nullopt),
              (HighlightChange{{both.id, b.id, a.id}, {}, std::nullopt, {}}));
    EXPECT_EQ(HighlightChange::toggle({s2, s1}, {a, both, b}, Colour::green),
              (HighlightChange{{}, {both.id, b.id, a.id}, Colour::green, {}}));
}

}  // namespace
}  // namespace nivlet::highlight_change_test
