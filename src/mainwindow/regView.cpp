/*
 * Builds the right-hand settings panel from fixed-layout frames of labels, checkboxes and
 * segmented controls: option boxes (general, Android, and an iPhone box with two backup-folder
 * cards), a software-update box and a privacy note. showRegView picks the boxes for a mode and
 * reloads the option controls from commonController's store. setBoxesFrameOrigin then stacks
 * whatever is visible from the top and pins the close button to the last box's right edge. The
 * section selector swaps the option boxes, the update box follows the states passed to
 * updateCheckUpdateResult, and links open through a replaceable opener.
 */
#include "mainwindow/regView.h"

#include "iphone/historyModeliTunes.h"
#include "controls/radioSegmentedControl.h"
#include "model/commonController.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

#include <cmath>

// Settings key that, when it holds a value, replaces the default host of the privacy link built in
// privacyDetailsClick.
const QString regView::kPrivacyHostKey = QStringLiteral("CONST_PrivacyPolicyHost");
const QString regView::kDefaultPrivacyHost = QStringLiteral("www.pavrondel.org");

namespace {

// Returns the store's value for key, or fallback when that value is invalid; the option reads
// below use it so an absent key gets its default.
QVariant setting(const QString& key, const QVariant& fallback) {
    const QVariant value = commonController::sharedInstance().getVar(key);
    return value.isValid() ? value : fallback;
}

// The object name scopes the style sheet to frames named regBox, so labels and buttons inside keep
// their own look.
QFrame* makeBox(QWidget* parent, int width, int height) {
    auto* box = new QFrame(parent);
    box->setFrameShape(QFrame::StyledPanel);
    box->setObjectName(QStringLiteral("regBox"));
    box->setStyleSheet(QStringLiteral(
        "QFrame#regBox { background: #f6f6f6; border: 1px solid #d4d4d4; border-radius: 6px; }"));
    box->resize(width, height);
    return box;
}

QLabel* makeLabel(QWidget* parent, const QString& text, int x, int y, int width, qreal size = 11,
                  bool bold = false) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(size);
    font.setBold(bold);
    label->setFont(font);
    // The height is the font's line height plus 4, which leaves room for one line at the chosen
    // size.
    label->setGeometry(x, y, width, QFontMetrics(font).height() + 4);
    return label;
}

radioSegmentedControl* makeSelect(QWidget* parent, const QStringList& labels, int x, int y) {
    auto* select = new radioSegmentedControl(labels, parent);
    select->move(x, y);
    return select;
}

QCheckBox* makeCheckbox(QWidget* parent, int x, int y, int width) {
    auto* box = new QCheckBox(parent);
    box->setGeometry(x, y, width, 20);
    return box;
}

// A segment that is neither of the choices shows the first one as chosen.
int shownSegment(const radioSegmentedControl* control) {
    const int selected = control->selectedSegment();
    // Three segments keep 1 or 2 and show any other value, such as 5, as segment 0; two segments
    // keep only 1.
    if (control->segmentCount() == 3) return (selected == 1 || selected == 2) ? selected : 0;
    return selected == 1 ? 1 : 0;
}

}  // namespace

