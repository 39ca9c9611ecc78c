// An iPhone WhatsApp group read from a chat database of the test's making and laid out as
// bubbles: sender lines in the members' colours, a notice, the sent message on the right.
#include "iPhoneWhatsappFixture.h"

#include "cells/SSMessageCellInfo.h"
#include "cells/SSMessageCellWhatsApp.h"
#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessageRowLayout.h"
#include "conversation/SSMessageViewController.h"
#include "model/MessageCodes.h"
#include "model/commonController.h"
#include "support/DrawnTextRecorder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Group member addresses, written into ZWAGROUPMEMBER below: 11 is Alice and 10 is Bob.
const QString kAlice = QStringLiteral("15550001@s.whatsapp.net");
const QString kBob = QStringLiteral("15550002@s.whatsapp.net");
const QString kOwner = QStringLiteral("15559999@s.whatsapp.net");
const QString kGroup = QStringLiteral("120363-1600000000@g.us");

// A view 720 wide with no height; the controller lays rows out against this width, and 360 below
// is its half.
class PageView : public SSMessageControlView {
public:
    QRectF bounds() const override { return {0, 0, 720, 0}; }
};

// The group "Hikers": Alice and Bob write, the owner answers once.
bool writeHikers(iPhoneWhatsappFixture& fixture) {
    using F = iPhoneWhatsappFixture;
    const int day = 740000000;  // seconds since 2001
    // Message 1 carries type 6 and becomes the notice row. Received messages name their member row
    // (11 or 10); the sent message 5 has no sender and goes to the group.
    return fixture.chat({
        QStringLiteral("INSERT INTO ZWACHATSESSION VALUES (1, 1, '%1', 'Hikers')").arg(kGroup),
        QStringLiteral("INSERT INTO ZWAGROUPMEMBER VALUES (10, 1, 0, 1, 'Bobby', 'Bob', '%1')").arg(kBob),
        QStringLiteral("INSERT INTO ZWAGROUPMEMBER VALUES (11, 1, 1, 1, 'Alice A', 'Alice', '%1')")
            .arg(kAlice),
        F::insertMessage(1, 1, false, 6, QStringLiteral("Alice created group \"Hikers\""), kGroup, kOwner, 0,
                         0, 0, day),
        F::insertMessage(2, 1, false, 0, QStringLiteral("Who is in for Sunday?"), kGroup, kOwner, 11, 0, 0,
                         day + 60),
        F::insertMessage(3, 1, false, 0, QStringLiteral("The weather looks good"), kGroup, kOwner, 11, 0, 0,
                         day + 90),
        F::insertMessage(4, 1, false, 0, QStringLiteral("Me! I'll bring snacks"), kGroup, kOwner, 10, 0, 0,
                         day + 120),
        F::insertMessage(5, 1, true, 0, QStringLiteral("Count me in too"), QString(), kGroup, 0, 0, 0,
                         day + 180),
        F::insertMessage(6, 1, false, 0, QStringLiteral("Great, see you at 9"), kGroup, kOwner, 11, 0, 0,
                         day + 240),
        // The sent message was read.
        QStringLiteral("UPDATE ZWAMESSAGE SET ZMESSAGESTATUS = 8 WHERE Z_PK = 5"),
    });
}

// The rows of the group's one conversation, built into the controller as the window builds them.
void buildRows(WhatsappMessageManager& reader, SSMessageViewController& controller,
               const SSMessageControlView& view) {
    const TMessageIndexRecordDictionary& conversations = reader.GetMessageIndexList(0);
    ASSERT_EQ(conversations.size(), 1);
    const TMessageIndexRecordPtr group = conversations.begin().value();
    EXPECT_EQ(group->IndexType(), 2);
    QString dayText;
    TMessageRecordPtr previous;
    // Starts at the conversation's first record and walks forward. Each call fills next and
    // returns false when there is nothing further, and previous lets the controller compare
    // neighbours. The same dayText variable is passed on every call.
    TMessageRecordPtr current = reader.GetMessageRecordList(0).value(group->FirstMessageRecordKey());
    ASSERT_TRUE(current);
    while (current) {
        TMessageRecordPtr next;
        const bool more = controller.GenerateMessagePaneliOSWhatsAppWABusiness(
            MessageSourceCode::iOSWhatsApp, *group, previous, current, next, 0, &view, dayText, 0, 0);
        if (!more) break;
        previous = current;
        current = next;
    }
}

