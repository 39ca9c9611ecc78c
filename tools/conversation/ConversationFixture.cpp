/*
 * Builds in-memory conversations and the files they point to, and feeds them to the message view
 * controller. FixtureReader answers name, colour and attachment lookups from its own dictionaries.
 * Builder appends records one at a time, linking each to the one before, and writes each
 * attachment file into the folder only if it is not there yet. The make functions either script a
 * conversation or generate count messages in a repeating pattern, and each must end with finish()
 * so the reader is flagged as loaded. buildRows then follows the NextMessageRecordKey links from
 * first, calling the controller's generator for the source on each record.
 */
#include "ConversationFixture.h"

#include "cells/AttachmentPreview.h"

#include "conversation/SSMessageViewController.h"
#include "model/MessageCodes.h"
#include "model/TAssociateMessageRecord.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <functional>

namespace ConversationFixture {

// A received record with a non-empty account key shows that key as its name, and any other record
// shows peerName. For example, formats 2 gives the name alone, while any odd value puts the name
// and peerAddress on two lines.
QString FixtureReader::GetContactNames(const TMessageRecord& record, quint64 formats, quint64) {
    const QString name = record.Direction() == DirectionCode::Received && !record.MessageAccountRecordKey().isEmpty()
                             ? record.MessageAccountRecordKey()
                             : peerName;
    // Bit 1 of the formats adds the address (11 for the phone's columns, 3 for WhatsApp's).
    return formats & 1 ? name % QLatin1Char('\n') % peerAddress : name;
}

// Replies are coloured by the quoted jid and other records by their account key. An empty key or
// "0" always gets the first colour, and any other key picks one of the six by its hash, so the
// same key always gets the same colour.
std::optional<QColor> FixtureReader::GetContactColor(bool inReply, const TMessageRecord& record) {
    static const QColor palette[] = {QColor(0, 150, 136), QColor(229, 57, 53), QColor(94, 53, 177),
                                     QColor(245, 124, 0), QColor(3, 155, 229), QColor(67, 160, 71)};
    const QString key = inReply ? record.GetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_Jid")).toString()
                                : record.MessageAccountRecordKey();
    if (key.isEmpty() || key == QLatin1String("0")) return palette[0];
    return palette[qHash(key) % (sizeof palette / sizeof palette[0])];
}

// Looks in the same dictionary as the Android lookup, but only counts the record as found when it
// holds the iPhone path key. result is set even when false is returned.
bool FixtureReader::GetAttachmentRecord_iOS(const QString& key, TAttachmentRecordPtr& result) {
    result = AttachmentDictionary().value(key);
    return result && result->contains(QStringLiteral("ZMEDIALOCALPATH"));
}

// Needs the Android path key. whatsAppMedia sets both keys, while Builder::attach sets neither, so
// both lookups return false for Builder attachments.
bool FixtureReader::GetAttachmentRecord_Android(const QString& key, TAttachmentRecordPtr& result) {
    result = AttachmentDictionary().value(key);
    return result && result->contains(QStringLiteral("file_path"));
}

// Only the jid is used; a jid not in the address book gives an empty string.
QString FixtureReader::GetContactNamesFrom(const QString& jid, quint64, quint64) const {
    return addressBook.value(jid);
}

namespace {

// An opaque picture whose sun and hills are placed at fractions of the size, so any width and
// height gives the same layout. The gradient covers every pixel, so the image needs no fill first.
QImage landscape(int width, int height, QColor top, QColor bottom) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 214, 90));
    p.drawEllipse(QPointF(width * 0.72, height * 0.3), height * 0.1, height * 0.1);
    p.setBrush(QColor(52, 110, 70));
    QPolygonF hills;
    hills << QPointF(0, height) << QPointF(0, height * 0.7) << QPointF(width * 0.3, height * 0.55)
          << QPointF(width * 0.6, height * 0.72) << QPointF(width, height * 0.6) << QPointF(width, height);
    p.drawPolygon(hills);
    return image;
}

// An 80 x 80 head-and-shoulders picture encoded as PNG bytes in memory. The body ellipse is
// centred below the bottom edge, so only its top shows.
QByteArray portraitPNG() {
    QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(120, 144, 156));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(236, 239, 241));
    p.drawEllipse(QPointF(40, 30), 15, 15);
    p.drawEllipse(QPointF(40, 84), 30, 28);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Collects one conversation. counter_ gives each record its key and ROWID, last_ is the record the
// next one links from, and conversation_ is what finish() hands out.
class Builder {
public:
    // Creates the folder and a fresh reader and index for the source; the index key
    // "conversation-1" is stored on every record added later.
    Builder(const QString& folder, quint64 source) : folder_(folder), source_(source) {
        QDir().mkpath(folder);
        conversation_.reader = std::make_shared<FixtureReader>();
        conversation_.reader->setMessageSource(source);
        conversation_.index = std::make_shared<TMessageIndexRecord>();
        conversation_.index->setKey(QStringLiteral("conversation-1"));
        conversation_.index->setMessageSource(source);
    }

    // Appends a record and returns it so the caller can add details. The third call, for example,
    // gives key "m3" and ROWID "3". The first record becomes conversation.first, and each later
    // one is linked by setting NextMessageRecordKey on the record before it.
    TMessageRecordPtr add(double time, quint64 direction, quint64 type, const QString& text) {
        auto record = std::make_shared<TMessageRecord>();
        record->setKey(QStringLiteral("m%1").arg(++counter_));
        record->setROWID(QString::number(counter_));
        record->setUnixTime(time, time + 1);
        record->setDirection(direction);
        record->setMessageType(type);
        record->setMSG(text);
        record->setMessageIndexRecordKey(conversation_.index->Key());
        conversation_.reader->AddMessageRecord(record);
        if (last_)
            last_->setNextMessageRecordKey(record->Key());
        else
            conversation_.first = record;
        last_ = record;
        ++conversation_.messageCount;
        return record;
    }

