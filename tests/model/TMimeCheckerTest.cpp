/*
 * Tests the shared MIME checker. It looks up a fixed extension table without regard to case, falls
 * back to the system MIME lookup for extensions outside the table, and derives a type code plus up
 * to two preferred extensions from a file name and a MIME string. Descriptions are checked from
 * both a MIME type and an extension.
 */
#include "model/TMimeChecker.h"

#include <gtest/gtest.h>

namespace {

// Every test reads the one shared instance, so all lookups use the same table.
const TMimeChecker& checker() { return TMimeChecker::sharedInstance(); }

TEST(TMimeChecker, TableRowsThatDecideTypesAnyCase) {
    // The row count is pinned, so adding or removing a table row fails here until the expectations
    // are updated.
    EXPECT_EQ(TMimeChecker::tableRowCount(), 367);
    const std::pair<const char*, const char*> rows[] = {
        {"jpe", "image/jpeg"},
        {"JPEG", "image/jpeg"},
        {"Jpg", "image/jpeg"},
        {"thumb", "image/jpeg"},
        {"gif", "image/gif"},
        {"PNG", "image/png"},
        {"heic", "image/heic"},
        {"heif", "image/heif"},
        {"webp", "image/webp"},
        {"dng", "image/x-adobe-dng"},
        {"tif", "image/x-tiff"},
        {"TIFF", "image/x-tiff"},
        {"bmp", "image/bmp"},
        {"svg", "image/svg-xml"},
        {"svgz", "image/svg-xml"},
        {"amr", "audio/amr"},
        {"caf", "audio/x-caf"},
        {"wav", "audio/x-wav"},
        {"aac", "audio/aac"},
        {"m4a", "audio/x-mpg"},
        {"mp2", "audio/x-mpg"},
        {"MP3", "audio/x-mpg"},
        {"mpega", "audio/x-mpg"},
        {"mpga", "audio/x-mpg"},
        {"3gp", "video/3gp"},
        {"3gpp", "video/3gpp"},
        {"mov", "video/quicktime"},
        {"moov", "video/quicktime"},
        {"qt", "video/quicktime"},
        {"mp4", "video/mp4"},
        {"m4v", "video/x-m4v"},
        {"mpeg", "video/x-mpeg2a"},
        {"mpg", "video/mpeg"},
        {"mpa", "video/mpeg"},
        {"mpe", "video/mpeg"},
        {"vcf", "text/x-vcard"},
        {"vcs", "text/x-vcalendar"},
        {"txt", "text/plain"},
        {"xml", "text/xml"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"pdf", "application/pdf"},
        {"doc", "application/msword"},
        {"dot", "application/msword"},
        {"pkpass", "application/vnd.apple.pkpass"},
        {"zip", "application/x-zip-compressed"},
        {"dmg", "application/x-apple-diskimage"},
        {"pages", "customerized/pages"},
        {"dist", "vnd.apple.installer+xml"},
        {"distz", "vnd.apple.installer+xml"},
        {"mpkg", "vnd.apple.installer+xml"},
        {"pkg", "vnd.apple.installer+xml"},
        {"shtml", "server-parsed-html"},
        {"7z", "application/x-7z-compressed"},
        {"xls", "application/x-msexcel"},
        {"ppt", "application/mspowerpoint"},
        {"ogg", "application/ogg"},
    };
    // Mixed-case keys such as JPEG and Jpg resolve to the same type as lower case.
    for (const auto& [ext, mime] : rows)
        EXPECT_EQ(checker().GetMIMEFromExt(QString::fromLatin1(ext)), QString::fromLatin1(mime)) << ext;
}

TEST(TMimeChecker, ExtensionsOutsideTheTableAskTheSystem) {
    // An empty extension and an unknown one both give an empty string.
    EXPECT_TRUE(checker().GetMIMEFromExt(QString()).isEmpty());
    EXPECT_TRUE(checker().GetMIMEFromExt(QStringLiteral("nosuchextzz")).isEmpty());
    // Upper-case DOCX still resolves to the full Office document type.
    EXPECT_EQ(checker().GetMIMEFromExt(QStringLiteral("DOCX")),
              QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
}

TEST(TMimeChecker, TypingAnAttachment) {
    struct Case {
        const char* name;
        const char* mime;
        quint64 type;
        const char* ext1;
        const char* ext2;
        bool result;
    };
    // The extension is taken after the last dot and normalised, as with HTM to .html and tif to
    // .tiff. A name alone, even one with no dot such as "notes", succeeds with code 128. An empty
    // name with an unknown MIME fails with code 1024 and no extensions. A known MIME is matched
    // regardless of case.
    const Case cases[] = {
        {"photo.JPG", "", 4, ".jpg", ".jpeg", true},
        {"song.mp3", "", 128, ".mp3", "", true},  // the table's audio/x-mpg matches no row
        {"song.mp3", "audio/mpeg", 8, ".mp3", "", true},
        {"x", "IMAGE/PNG", 4, ".png", "", true},
        {"", "image/png", 4, ".png", "", true},
        {"a.bin", "application/x-foo", 128, ".bin", "", true},
        {"", "application/x-foo", 1024, "", "", false},
        {"x.pluginPayloadAttachment", "", 4, "", "", true},
        {"notes", "", 128, "", "", true},
        {"", "", 1024, "", "", false},
        {"clip.3gpp", "", 16, ".3gp", ".3gpp", true},
        {"card.VCF", "", 32, ".vcf", "", true},
        {"cal.vcs", "", 64, ".vcs", "", true},
        {"x", "text/x-vlocation", 64, ".vcf", "", true},
        {"a.txt", "", 128, "", "", true},
        {"dir.d/page.HTM", "", 128, ".html", "", true},
        {"x", "application/audio-message", 8, ".amr", "", true},
        {"x", "image/heic-sequence", 4, ".heic", "", true},
        {"x", "audio/mp4", 8, ".m4a", "", true},
        {"scan.tif", "", 4, ".tiff", "", true},
        {"x", "application/vnd.openxmlformats-officedocument.presentationml.presentation", 128, ".pptx", "",
         true},
        {"report.docx", "", 128, ".docx", "", true},  // typed by the system's database
        {"a.weird", "application/x-foo", 128, ".weird", "", true},
        {"README", "application/x-foo", 128, "", "", true},  // no lone dot
    };
    for (const Case& c : cases) {
        quint64 type = 0;
        // Both outputs are preset to "stale", so every case proves that both extensions are
        // overwritten, even when the result is empty.
        QString ext1 = QStringLiteral("stale"), ext2 = QStringLiteral("stale");
        const bool ok = checker().GetMimeTypeDetails(QString::fromUtf8(c.name), QString::fromUtf8(c.mime),
                                                     type, ext1, ext2);
        // A false result still sets type and clears the extensions, as the failing cases expect.
        EXPECT_EQ(ok, c.result) << c.name << " " << c.mime;
        EXPECT_EQ(type, c.type) << c.name << " " << c.mime;
        EXPECT_EQ(ext1, QString::fromLatin1(c.ext1)) << c.name << " " << c.mime;
        EXPECT_EQ(ext2, QString::fromLatin1(c.ext2)) << c.name << " " << c.mime;
    }
}

TEST(TMimeChecker, Descriptions) {
    // The custom pages type has a fixed description, reachable from its MIME type and from its
    // extension.
    EXPECT_EQ(checker().descriptionFromMIME(QStringLiteral("customerized/pages")),
              QStringLiteral("Pages Document"));
    EXPECT_EQ(checker().descriptionFromExt(QStringLiteral("pages")), QStringLiteral("Pages Document"));
    EXPECT_TRUE(checker().descriptionFromMIME(QString()).isEmpty());
    // An unknown MIME type and an unknown extension both give an empty description.
    EXPECT_TRUE(checker().descriptionFromMIME(QStringLiteral("application/x-nothing-known")).isEmpty());
    EXPECT_TRUE(checker().descriptionFromExt(QStringLiteral("nosuchextzz")).isEmpty());
    // For PDF only a non-empty description is asserted, from both the MIME type and the upper-case
    // extension.
    EXPECT_FALSE(checker().descriptionFromMIME(QStringLiteral("application/pdf")).isEmpty());
    EXPECT_FALSE(checker().descriptionFromExt(QStringLiteral("PDF")).isEmpty());
}

}  // namespace
