// File system helpers: UTF-8 paths, and files written beside their final path and moved into
// place only when complete, so that a failed write never leaves a damaged file under the final
// name nor loses the one that was there.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// A UTF-8 path as the file system takes it.
std::filesystem::path fs_path(const std::string& utf8);
// True when something (a file or a folder) exists at the UTF-8 path.
bool path_exists(const std::string& path);
#ifdef _WIN32
// The folder of the running program, where the Windows package keeps the files it ships with.
// Throws std::runtime_error when the system does not tell.
std::filesystem::path program_folder();
#endif

class PendingFile {
public:
    // Creates a new, empty temporary file in the folder of final_path (never an existing one).
    // Throws std::runtime_error when it cannot.
    explicit PendingFile(std::string final_path);
    // Removes the temporary file unless it has been committed.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Where to write the contents (UTF-8 path).
    const std::string& temp_path() const { return temp_path_; }
    // Moves the temporary file to the final path, replacing what is there. Throws on failure,
    // in which case the file at the final path is unchanged.
    void commit();

private:
    std::string final_path_;
    std::string temp_path_;
    bool committed_ = false;
};

}  // namespace platform
