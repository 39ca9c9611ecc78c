/*
 * Checks how SSMessageCell measures, places, hit-tests and paints message rows, using records held
 * in FakeCellServices. Each test registers message records, and sometimes attachment records, in
 * the fake services. It then binds a cell to a record key, calls CalcPanelSize and compares sizes,
 * positions or painted output. The sender and date column settings live in the commonController
 * singleton and are read again by getHeight and the placement code. For that reason the fixture
 * puts both back to 2 around every test, and tests that change them call setSides first.
 * DrawnTextRecorder captures the strings a paint call draws, so a test can compare the drawn text
 * with the record's text.
 */
#include "FakeCellServices.h"

#include "cells/SSMessageCell.h"
#include "cells/SSMessageCellCommon.h"
#include "model/MessageCodes.h"
#include "model/commonController.h"
#include "support/DrawnTextRecorder.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr quint64 Sent = DirectionCode::Sent;
constexpr quint64 Received = DirectionCode::Received;

// Gives the cell a control view with a known width of 800 and a height of 1000, so row widths and
// positions in the expectations can be worked out.
class FixedView : public SSMessageControlView {
public:
    explicit FixedView(double width) : width_(width) {}
    QRectF bounds() const override { return {0, 0, width_, 1000}; }

private:
    double width_;
};

class SSMessageCellTest : public ::testing::Test {
protected:
    // Both hooks restore the side columns to 2 because commonController is shared by the whole
    // process. A test that left them at 0 would shift bubbles and change row heights in the tests
    // after it.
    void SetUp() override { setSides(2, 2); }
    void TearDown() override { setSides(2, 2); }

    static void setSides(int sender, int date) {
        commonController::sharedInstance().setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), sender);
        commonController::sharedInstance().setVar(QStringLiteral("NSNumber_SHOWINFO_DATE"), date);
    }

    // Sets the view, paint target, source, record key and style before CalcPanelSize, which
    // measures the record found under the key. It returns a shared_ptr so one test can keep
    // several measured cells side by side. A key with no record still measures, to a zero bubble.
    std::shared_ptr<SSMessageCell> measured(const QString& key, quint64 paintTarget = 0) {
        auto cell = std::make_shared<SSMessageCell>(&services);
        cell->setControlView(&view);
        cell->setPaintTarget(paintTarget);
        cell->setMessageSource(MessageSourceCode::AndroidMessages);
        cell->setMessageRecordKey(key);
        cell->setBubbleStyle(QStringLiteral("s1"));
        cell->CalcPanelSize();
        return cell;
    }

    // A picture file with an attachment record whose preview is the file itself.
    void addPicture(const TMessageRecordPtr& record, int width, int height) {
        // The file is named after the record key inside the temporary dir, so pictures in one test
        // don't overwrite each other. The attachment is stored under "att-" plus the record key,
        // and the same string is set on the record so the cell finds it through
        // services.attachments.
        const QString path = dir.filePath(record->Key() + QStringLiteral(".png"));
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // An ASSERT in a void helper only leaves the helper. The calling test goes on without the
        // picture.
        ASSERT_TRUE(image.save(path));
        auto attachment = std::make_shared<TAttachmentRecord>();
        attachment->insert(QStringLiteral("attachmentpath"), path);
        attachment->insert(QStringLiteral("mimetype"), QStringLiteral("image/png"));
        attachment->insert(QStringLiteral("previewfilename.1"), path);
        services.attachments.insert(QStringLiteral("att-") + record->Key(), attachment);
        record->setAttachmentFullKey(QStringLiteral("att-") + record->Key());
    }

    // No file is written. Only the path under /data/files/ and the name in it reach the cell.
    void addFile(const TMessageRecordPtr& record, const QString& name) {
        auto attachment = std::make_shared<TAttachmentRecord>();
        attachment->insert(QStringLiteral("attachmentpath"), QString(QStringLiteral("/data/files/") + name));
        services.attachments.insert(QStringLiteral("att-") + record->Key(), attachment);
        record->setAttachmentFullKey(QStringLiteral("att-") + record->Key());
    }

    FakeCellServices services;
    FixedView view{800};
    QTemporaryDir dir;
};

