#pragma once

#include <QString>

#include <functional>

// The unpacking of a file-relay dump: the gzip stream is decompressed through zlib into a
// temporary file beside the dump (the dump path + "file"), the dump is deleted, and the cpio
// archive in the temporary file is read with libarchive, entry by entry:
//
// - an entry whose last path component is "sms.db" or "AddressBook.sqlitedb", each alone or
//   followed by "-wal" or "-shm" (case ignored), goes into the data folder under that name
//   as the readers spell it; a Messages database entry marks the Messages database as found;
// - a file below "/var/mobile/Library/SMS/Parts/" goes flat into the working folder W;
// - a file below "/var/mobile/Library/SMS/Attachments/" goes into W under its own folder
//   path (folders made); a folder path that is absolute, holds "..", or leaves W is skipped;
// - anything else, and every directory entry, is skipped.
//
// Names are matched on the last component, not by substring, so that an entry such as
// "Library/SMS/sms.db.old/history.bwsh" can never land in the data folder. Nothing is ever
// written outside the two folders. Any thread; no widgets.
class fileRelayArchive {
public:
    // True when the archive was unpacked whole and held the Messages database. False when the
    // dump cannot be decompressed or deleted, the archive cannot be read to its end, or a file
    // cannot be written; the temporary file is removed on every path. `written` hears each
    // file written (its full path).
    static bool unpack(const QString& dumpPath, const QString& dataFolder, const QString& workingFolder,
                       const std::function<void(const QString&)>& written = {});

    // The place of one entry: empty when it is skipped.
    static QString destination(const QString& entryPath, bool isDirectory, const QString& dataFolder,
                               const QString& workingFolder, bool* isMessagesDatabase = nullptr);
};