// The hikers' group read by a real reader and served to the views as the iPhone WhatsApp source.
struct HikersGroup {
    iPhoneWhatsappFixture fixture;
    std::shared_ptr<WhatsappMessageManager> reader;
    ReaderViewHost host;
};

// Uses ASSERT in a void function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test
// on failure.
void readHikers(HikersGroup& group) {
    ASSERT_TRUE(group.fixture.ok);
    ASSERT_TRUE(writeHikers(group.fixture));
    auto reader = group.fixture.makeReader();
    ASSERT_TRUE(group.fixture.read(*reader));
    group.reader = std::move(reader);
    group.host.setReader(MessageSourceCode::iOSWhatsApp, group.reader);
}

TEST(iPhoneGroupPage, GroupShowsSenderLinesNoticeAndBothSides) {
    commonController& common = commonController::sharedInstance();
    // Both settings are set to 0 for the layout checks and cleared to an empty QVariant at the
    // end, because the shared instance outlives the test.
    common.setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), 0);
    common.setVar(QStringLiteral("NSNumber_SHOWINFO_DATE"), 0);
    HikersGroup group;
    ASSERT_NO_FATAL_FAILURE(readHikers(group));
    iPhoneWhatsappFixture& fixture = group.fixture;
    SSMessageViewController controller(&group.host);
    PageView view;
    buildRows(*group.reader, controller, view);
    // Rows: day pill, notice, five bubbles; Alice's second text and her answer after a sent
    // message: the first and the third name her, the second does not.
    QStringList rows;
    for (const SSMessageCellPtr& cell : controller.rows()) {
        if (const auto* bubble = dynamic_cast<const SSMessageCellWhatsApp*>(cell.get())) {
            // Bubbles print as their text, plus " <name>" when they carry a contact-name line;
            // every other row prints as "info".
            rows << QStringLiteral("%1%2").arg(bubble->stringValue(),
                                               bubble->AttributedStringContactName().isEmpty()
                                                   ? QString()
                                                   : QStringLiteral(" <") +
                                                         bubble->AttributedStringContactName().text +
                                                         QStringLiteral(">"));
        } else {
            rows << QStringLiteral("info");
        }
    }
    ASSERT_EQ(rows.size(), 7) << rows.join(u'|').toStdString();
    EXPECT_EQ(rows[0], QStringLiteral("info"));
    EXPECT_EQ(rows[1], QStringLiteral("info"));
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("Who is in for Sunday? <"))) << rows[2].toStdString();
    // Follows Alice's own message, so no sender line is repeated; row 6 names her again after the
    // sent row.
    EXPECT_EQ(rows[3], QStringLiteral("The weather looks good"));
    EXPECT_TRUE(rows[4].startsWith(QStringLiteral("Me! I'll bring snacks <"))) << rows[4].toStdString();
    EXPECT_EQ(rows[5], QStringLiteral("Count me in too"));
    EXPECT_TRUE(rows[6].startsWith(QStringLiteral("Great, see you at 9 <"))) << rows[6].toStdString();

    SSMessageRowLayout layout;
    layout.rebuild(controller);
    // Bottom of the last row, giving the full page height.
    const double height = layout.rowTop(layout.rowCount() - 1) + layout.rowHeight(layout.rowCount() - 1);
    QImage page(720, int(height) + 10, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        layout.paintRows(painter, controller, 0, layout.rowCount() - 1, 720, 0);
    }
    // Of the bubble rows, the sent bubble's green lies in the right half only, the received
    // fill in the left.
    QImage bubbles(720, int(height - layout.rowTop(2)) + 10, QImage::Format_ARGB32_Premultiplied);
    bubbles.fill(Qt::white);
    {
        QPainter painter(&bubbles);
        // The −rowTop(2) offset starts painting at the first bubble, so the day pill and notice do
        // not affect the colour scan.
        layout.paintRows(painter, controller, 2, layout.rowCount() - 1, 720, -layout.rowTop(2));
    }
    int greenLeft = bubbles.width(), receivedRight = -1;
    for (int y = 0; y < bubbles.height(); ++y)
        for (int x = 0; x < bubbles.width(); ++x) {
            const QColor c = bubbles.pixelColor(x, y);
            if (c == QColor(215, 254, 231)) greenLeft = std::min(greenLeft, x);
            // Counts x only when its right neighbour shares the colour, so single stray pixels are
            // ignored and the result sits one pixel inside the fill's right edge.
            if (c == QColor(250, 250, 250) && x + 1 < bubbles.width() && bubbles.pixelColor(x + 1, y) == c)
                receivedRight = std::max(receivedRight, x);
        }
    // The sent fill starts right of the centre at 360, and received fill exists but stays left of
    // it.
    EXPECT_GT(greenLeft, 360);
    EXPECT_GE(receivedRight, 0);
    EXPECT_LT(receivedRight, 360);
    // Saving happens only when the render directory variable is set; without it the test writes
    // nothing.
    const QString renders = qEnvironmentVariable("PAVRONDEL_RENDER_DIR");
    if (!renders.isEmpty()) {
        QDir().mkpath(renders);
        page.save(renders + QStringLiteral("/ios-whatsapp-group.png"));
        // The app folder, for conversation_pages --whatsapp.
        const QString copy = renders + QStringLiteral("/iphone-folder/whatsapp");
        QDir().mkpath(copy);
        // QFile::copy does not overwrite an existing file, so a copy left by an earlier run is
        // removed first.
        QFile::remove(copy + QStringLiteral("/ChatStorage.sqlite"));
        QFile::copy(fixture.chatPath, copy + QStringLiteral("/ChatStorage.sqlite"));
    }
    common.setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), QVariant());
    common.setVar(QStringLiteral("NSNumber_SHOWINFO_DATE"), QVariant());
}

