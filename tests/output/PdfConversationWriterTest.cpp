/*
 * Exercises the conversation-to-PDF writer and the file-naming helper it relies on, by writing
 * real PDFs into a temporary folder and reading their text back with Poppler. Each test builds
 * conversations through SavedConversationFixture, calls the write helper with a split mode, and
 * then checks three things: the returned saved and failed lists, the exact files left in the
 * folder, and the extracted page text. The shared commonController singleton carries values
 * between writes, so the fixture clears one of them after every test. The two SavedFilePlacement
 * tests call the naming and no-replace placement functions directly, with no writer involved.
 */
#include "SavedConversationFixture.h"

#include "model/commonController.h"
#include "output/SavedFilePlacement.h"

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace {

// Returns the text of every page, with a newline after each page, so that a phrase split across
// pages is not joined to the next page's first word. When pages is given, it also receives the
// page count.
QString pdfText(const QString& path, int* pages = nullptr) {
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    // A file Poppler cannot load yields a sentinel text rather than an empty one, so every later
    // contains() check fails visibly instead of passing on nothing.
    if (!document) return QStringLiteral("<not a PDF>");
    if (pages) *pages = document->numPages();
    QString text;
    // An empty QRectF asks Poppler for all the text on the page, not just one region.
    for (int i = 0; i < document->numPages(); ++i)
        text += document->page(i)->text(QRectF()) + QLatin1Char('\n');
    return text;
}

// Lists plain files including hidden ones, sorted by name, so a leftover dot-named temporary file
// would show up and comparisons against a fixed list do not depend on directory order.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class PdfConversationWriterTest : public ::testing::Test {
protected:
    // CURRENT_PRINT_NAME lives on the process-wide controller, so without this reset a name set
    // during one test would still be present in the next.
    void TearDown() override {
        commonController::sharedInstance().setVar(QStringLiteral("CURRENT_PRINT_NAME"), QVariant());
    }
    // Each call builds a fresh writer over the fixture's controller and pager, so two writes in
    // one test share only the folder and the controller state.
    PdfConversationWriter::Result write(const QList<TMessageIndexRecordPtr>& conversations, qint64 splitMode,
                                        const QString& folder) {
        PdfConversationWriter writer(fixture.controller, fixture.pager());
        PdfConversationWriter::Options options;
        options.splitMode = splitMode;
        options.paper = QPageSize(QPageSize::A4);
        // A4 at 150 by 150 keeps the output small while still paginating; the page-count
        // assertions below depend on this paper size.
        options.resolution = {150, 150};
        return writer.write(conversations, folder, options);
    }

    SavedConversationFixture fixture;
    QTemporaryDir dir;
};

TEST_F(PdfConversationWriterTest, MonthsWithMessagesEachGetAFileAndTheFirstSecondBelongsToItsMonth) {
    using F = SavedConversationFixture;
    const auto anna = fixture.conversation(
        QStringLiteral("Anna"), {{F::utc(2024, 1, 10), QStringLiteral("january text")},
                                 {F::utc(2024, 1, 31, 23, 59, 59), QStringLiteral("last second of january")},
                                 {F::utc(2024, 3, 1, 0, 0, 0), QStringLiteral("opening second of march")},
                                 {F::utc(2024, 3, 20), QStringLiteral("march text")}});
    // Split mode 2 is expected to give one file per calendar month that has messages. February has
    // none, so only the January and March files exist.
    const auto result = write({anna}, 2, dir.path());

    EXPECT_TRUE(result.failed.isEmpty());
    // The saved list comes back in month order, so saved[0] is January and saved[1] is March.
    ASSERT_EQ(result.saved, QStringList({dir.filePath(QStringLiteral("Anna.2024.01.pdf")),
                                         dir.filePath(QStringLiteral("Anna.2024.03.pdf"))}));
    EXPECT_EQ(filesIn(dir.path()),
              QStringList({QStringLiteral("Anna.2024.01.pdf"), QStringLiteral("Anna.2024.03.pdf")}));
    int pages = 0;
    // 23:59:59 on 31 January must fall in January and 00:00:00 on 1 March in March; any off-by-one
    // at a month edge would move one of these lines into the other file.
    const QString january = pdfText(result.saved[0], &pages);
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(january.contains(QStringLiteral("january text")));
    EXPECT_TRUE(january.contains(QStringLiteral("last second of january")));
    EXPECT_FALSE(january.contains(QStringLiteral("march")));
    EXPECT_TRUE(january.contains(QStringLiteral("Anna"))) << "the page header";
    const QString march = pdfText(result.saved[1]);
    EXPECT_TRUE(march.contains(QStringLiteral("opening second of march")));
    EXPECT_TRUE(march.contains(QStringLiteral("march text")));
    EXPECT_FALSE(march.contains(QStringLiteral("january")));
    // After writing, CURRENT_RESOLUTION is expected to read back empty, meaning the writer does
    // not leave its resolution on the shared controller.
    EXPECT_EQ(commonController::sharedInstance().getVar(QStringLiteral("CURRENT_RESOLUTION")).toString(),
              QString());
}