    // An attachment record; the file is written once and shared by later calls.
    void attach(const TMessageRecordPtr& record, const QString& fileName, const QString& mime,
                const std::function<void(const QString&)>& write, const QVariantHash& extra = {}) {
        // The write callback runs only when the file is missing, so a name used again, or a second
        // run on the same folder, reuses the existing file.
        const QString path = QDir(folder_).filePath(fileName);
        if (!QFileInfo::exists(path))
            write(path);
        auto attachment = std::make_shared<TAttachmentRecord>();
        attachment->insert(QStringLiteral("attachmentpath"), path);
        attachment->insert(QStringLiteral("mimetype"), mime);
        attachment->insert(QStringLiteral("orifilename"), fileName);
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            attachment->insert(it.key(), it.value());
        // The attachment key is derived from the record key, for example "a-m4", so each record
        // has its own attachment entry even when several share one file.
        const QString key = QStringLiteral("a-") + record->Key();
        conversation_.reader->AttachmentDictionary().insert(key, attachment);
        record->setAttachmentFullKey(key);
    }

    void picture(const TMessageRecordPtr& record, const QString& name, int width, int height, QColor top,
                 QColor bottom) {
        // The picture is written as a JPEG at quality 85; width, height and colours are captured
        // by value because write may run after this call returns.
        attach(record, name, QStringLiteral("image/jpeg"),
               [=](const QString& path) { landscape(width, height, top, bottom).save(path, "JPEG", 85); });
    }

    // The video file holds placeholder text, and the still written for factor 1 is what gets
    // shown. That still's path is passed as previewfilename in the attachment record.
    void video(const TMessageRecordPtr& record, const QString& name) {
        // The still stands ready, as the attachment loader leaves it after a first showing.
        const QString still = AttachmentPreview::previewFileName(AttachmentPreview::Kind::VideoFrame,
                                                                 QDir(folder_).filePath(name), 1);
        if (!QFileInfo::exists(still))
            landscape(480, 270, QColor(40, 40, 70), QColor(200, 120, 90)).save(still, "JPEG", 85);
        attach(
            record, name, QStringLiteral("video/mp4"),
            [](const QString& path) {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write("not decoded: the still above is used");
            },
            {{QStringLiteral("previewfilename"), still}});
    }

    // The file holds only placeholder text; the record carries the name and mime type.
    void file(const TMessageRecordPtr& record, const QString& name, const QString& mime) {
        attach(record, name, mime, [](const QString& path) {
            QFile out(path);
            if (out.open(QIODevice::WriteOnly))
                out.write("fixture file\n");
        });
    }

    // Gives the helpers outside the class access to the conversation while it is still being
    // built.
    Conversation& current() { return conversation_; }

    // Sets the loaded flag on the reader, then returns a copy of the conversation, which shares
    // the reader and index with the builder.
    Conversation finish() {
        conversation_.reader->setDataLoadedNormalMessage(true);
        return conversation_;
    }

private:
    QString folder_;
    quint64 source_;
    Conversation conversation_;
    TMessageRecordPtr last_;
    qint64 counter_ = 0;
};

Conversation& conversation(Builder& builder) { return builder.current(); }

// Short names for the two direction codes used by every builder below.
constexpr quint64 In = DirectionCode::Received;
constexpr quint64 Out = DirectionCode::Sent;

} // namespace

// A scripted phone conversation over three blocks: the second starts 90000 s after the first and
// the third 86400 s after the second. Within a block, each message's time is the previous one plus
// the step shown.
Conversation makeAndroidConversation(const QString& folder) {
    Builder b(folder, MessageSourceCode::AndroidMessages);
    double t = 1718960400;  // 2024-06-21 09:00 UTC
    b.add(t, In, MessageTypeCode::Text, QStringLiteral("Morning! Are we still on for the lake this weekend?"));
    b.add(t += 60, Out, MessageTypeCode::Text, QStringLiteral("Yes! Leaving Saturday at 8"));
    b.add(t += 30, Out, MessageTypeCode::Text, QStringLiteral("ok"));
    auto photo = b.add(t += 120, In, MessageTypeCode::Image, QString());
    b.picture(photo, QStringLiteral("IMG_20240621_0912.jpg"), 1280, 960, QColor(110, 170, 230), QColor(250, 230, 170));
    auto tall = b.add(t += 40, Out, MessageTypeCode::Image, QString());
    b.picture(tall, QStringLiteral("IMG_20240621_0915.jpg"), 600, 1200, QColor(240, 140, 90), QColor(60, 40, 90));
    b.add(t += 300, In, MessageTypeCode::Audio, QString());
    b.add(t += 20, Out, MessageTypeCode::Audio, QString());
    auto contact = b.add(t += 200, In, MessageTypeCode::ContactCard, QStringLiteral("Jonas Berg"));
    b.file(contact, QStringLiteral("Jonas Berg.vcf"), QStringLiteral("text/vcard"));
    // The contact card carries its photo as PNG bytes rather than as a file.
    contact->SetAdditionalInfo(QStringLiteral("VCARD_PhotoStream"), portraitPNG());

    t = 1719050400;  // the next day
    auto clip = b.add(t, Out, MessageTypeCode::Video, QString());
    b.video(clip, QStringLiteral("VID_20240622_1000.mp4"));
    auto pdf = b.add(t += 90, In, MessageTypeCode::File, QString());
    b.file(pdf, QStringLiteral("campsite_reservation_2024.pdf"), QStringLiteral("application/pdf"));
    b.add(t += 60, In, MessageTypeCode::Location, QStringLiteral("Norra Stranden, Lake Vättern"));
    b.add(t += 45, Out, MessageTypeCode::Link, QStringLiteral("https://example.org/weather/vattern"));
    b.add(t += 45, In, MessageTypeCode::Event, QString());
    auto missing = b.add(t += 30, In, MessageTypeCode::Image, QString());
    // No builder ever inserts "a-gone" into the attachment dictionary, so lookups for this record
    // find nothing and only the file name in MSG remains.
    missing->setAttachmentFullKey(QStringLiteral("a-gone"));
    missing->setMSG(QStringLiteral("holiday_picture_0001.jpeg"));

    t = 1719136800;  // a day later
    b.add(t, Out,
          MessageTypeCode::Text,
          QStringLiteral("Long message to see wrapping: we packed the tent, two sleeping bags, the little stove, "
                         "coffee, far too many snacks and the map you lent me last summer."));
    auto deletedAudio = b.add(t += 30, In, MessageTypeCode::Audio, QString());
    deletedAudio->setDBTypeDetail(DBTypeDetailCode::FreeBlock);  // drawn in gray
    b.add(t += 30, In, MessageTypeCode::Text, QStringLiteral("See you there 🙂"));
    return b.finish();
}

