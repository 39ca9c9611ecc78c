/*
 * Decodes a keyed archive whose root object has the class WAMediaItemMetadata into plain fields.
 * It does this by looking up each key on the root in the archive's object table and resolving
 * references through commonController helpers, never building archived objects.
 */
#include "whatsapp/WAMediaItemMetadata.h"

#include "iosmessages/BalloonArchive.h"
#include "model/commonController.h"

std::optional<WAMediaItemMetadata> WAMediaItemMetadata::decode(const QByteArray& data) {
    const std::optional<BalloonArchive> archive = BalloonArchive::read(data);
    if (!archive) return std::nullopt;
    const KeyedArchiveObjects& objects = archive->objects();
    const plist_t root = archive->rootObject();
    if (!root || commonController::kaGetClassName(root, objects) != QLatin1String("WAMediaItemMetadata"))
        return std::nullopt;
    WAMediaItemMetadata metadata;
    // Whatever the lookup leaves unset becomes an empty string, so these fields do not tell a
    // missing key from an empty one.
    const auto text = [&](const char* key) {
        std::optional<QString> value;
        commonController::kaGetValueFromUID_NSString(objects.entry(root, key), objects, value);
        return value.value_or(QString());
    };
    // Nothing when the key resolves to no object or the object yields no data.
    // hasQuotedMessageData below keeps that distinction for the quoted message.
    const auto bytes = [&](const char* key) -> std::optional<QByteArray> {
        const plist_t object = commonController::kaGetObjectFromUID(objects.entry(root, key), objects);
        std::optional<QByteArray> value;
        if (object) commonController::kaGetValueFromObject_NSData(object, objects, value);
        return value;
    };
    if (const auto quoted = bytes("quotedMessageData")) {
        metadata.quotedMessageData = *quoted;
        metadata.hasQuotedMessageData = true;
    }
    metadata.senderJID = text("senderJID");
    metadata.stanzaID = text("stanzaID");
    metadata.snippet = text("snippet");
    metadata.matchedText = text("matchedText");
    metadata.canonicalURL = text("canonicalURL");
    metadata.remoteJID = text("remoteJID");
    metadata.directPath = text("directPath");
    metadata.rawMessageData = bytes("rawMessageData").value_or(QByteArray());
    // A number is kept in the object itself or in "$objects" behind a reference.
    plist_t encVer = objects.entry(root, "rawMessageEncVer");
    // When the entry is a reference, the object it points to is read. Otherwise the entry itself
    // is handed to number().
    if (const plist_t resolved = commonController::kaGetObjectFromUID(encVer, objects)) encVer = resolved;
    metadata.rawMessageEncVer = BalloonArchive::number(encVer);
    return metadata;
}
