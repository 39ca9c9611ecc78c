/*
 * Drives the three-step save panel. Step 1 picks the output type and page options, step 2 the
 * conversations of the normal or deleted list, and step 3 the contacts, days and messages; the
 * Next button and the step control move between them. The constructor gives each list a model and
 * a selection model that can refuse changes, then wires every control. The dispatch protocol
 * receives the finished choice or a print request. CurrentSaveFileType_ carries the chosen type
 * through all steps, and the host's database type decides which step-2 list is read. For as long
 * as the controller exists, it is the receiver of the save panel's progress bar.
 */
#include "output/widgets/SaveOptionController.h"

#include "controls/SelectTableView.h"
#include "model/ProgressRouter.h"
#include "output/SaveSelectionStamps.h"
#include "output/saveDispatchProtocol.h"
#include "output/widgets/ButtonMatrix.h"
#include "output/widgets/SaveListSelectionModel.h"
#include "output/widgets/SaveProgressBar.h"
#include "output/widgets/SelectCellDelegate.h"
#include "output/widgets/Step2ContactDeletedModel.h"
#include "output/widgets/Step2ContactNormalModel.h"
#include "output/widgets/SelectTextCellDelegate.h"
#include "output/widgets/Step3ContactsModel.h"
#include "output/widgets/Step3DaysModel.h"
#include "output/widgets/Step3MessagesModel.h"
#include "output/widgets/StepSegmentedControl.h"
#include "output/widgets/saveOptionHost.h"
#include "output/widgets/saveOptionView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

namespace {
// All three step boxes share this origin, so they sit on top of one another and only the shown one
// is seen.
constexpr QPointF kStepBoxOrigin{9, 41};
}  // namespace

SaveOptionController::SaveOptionController(saveOptionView* view, saveOptionHost* host, QObject* parent)
    : QObject(parent),
      view_(view),
      host_(host),
      progress_(nullptr, SectionedProgress::Kinds::ProportionalOnly) {
    // All five models are parented to the controller, and the three step-3 models are also handed
    // the controller itself.
    step2NormalModel_ = new Step2ContactNormalModel(view->Step2ContactNormal(), this);
    step2DeletedModel_ = new Step2ContactDeletedModel(view->Step2ContactDelete(), this);
    myStep3ContactsModel_ = new Step3ContactsModel(this, this);
    myStep3DaysModel_ = new Step3DaysModel(this, view->Step3Days(), this);
    myStep3MessagesModel_ = new Step3MessagesModel(this, view->Step3Messages(), this);
    // Bars 0 and 1 feed the step-2 normal and deleted indicators and bar 2 the box loader, each
    // through its own percent method.
    bars_[0] = std::make_unique<SaveProgressBar>(view->Step2ProgressIndicatorNormal(),
                                                 [this](double v) { ShowStep2BoxLoaderNormalPercent(v); });
    bars_[1] = std::make_unique<SaveProgressBar>(view->Step2ProgressIndicatorDeleted(),
                                                 [this](double v) { ShowStep2BoxLoaderDeletedPercent(v); });
    bars_[2] = std::make_unique<SaveProgressBar>(view->ProgressIndicator(),
                                                 [this](double v) { ShowBoxLoaderPercent(v); });
    // attachList must run before connectControls, because it swaps each table's selection model
    // and the later connections are made to the new ones.
    attachList(view->Step2ContactNormal(), step2NormalModel_, true);
    attachList(view->Step2ContactDelete(), step2DeletedModel_, true);
    attachList(view->Step3Contacts(), myStep3ContactsModel_, false);
    attachList(view->Step3Days(), myStep3DaysModel_, true);
    attachList(view->Step3Messages(), myStep3MessagesModel_, true);
    // The contact list has no check boxes. This setting replaces attachList's multi-selection, so
    // only one row can be selected.
    view->Step3Contacts()->setSelectionMode(QAbstractItemView::SingleSelection);
    view->Step3Contacts()->setColumnHidden(3, true);
    view->Step3Contacts()->setItemDelegate(new SelectTextCellDelegate(view->Step3Contacts()));
    QHeaderView* contactColumns = view->Step3Contacts()->horizontalHeader();
    contactColumns->setStretchLastSection(false);
    contactColumns->setSectionResizeMode(0, QHeaderView::Stretch);
    // The counts take the room their numbers need; the name has the rest.
    contactColumns->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    contactColumns->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    view->Step3Messages()->horizontalHeader()->resizeSection(1, 160);
    connectControls();
    // From here on the save panel's progress goes to this controller; the destructor undoes it.
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::SavePanel, this);
}