// Reactions are maps from emoji to count, for example two hearts on the reply and two different
// emoji on the laugh.
Conversation makeMessengerConversation(const QString& folder) {
    Builder b(folder, MessageSourceCode::Messenger);
    double t = 1718960400;
    auto hi = b.add(t, In, MessageTypeCode::Text, QStringLiteral("Did you see the photos from Friday?"));
    hi->SetAdditionalInfo(QStringLiteral("MessageReaction"), QVariantMap{{QStringLiteral("👍"), 1}});
    auto reply = b.add(t += 50, Out, MessageTypeCode::Text, QStringLiteral("Not yet, send them over!"));
    reply->SetAdditionalInfo(QStringLiteral("MessageReaction"), QVariantMap{{QStringLiteral("❤️"), 2}});
    auto photo = b.add(t += 40, In, MessageTypeCode::Image, QString());
    b.picture(photo, QStringLiteral("received_1029384756.jpg"), 900, 900, QColor(30, 60, 120), QColor(230, 120, 150));
    photo->SetAdditionalInfo(QStringLiteral("MessageReaction"), QVariantMap{{QStringLiteral("❤"), 1}});
    auto laugh = b.add(t += 30, Out, MessageTypeCode::Text, QStringLiteral("Haha that one is perfect"));
    laugh->SetAdditionalInfo(QStringLiteral("MessageReaction"),
                             QVariantMap{{QStringLiteral("😂"), 3}, {QStringLiteral("😮"), 1}});
    b.add(t += 20, In, MessageTypeCode::Audio, QString());
    auto doc = b.add(t += 60, Out, MessageTypeCode::File, QString());
    b.file(doc, QStringLiteral("guest_list.xlsx"), QStringLiteral("application/vnd.ms-excel"));
    auto clip = b.add(t += 60, In, MessageTypeCode::Video, QString());
    b.video(clip, QStringLiteral("video_8877.mp4"));
    b.add(t += 30, In, MessageTypeCode::Location, QString());
    b.add(t += 86400, Out, MessageTypeCode::Text, QStringLiteral("Next day: thanks for yesterday!"));
    auto gone = b.add(t += 10, In, MessageTypeCode::Image, QString());
    gone->setAttachmentFullKey(QStringLiteral("a-gone"));
    gone->setMSG(QStringLiteral("short.jpg"));
    return b.finish();
}

