// Link previews of iOS messages: the phone's archived link metadata, walked into the balloon
// description that the bubble cells draw (addresses, title, summary, host, icon and image
// references, and the kind of preview with its own fields).
#include "iosmessages/SMSMessageManager.h"

#include "iosmessages/BalloonArchive.h"
#include "model/PropertyList.h"
#include "model/commonController.h"

#include <plist/plist.h>

#include <QUrl>

namespace {

using CC = commonController;

// Compares the archived class name of object with name; every walk below uses it to skip objects
// of any other class.
bool isClass(plist_t object, const KeyedArchiveObjects& root, const char* name) {
    return CC::kaGetClassName(object, root) == QLatin1String(name);
}

// Stores an archived text under its key (also an empty one, when onlyNonEmpty is off).
void storeText(plist_t object, const KeyedArchiveObjects& root, const char* key, QVariantHash& balloon,
               bool onlyNonEmpty) {
    // The balloon key is the archive key itself, so a decoded text for "title" lands under
    // "title"; a text that fails to decode leaves the key absent.
    std::optional<QString> text;
    if (CC::kaGetValueFromUID_NSString(root.entry(object, key), root, text) &&
        !(onlyNonEmpty && text->isEmpty()))
        balloon.insert(QLatin1String(key), *text);
}

// An image goes in only when BalloonArchive::imageReference yields a reference hash; it lands
// under the same key as in the archive.
void storeImage(plist_t object, const KeyedArchiveObjects& root, const char* key, QVariantHash& balloon) {
    if (std::optional<QVariantHash> image = BalloonArchive::imageReference(root.entry(object, key), root))
        balloon.insert(QLatin1String(key), *image);
}

// The fields of each kind of preview that the first specialisation may be.
struct Specialization {
    // Matched exactly against the archived class name of the specialization object.
    const char* className;
    // Text keys, each stored even when empty.
    std::initializer_list<const char*> texts;
    // Image keys, each stored only when a reference is found.
    std::initializer_list<const char*> images;
};
// The class names are distinct, so a lookup matches at most one entry and the order of the table
// does not matter.
const Specialization kSpecializations[] = {
    {"LPiTunesMediaSoftwareMetadata", {"name", "subtitle", "genre"}, {"icon", "messagesAppIcon"}},
    {"LPiTunesMediaSongMetadata", {"name", "artist", "album"}, {"artwork"}},
    {"LPiTunesMediaAlbumMetadata", {"name", "artist"}, {"artwork"}},
    {"LPiTunesMediaPlaylistMetadata", {"name", "curator"}, {"artwork"}},
    {"LPiCloudSharingMetadata", {"title", "application"}, {"icon"}},
    {"LPiTunesMediaBookMetadata", {"name", "author"}, {"artwork"}},
    {"LPiTunesMediaAudioBookMetadata", {"name", "author"}, {"artwork"}},
    {"LPiTunesMediaRadioMetadata", {"name"}, {"artwork"}},
};

}  // namespace

// Follows the richLinkMetadata UID and returns false unless it resolves to an LPLinkMetadata;
// otherwise it returns whatever the link walk returns.
bool SMSMessageManager::ParseMessageRecord_balloon_RichLink(const TMessageRecordPtr& record, plist_t object,
                                                            const KeyedArchiveObjects& root,
                                                            QVariantHash& balloon) {
    plist_t metadata = CC::kaGetObjectFromUID(root.entry(object, "richLinkMetadata"), root);
    if (!isClass(metadata, root, "LPLinkMetadata")) return false;
    return ParseMessageRecord_balloon_LPLinkMetadata(record, metadata, root, balloon);
}

// The same step as the rich link one, reached through the wrapper's "metadata" key.
bool SMSMessageManager::ParseMessageRecord_balloon_LPSharingMetadataWrapper(const TMessageRecordPtr& record,
                                                                            plist_t object,
                                                                            const KeyedArchiveObjects& root,
                                                                            QVariantHash& balloon) {
    plist_t metadata = CC::kaGetObjectFromUID(root.entry(object, "metadata"), root);
    if (!isClass(metadata, root, "LPLinkMetadata")) return false;
    return ParseMessageRecord_balloon_LPLinkMetadata(record, metadata, root, balloon);
}

