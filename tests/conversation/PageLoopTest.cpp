/*
 * Tests SSMessagePageLoop's printing of conversation rows. It covers page headers with logo, name,
 * rule and page number, splitting rows into pages, scaling wide tables and keeping repeated images
 * single in the PDF. It also covers printing through SSMessageTableView and its print dialog. Rows
 * are fixed-height ColourCell objects of alternating colour placed straight into the controller,
 * and the layout is rebuilt from them. The PDFs go to a temporary folder and are read back with
 * Poppler. They are checked by page count, extracted text and pixel colour, rendered at 72 dpi so
 * a pixel is a point.
 */
#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessagePageLoop.h"
#include "conversation/SSMessageRowLayout.h"
#include "conversation/SSMessageViewController.h"
#include "conversation/widgets/SSMessagePrintDialog.h"
#include "conversation/widgets/SSMessageTableView.h"
#include "model/commonController.h"

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

namespace SSMessagePageRange {
// Pages in failure messages.
void PrintTo(const Page& page, std::ostream* out) { *out << "(" << page.top << ", " << page.height << ")"; }
}  // namespace SSMessagePageRange

namespace {

// A row that paints itself in one colour across its frame.
class ColourCell : public SSMessageCellProtocol {
public:
    // Fixed height and colour; the cell never reports a hit and needs no size calculation.
    ColourCell(double height, QColor colour) : height_(height), colour_(colour) {}
    bool mouseInBubble(QPointF) const override { return false; }
    double getHeight() const override { return height_; }
    void CalcPanelSize() override {}
    // Fills the whole frame, so a page's pixels show exactly where each row was drawn.
    void drawWithFrame(QPainter& painter, const QRectF& frame) override { painter.fillRect(frame, colour_); }

private:
    double height_;
    QColor colour_;
};

class PageLoopTest : public ::testing::Test {
protected:
    void SetUp() override { controller.setHost(&host); }
    // Clears the print name the table test sets on the shared controller.
    void TearDown() override {
        commonController::sharedInstance().setVar(QStringLiteral("CURRENT_PRINT_NAME"), QVariant());
    }

    // count rows of the given height, alternately red and blue.
    void setRows(qint64 count, double height) {
        // rows() is read-only, so the test casts the const away to fill it directly; each cell's
        // key is its index.
        auto& dictionary = const_cast<SSMessageViewController::MessageCellsDictionary&>(controller.rows());
        dictionary.clear();
        for (qint64 i = 0; i < count; ++i) {
            auto cell = std::make_shared<ColourCell>(height, i % 2 ? QColor(0, 0, 255) : QColor(255, 0, 0));
            cell->setKey(quint64(i));
            dictionary.push_back(cell);
        }
        // Rebuilding after the rows change keeps the layout's row positions in step with them.
        layout.rebuild(controller);
    }

    // A4, margins 40 top and bottom and 20 left and right, as the save flow sets them.
    static void setUpPage(QPagedPaintDevice& device) {
        // A4 is 595 by 842 points, so these margins leave a printable area 555 wide and 762 high.
        device.setPageSize(QPageSize(QPageSize::A4));
        device.setPageMargins(QMarginsF(20, 40, 20, 40), QPageLayout::Point);
    }

    SSMessagePageLoop::Result writePdf(const QString& path, double tableWidth,
                                       const SSMessagePageLoop::Decoration& decoration, int dpi = 300) {
        // dpi sets the writer's resolution, 300 unless a test asks for less.
        QPdfWriter writer(path);
        setUpPage(writer);
        writer.setResolution(dpi);
        return SSMessagePageLoop::print(writer, controller, layout, tableWidth, decoration);
    }

    static QImage renderPage(const QString& path, int page) {
        // Rendering at 72 dpi makes image pixels match PDF points; an unreadable file or page
        // gives a null image.
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
        if (!document) return {};
        const std::unique_ptr<Poppler::Page> p = document->page(page);
        return p ? p->renderToImage(72, 72) : QImage();
    }
    static int pageCount(const QString& path) {
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
        // Gives -1 when Poppler cannot load the file.
        return document ? document->numPages() : -1;
    }
    static int imageObjects(const QString& path) {
        // Counts image objects by searching the raw file bytes for their subtype marker, or gives
        // -1 when the file is unreadable.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return -1;
        return int(file.readAll().count("/Subtype /Image"));
    }
    // Whether any pixel of the rectangle differs from white.
    static bool inked(const QImage& image, const QRect& rect) {
        // Both edges of the rectangle are inclusive.
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (image.pixelColor(x, y) != QColor(Qt::white)) return true;
        return false;
    }

