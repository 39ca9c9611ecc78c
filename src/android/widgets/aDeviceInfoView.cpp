/*
 * Builds the Android connection guide as one widget with two modes. Mode 3 shows the connected
 * phone's facts and the transfer progress. Any other mode shows the app install choice, the
 * connection choice (same network or hotspot) and a four-field connection code. One steps panel is
 * moved between the two modes' layouts by placeSteps, and pages through the steps of series() on a
 * QTimer. Progress calls from ProgressRouter pass through SectionedProgress into Bar, which fills
 * the bar and redraws the loader text. Alerts go to alert_ when it is set, otherwise into message
 * boxes.
 */
#include "android/widgets/aDeviceInfoView.h"

#include "android/aDeviceConnectionCode.h"
#include "android/androidController.h"
#include "model/ProgressBarTarget.h"
#include "model/ProgressRouter.h"
#include "model/commonController.h"
#include "platform/Dispatch.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Metrics and texts of the guide in one place.
struct GuideStyle {
    // The fixed width of the connected-mode box.
    static constexpr int kBoxWidth = 560;
    static constexpr int kStepsImageWidth = 300;
    static constexpr int kStepsImageHeight = 200;
    static constexpr int kOptionIcon = 28;
    // The width of each of the four connection-code fields.
    static constexpr int kCodeFieldWidth = 52;
};

// The note showInstallType shows for install type 1; kDownloadNote covers every other type.
const char* const kAppStoreNote = "Search \"Ossmerick\" in \"Galaxy Store\" on your phone or scan QR code";
const char* const kDownloadNote = "Download APK using the link below or scan QR code on your phone";

// Every guide frame starts as a styled panel; callers that want no border reset it to NoFrame.
QFrame* box(QWidget* parent, const char* name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

QLabel* label(QWidget* parent, const char* name, const QString& text = {}) {
    auto* field = new QLabel(text, parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setWordWrap(true);
    return field;
}

// Renders the resource ":/images/<name>.svg" into a transparent size-by-size square, scaled to
// fill it. A missing file leaves the square transparent.
QPixmap svgPixmap(const QString& name, int size) {
    QSvgRenderer renderer(QStringLiteral(":/images/") + name + QStringLiteral(".svg"));
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // The painter is ended before the image is copied into a pixmap.
    painter.end();
    return QPixmap::fromImage(image);
}

// A null image from getResourceByName gives a null pixmap, so the icon or picture shows empty.
QPixmap bundlePng(const QString& name) {
    return QPixmap::fromImage(commonController::sharedInstance().getResourceByName(name, QStringLiteral("png")));
}

// Trims tabs from the end or appends tabs numbered from one. For example, going from 1 to 6 keeps
// the first tab and adds " 2 " through " 6 ".
void setSegments(QTabBar* bar, int count) {
    while (bar->count() > count) bar->removeTab(bar->count() - 1);
    while (bar->count() < count) bar->addTab(QStringLiteral(" %1 ").arg(bar->count() + 1));
}

}  // namespace

// The guide's own bar: a value is taken only when it rises, and each taken value redraws
// the transfer text.
class aDeviceInfoView::Bar : public ProgressBarTarget {
public:
    explicit Bar(aDeviceInfoView& view) : view_(view) {}
    bool setProgress(double value) override {
        QProgressBar* bar = view_.progressIndicatorConnected_;
        // Only rising values pass, and equal or lower ones return false. The bar stores an int, so
        // 42.3 then 42.8 are both taken, and the text still reads 42%.
        if (value <= bar->value()) return false;
        bar->setValue(int(value));
        view_.ShowBoxLoaderPercent(value);
        return true;
    }
    // Switches the bar from the busy state of range 0..0 to a 0..100 scale.
    void initProgress() override {
        QProgressBar* bar = view_.progressIndicatorConnected_;
        bar->setRange(0, 100);
        bar->setValue(0);
    }

private:
    aDeviceInfoView& view_;
};

// progress_ reports into bar_, which holds this view by reference; both live exactly as long as
// the view.
aDeviceInfoView::aDeviceInfoView(QWidget* parent)
    : QWidget(parent),
      bar_(std::make_unique<Bar>(*this)),
      progress_(bar_.get(), SectionedProgress::Kinds::ProportionalOnly) {
    setObjectName(QStringLiteral("aDeviceInfoView"));
    buildViews();
    // Registers as the AndroidGuide progress receiver. The destructor clears it only while it
    // still points here, so a newer view's registration stays.
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::AndroidGuide, this);
}

aDeviceInfoView::~aDeviceInfoView() {
    if (ProgressRouter::sharedInstance().receiver(ProgressRouter::Bar::AndroidGuide) == this)
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::AndroidGuide, nullptr);
}

