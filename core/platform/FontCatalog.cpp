/*
 * Turns font names, generic families and sets of characters into FontFile records by asking
 * fontconfig. The constructor loads the design configuration into config_; named, generic and
 * covering each take lock_, build a request pattern and copy the winner into a FontFile, so no
 * result points into fontconfig's memory. named and generic look only at config_, while covering
 * goes on to rest_, loaded by the first request that config_ cannot meet. The helpers take no lock
 * themselves, so a method calling them on a shared catalog must hold it.
 */
#include "platform/FontCatalog.h"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <strings.h>

namespace nivlet {

namespace {

struct PatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

// Takes the first value only and copies it, because the string belongs to the pattern. A missing
// property gives an empty string.
std::string stringOf(FcPattern* p, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(p, object, 0, &value) != FcResultMatch || value == nullptr) return {};
    return reinterpret_cast<const char*>(value);
}

FontFile fileOf(FcPattern* p) {
    FontFile file;
    file.path = stringOf(p, FC_FILE);
    int index = 0;
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    // The low 16 bits are the face and the high 16 the named instance: 0x00020001 is instance 2 of
    // face 1 and becomes 1.
    file.index = static_cast<std::uint32_t>(index) & 0xFFFFu;
    file.family = stringOf(p, FC_FAMILY);
    // Stays at regular when neither read matches, as with a variable face whose weight is a range.
    double weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetDouble(p, FC_WEIGHT, 0, &weight) != FcResultMatch) {
        int w = FC_WEIGHT_REGULAR;
        if (FcPatternGetInteger(p, FC_WEIGHT, 0, &w) == FcResultMatch) weight = w;
    }
    // The two weight scales differ: fontconfig's 80 (regular) is OpenType 400, and its 200 (bold)
    // is 700.
    file.weight = FcWeightToOpenTypeDouble(weight);
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    file.italic = slant != FC_SLANT_ROMAN;
    return file;
}

// The matched pattern of a request, with the configuration's substitutions applied.
Pattern match(FcConfig* config, FcPattern* request) {
    // Both substitutions must come before FcFontMatch: the configuration's rules first, then
    // defaults for whatever is still unset.
    FcConfigSubstitute(config, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    FcResult result = FcResultNoMatch;
    return Pattern(FcFontMatch(config, request, &result));
}

// The configuration's text with its relative font folders made absolute against the file's own
// folder: fontconfig resolves them itself, but leaks every path it so resolves.
std::string configText(const std::string& configFile) {
    std::ifstream in(configFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // An unreadable file leaves this empty, which loaded treats as a failure.
    std::string config = text.str();
    const std::string folder = std::filesystem::absolute(configFile).parent_path().string() + "/";
    const std::string relative = "<dir prefix=\"relative\">";
    // In a file under /a/fonts, a relative entry "sans" becomes the absolute "/a/fonts/sans". The
    // search resumes at the replaced spot, where the plain opening no longer matches.
    for (std::size_t at = config.find(relative); at != std::string::npos; at = config.find(relative, at)) {
        config.replace(at, relative.size(), "<dir>" + folder);
    }
    return config;
}

// The configuration of the file with its fonts built; null when it cannot be read or finds no
// fonts.
FcConfig* loaded(const std::string& configFile) {
    const std::string text = configText(configFile);
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) return nullptr;
    if (text.empty() || !FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return nullptr;
    }
    // A configuration that parses but finds no fonts counts as a failure too, so named can walk
    // this list without a null test.
    FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
    if (fonts == nullptr || fonts->nfont == 0) {
        FcConfigDestroy(config);
        return nullptr;
    }
    // The caller now owns the configuration; FontCatalog destroys it in its destructor.
    return config;
}

// The first face in the configuration's order for the family that has every one of the
// characters.
std::optional<FontFile> firstCovering(FcConfig* config, FcCharSet* characters, const std::string& family) {
    Pattern request(FcPatternCreate());
    if (!family.empty()) FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddCharSet(request.get(), FC_CHARSET, characters);
    FcConfigSubstitute(config, request.get(), FcMatchPattern);
    FcDefaultSubstitute(request.get());
    FcResult result = FcResultNoMatch;
    // FcFalse keeps the list untrimmed, so faces that add no new characters to those before them
    // still get tested.
    FcFontSet* sorted = FcFontSort(config, request.get(), FcFalse, nullptr, &result);
    if (sorted == nullptr) return std::nullopt;
    std::optional<FontFile> found;
    for (int i = 0; i < sorted->nfont && !found; ++i) {
        FcCharSet* has = nullptr;
        // The wanted set must lie wholly inside the face's set: for "aé", a face with only "a" is
        // passed over.
        if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetIsSubset(characters, has)) {
            // The prepared pattern joins the request with the face's own properties; the bare face
            // serves if preparing fails.
            Pattern full(FcFontRenderPrepare(config, request.get(), sorted->fonts[i]));
            found = fileOf(full ? full.get() : sorted->fonts[i]);
        }
    }
    // found holds copies, so it outlives the set.
    FcFontSetDestroy(sorted);
    return found;
}

}  // namespace

FontCatalog::FontCatalog(const std::string& configFile)
    : config_(loaded(configFile)),
      restFile_((std::filesystem::absolute(configFile).parent_path() / "fallback.conf").string()) {
    // The destructor does not run after this throw, but loaded has already freed whatever it made.
    if (config_ == nullptr) throw std::runtime_error("cannot load the font configuration " + configFile);
}

