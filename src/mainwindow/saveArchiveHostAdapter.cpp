/*
 * Lets the archive-saving code query the main window controller and the save-options panel through
 * one adapter. With a null controller or panel, each query yields 0, an empty string or a null
 * pointer. The device-description and backup lookups gather controller state inside
 * Dispatch::mainSync, which runs on the main thread. They then use the results, such as writing
 * through the history model, back on the calling worker.
 */
#include "mainwindow/saveArchiveHostAdapter.h"

#include "iphone/historyModeliTunes.h"
#include "mainwindow/androidLinkProtocol.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/mainwindowController.h"
#include "output/widgets/SaveOptionController.h"
#include "panels/historyIndexCell.h"
#include "panels/historyModelMorvax.h"
#include "platform/Dispatch.h"

namespace {

// Source numbers matching rightView's button indices: 4 is Android Messages and 3 is Messenger.
constexpr quint64 kAndroidMessages = 4;
constexpr quint64 kMessenger = 3;

}  // namespace

saveArchiveHostAdapter::saveArchiveHostAdapter(mainwindowController* controller, SaveOptionController* panel)
    : controller_(controller), panel_(panel) {}

quint64 saveArchiveHostAdapter::getCurrentSource() const {
    return controller_ ? controller_->getCurrentSource() : 0;
}

QString saveArchiveHostAdapter::dataStorePath() const {
    return controller_ ? controller_->dataStorePath() : QString();
}

QString saveArchiveHostAdapter::getDeviceTypeDataDir() const {
    return controller_ ? controller_->getDeviceTypeDataDir(false) : QString();
}

qint64 saveArchiveHostAdapter::ignoreMMSButtonState() const {
    return panel_ ? panel_->ignoreMMSButtonState() : 0;
}

void saveArchiveHostAdapter::writeDeviceDescription(quint64 cellType) {
    historyModelMorvax* history = nullptr;
    AndroidDeviceFacts facts;
    // The default source stands when no Android link exists.
    quint64 androidSource = kAndroidMessages;
    // Stays 0 unless the Android phone's row is the current source.
    quint32 offered = 0;
    // The controller's parts and the phone's facts are read on the main thread; the history
    // model writes the file on this worker.
    Dispatch::mainSync([&] {
        if (!controller_) return;
        history = controller_->myHistoryModelMorvax();
        if (const androidLinkProtocol* link = mainwindowController::androidLink()) {
            facts = link->myADeviceCommon();
            androidSource = link->FMessageSource();
        }
        // The archive offers what the phone's row offers: the buttons its reading shows.
        if (cellType == HistoryCellType::aDevice && controller_->getCurrentSource() == cellType)
            offered = controller_->androidPhoneSources();
    });
    // Without a controller or a history model, nothing is written.
    if (!history) return;
    switch (cellType) {
        case 6:
        case 7: {
            // selectedBackup runs its own mainSync. It is called only after the first one has
            // returned, so the two never nest.
            const iTunesBackupInfoPtr backup = selectedBackup();
            history->writeiDeviceInfo(backup ? backup->values() : QVariantMap());
            break;
        }
        case 9:
            history->writeaDeviceInfo(facts, androidSource, offered);
            break;
        case 10:
            history->writeFacebookInfo(kMessenger);
            break;
        default:
            break;
    }
}

historyModeliTunesProtocol* saveArchiveHostAdapter::backupModel() const {
    historyModeliTunesProtocol* model = nullptr;
    Dispatch::mainSync([&] {
        if (controller_) model = controller_->myHistoryModeliTunes();
    });
    return model;
}

iTunesBackupInfoPtr saveArchiveHostAdapter::selectedBackup() const {
    historyModeliTunes* model = nullptr;
    QString path;
    Dispatch::mainSync([&] {
        if (!controller_) return;
        model = controller_->myHistoryModeliTunes();
        const historyIndexCellPtr cell = controller_->myHistoryIndexController()->getCellSelected();
        if (cell) path = cell->indexPath();
    });
    // The backups map is looked up on the worker; a path not in the map yields a null pointer.
    return model ? model->backups().value(path) : iTunesBackupInfoPtr();
}
