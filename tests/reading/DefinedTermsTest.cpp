#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "reading/PlanDocuments.h"
#include "reading/ReadingPlan.h"

namespace nivlet::defined_terms_test {
namespace {

using test::documentOf;
using test::heading;
using test::para;
using Anchor = SectionPlan::Anchor;
using Span = std::optional<std::pair<std::int64_t, std::int64_t>>;

// Three sections: "Résumé basics" defines résumé and work history, "Writing" uses Resume and
// defines cache (and résumé again, in capitals), "Cache tips" uses resume and work history
// but cache only in its heading and inside "Caches".
//
// Tokens: 0 Résumé 1 basics | 2 A 3 résumé 4 lists 5 your 6 work 7 history. 8 It 9 is 10 short.
// | 11 Writing | 12 Write 13 your 14 Resume 15 with 16 care. 17 A 18 RÉSUMÉ 19 needs 20 dates.
// 21 The 22 cache 23 holds 24 copies. | 25 Cache 26 tips | 27 Send 28 the 29 resume. 30 Caches
// 31 fill. 32 Your 33 work 34 history 35 matters.
Document termsDocument() {
    return documentOf({heading("b1", 1, "R\u00E9sum\u00E9 basics"),
                       para("b2", "A r\u00E9sum\u00E9 lists your work history. It is short."),
                       heading("b3", 1, "Writing"),
                       para("b4", "Write your Resume with care. A R\u00C9SUM\u00C9 needs dates. The cache holds copies."),
                       heading("b5", 1, "Cache tips"),
                       para("b6", "Send the resume. Caches fill. Your work history matters.")});
}

const ReadingPlan::Options options(10, 5, 40);

ReadingPlan plannedTerms() {
    const ReadingPlan bare(termsDocument(), options);
    const auto at = [&](std::int64_t sentence) { return *bare.anchor(bare.sentences[sentence]); };
    SectionPlan::Section first, second, third;
    first.end = Anchor{"b2", std::nullopt, std::nullopt};
    first.terms = std::vector<SectionPlan::Term>{{"r\u00E9sum\u00E9", at(1)}, {"work history", at(1)}};
    second.end = Anchor{"b4", std::nullopt, std::nullopt};
    second.terms = std::vector<SectionPlan::Term>{{"cache", at(6)}, {" RESUM\u00C9 ", at(5)}};
    third.end = Anchor{"b6", std::nullopt, std::nullopt};
    third.terms = std::vector<SectionPlan::Term>{{"!!!", at(8)}};
    Document doc = termsDocument();
    doc.sectionPlan = SectionPlan{{first, second, third}, "model", 0};
    return ReadingPlan(std::move(doc), options);
}

std::string describe(const ReadingPlan::TermUse& use) {
    return use.term + "|" + std::to_string(use.definedIn) + "|s" + std::to_string(use.sentence) + "|" +
           std::to_string(use.section) + "|" + std::to_string(use.words.first) + "-" + std::to_string(use.words.last) +
           "|" + use.words.quote;
}

TEST(DefinedTermsTest, LaterSectionsGetTheFirstUseOfEarlierTerms) {
    const ReadingPlan plan = plannedTerms();
    ASSERT_TRUE(plan.isPlanned);
    ASSERT_EQ(plan.sections.size(), 3u);
    std::vector<std::string> uses;
    for (const auto& use : plan.termUses) uses.push_back(describe(use));
    // No use in the defining section; other case and accents match; "Caches" and the heading
    // do not; the capital redefinition of résumé changes nothing; "!!!" never matches.
    EXPECT_EQ(uses, (std::vector<std::string>{
                        "r\u00E9sum\u00E9|0|s1|1|14-14|Resume",
                        "r\u00E9sum\u00E9|0|s1|2|29-29|resume.",
                        "work history|0|s1|2|33-34|work history",
                    }));
    ASSERT_TRUE(plan.termUses[0].words.place);
    EXPECT_EQ(*plan.termUses[0].words.place, (WordRange::Place{"b4", 2, "b4", 2}));

    EXPECT_EQ(plan.termUsesIn(plan.sections[2]).size(), 2u);
    EXPECT_TRUE(plan.termUsesIn(plan.sections[0]).empty());
    ASSERT_NE(plan.termUseAt(34), nullptr);
    EXPECT_EQ(plan.termUseAt(34)->term, "work history");
    EXPECT_EQ(plan.termUseAt(30), nullptr);

    EXPECT_TRUE(ReadingPlan(plannedTerms().document, options, false).termUses.empty());
}

TEST(DefinedTermsTest, Searches) {
    const ReadingPlan plan(termsDocument(), options);
    EXPECT_TRUE(plan.holds("RESUME", 5));
    EXPECT_TRUE(plan.holds(" work history\n", 1));
    EXPECT_FALSE(plan.holds("cache", 9));  // only inside "Caches"
    EXPECT_FALSE(plan.holds("!!!", 1));
    EXPECT_FALSE(plan.holds("resume", 99));
    EXPECT_FALSE(plan.holds("resume", -1));

    EXPECT_EQ(plan.firstUse("cache", {0, 1000}), (Span{{22, 22}}));  // past the end: searched to the last token
    EXPECT_EQ(plan.firstUse("cache", {23, 36}), std::nullopt);       // a heading and "Caches" only
    EXPECT_EQ(plan.firstUse("r\u00E9sum\u00E9", {-5, 36}), (Span{{3, 3}}));  // the title is a heading
    EXPECT_EQ(plan.firstUse("  ", {0, 36}), std::nullopt);
    EXPECT_EQ(plan.occurrence("resume", 27, 35), (Span{{29, 29}}));
    EXPECT_EQ(plan.occurrence("resume", 26, 29), std::nullopt);  // tokens of two blocks

    EXPECT_EQ(ReadingPlan::usableTerm(" \t term \n"), "term");
    EXPECT_EQ(ReadingPlan::usableTerm("--"), std::nullopt);
    EXPECT_EQ(ReadingPlan::usableTerm("\u0301"), "\u0301");  // a mark counts
}

TEST(DefinedTermsTest, WholeWordMatches) {
    const struct {
        const char* text;
        const char* term;
        Span found;
    } cases[] = {
        {"Caches then cache.", "cache", {{2, 2}}},             // a rejected match is searched past
        {"The e\u0301clair and eclairs.", "\u00C9CLAIR", {{1, 1}}},  // decomposed accents
        {"Use C++ daily.", "c++", {{1, 1}}},
        {"xray rays", "ray", std::nullopt},
        {"pre-cache", "cache", {{0, 0}}},                      // a hyphen is a boundary
        {"cache\u0301s cache\u0301", "cache", {{1, 1}}},       // an accent on the last letter is ignored
        {"\U0001F600cache", "cache", {{0, 0}}},                 // half of a surrogate pair is a boundary
        {"data base database", "data base", {{0, 1}}},
    };
    for (const auto& c : cases) {
        const ReadingPlan plan(documentOf({para("b1", c.text)}));
        EXPECT_EQ(plan.occurrence(c.term, 0, static_cast<std::int64_t>(plan.tokens.size()) - 1), c.found) << c.text;
    }
}

// On random ASCII text the case-blind collation search finds what a plain search of the
// lower-cased text for a whole word finds.
TEST(DefinedTermsTest, AgreesWithAPlainWholeWordSearchOnASCIIText) {
    std::mt19937 random(103);
    const char* words[] = {"cat", "Cats", "CAT", "scat", "dog", "cat's", "ca", "t"};
    const char* gaps[] = {" ", "-", ", ", "  ", "."};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (int w = 0, count = 1 + static_cast<int>(random() % 8); w < count; ++w)
            text += std::string(w ? gaps[random() % 5] : "") + words[random() % 8];
        const ReadingPlan plan(documentOf({para("b1", text)}));

        Span expected;
        const std::string lower = Text::lowercased(text);
        const auto isWordChar = [&](std::size_t i) { return std::isalnum(static_cast<unsigned char>(lower[i])) != 0; };
        for (std::size_t at = lower.find("cat"); at != std::string::npos && !expected; at = lower.find("cat", at + 1)) {
            if ((at > 0 && isWordChar(at - 1)) || (at + 3 < lower.size() && isWordChar(at + 3))) continue;
            for (const auto& token : plan.tokens)
                if (token.range.location < static_cast<std::int32_t>(at + 3) &&
                    token.range.end() > static_cast<std::int32_t>(at))
                    expected = {{expected ? expected->first : token.index, token.index}};
        }
        EXPECT_EQ(plan.firstUse("cat", {0, 100}), expected) << text;
    }
}

}  // namespace
}  // namespace nivlet::defined_terms_test