FontCatalog::~FontCatalog() {
    FcConfigDestroy(config_);
    // An empty rest_ was never asked for and a null inside it failed to load; neither has anything
    // to destroy.
    if (rest_ && *rest_ != nullptr) FcConfigDestroy(*rest_);
}

FontCatalog& FontCatalog::shared() {
    // A function-local static is built once even when threads race here. An environment variable
    // set to nothing counts as unset.
    static FontCatalog catalog([] {
        const char* file = std::getenv("NIVLET_FONTS_CONF");
        return std::string(file != nullptr && *file != '\0' ? file : NIVLET_FONTS_CONF);
    }());
    return catalog;
}

std::optional<FontFile> FontCatalog::named(std::string_view name, double weight) const {
    if (name.empty()) return std::nullopt;
    const std::string wanted(name);
    std::lock_guard guard(lock_);
    FcFontSet* fonts = FcConfigGetFonts(config_, FcSetSystem);
    // PostScript and full names name one face; the first face (lowest index) of its file wins
    // over the named instances listed after it.
    for (const char* object : {FC_POSTSCRIPT_NAME, FC_FULLNAME}) {
        // All fonts are tried by PostScript name before any is tried by full name.
        FcPattern* best = nullptr;
        int bestIndex = 0;
        for (int i = 0; i < fonts->nfont; ++i) {
            FcPattern* p = fonts->fonts[i];
            FcChar8* value = nullptr;
            // A face may carry its name in several languages, so each is compared until one
            // matches.
            for (int k = 0; FcPatternGetString(p, object, k, &value) == FcResultMatch; ++k) {
                if (strcasecmp(reinterpret_cast<const char*>(value), wanted.c_str()) != 0) continue;
                int index = 0;
                FcPatternGetInteger(p, FC_INDEX, 0, &index);
                // An instance number in the high bits makes the index large: face 0 has index 0
                // and its instance 2 has 131072, so the plain face is kept.
                if (best == nullptr || index < bestIndex) best = p, bestIndex = index;
                break;
            }
        }
        if (best != nullptr) return fileOf(best);
    }
    Pattern request(FcPatternCreate());
    FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(wanted.c_str()));
    FcPatternAddDouble(request.get(), FC_WEIGHT, FcWeightFromOpenTypeDouble(weight));
    FcPatternAddInteger(request.get(), FC_SLANT, FC_SLANT_ROMAN);
    Pattern found = match(config_, request.get());
    if (found == nullptr) return std::nullopt;
    FcChar8* family = nullptr;
    // FcFontMatch answers with the nearest font even for an unknown family, so the answer counts
    // only if one of its family names is the one asked for.
    for (int k = 0; FcPatternGetString(found.get(), FC_FAMILY, k, &family) == FcResultMatch; ++k) {
        if (strcasecmp(reinterpret_cast<const char*>(family), wanted.c_str()) == 0) return fileOf(found.get());
    }
    return std::nullopt;
}

FontFile FontCatalog::generic(std::string_view family, double weight, bool italic) const {
    const std::string name(family);
    std::lock_guard guard(lock_);
    Pattern request(FcPatternCreate());
    FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddDouble(request.get(), FC_WEIGHT, FcWeightFromOpenTypeDouble(weight));
    FcPatternAddInteger(request.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    Pattern found = match(config_, request.get());
    if (found == nullptr) throw std::runtime_error("the font configuration has no font for " + name);
    FontFile best = fileOf(found.get());
    // fontconfig weighs other properties above weight: among the faces of the matched family with
    // the matched slant, take the nearest weight (the heavier of two as near).
    FcFontSet* fonts = FcConfigGetFonts(config_, FcSetSystem);
    // For weight 500 with faces at 400 and 600, both gaps are 100 and the heavier 600 wins; at 450
    // the gap of 50 beats 150 and 400 wins.
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
        const FontFile candidate = fileOf(fonts->fonts[i]);
        if (candidate.family != best.family || candidate.italic != best.italic) continue;
        const double gap = std::abs(candidate.weight - weight);
        const double bestGap = std::abs(best.weight - weight);
        if (gap < bestGap || (gap == bestGap && candidate.weight > best.weight)) best = candidate;
    }
    return best;
}

std::optional<FontFile> FontCatalog::covering(std::u32string_view characters, std::string_view family) const {
    // An empty set is a subset of every face's set, so without this test the first face would
    // match.
    if (characters.empty()) return std::nullopt;
    const std::string name(family);
    std::unique_ptr<FcCharSet, void (*)(FcCharSet*)> wanted(FcCharSetCreate(), &FcCharSetDestroy);
    for (const char32_t c : characters) FcCharSetAddChar(wanted.get(), static_cast<FcChar32>(c));
    std::lock_guard guard(lock_);
    if (auto found = firstCovering(config_, wanted.get(), name)) return found;
    // The outcome is stored even when it is null, so a missing or broken file is tried once only.
    // lock_ guards this write inside a const method.
    if (!rest_) rest_ = std::filesystem::exists(restFile_) ? loaded(restFile_) : nullptr;
    if (*rest_ == nullptr) return std::nullopt;
    return firstCovering(*rest_, wanted.get(), name);
}

}  // namespace nivlet