// A fresh cell, before any key or measure, reports AndroidMessages as its source, cannot be
// edited, is not hidden and has a zero bubble.
TEST_F(SSMessageCellTest, DefaultsOfTheContract) {
    SSMessageCell cell(&services);
    EXPECT_EQ(cell.MessageSource(), MessageSourceCode::AndroidMessages);
    EXPECT_FALSE(cell.canEdit());
    EXPECT_FALSE(cell.hide());
    EXPECT_EQ(cell.MainBubbleSize(), QSizeF(0, 0));
}

// Text bubbles get a minimum width, a fixed vertical padding of 16 and wrapping at 260.
TEST_F(SSMessageCellTest, TextBubbleSizes) {
    services.addRecord(QStringLiteral("one"), Received, MessageTypeCode::Text, QStringLiteral("k"));
    services.addRecord(QStringLiteral("space"), Sent, MessageTypeCode::Text, QStringLiteral(" "));
    services.addRecord(QStringLiteral("long"), Sent, MessageTypeCode::Text,
                       QStringLiteral("A message long enough to wrap over more than one line inside the bubble"));
    auto one = measured(QStringLiteral("one"));
    EXPECT_EQ(one->MainBubbleSize().width(), 39);  // at least 39 wide
    EXPECT_EQ(one->MainBubbleSize().height(), one->textSize().height() + 16);

    auto space = measured(QStringLiteral("space"));
    // A single space comes back from stringValue as two spaces. The bubble then keeps a text
    // line's height instead of only the 16 of padding.
    EXPECT_EQ(space->stringValue(), QStringLiteral("  "));
    EXPECT_GT(space->MainBubbleSize().height(), 16);

    auto wrapped = measured(QStringLiteral("long"));
    EXPECT_LE(wrapped->textSize().width(), 260);
    // The bubble is 17 wider than its wrapped text: a text wrapped to 250 gives a 267-wide bubble.
    EXPECT_EQ(wrapped->MainBubbleSize().width(), wrapped->textSize().width() + 17);
    // Wrapping onto several lines makes the text more than one and a half times the height of the
    // single-line text.
    EXPECT_GT(wrapped->textSize().height(), one->textSize().height() * 1.5);
}

// Pictures are scaled down to fit 320 by 390 and keep their aspect. 640x480 is limited by width
// (factor 0.5, giving 320x240). 300x600 is limited by height (factor 0.65, giving 195x390).
// 200x100 already fits and keeps its size. The expected corner radius is taken per case from the
// table.
TEST_F(SSMessageCellTest, PicturesFitInto320By390WithTheirCornerRadius) {
    struct Case {
        int width, height;
        QSizeF shown;
        double radius;
    };
    const Case cases[] = {
        {640, 480, {320, 240}, 28},
        {300, 600, {195, 390}, 22},
        {200, 100, {200, 100}, 14},
    };
    // n numbers the keys p1, p2 and p3, so each case has its own record, file and attachment key.
    int n = 0;
    for (const Case& c : cases) {
        auto record = services.addRecord(QStringLiteral("p%1").arg(++n), Received, MessageTypeCode::Image);
        addPicture(record, c.width, c.height);
        auto cell = measured(record->Key());
        EXPECT_EQ(cell->MainBubbleSize(), c.shown) << c.width << "x" << c.height;
        EXPECT_EQ(cell->attachmentCornerRadius(), c.radius);
        EXPECT_TRUE(cell->bubbleConfigKey().isEmpty());  // a picture has no bubble
        // attachmentImage keeps the picture at full resolution. Only the bubble is scaled.
        EXPECT_EQ(cell->attachmentImage().size(), QSize(c.width, c.height));
    }
}