SaveOptionController::~SaveOptionController() {
    ProgressRouter& router = ProgressRouter::sharedInstance();
    // Cleared only if the receiver is still this controller, so a newer one that registered since
    // keeps its place.
    if (router.receiver(ProgressRouter::Bar::SavePanel) == this)
        router.setReceiver(ProgressRouter::Bar::SavePanel, nullptr);
}

void SaveOptionController::attachList(SelectTableView* table, QAbstractItemModel* model, bool checkBoxes) {
    table->setModel(model);
    // The new model refuses changes while the table's ignoreSelect flag is on. The table does not
    // delete the old model, so it is deleted here.
    QItemSelectionModel* old = table->selectionModel();
    table->setSelectionModel(new SaveListSelectionModel(model, table));
    delete old;
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    if (!checkBoxes) return;
    SelectCellDelegate::CellAt cellAt;
    // The delegate gets each row's check box from the model that owns the list. Any other model
    // with check boxes is taken to be the messages model.
    if (model == step2NormalModel_ || model == step2DeletedModel_) {
        auto* list = static_cast<Step2ContactListModel*>(model);
        cellAt = [list](int row) { return list->cellAtRow(row); };
    } else if (model == myStep3DaysModel_) {
        cellAt = [this](int row) { return myStep3DaysModel_->cellAtRow(row); };
    } else {
        cellAt = [this](int row) { return myStep3MessagesModel_->cellAtRow(row); };
    }
    table->setItemDelegate(new SelectCellDelegate(cellAt, table));
    // Column 0 is the 26-point check-box column.
    table->horizontalHeader()->resizeSection(0, 26);
    // The check boxes show the choice; a selected row keeps the list's own colours.
    QPalette palette = table->palette();
    palette.setColor(QPalette::Highlight, palette.color(QPalette::Base));
    palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
    table->setPalette(palette);
}

SaveListSelectionModel* SaveOptionController::selectionOf(SelectTableView* table) const {
    return qobject_cast<SaveListSelectionModel*>(table->selectionModel());
}

bool SaveOptionController::allRowsSelected(SelectTableView* table) const {
    // A table with no model or no rows counts as not all selected.
    const int rows = table->model() ? table->model()->rowCount() : 0;
    const SaveListSelectionModel* selection = selectionOf(table);
    // Compares the number of distinct selected rows with the row count; for example, 5 of 5 is
    // true and 0 of 0 is false.
    return rows > 0 && selection && int(selection->selectedRowNumbers().size()) == rows;
}

void SaveOptionController::connectControls() {
    saveOptionView* v = view_;
    // Both type groups run the same handler, which tells a print from a save by whether the type
    // group is hidden.
    v->RadioBoxFiletype()->setAction([this](int) { RadioBoxFileTypeClick(); });
    v->RadioBoxPrint()->setAction([this](int) { RadioBoxFileTypeClick(); });
    v->mySegmentedControl()->setAction([this] { SegmentedControlClick(); });
    connect(v->NextButton(), &QPushButton::clicked, this, [this] { NextButtonClick(); });
    connect(v->sliderPDFFintSize(), &QSlider::valueChanged, this, [this] { SliderPDFFontSizeChange(); });
    connect(v->Step2ContactNormal(), &QAbstractItemView::clicked, this,
            [this] { Step2ContactNormalClick(); });
    connect(v->Step2ContactDelete(), &QAbstractItemView::clicked, this,
            [this] { Step2ContactDeleteClick(); });
    connect(v->Step2ActionDeleted(), &QPushButton::clicked, this,
            [this] { Step2ContactActionDeleteClick(); });
    connect(v->ButtonStep2ContactNormalSelectAll(), &QPushButton::clicked, this,
            [this] { Step2ContactNormalSelectAllClick(); });
    connect(v->ButtonStep2ContactDeleteSelectAll(), &QPushButton::clicked, this,
            [this] { Step2ContactDeleteSelectAllClick(); });
    connect(v->Step3Contacts(), &QAbstractItemView::clicked, this, [this] { Step3ContactsClick(); });
    connect(v->Step3Days(), &QAbstractItemView::clicked, this, [this] { Step3DaysClick(); });
    connect(v->Step3Messages(), &QAbstractItemView::clicked, this, [this] { Step3MessagesClick(); });
    connect(v->Step3DaysSelectAll(), &QPushButton::clicked, this, [this] { Step3DaysSelectAllClick(); });
    connect(v->Step3MessagesSelectAll(), &QPushButton::clicked, this,
            [this] { Step3MessagesSelectAllClick(); });
    // The days and messages models hear every selection change, including those made in code
    // through selectRows.
    connect(v->Step3Days()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { myStep3DaysModel_->tableViewSelectionDidChange(); });
    connect(v->Step3Messages()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { myStep3MessagesModel_->tableViewSelectionDidChange(); });
    // Every list's check boxes mirror its selection.
    for (SelectTableView* table : {v->Step2ContactNormal(), v->Step2ContactDelete(), v->Step3Days(),
                                   v->Step3Messages(), v->Step3Contacts()})
        connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table->viewport(),
                qOverload<>(&QWidget::update));
}

