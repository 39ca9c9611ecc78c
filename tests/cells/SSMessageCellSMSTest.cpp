// The iOS Messages cell: measuring of every kind, balloons, row height and hit test.
#include "FakeCellServices.h"

#include "cells/SSMessageCellSMS.h"
#include "model/MessageCodes.h"
#include "model/TAssociateMessageRecord.h"
#include "model/TMimeChecker.h"
#include "model/commonController.h"
#include "platform/AppFont.h"
#include "support/DrawnTextRecorder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Cell services whose iOS attachments are files of the test's folder, each its own preview.
class iOSCellServices : public FakeCellServices {
public:
    // Hands back the record under key and its file path as both paths, and fails when there is no
    // record or the file was never written, which is how the tests make an attachment go missing.
    bool loadAttachmentiOSSMS(const QString&, const QString& key, TAttachmentRecordPtr& record, QString& path,
                              QString& destPath) override {
        record = attachments.value(key);
        path = destPath = files.value(key);
        return record && QFileInfo(path).isFile();
    }
    bool loadAttachmentPreview(const QString& source, const QString&, const QString&, QString& preview,
                               double) override {
        // The preview is the source file itself when it exists, otherwise empty, and then the load
        // reports failure.
        preview = QFileInfo(source).isFile() ? source : QString();
        return !preview.isEmpty();
    }

    // An attachment under key, its file in the folder (made only when `picture` is given).
    void addAttachment(const QString& key, const QString& path, const TAttachmentRecord& fields = {}) {
        auto record = std::make_shared<TAttachmentRecord>(fields);
        // Set after copying fields, so attachmentpath always ends up as path even if fields had
        // its own.
        record->insert(QStringLiteral("attachmentpath"), path);
        attachments.insert(key, record);
        files.insert(key, path);
    }

    // File path of each attachment key, the same path that is stored in its record.
    QHash<QString, QString> files;
};

// An 800-wide frame; its height is 0 because the hit tests only look at x.
class FrameView : public SSMessageControlView {
public:
    QRectF bounds() const override { return {0, 0, 800, 0}; }
};

class SSMessageCellSMSTest : public ::testing::Test {
protected:
    // commonController is one shared instance, so every key a test may set is cleared here and
    // again in TearDown; otherwise a theme or iOS version from one test would change sizes in the
    // next.
    void SetUp() override {
        for (const char* key : kKeys) common().setVar(QLatin1String(key), QVariant());
        // Both sender and date info start at 2, and some tests set the sender value to 0 to drop
        // the sender column from the row height.
        common().setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), 2);
        common().setVar(QStringLiteral("NSNumber_SHOWINFO_DATE"), 2);
    }
    void TearDown() override {
        for (const char* key : kKeys) common().setVar(QLatin1String(key), QVariant());
    }
    static commonController& common() { return commonController::sharedInstance(); }

    // Paint target 0 is the screen, 1 and above are the paper cases. The cell finds its record
    // only by key through the services, and CalcPanelSize must run before any size is read.
    std::shared_ptr<SSMessageCellSMS> measure(const TMessageRecordPtr& record, quint64 target = 0) {
        auto cell = std::make_shared<SSMessageCellSMS>(&services);
        cell->setPaintTarget(target);
        cell->setMessageRecordKey(record->Key());
        cell->CalcPanelSize();
        return cell;
    }
    // QImage chooses the file format from the name's suffix; the picture is one plain colour so
    // only its size matters.
    QString picture(const QString& name, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = QDir(folder.path()).filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // The attachment is stored under "a-" plus the record key, and the record points at it by that
    // full key.
    TMessageRecordPtr withAttachment(const QString& key, quint64 type, quint64 direction, const QString& path,
                                     const TAttachmentRecord& fields = {}) {
        const TMessageRecordPtr record = services.addRecord(key, direction, type);
        record->setAttachmentFullKey(QStringLiteral("a-") + key);
        services.addAttachment(QStringLiteral("a-") + key, path, fields);
        return record;
    }
    // Screen text bubble: text at 12 points laid out 260 wide, 21 wider and 17 higher than the
    // rounded text, and never under 39 wide; "a" gets the 39.
    static QSizeF textBubble(const QString& text) {
        const QSizeF size = TextLayer::measure(text, AppFont::font(12), 260);
        return {std::max(39.0, std::round(size.width()) + 21), std::round(size.height()) + 17};
    }

    static constexpr const char* kKeys[] = {"CONST_CURRENTTHEME_IOSSMS", "CONST_CURRENTIOSVERSION",
                                            "CONST_HideMMSPanel",        "CURRENT_RESOLUTION",
                                            "NSNumber_SHOWINFO_SENDER",  "NSNumber_SHOWINFO_DATE"};
    iOSCellServices services;
    QTemporaryDir folder;
};

