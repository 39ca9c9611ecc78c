/*
 * These tests lay out single rows of the conversation index through a FakeIndexHost and an
 * SSMessageIndexView, then check what SSMessageIndexCell computes: frames, date text, stand-by
 * picture keys, round and group pictures, name-line texts, painted colours and press tracking. The
 * fixture links host and view both ways and sets iOS theme "2" and iOS version 16 before each
 * test. It resets the cell clock afterwards. layOne fills the view from one record and sizes and
 * re-themes it before calcDrawInfo, so anything read from the returned cell reflects that setup.
 * Static helpers such as dateText, standbyIconKey, groupMember and roundPicture are tested without
 * the fixture.
 */
#include "IndexListFixture.h"

#include <QPainter>
#include <QTemporaryDir>

namespace {

// Fixing the time zone to UTC at a whole hour (noon unless given) keeps weekday and week results
// independent of the machine's local zone.
QDateTime utc(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC); }

class IndexCellTest : public ::testing::Test {
protected:
    // The host and the view each keep a pointer to the other, so both links are set before any row
    // is filled.
    void SetUp() override {
        host.view = &view;
        view.setHost(&host);
        setIosTheme("2");
        // Version 16 goes into the shared controller store, as the theme does, so every fixture
        // test starts from the same look.
        commonController::sharedInstance().setVar(QStringLiteral("CONST_CURRENTIOSVERSION"), 16);
    }
    // An empty function undoes any fixed clock a test installed, so later tests see the real time
    // again.
    void TearDown() override { SSMessageIndexCell::setClock({}); }

    // One row of a look at a list width, laid out.
    SSMessageIndexCell& layOne(quint64 source, const TMessageIndexRecordPtr& record, double width) {
        // The host's source must match the record's before filing, since the list is filed and
        // later read back through the host.
        host.source = source;
        list = fileConversations(host, source, {record});
        fillList(view, source, list);
        // Only the width varies between cases; the height is always one standard row.
        view.setCellSize(QSizeF(width, SSMessageIndexView::kRowHeight));
        // The theme is refreshed after filling and sizing so the row images and colours match the
        // current look before the frames are computed.
        view.updateTheme();
        SSMessageIndexCell& cell = *view.cellAtRow(0);
        cell.calcDrawInfo();
        return cell;
    }

    FakeIndexHost host;
    SSMessageIndexView view;
    // The filed list stays in the fixture because the view is filled from it and cells are read
    // after layOne returns.
    MessageManager::IndexSortList list;
};

}  // namespace

TEST_F(IndexCellTest, FramesOfEveryLookAtTwoWidths) {
    struct Case {
        quint64 source;
        const char* theme;
        bool edit;
        qint64 indexType;
        double w;
        QRectF icon, address, date, text;
    };
    // Worked numbers at theme "2", source 0: at width 400 the date runs from 252 to 352, and at
    // 320 from 172 to 272. Either way it ends 48 points before the row's right edge, and the name
    // fills the space from 61 up to the date.
    const Case cases[] = {
        // iOS theme "2" and Android: 53-point picture, name and text from 61.
        {0, "2", false, 1, 400, {4, 3, 53, 53}, {61, 0, 191, 22}, {252, 0, 100, 22}, {61, 22, 291, 31}},
        {4, "2", false, 1, 320, {4, 3, 53, 53}, {61, 0, 111, 22}, {172, 0, 100, 22}, {61, 22, 211, 31}},
        // iOS older theme: a 20 x 15 picture pushes the name and date by 20.
        {0, "1", false, 1, 400, {4, 3, 20, 15}, {28, 0, 224, 22}, {232, 0, 100, 22}, {8, 22, 344, 31}},
        // WhatsApp and Messenger: normal, shown by recipients, edit mode.
        {1, "2", false, 1, 400, {4, 3, 49, 49}, {61, 0, 187, 22}, {248, 0, 100, 22}, {61, 22, 287, 34}},
        {5, "2", false, 3, 400, {4, 3, 49, 49}, {8, 0, 240, 22}, {248, 0, 100, 22}, {8, 22, 340, 34}},
        {3, "2", true, 1, 320, {4, 3, 49, 49}, {72, 0, 132, 22}, {204, 0, 100, 22}, {72, 22, 232, 34}},
    };
    // The fixture's single view is reused, so each case sets its theme and edit mode before laying
    // out its row.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " width " << c.w);
        setIosTheme(c.theme);
        view.setEditDone(c.edit);
        auto record = makeConversation(c.source, QStringLiteral("c"), QStringLiteral("Name"),
                                       QStringLiteral("Hi"), 1700000000, c.indexType);
        // A participant with a first and last name gives the row a person to show.
        record->AddAccountRecord(
            makeParticipant(QStringLiteral("+1"), QStringLiteral("Ann"), QStringLiteral("Lee")));
        const SSMessageIndexCell& cell = layOne(c.source, record, c.w);
        EXPECT_EQ(cell.iconRect(), c.icon);
        EXPECT_EQ(cell.addressFrame(), c.address);
        EXPECT_EQ(cell.dateFrame(), c.date);
        EXPECT_EQ(cell.textFrame(), c.text);
    }
}

