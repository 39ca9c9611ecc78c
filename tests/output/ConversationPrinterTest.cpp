#include "SavedConversationFixture.h"

#include "conversation/widgets/SSMessagePrintDialog.h"
#include "model/commonController.h"
#include "output/ConversationPrinter.h"

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include <memory>
#include <set>

namespace {

// The print panel answered by the test: it notes what the job looked like and cancels the
// panels listed.
class PrintDialogDouble : public SSMessagePrintDialog {
public:
    struct Shown {
        QString docName, printName, resolution;
    };
    std::vector<Shown> shown;
    std::set<size_t> cancel;
    bool exec(QPrinter& printer, QWidget*) override {
        auto& settings = commonController::sharedInstance();
        shown.push_back({printer.docName(), settings.getVar(QStringLiteral("CURRENT_PRINT_NAME")).toString(),
                         settings.getVar(QStringLiteral("CURRENT_RESOLUTION")).toString()});
        return cancel.count(shown.size() - 1) == 0;
    }
};

TEST(ConversationPrinterTest, EachConversationIsAJobAndACancelledPanelEndsTheRun) {
    using F = SavedConversationFixture;
    SavedConversationFixture fixture;
    const auto anna =
        fixture.conversation(QStringLiteral("Anna"), {{F::utc(2024, 1, 2), QStringLiteral("hello anna")}});
    const auto quiet =
        fixture.conversation(QStringLiteral("Quiet"), {{F::utc(2024, 1, 3), QStringLiteral("x")}},
                             /*selected=*/false);
    const auto bo =
        fixture.conversation(QStringLiteral("Bo"), {{F::utc(2024, 1, 4), QStringLiteral("hello bo")}});
    const auto cara =
        fixture.conversation(QStringLiteral("Cara"), {{F::utc(2024, 1, 5), QStringLiteral("hello cara")}});

    QTemporaryDir dir;
    PrintDialogDouble dialog;
    dialog.cancel = {1};
    ConversationPrinter printer(fixture.controller, fixture.pager(), dialog);
    printer.setPrinterSetup([&](QPrinter& p, qint64 job) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(dir.filePath(QStringLiteral("print-%1.pdf").arg(job)));
    });
    const auto result = printer.print({anna, quiet, bo, cara}, /*logo=*/false);

    EXPECT_EQ(result.printed, 1);
    EXPECT_TRUE(result.stopped);
    // The unselected conversation asks nothing; Bo's panel is cancelled and Cara never asked.
    ASSERT_EQ(dialog.shown.size(), 2u);
    EXPECT_EQ(dialog.shown[0].docName, QStringLiteral("Anna"));
    EXPECT_EQ(dialog.shown[0].printName, QStringLiteral("Anna"));
    EXPECT_TRUE(dialog.shown[0].resolution.startsWith(QLatin1Char('{')))
        << qPrintable(dialog.shown[0].resolution);
    EXPECT_EQ(dialog.shown[1].docName, QStringLiteral("Bo"));
    EXPECT_EQ(commonController::sharedInstance().getVar(QStringLiteral("CURRENT_RESOLUTION")).toString(),
              QString());

    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("print-0.pdf")}));
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(dir.filePath("print-0.pdf"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->numPages(), 1);
    const QString text = document->page(0)->text(QRectF());
    EXPECT_TRUE(text.contains(QStringLiteral("hello anna"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Anna"))) << "the page header";
    commonController::sharedInstance().setVar(QStringLiteral("CURRENT_PRINT_NAME"), QVariant());
}

// A printout to a file is written beside the name the person chose and takes it only whole:
// cut while its pages are drawn (here after its first page, as the end would), it leaves neither
// that file nor a temporary one, and a file that stood under the name stays as it was.
TEST(ConversationPrinterTest, APrintoutToAFileCutWhileItsPagesAreDrawnLeavesNothing) {
    using F = SavedConversationFixture;
    SavedConversationFixture fixture;
    std::vector<std::pair<quint64, QString>> texts;
    for (int i = 0; i < 120; ++i)
        texts.emplace_back(F::utc(2024, 2, 1) + quint64(i) * 900, QStringLiteral("text %1").arg(i));
    const auto longOne = fixture.conversation(QStringLiteral("Long"), texts);

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("printout.pdf"));
    QFile earlier(target);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier printout");
    earlier.close();

    struct Panel : PrintDialogDouble {
        bool closed = false;
        bool exec(QPrinter& printer, QWidget* parent) override {
            closed = true;
            return PrintDialogDouble::exec(printer, parent);
        }
    } dialog;
    ConversationPrinter printer(fixture.controller, fixture.pager(), dialog);
    printer.setPrinterSetup([&](QPrinter& p, qint64) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(target);
    });
    // The page loop asks before each page: the second ask after the panel is before page 2.
    int asksAfterPanel = 0;
    printer.setCut([&] { return dialog.closed && ++asksAfterPanel >= 2; });
    const auto result = printer.print({longOne}, /*logo=*/false);
    commonController::sharedInstance().setVar(QStringLiteral("CURRENT_PRINT_NAME"), QVariant());

    EXPECT_EQ(result.printed, 0);
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(result.cut);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("printout.pdf")});
    QFile stayed(target);
    ASSERT_TRUE(stayed.open(QIODevice::ReadOnly));
    EXPECT_EQ(stayed.readAll(), QByteArray("an earlier printout"));

    // Not cut, the printout replaces the file the person chose to print over.
    asksAfterPanel = -1000;
    const auto whole = printer.print({longOne}, /*logo=*/false);
    commonController::sharedInstance().setVar(QStringLiteral("CURRENT_PRINT_NAME"), QVariant());
    EXPECT_EQ(whole.printed, 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("printout.pdf")});
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(target);
    ASSERT_TRUE(document);
    EXPECT_GT(document->numPages(), 1);
    EXPECT_TRUE(
        document->page(document->numPages() - 1)->text(QRectF()).contains(QStringLiteral("text 119")));
}

}  // namespace
