#include "reading/InstalledVoices.h"

#include <algorithm>

#include "platform/SpeechVoices.h"
#include "platform/Text.h"

namespace nivlet::InstalledVoices {

namespace {

// "en_GB.UTF-8@euro" → "en-gb".
std::string languageOf(std::string_view locale) {
    std::string code = Text::lowercased(locale.substr(0, locale.find_first_of(".@")));
    std::replace(code.begin(), code.end(), '_', '-');
    return code;
}

// The last part of a voice's identifier, lower-cased: "gmw/en-US" → "en-us".
std::string fileName(std::string_view identifier) {
    return Text::lowercased(identifier.substr(identifier.rfind('/') + 1));
}

const InstalledVoice* firstWhere(const std::vector<InstalledVoice>& voices, auto accepts) {
    for (const InstalledVoice& voice : voices)
        if (!voice.novelty && !voice.personal && accepts(voice)) return &voice;
    return nullptr;
}

}  // namespace

std::vector<InstalledVoice> list() {
    std::vector<InstalledVoice> voices;
    for (const SpeechVoices::Voice& voice : SpeechVoices::installed())
        voices.emplace_back(voice.identifier, voice.name, voice.language, InstalledVoice::Quality::standard,
                            voice.variant, false);
    return voices;
}

std::optional<std::string> systemDefault(const std::vector<InstalledVoice>& voices, std::string_view locale) {
    const std::string language = languageOf(locale);
    const InstalledVoice* found = firstWhere(voices, [&](const InstalledVoice& v) {
        return Text::lowercased(v.language) == language;
    });
    // Else the language's main voice, the one whose file is named for the language alone
    // ("gmw/en" for English), else any voice of the language; English when the locale's has none.
    for (const std::string& base : {InstalledVoice::base(language), std::string("en")}) {
        if (!found) found = firstWhere(voices, [&](const InstalledVoice& v) { return fileName(v.id) == base; });
        if (!found) found = firstWhere(voices, [&](const InstalledVoice& v) { return v.baseLanguage() == base; });
    }
    return found ? std::optional<std::string>(found->id) : std::nullopt;
}

}  // namespace nivlet::InstalledVoices