// A link_ set on the view takes precedence over the shared controller.
androidController& aDeviceInfoView::link() const { return link_ ? *link_ : androidController::sharedInstance(); }

// Called once from the constructor. The root layout holds the waiting box and the connected box;
// the steps box belongs to neither until placeSteps puts it in a slot.
void aDeviceInfoView::buildViews() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 10, 0, 0);

    // ---- mode 2: waiting -------------------------------------------------------------------
    boxAdeviceWaiting_ = box(this, "boxAdeviceWaiting");
    boxAdeviceWaiting_->setFrameShape(QFrame::NoFrame);
    auto* waitingLayout = new QVBoxLayout(boxAdeviceWaiting_);
    waitingLayout->setContentsMargins(0, 0, 0, 0);
    boxAdeviceWaitingScrollView_ = new QScrollArea(boxAdeviceWaiting_);
    boxAdeviceWaitingScrollView_->setObjectName(QStringLiteral("boxAdeviceWaitingScrollView"));
    boxAdeviceWaitingScrollView_->setWidgetResizable(true);
    boxAdeviceWaitingScrollView_->setFrameShape(QFrame::NoFrame);
    // The vertical scroll bar always shows, so the content width does not jump when the guide
    // grows.
    boxAdeviceWaitingScrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    boxAdeviceWaitingScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    waitingLayout->addWidget(boxAdeviceWaitingScrollView_);
    boxAdeviceWaitingInnder_ = new QWidget;
    boxAdeviceWaitingInnder_->setObjectName(QStringLiteral("boxAdeviceWaitingInnder"));
    boxAdeviceWaitingScrollView_->setWidget(boxAdeviceWaitingInnder_);
    auto* inner = new QVBoxLayout(boxAdeviceWaitingInnder_);
    inner->setContentsMargins(10, 8, 10, 8);

    installSegmentdControl_ = new QTabBar(boxAdeviceWaitingInnder_);
    installSegmentdControl_->setObjectName(QStringLiteral("installSegmentdControl"));
    installSegmentdControl_->addTab(QStringLiteral("Download"));
    installSegmentdControl_->addTab(QStringLiteral("Galaxy Store"));
    installSegmentdControl_->setExpanding(false);
    inner->addWidget(installSegmentdControl_, 0, Qt::AlignHCenter);
    // tabBarClicked reports the pressed tab before the bar switches, so the index is set first for
    // the handler to read; -1 means no tab was hit.
    connect(installSegmentdControl_, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index < 0) return;
        installSegmentdControl_->setCurrentIndex(index);
        installSegmentedControlClick();
    });

    installBox_ = box(boxAdeviceWaitingInnder_, "installBox");
    auto* installLayout = new QHBoxLayout(installBox_);
    installTypeImage_ = new QPushButton(installBox_);
    installTypeImage_->setObjectName(QStringLiteral("installTypeImage"));
    installTypeImage_->setFlat(true);
    installTypeImage_->setIconSize(QSize(96, 96));
    installTypeImage_->setFixedSize(104, 104);
    connect(installTypeImage_, &QPushButton::clicked, this, [this] { installTypeImageClick(); });
    installLayout->addWidget(installTypeImage_);
    auto* installTexts = new QVBoxLayout;
    textFieldInstallNote1_ = label(installBox_, "textFieldInstallNote1");
    buttonInstallNote2_ = new QPushButton(installBox_);
    buttonInstallNote2_->setObjectName(QStringLiteral("buttonInstallNote2"));
    buttonInstallNote2_->setFlat(true);
    buttonInstallNote2_->setCursor(Qt::PointingHandCursor);
    QFont linkFont = buttonInstallNote2_->font();
    linkFont.setPixelSize(11);
    linkFont.setUnderline(true);
    buttonInstallNote2_->setFont(linkFont);
    buttonInstallNote2_->setStyleSheet(QStringLiteral("color: #0a60ff; text-align: left; border: none;"));
    connect(buttonInstallNote2_, &QPushButton::clicked, this, [this] { buttonInstallNote2Click(); });
    installTexts->addWidget(textFieldInstallNote1_);
    installTexts->addWidget(buttonInstallNote2_);
    installTexts->addStretch();
    installLayout->addLayout(installTexts, 1);
    inner->addWidget(installBox_);

    optionsSegmentdControl_ = new QTabBar(boxAdeviceWaitingInnder_);
    optionsSegmentdControl_->setObjectName(QStringLiteral("optionsSegmentdControl"));
    optionsSegmentdControl_->addTab(QStringLiteral("Same Wi-Fi Network"));
    optionsSegmentdControl_->addTab(QStringLiteral("Phone Hotspot"));
    optionsSegmentdControl_->setExpanding(false);
    inner->addWidget(optionsSegmentdControl_, 0, Qt::AlignHCenter);
    connect(optionsSegmentdControl_, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index < 0) return;
        optionsSegmentdControl_->setCurrentIndex(index);
        optionsSegmentedControlClick();
    });

    // Each option is a frame with an icon and text, added to the inner layout; the icon label is
    // written back through the reference.
    auto makeOption = [&](const char* name, const char* text, QLabel*& image) {
        QFrame* option = box(boxAdeviceWaitingInnder_, name);
        auto* layout = new QVBoxLayout(option);
        auto* head = new QHBoxLayout;
        image = new QLabel(option);
        image->setFixedSize(GuideStyle::kOptionIcon, GuideStyle::kOptionIcon);
        head->addWidget(image);
        head->addWidget(label(option, "optionText", QString::fromLatin1(text)), 1);
        layout->addLayout(head);
        inner->addWidget(option);
        return option;
    };
    optionWifiBox_ = makeOption("optionWifiBox", "Connect your phone and this computer to the same Wi-Fi network.",
                                optionWifiImage_);
    optionHotspotBox_ = makeOption(
        "optionHotspotBox", "Turn on your phone's hotspot and connect this computer to it.", optionHotspotImage_);

    // The code box starts inside the Wi-Fi option; later addWidget calls move it between the two
    // option frames.
    connectionCodeBox_ = box(optionWifiBox_, "connectionCodeBox");
    connectionCodeBox_->setFrameShape(QFrame::NoFrame);
    auto* codeLayout = new QVBoxLayout(connectionCodeBox_);
    textFieldConnectedTitle_ = label(connectionCodeBox_, "textFieldConnectedTitle", QStringLiteral(" WLAN Connection Code:"));
    codeLayout->addWidget(textFieldConnectedTitle_);
    auto* fieldsRow = new QHBoxLayout;
    // The fields are passed to controlTextDidChange by 1-based number.
    for (int i = 0; i < 4; ++i) {
        codeFields_[i] = new QLineEdit(connectionCodeBox_);
        codeFields_[i]->setObjectName(QStringLiteral("textFieldConnectCode%1").arg(i + 1));
        codeFields_[i]->setFixedWidth(GuideStyle::kCodeFieldWidth);
        codeFields_[i]->setAlignment(Qt::AlignCenter);
        // textEdited fires only on user edits, so the setText calls in controlTextDidChange do not
        // feed back into it.
        connect(codeFields_[i], &QLineEdit::textEdited, this, [this, i] { controlTextDidChange(i + 1); });
        // Return (or Enter) in a code field connects, as the Connect button does.
        connect(codeFields_[i], &QLineEdit::returnPressed, this, [this] { buttonConnect_->click(); });
        fieldsRow->addWidget(codeFields_[i]);
        if (i < 3) fieldsRow->addWidget(new QLabel(QStringLiteral("-"), connectionCodeBox_));
    }
    buttonConnect_ = new QPushButton(QStringLiteral("Connect"), connectionCodeBox_);
    buttonConnect_->setObjectName(QStringLiteral("buttonConnect"));
    connect(buttonConnect_, &QPushButton::clicked, this, [this] { androidConnectClick(); });
    fieldsRow->addSpacing(8);
    fieldsRow->addWidget(buttonConnect_);
    fieldsRow->addStretch();
    codeLayout->addLayout(fieldsRow);
    textFieldConnectNote_ = label(connectionCodeBox_, "textFieldConnectNote");
    codeLayout->addWidget(textFieldConnectNote_);
    // The option frame's layout is the QVBoxLayout that makeOption gave it.
    static_cast<QVBoxLayout*>(optionWifiBox_->layout())->addWidget(connectionCodeBox_);

    waitingStepsSlot_ = new QVBoxLayout;
    inner->addLayout(waitingStepsSlot_);
    inner->addStretch();
    root->addWidget(boxAdeviceWaiting_, 1);

    // ---- mode 3: connected -----------------------------------------------------------------
    boxAdeviceConnected_ = box(this, "boxAdeviceConnected");
    boxAdeviceConnected_->setFrameShape(QFrame::NoFrame);
    boxAdeviceConnected_->setFixedWidth(GuideStyle::kBoxWidth);
    auto* connected = new QVBoxLayout(boxAdeviceConnected_);
    // The order of these captions matches values_[0..3], which showADeviceInfoView fills.
    const char* captions[4] = {"Phone:", "Android Version:", "SDK:", "IP Address:"};
    auto* facts = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        facts->addWidget(new QLabel(QString::fromLatin1(captions[i]), boxAdeviceConnected_), i, 0, Qt::AlignRight);
        values_[i] = label(boxAdeviceConnected_, "textFieldConnectedValue");
        values_[i]->setObjectName(QStringLiteral("textFieldConnectedValue%1").arg(i + 1));
        // The phone's facts are whatever its handshake said: never laid out as markup.
        values_[i]->setTextFormat(Qt::PlainText);
        facts->addWidget(values_[i], i, 1);
    }
    facts->setColumnStretch(1, 1);
    connected->addLayout(facts);
    textFieldConnectedNote_ = label(boxAdeviceConnected_, "textFieldConnectedNote",
                                    QStringLiteral("Follow the steps on your phone to send its messages to this computer."));
    connected->addWidget(textFieldConnectedNote_);
    textFieldConnectedLoader_ = label(boxAdeviceConnected_, "textFieldConnectedLoader");
    connected->addWidget(textFieldConnectedLoader_);
    progressIndicatorConnected_ = new QProgressBar(boxAdeviceConnected_);
    progressIndicatorConnected_->setObjectName(QStringLiteral("progressIndicatorConnected"));
    progressIndicatorConnected_->setTextVisible(false);
    // A range of 0..0 shows the bar as busy until initProgress gives it a scale.
    progressIndicatorConnected_->setRange(0, 0);
    connected->addWidget(progressIndicatorConnected_);
    connectedStepsSlot_ = new QVBoxLayout;
    connected->addLayout(connectedStepsSlot_);
    connected->addStretch();
    root->addWidget(boxAdeviceConnected_, 1, Qt::AlignHCenter);

    // ---- the instruction series ------------------------------------------------------------
    boxAdeviceSteps_ = box(this, "boxAdeviceSteps");
    auto* steps = new QVBoxLayout(boxAdeviceSteps_);
    stepsSegmentedControl_ = new QTabBar(boxAdeviceSteps_);
    stepsSegmentedControl_->setObjectName(QStringLiteral("stepsSegmentedControl"));
    stepsSegmentedControl_->setExpanding(false);
    connect(stepsSegmentedControl_, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index < 0) return;
        stepsSegmentedControl_->setCurrentIndex(index);
        stepsSegmentedControlClick();
    });
    steps->addWidget(stepsSegmentedControl_, 0, Qt::AlignHCenter);
    auto* pictureRow = new QHBoxLayout;
    guideBackward_ = new QPushButton(QStringLiteral("<"), boxAdeviceSteps_);
    guideBackward_->setObjectName(QStringLiteral("guideBackward"));
    guideBackward_->setFixedWidth(28);
    connect(guideBackward_, &QPushButton::clicked, this, [this] { guideBackwardClick(); });
    stepsImage_ = new QLabel(boxAdeviceSteps_);
    stepsImage_->setObjectName(QStringLiteral("stepsImage"));
    stepsImage_->setFixedSize(GuideStyle::kStepsImageWidth, GuideStyle::kStepsImageHeight);
    stepsImage_->setAlignment(Qt::AlignCenter);
    stepsImage_->setScaledContents(true);
    guideForward_ = new QPushButton(QStringLiteral(">"), boxAdeviceSteps_);
    guideForward_->setObjectName(QStringLiteral("guideForward"));
    guideForward_->setFixedWidth(28);
    connect(guideForward_, &QPushButton::clicked, this, [this] { guideForwardClick(); });
    pictureRow->addStretch();
    pictureRow->addWidget(guideBackward_);
    pictureRow->addWidget(stepsImage_);
    pictureRow->addWidget(guideForward_);
    pictureRow->addStretch();
    steps->addLayout(pictureRow);
    textFieldStepsNote_ = label(boxAdeviceSteps_, "textFieldStepsNote");
    textFieldStepsNote_->setAlignment(Qt::AlignCenter);
    steps->addWidget(textFieldStepsNote_);

    boxAdeviceConnected_->hide();
}

