#pragma once

#include "model/MessageManager.h"
#include "model/ReaderControllerInterface.h"
#include "panels/HistoryListHost.h"
#include "panels/historyIndexCell.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QMainWindow>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QWidget;
class AttachmentLoaders;
class androidLinkProtocol;
class fastBackupEngineProtocol;
class fileRelayProtocol;
class fullBackupProtocol;
class iDeviceBackupFlow;
class iDeviceBackupReaderProtocol;
class iDeviceClock;
class iDeviceFlowAdapter;
class iDeviceLayer;
class method1Controller;
class conversationAreaProtocol;
class historyIndexControllerProtocol;
class historyModelMorvax;
class historyModeliTunes;
class QAction;
class QJsonObject;
class QMenu;
class QTimer;
class QUrl;
class listPanelsProtocol;
class mainwindowView;
class saveOptionPanelProtocol;
class readingTasksProtocol;
class registerManager;
class SourceFolders;
class SaveOptionController;

// The controller of the main window. It owns the seven source readers (one per message
// source 0-6), the history list and the archive history, creates the data folder, answers
// which source is selected and which reader holds its records, turns a click in the
// history list into the guide or reading task it needs, and keeps the UI lock that every
// long task takes.
//
// Main thread, except the operations said to be callable from any thread.
class mainwindowController : public QObject, public HistoryListHost {
    Q_OBJECT
public:
    using ReaderPtr = std::shared_ptr<MessageManager>;
    // Makes the reader of a message source; later subsystems install their own readers.
    using ReaderFactory = std::function<ReaderPtr(quint64 source)>;

    // The set-up of the controller: the data folder with its sub-folders, the readers, the
    // window and its root view (not yet shown).
    explicit mainwindowController(QObject* parent = nullptr);
    ~mainwindowController() override;

    static void setReaderFactory(ReaderFactory factory);
    // The Android link installs itself here; none means the window runs without a link.
    static void setAndroidLink(androidLinkProtocol* link);
    static androidLinkProtocol* androidLink();

    // The rest of the start, once launching has finished (mainwindowController_Launch.cpp):
    // the title, the options of the user defaults, the fast-backup folder, the menus, the
    // themes and views, the history list, then the Full Disk Access guide alone, or the
    // Android guide (with the privacy note on the first start), the phone link and the
    // update check.
    void initAfterLaunching();
    // Set before initAfterLaunching when files wait to be opened right after it: their reading
    // takes the right-hand area at once, so the privacy note would never be seen; it is then
    // left for a later start and not recorded as seen.
    void setFilesWaitingAtStart(bool waiting) { filesWaitingAtStart_ = waiting; }
    // A file the desktop (or the command line) hands over: added to the archive history and
    // read. While a task holds the window's lock, the file waits its turn and is opened once
    // the lock is released (files handed over together open one after another, the last one
    // ends selected and shown). Always true.
    bool openFile(const QString& path);
    // The files still waiting for the lock, oldest first.
    QStringList waitingFiles() const { return waitingFiles_; }
    // The File-menu open command.
    void openDocument();
    // Test seam of the open panel: the chosen paths, empty on Cancel.
    void setOpenPanel(std::function<QStringList()> panel) { openPanel_ = std::move(panel); }
    // An archive that cannot be read ends here (main thread): an alert naming the file and what
    // is wrong, no source buttons, the same words in the loader area, the lock released; an
    // archive that this open added to the history leaves it again.
    void archiveOpenFailed(const QString& path, const QString& problem);
    // Test seam of that alert: its title and text.
    void setArchiveAlert(std::function<void(const QString&, const QString&)> alert) {
        archiveAlert_ = std::move(alert);
    }
    void windowDidEndResize();