TEST_F(SSMessageCellSMSTest, TextBubblesFitTheirTextWithinTheRoomOfTheTail) {
    struct Case {
        const char* name;
        QString msg;
        QString subject;
        QString measuredAs;
    };
    // An empty or one-space message is measured as two spaces, and a subject comes before the
    // body, joined by a carriage return.
    const std::vector<Case> cases = {
        {"short", "a", {}, "a"},
        {"empty", "", {}, "  "},
        {"single space", " ", {}, "  "},
        {"subject and text", "Body", "Subject", "Subject\rBody"},
        {"subject alone", "", "Subject", "Subject"},
        {"long", QString(60, QLatin1Char('w')) + " end", {}, QString(60, QLatin1Char('w')) + " end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both directions must give the same bubble, so the tail's room is the same on either
        // side.
        for (quint64 direction : {DirectionCode::Received, DirectionCode::Sent}) {
            const TMessageRecordPtr record = services.addRecord(QStringLiteral("t%1").arg(direction),
                                                                direction, MessageTypeCode::Text, c.msg);
            record->setSubject(c.subject);
            const auto cell = measure(record);
            EXPECT_EQ(cell->MainBubbleSize(), textBubble(c.measuredAs));
            EXPECT_GE(cell->MainBubbleSize().width(), 39);
            EXPECT_EQ(cell->stringValue(), c.measuredAs);
        }
    }
    // On paper the bubble follows the print font offset: P = offset - 2.
    services.fontOffset = 0;
    const auto printed =
        measure(services.addRecord("p", DirectionCode::Sent, MessageTypeCode::Text, "paper"), 1);
    const QSizeF size = TextLayer::measure(QStringLiteral("paper"), AppFont::font(12), 260);
    EXPECT_EQ(printed->MainBubbleSize(),
              QSizeF(std::max(39.0, std::round(size.width()) + 19), std::round(size.height()) + 15));
}

TEST_F(SSMessageCellSMSTest, PicturesAreFittedAndMissingOnesBecomeDownloadPrompts) {
    struct Case {
        int width, height;
        QSizeF shown;
        double radius;
    };
    // 640 x 480 is halved to 320 x 240, 300 x 900 is cut to 390 high and scaled to 300 * 390 / 900
    // = 130 wide, and 100 x 50 is already small enough to stay as it is.
    for (const Case& c :
         {Case{640, 480, {320, 240}, 28}, Case{300, 900, {130, 390}, 32}, Case{100, 50, {100, 50}, 14}}) {
        SCOPED_TRACE(c.width);
        const TMessageRecordPtr record = withAttachment(
            QStringLiteral("p%1").arg(c.width), MessageTypeCode::Image, DirectionCode::Received,
            picture(QStringLiteral("p%1.png").arg(c.width), c.width, c.height));
        const auto cell = measure(record);
        EXPECT_EQ(cell->MainBubbleSize(), c.shown);
        EXPECT_EQ(cell->attachmentCornerRadius(), c.radius);
        EXPECT_EQ(cell->attachmentTail(), 4u);
        EXPECT_TRUE(cell->bubbleConfigKey().isEmpty());
        // The bubble shrinks, but the loaded image keeps its full pixel size.
        const QImage shown = cell->attachmentImage();
        EXPECT_EQ(shown.size(), QSize(c.width, c.height));
    }

    // This path is never written, so loading fails, the record turns into a missing attachment
    // named after the file, and the cell is a 160 x 90 prompt without a tail or image.
    const TMessageRecordPtr gone =
        withAttachment(QStringLiteral("gone"), MessageTypeCode::Image, DirectionCode::Sent,
                       QDir(folder.path()).filePath(QStringLiteral("IMG_0042.JPG")));
    const auto cell = measure(gone);
    EXPECT_EQ(gone->MessageType(), MessageTypeCode::AttachmentMissing);
    EXPECT_EQ(gone->MSG(), QStringLiteral("IMG_0042.JPG"));
    EXPECT_EQ(cell->MainBubbleSize(), QSizeF(160, 90));
    EXPECT_FALSE(cell->withTail());
    EXPECT_FALSE(cell->hasAttachmentImage());
    // Measured again (rows rebuilt), the record stays a missing attachment.
    EXPECT_EQ(measure(gone)->MainBubbleSize(), QSizeF(160, 90));
    EXPECT_EQ(gone->MessageType(), MessageTypeCode::AttachmentMissing);
}

TEST_F(SSMessageCellSMSTest, HiddenAttachmentsHideAudioAppAndMissingRowsOnly) {
    // With the MMS panel hidden, audio, app balloons and missing attachments hide their row, while
    // the other kinds still show.
    common().setVar(QStringLiteral("CONST_HideMMSPanel"), QStringLiteral("1"));
    const QString png = picture(QStringLiteral("here.png"), 40, 40);
    const QString vcf = QDir(folder.path()).filePath(QStringLiteral("card.vcf"));
    // A real card file, because a contact card that loads must stay visible.
    QFile card(vcf);
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Lena;;;\r\nEND:VCARD\r\n");
    card.close();
    struct Case {
        quint64 type;
        QString path;
        bool hidden;
    };
    const std::vector<Case> cases = {
        {MessageTypeCode::Audio, png, true},
        {MessageTypeCode::Event, {}, true},
        {MessageTypeCode::AttachmentMissing, {}, true},
        {MessageTypeCode::Image, png, false},
        {MessageTypeCode::Video, png, false},
        {MessageTypeCode::File, png, false},
        {MessageTypeCode::ContactCard, vcf, false},
        {MessageTypeCode::Text, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const TMessageRecordPtr record =
            withAttachment(QStringLiteral("h%1").arg(c.type), c.type, DirectionCode::Received, c.path);
        // An Event needs a balloon of type "d" to be measured as one.
        if (c.type == MessageTypeCode::Event)
            record->SetAdditionalInfo(QStringLiteral("balloon"), QVariantHash{{QStringLiteral("type"), "d"}});
        EXPECT_EQ(measure(record)->hide(), c.hidden);
    }
}

TEST_F(SSMessageCellSMSTest, FixedKindsAndTheNewerFileCard) {
    const QString png = picture(QStringLiteral("some file with a long name.png"), 40, 40);
    // A file card is a fixed 180 x 100, and its long file name is cut to "some file ...png" for
    // display.
    const auto file15 = measure(withAttachment("f15", MessageTypeCode::File, DirectionCode::Sent, png));
    EXPECT_EQ(file15->MainBubbleSize(), QSizeF(180, 100));
    EXPECT_EQ(services.records.value("f15")->GetAdditionalInfo("MESSAGE_FILE_FILENAME").toString(),
              QStringLiteral("some file ...png"));
    EXPECT_EQ(measure(services.addRecord("loc", 2, MessageTypeCode::Location))->MainBubbleSize(),
              QSizeF(163, 127));
    EXPECT_EQ(measure(services.addRecord("au", 2, MessageTypeCode::Audio))->MainBubbleSize(),
              QSizeF(100, 32));
    // A link record without a balloon measures to 0 x 0.
    EXPECT_EQ(measure(services.addRecord("link", 2, MessageTypeCode::Link))->MainBubbleSize(), QSizeF(0, 0));

    // The iOS version stays at 16 for the rest of this test, which the missing-file card below
    // depends on.
    common().setVar(QStringLiteral("CONST_CURRENTIOSVERSION"), 16);
    EXPECT_EQ(measure(services.addRecord("au16", 2, MessageTypeCode::Audio))->MainBubbleSize(),
              QSizeF(108, 40));
    const TMessageRecordPtr spoken = services.addRecord("au16t", 2, MessageTypeCode::Audio);
    spoken->SetAdditionalInfo(QStringLiteral("audiotranscription"),
                              QStringLiteral("Call me back when you can"));
    const auto transcribed = measure(spoken);
    const QSizeF t = transcribed->textSize();
    // A transcribed voice message is at least 100 wide plus 8 of room and 8 more, and 44 taller
    // than its text.
    EXPECT_EQ(transcribed->MainBubbleSize(), QSizeF(std::max(100.0, t.width() + 8) + 8, t.height() + 44));

    // A missing attachment of an iOS 16 source shows its name and a second line with its size.
    const QString description = TMimeChecker::sharedInstance().descriptionFromExt(QStringLiteral("pdf"));
    ASSERT_FALSE(description.isEmpty());
    // The file is missing, but the original name and the byte count from the record are used; 1536
    // bytes shows as 1 KB.
    const TMessageRecordPtr missing =
        withAttachment("m16", MessageTypeCode::AttachmentMissing, DirectionCode::Received, "/nowhere/x.pdf",
                       {{"orifilename", "Quarterly report.pdf"}, {"totalbytes", 1536}});
    const auto card = measure(missing);
    EXPECT_EQ(missing->GetAdditionalInfo("MESSAGE_FILE_FILENAME").toString(),
              QStringLiteral("Quarterly report.pdf"));
    EXPECT_EQ(missing->GetAdditionalInfo("MESSAGE_FILE_LINE2").toString(),
              description + QStringLiteral(" · 1 KB"));
    // The card is 67 wider than the plain 180, and its height is the first text (at least 36) plus
    // 24, then the second line plus 4.
    EXPECT_EQ(card->MainBubbleSize().width(), 180 + 67);
    EXPECT_EQ(card->MainBubbleSize().height(),
              std::max(card->textSize().height(), 36.0) + 24 + card->textSize2().height() + 4);
    // Without a name the prompt keeps its plain size.
    EXPECT_EQ(
        measure(withAttachment("m16b", MessageTypeCode::AttachmentMissing, 2, QString()))->MainBubbleSize(),
        QSizeF(160, 90));
}

TEST_F(SSMessageCellSMSTest, SizeTextsCountWholeUnits) {
    // Units are whole: each step divides by 1024 and drops the rest, so 1536 is 1 KB and 1048575
    // is 1023 KB, never 1 MB.
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, "0 Bytes"},       {1023, "1023 Bytes"}, {1024, "1 KB"},         {1536, "1 KB"},
        {1048575, "1023 KB"}, {1048576, "1 MB"},    {3221225472LL, "3 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(SSMessageCellSMS::sizeText(bytes), text) << bytes;
}

TEST_F(SSMessageCellSMSTest, ContactCardsTakeNameOrganisationAndPictureFromTheCard) {
    QImage face(20, 20, QImage::Format_RGB32);
    face.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        face.save(&buffer, "PNG");
    }
    // The N field "Berg;Lena" becomes "Lena Berg" along with the photo's bytes, a card with only
    // ORG takes its first part, and text that is no card leaves MSG as it was.
    const std::vector<std::tuple<const char*, QByteArray, QString, bool>> cases = {
        {"name",
         "BEGIN:VCARD\nVERSION:3.0\nN:Berg;Lena;;;\nORG:Cafe\nPHOTO;ENCODING=b;TYPE=PNG:" + png.toBase64() +
             "\nEND:VCARD\n",
         "Lena Berg", true},
        {"organisation only", "BEGIN:VCARD\nVERSION:4.0\nORG:Harbour Cafe;Kitchen\nEND:VCARD\n",
         "Harbour Cafe", false},
        {"unreadable", "not a card", "kept", false},
    };
    int n = 0;
    for (const auto& [name, content, expected, photo] : cases) {
        SCOPED_TRACE(name);
        const QString path = QDir(folder.path()).filePath(QStringLiteral("c%1.vcf").arg(++n));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const TMessageRecordPtr record = withAttachment(
            QStringLiteral("c%1").arg(n), MessageTypeCode::ContactCard, DirectionCode::Received, path);
        record->setMSG(QStringLiteral("kept"));
        // Every contact card is a fixed 190 x 60, whatever the card held.
        EXPECT_EQ(measure(record)->MainBubbleSize(), QSizeF(190, 60));
        EXPECT_EQ(record->MSG(), expected);
        EXPECT_EQ(record->GetAdditionalInfo("VCARD_PhotoStream").toByteArray() == png, photo);
    }
}

TEST_F(SSMessageCellSMSTest, ReactionRoomScalesWithTheResolutionAndErrorsGetRoom) {
    auto reaction = [](qint64 type) {
        TAssociateMessageRecord r;
        r.setMessageType(type);
        return QVariant::fromValue(r);
    };
    const TMessageRecordPtr liked =
        services.addRecord("r1", DirectionCode::Received, MessageTypeCode::Text, "ok");
    // The record with the 2001 entry gets reaction room, while the record whose only entry is 1000
    // gets none.
    liked->SetAdditionalInfo(QStringLiteral("associated_message"),
                             QVariantHash{{"0", reaction(2001)}, {"7", reaction(1000)}});
    const TMessageRecordPtr sticker =
        services.addRecord("r2", DirectionCode::Received, MessageTypeCode::Text, "ok");
    sticker->SetAdditionalInfo(QStringLiteral("associated_message"), QVariantHash{{"0", reaction(1000)}});
    // A DataInteger1 of 4 gives the error mark 26 x 20 of room; the record without it gets 0 x 0.
    sticker->setDataInteger1(4);

    const auto cell = measure(liked);
    EXPECT_EQ(cell->FAssociatedMessageBubbleHeight(), 12);
    common().setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), 0);
    // getHeight reads the sender setting when it is called, so switching it off after measuring
    // still changes the answer: bubble + 12 of reaction room + 12.
    EXPECT_EQ(cell->getHeight(), cell->MainBubbleSize().height() + 12 + 12);
    const auto plain = measure(sticker);
    EXPECT_EQ(plain->FAssociatedMessageBubbleHeight(), 0);
    EXPECT_EQ(plain->errorSize(), QSizeF(26, 20));
    EXPECT_EQ(cell->errorSize(), QSizeF(0, 0));

    // At 144 dpi the reaction room doubles from the 12 it has at the default resolution.
    common().setVar(QStringLiteral("CURRENT_RESOLUTION"), QStringLiteral("{144, 144}"));
    EXPECT_EQ(measure(liked)->FAssociatedMessageBubbleHeight(), 24);
}

