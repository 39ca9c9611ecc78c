#pragma once

#include <QString>

// Brings a Messenger download the user chose into the program's working folder, so that the
// reader and later the archive writer work on a copy of their own: a folder is copied, a zip
// file is unpacked. Also removes a copy that turned out not to be a download.
//
// Widget-free; the copy and the unpacking run on a worker and report on the progress bar
// named by notifyType (section 1, share 100, maximum 100) through the progress router.
class MessengerDownloadCopy {
public:
    struct CopyResult {
        qint64 entries = 0;  // top-level entries of the chosen folder, hidden ones included
        qint64 copied = 0;   // those copied whole
        QString error;       // why the folder was refused (its budget); empty otherwise
        bool stopped = false;  // the program's end came first: nothing of this copy is left
    };

    // Copies every top-level entry of sourceFolder, whole and recursively, into targetFolder
    // (made with its parents) under the same name. An entry whose name the target already
    // holds is left alone (the old one stays), and so is one the target lies inside (it would
    // copy without end). Symbolic links are never followed nor copied: a link to a folder
    // elsewhere would bring that folder into the working copy and from there into archives.
    // After each entry copied the bar moves to copied / entries x 100.
    //
    // The copy has a budget (UnpackBudget) set by the disk space the chosen files take (the
    // blocks of a file with several hard links counted once), and counts each file by its
    // length, each hard link as the file of its own it is copied to: a sparse file of gigabytes
    // that takes nothing on disk, or one file of a megabyte under thousands of names, would be
    // written out whole each time. A folder past its budget is refused before anything is
    // copied, with the reason in error; should a file grow past it during the copy, what this
    // copy made is removed again. Nothing is left half-copied. The program's end stops the
    // copy before its next block, and what it made goes too.
    static CopyResult copyFolder(const QString& sourceFolder, const QString& targetFolder,
                                 quint64 notifyType);

    // Unpacks the zip into targetFolder (no password). True only when the zip was unpacked
    // whole: every entry written and the zip's end record present. A download cut short still
    // unpacks its first entries, and those alone could pass the download checks, so nothing of
    // a zip that fails lands in the target; nor of one that would unpack to more than its
    // budget (a bomb). error (when given) says why it failed.
    static bool unzip(const QString& zipPath, const QString& targetFolder, quint64 notifyType,
                      QString* error = nullptr);

    // True when the file ends in a zip end-of-central-directory record (within the 64 KiB
    // comment a zip may carry after it).
    static bool hasEndRecord(const QString& zipPath);

    // Removes each top-level entry of folder that is not hidden (folders with their contents,
    // a link as a link); hidden entries and the folder itself stay. A folder that is a link is
    // left as it is, and so is what it leads to.
    static void removeCopy(const QString& folder);
};
