/*
 * Checks the type with stat, or with fstat on the already opened descriptor, then reads the whole
 * file in 64 KiB blocks until end of file.
 */
#include "platform/RegularFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

bool is(const QString& path) {
    struct stat info {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<QByteArray> readAll(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    // Opening a pipe without O_NONBLOCK waits for a writer before the check could refuse it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray content;
    // st_size only sizes the reservation. Reading goes on until read returns 0, whatever the size
    // was.
    content.reserve(qsizetype(info.st_size));
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got == 0) break;
        if (got < 0) {
            // An interrupted read is retried. Any other error discards the partial content.
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        content.append(block, qsizetype(got));
    }
    ::close(fd);
    return content;
}

}  // namespace RegularFile
