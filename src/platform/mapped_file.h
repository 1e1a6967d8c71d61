// A file's bytes, read-only, for as long as the object lives: mapped into memory where the
// system can, so that a large file (a 4 MB font) costs neither a copy nor the pages to hold one.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class MappedFile {
    struct Token {};  // only open() makes one

public:
    explicit MappedFile(Token) {}
    // The file at the UTF-8 path; throws std::runtime_error when it cannot be opened or read.
    static std::shared_ptr<const MappedFile> open(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const { return {data_, size_}; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;  // else data_ points into copy_
    std::string copy_;
};

}  // namespace platform
