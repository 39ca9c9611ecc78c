/*
 * Rewrites the bodies of iOS system messages as readable English sentences.
 * ParseMessageTypeContent_iOS reads the MessageType and GroupEventType additional info and handles
 * type 6 (group and list events), type 10 (calls and notices) and type 12 (a pending message). For
 * those it replaces the body, sometimes reusing the original body as a JID, a count or JSON text.
 * ParseMessageTypeContent_iOS_GetValueFromMSG pulls one string field out of that JSON. Type and
 * event numbers not listed leave the record unchanged.
 */
#include "whatsapp/WhatsappMessageManager.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Built from webHost() on every call; it becomes the URL of the encryption notice.
QString securityPage() {
    return QStringLiteral("https://") + WhatsappMessageManager::webHost() +
           QStringLiteral("/security?lg=en&lc=CN&eea=0");
}

}  // namespace

// Returns the text itself when it cannot be read as JSON. For example, "Trip" fails to parse and
// comes back as "Trip", while {"subject":"Trip"} with key subject gives "Trip". Empty text, a JSON
// array, or a missing or non-string value gives an empty string.
QString WhatsappMessageManager::ParseMessageTypeContent_iOS_GetValueFromMSG(const QString& text,
                                                                            const QString& key) {
    if (text.isEmpty()) return {};
    // Any character beyond ASCII returns the text unchanged, since toLatin1 below would lose such
    // characters.
    for (const QChar c : text)
        if (c.unicode() > 0x7f) return text;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toLatin1(), &error);
    if (error.error != QJsonParseError::NoError) return text;
    if (!document.isObject()) return {};
    const QJsonValue value = document.object().value(key);
    return value.isString() ? value.toString() : QString();
}

void WhatsappMessageManager::ParseMessageTypeContent_iOS(TMessageRecord& record) {
    // Both values default to 0 when absent, and 0 matches no case below.
    const qint32 type = record.GetAdditionalInfo(QStringLiteral("MessageType"), 0).toInt();
    const qint32 event = record.GetAdditionalInfo(QStringLiteral("GroupEventType"), 0).toInt();
    // Evaluated lazily, so the contact lookup runs only for the sentences that name the sender.
    const auto sender = [&] {
        return GetContactNameFromJID(record, record.MessageAccountRecordKey(), 0, 20);
    };
    const auto time = [&] { return record.GetDateTimeString(QStringLiteral("HH:mm")); };
    // Copied before any setMSG call, so a case can still use the original body while replacing it.
    const QString msg = record.MSG();
    if (type == 6) {
        switch (event) {
            case 1:
                record.setMSG(QStringLiteral("%1 changed the group name to \"%2\"").arg(sender(), msg));
                break;
            case 2: {
                // For this event the body holds the added member's JID; when no name resolves, the
                // sender-only sentence is used.
                const QString added = GetContactNameFromJID(record, msg, 0, 20);
                record.setMSG(added.isEmpty()
                                  ? QStringLiteral("%1 was added").arg(sender())
                                  : QStringLiteral("%1 added %2 to this list").arg(added, sender()));
                break;
            }
            case 3:
                record.setMSG(QStringLiteral("%1 Left").arg(sender()));
                break;
            case 4:
                record.setMSG(QStringLiteral("%1 changed this group's icon").arg(sender()));
                break;
            case 5:
                record.setMSG(QStringLiteral("%1 deleted this group's icon").arg(sender()));
                break;
            case 6:
                record.setMSG(QStringLiteral(
                    "You can't send message to this group because you're no longer a participant."));
                break;
            case 7:
                record.setMSG(QStringLiteral("You removed from this list"));
                break;
            case 8:
                // The body holds the recipient count and is inserted as text.
                record.setMSG(QStringLiteral("You Created a broadcast list with %1 receipients").arg(msg));
                break;
            case 10:
                record.setMSG(QStringLiteral("You are now an admin"));
                break;
            case 11:
                record.setMSG(QStringLiteral("You're nolonger an admin"));
                break;
            case 12:
                // An empty body gives the short sentence. Otherwise the subject comes from the
                // body's JSON, or is the body itself when the body is not JSON.
                record.setMSG(msg.isEmpty() ? QStringLiteral("%1 created this group").arg(sender())
                                            : QStringLiteral("%1 created group \"%2\"")
                                                  .arg(sender(), ParseMessageTypeContent_iOS_GetValueFromMSG(
                                                                     msg, QStringLiteral("subject"))));
                break;
            case 13:
                record.setMSG(QStringLiteral("This group has ended"));
                break;
            case 15:
                record.setMSG(QStringLiteral("%1 use invite link").arg(sender()));
                break;
            case 16:
                record.setMSG(QStringLiteral("%1 revoked this group's invite link").arg(sender()));
                break;
            case 17:
                record.setMSG(QStringLiteral("%1 changed the group's description").arg(sender()));
                break;
            case 18:
                record.setMSG(
                    QStringLiteral(
                        "%1 changed this group's settings to allow only admins to edit this group's info")
                        .arg(sender()));
                break;
            case 19:
                record.setMSG(
                    QStringLiteral("%1 changed this group's settings to allow all participants to edit "
                                   "this group's info")
                        .arg(sender()));
                break;
            case 20:
                record.setMSG(
                    QStringLiteral("\U0001F509 %1 changed this group's settings to allow only admins to "
                                   "send messages to this group")
                        .arg(sender()));
                break;
            case 21:
                record.setMSG(
                    QStringLiteral("%1 changed this group's settings to allow all participants to send "
                                   "messages to this group")
                        .arg(sender()));
                break;
            default:
                break;
        }
    } else if (type == 10) {
        switch (event) {
            case 1:
                // The time is the record's own time in 24-hour HH:mm form.
                record.setMSG(QStringLiteral("  Missed voice call at %1").arg(time()));
                break;
            case 2:
                record.setMSG(
                    QStringLiteral("\U0001F512 Messages and calls are end-to-end encrypted. No one outside "
                                   "of this chat, not even WhatsApp, can read or listen to them. Tap for "
                                   "more info."));
                // The encryption notice also gets the security page link; it is the only event
                // here that sets a URL.
                record.setURL(securityPage());
                break;
            case 3:
                record.setMSG(QStringLiteral("Your security code with %1 changed.\r\nTap to learn more.")
                                  .arg(sender()));
                break;
            case 4:
                record.setMSG(QStringLiteral("  Missed video call at %1").arg(time()));
                break;
            case 26:
                record.setMSG(QStringLiteral("This chat is with a business account. Tap to learn more."));
                break;
            case 56:
                record.setMSG(QStringLiteral("%1 is a contact.").arg(sender()));
                break;
            default:
                break;
        }
    } else if (type == 12) {
        // Type 12 ignores the event value, and the record's message type changes to
        // AttachmentMissing.
        record.setMessageType(MessageTypeCode::AttachmentMissing);
        record.setMSG(QStringLiteral("Waiting for this message. This may take a while."));
    }
}
