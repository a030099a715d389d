/*
 * Pins down the rules by which one installed voice, or an ordered list of voices, is chosen for a
 * language. The helpers build voices and reduce results to identifiers, so a failing case prints
 * plain strings. Small hand-made lists isolate one rule at a time: filtering first, then quality,
 * the exact language, the system default, the name and finally list order. The last test runs the
 * same two calls over a captured espeak-ng list, where every voice has the same quality and the
 * later rules must decide alone.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "reading/EspeakVoiceList.h"
#include "reading/VoicePick.h"

namespace nivlet::voice_pick_test {
namespace {

using Quality = InstalledVoice::Quality;

// The defaults describe an ordinary voice, so a case spells out just the property it is about. The
// two flags are plain bools in the order novelty, personal; a personal voice therefore has to pass
// false for novelty first.
InstalledVoice voice(std::string id, std::string name, std::string language, Quality quality = Quality::standard,
                     bool novelty = false, bool personal = false) {
    return InstalledVoice(std::move(id), std::move(name), std::move(language), quality, novelty, personal);
}

std::optional<std::string> bestID(const std::vector<InstalledVoice>& voices, std::string_view language,
                                  std::optional<std::string_view> region = std::nullopt,
                                  std::optional<std::string_view> systemDefault = std::nullopt) {
    const std::optional<InstalledVoice> best = VoicePick::best(voices, language, region, systemDefault);
    // An empty optional stays empty here, which lets a table row expect "no voice" as std::nullopt
    // instead of some special identifier.
    return best ? std::optional<std::string>(best->id) : std::nullopt;
}

// Keeps the order of the list, because the tests of choices check the sorting as well as the
// contents.
std::vector<std::string> ids(const std::vector<InstalledVoice>& voices) {
    std::vector<std::string> listed;
    for (const InstalledVoice& v : voices) listed.push_back(v.id);
    return listed;
}

TEST(VoicePickTest, BaseLanguageAndQuality) {
    // Separators at the front are skipped before the first subtag is taken, and the result is
    // lower-cased: "PT-br" gives "pt" and "__en" gives "en". A code made of separators alone, like
    // "-_-", has no subtag and gives an empty base.
    const struct {
        const char* code;
        const char* base;
    } cases[] = {{"pt_BR", "pt"}, {"PT-br", "pt"}, {"zh-Hant-TW", "zh"}, {"-en-US", "en"}, {"__en", "en"},
                 {"en", "en"},    {"", ""},        {"-_-", ""}};
    for (const auto& c : cases) EXPECT_EQ(InstalledVoice::base(c.code), c.base) << c.code;

    // A raw value outside the known range gives no quality at all; 3 and -1 are not clamped to the
    // nearest one.
    EXPECT_EQ(InstalledVoice::qualityFromRaw(0), Quality::standard);
    EXPECT_EQ(InstalledVoice::qualityFromRaw(2), Quality::premium);
    EXPECT_EQ(InstalledVoice::qualityFromRaw(3), std::nullopt);
    EXPECT_EQ(InstalledVoice::qualityFromRaw(-1), std::nullopt);
    // The picking rules need this order, with a better quality comparing greater.
    EXPECT_LT(Quality::standard, Quality::enhanced);
    EXPECT_LT(Quality::enhanced, Quality::premium);
    EXPECT_EQ(InstalledVoice::label(Quality::enhanced), "Enhanced");
    EXPECT_EQ(InstalledVoice::label(Quality::premium), "Premium");
}

TEST(VoicePickTest, BestVoice) {
    // The wanted en-US voice is one step lower in quality than the en-GB one, so "gb" can win only
    // if quality is compared before the exact language.
    const std::vector<InstalledVoice> qualityFirst{voice("us", "Ava", "en-US", Quality::enhanced),
                                                   voice("gb", "Serena", "en-GB", Quality::premium)};
    // List order and name order disagree on purpose: Zoe is listed first but Alex sorts first. A
    // result of "alex" thus proves the name decided, and "zoe" that the language or region did.
    const std::vector<InstalledVoice> twoEnhanced{voice("zoe", "Zoe", "en-US", Quality::enhanced),
                                                  voice("alex", "Alex", "en-GB", Quality::enhanced)};
    // The region en_GB becomes the wanted code "en-gb", but the voice's own "en_GB" keeps its
    // underscore and does not equal it. With no exact match left, the name decides and Aaron comes
    // before Zed.
    const std::vector<InstalledVoice> sameQuality{voice("us", "Aaron", "en-US"), voice("gb", "Zed", "en_GB")};
    // Martin is second both in the list and by name, so nothing but the system default can put him
    // first.
    const std::vector<InstalledVoice> defaultLater{voice("a", "Anna", "de-DE"), voice("m", "Martin", "de-DE")};
    // Both voices are premium and speak the wanted language, so they would win if they were merely
    // ranked low instead of being left out.
    const std::vector<InstalledVoice> onlyOdd{voice("n", "Bells", "en-US", Quality::premium, true),
                                              voice("p", "Mine", "en-US", Quality::premium, false, true)};
    // Everything but the identifier is equal, which leaves the position in the list as the last
    // rule.
    const std::vector<InstalledVoice> tie{voice("first", "Kim", "ko-KR"), voice("second", "Kim", "ko-KR")};
    const struct {
        const char* name;
        const std::vector<InstalledVoice>& voices;
        const char* language;
        std::optional<std::string_view> region;
        std::optional<std::string_view> systemDefault;
        std::optional<std::string> best;
    } cases[] = {
        {"quality before the exact language", qualityFirst, "en-US", std::nullopt, std::nullopt, "gb"},
        {"the exact language", twoEnhanced, "en-US", std::nullopt, std::nullopt, "zoe"},
        {"no exact language: the name", twoEnhanced, "en", std::nullopt, std::nullopt, "alex"},
        {"the region decides", twoEnhanced, "en", "en_US", std::nullopt, "zoe"},
        {"a voice's own underscore is not the wanted code", sameQuality, "en", "en_GB", std::nullopt, "us"},
        {"a region of another language is ignored", twoEnhanced, "en-US", "fr_FR", std::nullopt, "zoe"},
        {"the system default breaks a tie", defaultLater, "de", std::nullopt, "m", "m"},
        {"no default: the name", defaultLater, "de", std::nullopt, std::nullopt, "a"},
        {"novelty and personal voices never", onlyOdd, "en", std::nullopt, std::nullopt, std::nullopt},
        {"no voice of the language", twoEnhanced, "fr", std::nullopt, std::nullopt, std::nullopt},
        {"a full tie keeps the earlier", tie, "ko", std::nullopt, std::nullopt, "first"},
    };
    for (const auto& c : cases) EXPECT_EQ(bestID(c.voices, c.language, c.region, c.systemDefault), c.best) << c.name;

    // A region given with its base language: the wanted code is lower-cased with "-".
    const std::vector<InstalledVoice> regions{voice("us", "Aaron", "en-US"), voice("gb", "Zed", "en-GB")};
    // Aaron would win by name, so "gb" shows that the region was matched. The next line repeats
    // this with the case of both arguments changed.
    EXPECT_EQ(bestID(regions, "en", "en_GB"), "gb");
    EXPECT_EQ(bestID(regions, "EN", "EN-gb"), "gb");
}

TEST(VoicePickTest, Choices) {
    // Voice 5 is left out as novelty, 6 for its language and 8 as personal. Voices 2 and 4 share
    // name and quality and stand in the opposite order to the expected one, so list order cannot
    // explain the result: en-AU sorts before en-US.
    const std::vector<InstalledVoice> voices{
        voice("1", "Zoe", "en-US"),
        voice("2", "Alex", "en-US", Quality::enhanced),
        voice("3", "Ava", "en-US", Quality::premium),
        voice("4", "Alex", "en-AU", Quality::enhanced),
        voice("5", "Bells", "en-US", Quality::premium, true),
        voice("6", "Anna", "de-DE", Quality::premium),
        voice("7", "Moira", "en-IE"),
        voice("8", "Mine", "en-GB", Quality::enhanced, false, true),
    };
    // Every region of the base language is offered, although no ordinary voice here is en-GB.
    // Quality comes first (3, then 4 and 2, then 7 and 1), and the name orders voices of equal
    // quality, Moira before Zoe.
    EXPECT_EQ(ids(VoicePick::choices(voices, "en-GB")), (std::vector<std::string>{"3", "4", "2", "7", "1"}));
    EXPECT_TRUE(VoicePick::choices(voices, "fr").empty());
}

// The voices of a captured `espeak-ng --voices` list, as the voice adapter reads them: the file
// as identifier, the first language, every voice standard.
std::vector<InstalledVoice> capturedVoices() {
    std::ifstream file(NIVLET_FIXTURES "/voices/espeak-ng-voices.txt");
    std::vector<InstalledVoice> voices;
    // The listing yields language, name, identifier, while the helper takes identifier, name,
    // language. All three are strings, so a swapped pair would still compile.
    for (const auto& [language, name, identifier] : test::listedVoices(file))
        voices.push_back(voice(identifier, name, language));
    return voices;
}

TEST(VoicePickTest, OverTheCapturedEspeakList) {
    const std::vector<InstalledVoice> voices = capturedVoices();
    // Stops the test when the fixture gave too few voices; otherwise each row below would fail
    // with a misleading message.
    ASSERT_GT(voices.size(), 100u);
    // Quality is equal throughout, so these rows exercise the language, region, default and name
    // rules. "pt_BR" finds roa/pt-BR because an underscore in the wanted language is normalised
    // too, and "tlh" expects no voice.
    const struct {
        const char* language;
        std::optional<std::string_view> region;
        std::optional<std::string_view> systemDefault;
        std::optional<std::string> best;
    } cases[] = {
        {"en", std::nullopt, std::nullopt, "gmw/en-US"},  // "English_(America)" sorts first
        {"en", "en_GB", std::nullopt, "gmw/en"},
        {"en-GB", std::nullopt, std::nullopt, "gmw/en"},
        {"en", std::nullopt, "gmw/en-GB-scotland", "gmw/en-GB-scotland"},
        {"pt_BR", std::nullopt, std::nullopt, "roa/pt-BR"},
        {"pt", std::nullopt, std::nullopt, "roa/pt"},
        {"de", std::nullopt, std::nullopt, "gmw/de"},
        {"tlh", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bestID(voices, c.language, c.region, c.systemDefault), c.best) << c.language;
    // The list is not sorted by closeness to the wanted code: roa/pt comes second here, though the
    // best voice for "pt" above is roa/pt.
    EXPECT_EQ(ids(VoicePick::choices(voices, "pt")), (std::vector<std::string>{"roa/pt-BR", "roa/pt"}));
}

}  // namespace
}  // namespace nivlet::voice_pick_test
