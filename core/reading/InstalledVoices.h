#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reading/VoicePick.h"

namespace nivlet::InstalledVoices {

// The speech synthesizer's voices: every voice standard, none personal, its variants novelty
// voices (so they are never picked).
std::vector<InstalledVoice> list();

// The id of the system's default voice for a locale ("en_GB.UTF-8", "de"): a voice of exactly its
// language and region, else of its language, else of English; nothing when there is none.
std::optional<std::string> systemDefault(const std::vector<InstalledVoice>& voices, std::string_view locale);

}  // namespace nivlet::InstalledVoices
