// Rich content of iOS messages: the archived attributed body (the text when the plain text
// column is empty, and a voice message's transcription) and the app balloons (link previews,
// digital touch, handwriting, Messages app extensions), which become a balloon record.
#include "iosmessages/SMSMessageManager.h"

#include "iosmessages/BalloonArchive.h"
#include "model/commonController.h"
#include "platform/TypedStreamReader.h"

#include <plist/plist.h>

namespace {

// The key under which a balloon description is stored, both on the message record and on its event
// copy.
const QString kBalloon = QStringLiteral("balloon");
// Matched with contains, so any bundle id that includes this text counts as an extension balloon.
const QString kExtensionBalloon = QStringLiteral("com.apple.messages.msmessageextensionballoonplugin");

}  // namespace

// Returns false only for empty data. Every other outcome, including a body that fails to decode,
// returns true.
bool SMSMessageManager::ParseMessageRecord_attributedBody(const TMessageRecordPtr& record,
                                                          const QByteArray& data, qint64 isAudioMessage) {
    if (data.isEmpty()) return false;
    // A text of its own wins over the body's, which then needs no decoding.
    if (isAudioMessage < 1 && !record->MSG().isEmpty()) return true;
    // A damaged body leaves the record as it was. A text message needs only the text, not
    // the attribute dictionary.
    if (isAudioMessage < 1) {
        // Only the text is decoded here. A failed read leaves MSG empty, as it was.
        if (std::optional<QString> text = TypedStreamReader::readAttributedText(data)) record->setMSG(*text);
        return true;
    }
    const std::optional<TypedStreamReader::AttributedString> body =
        TypedStreamReader::readAttributedString(data);
    // For a voice message the first attributes hold the transcription, which is stored only when
    // it is a non-empty string.
    if (!body) return true;
    const QVariant transcription = body->attributesAtStart.value(QStringLiteral("IMAudioTranscription"));
    if (transcription.typeId() == QMetaType::QString && !transcription.toString().isEmpty())
        record->SetAdditionalInfo(QStringLiteral("audiotranscription"), transcription);
    return true;
}

// Always reports that nothing was parsed.
bool SMSMessageManager::ParseMessageRecord_madrid_attributedBody(const TMessageRecordPtr&,
                                                                 const QByteArray&) {
    // Bodies of the older generation add nothing to what its text columns give.
    return false;
}

bool SMSMessageManager::ParseMessageRecord_balloon(const TMessageRecordPtr& record,
                                                   const QString& balloonBundleID, const QByteArray& data,
                                                   const QStringList* attachmentList,
                                                   const TMessageAccountRecordPtr& messageAccountRecord) {
    // Lowercased, so the bundle id comparisons below ignore case.
    const QString bundleID = balloonBundleID.toLower();
    QVariantHash balloon;
    // Each branch sets a one-letter type: "l" for a link, "d" for digital touch, "h" for
    // handwriting and "m" for an extension. Any decode failure, or an unknown bundle id, returns
    // false and adds no record.
    if (bundleID.isEmpty()) {
        // Without a bundle id only a link preview may stand here.
        const std::optional<BalloonArchive> archive = BalloonArchive::read(data);
        if (!archive) return false;
        plist_t root = archive->rootObject();
        // Only a RichLink archive is accepted without a bundle id; any other class returns false.
        if (commonController::kaGetClassName(root, archive->objects()) != QLatin1String("RichLink"))
            return false;
        if (!ParseMessageRecord_balloon_RichLink(record, root, archive->objects(), balloon)) return false;
        balloon.insert(QStringLiteral("type"), QStringLiteral("l"));
    } else if (bundleID == QLatin1String("com.apple.digitaltouchballoonprovider")) {
        record->SetAdditionalInfo(QStringLiteral("digitaltouchballoonprovider"), true);
        record->SetAdditionalInfo(QStringLiteral("digitaltouchballoonproviderdata"), data);
        balloon.insert(QStringLiteral("type"), QStringLiteral("d"));
        balloon.insert(QStringLiteral("payloaddata"), data);
    } else if (bundleID == QLatin1String("com.apple.messages.urlballoonprovider")) {
        const std::optional<BalloonArchive> archive = BalloonArchive::read(data);
        if (!archive) return false;
        plist_t root = archive->rootObject();
        if (!root) return false;
        balloon.insert(QStringLiteral("type"), QStringLiteral("l"));
        const QString className = commonController::kaGetClassName(root, archive->objects());
        bool decoded = false;
        if (className == QLatin1String("RichLink"))
            decoded = ParseMessageRecord_balloon_RichLink(record, root, archive->objects(), balloon);
        else if (className == QLatin1String("LPSharingMetadataWrapper"))
            decoded = ParseMessageRecord_balloon_LPSharingMetadataWrapper(record, root, archive->objects(),
                                                                          balloon);
        else if (className == QLatin1String("LPLinkMetadata"))
            decoded = ParseMessageRecord_balloon_LPLinkMetadata(record, root, archive->objects(), balloon);
        if (!decoded) return false;
    } else if (bundleID == QLatin1String("com.apple.handwriting.handwritingprovider")) {
        // Handwriting decodes nothing from the data; addBalloonRecord takes its image from the
        // first attachment, if it has one.
        balloon.insert(QStringLiteral("type"), QStringLiteral("h"));
    } else if (bundleID.contains(kExtensionBalloon)) {
        const std::optional<BalloonArchive> archive = BalloonArchive::read(data);
        if (!archive) return false;
        balloon.insert(QStringLiteral("type"), QStringLiteral("m"));
        if (!ParseMessageRecord_balloon_msmessageextensionballoonplugin(record, archive->rootUID(),
                                                                        archive->objects(), balloon))
            return false;
    } else {
        return false;
    }
    // A null attachment list is treated as empty.
    return addBalloonRecord(record, balloon, attachmentList ? *attachmentList : QStringList(),
                            messageAccountRecord);
}

