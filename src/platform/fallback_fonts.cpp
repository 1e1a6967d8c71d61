#ifndef _WIN32  // Windows: fallback_fonts_windows.cpp
#include "platform/fallback_fonts.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <string_view>

namespace platform {
namespace {

// DejaVu Sans (fonts-dejavu-core) covers Latin, Greek, Cyrillic, the operators, arrows and
// letterlike symbols; Symbola (fonts-symbola) has the enclosed numbers, technical and
// mathematical symbols the first one lacks.
constexpr const char* kFamilies[] = {"DejaVu Sans", "Symbola"};

struct PatternDrop {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDrop>;

// The regular face of the family, only when fontconfig has that family itself in TrueType
// (it would otherwise offer a substitute).
std::string find_family(FcConfig* config, const char* family) {
    Pattern want(FcPatternCreate());
    if (!want) return {};
    FcPatternAddString(want.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(want.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(want.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, want.get(), FcMatchPattern);
    FcDefaultSubstitute(want.get());
    FcResult result = FcResultNoMatch;
    Pattern found(FcFontMatch(config, want.get(), &result));
    if (!found || result != FcResultMatch) return {};

    FcChar8* name = nullptr;
    FcChar8* format = nullptr;
    FcChar8* file = nullptr;
    FcBool outline = FcFalse;
    if (FcPatternGetString(found.get(), FC_FAMILY, 0, &name) != FcResultMatch ||
        FcPatternGetString(found.get(), FC_FONTFORMAT, 0, &format) != FcResultMatch ||
        FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetBool(found.get(), FC_OUTLINE, 0, &outline) != FcResultMatch) {
        return {};
    }
    auto text = [](const FcChar8* s) { return std::string_view(reinterpret_cast<const char*>(s)); };
    if (text(name) != family || text(format) != "TrueType" || !outline) return {};
    return std::string(text(file));
}

}  // namespace

std::vector<std::string> find_fallback_font_files() {
    std::vector<std::string> files;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return files;
    for (const char* family : kFamilies) {
        std::string file = find_family(config, family);
        if (!file.empty()) files.push_back(std::move(file));
    }
    FcConfigDestroy(config);
    return files;
}

}  // namespace platform
#endif