int SaveOptionController::pdfFontSizeSliderPosition() const { return view_->sliderPDFFintSize()->value(); }

int SaveOptionController::ignoreMMSButtonState() const {
    return view_->ButtonIgnoreMMS()->isChecked() ? 1 : 0;
}

int SaveOptionController::morvaxLogoButtonState() const {
    return view_->ButtonMorvaxLogo()->isChecked() ? 1 : 0;
}

// ---- steps and navigation -------------------------------------------------------------------

void SaveOptionController::openAtStep1(bool print) {
    // The type is set first because ShowBoxStep1 at the end reads it to choose the visible
    // options.
    setCurrentSaveFileType(print ? kPrint : kArchive);
    ButtonMatrix* fileTypes = view_->RadioBoxFiletype();
    // Deselecting first and then selecting row 0 means step 1 always opens on the first type row.
    fileTypes->deselectAllCells();
    fileTypes->selectCellAtRow(0);
    if (QAbstractButton* first = fileTypes->cellAtRow(0))
        first->setText(QStringLiteral("Save to PKRA (.pkra)"));
    fileTypes->update();
    fileTypes->setVisible(!print);
    ButtonMatrix* printGroup = view_->RadioBoxPrint();
    printGroup->setVisible(print);
    if (print) {
        const QPointF origin = saveOptionView::originUnflipped(fileTypes);
        // In print mode, the print group takes the hidden type group's place, 26 points above its
        // bottom edge.
        saveOptionView::setOriginUnflipped(printGroup, {origin.x(), origin.y() + fileTypes->height() - 26});
    }
    view_->mySegmentedControl()->setSelectedSegment(0);
    ShowBoxStep1();
}

void SaveOptionController::RadioBoxFileTypeClick() {
    ButtonMatrix* group = view_->RadioBoxFiletype();
    // A hidden type group means the panel was opened for printing.
    if (group->isHidden()) {
        CurrentSaveFileType_ = kPrint;
    } else {
        const int row = group->selectedRow();
        // Rows 1 to 3 map directly to text, PDF and attachments. Row 0 or no selection (-1) gives
        // the archive.
        CurrentSaveFileType_ = row >= 1 && row <= 3 ? qint64(row) : qint64(kArchive);
    }
    ShowBoxStep1();
}

void SaveOptionController::ShowBoxStep1() {
    saveOptionView* v = view_;
    v->NextButton()->setEnabled(true);
    v->NextButton()->setText(QStringLiteral("Next"));
    v->BoxStep1()->show();
    v->BoxStep2()->hide();
    v->BoxStep3()->hide();
    v->mySegmentedControl()->setEnabled(false, 2);
    // The logo label has different wording for PDF and for print. Other types keep the last text,
    // but the label is hidden for them below.
    if (CurrentSaveFileType_ == kPDF)
        v->TextMorvaxLogo()->setText(QStringLiteral("(Display Pavrondel logo on PDF file)"));
    if (CurrentSaveFileType_ == kPrint) v->TextMorvaxLogo()->setText(QStringLiteral("(Display Pavrondel logo)"));
    for (QWidget* box : {v->BoxStep1(), v->BoxStep2(), v->BoxStep3()})
        saveOptionView::setOriginUnflipped(box, kStepBoxOrigin);
    const qint64 t = CurrentSaveFileType_;
    // Example: text files hide both the MMS option and the page options, while PDF shows both and
    // also the save-to-file group.
    const bool ignoreMMS = t == kArchive || t == kPDF || t == kPrint;
    v->ButtonIgnoreMMS()->setVisible(ignoreMMS);
    v->TextIgnoreMMS()->setVisible(ignoreMMS);
    const bool pageOptions = t == kPDF || t == kPrint;
    for (QWidget* w :
         {static_cast<QWidget*>(v->sliderPDFFintSize()), static_cast<QWidget*>(v->ButtonMorvaxLogo()),
          static_cast<QWidget*>(v->TextMorvaxLogo()), static_cast<QWidget*>(v->textPDFFontSize()),
          static_cast<QWidget*>(v->textPDFFontSize1()), static_cast<QWidget*>(v->textPDFFontSize2()),
          static_cast<QWidget*>(v->textPDFFontSize3()), static_cast<QWidget*>(v->textPDFFontSize4())})
        w->setVisible(pageOptions);
    v->textSaveToFile()->setVisible(t == kPDF);
    v->RadioBoxSaveToFile()->setVisible(t == kPDF);
}

