#include "platform/SpeechVoices.h"

#include <mutex>

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

namespace nivlet::SpeechVoices {

namespace {

// The synthesizer keeps its voice list in global state: one caller at a time.
std::mutex synthesizer;

void appendVoices(const espeak_VOICE** voices, bool variant, std::vector<Voice>& into) {
    for (; voices && *voices; ++voices) {
        const espeak_VOICE& voice = **voices;
        // `languages` is a priority byte and a language, repeated; the first is the voice's own.
        const char* language = voice.languages && voice.languages[0] ? voice.languages + 1 : "";
        into.push_back(Voice{voice.identifier ? voice.identifier : "", voice.name ? voice.name : "", language,
                             variant});
    }
}

}  // namespace

std::vector<Voice> installed() {
    const std::lock_guard<std::mutex> lock(synthesizer);
    static const bool initialized = (espeak_ng_InitializePath(nullptr), true);
    (void)initialized;
    std::vector<Voice> voices;
    appendVoices(espeak_ListVoices(nullptr), false, voices);
    espeak_VOICE variants{};
    variants.languages = "variant";
    appendVoices(espeak_ListVoices(&variants), true, voices);
    return voices;
}

}  // namespace nivlet::SpeechVoices
