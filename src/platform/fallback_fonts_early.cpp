#include "platform/early.h"
#include "platform/fallback_fonts.h"

namespace platform {
namespace {

EarlyResult<std::vector<std::string>>& early() {
    static EarlyResult<std::vector<std::string>> result;
    return result;
}

}  // namespace

void look_up_fallback_fonts_early() { early().start(find_fallback_font_files); }

std::vector<std::string> fallback_font_files() { return early().take_or(find_fallback_font_files); }

}  // namespace platform