// Second-row frames are the first row's shifted by one 61-point row: arrow top 20 + 61 = 81, text
// top 22 + 61 = 83.
TEST_F(IndexCellTest, ArrowOriginAndSecondRowOffset) {
    std::vector<TMessageIndexRecordPtr> records = {
        makeConversation(4, QStringLiteral("a"), QStringLiteral("A"), {}, 1700000000),
        makeConversation(4, QStringLiteral("b"), QStringLiteral("B"), {}, 1600000000)};
    host.source = 4;
    list = fileConversations(host, 4, records);
    // The view is filled through the Android entry point directly, not through fillList.
    view.addIndexAndroidSMS(&list);
    view.setCellSize(QSizeF(400, 61));
    SSMessageIndexCell& second = *view.cellAtRow(1);
    second.calcDrawInfo();
    EXPECT_EQ(second.arrowFrame().topLeft(), QPointF(362, 81));
    EXPECT_EQ(second.textFrame(), QRectF(61, 83, 291, 31));

    // In edit mode the WhatsApp look leaves the arrow where it was.
    host.source = 1;
    list = fileConversations(host, 1, records);
    view.addIndexWhatsappWABusiness(1, &list);
    view.setEditDone(true);
    SSMessageIndexCell& row = *view.cellAtRow(1);
    row.calcDrawInfo();
    EXPECT_EQ(row.arrowFrame().topLeft(), QPointF(362, 81));
    // The expected origin stays at x 362 after narrowing to 300, so in this look and mode the
    // arrow frame does not follow the new width.
    view.setCellSize(QSizeF(300, 61));
    row.calcDrawInfo();
    EXPECT_EQ(row.arrowFrame().topLeft(), QPointF(362, 81));
}

