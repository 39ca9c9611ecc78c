// Pixel probes of the iOS Messages cell painted through the conversation view controller.
#include "cells/SSMessageCellSMS.h"
#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessageViewController.h"
#include "model/MessageCodes.h"
#include "model/TAssociateMessageRecord.h"
#include "model/commonController.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

class iOSCellPaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* key : kKeys) common().setVar(QLatin1String(key), QVariant());
        common().setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), 0);
        common().setVar(QStringLiteral("NSNumber_SHOWINFO_DATE"), 0);
        reader = std::make_shared<MessageManager>();
        host.setReader(MessageSourceCode::iOSMessages, reader);
        host.setWorkingFolder(folder.path());
        controller.ApplySettings_iOSSMS();
    }
    void TearDown() override {
        for (const char* key : kKeys) common().setVar(QLatin1String(key), QVariant());
    }
    static commonController& common() { return commonController::sharedInstance(); }

    TMessageRecordPtr add(const QString& key, quint64 direction, quint64 type, const QString& text = {}) {
        auto record = std::make_shared<TMessageRecord>();
        record->setKey(key);
        record->setDirection(direction);
        record->setMessageType(type);
        record->setMSG(text);
        record->setDataBool1(true);
        record->setUnixTime(1718960400, 1800000000);
        reader->AddMessageRecord(record);
        return record;
    }

    // The row painted alone on a white page 400 wide; the cell's bubble rectangle in rect.
    QImage paint(const TMessageRecordPtr& record, quint64 target, QRectF& rect, bool pressed = false) {
        host.setPrinting(target != 0);
        SSMessageCellSMS cell(&controller);
        cell.setPressed(pressed);
        cell.setPaintTarget(target);
        cell.setMessageRecordKey(record->Key());
        cell.CalcPanelSize();
        const QRectF frame(0, 40, 400, cell.getHeight());
        rect = cell.bubbleRectInFrame(*record, frame);
        QImage page(400, 500, QImage::Format_ARGB32_Premultiplied);
        page.fill(Qt::white);
        QPainter painter(&page);
        cell.drawWithFrame(painter, frame);
        return page;
    }

    static constexpr const char* kKeys[] = {"CONST_CURRENTTHEME_IOSSMS", "CONST_CURRENTIOSVERSION",
                                            "CONST_DEFAULTTHEME_IOSSMS", "NSNumber_SHOWINFO_SENDER",
                                            "NSNumber_SHOWINFO_DATE",    "CURRENT_RESOLUTION"};
    QTemporaryDir folder;
    std::shared_ptr<MessageManager> reader;
    ReaderViewHost host;
    SSMessageViewController controller{&host};
};

int firstInkColumn(const QImage& page, int y) {
    for (int x = 0; x < page.width(); ++x)
        if (page.pixelColor(x, y) != QColor(Qt::white)) return x;
    return -1;
}

TEST_F(iOSCellPaintTest, PrintedRowsStartFurtherInAndOutgoingBubblesAreShadedOnScreenOnly) {
    const TMessageRecordPtr in = add("in", DirectionCode::Received, MessageTypeCode::Text, "Hello there");
    QRectF screenRect;
    QRectF paperRect;
    const QImage screen = paint(in, 0, screenRect);
    const QImage paper = paint(in, 1, paperRect);
    EXPECT_EQ(screenRect.x(), 12);
    EXPECT_EQ(paperRect.x(), 18);
    const int middle = int(screenRect.center().y());
    // The bubble's body starts after its tail's room, six points further in on paper.
    EXPECT_GE(firstInkColumn(screen, middle), 12);
    EXPECT_EQ(firstInkColumn(paper, middle) - firstInkColumn(screen, middle), 6);

    const TMessageRecordPtr out = add("out", DirectionCode::Sent, MessageTypeCode::Text, "Hello back");
    const QImage shaded = paint(out, 0, screenRect);
    const QImage printed = paint(out, 1, paperRect);
    // Between the text's line and the bubble's bottom edge: the bubble's own blue on paper.
    const QPoint probe(int(paperRect.center().x()), int(paperRect.bottom() - 4));
    const QColor plain = printed.pixelColor(probe);
    EXPECT_NEAR(plain.red(), 52, 2);
    EXPECT_NEAR(plain.green(), 120, 2);
    EXPECT_NEAR(plain.blue(), 246, 2);
    EXPECT_NE(shaded.pixelColor(QPoint(int(screenRect.center().x()), probe.y())), plain);
}