// ---- show and hide -------------------------------------------------------------------------

void aDeviceInfoView::placeSteps(QVBoxLayout* host) {
    // Detaches the panel from whichever layout holds it before adding it to host, so it is never
    // held by two layouts.
    if (boxAdeviceSteps_->parentWidget() && boxAdeviceSteps_->parentWidget()->layout())
        boxAdeviceSteps_->parentWidget()->layout()->removeWidget(boxAdeviceSteps_);
    waitingStepsSlot_->removeWidget(boxAdeviceSteps_);
    connectedStepsSlot_->removeWidget(boxAdeviceSteps_);
    host->addWidget(boxAdeviceSteps_);
    // A panel hidden by setStepsOnScreen(false) comes back here.
    boxAdeviceSteps_->show();
}

void aDeviceInfoView::setStepsOnScreen(bool shown) {
    // Showing is done only through placeSteps, so true does nothing.
    if (shown) return;
    // Taken out of the panel: the transfer's text and bar take its place.
    waitingStepsSlot_->removeWidget(boxAdeviceSteps_);
    connectedStepsSlot_->removeWidget(boxAdeviceSteps_);
    boxAdeviceSteps_->hide();
}

void aDeviceInfoView::showADeviceInfoView(qint64 mode) {
    mode_ = mode;
    // Each show starts on the Wi-Fi series.
    subMode_ = 1;
    if (mode == 3) {
        // The bar goes back to busy for a new connection.
        progressIndicatorConnected_->setRange(0, 0);
        progressIndicatorConnected_->setValue(0);
        boxAdeviceConnected_->show();
        placeSteps(connectedStepsSlot_);
        boxAdeviceWaiting_->hide();
        textFieldConnectedNote_->show();
        textFieldConnectedLoader_->hide();
        // Without a device, the four values keep whatever they showed before.
        const std::shared_ptr<aDeviceCommon> device = link().myADeviceCommon();
        if (device) {
            values_[0]->setText(QStringLiteral("%1 %2").arg(device->fBuildBrand(), device->fBuildModel()));
            values_[1]->setText(device->fBuildVersionRelease());
            values_[2]->setText(device->fBuildVersionINT());
            values_[3]->setText(device->fIP());
        }
        // Bar and loader stay hidden until the first section 1 setup in setupProgressSection.
        progressIndicatorConnected_->hide();
        textFieldConnectedLoader_->hide();
    } else {
        optionWifiImage_->setPixmap(svgPixmap(QStringLiteral("wifi"), GuideStyle::kOptionIcon));
        optionHotspotImage_->setPixmap(svgPixmap(QStringLiteral("broadcast"), GuideStyle::kOptionIcon));
        textFieldConnectNote_->hide();
        textFieldConnectNote_->clear();
        // The stored groups are cleared too; otherwise a rejected keystroke would bring back an
        // old code.
        for (int i = 0; i < 4; ++i) {
            codes_[i].clear();
            codeFields_[i]->clear();
        }
        // The install type chosen earlier is kept across shows.
        showInstallType();
        // Every show starts with the same Wi-Fi network.
        optionsSegmentdControl_->setCurrentIndex(0);
        optionWifiBox_->show();
        optionHotspotBox_->hide();
        // The code box returns to the Wi-Fi option in case the last show left it under the hotspot
        // one.
        static_cast<QVBoxLayout*>(optionWifiBox_->layout())->addWidget(connectionCodeBox_);
        textFieldConnectedTitle_->setText(QStringLiteral(" WLAN Connection Code:"));
        boxAdeviceWaiting_->show();
        placeSteps(waitingStepsSlot_);
        boxAdeviceConnected_->hide();
    }
    boxAdeviceWaitingScrollView_->verticalScrollBar()->setValue(0);
    // runImages may start the timer at the first step's interval, but createTimer(2.0) restarts
    // it, so the first change comes after 2 seconds.
    setupImages();
    runImages();
    createTimer(2.0);
}

