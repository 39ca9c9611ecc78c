// The main road, end to end: the program with its real link on loopback test ports and a
// temporary data folder, and the simulated phone, which the user connects by typing its code.
#include "PhoneWindowRig.h"

#include "android/androidController.h"
#include "android/widgets/aDeviceInfoView.h"
#include "conversation/widgets/SSMessageIndexCell.h"
#include "conversation/widgets/SSMessageIndexView.h"
#include "conversation/widgets/SSMessageTableView.h"
#include "conversation/widgets/SSMessageIndexHost.h"
#include "mainwindow/conversationAreaAdapter.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/regView.h"
#include "mainwindow/rightView.h"
#include "model/commonController.h"
#include "conversation/widgets/SSMessagePrintDialog.h"
#include "mainwindow/saveDispatchHostAdapter.h"
#include "mainwindow/savePanelWindow.h"
#include "output/saveDispatcher.h"
#include "output/widgets/ButtonMatrix.h"
#include "output/widgets/SaveOptionController.h"
#include "output/widgets/saveOptionView.h"

#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <poppler-qt6.h>

#include <cstdlib>
#include <functional>

namespace {

QJsonObject description(bool withMessages) {
    QJsonArray tables;
    if (withMessages) {
        tables = QJsonDocument::fromJson(R"([
          {"type": 8, "rows": [{"_id": 1, "address": "+15550100"}, {"_id": 2, "address": "+15550199"}]},
          {"type": 3, "rows": [{"_id": 1, "recipient_ids": "1"}, {"_id": 2, "recipient_ids": "2"}]},
          {"type": 1, "rows": [
            {"_id": 1, "thread_id": 1, "address": "+15550100", "type": 1, "date": 1700000000000, "body": "Lunch at noon?"},
            {"_id": 2, "thread_id": 1, "address": "+15550100", "type": 2, "date": 1700000060000, "body": "Yes, see you"},
            {"_id": 3, "thread_id": 2, "address": "+15550199", "type": 1, "date": 1700100000000, "body": "Parcel arrived"}]}
        ])").array();
    }
    return QJsonObject{{QStringLiteral("device"),
                        QJsonObject{{QStringLiteral("DEVICENAME"), QStringLiteral("Pixel Sim")},
                                    {QStringLiteral("BRAND"), QStringLiteral("google")},
                                    {QStringLiteral("MODEL"), QStringLiteral("Pixel 7")},
                                    {QStringLiteral("RELEASE"), QStringLiteral("14")},
                                    {QStringLiteral("SDK_INT"), QStringLiteral("34")}}},
                       {QStringLiteral("tables"), tables}};
}

class PhoneToWindow : public ::testing::Test, public PhoneWindowRig {
protected:
    void SetUp() override {
        // A start after the first: the privacy note was seen already.
        UserDefaults::standard().setValue(QStringLiteral("CONST_PrivacyNoteVersion"), 1);
        ASSERT_NO_FATAL_FAILURE(launchWindow());
        guide->setAlertHandler([this](const QString& message, const QString&) { alerts << message; });
    }
    void TearDown() override { closeWindow(); }

    QStringList alerts;
};

void render(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("PAVRONDEL_RENDER_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    widget->grab().save(folder + u'/' + name);
}

}  // namespace