TEST_F(SSMessageCellSMSTest, ATallSenderColumnSetsTheRowHeight) {
    // Eight sender lines make the sender column taller than the bubble with its 12, so the column
    // sets the row height.
    services.names = QStringLiteral("Ada\nBen\nCleo\nDan\nEve\nFay\nGus\nHal");
    const auto cell = measure(services.addRecord("s", DirectionCode::Received, MessageTypeCode::Text, "hi"));
    const double height = cell->getHeight();
    EXPECT_GT(cell->senderInfoHeightDetailSize().height(), cell->MainBubbleSize().height() + 12);
    EXPECT_EQ(height, cell->senderInfoHeightDetailSize().height() + 12);
    common().setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), 0);
    EXPECT_EQ(cell->getHeight(), cell->MainBubbleSize().height() + 12);
}

TEST_F(SSMessageCellSMSTest, HitTestAnswersWherePaintingPutsTheBubble) {
    FrameView view;
    const TMessageRecordPtr sent = services.addRecord("h1", DirectionCode::Sent, MessageTypeCode::Text, "x");
    auto cell = measure(sent);
    cell->setControlView(&view);
    cell->setMainBubbleSize(QSizeF(100, 30));
    // 800 wide, time column 2: painted at 608 to 708 (the right 24 points count, 584 does not).
    EXPECT_EQ(cell->bubbleRectInFrame(*sent, QRectF(0, 0, 800, 42)).x(), 608);
    for (const auto& [x, hit] : std::vector<std::pair<double, bool>>{
             {583, false}, {584, false}, {607, false}, {608, true}, {700, true}, {708, true}, {709, false}})
        EXPECT_EQ(cell->mouseInBubble(QPointF(x, 5)), hit) << x;

    // The error room sits between the bubble and the time column.
    sent->setDataInteger1(1);
    cell = measure(sent);
    cell->setControlView(&view);
    cell->setMainBubbleSize(QSizeF(100, 30));
    EXPECT_TRUE(cell->mouseInBubble(QPointF(582, 5)));
    EXPECT_FALSE(cell->mouseInBubble(QPointF(683, 5)));

    // A received bubble behind the sender column; no check box column on this cell.
    const TMessageRecordPtr received =
        services.addRecord("h2", DirectionCode::Received, MessageTypeCode::Text, "x");
    cell = measure(received);
    cell->setControlView(&view);
    // A received bubble starts after the 12 margin and the 108 sender column, so 120 hits and 119
    // misses.
    EXPECT_TRUE(cell->mouseInBubble(QPointF(12 + 108, 5)));
    EXPECT_FALSE(cell->mouseInBubble(QPointF(12 + 107, 5)));
    services.editing = true;
    // Even while editing, this cell reports no check box at x = 12.
    EXPECT_FALSE(cell->posInSMSCheck(12));
}

