#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/umachine.h>

struct _FcConfig;

namespace nivlet {

// One face of a font file as fontconfig found it: the file, the face's index in it (without a
// named-instance part: instances of a variable font are set through its axes), and its family.
struct FontFile {
    std::string path;
    std::uint32_t index = 0;
    std::string family;
    double weight = 400;  // the face's own OpenType weight (a variable face: its default)
    bool italic = false;

    bool operator==(const FontFile&) const = default;
};

// The fonts the typesetter may use, found through one fontconfig configuration of the project's
// own (never the machine's default one), so that text sets the same on every machine that has the
// named Debian packages. Shared by every thread; fontconfig calls are serialised.
class FontCatalog {
public:
    // Loads the configuration file; throws `std::runtime_error` when it cannot be read or names no fonts.
    explicit FontCatalog(const std::string& configFile);
    ~FontCatalog();
    FontCatalog(const FontCatalog&) = delete;
    FontCatalog& operator=(const FontCatalog&) = delete;

    // The catalog of the project's configuration: the file named by NIVLET_FONTS_CONF in the
    // environment when set, else fonts/fonts.conf of the source tree this library was built from.
    static FontCatalog& shared();

    // A font named by its PostScript name, else its full name, else its family name (exactly,
    // ignoring case); nothing when no font of the catalog bears the name.
    std::optional<FontFile> named(std::string_view name, double weight) const;
    // The best face of a generic family ("sans-serif", "serif", "monospace") at an OpenType weight
    // and slant; always some face.
    FontFile generic(std::string_view family, double weight, bool italic) const;
    // A face that has a glyph for the character, preferring the family given; nothing when no
    // font of the catalog covers it.
    std::optional<FontFile> covering(UChar32 c, std::string_view family) const;

private:
    _FcConfig* config_ = nullptr;
    mutable std::mutex lock_;
};

}  // namespace nivlet
