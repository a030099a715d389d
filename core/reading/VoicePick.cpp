/*
 * Chooses a voice for reading a language aloud and lists the voices a picker can offer. Both paths
 * start from the same filtered pool, which matches on the base language alone, so "pt-PT" and
 * "pt-BR" voices compete for either code. One path then keeps the single best voice and the other
 * sorts them all; both return copies.
 */
#include "reading/VoicePick.h"

#include <algorithm>

#include "platform/Text.h"

namespace nivlet {

namespace {

// Unicode string order: code points of the canonical (NFC) forms, which UTF-8 bytes keep.
int compareNames(std::string_view a, std::string_view b) {
    // Canonically equal names must give 0 even when their bytes differ, or the later tie-breaks
    // would never be reached.
    if (Text::canonicallyEqual(a, b)) return 0;
    return Text::nfc(a) < Text::nfc(b) ? -1 : 1;
}

// The result points into the caller's vector, so it is valid only while that vector is alive and
// unchanged.
std::vector<const InstalledVoice*> pool(const std::vector<InstalledVoice>& voices, std::string_view language) {
    const std::string wanted = InstalledVoice::base(language);
    std::vector<const InstalledVoice*> kept;
    for (const InstalledVoice& voice : voices)
        if (!voice.novelty && !voice.personal && voice.baseLanguage() == wanted) kept.push_back(&voice);
    return kept;
}

}  // namespace

// Empty parts are skipped: for "_pt-BR" the first separator is at 0, so the search restarts at 1
// and returns "pt". A code with nothing but separators gives an empty string.
std::string InstalledVoice::base(std::string_view code) {
    std::size_t start = 0;
    while (start < code.size()) {
        // With no separator left, the search returns npos, which the minimum turns into the end of
        // the code.
        const std::size_t end = std::min(code.find_first_of("-_", start), code.size());
        if (end > start) return Text::lowercased(code.substr(start, end - start));
        start = end + 1;
    }
    return {};
}

// Matching against the listed qualities keeps an unknown number from being cast to a value the
// enum doesn't name.
std::optional<InstalledVoice::Quality> InstalledVoice::qualityFromRaw(int raw) {
    for (Quality quality : qualities)
        if (static_cast<int>(quality) == raw) return quality;
    return std::nullopt;
}

std::string_view InstalledVoice::label(Quality quality) {
    switch (quality) {
    case Quality::standard: return "Standard";
    case Quality::enhanced: return "Enhanced";
    case Quality::premium: return "Premium";
    }
    return "Standard";
}

namespace VoicePick {

std::optional<InstalledVoice> best(const std::vector<InstalledVoice>& voices, std::string_view language,
                                   std::optional<std::string_view> region,
                                   std::optional<std::string_view> systemDefault) {
    const std::vector<const InstalledVoice*> kept = pool(voices, language);
    if (kept.empty()) return std::nullopt;

    // For language "pt", a region of "pt_BR" is taken and becomes "pt-br" below, while "en-US" is
    // ignored and "pt" stays wanted.
    std::string wanted(region && InstalledVoice::base(*region) == InstalledVoice::base(language) ? *region : language);
    wanted = Text::lowercased(wanted);
    std::replace(wanted.begin(), wanted.end(), '_', '-');

    const auto exact = [&](const InstalledVoice& voice) { return Text::lowercased(voice.language) == wanted; };
    const auto isDefault = [&](const InstalledVoice& voice) { return systemDefault && voice.id == *systemDefault; };
    // The first rule that tells the two apart decides.
    const auto ranksAbove = [&](const InstalledVoice& v, const InstalledVoice& c) {
        // Relies on the enum's values rising with quality.
        if (v.quality != c.quality) return v.quality > c.quality;
        if (exact(v) != exact(c)) return exact(v);
        if (isDefault(v) != isDefault(c)) return isDefault(v);
        return compareNames(v.name, c.name) < 0;
    };
    const InstalledVoice* choice = kept.front();
    // Only a strictly higher rank replaces the choice, so of voices tied on every rule the one
    // installed first in the list wins.
    for (const InstalledVoice* voice : kept)
        if (ranksAbove(*voice, *choice)) choice = voice;
    return *choice;
}

std::vector<InstalledVoice> choices(const std::vector<InstalledVoice>& voices, std::string_view language) {
    std::vector<InstalledVoice> listed;
    for (const InstalledVoice* voice : pool(voices, language)) listed.push_back(*voice);
    // Stable, so voices equal in quality, name and language keep the order of the input.
    std::stable_sort(listed.begin(), listed.end(), [](const InstalledVoice& a, const InstalledVoice& b) {
        if (a.quality != b.quality) return a.quality > b.quality;
        if (const int names = compareNames(a.name, b.name)) return names < 0;
        return compareNames(a.language, b.language) < 0;
    });
    return listed;
}

}  // namespace VoicePick

}  // namespace nivlet
