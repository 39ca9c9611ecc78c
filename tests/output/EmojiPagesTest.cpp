#include "SavedConversationFixture.h"

#include "conversation/widgets/SSMessagePrintDialog.h"
#include "model/commonController.h"
#include "output/ConversationPrinter.h"

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <QFile>
#include <QHash>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace {

// Saved pages and printouts of messages with emoji: the colour emoji font has no outlines a
// PDF can hold, so its glyphs must reach the page as pictures, the words around them as text.

const QString kWithEmoji =
    QStringLiteral("Party tonight \U0001F389\U0001F382\U0001F973 see you there \U0001F44D");
const QString kPlain = QStringLiteral("Party tonight see you there");

struct RenderedPage {
    QImage image;
    QString text;
    QRectF tonight, see;  // the words' boxes, in the image's pixels
    QRectF header;        // the conversation's name in the page header: its first word
};

// The first page rendered at 100 dpi, with its text and where two words of the message lie.
RenderedPage renderFirstPage(const QString& path) {
    RenderedPage out;
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->numPages() < 1) return out;
    document->setRenderHint(Poppler::Document::Antialiasing);
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    constexpr double dpi = 100;
    out.image = page->renderToImage(dpi, dpi);
    out.text = page->text(QRectF());
    const double toPixels = dpi / 72.0;
    for (const auto& box : page->textList()) {
        const QRectF r = box->boundingBox();
        const QRectF pixels(r.topLeft() * toPixels, r.size() * toPixels);
        if (box->text() == QStringLiteral("tonight") && out.tonight.isNull()) out.tonight = pixels;
        if (box->text() == QStringLiteral("see") && out.see.isNull()) out.see = pixels;
        if (out.header.isNull() || pixels.top() < out.header.top()) out.header = pixels;
    }
    return out;
}

// The pixels of the rectangle that differ clearly from its most common colour (the bubble).
int inkIn(const QImage& image, const QRect& rect) {
    QHash<QRgb, int> counts;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), ground = it.key();
    int ink = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) +
                    std::abs(qBlue(p) - qBlue(ground)) >
                60)
                ++ink;
        }
    return ink;
}

// Between "tonight" and "see" on the message's line: the three emoji, or only a space.
int inkBetweenTheWords(const RenderedPage& page) {
    if (page.tonight.isNull() || page.see.isNull()) return -1;
    const QRect gap(QPoint(int(page.tonight.right()) + 2, int(page.tonight.top())),
                    QPoint(int(page.see.left()) - 2, int(page.tonight.bottom())));
    return inkIn(page.image, gap);
}

// The text of the words, ignoring how the extraction spaced them.
bool hasWords(const QString& text, const QString& words) {
    QString squeezed = text;
    squeezed.remove(QRegularExpression(QStringLiteral("\\s")));
    QString wanted = words;
    wanted.remove(QRegularExpression(QStringLiteral("\\s")));
    return squeezed.contains(wanted);
}

void expectEmojiInkedAndWordsText(const RenderedPage& emoji, const RenderedPage& plain) {
    ASSERT_FALSE(emoji.image.isNull());
    ASSERT_FALSE(plain.image.isNull());
    for (const QString& words : {QStringLiteral("Party tonight"), QStringLiteral("see you there")}) {
        EXPECT_TRUE(hasWords(emoji.text, words)) << qPrintable(emoji.text);
        EXPECT_TRUE(hasWords(plain.text, words)) << qPrintable(plain.text);
    }
    const int emojiInk = inkBetweenTheWords(emoji);
    const int plainInk = inkBetweenTheWords(plain);
    ASSERT_GE(plainInk, 0) << qPrintable(plain.text);
    ASSERT_GE(emojiInk, 0) << qPrintable(emoji.text);
    // Three emoji of the text's size at 100 dpi cover some hundreds of pixels; a space none.
    EXPECT_GT(emojiInk, 300) << "the emoji are blank";
    EXPECT_LT(plainInk, 20);
    // The name in the header: "Party" and an emoji after it, "Plain" alone.
    const auto afterHeader = [](const RenderedPage& page) {
        const QRectF& h = page.header;
        return inkIn(page.image,
                     QRect(int(h.right()) + 2, int(h.top()), int(h.height() * 2), int(h.height())));
    };
    EXPECT_GT(afterHeader(emoji), 50) << "the header's emoji is blank";
    EXPECT_LT(afterHeader(plain), 5);
    if (const QString dir = qEnvironmentVariable("PAVRONDEL_RENDER_DIR"); !dir.isEmpty())
        emoji.image.save(dir + QStringLiteral("/emoji-page.png"));
}

