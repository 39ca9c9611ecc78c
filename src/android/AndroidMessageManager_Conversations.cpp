// Conversations of the Android reader: the thread tables, the naming of participants from
// the contacts, the sorted list, record keys and the attribution of received messages.

#include "android/AndroidMessageManager.h"
#include "android/AndroidTableScan.h"
#include "platform/SafePath.h"

#include <QFileInfo>

#include <algorithm>

// Makes one conversation per thread row, keyed by the row key. Each space-separated recipient id
// that canonicalAddresses resolves adds a participant and a display-name piece through
// FillInMessageIndexRecord; ids without an address are skipped.
void AndroidMessageManager::ReadDBMessage_Threads(const TCanonicalAddressesDictionary& canonicalAddresses,
                                                  const TRawContactsDictionary& rawContacts,
                                                  const TDataStringList& dataStringList) {
    enum { Id, RecipientIds, Type };
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM threads", {"_id", "recipient_ids", "type"});
    TMessageIndexRecordDictionary& conversations = GetMessageIndexList(DBTypeMainCode::Normal);
    while (scan.next()) {
        auto conversation = std::make_shared<TMessageIndexRecord>();
        conversation->setKey(scan.key());
        conversation->setMessageSource(MessageSourceCode::AndroidMessages);
        const QStringList parts = scan.text(RecipientIds).split(QLatin1Char(' '));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QString address = canonicalAddresses.value(parts.at(i));
            if (address.isEmpty()) continue;
            // The comma follows every id but the last in the list, counted before unresolved ids
            // are skipped: for "3 7" with 7 unresolved, the name of 3 still ends with ",".
            FillInMessageIndexRecord(*conversation, addressClean(address), rawContacts, dataStringList, false,
                                     i < parts.size() - 1);
        }
        // A thread type of 0 sets index type 1; any other value leaves the index type as it is.
        if (scan.int64(Type) == 0) conversation->setIndexType(1);
        conversations.insert(conversation->Key(), conversation);
    }
}

// Adds a bare conversation, with no participants and no name, for each thread key not already
// known; conversations already present are left as they are. The contact arguments go unused.
void AndroidMessageManager::ReadDBMessage_ThreadsSMS(const TCanonicalAddressesDictionary&,
                                                     const TRawContactsDictionary&, const TDataStringList&) {
    enum { ThreadId, Id };
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM threadssms", {"thread_id", "_id"}, ThreadId,
                          "_id");
    TMessageIndexRecordDictionary& conversations = GetMessageIndexList(DBTypeMainCode::Normal);
    while (scan.next()) {
        if (conversations.contains(scan.key())) continue;
        auto conversation = std::make_shared<TMessageIndexRecord>();
        conversation->setKey(scan.key());
        conversation->setMessageSource(MessageSourceCode::AndroidMessages);
        conversations.insert(conversation->Key(), conversation);
    }
}