TEST_F(iOSCellPaintTest, TheShadingOfASentBubbleIsEvenFromEndToEndAndStaysInsideItsOutline) {
    // No text: the middle line crosses only the bubble.
    const TMessageRecordPtr out =
        add("even", DirectionCode::Sent, MessageTypeCode::Text, "\u00a0\u00a0\u00a0");
    QRectF rect;
    const QImage page = paint(out, 0, rect);
    const int y = int(rect.center().y());
    const int left = firstInkColumn(page, y);
    int right = page.width() - 1;
    while (right > left && page.pixelColor(right, y) == QColor(Qt::white)) --right;
    ASSERT_GT(right - left, 30);
    // Past the antialiased edge pixel at each end, one colour all along.
    const QColor fill = page.pixelColor(int(rect.center().x()), y);
    EXPECT_NE(fill, QColor(52, 120, 246));  // shaded
    for (int x = left + 2; x <= right - 2; ++x) {
        ASSERT_EQ(page.pixelColor(x, y), fill) << "column " << x;
    }
    // The page in the bubble's rounded corners keeps its colour.
    EXPECT_EQ(page.pixelColor(int(rect.x()) + 1, int(rect.y()) + 1), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(int(rect.right()) - 2, int(rect.y()) + 1), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(int(rect.x()) + 1, int(rect.bottom()) - 2), QColor(Qt::white));
}

