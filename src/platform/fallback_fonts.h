// The fonts that translated text falls back on for characters the Chinese font lacks.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Paths of TrueType font files to try, in order, for a character that font.ttf has no glyph
// for: fonts for Latin, Greek, Cyrillic, mathematical operators, arrows, letterlike symbols and
// enclosed numbers. Fonts that are not installed are left out, so the list may be empty.
// Linux looks them up through fontconfig; another system replaces this one file.
std::vector<std::string> fallback_font_files();
// Starts the lookup in the background (fontconfig reads all its configuration first): the next
// call of fallback_font_files takes its result.
void look_up_fallback_fonts_early();
// The lookup itself, done anew at every call; one file for each system.
std::vector<std::string> find_fallback_font_files();

}  // namespace platform