// Covers the kinds whose bubble size does not depend on their text, and the fallback taken when an
// attachment cannot be found or previewed.
TEST_F(SSMessageCellTest, FixedSizeKindsAndMissingAttachments) {
    services.addRecord(QStringLiteral("audio"), Received, MessageTypeCode::Audio);
    auto contact = services.addRecord(QStringLiteral("contact"), Received, MessageTypeCode::ContactCard, QStringLiteral("Jo"));
    addFile(contact, QStringLiteral("jo.vcf"));
    services.addRecord(QStringLiteral("lonely"), Received, MessageTypeCode::ContactCard, QStringLiteral("Nobody"));
    auto file = services.addRecord(QStringLiteral("file"), Sent, MessageTypeCode::File);
    addFile(file, QStringLiteral("campsite_reservation.pdf"));
    auto exact = services.addRecord(QStringLiteral("exact"), Sent, MessageTypeCode::File);
    addFile(exact, QStringLiteral("sixteen_chars.ab"));
    services.addRecord(QStringLiteral("where"), Received, MessageTypeCode::Location);
    auto picture = services.addRecord(QStringLiteral("gone"), Received, MessageTypeCode::Image);
    auto attachment = std::make_shared<TAttachmentRecord>();
    attachment->insert(QStringLiteral("attachmentpath"), QStringLiteral("/nowhere/holiday_picture_0001.jpeg"));
    services.attachments.insert(QStringLiteral("att-gone"), attachment);
    picture->setAttachmentFullKey(QStringLiteral("att-gone"));

    // Audio, contact card and location bubbles have fixed sizes: 100x32, 190x60 and 163x127.
    EXPECT_EQ(measured(QStringLiteral("audio"))->MainBubbleSize(), QSizeF(100, 32));
    EXPECT_EQ(measured(QStringLiteral("contact"))->MainBubbleSize(), QSizeF(190, 60));
    EXPECT_EQ(measured(QStringLiteral("where"))->MainBubbleSize(), QSizeF(163, 127));

    // A file bubble is 180x100, and measuring writes the shortened name back to the record under
    // MESSAGE_FILE_FILENAME. "campsite_reservation.pdf" (24 characters) keeps its first 10, then
    // three dots, then "pdf", 16 characters in all.
    EXPECT_EQ(measured(QStringLiteral("file"))->MainBubbleSize(), QSizeF(180, 100));
    EXPECT_EQ(file->GetAdditionalInfo(QStringLiteral("MESSAGE_FILE_FILENAME")).toString(), QStringLiteral("campsite_r...pdf"));
    // Measured only for what it writes into the record. "sixteen_chars.ab" is exactly 16
    // characters and stays whole.
    measured(QStringLiteral("exact"));
    EXPECT_EQ(exact->GetAdditionalInfo(QStringLiteral("MESSAGE_FILE_FILENAME")).toString(), QStringLiteral("sixteen_chars.ab"));

    // Without its attachment a contact card becomes a missing attachment.
    auto lonely = measured(QStringLiteral("lonely"));
    // 160x90 is the missing-attachment bubble. Measuring changes the record's own type, so the
    // change shows through services.records.
    EXPECT_EQ(lonely->MainBubbleSize(), QSizeF(160, 90));
    EXPECT_EQ(services.records.value(QStringLiteral("lonely"))->MessageType(), MessageTypeCode::AttachmentMissing);

    // A picture whose preview cannot be made shows its file name for download.
    auto gone = measured(QStringLiteral("gone"));
    EXPECT_EQ(gone->MainBubbleSize(), QSizeF(160, 90));
    EXPECT_EQ(picture->MessageType(), MessageTypeCode::AttachmentMissing);
    EXPECT_EQ(picture->MSG(), QStringLiteral("holiday_picture_0001.jpeg"));
    // shortMissingName keeps the first 10 characters, adds two dots and the extension:
    // "holiday_pi" + ".." + "jpeg", 16 characters.
    EXPECT_EQ(SSMessageCell::shortMissingName(picture->MSG()), QStringLiteral("holiday_pi..jpeg"));
    // Its bubble is outlined: no fill, the bubble colour as border.
    EXPECT_TRUE(gone->bubbleConfigKey().startsWith(QColor().name() + QLatin1Char('|')));

    // The prompt draws the name shortened; the record keeps it whole for saves and the search.
    DrawnTextRecorder device;
    {
        // The painter belongs to the inner block and ends there, before the recorded lines are
        // read.
        QPainter painter(&device);
        gone->drawWithFrame(painter, QRectF(0, 0, 800, gone->getHeight()));
    }
    EXPECT_TRUE(device.lines().contains(QStringLiteral("holiday_pi..jpeg")))
        << device.lines().join(QStringLiteral(" / ")).toStdString();
    // Drawing does not write the shortened name back into the record.
    EXPECT_EQ(picture->MSG(), QStringLiteral("holiday_picture_0001.jpeg"));
}

