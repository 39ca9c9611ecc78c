#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// libplist's node handle (the same typedef as in <plist/plist.h>).
typedef void* plist_t;

// The keyed archive of an iOS Messages app balloon's payload (a binary or XML property list
// with "$top" and "$objects"), and the few reads of archived values that the balloon
// decoders share besides commonController's walkers. The archive owns its nodes; nodes handed
// out are borrowed from it. Any thread.
class BalloonArchive {
public:
    // Nothing when the bytes are no property list or lack "$top" or the "$objects" array.
    static std::optional<BalloonArchive> read(const QByteArray& data);

    plist_t top() const { return top_; }
    plist_t objects() const { return objects_; }
    // The UID reference under "$top"'s "root".
    plist_t rootUID() const { return entry(top_, "root"); }
    // The object it refers to; null for the null reference or one outside "$objects".
    plist_t rootObject() const;

    // The value under a key of a dictionary node; null otherwise.
    static plist_t entry(plist_t object, const char* key);
    // The text of a string node; nothing for any other node.
    static std::optional<QString> text(plist_t node);
    // A number stored in the object itself (integer or real); nothing otherwise.
    static std::optional<qint64> number(plist_t node);
    // An archived image reference as a balloon description keeps it: {"mime", "index"}.
    static std::optional<QVariantHash> imageReference(plist_t uid, plist_t root);

private:
    struct Free {
        void operator()(plist_t node) const;
    };
    std::shared_ptr<void> plist_;
    plist_t top_ = nullptr;
    plist_t objects_ = nullptr;
};
