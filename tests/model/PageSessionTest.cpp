/*
 * Checks the records kept about a generated page: the session with its turns, the page's own
 * details, and its salience. Their JSON is compared as exact text where key order and left-out
 * fields matter, and read back to show that nothing is lost. Reading must be strict, so a missing
 * required key or a value of the wrong kind throws DecodingError. Equality gets the same care,
 * since some lists are compared in order and others as sets.
 */
#include <gtest/gtest.h>

#include "model/GeneratedPage.h"
#include "model/PageSession.h"
#include "model/Salience.h"

namespace nivlet::page_session_test {
namespace {

// The text must be valid JSON, as the result is used without a check. Key order is kept.
ordered_json parse(const std::string& text) { return *Json::parseOrdered(text); }

// A turn counts as unfolded if it is about a passage, has a thread and is not yet folded. Of the
// six, q1 is already folded, q2 has no thread, and q3 and q4 have another scope, which leaves q0
// and q5 in their original order.
TEST(PageSessionTest, UnfoldedTurns) {
    using S = PageSession::Scope;
    const UUID thread = UUID::random();
    PageSession session("Q", "P", {}, PageSession::State::writing, 0);
    EXPECT_TRUE(session.unfolded().empty());
    const std::vector<std::tuple<S, bool, bool>> turns{{S::passage, false, true}, {S::passage, true, true},
                                                       {S::passage, false, false}, {S::page, false, true},
                                                       {S::fold, false, true},    {S::passage, false, true}};
    for (std::size_t i = 0; i < turns.size(); ++i) {
        const auto& [scope, folded, hasThread] = turns[i];
        session.turns.push_back(PageSession::Turn{"q" + std::to_string(i), scope, "a", std::nullopt,
                                                  hasThread ? std::optional(thread) : std::nullopt, folded, 1});
    }
    auto unfolded = session.unfolded();
    ASSERT_EQ(unfolded.size(), 2u);
    EXPECT_EQ(unfolded[0].question, "q0");
    EXPECT_EQ(unfolded[1].question, "q5");
    // Changing the returned turn must not reach the session; folding has to be done on
    // session.turns, as the next step does.
    unfolded[0].folded = true;  // a copy
    EXPECT_EQ(session.unfolded().size(), 2u);
    session.turns[5].folded = true;
    EXPECT_EQ(session.unfolded().size(), 1u);
}

TEST(PageSessionTest, Json) {
    // Times are written as floating-point numbers, so 2 appears as 2.0. Optional fields without a
    // value are left out rather than written as null, as the turn below shows.
    const PageSession fresh("Q", "P", {"/src"}, PageSession::State::written, 2);
    EXPECT_EQ(fresh.toJson().dump(),
              R"({"question":"Q","project":"P","folders":["/src"],"state":"written","turns":[],"startedAt":2.0})");
    const PageSession::Turn turn{"q", PageSession::Scope::page, "a", std::nullopt, std::nullopt, false, 3};
    EXPECT_EQ(turn.toJson().dump(), R"({"question":"q","scope":"page","answer":"a","folded":false,"at":3.0})");
    EXPECT_EQ(PageSession::Turn::fromJson(turn.toJson()), turn);

    const std::string good = R"({"question":"Q","project":"P","folders":[],"state":"failed","turns":[],"startedAt":1})";
    // The unchanged text must read first, or the failures below could come from something other
    // than the one value replaced. Its whole-number time is accepted.
    EXPECT_EQ(PageSession::fromJson(parse(good)).state, PageSession::State::failed);
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"state", "\"Written\""}, {"state", "\"done\""}, {"turns", "null"}, {"folders", "\"x\""}}) {
        // Parsed afresh in each round, so that one bad value does not carry over to the next.
        auto s = parse(good);
        s[key] = parse(value);
        EXPECT_THROW(PageSession::fromJson(s), DecodingError) << key << value;
    }
    auto noFolded = turn.toJson();
    // A missing flag is an error and does not default to false.
    noFolded.erase("folded");
    EXPECT_THROW(PageSession::Turn::fromJson(noFolded), DecodingError);
    auto badScope = turn.toJson();
    badScope["scope"] = "margin";
    EXPECT_THROW(PageSession::Turn::fromJson(badScope), DecodingError);
}