// A link shows its message text, and when that text is empty it shows the URL. A kind with no
// layout of its own, Event here, still gets a non-empty placeholder and a bubble.
TEST_F(SSMessageCellTest, LinksAndOtherMessagesShowTextOrAPlaceholder) {
    services.addRecord(QStringLiteral("link"), Sent, MessageTypeCode::Link, QStringLiteral("https://example.org"));
    auto bare = services.addRecord(QStringLiteral("bare"), Sent, MessageTypeCode::Link);
    bare->setURL(QStringLiteral("https://example.net/x"));
    services.addRecord(QStringLiteral("other"), Received, MessageTypeCode::Event);
    EXPECT_EQ(measured(QStringLiteral("link"))->stringValue(), QStringLiteral("https://example.org"));
    EXPECT_EQ(measured(QStringLiteral("bare"))->stringValue(), QStringLiteral("https://example.net/x"));
    auto other = measured(QStringLiteral("other"));
    EXPECT_FALSE(other->stringValue().isEmpty());
    EXPECT_GT(other->MainBubbleSize().width(), 0);
}

// The reaction pill sits under the bubble and adds its height to the row.
TEST_F(SSMessageCellTest, ReactionsPillAndRowHeight) {
    auto one = services.addRecord(QStringLiteral("one"), Received, MessageTypeCode::Text, QStringLiteral("hi"));
    one->SetAdditionalInfo(QStringLiteral("MessageReaction"), QVariantMap{{QStringLiteral("❤"), 1}});
    auto two = services.addRecord(QStringLiteral("two"), Received, MessageTypeCode::Text, QStringLiteral("hi"));
    two->SetAdditionalInfo(QStringLiteral("MessageReaction"), QVariantMap{{QStringLiteral("❤"), 2}});
    // "none" was never added, so this cell has no record and no pill.
    auto none = measured(QStringLiteral("none"));
    EXPECT_EQ(none->FReactionBubbleSize(), QSizeF(0, 0));

    auto single = measured(QStringLiteral("one"));
    auto counted = measured(QStringLiteral("two"));
    EXPECT_GT(single->FReactionBubbleSize().height(), 12);
    EXPECT_FALSE(single->reactionBubbleConfigKey().isEmpty());
    // For the pill, the key and its P form are the same string.
    EXPECT_EQ(single->reactionBubbleConfigKey(), single->reactionBubbleConfigKeyP());
    // The total is drawn from two people on: its width and 2 more points.
    EXPECT_GT(counted->FReactionBubbleSize().width(), single->FReactionBubbleSize().width() + 2);

    // getHeight reads the side-column settings when it is called, so turning them off after
    // measuring changes the result. The height is the bubble, 12 of spacing and the pill.
    setSides(0, 0);
    EXPECT_DOUBLE_EQ(single->getHeight(),
                     single->MainBubbleSize().height() + 12 + single->FReactionBubbleSize().height());
}