// Every box is built up front at a fixed size; only some get an x here, because
// setBoxesFrameOrigin sets all vertical positions and gives the Android and iOS boxes the common
// box's x.
regView::regView(QWidget* parent) : rightPanelView(parent) {
    optionsSelect_ = new radioSegmentedControl({QStringLiteral("General"), QStringLiteral("Android")}, this);
    optionsSelect_->setImageSize(14);
    optionsSelect_->resize(optionsSelect_->sizeHint().width() + 20, 26);
    optionsSelect_->move(24, 30);
    box4Common_ = makeBox(this, 640, 250);
    box4Common_->move(24, 0);
    box4Android_ = makeBox(this, 640, 120);
    box4iOS_ = makeBox(this, 640, 250);
    box1_ = makeBox(this, 640, 200);
    box1_->move(24, 0);
    box6_ = makeBox(this, 640, 290);
    box6_->move(24, 0);
    // Each build step fills one of the frames made above, so the frames must exist first.
    buildCommonBox();
    buildAndroidBox();
    buildiOSBox();
    buildUpdateBox();
    buildPrivacyBox();

    buttonClose_ = new QToolButton(this);
    buttonClose_->setText(QStringLiteral("\u2715"));
    buttonClose_->setAutoRaise(true);
    buttonClose_->resize(20, 20);
    buttonClose_->setToolTip(QStringLiteral("Close"));
    connect(buttonClose_, &QToolButton::clicked, this, &regView::closeClicked);
    // Escape closes the panel as its button does, while the panel is on screen and can close.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // This tests the close button's own hidden flag, which setCloseButtonShown sets, so a
        // panel that hides its close button cannot be closed with Escape.
        if (isVisible() && !buttonClose_->isHidden()) buttonClose_->click();
    });
    connect(optionsSelect_, &radioSegmentedControl::actionSent, this, &regView::optionsSelectClick);
    connect(privacyDetails_, &QPushButton::clicked, this, &regView::privacyDetailsClick);
    // The privacy Close clicks the corner button, so both end in closeClicked.
    connect(privacyClose_, &QPushButton::clicked, buttonClose_, &QToolButton::click);
    connect(infoButton_, &QPushButton::clicked, this, &regView::downloadNewVersionClick);

    // This is the default opener. privacyDetailsClick and downloadNewVersionClick open links only
    // through it and do nothing while it is empty.
    urlOpener_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // Everything starts hidden; showRegView decides what appears.
    for (QWidget* box : {box4Common_, box4Android_, box4iOS_, box1_, box6_}) box->hide();
    optionsSelect_->hide();
    // The update area starts in state 1: checking label and busy bar shown, with no title, text or
    // Download button.
    updateCheckUpdateResult(1, std::nullopt, std::nullopt);
}

// The date and contact selectors are left unset here, because showRegView sets them from the
// stored values through refreshInfoControl.
void regView::buildCommonBox() {
    QWidget* box = box4Common_;
    const QStringList themes = {QStringLiteral("Automatic"), QStringLiteral("Classic"),
                                QStringLiteral("Modern")};
    makeLabel(box, QStringLiteral("Messages theme:"), 20, 18, 200);
    iOSSMSThemeSelect_ = makeSelect(box, themes, 220, 14);
    makeLabel(box, QStringLiteral("iPhone WhatsApp theme:"), 20, 52, 200);
    iOSWhatsAppThemeSelect_ = makeSelect(box, themes, 220, 48);
    showDateInfo_ = makeCheckbox(box, 20, 88, 350);
    dateInfoSelect_ = makeSelect(box, {QStringLiteral("Long"), QStringLiteral("Short")}, 380, 84);
    showSenderInfo_ = makeCheckbox(box, 20, 122, 350);
    senderInfoSelect_ = makeSelect(box, {QStringLiteral("Long"), QStringLiteral("Short")}, 380, 118);
    makeLabel(box, QStringLiteral("Group conversations by:"), 20, 160, 200);
    threadUnderSelect_ = makeSelect(
        box, {QStringLiteral("Automatic"), QStringLiteral("Contact"), QStringLiteral("Conversation")}, 220,
        156);
    checkboxIgnoreAllMMS_ = makeCheckbox(box, 20, 200, 400);
    // The three-way selectors start on Automatic, segment 0.
    for (radioSegmentedControl* select : {iOSSMSThemeSelect_, iOSWhatsAppThemeSelect_, threadUnderSelect_})
        select->setSelectedSegment(0);
}

void regView::buildAndroidBox() {
    QWidget* box = box4Android_;
    makeLabel(box, QStringLiteral("Android WhatsApp theme:"), 20, 22, 200);
    androidWhatsAppThemeSelect_ = makeSelect(
        box, {QStringLiteral("Automatic"), QStringLiteral("Classic"), QStringLiteral("Modern")}, 220, 18);
    androidWhatsAppThemeSelect_->setSelectedSegment(0);
}

