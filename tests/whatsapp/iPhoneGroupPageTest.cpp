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

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QString kAlice = QStringLiteral("15550001@s.whatsapp.net");
const QString kBob = QStringLiteral("15550002@s.whatsapp.net");
const QString kOwner = QStringLiteral("15559999@s.whatsapp.net");
const QString kGroup = QStringLiteral("120363-1600000000@g.us");

class PageView : public SSMessageControlView {
public:
    QRectF bounds() const override { return {0, 0, 720, 0}; }
};

TEST(iPhoneGroupPage, GroupShowsSenderLinesNoticeAndBothSides) {
    commonController& common = commonController::sharedInstance();
    common.setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), 0);
    common.setVar(QStringLiteral("NSNumber_SHOWINFO_DATE"), 0);
    iPhoneWhatsappFixture fixture;
    ASSERT_TRUE(fixture.ok);
    using F = iPhoneWhatsappFixture;
    const int day = 740000000;  // seconds since 2001
    ASSERT_TRUE(fixture.chat({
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
    }));
    auto reader = fixture.makeReader();
    ASSERT_TRUE(fixture.read(*reader));
    const TMessageIndexRecordDictionary& conversations = reader->GetMessageIndexList(0);
    ASSERT_EQ(conversations.size(), 1);
    const TMessageIndexRecordPtr group = conversations.begin().value();
    EXPECT_EQ(group->IndexType(), 2);

    std::shared_ptr<WhatsappMessageManager> shared(std::move(reader));
    ReaderViewHost host;
    host.setReader(MessageSourceCode::iOSWhatsApp, shared);
    SSMessageViewController controller(&host);
    PageView view;
    QString dayText;
    TMessageRecordPtr previous;
    TMessageRecordPtr current = shared->GetMessageRecordList(0).value(group->FirstMessageRecordKey());
    ASSERT_TRUE(current);
    while (current) {
        TMessageRecordPtr next;
        const bool more = controller.GenerateMessagePaneliOSWhatsAppWABusiness(
            MessageSourceCode::iOSWhatsApp, *group, previous, current, next, 0, &view, dayText, 0, 0);
        if (!more) break;
        previous = current;
        current = next;
    }
    // Rows: day pill, notice, five bubbles; Alice's second text and her answer after a sent
    // message: the first and the third name her, the second does not.
    QStringList rows;
    for (const SSMessageCellPtr& cell : controller.rows()) {
        if (const auto* bubble = dynamic_cast<const SSMessageCellWhatsApp*>(cell.get())) {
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
    EXPECT_EQ(rows[3], QStringLiteral("The weather looks good"));
    EXPECT_TRUE(rows[4].startsWith(QStringLiteral("Me! I'll bring snacks <"))) << rows[4].toStdString();
    EXPECT_EQ(rows[5], QStringLiteral("Count me in too"));
    EXPECT_TRUE(rows[6].startsWith(QStringLiteral("Great, see you at 9 <"))) << rows[6].toStdString();

    SSMessageRowLayout layout;
    layout.rebuild(controller);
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
        layout.paintRows(painter, controller, 2, layout.rowCount() - 1, 720, -layout.rowTop(2));
    }
    int greenLeft = bubbles.width(), receivedRight = -1;
    for (int y = 0; y < bubbles.height(); ++y)
        for (int x = 0; x < bubbles.width(); ++x) {
            const QColor c = bubbles.pixelColor(x, y);
            if (c == QColor(215, 254, 231)) greenLeft = std::min(greenLeft, x);
            if (c == QColor(250, 250, 250) && x + 1 < bubbles.width() && bubbles.pixelColor(x + 1, y) == c)
                receivedRight = std::max(receivedRight, x);
        }
    EXPECT_GT(greenLeft, 360);
    EXPECT_GE(receivedRight, 0);
    EXPECT_LT(receivedRight, 360);
    const QString renders = qEnvironmentVariable("PAVRONDEL_RENDER_DIR");
    if (!renders.isEmpty()) {
        QDir().mkpath(renders);
        page.save(renders + QStringLiteral("/ios-whatsapp-group.png"));
        // The app folder, for conversation_pages --whatsapp.
        const QString copy = renders + QStringLiteral("/iphone-folder/whatsapp");
        QDir().mkpath(copy);
        QFile::remove(copy + QStringLiteral("/ChatStorage.sqlite"));
        QFile::copy(fixture.chatPath, copy + QStringLiteral("/ChatStorage.sqlite"));
    }
    common.setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), QVariant());
    common.setVar(QStringLiteral("NSNumber_SHOWINFO_DATE"), QVariant());
}

}  // namespace
