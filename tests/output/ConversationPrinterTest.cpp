#include "SavedConversationFixture.h"

#include "conversation/widgets/SSMessagePrintDialog.h"
#include "model/commonController.h"
#include "output/ConversationPrinter.h"

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <QDir>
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

}  // namespace
