#include "ConversationFixture.h"
#include "SaveWriterFixture.h"

#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessageViewController.h"
#include "model/commonController.h"
#include "output/SaveFileName.h"
#include "output/TextFileWriter.h"
#include "output/saveWriterHost.h"
#include "platform/Dispatch.h"
#include "support/DrawnTextRecorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <vector>

namespace {

using namespace saveWriterFixture;
using Host = WriterHost;

const QByteArray kRule(70, '=');

// The conversation view's width, for the rows that are drawn.
class ViewOfWidth : public SSMessageControlView {
public:
    QRectF bounds() const override { return {0, 0, 400, 0}; }
};

// The controller's rows drawn one under the other from the top of device, as the view does.
void drawRows(const SSMessageViewController& controller, QPaintDevice& device) {
    QPainter painter(&device);
    double y = 0;
    for (qint64 row = 0; row < controller.numberOfRows(); ++row) {
        const double height = controller.heightOfRow(row);
        if (const SSMessageCellPtr cell = controller.cellAtRow(row))
            cell->drawWithFrame(painter, QRectF(0, y, 400, height));
        y += height;
    }
}

// The box of the pixels of exactly the colour inside area (empty when there are none).
QRect inkBox(const QImage& image, const QColor& color, const QRect& area) {
    QRect box;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (image.pixelColor(x, y) == color) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace

TEST(TextFileWriter, GoldenFileWithAndWithoutAddresses) {
    for (quint64 sender : {2, 0}) {
        SCOPED_TRACE(sender);
        QTemporaryDir dir;
        Host host;
        host.sender = sender;
        host.add("1", "Anna", {"Anna", "Bob"},
                 {{kJune13 + 3600, DirectionCode::Received, "hi"},
                  {kJune13 + 3660, DirectionCode::Sent, "left out", {}, MessageTypeCode::Text, false},
                  {kJune13 + 7322, DirectionCode::Sent, "see you", "Plans"}});
        TextFileWriter writer(host);
        const TextFileWriter::Result result = writer.run(dir.path());
        ASSERT_EQ(result.files, QStringList{dir.filePath("Anna.txt")});
        EXPECT_EQ(result.failed, 0);
        const QByteArray names = sender == 2 ? "Anna(+15554), \nBob(+15553)" : "Anna, \nBob";
        const QByteArray anna = sender == 2 ? "Anna(+15554)" : "Anna";
        const QByteArray both = sender == 2 ? "Anna(+15554), Bob(+15553)" : "Anna, Bob";
        const QByteArray expected = "\xEF\xBB\xBF" + kRule + "\n                            " + names + "\n" +
                                    kRule + "\n\n" + "From " + anna + " at Jun 13, 2024 01:00:00\nhi\n\n" +
                                    "Send To " + both + " at Jun 13, 2024 02:02:02\nPlans\nsee you\n\n";
        EXPECT_EQ(contents(result.files.value(0)), expected);
        EXPECT_EQ(host.notes, QStringList{"Saving: Anna.txt"});
        // No temporary file stays behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Anna.txt"});
    }
}

TEST(TextFileWriter, MessagesOfUncountedTypesAreWrittenAndSameNamesGetANumber) {
    QTemporaryDir dir;
    Host host;
    host.sender = 0;
    // MMS whose files never came: not counted by the progress total, written all the same.
    host.add("1", "Anna", {"Anna"},
             {{kJune13, DirectionCode::Received, "photo", "Trip", MessageTypeCode::Unset},
              {kJune13 + 1, DirectionCode::Received, "video", {}, MessageTypeCode::AttachmentMissing}});
    host.add("2", "Anna", {"Anna"}, {{kJune13, DirectionCode::Sent, "x", {}, MessageTypeCode::Text, false}});
    TextFileWriter writer(host);
    const TextFileWriter::Result result = writer.run(dir.path());
    ASSERT_EQ(result.files, (QStringList{dir.filePath("Anna.txt"), dir.filePath("Anna.1.txt")}));
    const QByteArray header =
        "\xEF\xBB\xBF" + kRule + "\n                            Anna\n" + kRule + "\n\n";
    EXPECT_EQ(contents(result.files[0]), header + "From Anna at Jun 13, 2024 00:00:00\nTrip\nphoto\n\n" +
                                             "From Anna at Jun 13, 2024 00:00:01\nvideo\n\n");
    // Nothing chosen: the header only.
    EXPECT_EQ(contents(result.files[1]), header);
}

TEST(TextFileWriter, FailuresAreCountedAndLeaveNoFileUnderAFinalName) {
    {
        QTemporaryDir dir;
        Host host;
        host.add("1", "Anna", {"Anna"}, {{kJune13, DirectionCode::Received, "hello there"}});
        TextFileWriter writer(host);
        writer.setWriteLimitForTesting(100);  // the disk fills after the header
        const TextFileWriter::Result result = writer.run(dir.path());
        EXPECT_TRUE(result.files.isEmpty());
        EXPECT_EQ(result.failed, 1);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("a file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        Host host;
        host.add("1", "Anna", {"Anna"}, {{kJune13, DirectionCode::Received, "hi"}});
        TextFileWriter writer(host);
        // A file in place of the folder, and a folder that does not exist.
        for (const QString& target : {file.fileName(), dir.filePath("gone")}) {
            const TextFileWriter::Result result = writer.run(target);
            EXPECT_TRUE(result.files.isEmpty());
            EXPECT_EQ(result.failed, 1);
        }
    }
    {
        Host host;
        QTemporaryDir dir;
        const TextFileWriter::Result result = TextFileWriter(host).run(dir.path());
        EXPECT_TRUE(result.files.isEmpty());
        EXPECT_EQ(result.failed, 0);
    }
}

TEST(TextFileWriter, AChainThatComesBackEndsTheFile) {
    QTemporaryDir dir;
    Host host;
    host.sender = 0;
    host.add("1", "Anna", {"Anna"},
             {{kJune13, DirectionCode::Received, "one"},
              {kJune13 + 1, DirectionCode::Received, "two"},
              {kJune13 + 2, DirectionCode::Received, "three"}});
    // The last message names the second as its next: the chain loops.
    host.records.value("1-3")->setNextMessageRecordKey("1-2");
    const TextFileWriter::Result result = TextFileWriter(host).run(dir.path());
    ASSERT_EQ(result.files, QStringList{dir.filePath("Anna.txt")});
    const QByteArray written = contents(result.files.value(0));
    EXPECT_EQ(written.count("From Anna"), 3);
    EXPECT_TRUE(written.endsWith("three\n\n"));
}

// The program's end begins while the texts are written (here when a message's names are asked):
// the file in progress goes with its temporary, no later file is begun, the earlier ones stay
// whole.
TEST(TextFileWriter, TheEndStopsTheWritingAndLeavesOnlyWholeFiles) {
    class EndingHost : public Host {
    public:
        QString endAt;  // the key of the message whose names are asked as the end begins
        QString GetContactNames(quint64 source, const TMessageRecord& record, quint64 formats,
                                quint64 limit) const override {
            if (record.Key() == endAt) Dispatch::beginQuit();
            return Host::GetContactNames(source, record, formats, limit);
        }
    };
    struct Case {
        const char* endAt;
        QStringList left;
    };
    for (const Case& c : {Case{"1-2", {}}, Case{"2-1", {"Anna.txt"}}}) {
        SCOPED_TRACE(c.endAt);
        QTemporaryDir dir;
        EndingHost host;
        host.sender = 0;
        host.endAt = QString::fromLatin1(c.endAt);
        host.add("1", "Anna", {"Anna"},
                 {{kJune13, DirectionCode::Received, "one"}, {kJune13 + 1, DirectionCode::Sent, "two"}});
        host.add("2", "Bob", {"Bob"}, {{kJune13, DirectionCode::Received, "three"}});
        const TextFileWriter::Result result = TextFileWriter(host).run(dir.path());
        Dispatch::resetQuitForTesting();
        EXPECT_TRUE(result.cut);
        EXPECT_EQ(result.failed, 0);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), c.left);
        if (!c.left.isEmpty()) {
            EXPECT_TRUE(contents(dir.filePath("Anna.txt"))
                            .endsWith("Send To Anna at Jun 13, 2024 00:00:01\ntwo\n\n"));
        }
    }
}

// A missing file's prompt draws its name shortened ("Tap to Download" over "minutes_ol..docx");
// a conversation shown before the save still leaves the whole name in its record and the text.
TEST(TextFileWriter, AMissingFilesNameIsSavedWholeAfterItsPromptWasDrawn) {
    struct Case {
        const char* look;
        quint64 source;
        quint64 type;
        QString text;        // what the reader left in the record
        QString attachment;  // the attachment's stored path; empty for none
        QString whole;
        QString drawn;
    };
    const Case cases[] = {
        // A Messenger download without the file: the reader gives the file's name as the text.
        {"Messenger", MessageSourceCode::Messenger, MessageTypeCode::AttachmentMissing, "minutes_old.docx",
         QString(), "minutes_old.docx", "minutes_ol..docx"},
        // An Android picture whose file is gone: measuring takes the name from its path.
        {"Android", MessageSourceCode::AndroidMessages, MessageTypeCode::Image, QString(),
         "/nowhere/holiday_picture_0001.jpeg", "holiday_picture_0001.jpeg", "holiday_pi..jpeg"},
        // An iPhone file the archive lacks, in the look before iOS 16.
        {"iOS", MessageSourceCode::iOSMessages, MessageTypeCode::File, QString(),
         "~/Library/SMS/Attachments/minutes_old.docx", "minutes_old.docx", "minutes_ol..docx"},
    };
    const QString version = QStringLiteral("CONST_CURRENTIOSVERSION");
    commonController::sharedInstance().setVar(version, 15);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        QTemporaryDir dir;
        Host host;
        host.sender = 0;
        const TMessageIndexRecordPtr index =
            host.add("1", "Anna", {"Anna"}, {{kJune13, DirectionCode::Received, c.text, {}, c.type}});
        const TMessageRecordPtr record = host.records.value("1-1");
        ASSERT_TRUE(record);
        // The reader the view shows holds the same records the save writes.
        const ConversationFixture::Conversation shown{std::make_shared<ConversationFixture::FixtureReader>(),
                                                      index, record, 1};
        shown.reader->AddMessageRecord(record);
        if (!c.attachment.isEmpty()) {
            auto attachment = std::make_shared<TAttachmentRecord>();
            attachment->insert(QStringLiteral("attachmentpath"), c.attachment);
            shown.reader->AttachmentDictionary().insert(QStringLiteral("a1"), attachment);
            record->setAttachmentFullKey(QStringLiteral("a1"));
        }
        ReaderViewHost view;
        view.setReader(c.source, shown.reader);
        view.setWorkingFolder(dir.path());  // where an archive's iPhone files would lie
        SSMessageViewController controller(&view);
        if (c.source == MessageSourceCode::Messenger)
            controller.ApplySettings_Messenger();
        else if (c.source == MessageSourceCode::iOSMessages)
            controller.ApplySettings_iOSSMS();
        else
            controller.ApplySettings_AndroidSMS();
        const ViewOfWidth width;
        ConversationFixture::buildRows(controller, c.source, shown, 0, &width);
        ASSERT_EQ(record->MessageType(), MessageTypeCode::AttachmentMissing);

        QImage page(400, 300, QImage::Format_ARGB32_Premultiplied);
        page.fill(Qt::white);
        drawRows(controller, page);
        DrawnTextRecorder texts;
        drawRows(controller, texts);
        if (qEnvironmentVariableIsSet("PAVRONDEL_RENDER_DIR"))
            page.save(QDir(qEnvironmentVariable("PAVRONDEL_RENDER_DIR"))
                          .filePath(QStringLiteral("missing-file-%1.png").arg(QLatin1String(c.look))));
        // The rows' side columns (sender, date) are drawn too: the prompt's two lines are looked for.
        const QStringList lines = texts.lines();
        EXPECT_TRUE(lines.contains(QStringLiteral("Tap to Download")) && lines.contains(c.drawn) &&
                    !lines.contains(c.whole))
            << lines.join(u'/').toStdString();
        // On the page: the prompt in its blue, and right under it the name in its gray.
        const QRect prompt = inkBox(page, QColor(48, 147, 255), page.rect());
        EXPECT_GT(prompt.width(), 60);
        const QRect name = inkBox(page, QColor(121, 121, 121),
                                  QRect(prompt.left() - 10, prompt.bottom() + 1, prompt.width() + 20, 30));
        EXPECT_GT(name.width(), 40);

        EXPECT_EQ(record->MSG(), c.whole);
        const TextFileWriter::Result result = TextFileWriter(host).run(dir.path());
        ASSERT_EQ(result.files.size(), 1);
        const QByteArray written = contents(result.files.first());
        EXPECT_TRUE(written.endsWith(QByteArray("\n" + c.whole.toUtf8() + "\n\n"))) << written.toStdString();
    }
    commonController::sharedInstance().setVar(version, QVariant());
}

