/*
 * Runs the attachments command-line tool as a child process against a phone folder built in a
 * temporary directory, then checks its tab-separated report, the preview files it writes and how
 * it handles options. The fixture writes an "sms.db" through SmsDbFixture and saves real image
 * files under "var/mobile/Library/SMS/Attachments". The expected report shows each stored
 * "~/Library/SMS/Attachments" name resolved to that folder. runTool waits at most a minute and
 * reads output only once the tool has finished. Previews are opened with QImageReader, so only
 * their sizes are compared.
 */
#include "SmsDbFixture.h"
#include "support/TestHeic.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr qint64 T = 1718960400;  // 2024-06-21 09:00 UTC

// exitCode starts at -1, so a tool that does not finish in time fails every exit-code check while
// out and err stay empty.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// PAVRONDEL_IOS_ATTACHMENTS_TOOL is a compile-time macro giving the tool's path. On a 60000 ms
// timeout the run is returned before any output is read.
ToolRun runTool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(PAVRONDEL_IOS_ATTACHMENTS_TOOL), arguments);
    ToolRun run;
    if (!process.waitForFinished(60000)) return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The parent folders are made first because QImage::save writes only the file. A failed save is
// reported with its path.
void save(const QImage& image, const QString& path, const char* format) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}

// A flat-colour RGB32 image; the checks depend only on its width and height.
QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    return image;
}

// A folder with "sms.db" whose one conversation holds a JPEG, a PNG, a WebP and a HEIC picture
// in that order, one attachment whose file is missing and one whose stored path climbs out.
class AttachmentsToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The trailing '/' lets the tests append relative paths directly to folder.
        folder = QDir(dir.filePath(QStringLiteral("phone"))).absolutePath() + u'/';
        QDir().mkpath(folder);
        SmsDbFixture sms(folder);
        const qint64 anna = sms.addHandle(QStringLiteral("+15550100001"));
        const qint64 chat = sms.addChat(QStringLiteral("+15550100001"), {anna});
        // The order of this array is the order of keys and of the expected report lines. The last
        // name climbs out of "~" with "..", so the tool must resolve it to nothing.
        const struct {
            const char* name;
            const char* mime;
        } files[] = {{"~/Library/SMS/Attachments/a1/photo.jpg", "image/jpeg"},
                     {"~/Library/SMS/Attachments/a2/shot.png", "image/png"},
                     {"~/Library/SMS/Attachments/a3/sticker.WEBP", "image/webp"},
                     {"~/Library/SMS/Attachments/a4/IMG_0002.HEIC", "image/heic"},
                     {"~/Library/SMS/Attachments/a5/missing.jpg", "image/jpeg"},
                     {"~/../../../outside.jpg", "image/jpeg"}};
        // offset++ gives each message a date one second later than the one before, which keeps the
        // attachments in the array's order.
        qint64 offset = 0;
        for (const auto& file : files) {
            // The text is U+FFFC, the object replacement character that stands in for an
            // attachment inside a message.
            const qint64 message =
                sms.addMessage(chat, {{"text", QString(QChar(0xFFFC))},
                                      {"handle_id", anna},
                                      {"date", SmsDbFixture::appleNanoseconds(T + offset++)}});
            // keys collects each attachment's row id as text. The test uses keys[0] to keys[5] for
            // the expected lines.
            keys << QString::number(
                sms.addAttachment(message, QString::fromLatin1(file.name), QString::fromLatin1(file.mime)));
        }
        const QString attachments = folder + QStringLiteral("var/mobile/Library/SMS/Attachments/");
        save(picture(1600, 1200), attachments + QStringLiteral("a1/photo.jpg"), "JPEG");
        save(picture(100, 80), attachments + QStringLiteral("a2/shot.png"), "PNG");
        save(picture(900, 450), attachments + QStringLiteral("a3/sticker.WEBP"), "WEBP");
        // writeTestHeic is not given the folder-making step that save() performs, so "a4" is
        // created first.
        QDir().mkpath(attachments + QStringLiteral("a4"));
        ASSERT_TRUE(writeTestHeic(attachments + QStringLiteral("a4/IMG_0002.HEIC"), 1024, 768));
        // outside.jpg sits in the temporary root. With folder at "<dir>/phone/", the climbing name
        // resolves from phone/var/mobile up three levels to exactly this place.
        save(picture(10, 10), dir.filePath(QStringLiteral("outside.jpg")), "JPEG");
    }

    QTemporaryDir dir;
    QString folder;
    QStringList keys;
};

