#include "controls/NSCustomSegmentedControl.h"
#include "mainwindow/fullDiskAccessPanel.h"
#include "mainwindow/fullDiskAccessView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "platform/VersionString.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

QString grabPath(const QString& name) {
    static QTemporaryDir temp;
    const QString dir = qEnvironmentVariableIsSet("PAVRONDEL_GRAB_DIR")
                            ? qEnvironmentVariable("PAVRONDEL_GRAB_DIR")
                            : temp.path();
    return dir + QLatin1Char('/') + name;
}

void runOn(qint64 major, qint64 minor) {
    setSystemVersionReadingsForTesting([major, minor] {
        return SystemVersionReadings{{}, {}, {major, minor, 0}};
    });
}

// The guide as the window shows it: the panel of type 6 in a 1200 x 800 main window.
class FullDiskAccessGuide : public ::testing::Test {
protected:
    void SetUp() override {
        panel = new fullDiskAccessPanel;
        controller.myMainwindowView()->setPanel(mainwindowView::kFullDiskAccess, panel);
        guide = panel->guide();
        guide->setSettingsPaneOpener([this](const QString& address) { opened << address; });
        controller.window()->resize(1200, 800);
        controller.window()->show();
    }
    void TearDown() override { setSystemVersionReadingsForTesting(nullptr); }

    void show(qint64 major, qint64 minor) {
        runOn(major, minor);
        controller.myMainwindowView()->showFullDiskAccessView();
    }
    void enter(int step) {
        QWidget* element = guide->stepElement(step);
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(element, &event);
    }
    void leave(int step) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(guide->stepElement(step), &event);
    }

    mainwindowController controller;
    fullDiskAccessPanel* panel = nullptr;
    fullDiskAccessView* guide = nullptr;
    QStringList opened;
};

}  // namespace

TEST_F(FullDiskAccessGuide, WordingAndFiguresFollowTheSystemVersion) {
    struct Case {
        qint64 major, minor;
        const char* step1;
        const char* step2;
        const char* step3;
        const char* step4;
        int segments;
        const char* firstFigure;
    };
    const Case cases[] = {
        {12, 7, "Open Preferences > Security & Privacy > Privacy > Full Disk Access",
         "Click the lock icon, enter your system password (Fig 2 & 3)",
         "Click the '+' button, select 'Applications', select and open 'Pavrondel' (Fig 4 & 5)",
         "Quit and restart 'Pavrondel' (Fig 6)", 6, "trustmorvax3"},
        {13, 0, "Open Settings > Privacy & Security > Full Disk Access",
         "Turn on Full Disk Access for 'Pavrondel' (Fig 2)", "Enter your password (Fig 3)",
         "Quit & Reopen 'Pavrondel' (Fig 4)", 4, "trustmorvax.13.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.major);
        show(c.major, c.minor);
        EXPECT_EQ(guide->step1Title(), QString::fromUtf8(c.step1));
        // Shown with its "&" intact: doubled, not taken as a shortcut mark.
        EXPECT_EQ(guide->buttonStep1()->text(),
                  QString::fromUtf8(c.step1).replace(QStringLiteral("&"), QStringLiteral("&&")));
        EXPECT_EQ(guide->textFileStep2()->text(), QString::fromUtf8(c.step2));
        EXPECT_EQ(guide->textFileStep3()->text(), QString::fromUtf8(c.step3));
        EXPECT_EQ(guide->textFileStep4()->text(), QString::fromUtf8(c.step4));
        NSCustomSegmentedControl* selector = guide->stepsSegmentedControl();
        ASSERT_EQ(selector->segmentCount(), c.segments);
        for (int segment = 0; segment < c.segments; ++segment)
            EXPECT_EQ(selector->labelForSegment(segment), QString::number(segment + 1));
        EXPECT_EQ(selector->x(), int(std::lround((guide->width() - selector->width()) / 2.0)));
        EXPECT_EQ(guide->figureName(), QString::fromUtf8(c.firstFigure));
        EXPECT_FALSE(guide->stepsImage()->pixmap().isNull());
    }
    // 10 points from the main view's right edge, 70 above its bottom edge.
    const QWidget* main = controller.myMainwindowView();
    const QRect frame(guide->mapTo(main, QPoint(0, 0)), guide->size());
    EXPECT_EQ(main->width() - frame.right() - 1, 10);
    EXPECT_EQ(main->height() - frame.bottom() - 1, 70);
    // The corner rule holds when the window is resized.
    controller.window()->resize(1000, 700);
    const QRect moved(guide->mapTo(main, QPoint(0, 0)), guide->size());
    EXPECT_EQ(main->width() - moved.right() - 1, 10);
    EXPECT_EQ(main->height() - moved.bottom() - 1, 70);
}

TEST_F(FullDiskAccessGuide, HoverSelectsTheStepsFigureAndShadesItsText) {
    struct Case {
        qint64 major;
        int step;
        int segment;
        const char* figure;
    };
    const Case cases[] = {
        {12, 1, 0, "trustmorvax3"},     {12, 2, 1, "trustmorvax3.2"},   {12, 3, 3, "trustmorvax4.2"},
        {12, 4, 5, "trustmorvax6"},     {13, 1, 0, "trustmorvax.13.1"}, {13, 2, 1, "trustmorvax.13.2"},
        {13, 3, 2, "trustmorvax.13.3"}, {13, 4, 3, "trustmorvax.13.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 step %2").arg(c.major).arg(c.step).toStdString());
        show(c.major, 0);
        show(c.major, 0);  // a second showing answers the same
        enter(c.step);
        EXPECT_EQ(guide->stepsSegmentedControl()->selectedSegment(), c.segment);
        EXPECT_EQ(guide->figureName(), QString::fromUtf8(c.figure));
        for (int other = 2; other <= 4; ++other)
            EXPECT_EQ(guide->stepBackgroundOn(other), other == c.step) << other;
        leave(c.step);
        for (int other = 2; other <= 4; ++other) EXPECT_FALSE(guide->stepBackgroundOn(other)) << other;
        EXPECT_EQ(guide->figureName(), QString::fromUtf8(c.figure));  // leaving keeps the figure
    }
    guide->mouseEntered(QString());
    guide->mouseEntered(QStringLiteral("7"));
    EXPECT_EQ(guide->figureName(), QStringLiteral("trustmorvax.13.4"));
}

