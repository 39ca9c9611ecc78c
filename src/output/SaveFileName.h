#pragma once

#include <QString>

#include <functional>

// File names of the text and PDF writers: a conversation's name becomes one path component
// inside the chosen folder, and a name already taken gets ".1", ".2", ... before its extension.
// Any thread; only reads the file system, except placeIntoFolder, which moves a finished file.
class SaveFileName {
public:
    // The first free path folder/name[.n]ext. The folder gets a trailing "/" (a doubled "/"
    // collapses); an empty name becomes "1"; a leading "." and every ":" and "/" are removed.
    // The returned path is not reserved: see placeIntoFolder.
    static QString GetFileNameNoConflict(const QString& folder, const QString& name, const QString& ext);

    // Moves the finished file `temporaryPath` (in the same folder) to the first free name of
    // the rule, never replacing a file that appeared meanwhile. Refuses a name that would
    // leave the folder. The final path, or empty when the move failed (the temporary file is
    // then removed).
    static QString placeIntoFolder(const QString& temporaryPath, const QString& folder, const QString& name,
                                   const QString& ext);

    // A leading "~" replaced by the home folder.
    static QString expandTilde(const QString& path);
};