void SaveOptionController::SegmentedControlClick() {
    const int segment = view_->mySegmentedControl()->selectedSegment();
    // Segment 1 starts step 2, segment 2 shows step 3, and any other value shows step 1.
    if (segment == 1) {
        ShowBoxStep2Normal_ThreadStart();
    } else if (segment == 2) {
        ShowBoxStep3();
    } else {
        ShowBoxStep1();
    }
}

void SaveOptionController::NextButtonClick() {
    StepSegmentedControl* steps = view_->mySegmentedControl();
    switch (steps->selectedSegment()) {
        case 0:
            // From step 1, the control moves to segment 1 first, so the segment and the shown box
            // agree.
            steps->setSelectedSegment(1);
            ShowBoxStep2Normal_ThreadStart();
            return;
        case 1:
            if (CurrentSaveFileType_ == kArchive) {
                // The archive holds whole sources: it is written at once, without step 3.
                if (dispatch_) dispatch_->copyMessageToFile(kArchive);
                return;
            }
            steps->setSelectedSegment(2);
            ShowBoxStep3();
            return;
        case 2:
            // Step 3 never dispatches an archive; it is saved from step 2.
            if (CurrentSaveFileType_ == kArchive) return;
            if (CurrentSaveFileType_ == kPrint) {
                if (dispatch_) dispatch_->copyMessageToPrinter_ThreadStart();
            } else if (dispatch_) {
                dispatch_->copyMessageToFile(CurrentSaveFileType_);
            }
            return;
        default:
            return;
    }
}

void SaveOptionController::SliderPDFFontSizeChange() {
    // The value is read where the pages are laid out.
    (void)view_->sliderPDFFintSize()->value();
}

void SaveOptionController::setupRadioBoxMessageSource() {
    const quint64 source = host_->CurrentMessageSourceCopy();
    // Which rows are offered depends on the host's current-source value, and each row's tag comes
    // from the case below. The same title can carry different tags in different cases.
    const quint64 cellType = host_->getCurrentSource();
    const ButtonMatrix::Row messages{QStringLiteral("Messages"), 0};
    const ButtonMatrix::Row whatsApp{QStringLiteral("WhatsApp"), 0};
    const ButtonMatrix::Row business{QStringLiteral("WABusiness"), 0};
    const ButtonMatrix::Row messenger{QStringLiteral("Messenger"), 3};
    QList<ButtonMatrix::Row> rows;
    switch (cellType) {
        case 6:
        case 7:
            rows = {{messages.title, 0}, {whatsApp.title, 1}, {business.title, 2}};
            break;
        case 8: {
            // Three rows only when entries 3, 4 and 5 are all offered. Otherwise one row if entry
            // 6 is offered, else none.
            const std::array<bool, 7> offered = host_->setupiPhoneStyleCheckBoxSource();
            if (offered[3] && offered[4] && offered[5])
                rows = {{messages.title, 4}, {whatsApp.title, 5}, {business.title, 6}};
            else if (offered[6])
                rows = {messenger};
            break;
        }
        case 9: {
            const std::array<bool, 7> offered = host_->setupiPhoneStyleCheckBoxSource();
            // Only the first offered of entries 3, 4 and 5 gets a row.
            if (offered[3])
                rows = {{messages.title, 4}};
            else if (offered[4])
                rows = {{whatsApp.title, 5}};
            else if (offered[5])
                rows = {{business.title, 6}};
            break;
        }
        case 10:
            rows = {messenger};
            break;
        // Any other value leaves the group empty.
        default:
            break;
    }
    ButtonMatrix* group = view_->RadioBoxMessageSource();
    // For the archive, every source row is a ticked check box and Next reads Save, because step 2
    // writes it directly.
    if (CurrentSaveFileType_ == kArchive) {
        view_->NextButton()->setText(QStringLiteral("Save"));
        group->setRows(rows, ButtonMatrix::Kind::CheckBox);
        for (int row = 0; row < group->numberOfRows(); ++row) group->selectCellAtRow(row);
    } else {
        view_->NextButton()->setText(QStringLiteral("Next"));
        group->setRows(rows, ButtonMatrix::Kind::Radio);
        // setRows turned the first radio row on. Clearing it means only a row matching the current
        // source ends up on, or none.
        group->deselectAllCells();
        // Tags pair with the current source: source 5 matches a row tagged 1 or 5, source 3 only
        // tag 3, and any other source matches nothing.
        auto matches = [source](qint64 tag) {
            switch (source) {
                case 0:
                case 4:
                    return tag == 0 || tag == 4;
                case 1:
                case 5:
                    return tag == 1 || tag == 5;
                case 2:
                case 6:
                    return tag == 2 || tag == 6;
                case 3:
                    return tag == 3;
                default:
                    return false;
            }
        };
        for (int row = 0; row < group->numberOfRows(); ++row)
            if (matches(group->tagOfRow(row))) group->selectCellAtRow(row);
    }
    for (int row = 0; row < group->numberOfRows(); ++row) group->cellAtRow(row)->setEnabled(true);
    // A click passes the clicked row's tag to the host.
    group->setAction([this, group](int row) { host_->copyMessageSourceClick(group->tagOfRow(row)); });
    // Drawn now, before the caller goes on (the platform would run its loop for a moment).
    group->repaint();
}

