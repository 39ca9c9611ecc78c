#pragma once

#include "model/KeyedArchiveObjects.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The keyed archive of an iOS Messages app balloon's payload (a binary or XML property list
// with "$top" and "$objects"), and the few reads of archived values that the balloon
// decoders share besides commonController's walkers. The archive owns its nodes and its
// objects table (built once, see KeyedArchiveObjects); nodes handed out are borrowed from it.
// Any thread.
class BalloonArchive {
public:
    // Nothing when the bytes are no property list or lack "$top" or the "$objects" array.
    static std::optional<BalloonArchive> read(const QByteArray& data);

    plist_t top() const { return top_; }
    // The objects table the walkers resolve references in, and look entries up through.
    const KeyedArchiveObjects& objects() const { return objects_; }
    // The UID reference under "$top"'s "root".
    plist_t rootUID() const;
    // The object it refers to; null for the null reference or one outside "$objects".
    plist_t rootObject() const;

    // The text of a string node; nothing for any other node.
    static std::optional<QString> text(plist_t node);
    // A number stored in the object itself (integer or real); nothing otherwise.
    static std::optional<qint64> number(plist_t node);
    // An archived image reference as a balloon description keeps it: {"mime", "index"}.
    static std::optional<QVariantHash> imageReference(plist_t uid, const KeyedArchiveObjects& root);

private:
    struct Free {
        void operator()(plist_t node) const;
    };
    std::shared_ptr<void> plist_;
    plist_t top_ = nullptr;
    KeyedArchiveObjects objects_;
};
