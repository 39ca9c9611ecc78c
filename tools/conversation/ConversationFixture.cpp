#include "ConversationFixture.h"

#include "cells/AttachmentPreview.h"

#include "conversation/SSMessageViewController.h"
#include "model/MessageCodes.h"
#include "model/TAssociateMessageRecord.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace ConversationFixture {

QString FixtureReader::GetContactNames(const TMessageRecord& record, quint64 formats, quint64) {
    const QString name = record.Direction() == DirectionCode::Received ? peerName : peerName;
    return formats == 11 ? name % QLatin1Char('\n') % peerAddress : name;
}

namespace {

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

class Builder {
public:
    Builder(const QString& folder, quint64 source) : folder_(folder), source_(source) {
        QDir().mkpath(folder);
        conversation_.reader = std::make_shared<FixtureReader>();
        conversation_.reader->setMessageSource(source);
        conversation_.index = std::make_shared<TMessageIndexRecord>();
        conversation_.index->setKey(QStringLiteral("conversation-1"));
        conversation_.index->setMessageSource(source);
    }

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
        const QString path = QDir(folder_).filePath(fileName);
        if (!QFileInfo::exists(path))
            write(path);
        auto attachment = std::make_shared<TAttachmentRecord>();
        attachment->insert(QStringLiteral("attachmentpath"), path);
        attachment->insert(QStringLiteral("mimetype"), mime);
        attachment->insert(QStringLiteral("orifilename"), fileName);
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            attachment->insert(it.key(), it.value());
        const QString key = QStringLiteral("a-") + record->Key();
        conversation_.reader->AttachmentDictionary().insert(key, attachment);
        record->setAttachmentFullKey(key);
    }

    void picture(const TMessageRecordPtr& record, const QString& name, int width, int height, QColor top,
                 QColor bottom) {
        attach(record, name, QStringLiteral("image/jpeg"),
               [=](const QString& path) { landscape(width, height, top, bottom).save(path, "JPEG", 85); });
    }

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

    void file(const TMessageRecordPtr& record, const QString& name, const QString& mime) {
        attach(record, name, mime, [](const QString& path) {
            QFile out(path);
            if (out.open(QIODevice::WriteOnly))
                out.write("fixture file\n");
        });
    }

    Conversation& current() { return conversation_; }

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

constexpr quint64 In = DirectionCode::Received;
constexpr quint64 Out = DirectionCode::Sent;

} // namespace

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

Conversation makeMessengerConversation(const QString& folder) {
    Builder b(folder, MessageSourceCode::Messenger);
    double t = 1718960400;
    auto hi = b.add(t, In, MessageTypeCode::Text, QStringLiteral("Did you see the photos from Friday?"));
    hi->SetAdditionalInfo(QStringLiteral("MessageReaction"), QVariantMap{{QStringLiteral("👍"), 1}});
    auto reply = b.add(t += 50, Out, MessageTypeCode::Text, QStringLiteral("Not yet, send them over!"));
    reply->SetAdditionalInfo(QStringLiteral("MessageReaction"), QVariantMap{{QStringLiteral("❤️"), 2}});
    auto photo = b.add(t += 40, In, MessageTypeCode::Image, QString());
    b.picture(photo, QStringLiteral("received_1029384756.jpg"), 900, 900, QColor(30, 60, 120), QColor(230, 120, 150));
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
        if (n % 50 == 49) iMessage = !iMessage;
        const quint64 direction = (n % 3 == 0) ? Out : In;
        TMessageRecordPtr record;
        switch (n % 20) {
            case 3:
            case 13:
                record = b.add(t, direction, MessageTypeCode::Image, QString());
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

qint64 buildRows(SSMessageViewController& controller, quint64 source, const Conversation& conversation,
                 quint64 paintTarget, const SSMessageControlView* controlView, quint64 minUnixTime,
                 quint64 maxUnixTime) {
    controller.clear();
    TMessageRecordPtr previous;
    TMessageRecordPtr current = conversation.first;
    qint64 calls = 0;
    while (current) {
        TMessageRecordPtr next;
        bool more = false;
        if (source == MessageSourceCode::Messenger)
            more = controller.GenerateMessagePanelMessenger(*conversation.index, previous, current, next, paintTarget,
                                                            controlView, minUnixTime, maxUnixTime);
        else if (source == MessageSourceCode::iOSMessages)
            more = controller.GenerateMessagePaneliOSSMS(*conversation.index, previous, current, next, paintTarget,
                                                         controlView, minUnixTime, maxUnixTime);
        else
            more = controller.GenerateMessagePanelAndroidSMS(*conversation.index, previous, current, next,
                                                             paintTarget, controlView, minUnixTime, maxUnixTime);
        ++calls;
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
