#pragma once

#include "model/KeyedArchiveObjects.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QVariant>

#include <QByteArray>
#include <QDateTime>

#include <mutex>
#include <optional>

// The process-wide store of settings and run-time values under text keys, and the cache
// of images loaded from the application's resources (":/images/<name>.<type>").
//
// Workers and the main thread use it at the same time: one lock guards both dictionaries
// and is held only for the dictionary access. Loading or rendering an image on a miss
// happens outside the lock; when two threads load the same image, the later one wins.
// Cached images are shared: a caller that draws on one makes its own copy first.
class commonController {
public:
    static commonController& sharedInstance();

    // The value under the key; on a miss a valid default is stored and returned (the
    // first read with a default fixes the value), an invalid default stores nothing.
    QVariant getVar(const QString& key, const QVariant& defaultValue = {});
    // Stores the value under the key; an invalid value removes the key.
    void setVar(const QString& key, const QVariant& value);

    // Cache key "type-name": on a miss the resource name.type is loaded for the types
    // "bmp" and "png". Null for any other type, a key without "-" or a missing resource.
    QImage getResourceByKey(const QString& key);
    // Cache key type-name; on a miss loads name.type for "bmp", "png" and "icns".
    QImage getResourceByName(const QString& name, const QString& resourceType);
    // Cache key "W-H-svg-name" (six decimals); on a miss renders name.svg at that size.
    QImage getResourceByName(const QString& name, double width, double height, const QString& resourceType);
    // Puts an image into the cache under a key of the caller's choosing; a null image is ignored.
    void setResourceByKey(const QImage& image, const QString& resourceKey);

    QHash<QString, QImage> resourceList() const;
    void setResourceList(const QHash<QString, QImage>& list);
    QHash<QString, QVariant> varList() const;
    void setVarList(const QHash<QString, QVariant>& list);

    // The key under which getResourceByName(name, w, h, "svg") caches its image.
    static QString svgCacheKey(const QString& name, double width, double height, const QString& resourceType);
    // The resource path of name.type.
    static QString resourcePath(const QString& name, const QString& type);

    // Keyed-archive walkers. `root` is the archive's objects table, built once from its
    // "$objects" array, which the caller parsed with libplist and keeps owning; nodes handed out
    // are borrowed from it. A UID reference is checked against the table's length and index 0
    // (the archive's null) never resolves. Each `value` walker resets its out value, answers
    // whether it set it, and never builds the archived objects, only reads the table. Each
    // reference resolves in constant time, so a walk costs time in proportion to what it reads.
    // Any thread.
    static quint64 kaGetUIDFromObject(plist_t object);
    static plist_t kaGetObjectFromUID(plist_t uid, const KeyedArchiveObjects& root);
    static QString kaGetClassName(plist_t object, const KeyedArchiveObjects& root);
    static bool kaGetValueFromUID_NSString(plist_t uid, const KeyedArchiveObjects& root,
                                           std::optional<QString>& value);
    static bool kaGetValueFromUID_NSURL(plist_t uid, const KeyedArchiveObjects& root,
                                        std::optional<QString>& value);
    // Seconds since 2001-01-01 UTC, in UTC.
    static bool kaGetValueFromUID_NSDate(plist_t uid, const KeyedArchiveObjects& root,
                                         std::optional<QDateTime>& value);
    // The "NS.objects" array as stored: UID references, not resolved.
    static bool kaGetValueFromUID_NSArray(plist_t uid, const KeyedArchiveObjects& root,
                                          std::optional<plist_t>& value);
    static bool kaGetValueFromUID_NSDictionary(plist_t uid, const KeyedArchiveObjects& root,
                                               std::optional<QHash<QString, plist_t>>& value);
    static bool kaGetValueFromObject_NSDictionary(plist_t object, const KeyedArchiveObjects& root,
                                                  std::optional<QHash<QString, plist_t>>& value);
    static bool kaGetValueFromObject_NSData(plist_t object, const KeyedArchiveObjects& root,
                                            std::optional<QByteArray>& value);
    static bool kaGetValueFromUID_RichLinkImageAttachmentSubstitute(
        plist_t uid, const KeyedArchiveObjects& root, std::optional<QString>& MIMEType,
        std::optional<qint64>& richLinkImageAttachmentSubstituteIndex);

private:
    commonController();
    bool cached(const QString& key, QImage* image) const;
    QImage loadAndCache(const QString& key, const QString& name, const QString& type);

    mutable std::mutex mutex_;
    QHash<QString, QImage> resourceList_;
    QHash<QString, QVariant> varList_;
};
