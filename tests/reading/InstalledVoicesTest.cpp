/*
 * Compares the voices InstalledVoices reports with those the espeak-ng command prints, then checks
 * which voice a locale name selects. The first test needs the command on the machine and skips
 * itself without it, while the second reads a saved listing and gives the same result anywhere.
 * Both parse their text with listedVoices.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "reading/EspeakVoiceList.h"
#include "reading/InstalledVoices.h"
#include "system/Subprocess.h"

namespace nivlet::installed_voices_test {
namespace {

using Listed = test::ListedVoice;

// The exit status is not looked at here. A run that prints nothing gives an empty list, which the
// caller's checks have to catch.
std::vector<Listed> espeakCommand(const std::string& argument) {
    const Subprocess::Output output =
        Subprocess::run("/usr/bin/espeak-ng", {argument}, std::nullopt, std::nullopt, {}, 30);
    std::istringstream text(std::string(output.stdout.begin(), output.stdout.end()));
    return test::listedVoices(text);
}

TEST(InstalledVoicesTest, TheSynthesizersVoicesAsItsCommandListsThem) {
    if (!std::ifstream("/usr/bin/espeak-ng")) GTEST_SKIP() << "espeak-ng is not installed";
    const std::vector<InstalledVoice> voices = InstalledVoices::list();
    std::vector<Listed> ordinary;
    std::size_t variants = 0;
    for (const InstalledVoice& voice : voices) {
        EXPECT_EQ(voice.quality, InstalledVoice::Quality::standard);
        EXPECT_FALSE(voice.personal);
        // Novelty voices are only counted, since they are compared by number with the separate
        // variant listing further down.
        if (voice.novelty) {
            ++variants;
            continue;
        }
        std::string name = voice.name;
        // The listing is split at white space, so names there carry "_" and must be matched in
        // that form.
        std::replace(name.begin(), name.end(), ' ', '_');
        ordinary.emplace_back(voice.language, name, voice.id);
    }
    const std::vector<Listed> listed = espeakCommand("--voices");
    // Stops here if the command gave little or nothing; otherwise two empty lists would compare as
    // equal.
    ASSERT_GT(listed.size(), 100u);
    // Multisets ignore the order of the two lists but still notice a voice that is missing or
    // listed twice.
    EXPECT_EQ(std::multiset<Listed>(ordinary.begin(), ordinary.end()),
              std::multiset<Listed>(listed.begin(), listed.end()));
    EXPECT_EQ(variants, espeakCommand("--voices=variant").size());
}

TEST(InstalledVoicesTest, SystemDefaultForALocale) {
    std::ifstream file(NIVLET_FIXTURES "/voices/espeak-ng-voices.txt");
    std::vector<InstalledVoice> voices;
    for (const auto& [language, name, identifier] : test::listedVoices(file))
        voices.emplace_back(identifier, name, language, InstalledVoice::Quality::standard, false, false);
    // Shares the language "de" with an ordinary voice but has a flag set, and must not be chosen
    // for de_AT, which expects gmw/de.
    voices.emplace_back("!v/Alex", "Alex", "de", InstalledVoice::Quality::standard, true, false);

    const struct {
        const char* locale;
        std::optional<std::string> voice;
    } cases[] = {
        {"en_GB.UTF-8", "gmw/en"},     {"en_US", "gmw/en-US"},   {"en", "gmw/en"},
        {"pt_BR.UTF-8", "roa/pt-BR"},  {"de_AT.UTF-8@euro", "gmw/de"}, {"C", "gmw/en"},
        {"", "gmw/en"},
    };
    for (const auto& c : cases) EXPECT_EQ(InstalledVoices::systemDefault(voices, c.locale), c.voice) << c.locale;
    // Without voices even the English fallback used for "C" and "" has nothing to return.
    EXPECT_EQ(InstalledVoices::systemDefault({}, "en_GB"), std::nullopt);
}

}  // namespace
}  // namespace nivlet::installed_voices_test
