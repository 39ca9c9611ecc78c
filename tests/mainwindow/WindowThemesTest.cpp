#include "controls/NSCustomSegmentedControl.h"
#include "mainwindow/conversationAreaStandIn.h"
#include "mainwindow/historyIndexList.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

namespace {

// The history list, recording its restyle in the conversation stand-in's log.
class RecordingHistory : public historyIndexList {
public:
    RecordingHistory(HistoryListHost* host, QStringList& log) : historyIndexList(host), log_(log) {}
    void updateTheme() override {
        // Logged before the base restyle runs, so the entry marks where this step begins in the
        // chain.
        log_ << QStringLiteral("history");
        historyIndexList::updateTheme();
    }

private:
    QStringList& log_;
};

class WindowThemesTest : public ::testing::Test {
protected:
    void SetUp() override {
        area = static_cast<conversationAreaStandIn*>(controller.conversationArea());
        controller.setHistoryIndexController(
            std::make_unique<RecordingHistory>(&controller, area->themeSteps));
        controller.myMainwindowView()->initViews();
    }
    void TearDown() override {
        commonController::sharedInstance().setVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), QVariant());
    }
    static void setTheme(const char* theme) {
        commonController::sharedInstance().setVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"),
                                                  QLatin1String(theme));
    }
    NSCustomSegmentedControl* segments() const {
        return controller.myMainwindowView()->myRightView()->segmentControlDBTypeMain();
    }

    mainwindowController controller;
    conversationAreaStandIn* area = nullptr;
};

const QColor kDarkTable = QColor::fromRgbF(0.832823f, 0.860274f, 0.908411f, 1.0f);

}  // namespace

TEST_F(WindowThemesTest, DarkOnlyForTheOlderThemeWithIOSMessagesOnScreen) {
    struct Case {
        const char* theme;
        quint64 source;
        bool dark;
    };
    // Themes 1 and 7 turn dark only with source 0 on screen; theme 2 stays light, and so does
    // theme 1 with source 4.
    for (const Case c : {Case{"1", 4, false}, Case{"1", 0, true}, Case{"2", 0, false}, Case{"7", 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.theme << " source " << c.source);
        setTheme(c.theme);
        controller.setCurrentMessageSourceDisplay(c.source);
        // The theme comes from the store set above; the argument's content does not choose it.
        controller.updateThemes_iOSSMS(QStringLiteral("ignored"));
        EXPECT_EQ(area->tableBackground, c.dark ? kDarkTable : QColor(Qt::white));
        for (NSCustomSegmentedControl* control :
             {segments(), controller.myMainwindowView()->myRightView()->buttonSearch()}) {
            // In dark mode only the selected font grows, to 14 pixels; the normal font stays at 12
            // either way.
            EXPECT_EQ(control->attributesSelected().font.pixelSize(), c.dark ? 14 : 12);
            EXPECT_EQ(control->attributesNormal().font.pixelSize(), 12);
            EXPECT_EQ(control->attributesSelected().color, c.dark ? QColor(Qt::white) : QColor(Qt::black));
            EXPECT_EQ(control->attributesNormal().color,
                      c.dark ? QColor(Qt::white) : QColor::fromRgbF(0, 0, 0, 0.8f));
        }
    }
}

TEST_F(WindowThemesTest, RestyleChainRunsInOrder) {
    setTheme("2");
    // An empty argument still runs the full chain.
    controller.updateThemes_iOSSMS(QString());
    EXPECT_EQ(area->themeSteps, (QStringList{QStringLiteral("background"), QStringLiteral("history"),
                                             QStringLiteral("index"), QStringLiteral("iOSSMS")}));
}

TEST_F(WindowThemesTest, WhatsAppOperationsAreLightAndReloadIOSImagesFirst) {
    // Theme 1 with source 0 makes the messages restyle dark, yet both of these operations must
    // stay light.
    setTheme("1");
    controller.setCurrentMessageSourceDisplay(0);
    for (const bool android : {false, true}) {
        area->themeSteps.clear();
        if (android)
            controller.updateThemes_AndroidWhatsAppWABusiness(QStringLiteral("1"));
        else
            controller.updateThemes_iOSWhatsAppWABusiness(QStringLiteral("1"));
        EXPECT_EQ(area->tableBackground, QColor(Qt::white));
        EXPECT_EQ(segments()->attributesSelected().font.pixelSize(), 12);
        // Each operation runs the messages chain first and its own step last.
        EXPECT_EQ(area->themeSteps,
                  (QStringList{QStringLiteral("background"), QStringLiteral("history"),
                               QStringLiteral("index"), QStringLiteral("iOSSMS"),
                               android ? QStringLiteral("AndroidWhatsApp") : QStringLiteral("iOSWhatsApp")}));
    }
}