bool SMSMessageManager::addBalloonRecord(const TMessageRecordPtr& record, QVariantHash& balloon,
                                         const QStringList& attachmentList,
                                         const TMessageAccountRecordPtr& messageAccountRecord) {
    // A decoder that stored the description on the message record stored the description
    // itself, which the steps above may still have added to: keep the record's copy whole.
    if (record->GetAdditionalInfo(kBalloon).isValid()) record->SetAdditionalInfo(kBalloon, balloon);

    // Where a link preview's icon and image come from, by the kind of preview.
    QString iconAttachmentID;
    // The icon and the image are looked up by the balloon's "type2" value. An unknown type2 gives
    // an empty pair, so neither is looked up.
    std::optional<qint64> imageIndex;
    if (balloon.value(QStringLiteral("type")).toString() == QLatin1String("l")) {
        static const QHash<QString, QPair<QString, QString>> kSources = {
            {QStringLiteral("LPiTunesMediaSoftwareMetadata"),
             {QStringLiteral("icon"), QStringLiteral("screenshots")}},
            {QStringLiteral("LPiTunesMediaAlbumMetadata"), {QString(), QStringLiteral("artwork")}},
            {QStringLiteral("LPiTunesMediaPlaylistMetadata"), {QString(), QStringLiteral("artwork")}},
            {QStringLiteral("LPiCloudSharingMetadata"), {QStringLiteral("icon"), QString()}},
            {QStringLiteral("LPiTunesMediaSongMetadata"), {QStringLiteral("artwork"), QString()}},
            {QStringLiteral("LPApplePhotosMomentMetadata"), {QString(), QStringLiteral("image")}},
            {QStringLiteral("LPMapMetadata"), {QString(), QStringLiteral("image")}},
            {QStringLiteral("onlyurl1"), {QStringLiteral("icon"), QString()}},
            {QStringLiteral("onlyurl3"), {QString(), QStringLiteral("image")}},
        };
        // For example, "LPiTunesMediaSoftwareMetadata" takes its icon from balloon["icon"] and its
        // image from the first entry of balloon["screenshots"].
        const auto [iconKey, imageKey] = kSources.value(balloon.value(QStringLiteral("type2")).toString());
        if (!iconKey.isEmpty()) {
            const QVariantHash icon = balloon.value(iconKey).toHash();
            const QString mime = icon.value(QStringLiteral("mime")).toString();
            const QVariant index = icon.value(QStringLiteral("index"));
            // The icon counts only with a mime type and an index below the list size. A negative
            // index makes value() return an empty id, so no icon is set.
            if (!mime.isEmpty() && index.isValid() && index.toLongLong() < attachmentList.size())
                iconAttachmentID = attachmentList.value(index.toLongLong());
        }
        if (!imageKey.isEmpty()) {
            const QVariant source = balloon.value(imageKey);
            // An app's screenshots are a list: its first one is the image.
            const QVariantHash image = imageKey == QLatin1String("screenshots")
                                           ? source.toList().value(0).toHash()
                                           : source.toHash();
            const QVariant index = image.value(QStringLiteral("index"));
            if (index.isValid()) imageIndex = index.toLongLong();
        }
    }

    TMessageRecordPtr balloonRecord;
    if (!iconAttachmentID.isEmpty()) {
        // An icon makes its own copy of the message, carrying the icon's attachment key.
        balloonRecord = record->copy();
        balloonRecord->SetAdditionalInfo(QStringLiteral("BalloonIconAttachmentKey"), iconAttachmentID);
    }
    // A balloon with neither icon nor image index, such as handwriting, takes attachment 0 when
    // there is one.
    if (!imageIndex && !balloonRecord && !attachmentList.isEmpty()) imageIndex = 0;
    if (imageIndex && *imageIndex < attachmentList.size()) {
        const QString attachmentID = attachmentList.value(*imageIndex);
        // The image is used only when its attachment id is known to AttachmentDictionary;
        // otherwise the copy stays without one.
        if (!attachmentID.isEmpty() && AttachmentDictionary().contains(attachmentID)) {
            if (!balloonRecord) balloonRecord = record->copy();
            balloonRecord->setAttachmentFullKey(attachmentID);
        }
    }
    // The clone number is the image index, or 0 without one: image index 2 gives "3:2". With no
    // icon or known image, a plain copy gets "3:0".
    qint64 cloneNumber = 0;
    if (balloonRecord)
        cloneNumber = imageIndex.value_or(0);
    else
        balloonRecord = record->copy();

    balloonRecord->SetAdditionalInfo(QStringLiteral("Clone"), QStringLiteral("3:%1").arg(cloneNumber));
    balloonRecord->SetAdditionalInfo(kBalloon, balloon);
    balloonRecord->setMessageType(MessageTypeCode::Event);
    // The copy is added as an event through the adder that matches the current read mode. The
    // method always returns true.
    if (MessageReadModeVersion() != 0)
        AddMessageRecord_mrmv2(balloonRecord, messageAccountRecord);
    else
        AddMessageRecord_mrmv1(balloonRecord, messageAccountRecord);
    return true;
}