void aDeviceInfoView::hideADeviceInfoView() {
    // Stops the pictures from advancing while the guide is hidden.
    if (timer_) timer_->stop();
    hide();
}

// ---- segmented controls and links -----------------------------------------------------------

void aDeviceInfoView::optionsSegmentedControlClick() {
    const bool hotspot = optionsSegmentdControl_->currentIndex() == 1;
    optionWifiBox_->setVisible(!hotspot);
    optionHotspotBox_->setVisible(hotspot);
    QFrame* target = hotspot ? optionHotspotBox_ : optionWifiBox_;
    // Adding the code box to the chosen option's layout moves it there.
    static_cast<QVBoxLayout*>(target->layout())->addWidget(connectionCodeBox_);
    connectionCodeBox_->show();
    // subMode_ selects the series, so the setupImages that follows restarts it at step 1. For
    // Wi-Fi the single step starts no timer, so one still running keeps its last interval.
    subMode_ = hotspot ? 2 : 1;
    textFieldConnectedTitle_->setText(hotspot ? QStringLiteral(" Hotspot Connection Code:")
                                              : QStringLiteral(" WLAN Connection Code:"));
    setupImages();
    runImages();
}

void aDeviceInfoView::showInstallType() {
    // Type 1 is the store install; every other value shows the download install.
    const bool store = currentInstallType_ == 1;
    installTypeImage_->setIcon(
        bundlePng(store ? QStringLiteral("androidappgalaxy") : QStringLiteral("androidapp")));
    textFieldInstallNote1_->setText(QString::fromLatin1(store ? kAppStoreNote : kDownloadNote));
    buttonInstallNote2_->setText(
        store ? commonController::sharedInstance()
                    .getVar(QStringLiteral("CONST_AndroidAppStoreURL"),
                            QStringLiteral("https://galaxystore.samsung.com/detail/app.ossmerick"))
                    .toString()
              : androidController::appDownloadAddress());
    // Keeps the tab in step with currentInstallType_ when called from a show.
    installSegmentdControl_->setCurrentIndex(int(currentInstallType_));
}