TEST_F(PhoneToWindow, TypedCodeTransferShowsTheConversations) {
    EXPECT_EQ(controller->myMainwindowView()->currentRightViewType(), mainwindowView::kADeviceInfo);
    EXPECT_EQ(guide->mode(), 2);
    render(controller->window(), QStringLiteral("guide-waiting.png"));

    EXPECT_EQ(connectAndTransfer(description(true)), QString());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u',').toStdString();
    EXPECT_EQ(link->FDeviceIP(), QStringLiteral("127.0.0.1"));
    // The guide showed the phone and the transfer's progress.
    EXPECT_EQ(guide->textFieldConnectedValue(1)->text(), QStringLiteral("google Pixel 7"));
    static const QRegularExpression receiving(QStringLiteral("^Receiving messages from phone: \\d+%$"));
    EXPECT_TRUE(receiving.match(guide->textFieldConnectedLoader()->text()).hasMatch())
        << guide->textFieldConnectedLoader()->text().toStdString();
    render(guide, QStringLiteral("guide-transfer.png"));

    // The reading task ends with the conversation list on screen and the window unlocked.
    ASSERT_TRUE(LinkTest::waitUntil([&] {
        return !controller->dontClick() &&
               controller->myMainwindowView()->currentRightViewType() == mainwindowView::kIndex;
    }));
    const historyIndexCellPtr phoneRow = controller->myHistoryIndexController()->getCellByKey(QStringLiteral("4-adevice"));
    ASSERT_TRUE(phoneRow);
    EXPECT_EQ(phoneRow->indexAlias(), QStringLiteral("Pixel Sim"));
    EXPECT_EQ(controller->myHistoryIndexController()->getCellSelected(), phoneRow);

    auto* area = static_cast<conversationAreaAdapter*>(controller->conversationArea());
    SSMessageIndexView* list = area->indexView();
    ASSERT_EQ(list->numberOfRows(), 2);
    // The rows' conversations, newest first, with their names, previews and dates.
    const TMessageIndexRecordDictionary* conversations = controller->GetMessageIndexList(4, 0);
    QStringList names, previews;
    QList<quint64> dates;
    for (int row = 0; row < 2; ++row) {
        const TMessageIndexRecordPtr record = conversations->value(list->cellAtRow(row)->MessageIndexRecordKey());
        ASSERT_TRUE(record);
        names << record->GetDisplayName();
        previews << record->GetDisplayText();
        dates << record->GetUnixTime();
    }
    // Names as the reader shows a number without a contact.
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names[0].contains(QLatin1String("15550199"))) << names[0].toStdString();
    EXPECT_TRUE(names[1].contains(QLatin1String("15550100"))) << names[1].toStdString();
    EXPECT_EQ(previews, (QStringList{QStringLiteral("Parcel arrived"), QStringLiteral("Yes, see you")}));
    EXPECT_EQ(dates, (QList<quint64>{1700100000, 1700000060}));
    render(controller->window(), QStringLiteral("window-after-transfer.png"));

    // A second transfer without messages, from the phone that knows the servers by now: "No
    // Message", and the window is free again.
    const QString error =
        send([&](const SimulatedPhone& p) { return p.transfer(portAddon, description(false)); },
             std::chrono::seconds(5));
    EXPECT_EQ(error, QString());
    ASSERT_TRUE(LinkTest::waitUntil([&] {
        return !controller->dontClick() &&
               controller->myMainwindowView()->myLoaderView()->mainLoaderText()->text() == QLatin1String("No Message");
    }));
    EXPECT_EQ(controller->myMainwindowView()->currentRightViewType(), mainwindowView::kLoader);
}