// On Wednesday 2025-01-15 the ISO week runs from Monday the 13th to Sunday the 19th. Dates inside
// it show a weekday, and any other date shows month, day and year.
TEST(IndexCellDate, WeekdayOnlyWithinTheIsoWeekOfNow) {
    struct Case {
        QDateTime now, date;
        const char* expected;
    };
    // 2024-12-31 falls in week 1 of 2025, and 2024-01-02 in week 1 of 2024. The week number alone
    // would match, so the week-based year must also be compared.
    const Case cases[] = {
        {utc(2025, 1, 15), utc(2025, 1, 13), "Monday"},        // earlier this week
        {utc(2025, 1, 15), utc(2025, 1, 8), "Jan 8, 2025"},    // same weekday last week
        {utc(2025, 1, 15), utc(2025, 1, 19, 23), "Sunday"},    // the ISO week ends on Sunday
        {utc(2025, 1, 15), utc(2025, 1, 12), "Jan 12, 2025"},  // the Sunday before
        // Around New Year the week belongs to its week-based year: a date a year old is
        // never taken for this week's, and the week's December days count as this week.
        {utc(2024, 12, 31), utc(2024, 1, 2), "Jan 2, 2024"},
        {utc(2024, 12, 31), utc(2024, 12, 30), "Monday"},
        {utc(2025, 1, 1), utc(2024, 12, 30), "Monday"},
        {utc(2025, 1, 1), utc(2023, 12, 31), "Dec 31, 2023"},
        {utc(2025, 1, 15), QDateTime::fromSecsSinceEpoch(0, Qt::UTC), "Jan 1, 1970"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(SSMessageIndexCell::dateText(c.date.toSecsSinceEpoch(), c.now),
                  QString::fromLatin1(c.expected));
    }
}

TEST(IndexCellAvatar, StandbyKeysByLookAndKind) {
    struct Case {
        quint64 source;
        bool theme2;
        qint64 iosVersion;
        qint64 indexType;
        const char* key;
    };
    const Case cases[] = {
        {0, true, 16, 1, "png-smscontact1.2x"},
        {0, true, 15, 1, "png-smscontact1.2x"},
        {0, true, 14, 1, "png-whatsappcontact2x"},
        {0, true, 16, 2, "png-smscontact3.2x"},
        {0, false, 16, 1, "png-whatsappcontact2x"},
        {0, false, 16, 2, "png-GROUPMSG"},
        {4, true, 0, 1, "png-whatsappcontact2x"},
        {4, true, 0, 2, "png-smscontact3.2x"},
        {1, false, 0, 1, "png-whatsappcontact2x"},
        {6, false, 0, 2, "png-smscontact3.2x"},
        {3, true, 0, 1, "png-whatsappcontact2x"},
        {3, true, 0, 2, "png-whatsappgroup2x"},
        {4, true, 0, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " " << c.indexType << " " << c.iosVersion);
        EXPECT_EQ(SSMessageIndexCell::standbyIconKey(c.source, c.theme2, c.iosVersion, c.indexType),
                  QString::fromLatin1(c.key));
        // Every stand-by picture is in the bundle.
        if (*c.key) {
            EXPECT_FALSE(
                commonController::sharedInstance().getResourceByKey(QString::fromLatin1(c.key)).isNull());
        }
    }
}

TEST_F(IndexCellTest, StandbyKeyIsWrittenIntoTheRecord) {
    auto single = makeConversation(4, QStringLiteral("s"), QStringLiteral("S"), {}, 1);
    EXPECT_FALSE(layOne(4, single, 400).IconImage().isNull());
    EXPECT_EQ(single->IconResourceKey(), QStringLiteral("png-whatsappcontact2x"));

    auto group = makeConversation(4, QStringLiteral("g"), QStringLiteral("G"), {}, 1, 2);
    layOne(4, group, 400);
    EXPECT_EQ(group->IconResourceKey(), QStringLiteral("png-smscontact3.2x"));

    // A kind of its own keeps the record's key; a picture file that cannot be read falls back.
    auto counted = makeConversation(4, QStringLiteral("k"), QStringLiteral("K"), {}, 1, 3);
    // Kind 3 gets no stand-by key of its own (see the table), so the key set here should survive
    // layout. The unreadable file path tests the fallback.
    counted->setIconResourceKey(QStringLiteral("png-GROUPMSG"));
    counted->setIconFileName(QStringLiteral("/nonexistent/picture.png"));
    EXPECT_FALSE(layOne(4, counted, 400).IconImage().isNull());
    EXPECT_EQ(counted->IconResourceKey(), QStringLiteral("png-GROUPMSG"));
}

// A 64 x 64 square is shrunk to 50 x 50 and clipped to a circle. The middle keeps its colour, a
// corner pixel turns transparent, and no resource key is recorded because the file supplied the
// picture.
TEST_F(IndexCellTest, AndroidPictureFileIsMadeRound) {
    QTemporaryDir dir;
    QImage square(64, 64, QImage::Format_ARGB32);
    square.fill(QColor(0, 200, 0));
    const QString path = dir.filePath(QStringLiteral("face.png"));
    ASSERT_TRUE(square.save(path));
    auto record = makeConversation(4, QStringLiteral("f"), QStringLiteral("F"), {}, 1);
    record->setIconFileName(path);
    const QImage icon = layOne(4, record, 400).IconImage();
    ASSERT_EQ(icon.size(), QSize(50, 50));
    EXPECT_EQ(icon.pixelColor(25, 25), QColor(0, 200, 0));
    EXPECT_EQ(icon.pixelColor(1, 1).alpha(), 0);  // outside the circle
    EXPECT_TRUE(record->IconResourceKey().isEmpty());
}

TEST_F(IndexCellTest, OneToOneDefaultAvatarCarriesWhiteInitials) {
    auto record = makeConversation(0, QStringLiteral("o"), QStringLiteral("Olga"), {}, 1);
    record->AddAccountRecord(
        makeParticipant(QStringLiteral("+1"), QStringLiteral("Olga"), QStringLiteral("Kim")));
    const QImage icon = layOne(0, record, 400).IconImage();
    ASSERT_EQ(icon.size(), QSize(50, 50));
    // The initials sit in the middle band; the default avatar has no pure white there.
    int white = 0;
    // Pixels with lightness above 245 in the 30 x 20 middle band count as white.
    for (int y = 15; y < 35; ++y)
        for (int x = 10; x < 40; ++x) white += icon.pixelColor(x, y).lightness() > 245;
    EXPECT_GT(white, 20);
    // The same band of the plain avatar, rounded at the same 50-point size, is the baseline the
    // initials must exceed.
    const QImage plain = SSMessageIndexCell::roundPicture(
        commonController::sharedInstance().getResourceByKey(QStringLiteral("png-smscontact2.2x")), 50, {},
        20);
    int plainWhite = 0;
    for (int y = 15; y < 35; ++y)
        for (int x = 10; x < 40; ++x) plainWhite += plain.pixelColor(x, y).lightness() > 245;
    EXPECT_LT(plainWhite, white);

    // A participant without a person record gives no picture of its own: the stand-by one.
    auto nobody = makeConversation(0, QStringLiteral("n"), QStringLiteral("N"), {}, 1);
    // The account gets only a key and no person, so the row has no face to draw.
    auto account = std::make_shared<TMessageAccountRecord>();
    account->setKey(QStringLiteral("+2"));
    nobody->AddAccountRecord(account);
    EXPECT_FALSE(layOne(0, nobody, 400).IconImage().isNull());
    EXPECT_EQ(nobody->IconResourceKey(), QStringLiteral("png-smscontact1.2x"));
}

// From the worked values, member 1 of 2 has side 0.53 x size (42.4 at 80, rounded to 42) and x = y
// = 0.1 x size (8). Asking for member 4 of 3 gives a default-constructed member.
TEST(IndexCellGroup, MemberRectanglesOfTheGroupPicture) {
    using M = SSMessageIndexCell::GroupMember;
    // The four fields are compared one by one, since the test does not use an equality operator
    // for GroupMember.
    auto same = [](const M& a, const M& b) {
        return a.side == b.side && a.x == b.x && a.y == b.y && a.fontSize == b.fontSize;
    };
    EXPECT_TRUE(same(SSMessageIndexCell::groupMember(1, 1, 80), {80, 0, 0, 22}));
    EXPECT_TRUE(same(SSMessageIndexCell::groupMember(2, 1, 80), {42, 8, 8, 18}));  // 42.4
    EXPECT_TRUE(same(SSMessageIndexCell::groupMember(2, 2, 80), {24, 44, 44, 14}));
    EXPECT_TRUE(same(SSMessageIndexCell::groupMember(3, 1, 80), {38, 10, 10, 18}));  // 37.6, 9.6
    EXPECT_TRUE(same(SSMessageIndexCell::groupMember(3, 2, 80), {29, 42, 36, 14}));  // 28.8, 41.6
    EXPECT_TRUE(same(SSMessageIndexCell::groupMember(3, 3, 80), {23, 16, 48, 12}));  // 23.2
    EXPECT_TRUE(same(SSMessageIndexCell::groupMember(5, 4, 80), {18, 50, 15, 11}));  // 17.6, 49.6, 15.2
    EXPECT_TRUE(same(SSMessageIndexCell::groupMember(3, 4, 80), {}));
    // Halves round away from zero: 0.1 x 25 = 2.5.
    EXPECT_EQ(SSMessageIndexCell::groupMember(2, 1, 25).x, 3);
}

// Five coloured participants are added, but only the first four should appear. The fifth colour,
// magenta, must be absent from every pixel.
TEST_F(IndexCellTest, GroupPictureDrawsTheFirstFourMembersInPlace) {
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    auto group = makeConversation(0, QStringLiteral("g"), QStringLiteral("Group"), {}, 1, 2);
    for (int i = 0; i < 5; ++i)
        group->AddAccountRecord(
            makeParticipant(QStringLiteral("+%1").arg(i), QStringLiteral("P"), QString(), colors[i]));
    const QImage icon = layOne(0, group, 400).IconImage();
    const int s =
        commonController::sharedInstance().getResourceByKey(QStringLiteral("png-smscontact3.2x")).width();
    ASSERT_EQ(icon.width(), s);
    for (int k = 1; k <= 4; ++k) {
        // Member k's square comes from groupMember at the picture's own width, so each centre
        // pixel should carry that member's colour.
        const auto m = SSMessageIndexCell::groupMember(5, k, s);
        EXPECT_EQ(icon.pixelColor(m.x + m.side / 2, m.y + m.side / 2), colors[k - 1]) << "member " << k;
    }
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) ASSERT_NE(icon.pixelColor(x, y), QColor(Qt::magenta));
    // The cached picture is not drawn on.
    const QImage cached =
        commonController::sharedInstance().getResourceByKey(QStringLiteral("png-smscontact3.2x"));
    const auto first = SSMessageIndexCell::groupMember(5, 1, s);
    // If the group picture were drawn onto the shared resource itself, this pixel would now be
    // red.
    EXPECT_NE(cached.pixelColor(first.x + first.side / 2, first.y + first.side / 2), QColor(Qt::red));

    // Two members: the first is the larger one at the top left.
    auto pair = makeConversation(0, QStringLiteral("p"), QStringLiteral("Pair"), {}, 1, 2);
    pair->AddAccountRecord(makeParticipant(QStringLiteral("+a"), QStringLiteral("A"), {}, Qt::red));
    pair->AddAccountRecord(makeParticipant(QStringLiteral("+b"), QStringLiteral("B"), {}, Qt::blue));
    const QImage two = layOne(0, pair, 400).IconImage();
    const auto big = SSMessageIndexCell::groupMember(2, 1, s);
    // The sample point lies inside the first, larger member's square, left of its middle.
    EXPECT_EQ(two.pixelColor(big.x + 2 + big.side / 4, big.y + big.side / 2), QColor(Qt::red));
}