void regView::buildiOSBox() {
    QWidget* box = box4iOS_;
    checkboxReadDeletedMessage_ = makeCheckbox(box, 20, 16, 560);
    makeLabel(box, QStringLiteral("Backup mode:"), 20, 52, 120);
    backupModeSelect_ =
        makeSelect(box, {QStringLiteral("Fast Backup"), QStringLiteral("Full Backup")}, 220, 48);

    // Two folder cards share the iPhone box and only one is shown at a time, the full one hidden
    // at first; setBoxesFrameOrigin centres both under the backup-mode control.
    boxBackupModeFast_ = makeBox(box, 590, 140);
    textCustomizeFastBackup1Key_ = makeLabel(boxBackupModeFast_, QStringLiteral("Folder:"), 14, 14, 80);
    // A flat button serves as the folder link; styleFolderLink gives it its text and link look.
    textCustomizeFastBackup1Value_ = new QPushButton(boxBackupModeFast_);
    textCustomizeFastBackup1Value_->setFlat(true);
    textCustomizeFastBackup1Value_->setGeometry(90, 12, 340, 22);
    buttonCustomizeBackupDirFastBackup_ = new QPushButton(QStringLiteral("Change..."), boxBackupModeFast_);
    buttonCustomizeBackupDirFastBackup_->setGeometry(496, 12, 80, 24);
    textCustomizeFastBackup2Key_ = makeLabel(boxBackupModeFast_, QString(), 14, 50, 120);
    textCustomizeFastBackup2Value1_ = makeLabel(boxBackupModeFast_, QString(), 14, 72, 560);
    textCustomizeFastBackup2Value2_ = makeLabel(boxBackupModeFast_, QString(), 14, 94, 560);

    boxBackupModeFull_ = makeBox(box, 590, 160);
    checkboxCustomizeBackupDirFullBackup_ = makeCheckbox(boxBackupModeFull_, 14, 12, 300);
    textCustomizeFullBackup1Key_ = makeLabel(boxBackupModeFull_, QStringLiteral("Folder:"), 14, 42, 80);
    textCustomizeFullBackup1Value_ = new QPushButton(boxBackupModeFull_);
    textCustomizeFullBackup1Value_->setFlat(true);
    textCustomizeFullBackup1Value_->setGeometry(64, 40, 340, 22);
    buttonCustomizeBackupDirFullBackup_ = new QPushButton(QStringLiteral("Change..."), boxBackupModeFull_);
    buttonCustomizeBackupDirFullBackup_->setGeometry(496, 40, 80, 24);
    textCustomizeFullBackup2Key_ = makeLabel(boxBackupModeFull_, QString(), 14, 76, 120);
    textCustomizeFullBackup2Value1_ = makeLabel(boxBackupModeFull_, QString(), 14, 98, 560);
    textCustomizeFullBackup2Value2_ = makeLabel(boxBackupModeFull_, QString(), 14, 120, 560);
    boxBackupModeFull_->hide();
}

void regView::buildUpdateBox() {
    QWidget* box = box1_;
    makeLabel(box, QStringLiteral("Software Update"), 20, 14, 400, 13, true);
    checkForUpdate_ = makeLabel(box, QStringLiteral("Checking for a newer version..."), 50, 52, 400);
    // The bar sits left of the checking label, and updateCheckUpdateResult switches it between
    // busy and hidden.
    loadPageProgressIndicator_ = new QProgressBar(box);
    loadPageProgressIndicator_->setGeometry(20, 54, 20, 14);
    loadPageProgressIndicator_->setTextVisible(false);
    infoTitle_ = makeLabel(box, QString(), 20, 50, 520, 12, true);
    infoContent_ = makeLabel(box, QString(), 20, 78, 520);
    infoContent_->setWordWrap(true);
    infoContent_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    infoContent_->resize(520, 70);
    infoButton_ = new QPushButton(QStringLiteral("Download"), box);
    infoButton_->setGeometry(20, 156, 110, 28);
}