// Generates count iPhone messages in a pattern that repeats every 20. For example, n = 3 adds an
// image, n = 7 an image with no attachment, n = 10 a text with a subject, and n = 17 a received
// naming text. Every message with n % 3 == 0 is sent.
Conversation makeiOSConversation(const QString& folder, qint64 count) {
    Builder b(folder, MessageSourceCode::iOSMessages);
    double t = 1600000000;
    static const QString texts[] = {
        QStringLiteral("ok"),
        QStringLiteral("On my way, see you in ten minutes"),
        QStringLiteral("Could you pick up bread and milk on the way home? The shop closes at eight."),
        QStringLiteral("👍"),
    };
    bool iMessage = true;
    for (qint64 n = 0; n < count; ++n) {
        // Quick runs with a pause now and then, so tails are dropped and date rows come back.
        t += n % 8 == 0 ? 1800 + (n % 7) * 600 : 20;
        // The iMessage flag flips at n = 49, 99, 149 and so on, so runs of 50 alternate between
        // the two bubble kinds.
        if (n % 50 == 49) iMessage = !iMessage;
        const quint64 direction = (n % 3 == 0) ? Out : In;
        TMessageRecordPtr record;
        switch (n % 20) {
            case 3:
            case 13:
                record = b.add(t, direction, MessageTypeCode::Image, QString());
                // The file name depends on n % 4: n = 3 writes ios_bench_3.jpg, 600 px wide, and n
                // = 13 writes ios_bench_1.jpg, 520 px wide. Later messages reuse these files.
                b.picture(record, QStringLiteral("ios_bench_%1.jpg").arg(n % 4), 480 + 40 * (n % 4), 360,
                          QColor(90, 150, 220), QColor(240, 220, 160));
                // Stored as the phone does, relative to the working folder.
                conversation(b).reader->AttachmentDictionary()[record->AttachmentFullKey()]->insert(
                    QStringLiteral("attachmentpath"), QStringLiteral("ios_bench_%1.jpg").arg(n % 4));
                break;
            case 7:
                record = b.add(t, direction, MessageTypeCode::Image, QString());
                record->setAttachmentFullKey(QStringLiteral("a-gone"));
                break;
            case 10:
                record = b.add(t, direction, MessageTypeCode::Text, texts[n % 4]);
                record->setSubject(QStringLiteral("Subject %1").arg(n));
                break;
            case 17:
                record = b.add(t, In, MessageTypeCode::Text,
                               QStringLiteral("Ada named the conversation \"Trip %1\"").arg(n));
                record->SetAdditionalInfo(QStringLiteral("ItemType"), 1);
                break;
            default:
                record =
                    b.add(t, direction, MessageTypeCode::Text, texts[n % 4] + QStringLiteral(" #%1").arg(n));
                break;
        }
        record->setDataBool1(iMessage);
        if (direction == In) record->setMessageAccountRecordKey(QStringLiteral("p1"));
        // Every sixth message gets one associated reaction, 5 seconds later, whose type cycles
        // through 2000 to 2005. For example, n = 12 gives 2002. It is stored under key "0" of the
        // hash.
        if (n % 6 == 0) {
            TAssociateMessageRecord reaction;
            reaction.setMessageType(2000 + (n / 6) % 6);
            reaction.setUnixTime(qint64(t) + 5);
            record->SetAdditionalInfo(QStringLiteral("associated_message"),
                                      QVariantHash{{QStringLiteral("0"), QVariant::fromValue(reaction)}});
        }
    }
    return b.finish();
}

namespace {

// The WhatsApp media place of a fixture file: below "WhatsApp/" (Android) or
// "whatsapp/Message/" (iPhone) of the folder, as the loaders look for it.
QString whatsAppMediaPath(const QString& folder, quint64 source, const QString& relative) {
    // Source codes other than the four named ones fall into the Android business branch. For
    // example, AndroidWhatsApp with "Media/x.jpg" gives folder/WhatsApp/Media/x.jpg.
    const bool iPhone = source == MessageSourceCode::iOSWhatsApp || source == MessageSourceCode::iOSWhatsAppBusiness;
    const QString base = iPhone ? (source == MessageSourceCode::iOSWhatsApp ? QStringLiteral("whatsapp/Message/")
                                                                           : QStringLiteral("wabusiness/Message/"))
                                : (source == MessageSourceCode::AndroidWhatsApp ? QStringLiteral("WhatsApp/")
                                                                               : QStringLiteral("WhatsApp Business/"));
    return QDir(folder).filePath(base + relative);
}

// Attaches a media file (written once by `write`) to a WhatsApp record.
void whatsAppMedia(Builder& b, const QString& folder, quint64 source, const TMessageRecordPtr& record,
                   const QString& name, const std::function<void(const QString&)>& write) {
    // The stored path is relative to the media base and is put under both the Android and the
    // iPhone key, so either lookup succeeds. The key "wa-" plus the record key keeps it apart from
    // the Builder's "a-" entries.
    const QString relative = QStringLiteral("Media/") + name;
    const QString path = whatsAppMediaPath(folder, source, relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFileInfo::exists(path)) write(path);
    auto media = std::make_shared<TAttachmentRecord>();
    media->insert(QStringLiteral("file_path"), relative);
    media->insert(QStringLiteral("ZMEDIALOCALPATH"), relative);
    media->insert(QStringLiteral("BackupExtractStatus"), QStringLiteral("2"));
    const QString key = QStringLiteral("wa-") + record->Key();
    conversation(b).reader->AttachmentDictionary().insert(key, media);
    record->setAttachmentFullKey(key);
}

void whatsAppPicture(Builder& b, const QString& folder, quint64 source, const TMessageRecordPtr& record,
                     const QString& name, int width, int height, QColor top, QColor bottom) {
    whatsAppMedia(b, folder, source, record, name,
                  [=](const QString& path) { landscape(width, height, top, bottom).save(path, "JPEG", 85); });
}

// A video whose stills stand ready for every scale factor the pages use (the file itself is
// not decoded).
void whatsAppVideo(Builder& b, const QString& folder, quint64 source, const TMessageRecordPtr& record,
                   const QString& name, QColor top, QColor bottom) {
    // The stills for factors 1 to 6 are written inside the callback, so they are only made when
    // the video file itself is new.
    whatsAppMedia(b, folder, source, record, name, [=](const QString& path) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write("not decoded: the stills beside it are used");
        for (qint64 factor = 1; factor <= 6; ++factor)
            landscape(480, 270, top, bottom)
                .save(AttachmentPreview::previewFileName(AttachmentPreview::Kind::VideoFrame, path, factor), "JPEG",
                      85);
    });
}

