#include <gtest/gtest.h>

#include "library/ForgetCounts.h"
#include "library/PrivacyWording.h"

namespace nivlet::privacy_wording_test {
namespace {

TEST(PrivacyWordingTest, SentencesSayWhatForgettingReachesOnThisComputer) {
    EXPECT_EQ(MemoryWords::highlightLine, "Stored on this computer. Nothing is sent");
    EXPECT_EQ(MemoryWords::forgetReaches,
              "Forget removes it from the library, the search index, the log and the app's own backups.");
    EXPECT_EQ(MemoryWords::forgetMisses,
              "It does not reach other backups of this computer, or what a provider has already received.");
}

TEST(PrivacyWordingTest, SitesAreStoredAsBareLowerCaseHosts) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"  WWW.Example.COM/some/path \n", "example.com"},
        {"http://news.example.org:8080/x?y", "news.example.org"},
        {"ftp://user@Files.Example.net", "files.example.net"},
        {"www.www.example.com", "www.example.com"},
        {"localhost", std::nullopt},
        {"exa mple.com", std::nullopt},
        {" \t\n", std::nullopt},
        {"https://:80/", std::nullopt},
        {"example.com:port", std::nullopt},
    };
    for (const auto& [typed, site] : cases) EXPECT_EQ(MemoryExclusions::site(typed), site) << typed;
}

TEST(PrivacyWordingTest, ExclusionsMatchAppsIgnoringCaseAndSitesWithTheirSubdomains) {
    const MemoryExclusions exclusions({"Mail", "Notes"}, {"example.com", "bank.org"});
    EXPECT_EQ(exclusions.excluding("mAIL", std::nullopt), "Mail");
    EXPECT_EQ(exclusions.excluding(std::nullopt, "https://shop.Example.com/cart"), "example.com");
    EXPECT_EQ(exclusions.excluding("Safari", "https://bank.org"), "bank.org");
    EXPECT_EQ(exclusions.excluding(std::nullopt, "https://notexample.com/"), std::nullopt);
    EXPECT_EQ(exclusions.excluding(std::nullopt, "file:///Users/me/example.com"), std::nullopt);
    EXPECT_EQ(exclusions.excluding("Safari", std::nullopt), std::nullopt);
    // An app name is never taken for a site, nor a host for an app.
    EXPECT_EQ(exclusions.excluding("example.com", std::nullopt), std::nullopt);
    EXPECT_EQ(exclusions.excluding(std::nullopt, "https://mail/"), std::nullopt);
}

TEST(PrivacyWordingTest, CountsReadAsOneLine) {
    const UUID a = UUID::random(), b = UUID::random(), c = UUID::random();
    const std::vector<std::pair<ForgetCounts, std::optional<std::string>>> cases = {
        {ForgetCounts{}, std::nullopt},
        {ForgetCounts{{}, -2, -1}, std::nullopt},
        {ForgetCounts{{a, b}, 0, 0}, "2 pages"},
        {ForgetCounts{{a}, 0, 1}, "1 page and 1 note"},
        {ForgetCounts{{}, 1, 0}, "1 highlight"},
        {ForgetCounts{{a, b, c}, 12, 1}, "3 pages, 12 highlights and 1 note"},
        {ForgetCounts{{}, 2, 5}, "2 highlights and 5 notes"},
    };
    for (const auto& [counts, line] : cases) EXPECT_EQ(counts.line(), line);
}

}  // namespace
}  // namespace nivlet::privacy_wording_test