TEST(PageSessionTest, GeneratedPageReadLineAndJson) {
    const GeneratedPage::DocumentRead one{UUID::random(), "A"}, two{UUID::random(), "B"};
    auto page = [](std::optional<std::string> folder, std::optional<std::vector<GeneratedPage::DocumentRead>> docs) {
        return GeneratedPage("Q", std::move(folder), std::nullopt, "claude", "m", "page", 1, std::move(docs));
    };
    // The folder and the number of documents are joined by " and " when both are there. An empty
    // list of documents adds nothing, but an empty folder name still counts as a folder, hence the
    // line that begins with a space.
    const std::vector<std::pair<GeneratedPage, std::string>> cases{
        {page("~/src", std::vector{one, two}), "~/src and 2 documents"},
        {page(std::nullopt, std::vector{one}), "1 document"},
        {page("~/src", std::vector<GeneratedPage::DocumentRead>{}), "~/src"},
        {page(std::nullopt, std::nullopt), ""},
        {page("", std::vector{one}), " and 1 document"},
    };
    for (const auto& [p, line] : cases) {
        EXPECT_EQ(p.readLine(), line);
        EXPECT_EQ(GeneratedPage::fromJson(p.toJson()), p);
    }
    EXPECT_EQ(page(std::nullopt, std::nullopt).toJson().dump(),
              R"({"question":"Q","provider":"claude","model":"m","format":"page","startedAt":1.0})");
    auto later = page(std::nullopt, std::nullopt);
    // The start time takes part in equality, so two otherwise equal pages differ.
    later.startedAt = 2;
    EXPECT_NE(later, page(std::nullopt, std::nullopt));
    // These are the keys written even for the barest page, and reading requires each of them.
    for (const char* key : {"format", "provider", "model", "startedAt", "question"}) {
        auto j = page(std::nullopt, std::nullopt).toJson();
        j.erase(key);
        EXPECT_THROW(GeneratedPage::fromJson(j), DecodingError) << key;
    }
}

TEST(PageSessionTest, SalienceFormatsAreASet) {
    const Salience plain(std::nullopt, std::nullopt, "m", "ab");
    EXPECT_EQ(plain.toJson().dump(), R"({"model":"m","contentHash":"ab"})");
    EXPECT_EQ(Salience::fromJson(plain.toJson()), plain);

    const auto a = Salience::fromJson(parse(R"({"formatsAsked":["x","y","x"],"model":"m","contentHash":"ab"})"));
    const auto b = Salience::fromJson(parse(R"({"formatsAsked":["y","x"],"model":"m","contentHash":"ab"})"));
    // The repeated "x" is stored once, and the order in which the formats were listed has no
    // effect on equality or hash.
    EXPECT_EQ(a.formatsAsked->size(), 2u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Salience>{}(a), std::hash<Salience>{}(b));
    Salience emptySet = plain;
    // Creates an empty set, which must stay distinct from having no set at all.
    emptySet.formatsAsked.emplace();
    EXPECT_NE(emptySet, plain);

    // Its texts compare canonically, as every other text field does, and hash alike.
    const auto composed = Salience::fromJson(parse(R"({"formatsAsked":["r\u00E9sum\u00E9","table"],"model":"m","contentHash":"ab"})"));
    // Here "é" is a plain "e" followed by a combining accent, while the text above uses the single
    // character. The formats are listed in the other order as well, so both rules are tested
    // together.
    const auto decomposed = Salience::fromJson(parse(R"({"formatsAsked":["table","re\u0301sume\u0301"],"model":"m","contentHash":"ab"})"));
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<Salience>{}(composed), std::hash<Salience>{}(decomposed));
    // Guards against an equality that ignores the formats altogether.
    EXPECT_NE(composed, a);

    // Takeaways, unlike formats, form a sequence: the same two in another order make a different
    // value.
    Salience ordered(std::nullopt, std::vector<Salience::Takeaway>{{"one", "s1"}, {"two", "s2"}}, "m", "ab");
    Salience swapped = ordered;
    std::swap((*swapped.takeaways)[0], (*swapped.takeaways)[1]);
    EXPECT_NE(ordered, swapped);
    EXPECT_THROW(Salience::fromJson(parse(R"({"model":"m"})")), DecodingError);
}

}  // namespace
}  // namespace nivlet::page_session_test