    // The UI lock. Any thread: the controls change on the main thread (the caller waits),
    // then the flag is stored on the calling thread.
    void setDontClick(bool lock);
    bool dontClick() const override { return dontClick_.load(); }
    // Takes the lock only when it is free, in one atomic step, and then disables the
    // controls; for the link's transfer start, which runs on server threads.
    bool takeDontClickIfFree();

    // ---- history list ------------------------------------------------------------------
    void showHistoryIndexiDevice(bool addGroup);
    void showHistoryIndexaDevice(bool addGroup);
    void showHistoryIndexFacebook(bool addGroup);
    void showHistoryIndexiTunes(bool) {}
    void showHistoryIndexMorvax(bool addGroup);
    void showHistoryIndex();
    void historyIndexClickByPath(const QString& path, bool needScroll);
    // The history table's click on a row (-1 for none).
    void HistoryIndexCellClick(qint64 row);
    void historyIndexClickByCell(const historyIndexCellPtr& cell);
    void HistoryIndexViewRowEntered(qint64 row);
    // Removes an archive from the history (the file stays) and rebuilds the list.
    void deleteHistoryByFilePath(const QString& path) override;
    // The Edit/Done button: switches the archive rows' delete mode.
    void historyIndexEditDoneClick();
    // The "Open Folder" button of a row: a folder opens, a file's folder opens.
    void openHistoryButtonClick(qint64 row);

