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
    // absolute or has a ".." component (refused, never resolved). Names are normalised first
    // (empty and "." components dropped). Entry names are taken as UTF-8 whatever the process
    // locale.
    //
    // The entries are unpacked beside destDir and moved into it, replacing files of the same
    // names, only when the whole zip unpacked: a zip cut short (no end record), damaged part
    // way, with a wrong password, that would unpack to more than its budget (see
    // UnpackBudget), or with an entry whose place in destDir is taken (a link or a file where
    // one of its folders would be, see StagedUnpack::placeProblem) fails and leaves destDir as
    // it was.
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

    // The outcome of an unpacking: whether it succeeded, how many files it placed, and when
    // it failed a text a window can show.
    struct Unpacked {
        bool ok = false;
        qint64 files = 0;
        QString error;
    };
    // The same as decompressZIP, with the outcome.
    static Unpacked unpack(const QString& zipPath, const QString& destDir, quint64 sectionIndex,
                           quint64 sectionPercent, const QByteArray& password, quint64 notifyType,
                           const EntryFilter& keep = EntryFilter());

    // True when the file ends in a zip end-of-central-directory record (within the 64 KiB
    // comment a zip may carry after it): a zip cut short has none.
    static bool hasEndRecord(const QString& zipPath);
};