// Adds one participant for address. When the address has a phone data row, the participant is
// named from the contacts: the contact's first name and a copy of its person record, or else the
// raw contact's display name. Participant keys here count from "0", while conversationFor and
// SetMessageRecordMessageAccountKey count from "1".
void AndroidMessageManager::FillInMessageIndexRecord(TMessageIndexRecord& conversation,
                                                     const QString& address,
                                                     const TRawContactsDictionary& rawContacts,
                                                     const TDataStringList& dataStringList, bool existSubject,
                                                     bool addComma) {
    auto participant = std::make_shared<TMessageAccountRecord>();
    participant->setKey(QString::number(conversation.MessageAccountRecordDictionary().size()));
    participant->addAddress(address);
    const QString separator = addComma ? QStringLiteral(",") : QString();
    // The name and separator are appended only when existSubject is false: two calls, Ann with the
    // comma and Bob without, give "Ann,Bob".
    const auto appendName = [&](const QString& name) {
        if (!existSubject) conversation.setDisplayName(conversation.DisplayName() + name + separator);
    };

    const QString dataID =
        dataStringList.value(QStringLiteral("vnd.android.cursor.item/phone_v2:") + address);
    const auto data = dataID.isEmpty() ? DataDictionary_.constEnd() : DataDictionary_.constFind(dataID);
    // With no phone data row the address itself is the name, and no photo is sought.
    if (data == DataDictionary_.constEnd() || data->isEmpty()) {
        appendName(address);
        conversation.AddAccountRecord(participant);
        return;
    }

    const QString contactID = data->value(QStringLiteral("contact_id"));
    const QString rawContactID = data->value(QStringLiteral("raw_contact_id"));
    const TMessagePersonRecordPtr person = contactID.isEmpty() ? nullptr : PersonDictionary_.value(contactID);
    // With a data row but neither a person nor a display name, nothing is appended, not even the
    // separator.
    if (person) {
        appendName(person->FirstName());
        participant->setABPersonRecord(person->copy());
    } else if (!rawContactID.isEmpty()) {
        const auto raw = rawContacts.constFind(rawContactID);
        if (raw != rawContacts.constEnd() && raw->contains(QStringLiteral("display_name")))
            appendName(raw->value(QStringLiteral("display_name")));
    }

    // The photo comes from the raw contact's photo data row, or else from a second profile data
    // kind keyed the same way.
    QString photoID = dataStringList.value(QStringLiteral("vnd.android.cursor.item/photo:") + rawContactID);
    if (photoID.isEmpty())
        photoID = dataStringList.value(QStringLiteral("vnd.android.cursor.item/vnd.com.whatsapp.profile:") +
                                       rawContactID);
    if (!photoID.isEmpty()) {
        QString name = DataDictionary_.value(photoID).value(QStringLiteral("photo_uri"));
        name.replace(QLatin1Char(':'), QLatin1Char('$')).replace(QLatin1Char('/'), QLatin1Char('#'));
        // The name comes from the phone's database: it must name a file inside the working
        // folder (".." or an empty name would name a folder above it or the folder itself).
        const QString folder = deviceDataDir();
        // Each participant whose photo resolves to a file inside the folder replaces the icon, so
        // the last such participant's photo stays.
        if (!folder.isEmpty() && !name.isEmpty()) {
            if (const std::optional<QString> path = SafePath::resolveInside(folder, name)) {
                if (QFileInfo(*path).isFile()) conversation.setIconFileName(*path);
            }
        }
    }
    conversation.AddAccountRecord(participant);
}

// Lists the conversations of Normal or Deleted records that have at least one message, newest
// first. The list is built on the first call, and the cached one is returned while the cache holds
// it. Types above Deleted get null; any type up to Deleted other than Normal shares the Deleted
// cache.
const MessageManager::IndexSortList* AndroidMessageManager::GetMessageIndexListSort(quint64 dbType) {
    if (dbType > DBTypeMainCode::Deleted) return nullptr;
    std::optional<IndexSortList>& cache = dbType == DBTypeMainCode::Normal ? sortNormal_ : sortDeleted_;
    if (cache) return &*cache;
    IndexSortList list;
    const TMessageIndexRecordDictionary& conversations = GetMessageIndexList(dbType);
    for (auto it = conversations.cbegin(); it != conversations.cend(); ++it) {
        const TMessageIndexRecordPtr& conversation = it.value();
        // Threads that only named their participants, and summaries without messages, are
        // not listed.
        if (!conversation || conversation->GetMessageCounts(MessageTypeCode::AnyMessageMask) == 0) continue;
        list.push_back(IndexSortEntry{conversation->GetUnixTime(), it.key(), conversation});
    }
    // Dates fall, and equal dates order by key as text, so "10" comes before "9".
    std::stable_sort(list.begin(), list.end(), [](const IndexSortEntry& a, const IndexSortEntry& b) {
        return a.date != b.date ? a.date > b.date : a.MessageIndexRecordKey < b.MessageIndexRecordKey;
    });
    cache = std::move(list);
    return &*cache;
}

