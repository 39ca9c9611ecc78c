/*
 * Declares the saveOptionHost implementation backed by a mainwindowController. Most overrides map
 * one-to-one onto the controller member of the same name.
 */
#pragma once

#include "output/widgets/saveOptionHost.h"

#include <QPointer>

class mainwindowController;

// The main window controller as the save panel sees it. The controller outlives it.
class saveOptionHostAdapter : public saveOptionHost {
public:
    // The constructor is explicit, so a controller pointer cannot convert into a host implicitly.
    explicit saveOptionHostAdapter(mainwindowController* controller);

    quint64 CurrentMessageSourceCopy() const override;
    quint64 CurrentDBTypeMainCopy() const override;
    void setCurrentDBTypeMainCopy(quint64 type) override;
    quint64 CurrentMessageSourceProcessDeletedMessage() const override;
    void setStopReadDeletedMessageFlag(int flag) override;
    quint64 getCurrentSource() const override;
    QString getDeviceTypeDataDir() const override;
    QString selectedHistoryPath() const override;
    // The seven flags are returned by value exactly as the controller computes them.
    std::array<bool, 7> setupiPhoneStyleCheckBoxSource() const override;
    QString deletedScanDatabase(quint64 source) const override;
    std::shared_ptr<MessageManager> reader(quint64 source) const override;
    // These lookups are non-const because the controller's matching members hand back the live
    // sort list and dictionaries.
    const MessageManager::IndexSortList* GetMessageIndexListSort(quint64 source, quint64 dbTypeMain) override;
    TMessageIndexRecordDictionary* GetMessageIndexList(quint64 source, quint64 dbTypeMain) override;
    TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) override;
    historyModeliTunesProtocol* backupModel() const override;
    qint64 currentRightViewType() const override;
    QString selectedConversationKey() const override;
    qint64 selectedConversationRow() const override;
    void copyMessageSourceClick(qint64 tag) override;
    bool dontClick() const override;
    void setDontClick(bool lock) override;

private:
    // The .cpp dereferences this without a null check, so every call relies on the controller
    // still being alive.
    QPointer<mainwindowController> controller_;
};
