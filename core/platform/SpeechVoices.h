#pragma once

#include <string>
#include <vector>

namespace nivlet::SpeechVoices {

// One voice of the speech synthesizer (espeak-ng) as it lists it.
struct Voice {
    std::string identifier;  // its file within the synthesizer's voice folder ("gmw/en-US")
    std::string name;        // "English_(America)"
    std::string language;    // the first language it speaks ("en-us")
    bool variant = false;    // a variant that changes an ordinary voice's sound ("Alex", "klatt")
};

// The installed voices, ordinary ones first, then the variants; empty when the synthesizer's
// data cannot be found.
std::vector<Voice> installed();

}  // namespace nivlet::SpeechVoices
