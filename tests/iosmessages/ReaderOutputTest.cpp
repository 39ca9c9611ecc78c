// The reader's whole output on a generated database, held byte for byte in three time zones
// and both read modes, so that work on its speed cannot change what it makes. The held
// digests are those of the dumps the reader made before its speed work; a changed dump is
// written to /tmp for comparing. The days the conversations list are also checked against the
// local dates of the database's rows, worked out here from the rows alone.

#include "IosReaderDump.h"
#include "LargeSmsDb.h"
#include "iosmessages/SMSMessageManager.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

namespace {

// Sets the process's local zone for the test's lifetime; UTC again afterwards.
class LocalZone {
public:
    explicit LocalZone(const char* zone) {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone() {
        qputenv("TZ", "UTC");
        tzset();
    }
};

struct ZoneCase {
    const char* zone;
    const char* mode0;  // SHA-256 of the dump of a whole read
    const char* mode1;  // SHA-256 of the dump of the list and every conversation
};

QByteArray read(const QString& path, int mode) {
    SMSMessageManager reader;
    reader.clear();
    reader.setFMessageDBPath(path);
    reader.setMessageReadModeVersion(quint64(mode));
    if (mode == 0) {
        EXPECT_TRUE(reader.readSMSDB_mrmv1(2, 50, 1));
    } else {
        EXPECT_TRUE(reader.readSMSDB_mrmv2_Index(2, 50, 1));
        for (const TMessageIndexRecordPtr& conversation : reader.GetMessageIndexList(0).values())
            EXPECT_TRUE(reader.readSMSDB_mrmv2_Message(conversation, 3, 50, 1));
    }
    QByteArray text = IosReaderDump::text(reader);
    // The local dates of the days the conversations list.
    QSet<QDate> days;
    for (const TMessageIndexRecordPtr& conversation : reader.GetMessageIndexList(0))
        for (auto it = conversation->daysDictionary().cbegin(); it != conversation->daysDictionary().cend();
             ++it)
            days.insert(it.key());
    QList<QDate> sorted(days.cbegin(), days.cend());
    std::sort(sorted.begin(), sorted.end());
    for (const QDate& day : sorted) text += "listed " + day.toString(Qt::ISODate).toLatin1() + '\n';
    return text;
}

// The local dates of the database's messages that are no reaction, made from its rows alone.
QByteArray expectedDays(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_stmt* rows = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(db, "SELECT date FROM message WHERE associated_message_guid IS NULL", -1, &rows,
                       nullptr);
    QSet<QDate> days;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        const qint64 seconds = sqlite3_column_int64(rows, 0) / 1000000000 + 978307200;
        days.insert(QDateTime::fromSecsSinceEpoch(seconds).date());
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    QList<QDate> sorted(days.cbegin(), days.cend());
    std::sort(sorted.begin(), sorted.end());
    QByteArray text;
    for (const QDate& day : sorted) text += "listed " + day.toString(Qt::ISODate).toLatin1() + '\n';
    return text;
}

QByteArray tail(const QByteArray& dump) {
    const qsizetype start = dump.indexOf("listed ");
    return start >= 0 ? dump.mid(start) : QByteArray();
}

}  // namespace

TEST(ReaderOutput, WholeOutputIsHeldInThreeZonesAndBothModes) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(LargeSmsDb::write(folder.path(), 3000, 60));
    const QString path = folder.filePath(QStringLiteral("sms.db"));

    const ZoneCase cases[] = {
        {"UTC", "f2d31c9a89889dff76c896df8af3b91169ce9300a1f6ab04fa69756966013680",
         "2b7f08e4e33feb7b0af5b3546068947db8555acf8e096f4798f1a38f5548479d"},
        {"America/New_York", "9c18030ee4c0bd3b115b5fe8ee0b18a9ab60372040d086d8b4345261875b1c45",
         "84803c2c00024c29bef99edf5640ebdcd4b264620a99aeb5110dae877ea5d87e"},
        {"Asia/Kolkata", "a793e6479d5089f13c06a97d087e240d11f87189c7dc9881470e0230743fd7a3",
         "58ee60cfba3c908d8097353a454014599ab8d0fc46e0702c1d0ffce90c621402"},
    };
    QSet<QByteArray> differentDumps;
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(c.zone);
        const LocalZone zone(c.zone);
        const QByteArray expected = expectedDays(path);
        for (int mode : {0, 1}) {
            SCOPED_TRACE(mode);
            const QByteArray dump = read(path, mode);
            differentDumps.insert(dump);
            EXPECT_EQ(tail(dump), expected);
            const QByteArray hash = QCryptographicHash::hash(dump, QCryptographicHash::Sha256).toHex();
            const QByteArray held(mode == 0 ? c.mode0 : c.mode1);
            if (hash != held) {
                QFile file(QDir::tempPath() + QStringLiteral("/ios_reader_dump_%1_%2.txt")
                               .arg(QString::fromLatin1(c.zone).replace(QLatin1Char('/'), QLatin1Char('_')))
                               .arg(mode));
                if (file.open(QIODevice::WriteOnly)) file.write(dump);
                ADD_FAILURE() << "the dump changed (" << dump.size() << " bytes, sha256 " << hash.constData()
                              << ", written to " << file.fileName().toStdString() << ")";
            }
        }
    }
    // The zones reach the days: each zone and mode gives its own text.
    EXPECT_EQ(differentDumps.size(), 6);
}