// A Messenger photo keeps its reactions: the pill is drawn under the picture's corner as under a text.
TEST_F(SSMessageCellTest, AMessengerPhotoShowsItsReactionPill) {
    // Bubbles and pills painted in one plain colour, so that the pill can be found.
    struct PaintingServices : FakeCellServices {
        // Fills only keys already registered in made. A plain colour therefore appears only where
        // the cell paints a bubble or pill it prepared.
        bool drawBubbleConfig(QPainter& painter, const QString& key, const QRectF& rect) const override {
            if (!made.contains(key)) return false;
            painter.fillRect(rect, QColor(250, 200, 0));
            return true;
        }
    } painting;
    setSides(0, 0);
    // Runs once with a reaction and once without, so the probe colour under the corner can only
    // come from the pill.
    for (const bool reacted : {true, false}) {
        SCOPED_TRACE(reacted);
        auto photo = painting.addRecord(QStringLiteral("photo%1").arg(reacted), Received, MessageTypeCode::Image);
        const QString path = dir.filePath(photo->Key() + QStringLiteral(".png"));
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(path));
        auto attachment = std::make_shared<TAttachmentRecord>();
        attachment->insert(QStringLiteral("attachmentpath"), path);
        attachment->insert(QStringLiteral("previewfilename.1"), path);
        // Unlike addPicture, the attachment key is the record key itself and no mime type is set.
        painting.attachments.insert(photo->Key(), attachment);
        photo->setAttachmentFullKey(photo->Key());
        if (reacted)
            photo->SetAdditionalInfo(QStringLiteral("MessageReaction"), QVariantMap{{QStringLiteral("❤"), 1}});

        SSMessageCell cell(&painting);
        cell.setControlView(&view);
        // Messenger as the source, where measured would use AndroidMessages.
        cell.setMessageSource(MessageSourceCode::Messenger);
        cell.setMessageRecordKey(photo->Key());
        cell.setBubbleStyle(QStringLiteral("s1"));
        cell.CalcPanelSize();
        // 200x100 already fits 320x390, so the picture is shown at its own size.
        ASSERT_EQ(cell.MainBubbleSize(), QSizeF(200, 100));
        const QRectF frame(0, 0, 800, cell.getHeight());
        const QRectF bubble = cell.bubbleRectInFrame(*photo, frame);
        // The page is 10 rows taller than the frame, so the probe just under the bubble stays
        // inside the image.
        QImage page(800, int(frame.height()) + 10, QImage::Format_ARGB32_Premultiplied);
        page.fill(Qt::white);
        QPainter painter(&page);
        cell.drawWithFrame(painter, frame);
        painter.end();
        // Just under the picture's bottom right corner, inside the pill.
        const QPoint pill(int(bubble.right()) - 4, int(bubble.bottom()) + 3);
        EXPECT_EQ(page.pixelColor(pill), reacted ? QColor(250, 200, 0) : QColor(Qt::white));
        // The centre of the picture still shows the picture's colour, so the pill does not cover
        // it.
        EXPECT_EQ(page.pixelColor(bubble.center().toPoint()), QColor(Qt::darkCyan));
    }
}

// An audio bubble is 32 high, so with both columns off the row is 32 + 12. With the sender column
// in detail form (2), the sender text wraps at no more than 100 wide. When it is taller, it sets
// the row height.
TEST_F(SSMessageCellTest, SenderColumnHigherThanTheBubbleSetsTheRowHeight) {
    services.addRecord(QStringLiteral("m"), Received, MessageTypeCode::Audio);
    auto cell = measured(QStringLiteral("m"));
    setSides(0, 0);
    EXPECT_DOUBLE_EQ(cell->getHeight(), 32 + 12);
    setSides(2, 0);
    // Set before "tall" is measured, so its sender column is laid out with these names.
    services.names = QStringLiteral("A very long list of names, Someone Else, Another Person, And One More");
    auto tall = measured(QStringLiteral("m"));
    const double textHeight = tall->getHeight() - 12;
    EXPECT_GT(textHeight, 32 + 12);
    EXPECT_EQ(tall->senderInfoHeightDetailSize().height(), textHeight);
    EXPECT_LE(tall->senderInfoHeightDetailSize().width(), 100);
}

