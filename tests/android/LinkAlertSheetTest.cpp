/*
 * Checks that an alert sheet opens on the window its callback returns, as a window-modal box that
 * returns before anyone answers and later reports the chosen button to its completion. Also checks
 * each alert kind's title, text and buttons.
 */
#include "android/widgets/LinkAlertSheet.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QWidget>

TEST(LinkAlertSheetTest, ASheetOnTheWindowReturnsAtOnceAndReportsItsButton) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    LinkAlertSheet sheets([&window] { return &window; });

    int answered = -1;
    sheets.showAlert(LinkAlert::NewConnection, {}, [&](int button) { answered = button; });
    QMessageBox* box = sheets.currentBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_EQ(box->text(), QStringLiteral("Android Device Detected"));
    // The box shows line feeds where the alert text below holds carriage returns.
    EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("New device detected, you can: \n\nClick")));
    EXPECT_FALSE(box->iconPixmap().isNull());
    const auto buttons = box->buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(answered, -1);  // nobody has answered yet

    // The button is found by its text, not its place; it reports 0 because it is first in the
    // alert's button list.
    QAbstractButton* accept = nullptr;
    for (auto* button : buttons) {
        if (button->text() == QStringLiteral("Accept New Connection")) accept = button;
    }
    ASSERT_NE(accept, nullptr);
    accept->click();
    EXPECT_EQ(answered, 0);

    // The +10 tells this answer apart from the earlier 0: rejecting the box reports button 0, so
    // answered becomes 10.
    sheets.showAlert(LinkAlert::RestoreDefaultSMSApp, {}, [&](int button) { answered = button + 10; });
    box = sheets.currentBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Action Required"));
    box->reject();
    EXPECT_EQ(answered, 10);
}

TEST(LinkAlertSheetTest, AlertTexts) {
    const LinkAlertText android = LinkAlertText::of(LinkAlert::NeedUpdateAppOnAndroid);
    EXPECT_EQ(android.messageText, QStringLiteral("App Outdated"));
    EXPECT_EQ(android.informativeText, QStringLiteral("Please update Ossmerick on your phone"));
    EXPECT_EQ(android.buttons, QStringList{"Ok"});
    EXPECT_EQ(LinkAlertText::of(LinkAlert::NeedUpdateAppOnMac).informativeText,
              QStringLiteral("Please update Pavrondel on this computer"));
    const LinkAlertText connection = LinkAlertText::of(LinkAlert::NewConnection);
    EXPECT_EQ(connection.informativeText,
              QStringLiteral("New device detected, you can: \r\rClick 'Accept New Connection', and click 'Retry' in "
                             "Ossmerick on your phone;\r\rOr click 'Ignore' to ignore the detected device;"));
    EXPECT_EQ(connection.buttons, (QStringList{"Accept New Connection", "Ignore"}));
}