// A click on a conversation of the phone's list opens it: its bubbles in order, the title
// naming it, the table scrolled to the end and the window unlocked.
TEST_F(PhoneToWindow, ClickOnAConversationShowsItsBubbles) {
    EXPECT_EQ(connectAndTransfer(description(true)), QString());
    ASSERT_TRUE(LinkTest::waitUntil([&] {
        return !controller->dontClick() &&
               controller->myMainwindowView()->currentRightViewType() == mainwindowView::kIndex;
    }));
    auto* area = static_cast<conversationAreaAdapter*>(controller->conversationArea());
    SSMessageIndexView* list = area->indexView();
    ASSERT_EQ(list->numberOfRows(), 2);
    // Row 1 is the older conversation, of two messages.
    SSMessageIndexCell* cell = list->cellAtRow(1);
    const TMessageIndexRecordPtr conversation =
        controller->GetMessageIndexList(4, 0)->value(cell->MessageIndexRecordKey());
    ASSERT_TRUE(conversation);

    // While a task holds the lock a click does nothing, not even the marking of the row.
    controller->setDontClick(true);
    list->setMessageIndexCellPress(cell);
    list->host()->messageIndexPanelClick();
    EXPECT_EQ(list->MessageIndexCellSelect(), nullptr);
    EXPECT_EQ(controller->myMainwindowView()->currentRightViewType(), mainwindowView::kIndex);
    controller->setDontClick(false);

    list->host()->messageIndexPanelClick();
    EXPECT_EQ(list->MessageIndexCellSelect(), cell);
    EXPECT_TRUE(controller->dontClick());
    ASSERT_TRUE(LinkTest::waitUntil([&] {
        return !controller->dontClick() &&
               controller->myMainwindowView()->currentRightViewType() == mainwindowView::kBubble;
    }));
    EXPECT_EQ(controller->myMainwindowView()->myRightView()->contactName()->text(), conversation->GetDisplayName());
    EXPECT_EQ(area->viewController().CurrentMessageRecordIndex(), cell->MessageIndexRecordKey());

    // The rows of the conversation in time order: the bubbles' texts, one each.
    const SSMessageViewController& rows = area->viewController();
    QStringList texts;
    for (qint64 row = 0; row < rows.numberOfRows(); ++row) texts << rows.objectValueOfRow(row);
    const qsizetype lunch = texts.indexOf(QStringLiteral("Lunch at noon?"));
    const qsizetype yes = texts.indexOf(QStringLiteral("Yes, see you"));
    EXPECT_GE(lunch, 0) << texts.join(u'|').toStdString();
    EXPECT_GT(yes, lunch) << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Parcel arrived")));

    // The table on screen shows them: its image has the incoming bubble's grey on the left
    // and something other than the white ground on the right, lower down.
    SSMessageTableView* table = area->tableView();
    ASSERT_GT(table->width(), 100);
    ASSERT_GT(table->height(), 50);
    const QImage image = table->grab().toImage();
    const QString folder = qEnvironmentVariable("PAVRONDEL_RENDER_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(folder + QStringLiteral("/bubbles-after-click.png"));
        controller->window()->grab().save(folder + QStringLiteral("/window-after-click.png"));
    }
    EXPECT_EQ(table->rowLayout().rowCount(), rows.numberOfRows());
    // The incoming bubble (light grey fill) in the left half above the outgoing one (blue) in
    // the right half.
    const auto firstRowWith = [&](int fromX, int toX, const std::function<bool(QColor)>& match) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = fromX; x < toX; ++x)
                if (match(image.pixelColor(x, y))) return y;
        return -1;
    };
    const int incoming = firstRowWith(image.width() / 10, image.width() / 3, [](QColor c) {
        return std::abs(c.red() - c.green()) < 4 && std::abs(c.green() - c.blue()) < 4 && c.red() >= 225 &&
               c.red() <= 248;
    });
    const int outgoing = firstRowWith(image.width() / 2, image.width(), [](QColor c) { return c.blue() - c.red() > 20; });
    EXPECT_GE(incoming, 0);
    EXPECT_GT(outgoing, incoming);
    EXPECT_EQ(firstRowWith(0, image.width() / 2, [](QColor c) { return c.blue() - c.red() > 20; }), -1);

    // A press on the outgoing bubble opens the copy pop-up in the window, above the bubble's
    // row and left of its middle; the button copies the text with the sender and time lines.
    SSMessageViewController& controllerRows = area->viewController();
    controllerRows.pressCellWithKey(quint64(yes), true);
    QWidget* popUp = controller->myMainwindowView()->findChild<QWidget*>(QStringLiteral("copyView"));
    ASSERT_TRUE(popUp);
    ASSERT_TRUE(popUp->isVisible());
    EXPECT_EQ(popUp->parentWidget(), controller->myMainwindowView());
    const QRect bubbleRow =
        QRect(table->mapTo(controller->myMainwindowView(), QPoint(0, 0)), QSize(table->width(), 1))
            .translated(0, int(table->rowLayout().rowTop(yes)) - table->verticalScrollBar()->value());
    EXPECT_NEAR(popUp->geometry().bottom(), bubbleRow.top(), 4);
    EXPECT_GT(popUp->geometry().center().x(),
              controller->myMainwindowView()->myRightView()->geometry().center().x());
    render(controller->window(), QStringLiteral("window-copy-popup.png"));
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(20, 10), popUp->mapToGlobal(QPointF(20, 10)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(popUp, &down);
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(QStringLiteral("\nYes, see you")))
        << QApplication::clipboard()->text().toStdString();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Sent To: ")));
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(20, 10), popUp->mapToGlobal(QPointF(20, 10)),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(popUp, &up);
    EXPECT_FALSE(popUp->isVisible());
    EXPECT_TRUE(controllerRows.cellAtRow(yes)->pressed());
}