// A 256 x 256 transparent PNG smiley; it is used only for the Android sticker, while the iPhone
// sticker is a video.
void whatsAppSticker(Builder& b, const QString& folder, quint64 source, const TMessageRecordPtr& record) {
    whatsAppMedia(b, folder, source, record, QStringLiteral("STK-20240621-WA0001.png"), [](const QString& path) {
        QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 10));
        p.setBrush(QColor(255, 202, 40));
        p.drawEllipse(QRectF(16, 16, 224, 224));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 60, 20));
        p.drawEllipse(QPointF(92, 104), 14, 20);
        p.drawEllipse(QPointF(164, 104), 14, 20);
        p.setPen(QPen(QColor(90, 60, 20), 12, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(70, 100, 116, 90), 200 * 16, 140 * 16);
        p.end();
        image.save(path);
    });
}

// A 96 x 96 JPEG kept as bytes, for the quoted-media thumbnails.
QByteArray jpegThumbnail(QColor top, QColor bottom) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    landscape(96, 96, top, bottom).save(&buffer, "JPEG", 80);
    return bytes;
}

// The kind and jid are always set. An empty caption or thumbnail leaves its key out entirely
// rather than storing an empty value.
void quote(const TMessageRecordPtr& record, const QString& kind, const QString& jid, const QString& caption = {},
           const QByteArray& thumbnail = {}) {
    record->SetAdditionalInfo(QStringLiteral("Reply_Type"), kind);
    record->SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_Jid"), jid);
    if (!caption.isEmpty()) record->SetAdditionalInfo(QStringLiteral("Reply_Content_Caption"), caption);
    if (!thumbnail.isEmpty()) record->SetAdditionalInfo(QStringLiteral("Reply_Content_ThumbData"), thumbnail);
}

// The call type code differs by family, 59 on iPhone and 90 otherwise. The video flag is only
// stored when true, and duration and invited count only when positive.
void call(const TMessageRecordPtr& record, bool iPhone, bool video, qint64 duration, qint64 invited = 0) {
    record->SetAdditionalInfo(QStringLiteral("MessageType"), iPhone ? 59 : 90);
    if (video) record->SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_CALL_CALLTYPE"), 1);
    if (duration > 0) record->SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_CALL_DURATION"), duration);
    if (invited > 0) record->SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_CALL_GROUPCALL"), invited);
}

}  // namespace

