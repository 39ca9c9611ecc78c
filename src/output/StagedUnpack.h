#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Files unpacked beside a folder and moved into it only when the whole unpacking succeeded,
// so that an unpacking that fails part way (a file cut short, a bomb, a wrong password)
// leaves the folder as it was. The staging folder is a hidden folder ".unpacking-XXXXXX"
// inside the target (the same volume, so that moving is a rename); it is removed with
// everything left in it when the object goes away. While it lives it is held open with a
// lock, so that a staging folder nobody holds is known to be one a killed unpacking left
// behind. One thread.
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

    // Moves every staged file into the target under its relative name, replacing a file of
    // that name. Every target is checked first, links never followed (inside the target
    // folder, not a folder, each folder on the way a folder or a link to one, or not there
    // yet) and the missing folders are made, so that a refusal moves nothing. Empty on
    // success, else why it failed.
    QString commit();

    // A relative entry name with empty and "." components dropped; nothing when it is
    // absolute, empty or has a ".." component. "attachment/../amessage.db" is refused, never
    // resolved into the folder's top.
    static std::optional<QString> normalisedName(const QString& name);

    // Removes the staging folders that killed unpackings left in `folder`: only folders (not
    // links) named as this class names them, and only those no living unpacking holds.
    // Returns how many were removed.
    static int removeStale(const QString& folder);

private:
    bool makeStaging();

    QString target_;
    QString staging_;  // empty until made
    int lock_ = -1;    // the staging folder, open and locked while it lives
    bool stagingFailed_ = false;
    QStringList staged_;
};