// A phone whose default messages app is Samsung's: once its transfer is read, the Android
// messages source button shows the Samsung picture and the bubbles take the Samsung colours.
TEST_F(PhoneToWindow, SamsungMessagesPhoneGetsTheSamsungLook) {
    QJsonObject json = description(true);
    QJsonObject device = json.value(QStringLiteral("device")).toObject();
    device.insert(QStringLiteral("DEFAULTSMSAPP"), QStringLiteral("com.samsung.android.messaging"));
    json.insert(QStringLiteral("device"), device);
    EXPECT_EQ(connectAndTransfer(json), QString());
    ASSERT_TRUE(LinkTest::waitUntil([&] {
        return !controller->dontClick() &&
               controller->myMainwindowView()->currentRightViewType() == mainwindowView::kIndex;
    }));
    rightView* right = controller->myMainwindowView()->myRightView();
    EXPECT_EQ(right->androidSMSButtonImage(), QStringLiteral("samsungmessages"));
    EXPECT_FALSE(right->buttonAndroidSMS()->icon().isNull());
    auto* area = static_cast<conversationAreaAdapter*>(controller->conversationArea());
    EXPECT_TRUE(area->viewController().isSamsung());

    SSMessageIndexView* list = area->indexView();
    ASSERT_EQ(list->numberOfRows(), 2);
    list->setMessageIndexCellPress(list->cellAtRow(1));
    list->host()->messageIndexPanelClick();
    ASSERT_TRUE(LinkTest::waitUntil([&] {
        return !controller->dontClick() &&
               controller->myMainwindowView()->currentRightViewType() == mainwindowView::kBubble;
    }));
    const QImage image = area->tableView()->grab().toImage();
    render(controller->window(), QStringLiteral("window-samsung.png"));
    // The outgoing bubble in the Samsung green (or its second set's blue), never Google's.
    bool samsungOutgoing = false;
    for (int y = 0; y < image.height() && !samsungOutgoing; ++y)
        for (int x = image.width() / 2; x < image.width() && !samsungOutgoing; ++x) {
            const QColor c = image.pixelColor(x, y);
            samsungOutgoing = c == QColor(0, 162, 135) || c == QColor(59, 124, 242);
        }
    EXPECT_TRUE(samsungOutgoing);
}