TMessageIndexRecordPtr SaveOptionController::step2RecordAtRow(int row) const {
    const Step2ContactListModel* model = step2ModelInUse();
    // No record when the database type has no step-2 list.
    return model ? model->recordAtRow(row) : nullptr;
}

Step2ContactListModel* SaveOptionController::step2ModelInUse() const {
    // Database type 0 uses the normal list and 1 the deleted list; any other value gives no model.
    // step2ListInUse below follows the same rule.
    switch (host_->CurrentDBTypeMainCopy()) {
        case 0:
            return step2NormalModel_;
        case 1:
            return step2DeletedModel_;
        default:
            return nullptr;
    }
}

SelectTableView* SaveOptionController::step2ListInUse() const {
    switch (host_->CurrentDBTypeMainCopy()) {
        case 0:
            return view_->Step2ContactNormal();
        case 1:
            return view_->Step2ContactDelete();
        default:
            return nullptr;
    }
}

void SaveOptionController::ShowBoxStep3() {
    saveOptionView* v = view_;
    // Any other type, such as the archive, leaves the button's text unchanged.
    if (CurrentSaveFileType_ >= kText && CurrentSaveFileType_ <= kAttachments)
        v->NextButton()->setText(QStringLiteral("Save"));
    else if (CurrentSaveFileType_ == kPrint)
        v->NextButton()->setText(QStringLiteral("Start Print"));
    v->BoxStep1()->hide();
    v->BoxStep2()->hide();
    v->BoxStep3()->hide();
    // The loader is shown and painted at once, before the synchronous work below holds up the
    // event loop.
    ShowBoxLoader(true, true);
    v->repaint();
    SelectTableView* list = step2ListInUse();
    // Without a step-2 list, this step stops here.
    if (!list) return;
    QProgressBar* bar = v->ProgressIndicator();
    bar->setRange(0, 100);
    bar->setValue(0);
    // The step-2 rows chosen decide the step-3 contacts, and each chosen record's stamps are first
    // reset for the current type.
    const QList<int> selected = selectionOf(list)->selectedRowNumbers();
    const qint64 type = CurrentSaveFileType_;
    for (int row : selected)
        if (const TMessageIndexRecordPtr record = step2RecordAtRow(row))
            SaveSelectionStamps::resetForStep3(*record, type);
    myStep3ContactsModel_->setStep2ContactSelectedRowIDs(selected);
    myStep3ContactsModel_->setPreSelectedRowID(0);
    SaveListSelectionModel* contacts = selectionOf(v->Step3Contacts());
    contacts->clearSelection();
    // The first contact, if there is one, is selected before the conversation is read and the days
    // and messages are rebuilt.
    if (myStep3ContactsModel_->rowCount() > 0) contacts->selectRows({0});
    readCurrentConversationIfNeeded();
    myStep3DaysModel_->reload();
    // The days are reloaded and matched to their selection before UpdateStep3Days, and the
    // messages are prepared only after the days are in place.
    myStep3DaysModel_->syncSelectVersionToSelection();
    UpdateStep3Days();
    PrepareMessages();
    myStep3MessagesModel_->syncSelectVersionToSelection(false);
    UpdateStep3Messages();
    // The step box appears, and the loader goes, only once every list has been filled.
    v->BoxStep3()->show();
    ShowBoxLoader(false, true);
}
