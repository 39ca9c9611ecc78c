/*
 * Maps a whole regular, non-empty file read-only and private, and keeps only the mapping's address
 * and length. open() first releases any earlier mapping. close() unmaps and resets both fields, so
 * a null data_ always means nothing is mapped.
 */
#include "model/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

MappedFile::~MappedFile() { close(); }

bool MappedFile::open(const char* path) {
    close();
    if (!path) return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // An empty file is refused because a zero-length mapping cannot be made. Size 0 is also the
    // state close() leaves.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        ::close(fd);
        return false;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);  // the mapping keeps the file
    if (mapped == MAP_FAILED) return false;
    // The scanner reads the file front to back: let the kernel read ahead.
    ::madvise(mapped, size, MADV_SEQUENTIAL);
    data_ = static_cast<const std::uint8_t*>(mapped);
    size_ = size;
    return true;
}

void MappedFile::close() {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}