// The save panel of the window, as a person uses it after a transfer: PDF files of the chosen
// conversations, then a printout through the print panel (answered here with a PDF printer).
TEST_F(PhoneToWindow, SavingAsPdfAndPrintingLayOutTheChosenConversations) {
    EXPECT_EQ(connectAndTransfer(description(true)), QString());
    ASSERT_TRUE(LinkTest::waitUntil([&] {
        return !controller->dontClick() &&
               controller->myMainwindowView()->currentRightViewType() == mainwindowView::kIndex;
    }));
    auto* window = static_cast<savePanelWindow*>(controller->saveOptionWindow());
    ASSERT_TRUE(window);
    SaveOptionController* panel = window->panel();
    QTemporaryDir dir;
    window->dispatchHost()->setFolderChooser([&](const QString&) { return dir.path(); });
    int alerts = 0;
    window->dispatchHost()->setAlert([&] { ++alerts; });

    // Through the three steps, as far as the writer each output type starts.
    const auto runPanel = [&](bool print, int fileType) {
        panel->openAtStep1(print);
        if (!print) {
            window->view()->RadioBoxFiletype()->selectCellAtRow(fileType);
            panel->RadioBoxFileTypeClick();
        }
        for (int step = 1; step <= 3; ++step) {
            ASSERT_TRUE(LinkTest::waitUntil([&] { return !panel->isBusy(); }));
            ASSERT_TRUE(window->view()->NextButton()->isEnabled()) << "step " << step;
            panel->NextButtonClick();
        }
    };

    bool saved = false;
    QStringList files;
    QObject::connect(window->dispatcher(), &saveDispatcher::saveFinished, [&](const QStringList& f, bool) {
        files = f;
        saved = true;
    });
    runPanel(false, int(saveDispatcher::kPDF));
    ASSERT_TRUE(LinkTest::waitUntil([&] { return saved; }));
    EXPECT_EQ(alerts, 0);
    EXPECT_EQ(files.size(), 2) << files.join(u'|').toStdString();
    QString text;
    for (const QString& file : files) {
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file);
        ASSERT_TRUE(document) << file.toStdString();
        for (int page = 0; page < document->numPages(); ++page) text += document->page(page)->text(QRectF());
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Lunch at noon?"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Parcel arrived"))) << text.toStdString();
    if (const QString folder = qEnvironmentVariable("PAVRONDEL_RENDER_DIR"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        for (const QString& file : files) QFile::copy(file, QDir(folder).filePath("window-" + QFileInfo(file).fileName()));
    }
    EXPECT_FALSE(controller->dontClick());
    EXPECT_FALSE(controller->isPrinting());

    // Printing takes one conversation (the panel's step 2 chooses one), through the print panel.
    class Dialog : public SSMessagePrintDialog {
    public:
        int panels = 0;
        bool exec(QPrinter&, QWidget*) override { return ++panels > 0; }
    } dialog;
    QTemporaryDir printFolder;
    window->dispatchHost()->setPrintDialog(&dialog);
    window->dispatchHost()->setPrinterSetup([&](QPrinter& printer, qint64 job) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printFolder.filePath(QStringLiteral("print-%1.pdf").arg(job)));
    });
    qint64 printed = -1;
    QObject::connect(window->dispatcher(), &saveDispatcher::printFinished, [&](qint64 n) { printed = n; });
    runPanel(true, 0);
    ASSERT_TRUE(LinkTest::waitUntil([&] { return printed >= 0; }));
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(dialog.panels, 1);
    ASSERT_EQ(QDir(printFolder.path()).entryList(QDir::Files), QStringList{"print-0.pdf"});
    const std::unique_ptr<Poppler::Document> printout = Poppler::Document::load(printFolder.filePath("print-0.pdf"));
    ASSERT_TRUE(printout);
    EXPECT_FALSE(printout->page(0)->text(QRectF()).isEmpty());
    EXPECT_FALSE(controller->dontClick());
    EXPECT_FALSE(controller->isPrinting());
}