// One scripted WhatsApp conversation, either a group or one to one. Index type 2 marks a group and
// 1 a single chat. The address book maps the two jids to display names for the quote lookups.
Conversation makeWhatsAppConversation(const QString& folder, quint64 source, bool group) {
    Builder b(folder, source);
    const bool iPhone = source == MessageSourceCode::iOSWhatsApp || source == MessageSourceCode::iOSWhatsAppBusiness;
    Conversation& c = conversation(b);
    c.index->setIndexType(group ? 2 : 1);
    c.reader->peerName = group ? QStringLiteral("Lake trip") : QStringLiteral("Maya Lindqvist");
    const QString maya = QStringLiteral("46701234567@s.whatsapp.net");
    const QString jonas = QStringLiteral("46709876543@s.whatsapp.net");
    c.reader->addressBook.insert(maya, QStringLiteral("Maya Lindqvist"));
    c.reader->addressBook.insert(jonas, QStringLiteral("Jonas Berg"));
    // The sender of a received message in a group; the conversation's name otherwise.
    const auto from = [&](const TMessageRecordPtr& record, const QString& name) {
        if (group) record->setMessageAccountRecordKey(name);
        return record;
    };
    const QString M = QStringLiteral("Maya Lindqvist"), J = QStringLiteral("Jonas Berg");
    // Delivery codes of the two families: sent, delivered, read.
    const qint64 sent = iPhone ? 1 : 4, delivered = iPhone ? 2 : 5, read = iPhone ? 5 : 13;
    const auto status = [](const TMessageRecordPtr& record, qint64 value) {
        record->SetAdditionalInfo(QStringLiteral("MessageStatus"), value);
        return record;
    };

    double t = 1718960400;  // 2024-06-21 09:00 UTC
    if (group) {
        // Only groups start with a membership event, placed 600 s before the first message.
        auto added = b.add(t - 600, In, MessageTypeCode::Event, QStringLiteral("Maya added Jonas"));
        added->SetAdditionalInfo(QStringLiteral("MessageType"), iPhone ? 10 : 7);
        if (iPhone) added->SetAdditionalInfo(QStringLiteral("GroupEventType"), 2);
    }
    from(b.add(t, In, MessageTypeCode::Text, QStringLiteral("Morning! Are we still on for the lake this weekend?")), M);
    from(b.add(t += 20, In, MessageTypeCode::Text, QStringLiteral("I can bring the big tent")), M);
    auto yes = status(b.add(t += 60, Out, MessageTypeCode::Text, QStringLiteral("Yes! Leaving Saturday at 8")), read);
    yes->SetAdditionalInfo(QStringLiteral("MessageReaction"), QVariantMap{{QStringLiteral("👍"), 1}});
    auto photo = from(b.add(t += 120, In, MessageTypeCode::Image, QString()), J);
    whatsAppPicture(b, folder, source, photo, QStringLiteral("IMG-20240621-WA0003.jpg"), 1280, 960,
                    QColor(110, 170, 230), QColor(250, 230, 170));
    photo->SetAdditionalInfo(QStringLiteral("MessageReaction"),
                             QVariantMap{{QStringLiteral("😍"), 1}, {QStringLiteral("🔥"), 1}});
    auto captioned = from(b.add(t += 40, In, MessageTypeCode::Image, QStringLiteral("The view from the top")), J);
    whatsAppPicture(b, folder, source, captioned, QStringLiteral("IMG-20240621-WA0004.jpg"), 600, 800,
                    QColor(240, 140, 90), QColor(60, 40, 90));
    auto quotePhoto = status(b.add(t += 30, Out, MessageTypeCode::Text, QStringLiteral("Wow, where is that?")), read);
    quote(quotePhoto, QStringLiteral("<1a>"), jonas, QString(), jpegThumbnail(QColor(110, 170, 230), QColor(250, 230, 170)));
    auto voice = from(b.add(t += 300, In, MessageTypeCode::Audio, QString()), M);
    voice->SetAdditionalInfo(QStringLiteral("MessageReaction"), QVariantMap{{QStringLiteral("❤️"), 3}});
    auto voiceReply = status(b.add(t += 20, Out, MessageTypeCode::Audio, QString()), delivered);
    quote(voiceReply, QStringLiteral("<0a>"), maya, QStringLiteral("I can bring the big tent"));
    auto card = from(b.add(t += 200, In, MessageTypeCode::ContactCard, QStringLiteral("Campsite office")), M);
    card->SetAdditionalInfo(QStringLiteral("Starred"), 1);
    auto pdf = from(b.add(t += 90, In, MessageTypeCode::File, QString()), J);
    pdf->SetAdditionalInfo(QStringLiteral("MEDIANAME"), QStringLiteral("campsite_reservation_2024.pdf"));
    pdf->SetAdditionalInfo(QStringLiteral("ZFILESIZE"), QStringLiteral("214 KB"));
    pdf->SetAdditionalInfo(QStringLiteral("ZVCARDSTRING"), QStringLiteral("PDF"));
    auto list = status(b.add(t += 30, Out, MessageTypeCode::File, QString()), sent);
    list->SetAdditionalInfo(QStringLiteral("MEDIANAME"), QStringLiteral("packing list.txt"));
    list->SetAdditionalInfo(QStringLiteral("ZFILESIZE"), QStringLiteral("2 KB"));
    from(b.add(t += 60, In, MessageTypeCode::Location, QString()), M);
    // A missing attachment is shown by its message type and file name alone; no media entry is
    // added.
    auto waiting = from(b.add(t += 30, In, MessageTypeCode::AttachmentMissing, QStringLiteral("IMG-20240621-WA0009.jpg")), J);
    Q_UNUSED(waiting);

    t = 1719050400;  // the next day
    auto clip = status(b.add(t, Out, MessageTypeCode::Video, QString()), read);
    clip->SetAdditionalInfo(QStringLiteral("MessageType"), iPhone ? 2 : 3);
    whatsAppVideo(b, folder, source, clip, QStringLiteral("VID-20240622-WA0001.mp4"), QColor(40, 40, 70),
                  QColor(200, 120, 90));
    auto gif = from(b.add(t += 40, In, MessageTypeCode::Video, QString()), M);
    gif->SetAdditionalInfo(QStringLiteral("MessageType"), iPhone ? 11 : 13);
    whatsAppVideo(b, folder, source, gif, QStringLiteral("VID-20240622-WA0002.mp4"), QColor(20, 90, 60),
                  QColor(220, 220, 120));
    // The sticker takes a different path per family: on iPhone it is a Video with code 54 and a
    // video file, on Android an Image with code 20 and the PNG.
    auto sticker = from(b.add(t += 30, In, iPhone ? MessageTypeCode::Video : MessageTypeCode::Image, QString()), J);
    sticker->SetAdditionalInfo(QStringLiteral("MessageType"), iPhone ? 54 : 20);
    if (iPhone)
        whatsAppVideo(b, folder, source, sticker, QStringLiteral("VID-20240622-WA0003.mp4"), QColor(250, 200, 60),
                      QColor(240, 120, 40));
    else
        whatsAppSticker(b, folder, source, sticker);
    auto note = from(b.add(t += 30, In, MessageTypeCode::Video, QString()), M);
    note->SetAdditionalInfo(QStringLiteral("MessageType"), iPhone ? 2 : 81);
    whatsAppVideo(b, folder, source, note, QStringLiteral("VID-20240622-WA0004.mp4"), QColor(90, 60, 140),
                  QColor(240, 180, 200));
    // The five calls cover a missed voice call, a 125 s video call, a missed video call, a voice
    // call with no duration, and a group voice call with 4 invited.
    call(from(b.add(t += 600, In, MessageTypeCode::Event, QString()), M), iPhone, false, 0);
    call(status(b.add(t += 60, Out, MessageTypeCode::Event, QString()), read), iPhone, true, 125);
    call(from(b.add(t += 60, In, MessageTypeCode::Event, QString()), J), iPhone, true, 0);
    call(status(b.add(t += 60, Out, MessageTypeCode::Event, QString()), read), iPhone, false, 0);
    call(from(b.add(t += 60, In, MessageTypeCode::Event, QString()), M), iPhone, false, 0, 4);
    auto secure = b.add(t += 30, In, MessageTypeCode::Event, QString());
    secure->SetAdditionalInfo(QStringLiteral("MessageType"), iPhone ? 26 : 42);

    t = 1719136800;  // a day later: every kind of quote
    const QByteArray thumb = jpegThumbnail(QColor(40, 40, 70), QColor(200, 120, 90));
    struct Quoted {
        const char* kind;
        const char* caption;
        bool thumbnail;
    };
    const Quoted quoted[] = {{"<01>", "Forwarded earlier", false}, {"<22>", "Campsite office", false},
                             {"<2a>", "", true},                   {"<3a>", "campsite_reservation_2024.pdf", true},
                             {"<42>", "", false},                  {"<4a>", "", true},
                             {"<4b>", "", true},                   {"<4c>", "", false}};
    // The quote loop alternates received (even n) and sent (odd n). The quoted jid cycles through
    // "0", the first jid and the second. For example, n = 2 is received from the second sender and
    // quotes the second jid, while n = 3 is sent and quotes "0".
    int n = 0;
    for (const Quoted& q : quoted) {
        const bool mine = n % 2 == 1;
        auto record = mine ? status(b.add(t += 45, Out, MessageTypeCode::Text, QStringLiteral("Got it (%1)").arg(q.kind)), delivered)
                           : from(b.add(t += 45, In, MessageTypeCode::Text, QStringLiteral("About this (%1)").arg(q.kind)),
                                  n % 4 == 0 ? M : J);
        quote(record, QLatin1String(q.kind), n % 3 == 0 ? QStringLiteral("0") : (n % 3 == 1 ? maya : jonas),
              QLatin1String(q.caption), q.thumbnail ? thumb : QByteArray());
        // Only the "<42>" quote gets a duration, 65 s.
        if (QLatin1String(q.kind) == QLatin1String("<42>"))
            record->SetAdditionalInfo(QStringLiteral("Reply_Content_MOVIEDURATION"), 65);
        ++n;
    }
    // Delivery marks of a run of sent messages.
    if (iPhone) {
        // The codes for "waiting" and "failed" differ by family, 9 and 0 on iPhone, 0 and 1 on
        // Android.
        status(b.add(t += 30, Out, MessageTypeCode::Text, QStringLiteral("Waiting to send")), 9);
        status(b.add(t += 30, Out, MessageTypeCode::Text, QStringLiteral("This one failed")), 0);
    } else {
        status(b.add(t += 30, Out, MessageTypeCode::Text, QStringLiteral("Waiting to send")), 0);
        status(b.add(t += 30, Out, MessageTypeCode::Text, QStringLiteral("This one failed")), 1);
    }
    status(b.add(t += 30, Out,
                 MessageTypeCode::Text,
                 QStringLiteral("Long message to see wrapping: we packed the tent, two sleeping bags, the little "
                                "stove, coffee, far too many snacks and the map you lent me last summer.")),
           sent);
    auto last = from(b.add(t += 30, In, MessageTypeCode::Text, QStringLiteral("See you there 🙂")), M);
    last->SetAdditionalInfo(QStringLiteral("MessageReaction"),
                            QVariantMap{{QStringLiteral("👍"), 2}, {QStringLiteral("😂"), 1}});
    return b.finish();
}

