/*
 * Drives the connection guide widget, aDeviceInfoView, against a real androidController on free
 * loopback ports, and checks the connection-code arithmetic the guide relies on. GuideTest fixes
 * the clock so that codes built with time digit 3 decode, hands the guide its table type through a
 * lambda the test can change, and records alerts instead of showing them. Tests type into the four
 * code fields, click or key the Connect action and page through the steps. They then read back the
 * field texts, the address the controller took and the progress text routed through the shared
 * ProgressRouter.
 */
#include "LinkControllerSupport.h"

#include "android/aDeviceConnectionCode.h"
#include "android/androidController.h"
#include "android/widgets/aDeviceInfoView.h"
#include "model/ProgressRouter.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

// Each test starts from a fresh controller and a guide opened in mode 2. The clock override is
// global, so TearDown has to undo it.
class GuideTest : public ::testing::Test {
protected:
    void SetUp() override {
        LinkPorts ports = LinkTest::freeLoopbackPorts();
        // An empty broadcast address, the same form LinkPorts takes when its environment setting
        // is off.
        ports.broadcastAddress.clear();
        link = std::make_unique<androidController>(ports);
        guide.setLinkController(link.get());
        // Only the message is kept; tests compare this list to tell whether Connect refused a
        // code.
        guide.setAlertHandler([this](const QString& message, const QString&) { alerts << message; });
        // Read at each progress update, so a test can change tableType mid-way to switch the
        // wording.
        guide.setTableTypeSource([this] { return tableType; });
        aDeviceConnectionCode::setClock([] { return qint64(1'700'003'000); });  // time digit 3
        guide.resize(820, 660);
        guide.showADeviceInfoView(2);
    }
    // An empty clock function undoes the SetUp override so the fixed time does not leak into other
    // tests.
    void TearDown() override { aDeviceConnectionCode::setClock({}); }

    // Appends to the field's text and then calls controlTextDidChange by hand, so each call acts
    // as the user typing at the end of the field; the guide then moves, trims or undoes that
    // input.
    void type(int field, const QString& text) {
        QLineEdit* edit = guide.textFieldConnectCode(field);
        edit->setText(edit->text() + text);
        guide.controlTextDidChange(field);
    }

    std::unique_ptr<androidController> link;
    aDeviceInfoView guide;
    QStringList alerts;
    qint32 tableType = 4;
};

}  // namespace

// For every time digit 0-9 and every octet 0-255 the code lies in 100..999 and decodes back to the
// octet; the digit turns from 3 to 4 exactly at 1'700'004'000.
TEST(ConnectionCode, EveryOctetRoundTripsForEveryDigitAndStaysInItsRange) {
    for (int digit = 0; digit <= 9; ++digit) {
        for (int octet = 0; octet <= 255; ++octet) {
            const qint64 code = aDeviceConnectionCode::encodeOctet(octet, digit);
            ASSERT_GE(code, 100);
            ASSERT_LE(code, 999);
            ASSERT_EQ(aDeviceConnectionCode::decode(code, digit), octet) << digit << " " << octet;
        }
    }
    EXPECT_EQ(aDeviceConnectionCode::timeDigitAt(1'700'003'999), 3);
    EXPECT_EQ(aDeviceConnectionCode::timeDigitAt(1'700'004'000), 4);
}

// With the clock at digit 0, empty, non-numeric, negative and four-digit texts give -1, and so do
// three-digit groups such as 100 or 996 that decode to no octet, while 117 decodes to 0.
TEST(ConnectionCode, InvalidGroups) {
    aDeviceConnectionCode::setClock([] { return qint64(1'700'000'000); });  // digit 0
    for (const char* text : {"", "0", "abc", "100", "400", "700", "996", "1000", "-5"})
        EXPECT_EQ(aDeviceConnectionCode::DecryptIP(QString::fromLatin1(text)), -1) << text;
    EXPECT_EQ(aDeviceConnectionCode::DecryptIP(QStringLiteral("117")), 0);
    EXPECT_EQ(aDeviceConnectionCode::DecryptIP(QStringLiteral("995")), -1);  // 264 is no octet
    // encodeAddress joins its four groups with single spaces; the guide tests below split on that.
    EXPECT_EQ(aDeviceConnectionCode::encodeAddress(QStringLiteral("192.168.1.20"), 0), QStringLiteral("309 285 421 751"));
    aDeviceConnectionCode::setClock({});
}

// Three digits fill field 1, a fourth spills into field 2, and a letter added to field 3 is
// removed again.
TEST_F(GuideTest, TypingRunsFromFieldToFieldAndKeepsThreeDigits) {
    type(1, QStringLiteral("1"));
    type(1, QStringLiteral("9"));
    type(1, QStringLiteral("2"));
    EXPECT_EQ(guide.textFieldConnectCode(1)->text(), QStringLiteral("192"));
    EXPECT_EQ(guide.currentConnectionCode(1), QStringLiteral("192"));
    // A fourth digit replaces the next field's text; the three stay.
    type(1, QStringLiteral("7"));
    EXPECT_EQ(guide.textFieldConnectCode(1)->text(), QStringLiteral("192"));
    EXPECT_EQ(guide.textFieldConnectCode(2)->text(), QStringLiteral("7"));
    // A letter is undone.
    type(3, QStringLiteral("19"));
    type(3, QStringLiteral("x"));
    EXPECT_EQ(guide.textFieldConnectCode(3)->text(), QStringLiteral("19"));
}

// Six digits typed at once into field 1 leave it empty and put the last three, 456, into field 2.
TEST_F(GuideTest, PastingSixDigitsIntoAnEmptyField) {
    type(1, QStringLiteral("123456"));
    EXPECT_EQ(guide.textFieldConnectCode(1)->text(), QString());
    EXPECT_EQ(guide.textFieldConnectCode(2)->text(), QStringLiteral("456"));
}

TEST_F(GuideTest, ConnectDecodesTheCodeOrRefusesIt) {
    type(1, QStringLiteral("117"));
    guide.buttonConnect()->click();
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Connection Code Error")});
    EXPECT_TRUE(guide.textFieldConnectNote()->isHidden());

    // Each field gets one group followed by its change handler, bypassing the appending done by
    // type().
    const QStringList groups = aDeviceConnectionCode::encodeAddress(QStringLiteral("127.0.0.1"), 3).split(u' ');
    for (int field = 1; field <= 4; ++field) {
        guide.textFieldConnectCode(field)->setText(groups[field - 1]);
        guide.controlTextDidChange(field);
    }
    guide.buttonConnect()->click();
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(link->FDeviceIP(), QStringLiteral("127.0.0.1"));
    // The user vouched for the address: the phone shaking hands from there is accepted.
    EXPECT_EQ(link->typedCodeAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(guide.textFieldConnectNote()->text(), QStringLiteral("Try to connect 127.0.0.1"));
}

// Whatever the handshake said is shown as it reads, cut to a sane length, never laid out as
// markup (nested tables used to keep the layout busy for minutes, or overflow its stack).
TEST_F(GuideTest, ThePhonesFactsAreShownAsPlainText) {
    QString nested;
    for (int depth = 0; depth < 3000; ++depth) nested += QStringLiteral("<table><tr><td>");
    link->myADeviceCommon()->updateFromInfo({{"BRAND", nested},
                                             {"MODEL", "<b>Pixel</b>"},
                                             {"RELEASE", "<h1>14</h1>"},
                                             {"SDK_INT", "34\n<i>"},
                                             {"IP", "<img src=\"x\">"}});
    guide.showADeviceInfoView(3);
    guide.show();
    // Grabbing the widget forces layout and painting, which has to finish even with the deeply
    // nested BRAND text.
    const QImage shown = guide.grab().toImage();
    EXPECT_FALSE(shown.isNull());
    for (int value = 1; value <= 4; ++value) {
        EXPECT_EQ(guide.textFieldConnectedValue(value)->textFormat(), Qt::PlainText) << value;
    }
    // Field 1 joins the brand, cut to kMaxFieldLength, and the model with a space; field 3 shows
    // the newline in SDK_INT as a space.
    EXPECT_EQ(guide.textFieldConnectedValue(1)->text(),
              nested.left(aDeviceCommon::kMaxFieldLength) + QStringLiteral(" <b>Pixel</b>"));
    EXPECT_EQ(guide.textFieldConnectedValue(2)->text(), QStringLiteral("<h1>14</h1>"));
    EXPECT_EQ(guide.textFieldConnectedValue(3)->text(), QStringLiteral("34 <i>"));
    EXPECT_EQ(guide.textFieldConnectedValue(4)->text(), QStringLiteral("<img src=\"x\">"));
}

// Mode 2 starts with no step control, and forward enters step 1. The second option tab gives
// sub-mode 2 with five steps. Backward from step 1 wraps to 5 and forward from 5 wraps back to 1.
TEST_F(GuideTest, HotspotStepsWrapAndWlanStaysOnItsStep) {
    EXPECT_TRUE(guide.stepsSegmentedControl()->isHidden());
    guide.guideForwardClick();
    EXPECT_EQ(guide.currentStep(), 1);
    guide.optionsSegmentdControl()->setCurrentIndex(1);
    guide.optionsSegmentedControlClick();
    EXPECT_EQ(guide.subMode(), 2);
    EXPECT_EQ(guide.stepsSegmentedControl()->count(), 5);
    guide.guideBackwardClick();
    EXPECT_EQ(guide.currentStep(), 5);
    EXPECT_FALSE(guide.timer()->isActive());  // a step chosen by hand stays
    guide.guideForwardClick();
    EXPECT_EQ(guide.currentStep(), 1);
    EXPECT_EQ(guide.textFieldStepsNote()->text(), QStringLiteral("Step 1: Open 'Settings' on your phone"));
}

// Message source 4 in mode 3 shows six steps; opening the first progress section shows the bar and
// hides the steps box.
TEST_F(GuideTest, TransferProgressTextFollowsTheTableType) {
    link->setFMessageSource(4);
    guide.showADeviceInfoView(3);
    EXPECT_EQ(guide.stepsSegmentedControl()->count(), 6);
    ProgressRouter::sharedInstance().setupProgressSection(1, 100, 1000, 5);
    EXPECT_FALSE(guide.progressIndicatorConnected()->isHidden());
    EXPECT_TRUE(guide.boxAdeviceSteps()->isHidden());
    ProgressRouter::sharedInstance().setProgressPos(1, 379, 5);
    // Position 379 reads as 38%, so the routed value is rounded; the increment of 100 then brings
    // it to 48%.
    EXPECT_EQ(guide.textFieldConnectedLoader()->text(), QStringLiteral("Receiving messages from phone: 38%"));
    tableType = 5;
    ProgressRouter::sharedInstance().setProgressInc(1, 100, 5);
    EXPECT_EQ(guide.textFieldConnectedLoader()->text(), QStringLiteral("Receiving contacts from phone: 48%"));
    tableType = 16;
    // The direct percent call truncates instead, so 37.9 shows as 37.
    guide.ShowBoxLoaderPercent(37.9);
    EXPECT_EQ(guide.textFieldConnectedLoader()->text(), QStringLiteral("Receiving attachments from phone: 37%"));
    // A falling value is not taken.
    ProgressRouter::sharedInstance().setProgressPos(1, 10, 5);
    // The bar still holds the 48 reached through the increment.
    EXPECT_EQ(guide.progressIndicatorConnected()->value(), 48);
}

// Return in any code field connects as the Connect button does.
TEST_F(GuideTest, ReturnInACodeFieldConnects) {
    const QStringList groups = aDeviceConnectionCode::encodeAddress(QStringLiteral("127.0.0.1"), 3).split(u' ');
    for (int field = 1; field <= 4; ++field) {
        guide.textFieldConnectCode(field)->setText(groups[field - 1]);
        guide.controlTextDidChange(field);
    }
    // Return on the last field is enough; the fields were filled without type(), as in the Connect
    // test.
    QTest::keyClick(guide.textFieldConnectCode(4), Qt::Key_Return);
    EXPECT_EQ(link->FDeviceIP(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(guide.textFieldConnectNote()->text(), QStringLiteral("Try to connect 127.0.0.1"));
    // An invalid code answers with the button's alert, from the keypad's Enter too.
    guide.textFieldConnectCode(2)->setText(QStringLiteral("1"));
    guide.controlTextDidChange(2);
    // Field 2 now holds a single digit, so the code is invalid. The alert list holding exactly one
    // entry also shows that the earlier Return raised none.
    QTest::keyClick(guide.textFieldConnectCode(2), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Connection Code Error")});
}

// Clicked as a user does: the Galaxy Store tab changes only the install part (the hotspot
// choice and the code typed stay), and the arrows page through the hotspot steps both ways
// but show as off for the single Wi-Fi step.
TEST_F(GuideTest, InstallTabKeepsTheChoiceAndTheArrowsPage) {
    // Shown so that mouse clicks land on real tab rectangles; in the default Wi-Fi mode both
    // arrows start disabled.
    guide.show();
    EXPECT_FALSE(guide.guideForward()->isEnabled());
    EXPECT_FALSE(guide.guideBackward()->isEnabled());
    QTabBar* options = guide.optionsSegmentdControl();
    QTest::mouseClick(options, Qt::LeftButton, {}, options->tabRect(1).center());
    ASSERT_EQ(guide.subMode(), 2);
    // Typed after choosing the hotspot so the test can check that switching the install tab keeps
    // it.
    type(1, QStringLiteral("12"));

    QTabBar* install = guide.installSegmentdControl();
    QTest::mouseClick(install, Qt::LeftButton, {}, install->tabRect(1).center());
    EXPECT_EQ(guide.currentInstallType(), 1);
    EXPECT_TRUE(guide.textFieldInstallNote1()->text().contains(QStringLiteral("Galaxy Store")));
    EXPECT_EQ(guide.subMode(), 2);
    EXPECT_EQ(options->currentIndex(), 1);
    EXPECT_EQ(guide.textFieldConnectedTitle()->text(), QStringLiteral(" Hotspot Connection Code:"));
    EXPECT_EQ(guide.textFieldConnectCode(1)->text(), QStringLiteral("12"));
    EXPECT_EQ(guide.stepsSegmentedControl()->count(), 5);

    ASSERT_TRUE(guide.guideForward()->isEnabled());
    // Two forward clicks from step 1 reach step 3.
    QTest::mouseClick(guide.guideForward(), Qt::LeftButton);
    QTest::mouseClick(guide.guideForward(), Qt::LeftButton);
    EXPECT_EQ(guide.currentStep(), 3);
    EXPECT_EQ(guide.textFieldStepsNote()->text(), QStringLiteral("Step 3: Enable 'Mobile Hotspot', and click it"));
    // Three back clicks from step 3 pass 2 and 1 and wrap to 5.
    for (int click = 0; click < 3; ++click) QTest::mouseClick(guide.guideBackward(), Qt::LeftButton);
    EXPECT_EQ(guide.currentStep(), 5);

    // Back on the first install tab, the hotspot sub-mode still stands.
    QTest::mouseClick(install, Qt::LeftButton, {}, install->tabRect(0).center());
    EXPECT_EQ(guide.currentInstallType(), 0);
    EXPECT_EQ(guide.subMode(), 2);
}