TEST_F(FullDiskAccessGuide, ShadedStepIsLightGrayOnScreen) {
    show(13, 0);
    enter(3);
    const QImage image = controller.window()->grab().toImage();
    ASSERT_TRUE(image.save(grabPath(QStringLiteral("fulldiskaccess-hover3.png"))));
    const qreal ratio = image.devicePixelRatio();
    QLabel* text = guide->textFileStep3();
    const QPoint inside = text->mapTo(controller.window(), QPoint(text->width() - 4, 3)) * ratio;
    EXPECT_EQ(image.pixelColor(inside), QColor(170, 170, 170));
    const QPoint other =
        guide->textFileStep2()->mapTo(controller.window(), QPoint(text->width() - 4, 3)) * ratio;
    EXPECT_NE(image.pixelColor(other), QColor(170, 170, 170));
}

TEST_F(FullDiskAccessGuide, SegmentsWithoutAFigureKeepTheFigure) {
    show(12, 7);
    NSCustomSegmentedControl* selector = guide->stepsSegmentedControl();
    selector->setSelectedSegment(4);
    guide->stepsSegmentedControlClick();
    EXPECT_EQ(guide->figureName(), QStringLiteral("trustmorvax5"));
    selector->setSelectedSegment(5);
    runOn(13, 0);  // the system is read anew: 13 has no sixth figure
    guide->stepsSegmentedControlClick();
    EXPECT_EQ(guide->figureName(), QStringLiteral("trustmorvax5"));
    selector->setSelectedSegment(-1);
    guide->stepsSegmentedControlClick();
    EXPECT_EQ(guide->figureName(), QStringLiteral("trustmorvax5"));
    selector->setSelectedSegment(1);
    guide->stepsSegmentedControlClick();
    EXPECT_EQ(guide->figureName(), QStringLiteral("trustmorvax.13.2"));
}

TEST_F(FullDiskAccessGuide, StepOneHandsTheAddressToTheOpener) {
    show(13, 0);
    guide->buttonStep1()->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral(
                          "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles")});
    // The platform's opener knows no such pane and opens nothing.
    guide->setSettingsPaneOpener(nullptr);
    guide->buttonStep1()->click();
    EXPECT_EQ(opened.size(), 1);
}