TEST_F(PdfConversationWriterTest, OneYearGivesOneFileAndNoneOrUnselectedGiveNoSplitNames) {
    using F = SavedConversationFixture;
    const auto bo = fixture.conversation(
        QStringLiteral("Bo"),
        {{F::utc(2023, 2, 1), QStringLiteral("spring")}, {F::utc(2023, 11, 30), QStringLiteral("autumn")}});
    const auto quiet =
        fixture.conversation(QStringLiteral("Quiet"), {{F::utc(2023, 5, 1), QStringLiteral("x")}},
                             /*selected=*/false);
    // Split mode 1 groups by year, so February and November of 2023 land in one Bo.2023.pdf. The
    // unselected conversation produces no file at all and does not count as a failure.
    const auto result = write({bo, quiet}, 1, dir.path());
    EXPECT_EQ(filesIn(dir.path()), QStringList({QStringLiteral("Bo.2023.pdf")}));
    const QString text = pdfText(dir.filePath(QStringLiteral("Bo.2023.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("spring")) && text.contains(QStringLiteral("autumn")))
        << qPrintable(text);
    EXPECT_TRUE(result.failed.isEmpty());
}

TEST_F(PdfConversationWriterTest, SavingTwiceKeepsTheFirstFileAndLongConversationsRunOverPages) {
    std::vector<std::pair<quint64, QString>> texts;
    // 120 messages 600 seconds apart span 119 × 600 = 71,400 seconds, just under 20 hours, which
    // is enough text to run well past two A4 pages.
    for (int i = 0; i < 120; ++i)
        texts.emplace_back(SavedConversationFixture::utc(2022, 6, 1) + quint64(i) * 600,
                           QStringLiteral("message number %1").arg(i));
    const auto cara = fixture.conversation(QStringLiteral("Cara"), texts);
    // Split mode 0 gives a bare name with no date part, so the file is Cara.pdf.
    ASSERT_EQ(write({cara}, 0, dir.path()).saved, QStringList({dir.filePath(QStringLiteral("Cara.pdf"))}));
    QFile first(dir.filePath(QStringLiteral("Cara.pdf")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray before = first.readAll();
    first.close();

    // Writing the same conversation again must pick the next free name, Cara.1.pdf, and leave the
    // first file's bytes exactly as they were.
    const auto again = write({cara}, 0, dir.path());
    ASSERT_EQ(again.saved, QStringList({dir.filePath(QStringLiteral("Cara.1.pdf"))}));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), before);
    EXPECT_EQ(filesIn(dir.path()), QStringList({QStringLiteral("Cara.1.pdf"), QStringLiteral("Cara.pdf")}))
        << "no temporary file is left";
    int pages = 0;
    const QString text = pdfText(again.saved[0], &pages);
    EXPECT_GT(pages, 2);
    EXPECT_TRUE(text.contains(QStringLiteral("message number 0")));
    EXPECT_TRUE(text.contains(QStringLiteral("message number 119")));
    // The regex accepts any spacing around the 2 because Poppler's extracted text can add or drop
    // spaces next to the dashes.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("-\\s*2\\s*-")))) << "page numbers";
}

TEST_F(PdfConversationWriterTest, WordsComeBackLetterForLetterWithoutLigatures) {
    using F = SavedConversationFixture;
    // Each of these words contains an fi, ff, fl or ffi pair, which a shaping engine may fuse into
    // one ligature glyph that text extraction then returns as a single code point.
    const QString words = QStringLiteral("first fifteen office flat affine");
    // The page header shows the name too: a name with ligature pairs of its own.
    const auto fiona = fixture.conversation(QStringLiteral("Fiona Effi"),
                                            {{F::utc(2024, 5, 1), words},
                                             {F::utc(2024, 5, 2), QStringLiteral("Arabic \u0645\u0631\u062d\u0628\u0627")}});
    const auto result = write({fiona}, 0, dir.path());
    ASSERT_EQ(result.saved.size(), 1);
    const QString text = pdfText(result.saved[0]);
    // Each word is checked separately so that a failure message names exactly the word that came
    // back altered.
    for (const QString& word : words.split(QLatin1Char(' ')))
        EXPECT_TRUE(text.contains(word)) << qPrintable(word) << " in " << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Fiona Effi"))) << qPrintable(text);
    // No ligature code points (U+FB00 to U+FB06) at all.
    for (const QChar c : text) EXPECT_FALSE(c.unicode() >= 0xFB00 && c.unicode() <= 0xFB06) << int(c.unicode());
}

TEST_F(PdfConversationWriterTest, AFolderThatCannotTakeFilesListsTheFailureAndLeavesNothing) {
    const auto dana = fixture.conversation(
        QStringLiteral("Dana"), {{SavedConversationFixture::utc(2024, 1, 1), QStringLiteral("hi")}});
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // One path is an ordinary file and the other does not exist. In both cases the write is
    // expected to report the conversation name in failed and save nothing.
    for (const QString& folder :
         {dir.filePath(QStringLiteral("plain")), dir.filePath(QStringLiteral("missing"))}) {
        const auto result = write({dana}, 0, folder);
        EXPECT_TRUE(result.saved.isEmpty()) << qPrintable(folder);
        EXPECT_EQ(result.failed, QStringList({QStringLiteral("Dana")}));
    }
    // Only the marker file remains, which shows that neither attempt left a partial or temporary
    // PDF in the parent folder.
    EXPECT_EQ(filesIn(dir.path()), QStringList({QStringLiteral("plain")}));
}

TEST(SavedFilePlacementTest, NameRuleKeepsOneComponentAndCountsUpPastExistingFiles) {
    QTemporaryDir dir;
    const QString out = dir.path();
    // The expected names show path separators and colons removed and a single leading dot dropped,
    // so "../../etc" ends up as "...etc" inside the folder. An empty name becomes "1".
    const struct {
        QString name, expected;
    } cases[] = {{QStringLiteral("Anna"), QStringLiteral("Anna.txt")},
                 {QStringLiteral(".Bob"), QStringLiteral("Bob.txt")},
                 {QStringLiteral("12:30 team"), QStringLiteral("1230 team.txt")},
                 {QStringLiteral("A/B"), QStringLiteral("AB.txt")},
                 {QStringLiteral("../../etc"), QStringLiteral("...etc.txt")},
                 {QString(), QStringLiteral("1.txt")}};
    // Each name is tried with and without a trailing slash on the folder, and both must give the
    // same single-separator path.
    for (const auto& c : cases) {
        EXPECT_EQ(SavedFilePlacement::noConflictPath(out, c.name, QStringLiteral(".txt")),
                  out + "/" + c.expected);
        EXPECT_EQ(SavedFilePlacement::noConflictPath(out + "/", c.name, QStringLiteral(".txt")),
                  out + "/" + c.expected);
    }
    // Each QFile is closed by its destructor at the end of the loop body, leaving two empty files
    // that occupy the first two candidate names.
    for (const QString& taken : {QStringLiteral("Anna.txt"), QStringLiteral("Anna.1.txt")}) {
        QFile file(QDir(out).filePath(taken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Anna.txt and Anna.1.txt are taken, so the counter moves on to Anna.2.txt.
    EXPECT_EQ(SavedFilePlacement::noConflictPath(out, QStringLiteral("Anna"), QStringLiteral(".txt")),
              out + QStringLiteral("/Anna.2.txt"));
}

TEST(SavedFilePlacementTest, PlacingNeverReplacesAFileThatAppearedMeanwhile) {
    QTemporaryDir dir;
    QFile file;
    // The temporary is created and opened inside the target folder, and its path comes back as an
    // optional that is empty on failure.
    const auto temporary = SavedFilePlacement::createTemporary(dir.path(), file);
    ASSERT_TRUE(temporary);
    file.write("new");
    file.close();
    // The name rule's first answer is taken by someone else just before the move.
    QFile other(dir.filePath(QStringLiteral("Eve.pdf")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("old");
    other.close();
    // Eve.pdf now exists, so the placement must choose Eve.1.pdf. The old file's content is
    // checked below to prove it was not overwritten.
    const auto placed = SavedFilePlacement::placeNoReplace(*temporary, dir.path(), QStringLiteral("Eve"),
                                                           QStringLiteral(".pdf"));
    ASSERT_TRUE(placed);
    EXPECT_EQ(*placed, dir.filePath(QStringLiteral("Eve.1.pdf")));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("old"));
    // A successful placement moves the temporary, so nothing remains under its old path.
    EXPECT_FALSE(QFile::exists(*temporary));
}

}  // namespace