TEST_F(IndexCellTest, NameLineAndTexts) {
    auto counted =
        makeConversation(1, QStringLiteral("c"), QStringLiteral("ignored"), QStringLiteral("preview"), 5, 3);
    for (int i = 0; i < 3; ++i)
        counted->AddAccountRecord(makeParticipant(QStringLiteral("+%1").arg(i), QStringLiteral("X"), {}));
    const SSMessageIndexCell& cell = layOne(1, counted, 400);
    // Kind 3 shows the recipient count (three participants here) instead of the record's name; the
    // string is compared exactly as the code writes it.
    EXPECT_EQ(cell.GetIndexAddress(), QStringLiteral("Receipients: 3"));
    EXPECT_EQ(cell.GetIndexText(), QStringLiteral("preview"));
    EXPECT_EQ(cell.GetIndexUnixTime(), 5);

    // A key that names no conversation of the source on screen gives nothing.
    host.source = 4;
    EXPECT_EQ(cell.GetIndexAddress(), QString());
    EXPECT_EQ(cell.GetIndexUnixTime(), 0);
}

namespace {

// Pixels near a colour inside a rectangle of a grabbed row.
int countNear(const QImage& image, const QRectF& area, const QColor& color) {
    int count = 0;
    // The rectangle is widened to whole pixels and clipped to the image, so areas partly off the
    // image are safe to scan.
    const QRect box = area.toAlignedRect().intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts when its red, green and blue differences from the colour add up to
            // under 60.
            count += std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                         std::abs(c.blue() - color.blue()) <
                     60;
        }
    return count;
}

