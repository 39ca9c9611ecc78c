#include "platform/NoFollow.h"

#include <QFile>

namespace NoFollow {

std::filesystem::path itself(const std::filesystem::path& path) {
    std::string native = path.native();
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    return native;
}

std::filesystem::path itself(const QString& path) { return itself(QFile::encodeName(path).toStdString()); }

bool exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(itself(path), error));
}

bool isRealFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::symlink_status(itself(path), error));
}

std::uintmax_t removeAll(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    if (path.empty()) return 0;
    // Given the entry itself, remove_all removes a link as a link, opens a folder without
    // following a link put in its place, and removes the links inside as links.
    const std::uintmax_t removed = std::filesystem::remove_all(itself(path), error);
    return error ? 0 : removed;
}

bool removeAll(const QString& path) {
    if (path.isEmpty()) return true;
    std::error_code error;
    removeAll(itself(path), error);
    return !error;
}

}  // namespace NoFollow