// Generates count group messages using the same timing and the same directions, by n % 3, as the
// iPhone generator, with a repeating pattern of 20. Received messages take their sender from
// senders, and sent ones are all marked read for their family.
Conversation makeWhatsAppMixed(const QString& folder, quint64 source, qint64 count) {
    Builder b(folder, source);
    const bool iPhone = source == MessageSourceCode::iOSWhatsApp || source == MessageSourceCode::iOSWhatsAppBusiness;
    Conversation& c = conversation(b);
    c.index->setIndexType(2);
    c.reader->addressBook.insert(QStringLiteral("1@s.whatsapp.net"), QStringLiteral("Maya"));
    static const QString texts[] = {
        QStringLiteral("ok"),
        QStringLiteral("On my way, see you in ten minutes"),
        QStringLiteral("Could you pick up bread and milk on the way home? The shop closes at eight."),
        QStringLiteral("👍"),
    };
    static const QString senders[] = {QStringLiteral("Maya"), QStringLiteral("Jonas"), QStringLiteral("Ada")};
    const QByteArray thumb = jpegThumbnail(QColor(90, 150, 220), QColor(240, 220, 160));
    double t = 1600000000;
    for (qint64 n = 0; n < count; ++n) {
        // The first message of every eight waits 1800 s plus 600 s times n % 7; the others follow
        // 20 s later. For example, n = 8 waits 2400 s and n = 9 waits 20 s.
        t += n % 8 == 0 ? 1800 + (n % 7) * 600 : 20;
        const quint64 direction = (n % 3 == 0) ? Out : In;
        TMessageRecordPtr record;
        switch (n % 20) {
            case 3:
            case 13:
                record = b.add(t, direction, MessageTypeCode::Image, QString());
                whatsAppPicture(b, folder, source, record, QStringLiteral("bench_%1.jpg").arg(n % 4), 320 + 40 * (n % 4),
                                240, QColor(90, 150, 220), QColor(240, 220, 160));
                break;
            case 5:
                record = b.add(t, direction, MessageTypeCode::Audio, QString());
                break;
            case 7:
                record = b.add(t, direction, MessageTypeCode::File, QString());
                record->SetAdditionalInfo(QStringLiteral("MEDIANAME"), QStringLiteral("document_%1.pdf").arg(n % 5));
                record->SetAdditionalInfo(QStringLiteral("ZFILESIZE"), QStringLiteral("%1 KB").arg(100 + n % 50));
                break;
            case 11:
                record = b.add(t, direction, MessageTypeCode::Event, QString());
                // For example, n = 11 gives a voice call lasting 71 seconds.
                call(record, iPhone, n % 2 == 0, n % 4 == 1 ? 0 : 60 + n % 300);
                break;
            case 17:
                record = b.add(t, direction, MessageTypeCode::Text, texts[n % 4]);
                // For example, n = 17 quotes with kind "<1a>", the caption "Earlier message 17"
                // and the thumbnail.
                quote(record, n % 2 ? QStringLiteral("<1a>") : QStringLiteral("<0a>"), QStringLiteral("1@s.whatsapp.net"),
                      QStringLiteral("Earlier message %1").arg(n), n % 2 ? thumb : QByteArray());
                break;
            default:
                record = b.add(t, direction, MessageTypeCode::Text, texts[n % 4] + QStringLiteral(" #%1").arg(n));
                break;
        }
        if (direction == In)
            record->setMessageAccountRecordKey(senders[n % 3]);
        else
            record->SetAdditionalInfo(QStringLiteral("MessageStatus"), iPhone ? 5 : 13);
        // Every ninth message gets hearts: n = 9 gives one.
        if (n % 9 == 0)
            record->SetAdditionalInfo(QStringLiteral("MessageReaction"), QVariantMap{{QStringLiteral("❤️"), 1 + n % 3}});
    }
    return b.finish();
}