// Fills the balloon with the link's own fields, then ends in one of three ways: a specialization
// object wins; failing that, specialization2 (possibly leading to an inner specialization);
// failing both, a bare link with its host and an "onlyurl" kind. Only the specialization parsers
// call SetAdditionalInfo, so in the bare-link case the filled hash reaches the record only through
// the caller.
bool SMSMessageManager::ParseMessageRecord_balloon_LPLinkMetadata(const TMessageRecordPtr& record,
                                                                  plist_t object,
                                                                  const KeyedArchiveObjects& root,
                                                                  QVariantHash& balloon) {
    // Each URL stays an empty optional when it does not decode; the bare-link step checks both.
    std::optional<QString> url, originalURL;
    if (CC::kaGetValueFromUID_NSURL(root.entry(object, "URL"), root, url))
        balloon.insert(QStringLiteral("url"), *url);
    if (CC::kaGetValueFromUID_NSURL(root.entry(object, "originalURL"), root, originalURL))
        balloon.insert(QStringLiteral("originalURL"), *originalURL);
    storeText(object, root, "title", balloon, false);
    storeText(object, root, "summary", balloon, false);
    storeImage(object, root, "icon", balloon);
    storeImage(object, root, "image", balloon);
    // Whether references were found, kept for choosing the bare-link kind.
    const bool hasIcon = balloon.contains(QStringLiteral("icon"));
    const bool hasImage = balloon.contains(QStringLiteral("image"));

    // icons is set as soon as the array decodes, even if no entry yields a URL; the bare-link kind
    // then still counts the link as having icons.
    std::optional<plist_t> icons;
    if (CC::kaGetValueFromUID_NSArray(root.entry(object, "icons"), root, icons)) {
        QStringList iconURLs;
        for (plist_t iconUID : PropertyList::items(*icons)) {
            plist_t icon = CC::kaGetObjectFromUID(iconUID, root);
            // Entries of another class are skipped, and an LPIconMetadata without a URL adds
            // nothing.
            if (isClass(icon, root, "LPIconMetadata"))
                ParseMessageRecord_balloon_LPIconMetadata(record, icon, root, iconURLs);
        }
        if (!iconURLs.isEmpty()) balloon.insert(QStringLiteral("icons"), iconURLs);
    }

    if (plist_t specialization = CC::kaGetObjectFromUID(root.entry(object, "specialization"), root))
        return ParseMessageRecord_balloon_LPLinkMetadata_specialization(record, specialization, root,
                                                                        balloon);
    // Only LPSharedObjectMetadata hands back a further UID. When that UID resolves, the inner
    // specialization's result replaces the outer one; otherwise the specialization2 result stands,
    // which is false for an unknown class.
    if (plist_t specialization2 = CC::kaGetObjectFromUID(root.entry(object, "specialization2"), root)) {
        plist_t further = nullptr;
        const bool result = ParseMessageRecord_balloon_LPLinkMetadata_specialization2(record, specialization2,
                                                                                      root, balloon, further);
        if (plist_t inner = CC::kaGetObjectFromUID(further, root))
            return ParseMessageRecord_balloon_LPLinkMetadata_specialization(record, inner, root, balloon);
        return result;
    }

    // A bare link.
    if (!url && !originalURL) return false;
    QString host = url ? QUrl(*url).host() : QString();
    if (host.isEmpty() && originalURL) host = QUrl(*originalURL).host();
    if (!host.isEmpty()) {
        const qsizetype www = host.indexOf(QLatin1String("www."));
        if (www >= 0) host = host.mid(www + 4);
        balloon.insert(QStringLiteral("host"), host);
    }
    // Icons of either kind give onlyurl1; failing that, an image alone gives onlyurl3; with
    // neither, onlyurl2.
    QString kind = QStringLiteral("onlyurl2");
    if (hasIcon || icons)
        kind = QStringLiteral("onlyurl1");
    else if (hasImage)
        kind = QStringLiteral("onlyurl3");
    balloon.insert(QStringLiteral("type2"), kind);
    return true;
}

