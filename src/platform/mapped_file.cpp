#include "platform/mapped_file.h"

#include "platform/files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

std::shared_ptr<const MappedFile> MappedFile::open(const std::string& path) {
    auto file = std::make_shared<MappedFile>(Token{});
#ifndef _WIN32
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && st.st_size > 0) {
        void* p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            file->data_ = static_cast<const char*>(p);
            file->size_ = static_cast<std::size_t>(st.st_size);
            file->mapped_ = true;
        }
    }
    ::close(fd);
    if (file->mapped_ || (regular && st.st_size == 0)) return file;
#endif
    // No mapping (an empty or special file, or Windows): the bytes are read into memory.
    std::ifstream in(fs_path(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    file->copy_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    file->data_ = file->copy_.data();
    file->size_ = file->copy_.size();
    return file;
}

MappedFile::~MappedFile() {
#ifndef _WIN32
    if (mapped_) munmap(const_cast<char*>(data_), size_);
#endif
}

}  // namespace platform