    // ---- current source ----------------------------------------------------------------
    // Any thread. The cell type of the selected history row; 0 when nothing is selected.
    quint64 getCurrentSource() const;
    // The WhatsApp reader of source 1, 2, 5 or 6; any other source is a programming error.
    ReaderPtr getCurrentWhatsAppManager(quint64 source) const;
    // None for a source above 6 (the sorted list also while the reader has not loaded it).
    const MessageManager::IndexSortList* GetMessageIndexListSort(quint64 source, quint64 dbTypeMain) const;
    TMessageIndexRecordDictionary* GetMessageIndexList(quint64 source, quint64 dbTypeMain) const;
    TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) const;
    QString GetContactNames(quint64 source, const TMessageRecord& record, quint64 formats, quint64 lengthLimit) const;
    QColor GetContactColor(quint64 source, bool inReply, const TMessageRecord& record) const;
    struct AndroidInfo {
        QString DefaultSMSApp;
        QString DefaultSMSAppVersion;
        QString Brand;
        quint64 BuildVersion = 0;
    };
    AndroidInfo GetCurrentAndroidInfo() const;

    // The working folder of the selected history cell (or only its name). Any thread.
    QString getDeviceTypeDataDir(bool relativeOnly) const override;
    // The working folder an opened archive unpacks into, whichever history row is selected.
    QString archiveDataDir() const;
    // Remove a reader's working copies and empty the working folder of the cell type passed
    // (never the data folder itself) before the reader reads a source anew. Any thread.
    void CleanupBeforeReadiOSSMSDB(quint64 cellType) const;
    void CleanupBeforeReadAndroidSMSDB(quint64 cellType) const;
    void CleanupBeforeAnotherPhone(quint64 keptSource) const;
    void CleanupBeforeReadiOSWhatsappWABusinessDB(quint64 messageSource, quint64 CurrentSource) const;
    void CleanupBeforeReadAndroidWhatsappWABusinessDB(quint64 messageSource, quint64 CurrentSource) const;
    void CleanupBeforeReadMessengerDB(quint64 cellType) const;
    // Unpacks one of the program's archives into the data folder (only the archive working
    // databases and "attachment/"), progress in a section of the main loader. Any thread.
    bool decompressPKRV(const QString& path, quint64 sectionIndex, quint64 sectionPercent,
                        QString* error = nullptr) const;
    // The save panel's ignore-attachments box (the archive's device description reads it);
    // off until the save panel is installed.
    bool ignoreMMSChecked() const override { return ignoreMMSChecked_ ? ignoreMMSChecked_() : false; }
    void setIgnoreMMSChecked(std::function<bool()> checkbox) { ignoreMMSChecked_ = std::move(checkbox); }
    // The sources the selected history row offers, in the order iOS Messages, iOS WhatsApp,
    // iOS WhatsApp Business, Android messages, Android WhatsApp, Android WhatsApp Business,
    // Messenger. Main thread.
    std::array<bool, 7> setupiPhoneStyleCheckBoxSource() const;
    // The sources the phone's row offers, a bit each (1 << 4 messages, 1 << 5 WhatsApp, 1 << 6
    // WhatsApp Business). Main thread.
    quint32 androidPhoneSources() const;

    // ---- end of a phone transfer (main thread; the link's server thread waits) -----------
    // With success the phone's history row is named and the reading task of the transfer's
    // source is queued, so that the phone has its reply before the reading starts; the UI lock
    // the transfer took passes on to the task. Without, the error (if any) is shown in the
    // loader and the lock is released.
    void finishADeviceThrift(bool success, const QString& error);
    void aDeviceContentGot(const QString& name, const QString& indexPath);

    // ---- conversation display (main thread) --------------------------------------------
    // The conversation list's release on a row: opens its conversation.
    void messageIndexPanelClick();
    // Marks the conversation, shows the loader and lays its bubbles out on a worker through
    // the pager of the source on screen; nothing while the UI lock is held or when the key
    // names no conversation of the source and database type on screen.
    void displayMessage_ThreadStart(const QString& key, bool inSearchMode);
    // The title, the bubbles scrolled into place, and the lock released.
    void displayMessage_ThreadFinish(const QString& key, bool inSearchMode);

    // ---- search (main thread unless said otherwise) --------------------------------------
    // The search page's result table (the readers' searches and the contact search write it
    // on their worker); the grids show a copy taken by the finish step.
    TSearchResultDictionary* SearchResultDictionary() const;
    // The right area's search button: the grids' hover callbacks, then the page on page 1.
    void searchClick();
    // The Search button of page 1. The search holds the UI lock from here to its finish step
    // (no loader): no reading, conversation opening or source switch meets a running search,
    // and a search does not start while a task holds the lock.
    void SearchStartClick();
    bool SearchMessage_iOS_SMS_ThreadStart(const QString& searchText);
    bool SearchMessage_iOS_WhatsAppWABusiness_ThreadStart(quint64 source, const QString& searchText);
    bool SearchMessage_Messenger_ThreadStart(const QString& searchText);
    bool SearchMessage_Android_SMS_ThreadStart(const QString& searchText);
    bool SearchMessage_Android_WhatsAppWABusiness_ThreadStart(quint64 source, const QString& searchText);
    bool SearchContact_iOS_SMS_ThreadStart(const QStringList& words);
    bool SearchContact_iOS_WhatsAppWABusiness_ThreadStart(quint64 source, const QStringList& words);
    bool SearchContact_Messenger_ThreadStart(const QStringList& words);
    bool SearchContact_Android_SMS_ThreadStart(const QStringList& words);
    bool SearchContact_Android_WhatsAppWABusiness_ThreadStart(quint64 source, const QStringList& words);
    // The contact search over the source's conversations (any thread); NO without any.
    bool SearchContact(const QStringList& words);
    // The end of a search: page 2 with the hits, or the "No results" alert and page 1.
    // Releases the search's UI lock.
    bool Search_ThreadFinish(bool messageSearch);
    // Back on page 2: page 1 with an empty title and field.
    void SearchBackClick();
    // A click on a hit: its conversation opened (or, when it is already shown, scrolled)
    // with the message hit blinking.
    void SearchMessageGridClick();
    void SearchContactGridClick();
    // The grids' hover callbacks: while the conversation list shows, the hit's conversation
    // is scrolled into view and blinks.
    void SearchMessageGridRowEntered(qint64 row);
    void SearchContactGridRowEntered(qint64 row);
    // The modal "No results" alert with its informative text; a test answers it.
    using SearchAlert = std::function<void(const QString& informativeText)>;
    void setSearchAlert(SearchAlert alert) { searchAlert_ = std::move(alert); }
    // ---- source switching and deleted messages (main thread) ----------------------------
    // A source button (its tag the message source): that source with its normal messages.
    void messageSourceClick(qint64 tag);
    // The save panel's source choice (the tag of its selected radio row): sets the source the
    // panel copies from and has the panel list that source's conversations again.
    void copyMessageSourceClick(qint64 tag);
    // The source a save-panel tag stands for on a history cell type; `current` when the tag
    // names no source of that cell.
    static quint64 copyMessageSourceFor(qint64 tag, quint64 cellType, quint64 current);
    // The save panel's "list the conversations again" step; nothing until the save panel exists.
    void setSaveOptionSourceChanged(std::function<void()> step) { saveOptionSourceChanged_ = std::move(step); }
    // The common reset before a display: the list's position, the switch, the empty title.
    void DisplayIndex_StartCommon(quint64 dbTypeMain, bool freshLoad);
    // The selected history cell read again for the source and database type on screen. The
    // lock is taken only when a task starts (the task releases it).
    void DisplayIndex(bool forceReadDB, quint64 dbTypeMain);
    // The normal/deleted switch: 0 normal, 1 deleted.
    void dbTypeMainClick(qint64 segment);
    // The deleted-row scan of the source on screen (the caller holds the UI lock), then its
    // deleted conversations. The scan's rows go to the reader it was started for.
    void DisplayDeletedIndex_ThreadStart();
    void DisplayDeletedIndex_ThreadFinish();
    // The database the deleted-row scan reads for a source and cell type; empty for none.
    QString deletedScanDatabase(quint64 source, quint64 cellType) const;

    // The six iOS, WhatsApp and Android readers forget their records; Messenger keeps its own.
    void ResetDataLoaded();
    // The loader's Start/Stop button: tag 1 starts the read with deleted rows, others stop.
    void startStopReadDeletedMessageClick(qint64 tag);
    // The iOS Messages working copies (messages, address book, its pictures) of a history
    // cell type, in the data folder.
    static QStringList iOSMessagesWorkingCopies(quint64 cellType);

    // ---- attachments for display (any thread; see AttachmentLoaders) -------------------
    // The attachment record of sources 0, 3 and 4; NO for any other source.
    bool GetAttachmentRecord(quint64 source, const QString& key,
                             TAttachmentRecordPtr& attachmentRecord) const;
    bool loadAttachmentiOSSMS(const QString& domain, const QString& key, TAttachmentRecordPtr& record,
                              QString& path, QString& destPath);
    bool loadAttachmentiOSWhatsApp(quint64 source, const QString& key, bool fullOrThumb,
                                   TAttachmentRecordPtr& mediaItemRecord, QString& path, QString& destPath);
    bool loadAttachmentAndroidWhatsApp(quint64 source, const QString& key,
                                       TAttachmentRecordPtr& WhatsAppAndroidMessageMedia, QString& path,
                                       QString& destPath);
    bool loadAttachmentMessenger(const QString& key, TAttachmentRecordPtr& record, QString& destPath);
    bool loadAttachmentPreview(const QString& sourcePath, const QString& destPath, const QString& destMime,
                               QString& previewSmallPath, double resolution);
    AttachmentLoaders& attachmentLoaders() const { return *attachmentLoaders_; }

    // ---- parts -------------------------------------------------------------------------
    QMainWindow* window() const { return window_; }
    mainwindowView* myMainwindowView() const { return myMainwindowView_; }
    const QString& dataStorePath() const { return dataStorePath_; }
    QWidget* saveOptionWindow() const { return saveOptionWindow_; }
    void setSaveOptionWindow(QWidget* window) { saveOptionWindow_ = window; }
    void closeSaveOptionWindow();
    // The save panel's controller (owned by its window); none until the panel is installed.
    SaveOptionController* mySaveOptionController() const;
    void setSaveOptionController(SaveOptionController* panel);

    ReaderPtr reader(quint64 source) const { return source < 7 ? readers_[source] : nullptr; }
    ReaderPtr mySMSiOSMessageManager() const { return readers_[0]; }
    ReaderPtr myWhatsappiOSMessageManager() const { return readers_[1]; }
    ReaderPtr myWABusinessiOSMessageManager() const { return readers_[2]; }
    ReaderPtr myMessengerMessageManager() const { return readers_[3]; }
    ReaderPtr mySMSAndroidMessageManager() const { return readers_[4]; }
    ReaderPtr myWhatsappAndroidMessageManager() const { return readers_[5]; }
    ReaderPtr myWABusinessAndroidMessageManager() const { return readers_[6]; }

    historyIndexControllerProtocol* myHistoryIndexController() const { return history_.get(); }
    historyModelMorvax* myHistoryModelMorvax() const { return historyMorvax_.get(); }
    // The iPhone backups (folder state, descriptions by history path, unlocking, extraction).
    historyModeliTunes* myHistoryModeliTunes() const { return historyiTunes_.get(); }
    // The once-per-run update check; its result shows in the options panel.
    registerManager* myRegisterManager() const { return myRegisterManager_; }
    conversationAreaProtocol* conversationArea() const { return conversation_.get(); }
    readingTasksProtocol* readingTasks() const { return tasks_.get(); }
    // Later subsystems replace the stand-ins before initAfterLaunching.
    void setHistoryIndexController(std::unique_ptr<historyIndexControllerProtocol> history);
    void setConversationArea(std::unique_ptr<conversationAreaProtocol> area);
    void setReadingTasks(std::unique_ptr<readingTasksProtocol> tasks);
    // The Messenger reader's imported download path (empty before any import).
    void setMessengerBackupPath(std::function<QString()> path) { messengerBackupPath_ = std::move(path); }

    // ---- iPhone on USB ------------------------------------------------------------------
    // The USB device watcher over the device library. The application delegate starts it once
    // launching has finished; a layer set later comes with an unstarted watcher.
    method1Controller* myMothod1Controller() const { return myMothod1Controller_.get(); }
    // The connection and backup flow the watcher reports to.
    iDeviceBackupFlow* myiDeviceBackupFlow() const { return iDeviceFlow_.get(); }
    // Replaces the device layer (and with it the watcher, unstarted); tests use a scripted
    // layer and a clock that never waits. The clock is not owned.
    void setDeviceLayer(std::unique_ptr<iDeviceLayer> layer, iDeviceClock* clock = nullptr);
    // The backup engines and the backup model as the later subsystems give them; none of
    // them is owned, and each absent one does nothing.
    void setiDeviceBackupParts(fastBackupEngineProtocol* fastBackup, fullBackupProtocol* fullBackup,
                               fileRelayProtocol* fileRelay, iDeviceBackupReaderProtocol* backupReader);
    void startiDeviceBackupProgressTimer(double seconds);
    // ---- options panel -----------------------------------------------------------------
    // The options panel in mode 3, the update check's result; sends no new request.
    void softwareUpdate();
    // The privacy note (mode 5), unless the UI lock is held.
    void privacyPolicyClick();
    // The options (mode 4), unless the UI lock is held.
    void registerAndOptionClick();
    // For the start: the privacy note once, on the first start (user default
    // "CONST_PrivacyNoteVersion" missing or below 1), which it then records. True when shown.
    bool showPrivacyNoteOnFirstStart();

    // ---- state -------------------------------------------------------------------------
    bool isIDeviceAttached() const { return isIDeviceAttached_; }
    void setIsIDeviceAttached(bool attached) { isIDeviceAttached_ = attached; }
    bool isPrinting() const { return isPrinting_; }
    void setIsPrinting(bool printing) { isPrinting_ = printing; }
    quint64 CurrentMessageSourceCopy() const { return CurrentMessageSourceCopy_; }
    void setCurrentMessageSourceCopy(quint64 source) { CurrentMessageSourceCopy_ = source; }
    quint64 CurrentMessageSourceDisplay() const { return CurrentMessageSourceDisplay_; }
    void setCurrentMessageSourceDisplay(quint64 source) { CurrentMessageSourceDisplay_ = source; }
    quint64 CurrentMessageSourceProcessDeletedMessage() const { return 0; }
    quint64 CurrentDBTypeMainCopy() const { return CurrentDBTypeMainCopy_; }
    void setCurrentDBTypeMainCopy(quint64 type) { CurrentDBTypeMainCopy_ = type; }
    quint64 CurrentDBTypeMainDisplay() const { return CurrentDBTypeMainDisplay_; }
    void setCurrentDBTypeMainDisplay(quint64 type) { CurrentDBTypeMainDisplay_ = type; }
    int stopReadDeletedMessageFlag() const { return stopReadDeletedMessageFlag_.load(); }
    void setStopReadDeletedMessageFlag(int flag) { stopReadDeletedMessageFlag_.store(flag); }

    // The controls the UI lock disables, in the order it disables them.
    QList<QWidget*> lockedControls() const;

    // ---- window themes (main thread: callers on other threads hand over and wait) ----------
    // The shared controls restyled for the iOS Messages theme in force ("CONST_CURRENTTHEME_IOSSMS";
    // the text is not used): dark only for a theme other than "2" with iOS Messages on screen.
    void updateThemes_iOSSMS(const QString& theme);
    // The light look, then the bubble view's WhatsApp theme images (the text is not used).
    void updateThemes_iOSWhatsAppWABusiness(const QString& theme);
    void updateThemes_AndroidWhatsAppWABusiness(const QString& theme);
    // The two looks of the shared controls.
    struct ThemeVariant {
        QColor tableBackground;
        QFont normalFont, selectedFont;
        QColor normalColor, selectedColor;
    };
    static ThemeVariant themeVariant(bool dark);
    // ---- start-up seams and helpers (mainwindowController_Launch.cpp) --------------------
    // The fast-backup folder of the start: the user default when it names an existing folder,
    // else the data folder's "fastbackup"; always ending in "/". Creates nothing.
    static QString chooseFastBackupDir(const QVariant& userDefault, const QString& dataFolder);
    // The information the start sends with the update check ("a", "d", "e", "f").
    static QJsonObject startupUpdateInformation();
    // Test seams: each step of the start reports its name as it is taken; the readability of
    // the backup folder (the iPhone backup model's answer by default); the sending of the
    // update check (the register manager's by default).
    void setStartupTrace(std::function<void(const QString&)> trace) { startupTrace_ = std::move(trace); }
    void setReadabilityCheck(std::function<bool()> check) { readabilityCheck_ = std::move(check); }
    void setCheckUpdateSender(std::function<void(const QJsonObject&)> sender) {
        checkUpdateSender_ = std::move(sender);
    }

    // ---- menus -------------------------------------------------------------------------
    // The application menu ("Pavrondel": About, Options, Check for Updates, Hide, Quit), titled
    // by the start; the File menu's Open item, hidden while the history list deletes.
    QMenu* menuMain() const { return menuMain_; }
    QAction* menuItemAbout() const { return menuItemAbout_; }
    QAction* menuItemHide() const { return menuItemHide_; }
    QAction* menuItemQuit() const { return menuItemQuit_; }
    QAction* menuItemOpen() const { return openAction_; }
    // File › Print Page and Print All: enabled only while a conversation is on screen.
    QAction* menuItemPrintPage() const { return printPageAction_; }
    QAction* menuItemPrintAll() const { return printAllAction_; }
    QAction* menuItemCheckForUpdates() const { return menuItemUpdate_; }
    QAction* menuItemWebsite() const { return menuItemWeb_; }
    // The update and web-site items work only with an update service configured.
    void updateServiceMenuItems();

    // ---- window commands (mainwindowController_Commands.cpp) ---------------------------
    // Kept for their buttons; they do nothing.
    void deleteSMSByMultiValueID() {}
    void reloadiDevice() {}
    void debugButtonClick() {}
    // The product's home page in the browser; nothing while no update service is configured.
    void web();
    void bubbleEditCancelClick();
    void smsIndexEditDoneClick();
    // Back from the bubbles to the conversation list, unless the UI lock is held.
    void bubbleMessagesClick();
    // Closes the options panel back to the view it covered (previous type 0-3 and 5-8); with
    // any other previous type the panel stays.
    void registerAndOptionCloseClick();
    // The options (mode 4), also under the UI lock.
    void menuOptionsClick();
    void menuAboutClick();
    // Close the save panel and print the conversation on screen: its shown part, or all of
    // it, under its own name. Nothing without a conversation on screen.
    void printPageClick();
    void printAllClick();
    // The conversation shown as bubbles, if any.
    TMessageIndexRecordPtr conversationOnScreen() const;
    // The print-and-save button: segment 0 opens the save panel for printing, 1 for saving.
    void printAndCopyClick(qint64 segment);
    // The contact list (only over the bubbles) and the closing of the contact and search lists.
    void ContactNameClick();
    void ContactListCloseClick();
    void SearchListCloseClick();
    // The flicker of a search hit: five ticks of 0.2 seconds that press and release the
    // conversation row or bubble named by the settings entry "NSDictionary_SCROLL_TIMER_FLICKEROBJECT".
    void startScrollTimer();
    void stopScrollTimer();
    void scrollTimerOnTime();
    bool scrollTimerRunning() const;

    // The About panel's credits: the processor architecture the program was built for.
    static QString aboutCredits();
    // The build number the build was given (the build setting PAVRONDEL_BUILD_NUMBER).
    static QString bundleVersion();

    // Seams and panels of other parts, none owned. Without a list-panels object the window's
    // own contact and search list views are used; without a save panel nothing opens.
    void setListPanels(listPanelsProtocol* panels) { listPanels_ = panels; }
    void setSaveOptionPanel(saveOptionPanelProtocol* panel) { saveOptionPanel_ = panel; }
    // The About panel: application name and credits (the platform's About box by default).
    void setAboutPanel(std::function<void(const QString&, const QString&)> panel) { aboutPanel_ = std::move(panel); }
    // The browser (web) and the file viewer (the history rows' Open button: reveal a file or
    // open a folder); the desktop's by default.
    void setUrlOpener(std::function<void(const QUrl&)> opener) { urlOpener_ = std::move(opener); }
    void setFileViewer(std::function<void(const QString& path, bool reveal)> viewer) {
        fileViewer_ = std::move(viewer);
    }
    // Where the two print commands end: false prints the bubbles as shown, true the whole table.
    void setPrintCommand(std::function<void(bool wholeTable)> print) { printCommand_ = std::move(print); }