// An unknown class still succeeds, with type2 "onlyurl1" and no extra fields. A known class puts
// its own name into type2 and adds the fields listed in its table entry. It always returns true
// and stores the whole hash, including the link fields gathered earlier, on the record under
// "balloon".
bool SMSMessageManager::ParseMessageRecord_balloon_LPLinkMetadata_specialization(
    const TMessageRecordPtr& record, plist_t object, const KeyedArchiveObjects& root, QVariantHash& balloon) {
    const QString className = CC::kaGetClassName(object, root);
    const Specialization* known = nullptr;
    for (const Specialization& s : kSpecializations) {
        if (className == QLatin1String(s.className)) known = &s;
    }
    if (!known) {
        balloon.insert(QStringLiteral("type2"), QStringLiteral("onlyurl1"));
    } else {
        balloon.insert(QStringLiteral("type2"), className);
        for (const char* key : known->texts) storeText(object, root, key, balloon, false);
        for (const char* key : known->images) storeImage(object, root, key, balloon);
        // Only the software kind has screenshots. Each array entry goes straight to
        // imageReference; entries without a reference are skipped, and the key stays absent when
        // none remain.
        std::optional<plist_t> screenshots;
        if (className == QLatin1String("LPiTunesMediaSoftwareMetadata") &&
            CC::kaGetValueFromUID_NSArray(root.entry(object, "screenshots"), root, screenshots)) {
            QVariantList images;
            for (plist_t screenshotUID : PropertyList::items(*screenshots)) {
                if (std::optional<QVariantHash> image = BalloonArchive::imageReference(screenshotUID, root))
                    images.append(*image);
            }
            if (!images.isEmpty()) balloon.insert(QStringLiteral("screenshots"), images);
        }
    }
    record->SetAdditionalInfo(QStringLiteral("balloon"), balloon);
    return true;
}

// Resets the out UID first, so only LPSharedObjectMetadata leaves it set. That class writes no
// fields and only passes its inner specialization back to the caller. LPStocksMetadata stores the
// balloon without setting type2 here. Any other class returns false without touching the record.
bool SMSMessageManager::ParseMessageRecord_balloon_LPLinkMetadata_specialization2(
    const TMessageRecordPtr& record, plist_t object, const KeyedArchiveObjects& root, QVariantHash& balloon,
    plist_t& specializationUID) {
    specializationUID = nullptr;
    const QString className = CC::kaGetClassName(object, root);
    if (className == QLatin1String("LPApplePhotosMomentMetadata")) {
        balloon.insert(QStringLiteral("type2"), className);
        // Unlike the link's title, an empty text here is left out.
        storeText(object, root, "title", balloon, true);
        for (const char* key : {"photoCount", "videoCount", "otherItemCount"}) {
            // A count is stored only when present and nonzero, so photoCount 0 leaves the key
            // absent.
            const std::optional<qint64> n = BalloonArchive::number(root.entry(object, key));
            if (n && *n != 0) balloon.insert(QLatin1String(key), *n);
        }
        std::optional<QDateTime> expiration;
        // Stored as whole seconds since the Unix epoch.
        if (CC::kaGetValueFromUID_NSDate(root.entry(object, "expirationDate"), root, expiration))
            balloon.insert(QStringLiteral("expirationDate"), expiration->toSecsSinceEpoch());
        storeImage(object, root, "keyPhoto", balloon);
    } else if (className == QLatin1String("LPMapMetadata")) {
        balloon.insert(QStringLiteral("type2"), className);
        storeText(object, root, "name", balloon, true);
        storeText(object, root, "address", balloon, true);
        storeImage(object, root, "image", balloon);
    } else if (className == QLatin1String("LPSharedObjectMetadata")) {
        specializationUID = root.entry(object, "specialization");
    } else if (className != QLatin1String("LPStocksMetadata")) {
        return false;
    }
    record->SetAdditionalInfo(QStringLiteral("balloon"), balloon);
    return true;
}

// Appends the icon's URL. It returns false and leaves the list unchanged when the URL does not
// decode; the record argument is not used.
bool SMSMessageManager::ParseMessageRecord_balloon_LPIconMetadata(const TMessageRecordPtr&, plist_t object,
                                                                  const KeyedArchiveObjects& root,
                                                                  QStringList& iconArray) {
    std::optional<QString> url;
    if (!CC::kaGetValueFromUID_NSURL(root.entry(object, "URL"), root, url)) return false;
    iconArray.append(*url);
    return true;
}
