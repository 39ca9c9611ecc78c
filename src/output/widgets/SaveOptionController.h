#pragma once

#include "model/MessageManager.h"
#include "model/ProgressReceiver.h"
#include "model/SectionedProgress.h"
#include "model/TMessageIndexRecord.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAbstractItemModel;
class QLabel;
class QProgressBar;
class SaveListSelectionModel;
class SaveProgressBar;
class SelectTableView;
class Step2ContactDeletedModel;
class Step2ContactListModel;
class Step2ContactNormalModel;
class Step3ContactsModel;
class Step3DaysModel;
class Step3MessagesModel;
class saveDispatchProtocol;
class saveOptionHost;
class saveOptionView;

// The save, copy and print panel: a three-step wizard over saveOptionView. Step 1 chooses the
// output type and its options, step 2 the message source and the conversations (read in the
// background when needed, with the deleted scan on demand), step 3 the days and messages of
// each conversation, stamped into the records. Next at the end hands over to the writers
// through saveDispatchProtocol. The panel also owns the save bars of the sectioned progress
// (notifyType 2, 3 and 4; one section table for the three).
//
// Main thread only. Its background tasks capture what they need before they start and come
// back queued; while one runs, the step's controls are disabled.
class SaveOptionController : public QObject, public ProgressReceiver {
    Q_OBJECT
public:
    // Output types.
    enum : qint64 { kArchive = 0, kText = 1, kPDF = 2, kAttachments = 3, kPrint = 4 };

    // Neither the view nor the host is owned; both outlive the controller. The controller
    // registers itself as the receiver of the save bars.
    SaveOptionController(saveOptionView* view, saveOptionHost* host, QObject* parent = nullptr);
    ~SaveOptionController() override;

    // Where Next hands over; none: nothing is started.
    void setDispatch(saveDispatchProtocol* dispatch) { dispatch_ = dispatch; }

    qint64 CurrentSaveFileType() const { return CurrentSaveFileType_; }
    void setCurrentSaveFileType(qint64 type) { CurrentSaveFileType_ = type; }
    saveOptionView* mySaveOptionView() const { return view_; }
    Step3ContactsModel* myStep3ContactsModel() const { return myStep3ContactsModel_; }
    Step3DaysModel* myStep3DaysModel() const { return myStep3DaysModel_; }
    Step3MessagesModel* myStep3MessagesModel() const { return myStep3MessagesModel_; }
    Step2ContactNormalModel* Step2ContactNormalModel_() const { return step2NormalModel_; }
    Step2ContactDeletedModel* Step2ContactDeletedModel_() const { return step2DeletedModel_; }

    // The step-1 options as the printing, PDF and archive code reads them.
    int pdfFontSizeSliderPosition() const;
    int ignoreMMSButtonState() const;   // 1 checked
    int morvaxLogoButtonState() const;  // 1 checked: the logo line on each page

    // ---- steps and navigation -----------------------------------------------------------
    // The panel as the main window opens it: for printing (the print group in place of the
    // file types, output type 4) or saving (type 0, the file types from their first row),
    // at step 1.
    void openAtStep1(bool print);
    void RadioBoxFileTypeClick();
    void SegmentedControlClick();
    void NextButtonClick();
    void ShowBoxStep1();
    void setupRadioBoxMessageSource();
    void ShowBoxStep3();
    void SliderPDFFontSizeChange();

    // ---- step 2 -------------------------------------------------------------------------
    void ShowBoxStep2Normal_ThreadStart();
    void ShowBoxStep2Common_ThreadStart();
    void ShowBoxStep2Common_ThreadFinish();
    void ShowBoxStep2Normal_ThreadFinish();
    void ShowBoxStep2Deleted_ThreadStart();
    void ShowBoxStep2Deleted_ThreadFinish();
    void Step2ContactNormalClick();
    void Step2ContactDeleteClick();
    void Step2ContactActionDeleteClick();
    void Step2ContactNormalSelectAllClick();
    void Step2ContactDeleteSelectAllClick();
    void UpdateStep2Text();
    // The conversation of a row of the step-2 list in use; none out of range.
    TMessageIndexRecordPtr step2RecordAtRow(int row) const;
    // A background task of the panel is running.
    bool isBusy() const { return runningTasks_ > 0; }

    // ---- step 3 -------------------------------------------------------------------------
    void Step3ContactsClick();
    void Step3DaysClick();
    void Step3MessagesClick();
    void Step3ContactsSelectAllClick() {}
    void Step3DaysSelectAllClick();
    void Step3MessagesSelectAllClick();
    void UpdateStep3Days();
    void UpdateStep3Messages();
    void PrepareMessages();
    TMessageIndexRecordPtr getStep3ContactSelectMessageIndexRecord() const;

    // ---- progress and loaders -----------------------------------------------------------
    void setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                              quint64 notifyType) override;
    void setProgressPos(quint64 section, double pos, quint64 notifyType) override;
    void setProgressInc(quint64 section, double inc, quint64 notifyType) override;
    const SectionedProgress::SectionTable& mainProgressDictionary() const {
        return progress_.mainProgressDictionary();
    }
    const QString& loadTextBackup() const { return loadTextBackup_; }

    void ShowBoxLoader(bool showBox, bool showProgress);
    void ShowBoxLoader(const QString& caption);
    void ShowBoxLoaderPercent(double value);
    void ShowStep2BoxLoaderNormal(bool showBox, bool showProgress);
    void ShowStep2BoxLoaderNormal(const QString& caption);
    void ShowStep2BoxLoaderNormalPercent(double value);
    void ShowStep2BoxLoaderDeleted(bool showBox, bool showText, bool showProgress);
    void ShowStep2BoxLoaderDeleted(bool showBox, bool showText, bool showProgress, bool showActionButton);
    void ShowStep2BoxLoaderDeleted(const QString& caption);
    void ShowStep2BoxLoaderDeletedPercent(double value);

signals:
    // A background task of the panel has finished (its finish step has run).
    void taskFinished();

private:
    void connectControls();
    void attachList(SelectTableView* table, QAbstractItemModel* model, bool checkBoxes);
    SaveListSelectionModel* selectionOf(SelectTableView* table) const;
    // Every row of a non-empty list is selected.
    bool allRowsSelected(SelectTableView* table) const;
    Step2ContactListModel* step2ModelInUse() const;
    SelectTableView* step2ListInUse() const;
    bool deletedMessagesOn() const;
    std::shared_ptr<MessageManager> deletedScanReader() const;
    // The main window's current conversation as a row of the normal (or deleted) list.
    int currentConversationRow(bool forAttachmentList) const;
    void applyPreselection(bool normalList);
    // Reads the messages of the current conversation when they are not read yet (iOS
    // Messages read conversation by conversation), on the main thread under the UI lock.
    void readCurrentConversationIfNeeded();
    void rebuildMessagesAfterDayChange();
    void finishTask();
    SaveProgressBar* barFor(quint64 notifyType) const;

    saveOptionView* view_;
    saveOptionHost* host_;
    saveDispatchProtocol* dispatch_ = nullptr;
    QString loadTextBackup_;
    qint64 CurrentSaveFileType_ = kArchive;
    Step2ContactNormalModel* step2NormalModel_;
    Step2ContactDeletedModel* step2DeletedModel_;
    Step3ContactsModel* myStep3ContactsModel_;
    Step3DaysModel* myStep3DaysModel_;
    Step3MessagesModel* myStep3MessagesModel_;
    std::unique_ptr<SaveProgressBar> bars_[3];
    SectionedProgress progress_;
    int runningTasks_ = 0;
};
