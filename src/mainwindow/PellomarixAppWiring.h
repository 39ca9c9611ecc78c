#pragma once

#include <memory>

class LinkAlertSheet;
class androidController;
class androidLinkAdapter;
class androidTransfer;
class bubblePressAdapter;
class backupFolderCustomizer;
class conversationHostAdapter;
class fastBackupEngine;
class iDeviceBackupPartsAdapter;
class iDeviceBackupReader;
class mainwindowController;

// Joins the subsystems at the application's start: the Android reader as the reader of
// source 4, the conversation list and bubble pane in the window, the Android reading tasks,
// the connection guide as the window's panel, and the phone link (alerts, views, transfer
// steps) as the main controller's link. Main thread. It must outlive the main controller and
// the link's last service call; the program keeps it for its whole run.
class PellomarixAppWiring {
public:
    explicit PellomarixAppWiring(androidController& link);
    // Without a phone link (tools that show the window): readers, conversation area, reading
    // tasks and the Messenger import view only.
    PellomarixAppWiring();
    ~PellomarixAppWiring();

    // Before the main controller is made: the readers it will create.
    static void installReaderFactory();
    // Once the controller exists, before the end of launching starts the link.
    void install(mainwindowController& controller);

    androidLinkAdapter* linkAdapter() const { return adapter_.get(); }
    // The full backup and the file relay the controller was given (tools and tests name the
    // backup helper); null before install.
    iDeviceBackupPartsAdapter* iDeviceParts() const { return iDeviceParts_.get(); }

private:
    // The options panel with its control actions, as the update check's display.
    void installOptionsPanel(mainwindowController& controller);
    // The fast backup engine over the controller's device layer (beside the full backup and
    // file relay made before it), and the reading of the backups they make through the
    // backup model.
    void installFastBackup(mainwindowController& controller);
    // The Messenger import view, and the Messenger row's answer on the chosen download.
    static void installMessengerImport(mainwindowController& controller);

    androidController* link_ = nullptr;
    std::unique_ptr<conversationHostAdapter> host_;
    std::unique_ptr<fastBackupEngine> fastBackup_;
    std::unique_ptr<iDeviceBackupReader> backupReader_;
    std::unique_ptr<bubblePressAdapter> press_;
    std::unique_ptr<androidLinkAdapter> adapter_;
    std::unique_ptr<LinkAlertSheet> alerts_;
    std::shared_ptr<androidTransfer> transfer_;
    std::unique_ptr<backupFolderCustomizer> customizer_;
    std::unique_ptr<iDeviceBackupPartsAdapter> iDeviceParts_;
};