    ReaderViewHost host;
    SSMessageViewController controller;
    SSMessageRowLayout layout;
    QTemporaryDir folder;
};

// A print panel that sends the job to a PDF file.
class PdfPrintDialog : public SSMessagePrintDialog {
public:
    // path is where the printer's PDF goes, and accept is what exec answers; false acts as a
    // cancelled panel.
    explicit PdfPrintDialog(QString path, bool accept) : path_(std::move(path)), accept_(accept) {}
    // Applies the same A4 page and margins as setUpPage, so page counts agree with the writePdf
    // tests.
    bool exec(QPrinter& printer, QWidget*) override {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path_);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(20, 40, 20, 40), QPageLayout::Point);
        return accept_;
    }
    int asked = 0;

private:
    QString path_;
    bool accept_;
};

}  // namespace

// Prints the same three rows with and without the logo. L is the logo's height when drawn 60
// points wide. The rule lies at L + 21 as one inked line, with white two points lower. Only with
// the logo are the left tile and the right-hand web box inked. The name stays centred and the page
// number ends 20 points above the foot either way.
TEST_F(PageLoopTest, HeaderShowsLogoAndWebAddressOnlyWithTheLogoBox) {
    setRows(3, 100);
    SSMessagePageLoop::Decoration decoration;
    decoration.printName = QStringLiteral("Maya Lindqvist");
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    const QImage logoImage = commonController::sharedInstance().getResourceByName(QStringLiteral("logo.x6"),
                                                                                  QStringLiteral("png"));
    ASSERT_FALSE(logoImage.isNull());
    const double L = 60.0 * logoImage.height() / logoImage.width();

    for (const bool logo : {true, false}) {
        SCOPED_TRACE(logo ? "logo on" : "logo off");
        decoration.logo = logo;
        const QString path = folder.filePath(logo ? QStringLiteral("on.pdf") : QStringLiteral("off.pdf"));
        ASSERT_TRUE(writePdf(path, 400, decoration).ok);
        const QImage page = renderPage(path, 0);
        // When the environment variable names a folder, the page is also saved there as an image.
        if (const QString dir = qEnvironmentVariable("PAVRONDEL_RENDER_DIR"); !dir.isEmpty())
            page.save(dir + (logo ? QStringLiteral("/page-logo-on.png") : QStringLiteral("/page-logo-off.png")));
        ASSERT_NEAR(page.width(), a4.width(), 1);
        ASSERT_NEAR(page.height(), a4.height(), 1);
        const auto g = SSMessagePageLoop::borderGeometry(a4, decoration, 1, logoImage.size(), true);
        // The logo's left tile, 18 below the top edge; the web address at the right.
        EXPECT_EQ(inked(page, QRect(12, 20, 10, int(L) - 4)), logo);
        EXPECT_EQ(inked(page, QRect(int(a4.width()) - 60, 20, 38, 8)), logo);
        EXPECT_EQ(g.web.isEmpty(), !logo);
        // The name centred, the rule below the logo's height either way, the page number at the foot.
        EXPECT_NEAR(g.name.center().x(), a4.width() / 2, 1);
        EXPECT_TRUE(inked(page, g.name.toAlignedRect()));
        EXPECT_DOUBLE_EQ(g.rule.y(), L + 21);
        EXPECT_TRUE(inked(page, QRect(100, int(L + 21), int(a4.width()) - 140, 1)));
        EXPECT_FALSE(inked(page, QRect(100, int(L + 23), int(a4.width()) - 140, 1)));
        EXPECT_NEAR(g.pageNumber.bottom(), a4.height() - 20, 0.01);
        EXPECT_TRUE(inked(page, g.pageNumber.toAlignedRect()));
        // The rows start at the printable area's top left.
        EXPECT_EQ(page.pixelColor(25, 45), QColor(255, 0, 0));
    }
}

