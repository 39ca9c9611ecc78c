#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <system_error>

// Looking at and removing the program's own folders and files without reaching through a
// symbolic link: a link is looked at and removed as itself, and what it names stays whole.
//
// A path is first cut to the entry it names: its trailing separators go, since the system
// resolves a link written "link/" (lstat, open with O_NOFOLLOW and std::filesystem's
// symlink_status and remove_all all follow it) and would empty the folder it names. Any thread.
namespace NoFollow {

// path without its trailing separators ("/" stays "/").
std::filesystem::path itself(const std::filesystem::path& path);
std::filesystem::path itself(const QString& path);

// Whether something stands at path, a link (even one leading nowhere) counted as itself.
bool exists(const std::filesystem::path& path);
// A folder of its own, not a link to one.
bool isRealFolder(const std::filesystem::path& path);

// Removes what stands at path: a link as a link, a folder with everything in it (the links in
// it as links), anything else as itself. Nothing there is no failure. Answers how many entries
// went; error tells why it stopped short.
std::uintmax_t removeAll(const std::filesystem::path& path, std::error_code& error);
// The same; true when nothing is left at path.
bool removeAll(const QString& path);

}  // namespace NoFollow
