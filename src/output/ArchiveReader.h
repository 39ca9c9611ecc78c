#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Unpacks zip files: the program's archives, Messenger downloads delivered as zip files and
// the bundle's password-protected template zips. Widget-free; runs on the caller's thread
// (a worker, a server thread of the phone link) and reports progress through the sectioned
// progress of the main thread.
class ArchiveReader {
public:
    // Unpacks every regular entry of the zip at zipPath (a file, or a ":/" resource) into
    // destDir. Returns true when every entry was unpacked.
    //
    // Entries are streamed block by block. An entry without a name, of size 0 or that is
    // not a regular file (a folder, a link) is skipped, and so is one whose name is
    // absolute, climbs with "..", or would land outside destDir through a symbolic link.
    // Files are written by libarchive with its secure-extract flags, replacing a file of
    // the same name; missing folders are created. Entry names are taken as UTF-8 whatever the
    // process locale.
    //
    // password: null or empty for none. A wrong or missing password for an encrypted entry
    // prints "password error" on standard error and fails. notifyType names the progress bar
    // (section sectionIndex with share sectionPercent, maximum 100, positions by the part of
    // the zip read); 0 reports no progress.
    static bool decompressZIP(const QString& zipPath, const QString& destDir, quint64 sectionIndex,
                              quint64 sectionPercent, const QByteArray& password, quint64 notifyType);

    // Answers whether an entry (its relative name in the zip) may be unpacked; one it refuses
    // is skipped like an entry that climbs out.
    using EntryFilter = std::function<bool(const QString& relative)>;
    // The same, unpacking only the entries the filter keeps (none: every entry).
    static bool decompressZIP(const QString& zipPath, const QString& destDir, quint64 sectionIndex,
                              quint64 sectionPercent, const QByteArray& password, quint64 notifyType,
                              const EntryFilter& keep);
};
