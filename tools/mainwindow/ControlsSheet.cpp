// Draws the themed controls onto one PNG to look at: the four buttons in every state, the
// two bars, the segmented control and the link label, in the older look (left) and the
// iOS look (right). Usage: controls_sheet <out.png>
#include "controls/NSCustomSegmentedControl.h"
#include "controls/NSTextField2.h"
#include "controls/iDeviceButton1View.h"
#include "controls/iDeviceButton2View.h"
#include "controls/iDeviceButton3View.h"
#include "controls/iDeviceButton4View.h"
#include "controls/smsPanelView.h"
#include "model/commonController.h"
#include "platform/AppFont.h"
#include "platform/CommandLineCheck.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cstdio>

namespace {

// Sends a left-button press at (10, 10) with no release after it, so a control that draws its
// pressed look on a press still shows it when the sheet is grabbed.
void press(QWidget& widget) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// One column of controls in the theme in force.
QImage column(bool ios) {
    // The theme variable is set before any control of the column is made or themed, so every
    // control below is built under it; "2" gives the iOS column and "1" the older one.
    commonController::sharedInstance().setVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"),
                                              ios ? QStringLiteral("2") : QStringLiteral("1"));
    // The sheet lives on the stack and owns every control made with new below, so all of them go
    // when this function returns.
    QWidget sheet;
    sheet.resize(330, 330);
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, ios ? QColor(0xf7, 0xf7, 0xf7) : QColor(0x7c, 0x8f, 0xab));
    sheet.setPalette(palette);

    auto* top = new smsPanelView(&sheet);
    top->setPanelType(1);
    top->setGeometry(0, 0, 330, 44);
    top->updateTheme();
    auto* bottom = new smsPanelView(&sheet);
    bottom->setPanelType(2);
    bottom->setGeometry(0, 286, 330, 44);
    bottom->updateTheme();

    // 7 centres the 30-pixel buttons in the 44-pixel top bar: (44 - 30) / 2 = 7.
    int y = 7;
    auto* edit = new iDeviceButton1View(top);
    edit->setGeometry(10, y, 80, 30);
    edit->updateTheme(false);
    auto* done = new iDeviceButton1View(top);
    done->setGeometry(100, y, 80, 30);
    done->setEdit(true);
    done->updateTheme(false);
    auto* message = new iDeviceButton3View(top);
    message->setGeometry(190, y, 90, 30);
    message->updateTheme();

    y = 60;
    // States 0, 1 and 2 are normal, pressed and disabled. At x = 10 + 105 * state they sit at 10,
    // 115 and 220, so the last 95-wide button ends at 315, inside the 330 width.
    for (int state = 0; state < 3; ++state) {
        auto* button = new iDeviceButton4View(&sheet);
        button->setText(state == 0   ? QStringLiteral("Print")
                        : state == 1 ? QStringLiteral("Pressed")
                                     : QStringLiteral("Disabled"));
        button->setGeometry(10 + 105 * state, y, 95, 30);
        button->updateTheme(false);
        // Only the middle button is pressed, and only the last one is disabled.
        if (state == 1) press(*button);
        if (state == 2) button->setEnabled(false);
    }
    y += 45;
    for (int state = 0; state < 3; ++state) {
        auto* button = new iDeviceButton2View(&sheet);
        button->setText(state == 1 ? QStringLiteral("Delete (12)") : QStringLiteral("Delete"));
        button->setGeometry(10 + 105 * state, y, 100, 30);
        button->updateTheme();
        // States 0 and 1 stay enabled. The pressed one (state 1) also carries a count in its text.
        button->setEnabled(state != 2);
        if (state == 1) press(*button);
    }
    y += 45;
    auto* pressedEdit = new iDeviceButton1View(&sheet);
    pressedEdit->setGeometry(10, y, 80, 30);
    pressedEdit->updateTheme(false);
    press(*pressedEdit);
    auto* pressedMessage = new iDeviceButton3View(&sheet);
    pressedMessage->setGeometry(100, y, 90, 30);
    pressedMessage->updateTheme();
    press(*pressedMessage);

    // The rows sit at y = 60, 105, 150 and 195, and the label at 235. The label therefore ends at
    // 255, above the bottom bar at 286.
    y += 45;
    auto* segments = new NSCustomSegmentedControl(&sheet);
    segments->setLabels({QStringLiteral("Messages"), QStringLiteral("Deleted")});
    segments->setSelectedSegment(0);
    segments->setAttributesNormal({AppFont::font(12), ios ? QColor(0, 0, 0, 204) : QColor(Qt::white)});
    segments->setAttributesSelected(
        {AppFont::font(ios ? 12 : 14), ios ? QColor(Qt::black) : QColor(Qt::white)});
    segments->setGeometry(10, y, 200, 24);

    y += 40;
    auto* label = new NSTextField2(QStringLiteral("Open the download folder"), &sheet);
    label->setFont(AppFont::font(12));
    label->setTextColorMouseNormal(QColor(45, 118, 217));
    label->setTextColorDisable(QColor(150, 150, 150));
    label->setEnabled(true);
    label->setGeometry(10, y, 300, 20);
    // The sheet is grabbed without being shown.
    return sheet.grab().toImage();
}

}  // namespace

int main(int argc, char* argv[]) {
    const CommandLineCheck commandLine("usage: controls_sheet <out.png>\n");
    // A non-negative code means the check has already settled the exit, such as for a help request
    // or a bad argument.
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs(commandLine.usage().c_str(), stderr);
        return 2;
    }
    const QImage older = column(false);
    const QImage ios = column(true);
    // The width includes a 10-pixel gap between the two columns. The height is the taller of the
    // two, 330 for both here.
    QImage sheet(older.width() + ios.width() + 10, std::max(older.height(), ios.height()),
                 QImage::Format_ARGB32);
    // The white fill is what shows in the gap and under any shorter column.
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.drawImage(0, 0, older);
    painter.drawImage(older.width() + 10, 0, ios);
    painter.end();
    // The format follows the file's suffix. Exit 1 means the image could not be saved.
    return sheet.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