TEST_F(SSMessageCellSMSTest, BubbleKeysFollowTheThemeColoursAndTail) {
    const TMessageRecordPtr sms = services.addRecord("k1", DirectionCode::Sent, MessageTypeCode::Text, "x");
    const auto cell = measure(sms);
    // A sent SMS is green, its paper key uses a darker green, and both share a white text, 16, no
    // tail flag, the 72 dpi box and 14.
    EXPECT_EQ(cell->bubbleConfigKey(), services.getBubbleConfigKey(QColor(110, 214, 110), {}, Qt::white, 16,
                                                                   false, sms.get(), {72, 72}, 14));
    EXPECT_EQ(cell->bubbleConfigKeyP(), services.getBubbleConfigKey(QColor(91, 195, 91), {}, Qt::white, 16,
                                                                    false, sms.get(), {72, 72}, 14));
    EXPECT_EQ(services.lastSliceBox, QSizeF(44, 40));
    // DataBool1 switches the sent bubble to blue, with a darker blue on paper.
    sms->setDataBool1(true);
    EXPECT_EQ(SSMessageCellSMS::getBubbleColorStyle1(*sms), QColor(52, 120, 246));
    EXPECT_EQ(SSMessageCellSMS::getBubbleColorStyle1P(*sms), QColor(33, 101, 227));
    // Under theme "1" the cell asks for no bubble key at all.
    common().setVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), QStringLiteral("1"));
    EXPECT_TRUE(measure(sms)->bubbleConfigKey().isEmpty());
}

