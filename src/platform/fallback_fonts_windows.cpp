// Windows has no fontconfig and its own fonts may not be embedded freely: the fallback fonts
// travel with the program, in the folder of velmo.exe.
#ifdef _WIN32
#include "platform/fallback_fonts.h"
#include "platform/wide_text.h"

#include <windows.h>

namespace platform {
namespace {

// The same families as on Linux, as the Windows package ships them.
constexpr const wchar_t* kFiles[] = {L"DejaVuSans.ttf", L"Symbola.ttf"};

std::wstring program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace

std::vector<std::string> fallback_font_files() {
    std::vector<std::string> out;
    const std::wstring folder = program_folder();
    for (const wchar_t* name : kFiles) {
        const std::wstring path = folder + name;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(narrow(path));
    }
    return out;
}

}  // namespace platform
#endif
