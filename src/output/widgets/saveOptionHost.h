#pragma once

#include "model/MessageManager.h"

#include <QString>

#include <array>
#include <memory>

class historyModeliTunesProtocol;

// What the save panel asks of the main window controller: the source and database type being
// saved, the selected history row, the readers and their conversations, the main window's
// current conversation, the UI lock and the source buttons' action. The main controller
// answers it through an adapter; tests and the save tool answer it over readers of their own.
//
// Main thread only; the panel captures what its workers need before it starts them.
class saveOptionHost {
public:
    virtual ~saveOptionHost() = default;

    // The message source being saved (0-6) and the list in use (0 normal, 1 deleted).
    virtual quint64 CurrentMessageSourceCopy() const = 0;
    virtual quint64 CurrentDBTypeMainCopy() const = 0;
    virtual void setCurrentDBTypeMainCopy(quint64 type) = 0;
    // The source whose database the deleted scan reads (0 iOS Messages, 1, 2 iPhone WhatsApp).
    virtual quint64 CurrentMessageSourceProcessDeletedMessage() const = 0;
    // 1 asks the running deleted scan to stop (the scan polls it through its progress reports).
    virtual void setStopReadDeletedMessageFlag(int flag) = 0;

    // The history cell type of the selected source (6 iPhone ... 10 Messenger), 0 for none,
    // its working folder (ending in "/") and its history path.
    virtual quint64 getCurrentSource() const = 0;
    virtual QString getDeviceTypeDataDir() const = 0;
    virtual QString selectedHistoryPath() const = 0;
    // Which of the seven sources the selected row offers, in the order iOS Messages, iOS
    // WhatsApp, iOS WhatsApp Business, Android messages, Android WhatsApp, Android WhatsApp
    // Business, Messenger.
    virtual std::array<bool, 7> setupiPhoneStyleCheckBoxSource() const = 0;
    // The database the deleted scan reads for a source on the selected row; empty for none.
    virtual QString deletedScanDatabase(quint64 source) const = 0;

    virtual std::shared_ptr<MessageManager> reader(quint64 source) const = 0;
    virtual const MessageManager::IndexSortList* GetMessageIndexListSort(quint64 source,
                                                                         quint64 dbTypeMain) = 0;
    virtual TMessageIndexRecordDictionary* GetMessageIndexList(quint64 source, quint64 dbTypeMain) = 0;
    virtual TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) = 0;
    // The iPhone backup model (extraction of the WhatsApp files); none when absent.
    virtual historyModeliTunesProtocol* backupModel() const = 0;

    // The main window: what its right-hand area shows (2: a conversation's bubbles) and the
    // conversation selected in its list (key and row; empty and -1 for none).
    virtual qint64 currentRightViewType() const = 0;
    virtual QString selectedConversationKey() const = 0;
    virtual qint64 selectedConversationRow() const = 0;

    // A click on a source button of the panel (its tag).
    virtual void copyMessageSourceClick(qint64 tag) = 0;
    // The main window's UI lock.
    virtual bool dontClick() const = 0;
    virtual void setDontClick(bool lock) = 0;
};
