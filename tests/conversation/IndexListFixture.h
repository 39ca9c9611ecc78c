/*
 * Shared pieces for conversation-list tests. A host double serves conversation dictionaries by
 * source and kind and counts clicks and closes. Builders make participant and conversation
 * records. Helpers file the conversations with the host and feed them to the matching
 * SSMessageIndexView add method. Tests build records, file them, then pass the returned list to
 * fillList.
 */
#pragma once

#include "conversation/widgets/SSMessageIndexCell.h"
#include "conversation/widgets/SSMessageIndexHost.h"
#include "conversation/widgets/SSMessageIndexView.h"
#include "model/commonController.h"

#include <QBuffer>
#include <QImage>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <array>
#include <vector>

// A controller stand-in for the conversation list: conversations by source and kind, and a
// record of what the list asked of it.
class FakeIndexHost : public SSMessageIndexHost {
public:
    quint64 CurrentMessageSourceDisplay() const override { return source; }
    quint64 CurrentDBTypeMainDisplay() const override { return dbType; }
    // Sources 0 to 6 each have two buckets: type 0 uses bucket 0 and any non-zero type uses bucket
    // 1. Sources 7 and above get null.
    const TMessageIndexRecordDictionary* GetMessageIndexList(quint64 s, quint64 type) override {
        return s < 7 ? &lists[s][type ? 1 : 0] : nullptr;
    }
    // Counts every click and, when a view is attached and has a pressed cell, records that cell's
    // conversation key.
    void messageIndexPanelClick() override {
        ++clicks;
        if (view && view->MessageIndexCellPress())
            clickedKeys.push_back(view->MessageIndexCellPress()->MessageIndexRecordKey());
    }
    void closeSaveOptionView() override { ++closes; }

    quint64 source = 0;
    quint64 dbType = 0;
    std::array<std::array<TMessageIndexRecordDictionary, 2>, 7> lists;
    SSMessageIndexView* view = nullptr;
    int clicks = 0;
    int closes = 0;
    std::vector<QString> clickedKeys;
};

// A participant with a person record: names, and a picture of one colour when given.
inline TMessageAccountRecordPtr makeParticipant(const QString& key, const QString& first, const QString& last,
                                                const QColor& picture = {}) {
    auto person = std::make_shared<TMessagePersonRecord>();
    person->setFirstName(first);
    person->setLastName(last);
    // The default, invalid colour leaves the person without an icon; any valid colour stores a 40
    // by 40 PNG filled with it.
    if (picture.isValid()) {
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(picture);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        person->seticon(bytes);
    }
    auto account = std::make_shared<TMessageAccountRecord>();
    // The key also serves as the account's only address.
    account->setKey(key);
    account->addAddress(key);
    account->setABPersonRecord(person);
    return account;
}

inline TMessageIndexRecordPtr makeConversation(quint64 source, const QString& key, const QString& name,
                                               const QString& text, quint64 time, qint64 indexType = 1) {
    auto record = std::make_shared<TMessageIndexRecord>();
    record->setKey(key);
    record->setMessageSource(source);
    record->setDisplayName(name);
    record->setMSG(text);
    record->setUnixTime(time);
    record->setReadMessageStatus(1);  // the summary is all there is
    record->setIndexType(indexType);
    return record;
}

// Files the conversations with the host and gives the list's fill its sorted input.
inline MessageManager::IndexSortList fileConversations(FakeIndexHost& host, quint64 source,
                                                       const std::vector<TMessageIndexRecordPtr>& records) {
    // Every record goes into bucket 0 of the source, whatever its index type, and the list keeps
    // the records in the order given.
    MessageManager::IndexSortList list;
    for (const auto& record : records) {
        host.lists[source][0].insert(record->Key(), record);
        list.push_back({record->UnixTime(), record->Key(), record});
    }
    return list;
}

inline void fillList(SSMessageIndexView& view, quint64 source, const MessageManager::IndexSortList& list) {
    // Source 0, 3 and 4 each have their own add method; every other source goes to the WhatsApp
    // one, with the source passed on.
    switch (source) {
        case 0:
            view.addIndexiOSSMS(&list);
            break;
        case 3:
            view.addIndexMessenger(&list);
            break;
        case 4:
            view.addIndexAndroidSMS(&list);
            break;
        default:
            view.addIndexWhatsappWABusiness(source, &list);
            break;
    }
}

// Sets the shared iOS SMS theme variable, which stays in force for later tests until set again.
inline void setIosTheme(const char* theme) {
    commonController::sharedInstance().setVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"),
                                              QString::fromLatin1(theme));
}