bool SMSMessageManager::ParseMessageRecord_balloon_msmessageextensionballoonplugin(
    const TMessageRecordPtr& record, plist_t dictionaryUID, const KeyedArchiveObjects& root,
    QVariantHash& balloon) {
    std::optional<QHash<QString, plist_t>> dictionary;
    // Fails when the root UID does not resolve to a dictionary.
    if (!commonController::kaGetValueFromUID_NSDictionary(dictionaryUID, root, dictionary)) return false;

    std::optional<QByteArray> icon;
    // The "ai" icon data is kept only when it decodes and is non-empty, and "an" only as non-empty
    // text.
    if (commonController::kaGetValueFromObject_NSData(dictionary->value(QStringLiteral("ai")), root, icon) &&
        !icon->isEmpty())
        balloon.insert(QStringLiteral("ai"), *icon);
    const std::optional<QString> appName = BalloonArchive::text(dictionary->value(QStringLiteral("an")));
    if (appName && !appName->isEmpty()) balloon.insert(QStringLiteral("an"), *appName);

    std::optional<QHash<QString, plist_t>> userInfo;
    if (commonController::kaGetValueFromObject_NSDictionary(dictionary->value(QStringLiteral("userInfo")),
                                                            root, userInfo)) {
        // Only these userInfo keys are copied, each only as non-empty text. A missing userInfo
        // dictionary is skipped.
        for (const char* key : {"caption", "image-subtitle", "image-title", "secondary-subcaption",
                                "subcaption", "tertiary-subcaption"}) {
            const std::optional<QString> text = BalloonArchive::text(userInfo->value(QLatin1String(key)));
            if (text && !text->isEmpty()) balloon.insert(QLatin1String(key), *text);
        }
    }
    // Storing the description on the record here is what makes addBalloonRecord refresh the
    // record's copy with its later additions.
    record->SetAdditionalInfo(kBalloon, balloon);
    return true;
}