// Prints 20 rows and then 400 rows at 72 dpi with the logo. The file of more than fifty pages must
// hold the same number of image objects as the short one.
TEST_F(PageLoopTest, ManyPagesEmbedEachRepeatedImageOnce) {
    SSMessagePageLoop::Decoration decoration;
    decoration.logo = true;
    setRows(20, 100);
    const QString few = folder.filePath(QStringLiteral("few.pdf"));
    const auto fewResult = writePdf(few, 400, decoration, 72);
    setRows(400, 100);
    const QString many = folder.filePath(QStringLiteral("many.pdf"));
    const auto manyResult = writePdf(many, 400, decoration, 72);
    // The page counts read back from the files equal the pages the loop reported.
    EXPECT_EQ(pageCount(few), int(fewResult.pages.size()));
    EXPECT_EQ(pageCount(many), int(manyResult.pages.size()));
    EXPECT_GT(manyResult.pages.size(), 50u);
    EXPECT_GT(imageObjects(many), 0);
    EXPECT_EQ(imageObjects(many), imageObjects(few));
}

// A table as wide as the printable area prints at scale 1 with pages 762 high. Twice as wide, it
// is scaled by 0.5, so each page covers 1524 table points. The first page then holds fifteen
// 100-point rows, 0 to 1500.
TEST_F(PageLoopTest, WideTableIsScaledToThePrintableWidth) {
    setRows(30, 100);
    QPdfWriter writer(folder.filePath(QStringLiteral("wide.pdf")));
    setUpPage(writer);
    const double printable = writer.pageLayout().paintRect(QPageLayout::Point).width();
    const auto narrow = SSMessagePageLoop::layoutPages(writer, controller, layout, printable);
    EXPECT_DOUBLE_EQ(narrow.scale, 1);
    EXPECT_DOUBLE_EQ(narrow.pageHeight, 762);
    const auto wide = SSMessagePageLoop::layoutPages(writer, controller, layout, printable * 2);
    EXPECT_DOUBLE_EQ(wide.scale, 0.5);
    EXPECT_DOUBLE_EQ(wide.pageHeight, 1524);
    EXPECT_EQ(wide.pages.front(), (SSMessagePageRange::Page{0, 1500}));
}

// A cancelled panel writes nothing, while an accepted one writes four pages of 7, 7, 7 and 4 rows.
// rectForPage counts pages from 1: page 4 starts at 2100 and covers the last 400 points, and page
// 5 is null. The print name comes from the shared controller's CURRENT_PRINT_NAME.
TEST_F(PageLoopTest, TablePrintsThroughThePanelAndKeepsItsPages) {
    setRows(25, 100);
    commonController::sharedInstance().setVar(QStringLiteral("CURRENT_PRINT_NAME"),
                                              QStringLiteral("Print job"));
    SSMessageTableView table;
    table.resize(400, 300);
    table.setController(&controller);
    const QString path = folder.filePath(QStringLiteral("printed.pdf"));
    PdfPrintDialog cancelled(path, false);
    table.setPrintDialog(&cancelled);
    table.print();
    EXPECT_EQ(cancelled.asked, 1);
    EXPECT_FALSE(QFile::exists(path));

    PdfPrintDialog accepted(path, true);
    table.setPrintDialog(&accepted);
    table.print();
    ASSERT_TRUE(QFile::exists(path));
    // 762 points a page: seven rows of 100 each, so 25 rows make four pages.
    EXPECT_EQ(pageCount(path), 4);
    EXPECT_EQ(table.printPagesInfo().size(), 4u);
    EXPECT_EQ(table.knowsPageRange(762), 4);
    EXPECT_EQ(table.rectForPage(4), QRectF(0, 2100, table.viewport()->width(), 400));
    EXPECT_TRUE(table.rectForPage(5).isNull());
    EXPECT_EQ(table.pageDecoration().printName, QStringLiteral("Print job"));
}

