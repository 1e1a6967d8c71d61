// The fuzz targets whose code reads files: the input written to one file of this process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fuzz {

inline const std::filesystem::path& scratch_dir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("velmo-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// Removes the folder of the scratch files, at the end of a process.
struct ScratchCleanup {
    ~ScratchCleanup() {
        std::error_code ec;
        std::filesystem::remove_all(scratch_dir(), ec);
    }
};

// Writes the input to a file of its own in the temporary folder (named after the process, so
// targets running side by side do not meet) and returns its path.
inline std::filesystem::path scratch_file(const char* name, const std::uint8_t* data, std::size_t size) {
    const auto path = scratch_dir() / name;
    static ScratchCleanup cleanup;  // made after the folder's name, so gone before it
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

}  // namespace fuzz