void aDeviceInfoView::installSegmentedControlClick() {
    // Only the install part changes: the connection choice, its steps and the code typed so
    // far stay as they are.
    currentInstallType_ = installSegmentdControl_->currentIndex();
    showInstallType();
}

void aDeviceInfoView::buttonInstallNote2Click() {
    // Both link and picture clicks only show a text alert.
    showAlert(QStringLiteral("Open URL"), QStringLiteral("Please open this link on your phone"));
}

void aDeviceInfoView::installTypeImageClick() {
    showAlert(QStringLiteral("Scan QRCode"), QStringLiteral("Please scan this QRCode on your phone"));
}

// The caller owns the returned box; it has no delete-on-close.
QMessageBox* aDeviceInfoView::makeAlertBox(const QString& message, const QString& text) {
    auto* box = new QMessageBox(window());
    box->setWindowTitle(QStringLiteral("Pavrondel"));
    box->setIcon(QMessageBox::Warning);
    const QImage icon = commonController::sharedInstance().getResourceByName(QStringLiteral("warning2x"),
                                                                             QStringLiteral("png"));
    if (!icon.isNull()) box->setIconPixmap(QPixmap::fromImage(icon).scaled(64, 64, Qt::KeepAspectRatio));
    box->setText(message);
    box->setInformativeText(text);
    box->addButton(QStringLiteral("Ok"), QMessageBox::AcceptRole);
    return box;
}