// The sender column of a group in both forms: the label on its own line, then the members
// the message went to (or the one it came from), one a line; the long form adds addresses.
TEST(iPhoneGroupPage, SenderColumnLabelsGroupMessagesInTheLongAndShortForm) {
    commonController& common = commonController::sharedInstance();
    HikersGroup group;
    ASSERT_NO_FATAL_FAILURE(readHikers(group));
    struct Case {
        int setting;
        const char* message;
        QStringList lines;
    };
    // Setting 1 lists names; setting 2 adds a parenthesised name after each. A sent message lists
    // both members, comma-separated except the last.
    const Case cases[] = {
        {1, "Count me in too", {"Sent To:", "Bobby,", "Alice A"}},
        {1, "Who is in for Sunday?", {"From:", "Alice A"}},
        {2, "Count me in too", {"Sent To:", "Bobby(Bobby),", "Alice A(Alice A)"}},
        {2, "Me! I'll bring snacks", {"From:", "Bobby(Bobby)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, %2").arg(c.setting).arg(QLatin1String(c.message)).toStdString());
        common.setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), c.setting);
        common.setVar(QStringLiteral("NSNumber_SHOWINFO_DATE"), 0);
        // A fresh controller and rows are built for each case after its settings are set.
        SSMessageViewController controller(&group.host);
        PageView view;
        buildRows(*group.reader, controller, view);
        const SSMessageCellWhatsApp* row = nullptr;
        for (const SSMessageCellPtr& cell : controller.rows())
            if (const auto* bubble = dynamic_cast<const SSMessageCellWhatsApp*>(cell.get()))
                if (bubble->stringValue() == QLatin1String(c.message)) row = bubble;
        ASSERT_TRUE(row);
        // Sizes the date and sender parts before the paint call.
        row->calcSizeDateAndSenderInfo();
        // Records the text lines drawn, which are trimmed and joined with " / " so that a mismatch
        // prints as a single string.
        DrawnTextRecorder device;
        {
            QPainter painter(&device);
            row->PaintOnCanvas_SenderLeftAndTimeRight(painter, QRectF(12, 0, 708, 200));
        }
        QStringList lines = device.lines();
        for (QString& line : lines) line = line.trimmed();
        EXPECT_EQ(lines.join(QStringLiteral(" / ")).toStdString(),
                  c.lines.join(QStringLiteral(" / ")).toStdString());
    }
    // Clears the settings so later tests see neither case's value.
    common.setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), QVariant());
    common.setVar(QStringLiteral("NSNumber_SHOWINFO_DATE"), QVariant());
}

}  // namespace