// ---- balloons ----

TEST_F(SSMessageCellSMSTest, LinkAndAppBalloonsAreMeasuredByTheirKind) {
    // A balloon is an Event record whose attachment path is the balloon's image, or empty when it
    // has none.
    auto balloonRecord = [&](const QString& key, const QVariantHash& balloon, const QString& image = {}) {
        const TMessageRecordPtr record =
            withAttachment(key, MessageTypeCode::Event, DirectionCode::Received, image);
        record->SetAdditionalInfo(QStringLiteral("balloon"), balloon);
        return record;
    };
    const QFont bold = AppFont::font(12, true);
    const QFont regular = AppFont::font(12);

    // A plain link without image or icon: its two texts side by side with their room.
    const auto plain = measure(balloonRecord(
        "u1",
        {{"type", "l"}, {"type2", "onlyurl1"}, {"host", "example.com"}, {"title", "A page about things"}}));
    // Host is bold and title regular, both laid out 280 wide; the bubble holds the wider text plus
    // 24 and both heights plus 17.
    const QSizeF host = TextLayer::measure(QStringLiteral("example.com"), bold, 280);
    const QSizeF title = TextLayer::measure(QStringLiteral("A page about things"), regular, 280);
    EXPECT_EQ(plain->MainBubbleSize(), QSizeF(std::round(std::max(host.width(), title.width())) + 24,
                                              std::round(host.height() + title.height()) + 17));

    // A song's artwork is fitted to 60 x 60 and the card grows by 160 x 12.
    const auto song = measure(balloonRecord("u2", {{"type", "l"}, {"type2", "LPiTunesMediaSongMetadata"}},
                                            picture("art.png", 300, 300)));
    // The 300 x 300 art fits to 60 x 60, and the card is 60 + 160 wide and 60 + 12 high; the
    // loaded image stays at 300 x 300.
    EXPECT_EQ(song->MainBubbleSize(), QSizeF(220, 72));
    EXPECT_EQ(song->attachmentImage().size(), QSize(300, 300));

    // Software: the picture part 320 x 240, text lines 272 wide, the bubble 326 wide.
    const auto software = measure(balloonRecord(
        "u3",
        {{"type", "l"}, {"type2", "LPiTunesMediaSoftwareMetadata"}, {"name", "A game"}, {"genre", "Puzzle"}},
        picture("shot.png", 640, 480)));
    EXPECT_EQ(software->MainBubbleSize().width(), 326);
    EXPECT_LE(software->textSize().width(), 272);
    // The 640 x 480 shot fits to 320 x 240; below it the two text lines plus 6, at least 36, and
    // 16 of room.
    EXPECT_EQ(software->MainBubbleSize().height(),
              240 + std::max(software->textSize().height() + software->textSize2().height() + 6, 36.0) + 16);

    // An app's balloon without preview: 288 wide, no bubble behind it.
    const auto app =
        measure(balloonRecord("u4", {{"type", "m"}, {"caption", "Your move"}, {"subcaption", "Chess"}}));
    // The caption wraps at 180, while the subcaption is measured so wide that it stays on one
    // line.
    const double caption = TextLayer::measure(QStringLiteral("Your move"), bold, 180).height();
    const double second = TextLayer::measure(QStringLiteral("Chess"), regular, 1e6).height();
    EXPECT_EQ(app->MainBubbleSize(), QSizeF(288, 40 + caption + second + 10));
    EXPECT_EQ(app->bubbleConfigKey(), QStringLiteral("nobubble"));

    // Unknown link kinds keep the fitted picture and choose no bubble; photo moments none at all.
    const auto unknown =
        measure(balloonRecord("u5", {{"type", "l"}, {"type2", "LPNew"}}, picture("w.png", 560, 80)));
    // 560 x 80 is halved to 280 x 40, and no bubble key is chosen.
    EXPECT_EQ(unknown->MainBubbleSize(), QSizeF(280, 40));
    EXPECT_TRUE(unknown->bubbleConfigKey().isEmpty());
    const auto album = measure(balloonRecord("u6", {{"type", "l"}, {"type2", "LPiTunesMediaAlbumMetadata"}}));
    // Album metadata without an image still gets 320 x 390.
    EXPECT_EQ(album->MainBubbleSize(), QSizeF(320, 390));
    EXPECT_TRUE(album->bubbleConfigKey().isEmpty());
    const auto moment =
        measure(balloonRecord("u7", {{"type", "l"}, {"type2", "LPApplePhotosMomentMetadata"}}));
    EXPECT_EQ(moment->bubbleConfigKey(), QStringLiteral("nobubble"));
    // A type "u" balloon is just its picture at its own size.
    const auto other = measure(balloonRecord("u8", {{"type", "u"}}, picture("o.png", 50, 30)));
    EXPECT_EQ(other->MainBubbleSize(), QSizeF(50, 30));
    EXPECT_EQ(measure(balloonRecord("u9", {{"type", "d"}}))->MainBubbleSize(), QSizeF(136, 169));
}