// Each report line has the key, YES or NO for the file, the resolved path twice, YES or NO for the
// preview, and the preview path. The 100x80 PNG is its own preview. A missing file still gets its
// paths but no preview, and the climbing name gets empty fields.
TEST_F(AttachmentsToolTest, PrintsEveryAttachmentWithItsPreview) {
    const ToolRun run = runTool({folder});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString a = folder + QStringLiteral("var/mobile/Library/SMS/Attachments/");
    const QStringList expected = {
        keys[0] + "\tYES\t" + a + "a1/photo.jpg\t" + a + "a1/photo.jpg\tYES\t" + a +
            "a1/photo.jpg-preview.appcreated.i.s.1.jpg",
        keys[1] + "\tYES\t" + a + "a2/shot.png\t" + a + "a2/shot.png\tYES\t" + a + "a2/shot.png",
        keys[2] + "\tYES\t" + a + "a3/sticker.WEBP\t" + a + "a3/sticker.WEBP\tYES\t" + a +
            "a3/sticker.WEBP-preview.appcreated.i.s.1.png",
        keys[3] + "\tYES\t" + a + "a4/IMG_0002.HEIC\t" + a + "a4/IMG_0002.HEIC\tYES\t" + a +
            "a4/IMG_0002.HEIC-preview.appcreated.i.s.1.jpg",
        keys[4] + "\tNO\t" + a + "a5/missing.jpg\t" + a + "a5/missing.jpg\tNO\t",
        keys[5] + "\tNO\t\t\tNO\t",
    };
    // The report ends with a newline after its last line, so the expected lines are joined and one
    // '\n' is appended.
    EXPECT_EQ(run.out.toStdString(), QString(expected.join(u'\n') + u'\n').toStdString());
    // Previews keep the aspect ratio with a longest side of 320. For example 1600x1200 becomes
    // 320x240, and 900x450 becomes 320x160.
    EXPECT_EQ(QImageReader(a + "a1/photo.jpg-preview.appcreated.i.s.1.jpg").size(), QSize(320, 240));
    EXPECT_EQ(QImageReader(a + "a3/sticker.WEBP-preview.appcreated.i.s.1.png").size(), QSize(320, 160));
    EXPECT_EQ(QImageReader(a + "a4/IMG_0002.HEIC-preview.appcreated.i.s.1.jpg").size(), QSize(320, 240));
    // Nothing was written beside the file outside the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("outside.jpg")});

    // A second run with "--resolution 300" writes a preview with another name suffix. Its size is
    // 1280x960, four times the default 320x240.
    const ToolRun printer = runTool({folder, QStringLiteral("--resolution"), QStringLiteral("300")});
    ASSERT_EQ(printer.exitCode, 0);
    EXPECT_TRUE(printer.out.split(u'\n').value(0).endsWith(
        QStringLiteral("photo.jpg-preview.appcreated.i.s.2.4.jpg")));
    EXPECT_EQ(QImageReader(a + "a1/photo.jpg-preview.appcreated.i.s.2.4.jpg").size(), QSize(1280, 960));
}

// "--help" and "-h" both exit with 0, and the usage text goes to standard output. An unknown
// option, or no arguments at all, exits with 2; the usage text then goes only to standard error.
TEST(AttachmentsTool, AnswersHelpAndRefusesUnknownOptions) {
    const ToolRun help = runTool({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: pavrondel_ios_attachments")));
    EXPECT_EQ(runTool({QStringLiteral("-h")}).exitCode, 0);
    const ToolRun unknown = runTool({QStringLiteral("/tmp"), QStringLiteral("--bogus")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.out.isEmpty());
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("usage: pavrondel_ios_attachments")));
    EXPECT_EQ(runTool({}).exitCode, 2);
}

}  // namespace
