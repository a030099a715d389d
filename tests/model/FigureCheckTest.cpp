/*
 * Holds the verdicts of FigureCheck on a drawn figure, on bare markup, and on the text a reader
 * would see in that markup. The problem function takes a whole DrawnFigure or just its source, and
 * gives nullopt for a pass or a phrase saying what is wrong. The tests compare that phrase in
 * full, so a change of wording there must be made here too.
 */
#include <gtest/gtest.h>

#include <optional>

#include "model/FigurePage.h"
#include "model/FigureCheck.h"
#include "support/RepeatedText.h"

namespace nivlet::figure_check_test {
namespace {

// The empty second field is the note: this figure passes unchanged, while an empty title or
// caption is refused below.
DrawnFigure goodFigure() {
    return {"Flow of water", "", "How the water moves.", "<svg><circle r=\"4\"/></svg>", {"s1"}};
}

TEST(FigureCheck, FigureFields) {
    struct Case {
        const char* name;
        void (*change)(DrawnFigure&);
        std::optional<std::string> problem;
    };
    // The accented title is seventy pairs of a letter and a combining accent, 140 code points and
    // 210 bytes of UTF-8, yet it passes, so length is counted in characters as a reader sees them.
    // The first failing case breaks sentences, title and source together and expects the sentence
    // problem, which puts that check ahead of the other two.
    const std::vector<Case> cases = {
        {"passes", [](DrawnFigure&) {}, std::nullopt},
        {"no sentences, whatever else", [](DrawnFigure& f) { f.sentences.clear(); f.title.clear(); f.source = "<html>"; },
         "draws no sentence it was given"},
        {"title of 70", [](DrawnFigure& f) { f.title = std::string(70, 't'); }, std::nullopt},
        {"title of 70 accented characters", [](DrawnFigure& f) {
             f.title.clear();
             for (int i = 0; i < 70; ++i) f.title += "e\u0301";
         }, std::nullopt},
        {"title of 71", [](DrawnFigure& f) { f.title = std::string(71, 't'); }, "title not one line"},
        {"title with a line feed", [](DrawnFigure& f) { f.title = "a\nb"; }, "title not one line"},
        {"empty title", [](DrawnFigure& f) { f.title.clear(); }, "title not one line"},
        {"note of 71", [](DrawnFigure& f) { f.note = std::string(71, 'n'); }, "note not one line"},
        {"empty caption", [](DrawnFigure& f) { f.caption.clear(); }, "caption not one line"},
        {"caption of 220", [](DrawnFigure& f) { f.caption = std::string(220, 'c'); }, std::nullopt},
        {"caption of 221", [](DrawnFigure& f) { f.caption = std::string(221, 'c'); }, "caption not one line"},
        {"source checked last", [](DrawnFigure& f) { f.source = "<div></div>"; }, "shows nothing"},
    };
    for (const auto& c : cases) {
        DrawnFigure figure = goodFigure();
        c.change(figure);
        EXPECT_EQ(FigureCheck::problem(figure), c.problem) << c.name;
    }
}

TEST(FigureCheck, Sources) {
    const std::string allowed = std::string(FigurePage::hosts.front());
    // A listed host passes over https but not over plain http, and of two foreign images the first
    // is named. A namespace that looks like a web URL is not a load. An empty svg counts as
    // showing something; an empty div does not.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"<svg viewBox=\"0 0 1 1\"></svg>", std::nullopt},
        {"<!DOCTYPE html><svg></svg>", "a whole page"},
        {"<svg></svg><BODY >", "a whole page"},
        {"<svg></svg><a href=\"x\">go</a>", "reaches outside the figure"},
        {"<form><p>x</p></form>", "reaches outside the figure"},
        {"<script>fetch (\"/x\")</script>", "reaches outside the figure"},
        {"<script>localStorage.x = 1</script>", "reaches outside the figure"},
        {"<script>location.href = 'x'</script>", "reaches outside the figure"},
        {"<svg></svg><script>new WebSocket('wss://x')</script>", "reaches outside the figure"},
        {"<svg></svg><script>new RTCPeerConnection({iceServers: []})</script>", "reaches outside the figure"},
        {"<svg></svg><script>new webkitRTCPeerConnection ()</script>", "reaches outside the figure"},
        {"<p><abbr title=\"t\">abbr</abbr> is fine</p>", std::nullopt},
        {"<script src=\"https://" + allowed + "/d3.js\"></script>", std::nullopt},
        {"<script src=\"http://" + allowed + "/d3.js\"></script>", "loads from " + allowed},
        {"<script src=\"//evil.example/x.js\"></script>", "loads from evil.example"},
        {"<img src=\"https://one.example/a.png\"><img src=\"https://two.example/b.png\">", "loads from one.example"},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/></svg>", std::nullopt},
        {"<div></div>", "shows nothing"},
        {"<div><!-- note --></div>", "shows nothing"},
        {"<p>Some <b>text</b></p>", std::nullopt},
    };
    for (const auto& [source, problem] : cases) EXPECT_EQ(FigureCheck::problem(source), problem) << source;
}

TEST(FigureCheck, LengthLimitCountsCharacters) {
    // The 7 is the length of the two p tags, 3 and 4, so the string lands exactly on the limit.
    const std::string atLimit = "<p>" + std::string(FigureCheck::maxSource - 7, 'x') + "</p>";
    ASSERT_EQ(atLimit.size(), FigureCheck::maxSource);
    EXPECT_EQ(FigureCheck::problem(atLimit), std::nullopt);
    EXPECT_EQ(FigureCheck::problem(atLimit + " "), "too long");
    // Two bytes per character: 400000 characters are within the limit.
    std::string wide = "<p>";
    for (int i = 0; i < 400000; ++i) wide += "\u00E9";
    wide += "</p>";
    EXPECT_EQ(FigureCheck::problem(wide), std::nullopt);
}

TEST(FigureCheck, VisibleText) {
    EXPECT_EQ(FigureCheck::visibleText("<p>One</p><script>var a = '<p>x</p>';</script><p> Two </p>"), "One Two");
    // Text counts when it lies between the end of one tag and the start of another, so the outer
    // words are dropped.
    EXPECT_EQ(FigureCheck::visibleText("before<b>in</b>after"), "in");
    EXPECT_EQ(FigureCheck::visibleText("<STYLE>p{}</style ><p>x &amp; y</p>"), "x &amp; y");
    EXPECT_EQ(FigureCheck::visibleText("<p>a</p><!-- c --><p>b</p>"), "a b");
    // With no end tag the script is not cut out, and its text is kept like any other.
    EXPECT_EQ(FigureCheck::visibleText("<script>x<p>kept, the script never ends</p>"), "x kept, the script never ends");
}

// Inputs that make a backtracking search slow must still be answered at once.
TEST(FigureCheck, PathologicalSourcesFinish) {
    // As many whole units as fit in `bytes`.
    auto fitting = [](std::string_view unit, std::size_t bytes) { return test::repeated(unit, bytes / unit.size()); };
    // Rounding down to whole units keeps the input within the limit, so "too long" cannot be the
    // answer.
    EXPECT_EQ(FigureCheck::problem(fitting("<style ", FigureCheck::maxSource)), "shows nothing");
    // No tag is closed here, so there is no text, but an opened script is enough to pass where an
    // opened style is not.
    EXPECT_EQ(FigureCheck::problem(fitting("<script ", FigureCheck::maxSource)), std::nullopt);
    EXPECT_EQ(FigureCheck::problem(fitting("<!--", FigureCheck::maxSource)), "shows nothing");
    EXPECT_EQ(FigureCheck::problem(fitting("(//a", FigureCheck::maxSource)), "loads from a");
    EXPECT_EQ(FigureCheck::visibleText(fitting(">x", 200000)), std::string());
}

}  // namespace
}  // namespace nivlet::figure_check_test
