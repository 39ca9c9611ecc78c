/*
 * Forwards the save panel's questions and commands to the main window controller. Most methods
 * pass straight through to a controller member of the same name. The few that add logic are the
 * trailing slash on the device folder, the guard on the deleted-message scan database, and the
 * fallbacks used when there is no selected history cell or no conversation area.
 */
#include "mainwindow/saveOptionHostAdapter.h"

#include "iphone/historyModeliTunes.h"
#include "mainwindow/conversationAreaProtocol.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"

saveOptionHostAdapter::saveOptionHostAdapter(mainwindowController* controller) : controller_(controller) {}

quint64 saveOptionHostAdapter::CurrentMessageSourceCopy() const {
    return controller_->CurrentMessageSourceCopy();
}

quint64 saveOptionHostAdapter::CurrentDBTypeMainCopy() const { return controller_->CurrentDBTypeMainCopy(); }

void saveOptionHostAdapter::setCurrentDBTypeMainCopy(quint64 type) {
    controller_->setCurrentDBTypeMainCopy(type);
}

quint64 saveOptionHostAdapter::CurrentMessageSourceProcessDeletedMessage() const {
    return controller_->CurrentMessageSourceProcessDeletedMessage();
}

void saveOptionHostAdapter::setStopReadDeletedMessageFlag(int flag) {
    controller_->setStopReadDeletedMessageFlag(flag);
}

quint64 saveOptionHostAdapter::getCurrentSource() const { return controller_->getCurrentSource(); }

QString saveOptionHostAdapter::getDeviceTypeDataDir() const {
    // The controller's boolean argument is fixed to false here.
    QString folder = controller_->getDeviceTypeDataDir(false);
    // Guarantees one trailing slash. "/a/b" becomes "/a/b/", "/a/b/" is kept, and an empty folder
    // stays empty rather than becoming "/".
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QString saveOptionHostAdapter::selectedHistoryPath() const {
    const historyIndexCellPtr cell = controller_->myHistoryIndexController()->getCellSelected();
    // With no selected history cell the path is empty.
    return cell ? cell->indexPath() : QString();
}

std::array<bool, 7> saveOptionHostAdapter::setupiPhoneStyleCheckBoxSource() const {
    return controller_->setupiPhoneStyleCheckBoxSource();
}

QString saveOptionHostAdapter::deletedScanDatabase(quint64 source) const {
    const quint64 cellType = controller_->getCurrentSource();
    // The iOS Messages working copy exists for an iPhone, a backup and an archive only.
    if (source == 0 && (cellType < 6 || cellType > 8)) return {};
    return controller_->deletedScanDatabase(source, cellType);
}

std::shared_ptr<MessageManager> saveOptionHostAdapter::reader(quint64 source) const {
    return controller_->reader(source);
}

const MessageManager::IndexSortList* saveOptionHostAdapter::GetMessageIndexListSort(quint64 source,
                                                                                    quint64 dbTypeMain) {
    return controller_->GetMessageIndexListSort(source, dbTypeMain);
}

TMessageIndexRecordDictionary* saveOptionHostAdapter::GetMessageIndexList(quint64 source,
                                                                          quint64 dbTypeMain) {
    return controller_->GetMessageIndexList(source, dbTypeMain);
}

TMessageRecordDictionary* saveOptionHostAdapter::GetMessageRecordList(quint64 source, quint64 dbTypeMain) {
    return controller_->GetMessageRecordList(source, dbTypeMain);
}

historyModeliTunesProtocol* saveOptionHostAdapter::backupModel() const {
    // The backup model is the controller's iTunes history model.
    return controller_->myHistoryModeliTunes();
}

qint64 saveOptionHostAdapter::currentRightViewType() const {
    return controller_->myMainwindowView()->currentRightViewType();
}

QString saveOptionHostAdapter::selectedConversationKey() const {
    conversationAreaProtocol* area = controller_->conversationArea();
    // With no conversation area the key is empty.
    return area ? area->selectedIndexKey() : QString();
}

qint64 saveOptionHostAdapter::selectedConversationRow() const {
    conversationAreaProtocol* area = controller_->conversationArea();
    // With no conversation area the row is -1.
    return area ? area->selectedIndexRow() : -1;
}

void saveOptionHostAdapter::copyMessageSourceClick(qint64 tag) { controller_->copyMessageSourceClick(tag); }

bool saveOptionHostAdapter::dontClick() const { return controller_->dontClick(); }

void saveOptionHostAdapter::setDontClick(bool lock) { controller_->setDontClick(lock); }
