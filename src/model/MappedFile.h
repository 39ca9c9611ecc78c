#pragma once

#include <cstddef>
#include <cstdint>

// A whole file mapped read-only into memory, unmapped when the object goes away.
// The mapping is private: the file is never written through it.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False when the path is no regular file, cannot be opened or mapped, or is empty.
    bool open(const char* path);
    void close();

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};