QImage paintRow(SSMessageIndexView& view, int row) {
    // The image is tall enough for rows 0 through row, and its white fill makes anything drawn
    // stand out.
    QImage image(view.cellSize().toSize().width(), int(SSMessageIndexView::kRowHeight * (row + 1)),
                 QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.drawRow(painter, row);
    return image;
}

}  // namespace

TEST_F(IndexCellTest, TimeZeroShowsADateOnlyInTheAndroidAndMessengerLooks) {
    setIosTheme("1");  // a blue date colour, easy to find
    for (quint64 source : {0ull, 1ull, 3ull, 4ull}) {
        SCOPED_TRACE(source);
        auto record = makeConversation(source, QStringLiteral("z"), QStringLiteral("Zed"), {}, 0);
        const SSMessageIndexCell& cell = layOne(source, record, 400);
        const QColor dateColor = commonController::sharedInstance()
                                     .getVar(QStringLiteral("NSColor_SMSINDEXDATE_NORMAL"))
                                     .value<QColor>();
        const int datePixels = countNear(paintRow(view, 0), cell.dateFrame(), dateColor);
        // Only sources 3 and 4 draw a date for time zero; sources 0 and 1 leave the date frame
        // free of the date colour.
        if (source == 3 || source == 4)
            EXPECT_GT(datePixels, 10);
        else
            EXPECT_EQ(datePixels, 0);
    }
}

