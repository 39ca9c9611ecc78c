#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Files unpacked beside a folder and moved into it only when the whole unpacking succeeded,
// so that an unpacking that fails part way (a file cut short, a bomb, a wrong password, a place
// that is taken) leaves the folder as it was. The staging folder is a hidden folder
// ".unpacking-XXXXXX" inside the target (the same volume, so that moving is a rename); it is
// removed with everything left in it when the object goes away. While it lives it is held open
// with a lock, and when it is made it is marked as ours: a marker file in it names the folder
// and its identity on disk (device and inode). Only a marked folder that nobody holds is known
// to be one a killed unpacking left behind; a folder of the same name that the user made, or a
// copy of one of ours, is never taken for one. One thread.
class StagedUnpack {
public:
    explicit StagedUnpack(const QString& targetFolder);
    ~StagedUnpack();
    StagedUnpack(const StagedUnpack&) = delete;
    StagedUnpack& operator=(const StagedUnpack&) = delete;

    // Where a file of the relative name (normalised, see normalisedName) is written while
    // staged, its folders made; nothing when the staging folder cannot be made or the name
    // would leave it. The first call makes the target and the staging folder, after removing
    // the staging folders of killed unpackings into the target (removeStale).
    std::optional<QString> stagePath(const QString& relative);

    // The relative names staged so far, each once, in the order first staged.
    const QStringList& staged() const { return staged_; }

    // Why a file of the relative name (normalised) cannot be placed in the target, looked at on
    // disk without following links; empty when it can. Every folder on the way must be a
    // folder of its own on the target's file system, or not there yet: a link there (to a
    // file, to a folder outside or inside, or leading nowhere) or a file is refused, as the
    // file would land elsewhere or not at all. A folder at the place itself is refused too; a
    // file or a link there is replaced (a link as a link, never written through).
    QString placeProblem(const QString& relative) const;

    // Moves every staged file into the target under its relative name, replacing a file of
    // that name. Every place is checked first (placeProblem) and the missing folders are made,
    // so that a refusal moves nothing. Empty on success, else why it failed.
    QString commit();

    // A relative entry name with empty and "." components dropped; nothing when it is
    // absolute, empty or has a ".." component. "attachment/../amessage.db" is refused, never
    // resolved into the folder's top.
    static std::optional<QString> normalisedName(const QString& name);

    // Removes the staging folders that killed unpackings left in `folder`: only folders (not
    // links) named as this class names them, holding the marker written when this class made
    // them (naming that very folder), and only those no living unpacking holds. Returns how
    // many were removed.
    static int removeStale(const QString& folder);

private:
    bool makeStaging();

    QString target_;
    QString staging_;  // empty until made
    QString files_;    // where the staged files lie: "files/" beside the marker, so no entry is named like it
    int lock_ = -1;    // the staging folder, open and locked while it lives
    bool stagingFailed_ = false;
    QStringList staged_;
    QSet<QString> stagedNames_;  // the same names, to look one up in constant time
};
