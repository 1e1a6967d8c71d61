// Windows has no fontconfig and its own fonts may not be embedded freely: the fallback fonts
// travel with the program, in the folder of velmo.exe.
#ifdef _WIN32
#include "platform/fallback_fonts.h"
#include "platform/files.h"
#include "platform/wide_text.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace platform {
namespace {

// The same families as on Linux, as the Windows package ships them.
constexpr const wchar_t* kFiles[] = {L"DejaVuSans.ttf", L"Symbola.ttf"};

}  // namespace

std::vector<std::string> find_fallback_font_files() {
    std::vector<std::string> out;
    std::filesystem::path folder;
    try {
        folder = program_folder();
    } catch (const std::runtime_error&) {
        return out;  // no folder to look in: no fallback fonts
    }
    std::error_code ec;
    for (const wchar_t* name : kFiles) {
        const std::filesystem::path path = folder / name;
        if (std::filesystem::is_regular_file(path, ec)) out.push_back(narrow(path.wstring()));
    }
    return out;
}

}  // namespace platform
#endif