TEST_F(IndexCellTest, PressedRowUsesThePressedLookOutsideEditMode) {
    setIosTheme("1");
    auto record =
        makeConversation(4, QStringLiteral("p"), QStringLiteral("P"), QStringLiteral("t"), 1700000000);
    SSMessageIndexCell& cell = layOne(4, record, 400);
    // The reference pixel is taken from the pressed background image itself.
    const QColor pressedBack = view.indexBack2().pixelColor(5, 30);
    // A left press outside edit mode is accepted and makes this cell the view's pressed cell.
    ASSERT_TRUE(cell.trackMouse(Qt::LeftButton));
    EXPECT_EQ(view.MessageIndexCellPress(), &cell);
    EXPECT_EQ(paintRow(view, 0).pixelColor(200, 30), pressedBack);

    view.setEditDone(true);
    const QImage edited = paintRow(view, 0);
    // In edit mode the row is painted with the normal background even though the press is still
    // recorded.
    EXPECT_EQ(edited.pixelColor(200, 30), view.indexBack1().pixelColor(5, 30));
    // No arrow in edit mode: the arrow's place shows only the background.
    EXPECT_EQ(countNear(edited, QRectF(362, 20, 10, 20), QColor(0x8e, 0x8e, 0x93)), 0);

    view.setMessageIndexCellPress(nullptr);
    // With the press cleared and edit mode on, a left press does not record a new one.
    cell.trackMouse(Qt::LeftButton);
    EXPECT_EQ(view.MessageIndexCellPress(), nullptr);
    view.setEditDone(false);
    // Outside edit mode, a right button press records nothing either.
    cell.trackMouse(Qt::RightButton);
    EXPECT_EQ(view.MessageIndexCellPress(), nullptr);
}