// Received bubbles start after the left column and sent bubbles end before the right one, inside
// an 800-wide frame. Columns at 2,2 give x 120 and a right edge of 696. 1,1 give 110 and 716, and
// 0,0 leave 12 on each side. Paint target 1 adds 6 on each side (126 and 690), as does target 2
// with the columns off (18 and 782).
TEST_F(SSMessageCellTest, BubblePlaceFollowsTheSideColumns) {
    services.addRecord(QStringLiteral("in"), Received, MessageTypeCode::Audio);
    services.addRecord(QStringLiteral("out"), Sent, MessageTypeCode::Audio);
    const QRectF frame(0, 0, 800, 44);
    const TMessageRecord& in = *services.records.value(QStringLiteral("in"));
    const TMessageRecord& out = *services.records.value(QStringLiteral("out"));
    struct Case {
        int sender, date;
        quint64 target;
        double inX, outRight;
    };
    const Case cases[] = {
        {2, 2, 0, 120, 800 - 104}, {1, 1, 0, 110, 800 - 84}, {0, 0, 0, 12, 800 - 12},
        {2, 2, 1, 126, 800 - 110}, {0, 0, 2, 18, 800 - 18},
    };
    for (const Case& c : cases) {
        setSides(c.sender, c.date);
        auto received = measured(QStringLiteral("in"), c.target);
        auto sent = measured(QStringLiteral("out"), c.target);
        EXPECT_EQ(received->bubbleRectInFrame(in, frame).x(), c.inX) << c.sender << c.date << c.target;
        EXPECT_EQ(sent->bubbleRectInFrame(out, frame).right(), c.outRight) << c.sender << c.date << c.target;
        // The hit test is probed one point inside and one point outside each horizontal edge, at
        // the x just placed.
        EXPECT_TRUE(received->mouseInBubble(QPointF(c.inX + 1, 500)));
        EXPECT_FALSE(received->mouseInBubble(QPointF(c.inX - 1, 5)));
        EXPECT_TRUE(sent->mouseInBubble(QPointF(c.outRight - 1, 5)));
        EXPECT_FALSE(sent->mouseInBubble(QPointF(c.outRight + 1, 5)));
    }
}