TEST(SaveFileName, TheNameRule) {
    QTemporaryDir dir;
    const QString out = dir.path();
    struct Case {
        QString name, expected;
    };
    const Case cases[] = {{"Anna", "Anna.txt"},
                          {".Bob", "Bob.txt"},
                          {"12:30 team", "1230 team.txt"},
                          {"A/B", "AB.txt"},
                          {"", "1.txt"},
                          {"../../etc/x", "...etcx.txt"},
                          {"Ünïcode 😀", "Ünïcode 😀.txt"}};
    for (const Case& c : cases) {
        EXPECT_EQ(SaveFileName::GetFileNameNoConflict(out, c.name, ".txt"), out + "/" + c.expected)
            << c.name.toStdString();
        EXPECT_EQ(SaveFileName::GetFileNameNoConflict(out + "/", c.name, ".txt"), out + "/" + c.expected);
    }
    for (const char* taken : {"Anna.txt", "Anna.1.txt", "1.txt"}) {
        QFile f(out + "/" + QString::fromUtf8(taken));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(SaveFileName::GetFileNameNoConflict(out, "Anna", ".txt"), out + "/Anna.2.txt");
    EXPECT_EQ(SaveFileName::GetFileNameNoConflict(out, "", ".txt"), out + "/1.1.txt");

    // Placing never replaces: a file that took the name meanwhile keeps it.
    QFile part(out + "/.part");
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("new");
    part.close();
    EXPECT_EQ(SaveFileName::placeIntoFolder(part.fileName(), out, "Anna", ".txt"), out + "/Anna.2.txt");
    EXPECT_EQ(contents(out + "/Anna.2.txt"), "new");
    EXPECT_EQ(SaveFileName::expandTilde("~/x"), QDir::homePath() + "/x");
    EXPECT_EQ(SaveFileName::expandTilde("/a~/x"), "/a~/x");
}