TEST_F(SSMessageCellSMSTest, SharedRulesOfTheBalloonPainters) {
    // The two small pairs, 15 with 0 and 15 with 14, both give 52, while 20.5 with 18 gives 60.
    EXPECT_EQ(SSMessageCellSMS::mediaCardBarHeight({0, 15}, {0, 0}), 52);
    EXPECT_EQ(SSMessageCellSMS::mediaCardBarHeight({0, 15}, {0, 14}), 52);
    EXPECT_EQ(SSMessageCellSMS::mediaCardBarHeight({0, 20.5}, {0, 18}), 60);

    struct HostCase {
        QVariantHash balloon;
        bool useHost;
        QString host;
    };
    // originalURL wins over url, and scheme, path and query are dropped. A bare host stays as it
    // is, and the host field counts only when useHost is true.
    const std::vector<HostCase> hosts = {
        {{{"originalURL", "https://www.example.com/a/b?c"}, {"url", "https://other.org/"}},
         true,
         "www.example.com"},
        {{{"url", "example.org/path/x"}}, true, "example.org"},
        {{{"url", "plainhost"}}, true, "plainhost"},
        {{{"host", "h.example"}}, true, "h.example"},
        {{{"host", "h.example"}}, false, ""},
    };
    for (const HostCase& c : hosts) EXPECT_EQ(SSMessageCellSMS::hostOfLink(c.balloon, c.useHost), c.host);

    TMessageRecord in;
    in.setDirection(DirectionCode::Received);
    TMessageRecord out;
    out.setDirection(DirectionCode::Sent);
    // Mode 17 shades by direction, gray received and blue sent. Mode 18 is green either way unless
    // a sent record has DataBool1, which makes it blue.
    const QColor gray(229, 229, 234), blue(7, 127, 254), green(108, 210, 109);
    EXPECT_EQ(SSMessageCellSMS::reactionFillColor(in, 17), gray);
    EXPECT_EQ(SSMessageCellSMS::reactionFillColor(out, 17), blue);
    EXPECT_EQ(SSMessageCellSMS::reactionFillColor(in, 18), green);
    EXPECT_EQ(SSMessageCellSMS::reactionFillColor(out, 18), green);
    out.setDataBool1(true);
    EXPECT_EQ(SSMessageCellSMS::reactionFillColor(out, 18), blue);

    // The same seed must give the same bars, each a level from 0 to 7.
    const auto bars = SSMessageCellSMS::waveformBars(123456789);
    EXPECT_EQ(bars, SSMessageCellSMS::waveformBars(123456789));
    for (int bar : bars) EXPECT_TRUE(bar >= 0 && bar < 8);
    // A long name keeps its first word and its extension, and a name already in that form comes
    // back unchanged.
    EXPECT_EQ(SSMessageCellSMS::shortMissingName(QStringLiteral("Quarterly report final.pdf")),
              QStringLiteral("Quarterly ..pdf"));
    EXPECT_EQ(SSMessageCellSMS::shortMissingName(QStringLiteral("Quarterly ..pdf")),
              QStringLiteral("Quarterly ..pdf"));
}

