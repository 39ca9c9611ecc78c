#pragma once

#include <QString>

#include <optional>

class QFile;

// Where a saved file goes in the folder the person chose, and how it gets there: the file is
// written under a hidden temporary name in that folder and then moved to the first free name,
// never replacing a file that is there already or appeared meanwhile. A file that could not be
// written completely never shows under its final name. Any thread (file system only).
class SavedFilePlacement {
public:
    // The first free path of the name rule: folder + name + ext, else name + ".1" + ext, ".2",
    // ... The name loses one leading ".", every ":" and every "/"; an empty name is "1".
    // ext includes its leading ".".
    static QString noConflictPath(const QString& folder, const QString& name, const QString& ext);

    // Opens a new temporary file for writing in folder; nothing when it cannot be created.
    static std::optional<QString> createTemporary(const QString& folder, QFile& file);

    // Moves the written temporary file to the first free name of the rule, without replacing
    // anything, and answers its path; on failure the temporary file is removed and nothing is
    // answered. The final path is checked to stay inside folder.
    static std::optional<QString> placeNoReplace(const QString& temporaryPath, const QString& folder,
                                                 const QString& name, const QString& ext);

    // Moves a file to `to` unless something is there already: 0, or the errno of the failure
    // (EEXIST when the name is taken).
    static int moveNoReplace(const QString& from, const QString& to);

    // Moves the written temporary file onto `target`, which the person named and may replace
    // (a printout to a file); false when the move failed (the temporary file is then removed).
    static bool replaceWith(const QString& temporaryPath, const QString& target);
};
