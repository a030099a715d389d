#include <gtest/gtest.h>

#include <cstdint>

#include "model/Document.h"

namespace nivlet::claim_test {
namespace {

SourceRef withCheck(SourceRef::Check check, std::string path = "a.md") {
    return SourceRef(std::move(path), 1, 1, "q", std::move(check));
}

const SourceRef passed = withCheck(SourceRef::Passed{SourceRef::QuoteKind::doc});
const SourceRef unchecked = withCheck(SourceRef::Unchecked{});
const SourceRef failedFile = withCheck(SourceRef::Failed{SourceRef::NotInFile{}});
const SourceRef failedLines = withCheck(SourceRef::Failed{SourceRef::NoSuchLines{1}});

Claim claim(bool inference, std::vector<SourceRef> sources) {
    return Claim("c1", Claim::TextSpan{"b1", 0, 1}, inference, std::move(sources));
}

TEST(ClaimTest, StandingAndFailure) {
    using S = Claim::Standing;
    const std::vector<std::tuple<Claim, S, std::optional<std::string>>> cases{
        {claim(true, {}), S::inference, std::nullopt},
        {claim(true, {failedFile}), S::inference, std::nullopt},
        {claim(false, {}), S::failed, "No citation"},
        {claim(false, {passed, passed}), S::sourced, std::nullopt},
        {claim(false, {passed, unchecked}), S::unchecked, std::nullopt},
        {claim(false, {passed, failedFile, unchecked}), S::failed, "Quote is not in this file"},
        {claim(false, {failedLines, failedFile}), S::failed, "File has 1 line"},
    };
    for (const auto& [c, standing, failure] : cases) {
        EXPECT_EQ(c.standing(), standing);
        EXPECT_EQ(c.failure(), failure);
    }
}

TEST(ClaimTest, Totals) {
    std::vector<Claim> claims;
    for (int i = 0; i < 3; ++i) claims.push_back(claim(false, {passed}));
    claims.push_back(claim(true, {}));
    claims.push_back(claim(false, {}));
    claims.push_back(claim(false, {failedFile}));
    const ClaimTotals totals(claims);
    EXPECT_EQ(totals.line(), "3 sourced \u00B7 1 inference \u00B7 2 not verified");
    EXPECT_EQ(totals.count(), 6);
    EXPECT_FALSE(totals.noneVerified());

    const ClaimTotals empty(std::vector<Claim>{});
    EXPECT_EQ(empty.line(), "0 sourced \u00B7 0 inference");
    EXPECT_EQ(empty.count(), 0);
    EXPECT_FALSE(empty.noneVerified());
    EXPECT_TRUE(ClaimTotals({claim(false, {})}).noneVerified());
    EXPECT_FALSE(ClaimTotals({claim(false, {unchecked}), claim(false, {unchecked}), claim(false, {unchecked})}).noneVerified());
    EXPECT_EQ(ClaimTotals({claim(false, {unchecked}), claim(true, {}), claim(true, {})}).line(),
              "0 sourced \u00B7 2 inference \u00B7 1 not checked");

    Document doc;
    EXPECT_FALSE(doc.claimTotals());
    doc.claims = std::vector<Claim>{};
    EXPECT_EQ(doc.claimTotals(), ClaimTotals());
}

TEST(ClaimTest, TextOfAnchor) {
    Document doc;
    doc.blocks = {Block("b1", Block::Kind::paragraph(), {nivlet::Run("Hello "), nivlet::Run("world")}),
                  Block("b2", Block::Kind::table({{"Name", "", "Age"}, {"Ann", "", "42"}, {"", " ", ""}})),
                  Block("b3", Block::Kind::paragraph(), {nivlet::Run("a\U0001F600b")})};
    auto span = [](std::string block, std::int64_t start, std::int64_t length) {
        return Claim("c", Claim::TextSpan{std::move(block), start, length}, false, {});
    };
    auto row = [](std::string block, std::int64_t r) { return Claim("c", Claim::Row{std::move(block), r}, false, {}); };
    const std::vector<std::pair<Claim, std::string>> cases{
        {span("b1", 0, 5), "Hello"},
        {span("b1", 6, 5), "world"},
        {span("b1", 6, 50), "Hello world"},
        {span("b1", -1, 2), "Hello world"},
        {span("b1", 2, -1), "Hello world"},
        {span("b9", 0, 1), ""},
        {span("b3", 0, 2), "a"},               // would end inside the emoji's surrogate pair
        {span("b3", 2, 2), "\U0001F600b"},     // would start inside it
        {span("b3", 1, 2), "\U0001F600"},
        {row("b2", 0), "Ann \u00B7 42"},
        {row("b2", -1), "Name \u00B7 Age"},
        {row("b2", 1), " "},                   // a cell of spaces is not empty
        {row("b2", 2), ""},
        {row("b2", -2), ""},
        {row("b1", 0), ""},
        {row("b9", 0), ""},
        // Stored rows at the ends of the integer range are outside every table, not an overflow.
        {row("b2", INT64_MAX), ""},
        {row("b2", INT64_MIN), ""},
    };
    for (const auto& [c, text] : cases) EXPECT_EQ(doc.text(c), text) << c.toJson().dump();
}

TEST(ClaimTest, Json) {
    const Claim text("c1", Claim::TextSpan{"b2", 3, 4}, false, {});
    EXPECT_EQ(text.toJson().dump(),
              R"({"id":"c1","anchor":{"text":{"block":"b2","start":3,"length":4}},"isInference":false,"sources":[]})");
    const Claim row("c2", Claim::Row{"b5", 1}, true, {passed});
    EXPECT_EQ(row.toJson()["anchor"].dump(), R"({"row":{"block":"b5","row":1}})");
    EXPECT_EQ(Claim::fromJson(row.toJson()), row);
    EXPECT_EQ(row.anchor.block(), "b5");
    for (const char* bad : {R"({"text":{"block":"b","start":0,"length":0},"row":{"block":"b","row":0}})", "{}"}) {
        try {
            Claim::Anchor::fromJson(*Json::parseOrdered(bad));
            ADD_FAILURE() << bad;
        } catch (const DecodingError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
        }
    }
    EXPECT_THROW(Claim::fromJson(*Json::parseOrdered(R"({"id":"c1","anchor":{"row":{"block":"b","row":0}},"sources":[]})")),
                 DecodingError);
}

}  // namespace
}  // namespace nivlet::claim_test
