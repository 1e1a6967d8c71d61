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

}  // namespace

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
    std::filesystem::rename(fs_path(temp_path_), fs_path(final_path_));
    committed_ = true;
}

}  // namespace platform