// A key with no record measures to nothing, takes no clicks and paints nothing.
TEST_F(SSMessageCellTest, MissingRecordMeasuresAndPaintsNothing) {
    auto cell = measured(QStringLiteral("absent"));
    EXPECT_EQ(cell->MainBubbleSize(), QSizeF(0, 0));
    EXPECT_FALSE(cell->mouseInBubble(QPointF(20, 5)));
    QImage image(200, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    cell->drawWithFrame(painter, QRectF(0, 0, 200, 50));
    painter.end();
    // Every seventh pixel along row 25 is sampled, and each must still be white.
    for (int x = 0; x < 200; x += 7)
        EXPECT_EQ(image.pixel(x, 25), QColor(Qt::white).rgb());
}

// audioWaveBars works from the record alone. The same record always gives the same bars, each from
// 0 to 7, and a record with another key gives another pattern.
TEST_F(SSMessageCellTest, AudioWaveIsTheSameAtEveryPaint) {
    auto a = services.addRecord(QStringLiteral("a1"), Received, MessageTypeCode::Audio);
    auto b = services.addRecord(QStringLiteral("another key"), Received, MessageTypeCode::Audio);
    const auto first = SSMessageCell::audioWaveBars(*a);
    EXPECT_EQ(first, SSMessageCell::audioWaveBars(*a));
    for (int bar : first) {
        EXPECT_GE(bar, 0);
        EXPECT_LE(bar, 7);
    }
    EXPECT_NE(first, SSMessageCell::audioWaveBars(*b));

    // Two paints of the same row give the same pixels.
    auto cell = measured(QStringLiteral("a1"));
    // Paints a fresh 800x50 white image on each call. Two equal images show that painting does not
    // vary from call to call.
    auto paint = [&] {
        QImage image(800, 50, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        cell->drawWithFrame(painter, QRectF(0, 0, 800, 44));
        return image;
    };
    EXPECT_EQ(paint(), paint());
}

// currentResolution reads CURRENT_RESOLUTION. Unset, empty and unparseable values fall back to
// 72x72. Both the "{300, 300}" and "600x300" forms are read as width, then height.
TEST_F(SSMessageCellTest, ResolutionSetting) {
    commonController& common = commonController::sharedInstance();
    const struct {
        QVariant value;
        QSizeF size;
    } cases[] = {
        {QVariant(), {72, 72}},
        {QStringLiteral(""), {72, 72}},
        {QStringLiteral("{300, 300}"), {300, 300}},
        {QStringLiteral("600x300"), {600, 300}},
        {QStringLiteral("nonsense"), {72, 72}},
    };
    for (const auto& c : cases) {
        common.setVar(QStringLiteral("CURRENT_RESOLUTION"), c.value);
        EXPECT_EQ(SSMessageCellCommon::currentResolution(), c.size) << c.value.toString().toStdString();
    }
    // Cleared so later tests see the default again.
    common.setVar(QStringLiteral("CURRENT_RESOLUTION"), QVariant());
}

// A contact's name and a place's title are cut as they are drawn: at every bubble width and
// font step each is one line, whole or its start with the ellipsis.
TEST_F(SSMessageCellTest, ContactNamesAndPlaceTitlesAreDrawnWholeOrCutOnOneLine) {
    const QString texts[] = {QStringLiteral("Effie Heffernan & Partners Affiliate"),
                             QStringLiteral("Caff\u00e8 Officina, Griffin Square 14, Flensburg"),
                             QStringLiteral("Harbour")};
    DrawnTextRecorder device;
    int cuts = 0;
    for (const QString& text : texts) {
        for (const quint64 type : {MessageTypeCode::ContactCard, MessageTypeCode::Location}) {
            // The record is registered again under key "k" for each text and type, so the record
            // carries the current text.
            const TMessageRecordPtr record = services.addRecord(QStringLiteral("k"), Received, type, text);
            // fontOffset is taken one step at a time: -2, 0 and +2.
            for (const double offset : {-2.0, 0.0, 2.0}) {
                services.fontOffset = offset;
                // Widths 110 to 329 in steps of 3, which is 74 widths.
                for (double width = 110; width <= 330; width += 3) {
                    SCOPED_TRACE(QStringLiteral("%1, type %2, %3 wide, offset %4")
                                     .arg(text)
                                     .arg(type)
                                     .arg(width)
                                     .arg(offset)
                                     .toStdString());
                    // A bare cell is enough here: the two paint methods take the record and the
                    // bubble rect directly, with no view or measure.
                    SSMessageCell cell(&services);
                    cell.setMessageRecordKey(record->Key());
                    device.clear();
                    {
                        QPainter painter(&device);
                        const QRectF bubble(20, 30, width, 120);
                        if (type == MessageTypeCode::ContactCard)
                            cell.PaintOnCanvas_ContactMessage(painter, *record, bubble);
                        else
                            cell.PaintOnCanvas_LocationMessage(painter, *record, bubble);
                    }
                    const QStringList lines = device.lines();
                    ASSERT_EQ(lines.size(), 1) << lines.join(QStringLiteral(" / ")).toStdString();
                    const QString& drawn = lines.first();
                    // A cut line ends with U+2026, and what comes before it must be the start of
                    // the text.
                    if (drawn != text) {
                        ++cuts;
                        ASSERT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
                        EXPECT_TRUE(text.startsWith(drawn.chopped(1))) << drawn.toStdString();
                    }
                }
            }
        }
    }
    services.fontOffset = 0;
    // 3 texts, 2 types, 3 steps and 74 widths make 1332 draws. More than 100 of them must be cut,
    // so the cutting path is really exercised.
    EXPECT_GT(cuts, 100);
}

} // namespace
