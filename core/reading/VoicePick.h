#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/Record.h"

namespace nivlet {

// A speech voice installed on the system, as the app lists them for reading aloud.
struct InstalledVoice {
    enum class Quality { standard = 0, enhanced = 1, premium = 2 };
    static constexpr std::array<Quality, 3> qualities{Quality::standard, Quality::enhanced, Quality::premium};

    std::string id;        // the system's identifier
    std::string name;      // display name
    std::string language;  // a base language, optionally followed by "-" or "_" and a region or more
    Quality quality = Quality::standard;
    bool novelty = false;
    bool personal = false;

    InstalledVoice() = default;
    InstalledVoice(std::string id, std::string name, std::string language, Quality quality, bool novelty,
                   bool personal)
        : id(std::move(id)), name(std::move(name)), language(std::move(language)), quality(quality),
          novelty(novelty), personal(personal) {}

    // The first non-empty part of a language code split at "-" and "_", lower-cased: "pt_BR" and
    // "PT-br" give "pt".
    static std::string base(std::string_view code);
    std::string baseLanguage() const { return base(language); }

    static std::optional<Quality> qualityFromRaw(int raw);
    static std::string_view label(Quality quality);

    auto fields() const { return std::tie(id, name, language, quality, novelty, personal); }
    bool operator==(const InstalledVoice& other) const { return Record::same(*this, other); }
};

// Which voice reads a language aloud: quality first, then exactly the wanted language and region,
// then the system's default voice, then the name that sorts first. Novelty and personal voices
// are never chosen or offered.
namespace VoicePick {

// `region` is a fuller code to prefer (the reader's language with its region), used when its base
// language is the wanted one.
std::optional<InstalledVoice> best(const std::vector<InstalledVoice>& voices, std::string_view language,
                                   std::optional<std::string_view> region,
                                   std::optional<std::string_view> systemDefault);
// The voices of the language for a picker: best quality first, then by name, then by language.
std::vector<InstalledVoice> choices(const std::vector<InstalledVoice>& voices, std::string_view language);

}  // namespace VoicePick

}  // namespace nivlet