void aDeviceInfoView::showAlert(const QString& message, const QString& text) {
    // An alert_ hook replaces the box entirely.
    if (alert_) {
        alert_(message, text);
        return;
    }
    // exec blocks until the user answers, and the box is deleted on return.
    const std::unique_ptr<QMessageBox> box(makeAlertBox(message, text));
    box->exec();
}

// ---- instruction series -------------------------------------------------------------------

std::vector<aDeviceInfoView::Step> aDeviceInfoView::series() const {
    // The connected series has six steps; its pictures and texts depend on the phone's default SMS
    // app type. A null device takes the second choice of each.
    if (mode_ == 3) {
        const std::shared_ptr<aDeviceCommon> device = link().myADeviceCommon();
        const bool google = device && device->GetDefaultSMSAppType() == QLatin1String("google");
        return {
            {"Step 1: Click 'Read Messages' on your phone to start", "aDeviceConnectedMac15x", 0.5},
            {"Step 2: Set Ossmerick as default SMS App",
             google ? "aDeviceChangeDefaultGoogle115x" : "aDeviceChangeDefaultSamsung115x", 4.0},
            {"Step 3: Select Contact, Click 'Send Messages To Computer'", "aDeviceContactList15x", 2.0},
            {"Step 4: Click 'Set Back Default SMS App' on your Phone", "aDeviceRestoreDefault115x", 4.0},
            {google ? "Step 5: Finish setup Message App instead of Ossmerick" : "Step 5: Click 'OK'",
             google ? "aDeviceRestoreDefaultGoogle115x" : "aDeviceRestoreDefaultSamsung115x", 4.0},
            {google ? "Step 6: Finish setup Message App instead of Ossmerick"
                    : "Step 6: Select the default SMS App instead of Ossmerick",
             google ? "aDeviceRestoreDefaultGoogle215x" : "aDeviceRestoreDefaultSamsung215x", 4.0},
        };
    }
    // The hotspot series; each step's third value is its timer interval in seconds.
    if (subMode_ == 2) {
        return {
            {"Step 1: Open 'Settings' on your phone", "aDeviceSettingsSamsung15x", 4.0},
            {"Step 2: Search 'hotspot' in settings", "aDeviceSettingsSamsungSearchHotspot15x", 3.0},
            {"Step 3: Enable 'Mobile Hotspot', and click it", "aDeviceSettingsSamsungHotspot115x", 3.0},
            {"Step 4: Get Hotspot settings, connect your computer's Wi-Fi to this WLAN network",
             "aDeviceSettingsSamsungHotspot215x", 3.0},
            {"Step 5: Open Ossmerick, Get 'Hotspot Connection Code'", "aDeviceWaitingHotspotMac15x", 4.0},
        };
    }
    // The single WLAN step has no interval of its own: the show's timer stays.
    return {{"Get connection code on your Phone", "aDeviceWaitingMac15x", 0.0}};
}