// Print Page of a conversation longer than a page, scrolled into the middle of a row: the
// rows the screen shows, each whole, every page starting at a row's edge below the header.
TEST_F(PageLoopTest, PrintPageTakesTheVisibleRowsWholeFromARowEdge) {
    setRows(40, 100);  // rows alternately red and blue; 762 points a page hold seven
    const struct {
        int viewportHeight;
        std::vector<SSMessagePageRange::Page> pages;
    } cases[] = {
        // 1050 to 1350 meets rows 10 to 13.
        {300, {{1000, 400}}},
        // 1050 to 1950 meets rows 10 to 19: seven on the first page, three on the second.
        {900, {{1000, 700}, {1700, 300}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewportHeight);
        SSMessageTableView table;
        table.setController(&controller);
        table.resize(400, c.viewportHeight);
        table.show();
        // Grows the widget by its frame, so the viewport itself, not the widget, has exactly the
        // case's height.
        table.resize(400, c.viewportHeight + (c.viewportHeight - table.viewport()->height()));
        ASSERT_EQ(table.viewport()->height(), c.viewportHeight);
        table.reloadData();
        // Scrolls into the middle of row 10, so the first page must start at that row's top, 1000.
        table.verticalScrollBar()->setValue(1050);
        ASSERT_EQ(table.verticalScrollBar()->value(), 1050);
        const QString path = folder.filePath(QStringLiteral("page-%1.pdf").arg(c.viewportHeight));
        PdfPrintDialog dialog(path, true);
        table.setPrintDialog(&dialog);
        table.printVisiblePart();
        EXPECT_EQ(table.printPagesInfo(), c.pages);
        ASSERT_EQ(pageCount(path), int(c.pages.size()));
        for (size_t n = 0; n < c.pages.size(); ++n) {
            SCOPED_TRACE(n);
            const QImage page = renderPage(path, int(n));
            if (const QString dir = qEnvironmentVariable("PAVRONDEL_RENDER_DIR"); !dir.isEmpty())
                page.save(dir + QStringLiteral("/print-page-%1-%2.png").arg(c.viewportHeight).arg(n));
            // Each row 100 points from the printable area's top (40): its colour from just
            // below its top edge to just above its bottom edge, then white below the last.
            const int firstRow = int(c.pages[n].top / 100);
            const int rows = int(c.pages[n].height / 100);
            for (int r = 0; r < rows; ++r) {
                const QColor colour = (firstRow + r) % 2 ? QColor(0, 0, 255) : QColor(255, 0, 0);
                EXPECT_EQ(page.pixelColor(25, 40 + r * 100 + 1), colour) << "row " << firstRow + r;
                EXPECT_EQ(page.pixelColor(25, 40 + r * 100 + 98), colour) << "row " << firstRow + r;
            }
            EXPECT_EQ(page.pixelColor(25, 40 + rows * 100 + 2), QColor(Qt::white));
        }
    }
}

// The header's name is drawn whole however it is measured: short, over two lines, one word
// wider than the name's box, and with an emoji.
TEST_F(PageLoopTest, HeaderNameComesBackWhole) {
    // Two rows keep the document to a single page, whose header is read.
    setRows(2, 100);
    const QString names[] = {
        QStringLiteral("Maya Lindqvist"),
        QStringLiteral("Effie Heffernan & Partners Affiliate Group of Companies and Associates Limited"),
        QStringLiteral("effie.heffernan.partners.affiliate.group@example.org"),
        QStringLiteral("Mom \U0001F3E1 and Dad"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        SSMessagePageLoop::Decoration decoration;
        decoration.printName = name;
        const QString path = folder.filePath(QStringLiteral("name.pdf"));
        // Removes the previous name's file, so a failed write cannot leave old text behind to be
        // read.
        QFile::remove(path);
        ASSERT_TRUE(writePdf(path, 400, decoration).ok);
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
        ASSERT_TRUE(document);
        // An empty rectangle asks Poppler for the text of the whole page.
        QString text = document->page(0)->text(QRectF());
        // Whitespace is dropped on both sides, and the emoji from the wanted text. The check then
        // holds however the name is broken over lines and whether or not the emoji comes back as
        // text.
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        QString wanted = name;
        wanted.remove(QRegularExpression(QStringLiteral("\\s|\U0001F3E1")));
        EXPECT_TRUE(text.contains(wanted)) << text.toStdString();
    }
}
