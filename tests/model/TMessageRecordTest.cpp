/*
 * Tests a single message record: its default fields, how setUnixTime rejects or rescales times
 * against a reference time, how the deleted detail decides the main type and the date display,
 * what copy keeps, and how additional info treats empty input.
 */
#include "model/TMessageRecord.h"

#include <gtest/gtest.h>

#include <QDateTime>

TEST(TMessageRecord, DefaultsMatchAFreshRecord) {
    TMessageRecord r;
    EXPECT_EQ(r.Direction(), DirectionCode::Sent);
    EXPECT_EQ(r.MessageType(), MessageTypeCode::Unset);
    EXPECT_EQ(r.SelectVersion(), 1);
    EXPECT_EQ(r.MyIDIndex(), -1);
    EXPECT_EQ(r.RecordVersion(), 1u);
    EXPECT_TRUE(r.CanEdit());
    EXPECT_TRUE(r.DisplayInIndex());
    EXPECT_FALSE(r.hasAdditionalInfo());
}

TEST(TMessageRecord, SetUnixTimeClamps) {
    // A fixed reference time keeps the seven-day limit independent of the test machine's clock.
    const double now = 1.7e9;
    struct Case {
        double in;
        double stored;
    } cases[] = {
        {-5, 0},
        {1.6e18, 1.6e9},               // nanoseconds
        {1e17, 0},                     // not divided, and far in the future
        {now + 8 * 86400.0, 0},        // more than seven days ahead
        {now + 7 * 86400.0, now + 7 * 86400.0},  // exactly seven days ahead is kept
        {1234567890.5, 1234567890.5},
    };
    for (const auto& c : cases) {
        TMessageRecord r;
        // The second argument supplies the reference time for the future-time limit.
        r.setUnixTime(c.in, now);
        EXPECT_DOUBLE_EQ(r.UnixTime(), c.stored) << c.in;
    }
    TMessageRecord againstClock;
    // The one-argument overload measures against the real clock, so a time eight days ahead is
    // still rejected.
    againstClock.setUnixTime(QDateTime::currentSecsSinceEpoch() + 8 * 86400.0);
    EXPECT_EQ(againstClock.UnixTime(), 0);
}

TEST(TMessageRecord, DBTypeMainFollowsTheDeletedDetail) {
    // Details 1 to 3 give main type 1; every other value, 99 included, gives 0.
    const std::pair<quint64, quint64> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 0}, {99, 0}};
    for (const auto& [detail, main] : cases) {
        TMessageRecord r;
        r.setDBTypeDetail(detail);
        EXPECT_EQ(r.DBTypeMain(), main) << detail;
    }
}

TEST(TMessageRecord, DeletedRecordsBefore2007ShowUnknown) {
    TMessageRecord deleted;
    deleted.setDBTypeDetail(DBTypeDetailCode::FreeBlock);
    // One second before the boundary, a deleted record shows Unknown; at the boundary, its real
    // time is formatted.
    deleted.setUnixTime(1167580799);
    EXPECT_EQ(deleted.GetDateTimeString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("Unknown"));
    deleted.setUnixTime(1167580800);
    EXPECT_EQ(deleted.GetDateTimeString(QStringLiteral("yyyy-MM-dd HH:mm")), QStringLiteral("2006-12-31 16:00"));

    TMessageRecord live;
    // A live record with the same early time formats normally, so the Unknown cutoff depends on
    // the deleted detail.
    live.setUnixTime(1167580799);
    EXPECT_EQ(live.GetDateTimeString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QStringLiteral("2006-12-31 15:59:59"));
    TMessageRecord zero;
    // A zero time still formats as the epoch rather than as Unknown.
    EXPECT_EQ(zero.GetDateTimeString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("1970-01-01"));
}

TEST(TMessageRecord, CopyTakesContentButNotPlaceOrKey) {
    TMessageRecord r;
    r.setKey(QStringLiteral("1-57-0"));
    r.setROWID(QStringLiteral("57"));
    r.setMSG(QStringLiteral("hello"));
    r.setMessageType(MessageTypeCode::Image);
    r.setUnixTime(1500000000);
    r.setSelectVersion(7);
    r.setPreMessageRecordKey(QStringLiteral("1-56-0"));
    r.setNextMessageRecordKey(QStringLiteral("1-58-0"));
    r.setCellKey(9);
    r.setAttachmentFullKey(QStringLiteral("att"));
    r.setDataString1(QStringLiteral("chat"));
    r.SetAdditionalInfo(QStringLiteral("Clone"), QStringLiteral("0"));

    // copy resets the key, chain links, cell key and select version to their defaults, while
    // keeping the content fields and ROWID.
    const TMessageRecordPtr c = r.copy();
    EXPECT_TRUE(c->Key().isEmpty());
    EXPECT_EQ(c->SelectVersion(), 1);
    EXPECT_TRUE(c->PreMessageRecordKey().isEmpty());
    EXPECT_TRUE(c->NextMessageRecordKey().isEmpty());
    EXPECT_EQ(c->CellKey(), 0u);
    EXPECT_EQ(c->MSG(), r.MSG());
    EXPECT_EQ(c->ROWID(), r.ROWID());
    EXPECT_EQ(c->MessageType(), r.MessageType());
    EXPECT_EQ(c->UnixTime(), r.UnixTime());
    EXPECT_EQ(c->AttachmentFullKey(), r.AttachmentFullKey());
    EXPECT_EQ(c->DataString1(), r.DataString1());

    // Changing the copy's Clone entry leaves the original's "0", so the two records do not share
    // additional info.
    c->SetAdditionalInfo(QStringLiteral("Clone"), QStringLiteral("1"));
    EXPECT_EQ(r.GetAdditionalInfo(QStringLiteral("Clone")).toString(), QStringLiteral("0"));
    // A record without additional information still gives its copy a dictionary of its own.
    EXPECT_TRUE(TMessageRecord().copy()->hasAdditionalInfo());
}

TEST(TMessageRecord, AdditionalInfoIgnoresEmptyKeysAndAbsentValues) {
    TMessageRecord r;
    // An empty key and an invalid value are both ignored, so nothing is stored.
    r.SetAdditionalInfo(QString(), QStringLiteral("x"));
    r.SetAdditionalInfo(QStringLiteral("k"), QVariant());
    EXPECT_FALSE(r.hasAdditionalInfo());
    // With no stored entry, the caller's default comes back; without a default, the result is an
    // invalid QVariant.
    EXPECT_EQ(r.GetAdditionalInfo(QStringLiteral("k"), QStringLiteral("dflt")).toString(), QStringLiteral("dflt"));
    EXPECT_FALSE(r.GetAdditionalInfo(QStringLiteral("k")).isValid());
    r.SetAdditionalInfo(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(r.GetAdditionalInfo(QStringLiteral("k"), QStringLiteral("dflt")).toString(), QStringLiteral("v"));
}