// A contact's name in its one-line box, cut as it is drawn: at every bubble width and font
// step what is drawn is one line, the name whole or its start with the ellipsis.
TEST_F(SSMessageCellSMSTest, AContactsNameIsDrawnWholeOrCutOnOneLine) {
    const QString names[] = {QStringLiteral("Effie Heffernan & Partners Affiliate"),
                             QStringLiteral("Officer Griffin Flanagan-Stafford"),
                             QStringLiteral("Lena Berg")};
    // The recorder collects each line of text drawn on it; it is cleared before every paint.
    DrawnTextRecorder device;
    int cuts = 0;
    for (const QString& name : names) {
        const TMessageRecordPtr record = services.addRecord(QStringLiteral("card"), DirectionCode::Received,
                                                            MessageTypeCode::ContactCard, name);
        for (const double offset : {-2.0, 0.0, 2.0}) {
            services.fontOffset = offset;
            // Widths from 120 to 330 in steps of 3, at three font offsets, reach both names that
            // fit and names that must be cut.
            for (double width = 120; width <= 330; width += 3) {
                SCOPED_TRACE(
                    QStringLiteral("%1, %2 wide, offset %3").arg(name).arg(width).arg(offset).toStdString());
                SSMessageCellSMS cell(&services);
                cell.setMessageRecordKey(record->Key());
                device.clear();
                {
                    QPainter painter(&device);
                    cell.PaintOnCanvas_ContactMessage(painter, *record, QRectF(20, 30, width, 60));
                }
                const QStringList lines = device.lines();
                ASSERT_EQ(lines.size(), 1) << lines.join(QStringLiteral(" / ")).toStdString();
                const QString& drawn = lines.first();
                if (drawn != name) {
                    ++cuts;
                    // A cut name ends with the ellipsis character, and what comes before it is the
                    // start of the name.
                    ASSERT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
                    EXPECT_TRUE(name.startsWith(drawn.chopped(1))) << drawn.toStdString();
                }
            }
        }
    }
    // fontOffset is put back, since the services outlive this loop.
    services.fontOffset = 0;
    // More than 50 cuts proves the cut path ran often, not just the whole-name path.
    EXPECT_GT(cuts, 50);
}

}  // namespace
