#include "platform/files.h"

#include "platform/wide_text.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

namespace platform {
namespace {

std::FILE* open_utf8(const std::string& path, const char* mode) {
#ifdef _WIN32
    return _wfopen(widen(path).c_str(), widen(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

#ifdef _WIN32
// Moves `from` over `to`. When another program (a PDF viewer, say) holds the old file open, the
// plain replace is refused; if that program lets others rename and delete the file (most do),
// the old file is moved aside under a fresh name, the new one takes its place and the old one is
// deleted (the system removes it once the viewer lets go). A failure at any step puts everything
// back, so `to` keeps its old contents.
void replace_file(const std::string& from, const std::string& to) {
    const std::wstring wfrom = widen(from);
    const std::wstring wto = widen(to);
    if (MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
    const DWORD refused = GetLastError();
    auto fail = [&](DWORD error) {
        throw std::runtime_error("cannot replace " + to + " (error " + std::to_string(error) + ")");
    };
    const DWORD attributes = GetFileAttributesW(wto.c_str());
    if ((refused != ERROR_ACCESS_DENIED && refused != ERROR_SHARING_VIOLATION) ||
        attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        fail(refused);
    std::random_device rd;
    const std::wstring aside = wto + L"." + std::to_wstring(rd() % 1000000000u) + L".old";
    if (!MoveFileExW(wto.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) fail(GetLastError());
    if (!MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        MoveFileExW(aside.c_str(), wto.c_str(), MOVEFILE_WRITE_THROUGH);
        fail(error);
    }
    DeleteFileW(aside.c_str());
}
#endif

}  // namespace

#ifdef _WIN32
std::filesystem::path program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) throw std::runtime_error("cannot find the program's folder");
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return std::filesystem::path(path).parent_path();
}
#endif

std::filesystem::path fs_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool path_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(fs_path(path), ec);
}

PendingFile::PendingFile(std::string final_path) : final_path_(std::move(final_path)) {
    // The name only has to be unlikely to meet another file; "x" makes sure it never
    // takes over one that exists.
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = final_path_ + "." + std::to_string(rd() % 1000000000u) + ".part";
        if (std::FILE* f = open_utf8(candidate, "wbx")) {
            std::fclose(f);
            temp_path_ = std::move(candidate);
            return;
        }
        if (!path_exists(candidate)) break;  // not a name clash: give up
    }
    throw std::runtime_error("cannot create a temporary file beside " + final_path_);
}

PendingFile::~PendingFile() {
    if (committed_) return;
    std::error_code ec;
    std::filesystem::remove(fs_path(temp_path_), ec);
}

void PendingFile::commit() {
#ifdef _WIN32
    replace_file(temp_path_, final_path_);
#else
    std::filesystem::rename(fs_path(temp_path_), fs_path(final_path_));
#endif
    committed_ = true;
}

}  // namespace platform