void aDeviceInfoView::setupImages() {
    // Both counters are 1-based.
    currentStep_ = 1;
    currentImage_ = 1;
    const std::vector<Step> steps = series();
    const int count = int(steps.size());
    setSegments(stepsSegmentedControl_, count);
    stepsSegmentedControl_->setVisible(count > 1);
    // A single step has nothing to page through: its arrows show as off.
    guideForward_->setEnabled(count > 1);
    guideBackward_->setEnabled(count > 1);
    stepsSegmentedControl_->setCurrentIndex(0);
    // Every branch of series returns at least one step, so front is defined.
    textFieldStepsNote_->setText(QString::fromLatin1(steps.front().note));
}

void aDeviceInfoView::runImages() {
    const std::vector<Step> steps = series();
    // Keeps the 1-based step within the series. For example, 7 with five steps gives index 4.
    const qint64 index = std::clamp<qint64>(currentStep_, 1, qint64(steps.size())) - 1;
    if (stepsSegmentedControl_->currentIndex() != index) stepsSegmentedControl_->setCurrentIndex(int(index));
    const Step& step = steps[size_t(index)];
    textFieldStepsNote_->setText(QString::fromLatin1(step.note));
    // Picture and interval change only on a step's first image; on later ticks only the note is
    // rewritten.
    if (currentImage_ == 1) {
        stepsImage_->setPixmap(bundlePng(QString::fromLatin1(step.image)));
        // A step with 0 seconds, like the single Wi-Fi step, leaves the timer as it is.
        if (step.seconds > 0.0) createTimer(step.seconds);
    }
}

void aDeviceInfoView::createTimer(double seconds) {
    // The timer is made once and reused; start restarts it with the new interval, for example 0.5
    // gives 500 ms.
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, [this] { timerOnTime(); });
    }
    timer_->start(int(std::lround(seconds * 1000.0)));
}

// Shows currentStep_ and starts its interval, then advances, wrapping from the last step to 1. In
// mode 3, step 1 appears at show, again at 2 s for 0.5 s, then step 2 for 4 s.
void aDeviceInfoView::timerOnTime() {
    runImages();
    ++currentImage_;
    const qint64 count = qint64(series().size());
    if (count > 1) {
        currentStep_ = currentStep_ >= count ? 1 : currentStep_ + 1;
        currentImage_ = 1;
    }
}

// runImages may restart the timer, and stopping it afterwards leaves manual paging without
// auto-advance until setupImages and runImages run again.
void aDeviceInfoView::stepsSegmentedControlClick() {
    currentStep_ = stepsSegmentedControl_->currentIndex() + 1;
    currentImage_ = 1;
    runImages();
    if (timer_) timer_->stop();
}

void aDeviceInfoView::guideForwardClick() {
    const int count = stepsSegmentedControl_->count();
    if (count <= 1) return;
    // Wraps around: with six tabs, forward from index 5 gives 0, and backward from 0 gives 5.
    stepsSegmentedControl_->setCurrentIndex((stepsSegmentedControl_->currentIndex() + 1) % count);
    stepsSegmentedControlClick();
}

void aDeviceInfoView::guideBackwardClick() {
    const int count = stepsSegmentedControl_->count();
    if (count <= 1) return;
    stepsSegmentedControl_->setCurrentIndex((stepsSegmentedControl_->currentIndex() + count - 1) % count);
    stepsSegmentedControlClick();
}

// ---- connection code ------------------------------------------------------------------------

void aDeviceInfoView::controlTextDidChange(int field) {
    // field is 1-based; other values are ignored.
    if (field < 1 || field > 4) return;
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]*$"));
    QLineEdit* edit = codeFields_[field - 1];
    const QString text = edit->text();
    QString& stored = codes_[field - 1];
    // A non-digit is rolled back to the stored text. For example, "12a" returns to "12".
    if (!digitsOnly.match(text).hasMatch()) {
        edit->setText(stored);
        return;
    }
    // Fewer than three digits are accepted as the group so far.
    if (text.size() < 3) {
        stored = text;
        return;
    }
    // At three digits focus moves on. Typing a fourth, as in "1234", sends "4" to the next field
    // and returns this one to its stored "123".
    if (field < 4) {
        QLineEdit* next = codeFields_[field];
        next->setFocus();
        // setText does not fire textEdited, so the next field's stored group is not updated here.
        if (text.size() > 3) next->setText(text.mid(3));
        next->setCursorPosition(int(next->text().size()));
    }
    if (text.size() == 3) stored = text;
    else edit->setText(stored);
}

// A negative result marks the group as not valid.
qint64 aDeviceInfoView::DecryptIP(const QString& group) { return aDeviceConnectionCode::DecryptIP(group); }