// File › Print Page and Print All after the save panel wrote a PDF of another conversation:
// both print the conversation on screen under its own name (the header and the suggested
// file name), and the bubbles stay as they were. From the conversation list both are off.
TEST_F(PhoneToWindow, PrintCommandsPrintTheConversationOnScreenUnderItsName) {
    EXPECT_EQ(connectAndTransfer(description(true)), QString());
    ASSERT_TRUE(LinkTest::waitUntil([&] {
        return !controller->dontClick() &&
               controller->myMainwindowView()->currentRightViewType() == mainwindowView::kIndex;
    }));
    QAction* printPage = controller->menuItemPrintPage();
    QAction* printAll = controller->menuItemPrintAll();
    ASSERT_TRUE(printPage && printAll);
    EXPECT_FALSE(printPage->isEnabled());
    EXPECT_FALSE(printAll->isEnabled());

    auto* area = static_cast<conversationAreaAdapter*>(controller->conversationArea());
    SSMessageIndexView* list = area->indexView();
    ASSERT_EQ(list->numberOfRows(), 2);
    const auto openRow = [&](int row) {
        list->setMessageIndexCellPress(list->cellAtRow(row));
        list->host()->messageIndexPanelClick();
        return LinkTest::waitUntil([&] {
            return !controller->dontClick() &&
                   controller->myMainwindowView()->currentRightViewType() == mainwindowView::kBubble;
        });
    };
    const auto nameOf = [&](int row) {
        return controller->GetMessageIndexList(4, 0)->value(list->cellAtRow(row)->MessageIndexRecordKey())->GetDisplayName();
    };
    const QString savedName = nameOf(0);   // "Parcel arrived"
    const QString shownName = nameOf(1);   // "Lunch at noon?", "Yes, see you"

    // A PDF of the newer conversation through the save panel, opened over its bubbles.
    ASSERT_TRUE(openRow(0));
    auto* window = static_cast<savePanelWindow*>(controller->saveOptionWindow());
    SaveOptionController* panel = window->panel();
    QTemporaryDir saveFolder;
    window->dispatchHost()->setFolderChooser([&](const QString&) { return saveFolder.path(); });
    bool saved = false;
    QStringList files;
    QObject::connect(window->dispatcher(), &saveDispatcher::saveFinished, [&](const QStringList& f, bool) {
        files = f;
        saved = true;
    });
    panel->openAtStep1(false);
    window->view()->RadioBoxFiletype()->selectCellAtRow(int(saveDispatcher::kPDF));
    panel->RadioBoxFileTypeClick();
    for (int step = 1; step <= 3; ++step) {
        ASSERT_TRUE(LinkTest::waitUntil([&] { return !panel->isBusy(); }));
        panel->NextButtonClick();
    }
    ASSERT_TRUE(LinkTest::waitUntil([&] { return saved; }));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(controller->myMainwindowView()->currentRightViewType(), mainwindowView::kIndex);

    // The older conversation on screen.
    ASSERT_TRUE(openRow(1));
    EXPECT_TRUE(printPage->isEnabled());
    EXPECT_TRUE(printAll->isEnabled());
    SSMessageTableView* table = area->tableView();
    const SSMessageViewController& rows = area->viewController();
    QStringList shownRows;
    for (qint64 row = 0; row < rows.numberOfRows(); ++row) shownRows << rows.objectValueOfRow(row);
    const int scroll = table->verticalScrollBar()->value();

    // The print panel, answered by the test: to a PDF file, noting the suggested name.
    class Dialog : public SSMessagePrintDialog {
    public:
        explicit Dialog(QString folder) : folder_(std::move(folder)) {}
        bool exec(QPrinter& printer, QWidget*) override {
            docNames << printer.docName();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(folder_ + QStringLiteral("/print-%1.pdf").arg(docNames.size()));
            return true;
        }
        QStringList docNames;

    private:
        QString folder_;
    };
    QTemporaryDir printFolder;
    Dialog dialog(printFolder.path());
    table->setPrintDialog(&dialog);

    const auto squeeze = [](QString text) {
        text.remove(QRegularExpression(QStringLiteral("[^0-9A-Za-z?]")));
        return text;
    };
    for (QAction* command : {printPage, printAll}) {
        const qsizetype before = dialog.docNames.size();
        command->trigger();
        ASSERT_EQ(dialog.docNames.size(), before + 1) << command->text().toStdString();
        EXPECT_EQ(dialog.docNames.last(), shownName);
        const QString file = printFolder.filePath(QStringLiteral("print-%1.pdf").arg(dialog.docNames.size()));
        const std::unique_ptr<Poppler::Document> printout = Poppler::Document::load(file);
        ASSERT_TRUE(printout) << file.toStdString();
        QString text;
        for (int page = 0; page < printout->numPages(); ++page) text += printout->page(page)->text(QRectF());
        EXPECT_TRUE(squeeze(text).contains(squeeze(shownName))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Lunch at noon?"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Yes, see you"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Parcel arrived"))) << text.toStdString();
        EXPECT_FALSE(squeeze(text).contains(squeeze(savedName))) << text.toStdString();
        // The rows begin below the header: no word of theirs is as high as the name.
        // The name's first appearance, from the top, is the header's.
        QRectF header;
        double rowsTop = 1e9;
        for (const auto& box : printout->page(0)->textList()) {
            const QRectF r = box->boundingBox();
            if (shownName.contains(box->text()) && box->text().size() > 3 && (header.isNull() || r.top() < header.top()))
                header = r;
            else if (box->text() == QStringLiteral("Lunch") || box->text().startsWith(QStringLiteral("Nov")))
                rowsTop = std::min(rowsTop, r.top());
        }
        const double headerBottom = header.isNull() ? -1 : header.bottom();
        EXPECT_GT(headerBottom, 0) << text.toStdString();
        EXPECT_LT(headerBottom, rowsTop);
        if (command == printPage) {
            EXPECT_EQ(printout->numPages(), 1);
            if (const QString folder = qEnvironmentVariable("PAVRONDEL_RENDER_DIR"); !folder.isEmpty()) {
                QDir().mkpath(folder);
                printout->page(0)->renderToImage(96, 96).save(folder + QStringLiteral("/print-page.png"));
            }
        }
    }
    // The bubbles show what they showed.
    QStringList after;
    for (qint64 row = 0; row < rows.numberOfRows(); ++row) after << rows.objectValueOfRow(row);
    EXPECT_EQ(after, shownRows);
    EXPECT_EQ(table->verticalScrollBar()->value(), scroll);
    EXPECT_EQ(controller->myMainwindowView()->currentRightViewType(), mainwindowView::kBubble);

    // Back to the conversation list: the commands are off, and do nothing if triggered.
    controller->bubbleMessagesClick();
    EXPECT_FALSE(printPage->isEnabled());
    EXPECT_FALSE(printAll->isEnabled());
    const qsizetype panels = dialog.docNames.size();
    controller->printPageClick();
    controller->printAllClick();
    EXPECT_EQ(dialog.docNames.size(), panels);
    table->setPrintDialog(nullptr);
}

// The options panel opens over a long conversation, scrolled to its top, to its foot and half
// way, and over the conversation list scrolled down; each time it closes the right-hand area is
// as the user left it: the conversation's title, and where the bubbles or the rows were.
TEST_F(PhoneToWindow, ClosingOptionsLeavesTheConversationAndTheListAsTheyWere) {
    // Thirty short conversations and, newest, one of a hundred and twenty messages.
    QJsonArray addresses, threads, messages;
    for (int thread = 1; thread <= 31; ++thread) {
        const QString address = QStringLiteral("+1555%1").arg(thread, 4, 10, QLatin1Char('0'));
        addresses << QJsonObject{{"_id", thread}, {"address", address}};
        threads << QJsonObject{{"_id", thread}, {"recipient_ids", QString::number(thread)}};
        const int count = thread == 31 ? 120 : 1;
        for (int i = 0; i < count; ++i) {
            messages << QJsonObject{
                {"_id", thread * 1000 + i},
                {"thread_id", thread},
                {"address", address},
                {"type", 1 + i % 2},
                {"date", qint64(1'700'000'000'000) + thread * 3'600'000 + i * 60'000},
                {"body", QStringLiteral("Message %1 of conversation %2").arg(i).arg(thread)}};
        }
    }
    QJsonObject transfer = description(false);
    transfer.insert(QStringLiteral("tables"), QJsonArray{QJsonObject{{"type", 8}, {"rows", addresses}},
                                                         QJsonObject{{"type", 3}, {"rows", threads}},
                                                         QJsonObject{{"type", 1}, {"rows", messages}}});
    EXPECT_EQ(connectAndTransfer(transfer), QString());
    mainwindowView* view = controller->myMainwindowView();
    ASSERT_TRUE(LinkTest::waitUntil(
        [&] { return !controller->dontClick() && view->currentRightViewType() == mainwindowView::kIndex; }));
    auto* area = static_cast<conversationAreaAdapter*>(controller->conversationArea());
    SSMessageIndexView* list = area->indexView();
    ASSERT_EQ(list->numberOfRows(), 31);

    auto* options = qobject_cast<regView*>(view->myRegView());
    ASSERT_TRUE(options);
    // The options button opens the panel, and its close button ends it.
    const auto openAndCloseOptions = [&](qint64 under) {
        view->registerAndOptionButton()->click();
        EXPECT_EQ(view->currentRightViewType(), mainwindowView::kReg);
        EXPECT_TRUE(options->isVisible());
        ASSERT_TRUE(options->buttonClose()->isVisible());
        options->buttonClose()->click();
        EXPECT_EQ(view->currentRightViewType(), under);
        EXPECT_FALSE(options->isVisible());
        QCoreApplication::processEvents();
    };

    list->setMessageIndexCellPress(list->cellAtRow(0));
    list->host()->messageIndexPanelClick();
    ASSERT_TRUE(LinkTest::waitUntil(
        [&] { return !controller->dontClick() && view->currentRightViewType() == mainwindowView::kBubble; }));
    QPushButton* title = view->myRightView()->contactName();
    const QString name = title->text();
    ASSERT_TRUE(name.contains(QLatin1String("0031"))) << name.toStdString();
    QScrollBar* bubbles = area->tableView()->verticalScrollBar();
    ASSERT_GT(bubbles->maximum(), 3 * area->tableView()->height());
    const int foot = bubbles->maximum();
    for (const int position : {0, foot, foot / 2}) {
        bubbles->setValue(position);
        ASSERT_NO_FATAL_FAILURE(openAndCloseOptions(mainwindowView::kBubble));
        EXPECT_EQ(title->text(), name) << position;
        EXPECT_TRUE(title->isVisible());
        EXPECT_EQ(bubbles->value(), position);
        EXPECT_EQ(bubbles->maximum(), foot);
        if (position == 0) render(controller->window(), QStringLiteral("options-closed-over-top.png"));
    }
    // Opened twice before it closes, the panel still returns to the conversation as it was.
    bubbles->setValue(foot / 3);
    view->registerAndOptionButton()->click();
    ASSERT_NO_FATAL_FAILURE(openAndCloseOptions(mainwindowView::kBubble));
    EXPECT_EQ(title->text(), name);
    EXPECT_EQ(bubbles->value(), foot / 3);

    // Back on the list, scrolled down since the conversation was opened from its top.
    controller->bubbleMessagesClick();
    ASSERT_EQ(view->currentRightViewType(), mainwindowView::kIndex);
    QScrollBar* rows = view->myRightView()->smsIndexScrollView()->verticalScrollBar();
    ASSERT_GT(rows->maximum(), 0);
    for (const int position : {rows->maximum(), rows->maximum() / 2, 0}) {
        rows->setValue(position);
        ASSERT_NO_FATAL_FAILURE(openAndCloseOptions(mainwindowView::kIndex));
        EXPECT_EQ(rows->value(), position);
    }
}