// The key has to be set before linking, since the linking finds records by key; the result is
// always true.
bool AndroidMessageManager::ParseMessageIndexRecord(const TMessageRecordPtr& record,
                                                    TMessageIndexRecord& conversation, bool timeOrderCheck) {
    record->setKey(GetMessageRecordKey(*record, false));
    conversation.LinkMessageRecord(GetMessageRecordList(record->DBTypeMain()), record, timeOrderCheck);
    return true;
}

// Attributes a received record to a participant. A given address seeds a participant keyed "1",
// kept as given rather than cleaned, when the conversation has none. With several participants,
// the cleaned address picks the matching one; otherwise the first participant stands.
void AndroidMessageManager::SetMessageRecordMessageAccountKey(const std::optional<QString>& address,
                                                              TMessageRecord& record,
                                                              TMessageIndexRecord& conversation) {
    const TMessageIndexRecord::AccountDictionary& participants =
        conversation.MessageAccountRecordDictionary();
    if (address && !address->isEmpty() && participants.isEmpty()) {
        auto participant = std::make_shared<TMessageAccountRecord>();
        participant->setKey(QString::number(participants.size() + 1));
        participant->addAddress(*address);
        conversation.AddAccountRecord(participant);
    }
    // With no participants and no address to seed one, the record's account key is left unchanged.
    if (participants.isEmpty()) return;
    // In a group conversation the sender is the participant with the sender's address; the
    // first participant stands only for a sender no participant matches.
    if (address && !address->isEmpty() && participants.size() > 1) {
        const QString sender = addressClean(*address);
        for (const TMessageAccountRecordPtr& participant : participants.values()) {
            for (const QString& own : participant->Addresses()) {
                if (addressClean(own) == sender) {
                    record.setMessageAccountRecordKey(participant->Key());
                    return;
                }
            }
        }
    }
    // Reached with one participant, with no address, or with no match: the first participant is
    // chosen.
    record.setMessageAccountRecordKey(participants.values().front()->Key());
}

// A sent record names everyone in its conversation, a received one only its attributed
// participant; a record whose conversation is missing gets an empty name.
QString AndroidMessageManager::GetContactNames(const TMessageRecord& record, quint64 formats,
                                               quint64 lengthLimit) {
    const TMessageIndexRecordPtr conversation =
        GetMessageIndexList(record.DBTypeMain()).value(record.MessageIndexRecordKey());
    if (!conversation) return {};
    if (record.Direction() == DirectionCode::Sent) return conversation->GetContactNames(formats, lengthLimit);
    return conversation->GetContactName(record.MessageAccountRecordKey(), formats, lengthLimit);
}

// Returns the thread's Normal conversation, making it on first use: a given sender becomes
// participant "1" after addressClean. A conversation already filed keeps its participants and
// ignores sender.
TMessageIndexRecordPtr AndroidMessageManager::conversationFor(const QString& threadID,
                                                              const QString& sender) {
    TMessageIndexRecordDictionary& conversations = GetMessageIndexList(DBTypeMainCode::Normal);
    TMessageIndexRecordPtr conversation = conversations.value(threadID);
    if (conversation) return conversation;
    conversation = std::make_shared<TMessageIndexRecord>();
    conversation->setKey(threadID);
    conversation->setMessageSource(MessageSourceCode::AndroidMessages);
    if (!sender.isEmpty()) {
        auto participant = std::make_shared<TMessageAccountRecord>();
        participant->setKey(QString::number(conversation->MessageAccountRecordDictionary().size() + 1));
        participant->addAddress(addressClean(sender));
        conversation->AddAccountRecord(participant);
    }
    conversations.insert(threadID, conversation);
    return conversation;
}