void regView::buildPrivacyBox() {
    QWidget* box = box6_;
    auto* icon = new QLabel(box);
    icon->setPixmap(QPixmap::fromImage(commonController::sharedInstance()
                                           .getResourceByName(QStringLiteral("pkrv"), QStringLiteral("png"))
                                           .scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    icon->setGeometry(20, 18, 48, 48);
    makeLabel(box, QStringLiteral("Privacy Note"), 84, 20, 400, 13, true);
    QLabel* text = makeLabel(
        box,
        QStringLiteral(
            "Pavrondel reads your conversations on this computer only. Messages, contacts and "
            "attachments are never sent anywhere: backups, archives and the files a phone hands "
            "over stay in your own folders.\n\nThe only request the program makes on its own is the "
            "check for a newer version, which carries the program's version and basic facts about "
            "this computer, and no personal data."),
        84, 48, 520);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->resize(520, 190);
    privacyDetails_ = new QPushButton(QStringLiteral("Details..."), box);
    privacyDetails_->setGeometry(84, 244, 100, 28);
    // The note's own way out, beside its details: the corner cross is easy to miss.
    privacyClose_ = new QPushButton(QStringLiteral("Close"), box);
    privacyClose_->setGeometry(192, 244, 100, 28);
}

// Both ways out are hidden or shown together, and the Escape shortcut follows the same choice
// because it checks the corner button.
void regView::setCloseButtonShown(bool shown) {
    buttonClose_->setVisible(shown);
    privacyClose_->setVisible(shown);
}

void regView::styleOptionTitle(QCheckBox* box, const QString& title) {
    // A button title's "&" marks a shortcut; doubled it shows as itself.
    box->setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    QFont font = box->font();
    font.setPointSizeF(11);
    box->setFont(font);
    QPalette palette = box->palette();
    palette.setColor(QPalette::WindowText, QColor(0x6e, 0x6e, 0x73));
    box->setPalette(palette);
}

// Makes a flat button into a bold, underlined blue link with left-aligned text; the style sheet
// drops the button border.
void regView::styleFolderLink(QPushButton* link, const QString& text) {
    link->setText(text);
    QFont font = link->font();
    font.setPointSizeF(11);
    font.setBold(true);
    font.setUnderline(true);
    link->setFont(font);
    link->setStyleSheet(QStringLiteral("QPushButton { color: #0a64d6; text-align: left; border: none; }"));
}

// Mode 4 shows the general options with the section selector, 3 the update box and 5 the privacy
// note. Any other mode leaves the boxes as they were and only hides the selector. The panel fills
// the parent's area right of x 280.
void regView::showRegView(qint64 mode) {
    mode_ = mode;
    if (QWidget* parent = parentWidget()) setGeometry(280, 0, parent->width() - 280, parent->height());
    optionsSelect_->hide();
    if (mode == 4) {
        optionsSelect_->show();
        box4Common_->show();
        for (QWidget* box : {box4iOS_, box4Android_, box1_, box6_}) box->hide();
    } else if (mode == 3) {
        for (QWidget* box : {box4Common_, box4iOS_, box4Android_, box6_}) box->hide();
        box1_->show();
    } else if (mode == 5) {
        for (QWidget* box : {box4Common_, box4iOS_, box4Android_, box1_}) box->hide();
        box6_->show();
    }
    // When any option box is on screen, the selector goes back to General and every control is
    // reloaded, so each one shows the stored value again.
    if (!box4Common_->isHidden() || !box4Android_->isHidden() || !box4iOS_->isHidden()) {
        optionsSelect_->setSelectedSegment(0);
        setiOSSMSThemeSelectImage();
        setiOSWhatsAppThemeSelectImage();
        setAndroidWhatsAppThemeSelectImage();
        styleOptionTitle(showDateInfo_, QStringLiteral("Display Date Field on every message"));
        styleOptionTitle(showSenderInfo_, QStringLiteral("Display Contact Info on every message"));
        styleOptionTitle(checkboxIgnoreAllMMS_, QStringLiteral("Ignore MMS when loading messages"));
        refreshInfoControl(QStringLiteral("NSNumber_SHOWINFO_DATE"), showDateInfo_, dateInfoSelect_);
        setDateInfoSelectImage();
        refreshInfoControl(QStringLiteral("NSNumber_SHOWINFO_SENDER"), showSenderInfo_, senderInfoSelect_);
        setSenderInfoSelectImage();
        setBackupModeSelectImage();
        setThreadUnderSelectImage();
    }
    setBoxesFrameOrigin();
}

// A stored 2 checks the box and selects Long (segment 0), and a stored 1 checks it and selects
// Short (segment 1). Any other value, such as 0, unchecks the box and hides the selector. An
// absent key counts as 2.
void regView::refreshInfoControl(const QString& key, QCheckBox* box, radioSegmentedControl* select) {
    const qint64 value = setting(key, 2).toLongLong();
    if (value == 2 || value == 1) {
        box->setChecked(true);
        select->show();
        select->setSelectedSegment(value == 2 ? 0 : 1);
    } else {
        box->setChecked(false);
        select->hide();
    }
}

// Stacks the visible boxes from y 30 downwards in the order selector, options, update, privacy,
// then places the close button at the top right of the last one placed.
void regView::setBoxesFrameOrigin() {
    // The second segment's label and both segment icons are set again on every layout pass.
    optionsSelect_->setLabel(QStringLiteral("Android"), 1);
    const QString symbols[2] = {QStringLiteral("gearshape"), QStringLiteral("iphone")};
    for (int i = 0; i < 2; ++i)
        optionsSelect_->setImage(
            commonController::sharedInstance().getResourceByName(symbols[i], 28, 28, QStringLiteral("svg")),
            i);
    int y = 30;
    QRect last;
    if (!optionsSelect_->isHidden()) {
        optionsSelect_->move(optionsSelect_->x(), y);
        // The options box overlaps the selector's bottom by 4 points.
        y = optionsSelect_->y() + optionsSelect_->height() - 4;
    }
    if (!box4Common_->isHidden() || !box4Android_->isHidden() || !box4iOS_->isHidden()) {
        // The three option boxes sit at one spot, over each other, at the common box's x.
        box4Common_->setGeometry(box4Common_->x(), y, box4Common_->width(), box4Common_->height());
        box4iOS_->setGeometry(box4Common_->x(), y, box4iOS_->width(), box4iOS_->height());
        box4Android_->setGeometry(box4Common_->x(), y, box4iOS_->width(), box4Android_->height());
        for (QFrame* folderBox : {boxBackupModeFast_, boxBackupModeFull_}) {
            // For example, with the control 200 wide at x 220, a 590-wide card goes to 220 - (590
            // - 200) / 2 = 25.
            const double x = backupModeSelect_->x() - (folderBox->width() - backupModeSelect_->width()) / 2.0;
            // Below the mode control, overlapping it by 4 points.
            folderBox->move(int(std::round(x)), backupModeSelect_->y() + backupModeSelect_->height() - 4);
        }
        // The iOS box's rectangle stands for all three option boxes: they share x and the 640
        // width, so the close button gets the same edge, and the next box goes below the iOS box's
        // 250-point height.
        last = box4iOS_->geometry();
        y = box4iOS_->y() + box4iOS_->height();
    }
    if (!box1_->isHidden()) {
        box1_->show();
        box1_->move(box1_->x(), y);
        last = box1_->geometry();
        y = box1_->y() + box1_->height();
    }
    if (!box6_->isHidden()) {
        box6_->move(box6_->x(), y);
        last = box6_->geometry();
    }
    // The button goes 30 points in from the right edge of the last box placed, at y 10. With no
    // box shown, last stays an empty rectangle and the button lands at x -30. raise keeps it above
    // the boxes.
    buttonClose_->move(last.x() + last.width() - 30, 10);
    buttonClose_->raise();
}

// Segment 0 shows the general box and any other segment the Android box; the Android branch leaves
// the iOS box as it is.
void regView::optionsSelectClick() {
    if (optionsSelect_->selectedSegment() == 0) {
        box4Common_->show();
        box4Android_->hide();
        box4iOS_->hide();
    } else {
        box4Common_->hide();
        box4Android_->show();
    }
    // The deleted-message and backup-mode controls are refreshed only while the iOS box is on
    // screen.
    if (box4iOS_->isHidden()) return;
    styleOptionTitle(checkboxReadDeletedMessage_,
                     QStringLiteral("Retrieve Deleted Messages in iPhones & iPhone backups"));
    checkboxReadDeletedMessage_->setChecked(
        setting(QStringLiteral("NSNumber_READ_DELETEDMESSAGE"), true).toBool());
    // A stored "0" means Full Backup (segment 1); any other text, or no value (default "1"), means
    // Fast Backup.
    const bool full =
        setting(QStringLiteral("CONST_BACKUPMODE"), QStringLiteral("1")).toString() == QLatin1String("0");
    backupModeSelect_->setSelectedSegment(full ? 1 : 0);
    if (full)
        showCustomizeFullBackup(false);
    else
        showCustomizeFastBackup(false);
}

// Builds an https link to /privacypolicy.html on the stored host or the default one; a URL that
// comes out invalid, for example from a host setHost rejects, opens nothing.
void regView::privacyDetailsClick() {
    const QString host = setting(kPrivacyHostKey, kDefaultPrivacyHost).toString();
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(QStringLiteral("/privacypolicy.html"));
    if (url.isValid() && urlOpener_) urlOpener_(url);
}

// Shows the fast card with the stored folder, its Change button and the fixed description lines.
void regView::showCustomizeFastBackup(bool) {
    boxBackupModeFast_->show();
    boxBackupModeFull_->hide();
    QString folder = setting(QStringLiteral("CONST_FastBackupDir"), QString()).toString();
    // A 50-character path shows as its first 44 characters plus "...", 47 in all; the stored value
    // is unchanged.
    if (folder.size() > 44) folder = folder.left(44) + QStringLiteral("...");
    styleFolderLink(textCustomizeFastBackup1Value_, folder);
    buttonCustomizeBackupDirFastBackup_->show();
    textCustomizeFastBackup2Key_->setText(QStringLiteral("Description:"));
    textCustomizeFastBackup2Value1_->setText(
        QStringLiteral("1. Fast Backup mode only backups message related files from iDevice"));
    textCustomizeFastBackup2Value2_->setText(
        QStringLiteral("2. Fast backup can't be used for restore iDevice"));
}

// First unchecks the box and hides Change, then branches on the link state (default 1). State 0 is
// a custom folder with Change shown. States 1 and 2 are the default folder, with box and button
// following flag. State 3 is an unreachable custom folder, checked but without Change.
void regView::showCustomizeFullBackup(bool flag) {
    boxBackupModeFull_->show();
    boxBackupModeFast_->hide();
    styleOptionTitle(checkboxCustomizeBackupDirFullBackup_,
                     QStringLiteral("Customize iPhone Backup Location"));
    checkboxCustomizeBackupDirFullBackup_->setChecked(false);
    buttonCustomizeBackupDirFullBackup_->hide();
    const qint64 state = setting(QStringLiteral("CONST_iTunesBackupSymLinkStatus"), 1).toLongLong();
    const QString target =
        setting(QStringLiteral("CONST_iTunesBackupSymLinkTargetDir"), QString()).toString();
    QString folder;
    if (state == 0) {
        checkboxCustomizeBackupDirFullBackup_->setChecked(true);
        buttonCustomizeBackupDirFullBackup_->show();
        folder = target;
        textCustomizeFullBackup2Key_->setText(QStringLiteral("Description:"));
        textCustomizeFullBackup2Value1_->setText(
            QStringLiteral("1. Your iPhone backups are now in a customized folder"));
    } else if (state == 1 || state == 2) {
        checkboxCustomizeBackupDirFullBackup_->setChecked(flag);
        buttonCustomizeBackupDirFullBackup_->setVisible(flag);
        folder = historyModeliTunes::deviceBackupFolder();
        textCustomizeFullBackup2Key_->setText(QStringLiteral("Description:"));
        textCustomizeFullBackup2Value1_->setText(
            QStringLiteral("1. Your iPhone backups are now in the default folder"));
    } else if (state == 3) {
        checkboxCustomizeBackupDirFullBackup_->setChecked(true);
        folder = target;
        textCustomizeFullBackup2Key_->setText(QStringLiteral("Warning:"));
        textCustomizeFullBackup2Value1_->setText(
            QStringLiteral("1. Your customized iPhone backup location is not accessible"));
    } else {
        textCustomizeFullBackup1Value_->setText(QString());
        return;
    }
    textCustomizeFullBackup2Value2_->setText(
        QStringLiteral("2. A full backup can be used to restore the iPhone"));
    styleFolderLink(textCustomizeFullBackup1Value_, folder);
}

// Puts the blue dot on the segment shownSegment picks and the empty dot on the rest; both images
// are fetched again on each call.
void regView::setRadioImages(radioSegmentedControl* control) {
    auto& store = commonController::sharedInstance();
    const QImage blue = store.getResourceByName(QStringLiteral("bluedot"), QStringLiteral("png"));
    const QImage none = store.getResourceByName(QStringLiteral("nulldot"), QStringLiteral("png"));
    const int chosen = shownSegment(control);
    for (int i = 0; i < control->segmentCount(); ++i) control->setImage(i == chosen ? blue : none, i);
}

void regView::setiOSSMSThemeSelectImage() { setRadioImages(iOSSMSThemeSelect_); }
void regView::setiOSWhatsAppThemeSelectImage() { setRadioImages(iOSWhatsAppThemeSelect_); }
void regView::setAndroidWhatsAppThemeSelectImage() { setRadioImages(androidWhatsAppThemeSelect_); }
void regView::setThreadUnderSelectImage() { setRadioImages(threadUnderSelect_); }
void regView::setDateInfoSelectImage() { setRadioImages(dateInfoSelect_); }
void regView::setSenderInfoSelectImage() { setRadioImages(senderInfoSelect_); }
void regView::setBackupModeSelectImage() { setRadioImages(backupModeSelect_); }

// State 1 is checking: title, text and Download hidden, checking label and busy bar shown. State 2
// shows title, text and Download, and state 3 title and text only; both hide the label and bar.
// Any other state shows all of them. A missing title or content keeps the earlier text.
void regView::updateCheckUpdateResult(qint32 state, const std::optional<QString>& title,
                                      const std::optional<QString>& content) {
    checkUpdateState_ = state;
    const bool buttonShown = state != 1 && state != 3;
    infoButton_->setVisible(buttonShown);
    if (title) infoTitle_->setText(*title);
    if (content)
        infoContent_->setText(QString(*content).replace(QStringLiteral("<br/>"), QStringLiteral("\r\n")));
    infoTitle_->setVisible(state != 1);
    infoContent_->setVisible(state != 1);
    infoButton_->setVisible(buttonShown);
    checkForUpdate_->setVisible(state != 2 && state != 3);
    // A range of 0 to 0 makes the bar an indeterminate busy indicator; 0 to 1 stops that before
    // the bar is hidden.
    if (state == 2 || state == 3) {
        loadPageProgressIndicator_->setRange(0, 1);
        loadPageProgressIndicator_->hide();
    } else {
        loadPageProgressIndicator_->setRange(0, 0);
        loadPageProgressIndicator_->show();
    }
}

void regView::showCheckUpdateResult() {
    // Only while the link waits for a phone: a connected phone's view is not taken away.
    if (connectionStatus_ && connectionStatus_() == 1 && showRegView_) showRegView_(3);
}

void regView::downloadNewVersionClick() {
    // The address is read from the store at click time; a missing or empty value opens nothing, as
    // does a missing opener.
    const QString address =
        commonController::sharedInstance().getVar(QStringLiteral("CheckUpdateAppURL")).toString();
    if (!address.isEmpty() && urlOpener_) urlOpener_(QUrl(address));
}

// Paints only a near-white background; the boxes draw themselves over it.
void regView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xfb, 0xfb, 0xfb));
}
