// The contact card reader: names, organisation and inline pictures of vCard 2.1 to 4.0.
#include "cells/VCardReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The bytes every readable picture case must decode back to; the photo is compared with them byte
// for byte, so any change in decoding fails the case.
const QByteArray kPicture = QByteArray("\x89PNG\r\n\x1a\n-picture-bytes-", 23);

TEST(VCardReaderTest, ReadsNameOrganisationAndPictureOfEveryVersion) {
    const QByteArray b64 = kPicture.toBase64();
    struct Case {
        const char* name;
        QByteArray text;
        QString given, family, organization;
        bool picture;
    };
    const std::vector<Case> cases = {
        {"3.0 folded picture",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Lena;;;\r\nORG:Harbour "
         "Cafe;Kitchen\r\nPHOTO;ENCODING=b;TYPE=PNG:" +
             b64.left(10) + "\r\n " + b64.mid(10) + "\r\nEND:VCARD\r\n",
         "Lena", "Berg", "Harbour Cafe", true},
        {"2.1 quoted-printable and bare BASE64",
         "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=85berg;J=\nosef\nPHOTO;PNG;"
         "BASE64:" +
             b64 + "\n\nEND:VCARD\n",
         "Josef",
         QString::fromUtf8("\xc3\x85") + "berg",
         {},
         true},
        {"4.0 data address and a group",
         "BEGIN:VCARD\nVERSION:4.0\nitem1.N:Doe\\;Smith;Jo\nPHOTO:data:image/png;base64," + b64 +
             "\nEND:VCARD\n",
         "Jo",
         "Doe;Smith",
         {},
         true},
        {"outside picture address",
         "BEGIN:VCARD\nVERSION:4.0\nORG:Acme\nPHOTO:https://example.com/a.png\nEND:VCARD\n",
         {},
         {},
         "Acme",
         false},
        {"broken picture",
         "BEGIN:VCARD\nVERSION:3.0\nN:A;B\nPHOTO;ENCODING=b:!!!notbase64\nEND:VCARD\n",
         "B",
         "A",
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto contacts = VCardReader::parse(c.text);
        ASSERT_EQ(contacts.size(), 1u);
        EXPECT_EQ(contacts[0].givenName, c.given);
        EXPECT_EQ(contacts[0].familyName, c.family);
        EXPECT_EQ(contacts[0].organization, c.organization);
        EXPECT_EQ(contacts[0].photo == kPicture, c.picture);
    }
    // Text with no BEGIN line gives no contacts, and two cards in a row, here without VERSION
    // lines, give two.
    EXPECT_TRUE(VCardReader::parse("no card here").empty());
    EXPECT_EQ(VCardReader::parse("BEGIN:VCARD\nN:A;B\nEND:VCARD\nBEGIN:VCARD\nN:C;D\nEND:VCARD\n").size(),
              2u);
}

TEST(VCardReaderTest, RefusesOversizedFilesLinesAndPictures) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("big.vcf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCARD\nN:A;B\nNOTE:");
    // The note alone is maxFileBytes long, so the whole file is over the limit and readFile
    // returns nothing rather than a partial card.
    file.write(QByteArray(VCardReader::maxFileBytes, 'x'));
    file.write("\nEND:VCARD\n");
    file.close();
    EXPECT_TRUE(VCardReader::readFile(path).empty());
    EXPECT_TRUE(VCardReader::readFile(folder.filePath(QStringLiteral("missing.vcf"))).empty());

    // A picture over its limit is left out; the name is still read.
    const QByteArray large = QByteArray(VCardReader::maxPhotoBytes + 3, 'p').toBase64();
    const auto contacts =
        VCardReader::parse("BEGIN:VCARD\nN:A;B\nPHOTO;ENCODING=b:" + large + "\nEND:VCARD\n");
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_TRUE(contacts[0].photo.isEmpty());
    EXPECT_EQ(contacts[0].givenName, QStringLiteral("B"));
}

}  // namespace