void aDeviceInfoView::androidConnectClick() {
    qint64 octets[4];
    bool valid = true;
    // All four groups are checked. Each invalid field takes focus in turn, so the last invalid one
    // keeps it.
    for (int i = 0; i < 4; ++i) {
        octets[i] = DecryptIP(codeFields_[i]->text());
        if (octets[i] < 0) {
            valid = false;
            codeFields_[i]->setFocus();
            codeFields_[i]->setCursorPosition(int(codeFields_[i]->text().size()));
        }
    }
    if (!valid) {
        showAlert(QStringLiteral("Connection Code Error"), QStringLiteral("Please enter a valid connection code"));
        return;
    }
    const QString address =
        QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
    link().setFDeviceIP(address);
    // The user vouched for this address: a phone shaking hands from it is accepted.
    link().setTypedCodeAddress(address);
    textFieldConnectNote_->setText(QStringLiteral("Try to connect %1").arg(address));
    textFieldConnectNote_->show();
    link().sendToAdevice(true);
}

// ---- progress -------------------------------------------------------------------------------

void aDeviceInfoView::setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                                           quint64 notifyType) {
    // Section 0 is ignored.
    if (section == 0) return;
    // The first section 1 setup of a show swaps the steps panel and note for the loader text and
    // bar; the hidden check makes this happen once.
    if (section == 1 && progressIndicatorConnected_->isHidden()) {
        progressIndicatorConnected_->show();
        setStepsOnScreen(false);
        textFieldConnectedNote_->hide();
        textFieldConnectedLoader_->show();
    }
    progress_.setupProgressSection(section, percent, max, type, notifyType);
}

void aDeviceInfoView::setProgressPos(quint64 section, double pos, quint64 notifyType) {
    progress_.setProgressPos(section, pos, notifyType);
}

void aDeviceInfoView::setProgressInc(quint64 section, double inc, quint64 notifyType) {
    progress_.setProgressInc(section, inc, notifyType);
}

// Sources 5 and 6 choose by whether the current file name contains "Databases". Source 4 chooses
// by table type, where an unset tableType_ counts as -1, "other data". Any other source reads
// "messages".
QString aDeviceInfoView::receivingWord() const {
    const quint64 source = link().FMessageSource();
    if (source == 5 || source == 6)
        return link().FCurrentFileName().contains(QLatin1String("Databases")) ? QStringLiteral("messages")
                                                                             : QStringLiteral("attachments");
    if (source != 4) return QStringLiteral("messages");
    switch (tableType_ ? tableType_() : -1) {
        case 5: case 6: case 8: case 9: case 11: case 13: return QStringLiteral("contacts");
        case 2: case 7: case 15: case 16: case 17: return QStringLiteral("attachments");
        case 1: case 3: case 4: case 10: case 12: case 14: case 18: case 19: case 20: case 21:
            return QStringLiteral("messages");
        default: return QStringLiteral("other data");
    }
}

// The percent is floored, so 42.7 reads "Receiving messages from phone: 42%". repaint draws it at
// once.
void aDeviceInfoView::ShowBoxLoaderPercent(double value) {
    textFieldConnectedLoader_->setText(
        QStringLiteral("Receiving %1 from phone: %2%").arg(receivingWord()).arg(qint64(std::floor(value))));
    textFieldConnectedLoader_->repaint();
}

void aDeviceInfoView::showAlertSheet(const QString& message, const QString& text,
                                     std::function<void()> answered) {
    // With the hook set, answered is not called on this path.
    if (alert_) {
        alert_(message, text);
        return;
    }
    QMessageBox* box = makeAlertBox(message, text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // With the view as context, the callback is dropped if the view goes first.
    if (answered)
        connect(box, &QMessageBox::finished, this, [answered = std::move(answered)] { answered(); });
    // Pointers to boxes already deleted on close are dropped before the new one is added.
    sheets_.removeAll(nullptr);
    sheets_ << box;
    box->open();
}

// Boxes are matched by main text. Disconnecting first keeps answered from running when a box is
// taken down rather than answered.
void aDeviceInfoView::dismissAlertSheets(const QString& message) {
    for (const QPointer<QMessageBox>& box : std::as_const(sheets_)) {
        if (!box || box->text() != message) continue;
        // Taken down, not answered by the user.
        disconnect(box, &QMessageBox::finished, this, nullptr);
        box->hide();
        box->deleteLater();
    }
    sheets_.removeAll(nullptr);
}

// Only a box still on screen counts.
bool aDeviceInfoView::showsAlertSheet(const QString& message) const {
    return std::any_of(sheets_.cbegin(), sheets_.cend(), [&](const QPointer<QMessageBox>& box) {
        return box && box->isVisible() && box->text() == message;
    });
}

void aDeviceInfoView::ShowBoxLoader(const QString& text) {
    // The lambda captures text by reference, so mainSync must run it before this call returns.
    Dispatch::mainSync([&] {
        textFieldConnectedLoader_->setText(text);
        textFieldConnectedLoader_->repaint();
    });
}