private:
    void startupStep(const QString& name);
    void copyUserDefaults();
    void makeMenus();
    void titleApplicationMenu();
    void connectWindowCommands();
    void printMessages(bool wholeTable);
    void updatePrintCommands();
    void commonStart();
    void makeAttachmentLoaders();
    void setCurrentSources(quint64 source);
    void dispatchiPhone(const historyIndexCellPtr& cell, bool needDevice);
    void rebuildiDeviceFlow();
    // The steps every theme operation shares: the table ground, the segment attributes and
    // the restyle of each themed element, in that order.
    void restyleSharedControls(bool dark);

    QString dataStorePath_;
    std::unique_ptr<SourceFolders> sourceFolders_;
    QPointer<QMainWindow> window_;
    mainwindowView* myMainwindowView_ = nullptr;
    QPointer<QWidget> saveOptionWindow_;
    QPointer<QObject> saveOptionController_;
    std::array<ReaderPtr, 7> readers_;
    std::unique_ptr<historyIndexControllerProtocol> history_;
    std::unique_ptr<historyModelMorvax> historyMorvax_;
    std::unique_ptr<historyModeliTunes> historyiTunes_;
    registerManager* myRegisterManager_ = nullptr;
    std::function<bool()> ignoreMMSChecked_;
    std::function<void()> saveOptionSourceChanged_;
    QAction* openAction_ = nullptr;
    QAction* printPageAction_ = nullptr;
    QAction* printAllAction_ = nullptr;
    std::unique_ptr<conversationAreaProtocol> conversation_;
    std::unique_ptr<readingTasksProtocol> tasks_;
    std::unique_ptr<AttachmentLoaders> attachmentLoaders_;
    std::function<QString()> messengerBackupPath_;
    std::function<QStringList()> openPanel_;
    std::function<void(const QString&, const QString&)> archiveAlert_;
    // The archive an open has just added to the history, until the user clicks a row.
    QString newlyListedArchive_;
    // Files handed over while the lock was held, oldest first (main thread).
    QStringList waitingFiles_;
    SearchAlert searchAlert_;
    // A search's worker: the search table emptied on the main thread, then the work, then
    // the finish step.
    bool startSearch(bool messageSearch, std::function<void()> work);
    void connectSearchActions();
    void openSearchHit(const QString& conversationKey);
    // Opens the oldest waiting file when the lock is free (main thread).
    void openWaitingFile();
    // Destroyed watcher first (its unsubscribe waits for an event being handled), then the
    // flow it reports to, then what the flow reaches.
    struct {
        fastBackupEngineProtocol* fastBackup = nullptr;
        fullBackupProtocol* fullBackup = nullptr;
        fileRelayProtocol* fileRelay = nullptr;
        iDeviceBackupReaderProtocol* backupReader = nullptr;
    } iDeviceParts_;
    std::unique_ptr<iDeviceLayer> deviceLayer_;
    std::unique_ptr<iDeviceFlowAdapter> iDeviceHost_;
    std::unique_ptr<iDeviceBackupFlow> iDeviceFlow_;
    std::unique_ptr<method1Controller> myMothod1Controller_;

    bool isIDeviceAttached_ = false;
    bool isPrinting_ = false;
    std::atomic<bool> dontClick_{false};
    quint64 CurrentMessageSourceCopy_ = 0;
    quint64 CurrentMessageSourceDisplay_ = 0;
    quint64 CurrentDBTypeMainCopy_ = 0;
    quint64 CurrentDBTypeMainDisplay_ = 0;
    std::atomic<int> stopReadDeletedMessageFlag_{0};

    QMenu* menuMain_ = nullptr;
    QAction* menuItemAbout_ = nullptr;
    QAction* menuItemHide_ = nullptr;
    QAction* menuItemQuit_ = nullptr;
    QAction* menuItemUpdate_ = nullptr;
    QAction* menuItemWeb_ = nullptr;
    QPointer<QTimer> scrollTimer_;
    listPanelsProtocol* listPanels_ = nullptr;
    std::unique_ptr<listPanelsProtocol> windowListPanels_;
    saveOptionPanelProtocol* saveOptionPanel_ = nullptr;
    std::function<void(const QString&)> startupTrace_;
    std::function<bool()> readabilityCheck_;
    bool filesWaitingAtStart_ = false;
    std::function<void(const QJsonObject&)> checkUpdateSender_;
    std::function<void(const QString&, const QString&)> aboutPanel_;
    std::function<void(const QUrl&)> urlOpener_;
    std::function<void(const QString&, bool)> fileViewer_;
    std::function<void(bool)> printCommand_;
};