// Generates count messages with at least 1800 s between each and a pattern repeating every 10:
// images at n % 10 == 3, audio at 5, PDFs at 7, contact cards at 8. Reactions are added only for
// the Messenger source.
Conversation makeMixedConversation(const QString& folder, quint64 source, qint64 count) {
    Builder b(folder, source);
    double t = 1600000000;
    static const QString texts[] = {
        QStringLiteral("ok"),
        QStringLiteral("On my way, see you in ten minutes"),
        QStringLiteral("Could you pick up bread and milk on the way home? The shop closes at eight."),
        QStringLiteral("👍"),
    };
    for (qint64 n = 0; n < count; ++n) {
        t += 1800 + (n % 7) * 600;
        const quint64 direction = (n % 3 == 0) ? Out : In;
        TMessageRecordPtr record;
        switch (n % 10) {
        case 3:
            record = b.add(t, direction, MessageTypeCode::Image, QString());
            b.picture(record, QStringLiteral("bench_%1.jpg").arg(n % 4), 320 + 40 * (n % 4), 240, QColor(90, 150, 220),
                      QColor(240, 220, 160));
            break;
        case 5:
            record = b.add(t, direction, MessageTypeCode::Audio, QString());
            break;
        case 7:
            record = b.add(t, direction, MessageTypeCode::File, QString());
            b.file(record, QStringLiteral("document_%1.pdf").arg(n % 5), QStringLiteral("application/pdf"));
            break;
        case 8:
            record = b.add(t, direction, MessageTypeCode::ContactCard, QStringLiteral("Contact %1").arg(n % 9));
            b.file(record, QStringLiteral("contact_%1.vcf").arg(n % 9), QStringLiteral("text/vcard"));
            break;
        default:
            record = b.add(t, direction, MessageTypeCode::Text, texts[n % 4] + QStringLiteral(" #%1").arg(n));
            break;
        }
        if (source == MessageSourceCode::Messenger && n % 6 == 0)
            record->SetAdditionalInfo(QStringLiteral("MessageReaction"), QVariantMap{{QStringLiteral("❤️"), 1 + n % 3}});
    }
    return b.finish();
}

// Rebuilds the controller's rows from the start of the conversation and returns how many generator
// calls were made. Each call fills next and returns whether to go on. The day string is carried
// between WhatsApp calls. minUnixTime and maxUnixTime are passed to every generator.
qint64 buildRows(SSMessageViewController& controller, quint64 source, const Conversation& conversation,
                 quint64 paintTarget, const SSMessageControlView* controlView, quint64 minUnixTime,
                 quint64 maxUnixTime) {
    controller.clear();
    TMessageRecordPtr previous;
    TMessageRecordPtr current = conversation.first;
    qint64 calls = 0;
    QString day;  // the WhatsApp builders' day slot, empty at the start of the walk
    while (current) {
        TMessageRecordPtr next;
        bool more = false;
        if (source == MessageSourceCode::iOSWhatsApp || source == MessageSourceCode::iOSWhatsAppBusiness)
            more = controller.GenerateMessagePaneliOSWhatsAppWABusiness(source, *conversation.index, previous, current,
                                                                        next, paintTarget, controlView, day,
                                                                        minUnixTime, maxUnixTime);
        else if (source == MessageSourceCode::AndroidWhatsApp || source == MessageSourceCode::AndroidWhatsAppBusiness)
            more = controller.GenerateMessagePanelAndroidWhatsAppWABusiness(source, *conversation.index, previous,
                                                                            current, next, paintTarget, controlView,
                                                                            day, minUnixTime, maxUnixTime);
        else if (source == MessageSourceCode::Messenger)
            more = controller.GenerateMessagePanelMessenger(*conversation.index, previous, current, next, paintTarget,
                                                            controlView, minUnixTime, maxUnixTime);
        else if (source == MessageSourceCode::iOSMessages)
            more = controller.GenerateMessagePaneliOSSMS(*conversation.index, previous, current, next, paintTarget,
                                                         controlView, minUnixTime, maxUnixTime);
        else
            more = controller.GenerateMessagePanelAndroidSMS(*conversation.index, previous, current, next,
                                                             paintTarget, controlView, minUnixTime, maxUnixTime);
        ++calls;
        // With maxUnixTime 0 this check never stops the walk; otherwise the record that reaches
        // the limit is still counted, but the walk ends there.
        if (maxUnixTime != 0 && current->UnixTime() >= double(maxUnixTime))
            break;
        if (!more)
            break;
        previous = current;
        current = next;
    }
    return calls;
}

}  // namespace ConversationFixture
