#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

// The fonts the typesetter may use, found through fontconfig configurations of the project's own
// (never the machine's default one), so that text sets the same on every machine that has the
// named Debian packages. The design configuration names the faces text is set in and their
// fallbacks in order; `fallback.conf` beside it, when there, names every other installed face,
// asked only for characters no design face has. Shared by every thread; fontconfig calls are
// serialised.
class FontCatalog {
public:
    // Loads the design configuration file (the other one when first needed); throws
    // `std::runtime_error` when it cannot be read or names no fonts.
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
    // A face that has a glyph for every one of the characters, preferring the family given, then
    // the design configuration's order, then any other installed face; nothing when no font
    // covers them all.
    std::optional<FontFile> covering(std::u32string_view characters, std::string_view family) const;

private:
    _FcConfig* config_ = nullptr;
    std::string restFile_;
    mutable std::optional<_FcConfig*> rest_;  // loaded when first asked; null when it cannot be
    mutable std::mutex lock_;
};

}  // namespace nivlet