class EmojiPagesTest : public ::testing::Test {
protected:
    void TearDown() override {
        commonController::sharedInstance().setVar(QStringLiteral("CURRENT_PRINT_NAME"), QVariant());
    }
    TMessageIndexRecordPtr conversation(const QString& name, const QString& text) {
        using F = SavedConversationFixture;
        return fixture.conversation(name, {{F::utc(2024, 6, 1), text}, {F::utc(2024, 6, 1, 12, 5), text}});
    }

    SavedConversationFixture fixture;
    QTemporaryDir dir;
};

TEST_F(EmojiPagesTest, SavedPdfDrawsEmojiAndKeepsTheWordsAsText) {
    const auto party = conversation(QStringLiteral("Party \U0001F389"), kWithEmoji);
    const auto plain = conversation(QStringLiteral("Plain"), kPlain);
    PdfConversationWriter writer(fixture.controller, fixture.pager());
    PdfConversationWriter::Options options;
    options.paper = QPageSize(QPageSize::A4);
    options.resolution = {300, 300};
    const auto result = writer.write({party, plain}, dir.path(), options);
    ASSERT_EQ(result.saved.size(), 2);
    if (const QString keep = qEnvironmentVariable("PAVRONDEL_RENDER_DIR"); !keep.isEmpty())
        QFile::copy(result.saved[0], keep + QStringLiteral("/emoji-saved.pdf"));
    expectEmojiInkedAndWordsText(renderFirstPage(result.saved[0]), renderFirstPage(result.saved[1]));
}

// A picture drawn again is kept once in the file (Qt's writer keeps one copy of an image it
// is given again), so a long conversation full of emoji does not grow by each of them.
TEST_F(EmojiPagesTest, RepeatedEmojiAreKeptOnceInTheFile) {
    using F = SavedConversationFixture;
    std::vector<std::pair<quint64, QString>> many;
    for (int n = 0; n < 40; ++n) many.emplace_back(F::utc(2024, 6, 2) + quint64(n) * 60, kWithEmoji);
    const auto few = conversation(QStringLiteral("Few"), kWithEmoji);
    const auto lots = fixture.conversation(QStringLiteral("Lots"), many);
    PdfConversationWriter writer(fixture.controller, fixture.pager());
    PdfConversationWriter::Options options;
    options.paper = QPageSize(QPageSize::A4);
    options.resolution = {300, 300};
    const auto result = writer.write({few, lots}, dir.path(), options);
    ASSERT_EQ(result.saved.size(), 2);
    const auto images = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("/Subtype /Image")) : -1;
    };
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(result.saved[1]);
    ASSERT_TRUE(document);
    EXPECT_GT(document->numPages(), 1);
    EXPECT_GT(images(result.saved[0]), 0);
    EXPECT_EQ(images(result.saved[1]), images(result.saved[0]));
}

// The print panel answered with a PDF file, as a person may choose.
class PdfPrintDialog : public SSMessagePrintDialog {
public:
    explicit PdfPrintDialog(QString folder) : folder_(std::move(folder)) {}
    bool exec(QPrinter& printer, QWidget*) override {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QDir(folder_).filePath(printer.docName() + QStringLiteral(".pdf")));
        return true;
    }

private:
    QString folder_;
};

TEST_F(EmojiPagesTest, PrintoutDrawsEmojiAndKeepsTheWordsAsText) {
    const auto party = conversation(QStringLiteral("Party \U0001F389"), kWithEmoji);
    const auto plain = conversation(QStringLiteral("Plain"), kPlain);
    PdfPrintDialog dialog(dir.path());
    ConversationPrinter printer(fixture.controller, fixture.pager(), dialog);
    const auto result = printer.print({party, plain}, /*logo=*/false);
    ASSERT_EQ(result.printed, 2);
    expectEmojiInkedAndWordsText(renderFirstPage(dir.filePath(QStringLiteral("Party \U0001F389.pdf"))),
                                 renderFirstPage(dir.filePath(QStringLiteral("Plain.pdf"))));
}

}  // namespace
