#pragma once

#include "model/MessageManager.h"
#include "model/TMessageIndexRecord.h"
#include "model/WhatsAppAttachmentReader.h"

#include <QHash>
#include <QString>

#include <memory>

class SSMessageControlView;
class SSMessageViewController;

// Conversations made in memory, with their attachments written into a folder, for the
// conversation renderer and the benchmark to show without a phone or a download.
namespace ConversationFixture {

// A reader whose names are set by the fixture. A received record's account key, when set,
// is its sender's name (group chats). As a WhatsApp reader it finds its media records in
// its attachment dictionary and knows the names of the fixture's addresses.
class FixtureReader : public MessageManager, public WhatsAppAttachmentReader {
public:
    QString GetContactNames(const TMessageRecord& record, quint64 formats, quint64 lengthLimit) override;
    std::optional<QColor> GetContactColor(bool inReply, const TMessageRecord& record) override;
    bool GetAttachmentRecord_iOS(const QString& key, TAttachmentRecordPtr& result) override;
    bool GetAttachmentRecord_Android(const QString& key, TAttachmentRecordPtr& result) override;
    QString SPClientVersion() const override { return {}; }
    QString GetContactNamesFrom(const QString& jid, quint64 formats, quint64 lengthLimit) const override;
    QString ownerName = QStringLiteral("Me");
    QString peerName = QStringLiteral("Maya Lindqvist");
    QString peerAddress = QStringLiteral("+46 70 123 45 67");
    QHash<QString, QString> addressBook;  // JID -> name
};

struct Conversation {
    std::shared_ptr<FixtureReader> reader;
    TMessageIndexRecordPtr index;
    TMessageRecordPtr first;
    qint64 messageCount = 0;
};

// Every message kind of an Android phone (text, picture, video, audio, contact card, file,
// location, link, other, missing attachment), over three days; attachments go to folder.
Conversation makeAndroidConversation(const QString& folder);
// A Messenger download's messages with reactions, pictures and files.
Conversation makeMessengerConversation(const QString& folder);
// An iOS Messages conversation of count messages for the benchmark: texts with and without
// subject, pictures whose previews are made, tapbacks, missing attachments, switches between
// iMessage and text messages, group events and pauses that bring date rows. Attachment paths
// are relative to folder, the working folder of the view's host.
Conversation makeiOSConversation(const QString& folder, qint64 count);
// A WhatsApp chat of an iPhone (source 1, 2) or an Android phone (5, 6): every kind the
// bubble shows (texts, pictures, stickers, videos, GIFs, voice messages, contact cards,
// documents, places, waiting attachments, events and calls), every kind of quoted message,
// reactions, delivery marks and a starred message; with `group`, sender lines of several
// people and group notices. Media go below folder as the app keeps them.
Conversation makeWhatsAppConversation(const QString& folder, quint64 source, bool group);
// count WhatsApp messages of a group for the benchmark: texts, pictures, voice messages,
// documents, quotes, reactions and calls.
Conversation makeWhatsAppMixed(const QString& folder, quint64 source, qint64 count);
// count messages cycling through the kinds, a few a day, for the benchmark.
Conversation makeMixedConversation(const QString& folder, quint64 source, qint64 count);

// The pager's walk: clears the controller's rows and calls the source's builder once per
// record from the first. Answers the number of builder calls.
qint64 buildRows(SSMessageViewController& controller, quint64 source, const Conversation& conversation,
                 quint64 paintTarget, const SSMessageControlView* controlView, quint64 minUnixTime = 0,
                 quint64 maxUnixTime = 0);

}  // namespace ConversationFixture