// The band follows the bubble's height on the page, light at the top and dark towards the
// foot: at every height the page around a sent bubble's rounded ends and tail keeps its
// white, and inside the bubble each line is of one fill.
TEST_F(iOSCellPaintTest, TheShadingStaysInsideTheBubbleAtEveryHeightOfALongPage) {
    const TMessageRecordPtr out =
        add("band", DirectionCode::Sent, MessageTypeCode::Text, "\u00a0\u00a0\u00a0");
    SSMessageCellSMS cell(&controller);
    cell.setPaintTarget(0);
    cell.setMessageRecordKey(out->Key());
    cell.CalcPanelSize();
    const double height = cell.getHeight();
    QImage page(440, 2200, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    std::vector<QRect> bubbles;
    {
        QPainter painter(&page);
        for (double y = 10; y + height < page.height(); y += height + 12) {
            const QRectF frame(0, y, 400, height);
            const QRectF bubble = cell.bubbleRectInFrame(*out, frame);
            ASSERT_EQ(bubble, QRectF(bubble.toAlignedRect()));
            bubbles.push_back(bubble.toAlignedRect());
            cell.drawWithFrame(painter, frame);
        }
    }
    ASSERT_GE(bubbles.size(), 40u);
    ASSERT_GT(bubbles.back().bottom(), 2000);
    const QColor white(Qt::white);
    auto fillOf = [&](const QRect& bubble) {
        return page.pixelColor(bubble.center().x(), bubble.center().y());
    };
    // Where the band is clear, the bubble shows its own blue: that row is the unshaded look,
    // and its page pixels (around the rounded ends and the tail) must stay page in every row.
    const QColor plain(52, 120, 246);
    auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const QRect reference =
        *std::min_element(bubbles.begin(), bubbles.end(), [&](const QRect& a, const QRect& b) {
            return distance(fillOf(a), plain) < distance(fillOf(b), plain);
        });
    ASSERT_LE(distance(fillOf(reference), plain), 1);
    QList<QColor> fills;
    for (const QRect& bubble : bubbles) {
        SCOPED_TRACE(bubble.y());
        const QPoint shift = bubble.topLeft() - reference.topLeft();
        int strays = 0;
        int darkest = 255;
        for (int y = -2; y < bubble.height() + 2; ++y)
            for (int x = -2; x < bubble.width() + 2; ++x) {
                const QPoint at = reference.topLeft() + QPoint(x, y);
                if (page.pixelColor(at) != white || page.pixelColor(at + shift) == white) continue;
                ++strays;
                darkest = std::min(darkest, qGray(page.pixel(at + shift)));
            }
        EXPECT_EQ(strays, 0) << "the page around the bubble tinted down to " << darkest;
        // Just outside the rounded corners and beside the tail: the page's white.
        for (const QPoint probe : {bubble.topLeft() + QPoint(1, 1), bubble.topRight() + QPoint(-2, 1),
                                   bubble.bottomLeft() + QPoint(1, -2), bubble.bottomRight() + QPoint(2, 0)})
            EXPECT_EQ(page.pixelColor(probe), white) << probe.x() << "," << probe.y();
        // One fill along the middle line, past the antialiased edge pixel at each end.
        const int y = bubble.center().y();
        int left = bubble.left() - 2;
        while (left < bubble.right() && page.pixelColor(left, y) == white) ++left;
        int right = bubble.right() + 2;
        while (right > left && page.pixelColor(right, y) == white) --right;
        ASSERT_GT(right - left, 30);
        const QColor fill = fillOf(bubble);
        for (int x = left + 2; x <= right - 2; ++x) ASSERT_EQ(page.pixelColor(x, y), fill) << "column " << x;
        if (bubble.bottom() < 2000) fills.append(fill);
    }
    // The band does shade: the bubbles towards the foot are darker than those near the top.
    EXPECT_LT(fills.back().blue() + 10, fills.front().blue());
}

TEST_F(iOSCellPaintTest, NoBubbleBalloonShowsOnlyItsPicture) {
    QImage tall(100, 300, QImage::Format_RGB32);
    tall.fill(QColor(200, 30, 30));
    ASSERT_TRUE(tall.save(QDir(folder.path()).filePath(QStringLiteral("moment.png"))));
    auto attachment = std::make_shared<TAttachmentRecord>();
    attachment->insert(QStringLiteral("attachmentpath"), QStringLiteral("moment.png"));
    attachment->insert(QStringLiteral("mimetype"), QStringLiteral("image/png"));
    reader->AttachmentDictionary().insert(QStringLiteral("a1"), attachment);

    for (quint64 direction : {DirectionCode::Sent, DirectionCode::Received}) {
        SCOPED_TRACE(direction);
        const TMessageRecordPtr moment =
            add(QStringLiteral("m%1").arg(direction), direction, MessageTypeCode::Event);
        moment->setAttachmentFullKey(QStringLiteral("a1"));
        moment->SetAdditionalInfo(
            QStringLiteral("balloon"),
            QVariantHash{{QStringLiteral("type"), QStringLiteral("l")},
                         {QStringLiteral("type2"), QStringLiteral("LPApplePhotosMomentMetadata")}});
        QRectF rect;
        const QImage page = paint(moment, 0, rect);
        ASSERT_EQ(rect.size(), QSizeF(100, 300));
        const int a = direction == DirectionCode::Received ? 4 : 0;
        const int y = int(rect.center().y());
        // The picture from one point in (and the tail's room); nothing drawn beside it.
        EXPECT_EQ(page.pixelColor(int(rect.x() + a + 50), y), QColor(200, 30, 30));
        EXPECT_EQ(page.pixelColor(int(rect.x()) - 1, y), QColor(Qt::white));
        EXPECT_EQ(page.pixelColor(int(rect.x() + a), y), QColor(Qt::white));
    }
}

TEST_F(iOSCellPaintTest, ReactionFiguresStepFourPointsAndCountEveryAssociatedMessage) {
    auto associated = [](qint64 type, qint64 time) {
        TAssociateMessageRecord r;
        r.setMessageType(type);
        r.setUnixTime(time);
        return QVariant::fromValue(r);
    };
    const QVariantHash hearts{
        {"1", associated(2000, 1)}, {"2", associated(2000, 2)}, {"3", associated(2000, 3)}};
    QVariantHash withSticker = hearts;
    withSticker.insert("4", associated(1000, 4));
    std::vector<int> leftmost;
    for (const QVariantHash& list : {hearts, withSticker}) {
        const TMessageRecordPtr record = add(QStringLiteral("r%1").arg(list.size()), DirectionCode::Received,
                                             MessageTypeCode::Text, "Nice");
        record->setDataBool1(false);
        record->SetAdditionalInfo(QStringLiteral("associated_message"), list);
        QRectF rect;
        const QImage page = paint(record, 0, rect);
        // The row through the big circles' middle, above the bubble: the farthest figure's left edge.
        leftmost.push_back(firstInkColumn(page, int(rect.y() - 3)) - int(rect.right()));
        // Beside the icon, the front figure's gray fill (an SMS before iOS 18).
        EXPECT_EQ(page.pixelColor(int(rect.right() - 17), int(rect.y() - 3)), QColor(229, 229, 234));
    }
    // Offsets 8, 4 and 0 from the corner (the big circle 18 points left of it): ink from -26.
    EXPECT_NEAR(leftmost[0], -26, 1);
    EXPECT_EQ(leftmost[1] - leftmost[0], -4);
}

TEST_F(iOSCellPaintTest, APressedBubbleTakesItsPressedLookInBothThemes) {
    const TMessageRecordPtr in = add("p", DirectionCode::Received, MessageTypeCode::Text, "Press me please");
    QRectF rect;
    const QImage normal = paint(in, 0, rect);
    const QImage pressed = paint(in, 0, rect, true);
    const QPoint body(int(rect.center().x()), int(rect.bottom() - 4));
    EXPECT_EQ(normal.pixelColor(body), QColor(233, 233, 234));
    EXPECT_EQ(pressed.pixelColor(body), QColor(214, 214, 215));

    // The older look draws the theme's pressed slices.
    common().setVar(QStringLiteral("CONST_DEFAULTTHEME_IOSSMS"), QStringLiteral("1"));
    controller.ApplySettings_iOSSMS();
    const QImage oldNormal = paint(in, 0, rect);
    const QImage oldPressed = paint(in, 0, rect, true);
    EXPECT_NE(oldNormal.pixelColor(body), QColor(Qt::white));
    EXPECT_NE(oldNormal.pixelColor(body), oldPressed.pixelColor(body));
}

// A PDF or print job paints the window's rows from its worker while the window repaints
// them: the picture cut to its bubble comes from one shared cache, safely from both sides.
TEST_F(iOSCellPaintTest, APictureRowPaintsOnAWorkerWhileTheWindowPaintsIt) {
    Dispatch::resetQuitForTesting();
    const QDir root(folder.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("var/mobile/Library/SMS")));
    QImage photo(120, 90, QImage::Format_RGB32);
    photo.fill(QColor(30, 160, 90));
    ASSERT_TRUE(photo.save(root.filePath(QStringLiteral("var/mobile/Library/SMS/p.png"))));
    auto attachment = std::make_shared<TAttachmentRecord>();
    attachment->insert(QStringLiteral("attachmentpath"), QStringLiteral("~/Library/SMS/p.png"));
    attachment->insert(QStringLiteral("mimetype"), QStringLiteral("image/png"));
    reader->AttachmentDictionary().insert(QStringLiteral("p1"), attachment);
    const TMessageRecordPtr record = add("pic", DirectionCode::Sent, MessageTypeCode::Image);
    record->setAttachmentFullKey(QStringLiteral("p1"));

    SSMessageCellSMS cell(&controller);
    cell.setMessageRecordKey(record->Key());
    cell.CalcPanelSize();
    ASSERT_EQ(record->MessageType(), MessageTypeCode::Image) << "the picture was found";
    const QRectF frame(0, 0, 400, cell.getHeight());
    auto paintOnce = [&] {
        QImage page(400, int(frame.height()) + 1, QImage::Format_ARGB32_Premultiplied);
        page.fill(Qt::white);
        QPainter painter(&page);
        cell.drawWithFrame(painter, frame);
        return page;
    };
    std::atomic<bool> done{false};
    QImage fromWorker;
    Dispatch::global([&] {
        for (int n = 0; n < 20; ++n) fromWorker = paintOnce();
        done = true;
    });
    QImage fromWindow;
    while (!done) {
        fromWindow = paintOnce();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const QPoint middle = cell.bubbleRectInFrame(*record, frame).center().toPoint();
    EXPECT_EQ(fromWorker.pixelColor(middle), QColor(30, 160, 90));
    EXPECT_EQ(fromWindow, fromWorker);
}

TEST_F(iOSCellPaintTest, AttachmentsOfAnUnpackedArchiveStayInsideItsFolder) {
    const QDir root(folder.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("var/mobile/Library/SMS")));
    QFile file(root.filePath(QStringLiteral("var/mobile/Library/SMS/a.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case {
        QString stored;
        bool found;
        QString destPath;  // relative to the folder; empty when refused
    };
    const std::vector<Case> cases = {
        {"~/Library/SMS/a.jpg", true, "var/mobile/Library/SMS/a.jpg"},
        {"/var/mobile/Library/SMS/a.jpg", true, "var/mobile/Library/SMS/a.jpg"},
        {"~/Library/SMS/missing.jpg", false, "var/mobile/Library/SMS/missing.jpg"},
        {"~/../../../../etc/passwd", false, ""},
        {"", false, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        auto attachment = std::make_shared<TAttachmentRecord>();
        attachment->insert(QStringLiteral("attachmentpath"), c.stored);
        const QString key = QStringLiteral("k%1").arg(++n);
        reader->AttachmentDictionary().insert(key, attachment);
        TAttachmentRecordPtr record;
        QString path;
        QString destPath;
        EXPECT_EQ(host.loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), key, record, path, destPath),
                  c.found);
        EXPECT_EQ(destPath, c.destPath.isEmpty() ? QString() : root.filePath(c.destPath));
        EXPECT_EQ(path, destPath);
    }
}

}  // namespace
