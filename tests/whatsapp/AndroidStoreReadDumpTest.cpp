// The read of an Android store is held to what it made before its speed work: every record,
// key, chain, day, count and lookup entry, on the fixture of every kind of row and on a store
// shaped like the benchmark's.

#include "WhatsappReadDump.h"
#include "WhatsappStoreFixture.h"
#include "WhatsappTestSupport.h"

#include "model/MessageRecordListProvider.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// On a difference the read's text is left beside the test for a diff.
void expectDump(const QString& dump, const QByteArray& expected, const char* name) {
    if (dump.toUtf8() == expected) return;
    const QString path = QDir::current().filePath(QString::fromLatin1(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(dump.toUtf8());
    ADD_FAILURE() << "the read differs from before; it is in " << path.toStdString();
}

}  // namespace

TEST(AndroidStoreRead, FixtureReadsAsBefore) {
    WhatsappStoreFixture fixture;
    ASSERT_TRUE(fixture.ok);
    auto reader = fixture.makeReader();
    ASSERT_TRUE(fixture.read(*reader));
    QFile expected(QStringLiteral(WHATSAPP_TEST_DATA "/AndroidStoreRead.txt"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    expectDump(WhatsappTestSupport::readDump(*reader), expected.readAll(), "AndroidStoreRead.actual.txt");
}

TEST(AndroidStoreRead, BenchmarkShapedStoreReadsAsBefore) {
    QTemporaryDir dir;
    const QString store = dir.path() + QStringLiteral("/msgstore.db");
    ASSERT_TRUE(WhatsappTestSupport::writeBenchStore(store, 4000, 20));
    WhatsappMessageManager reader;
    reader.setMessageSource(5);
    reader.setFMessageDBPath(store);
    ASSERT_TRUE(reader.readSMSDBAndroid(2, 100, 1, {}, {}, {}));
    ASSERT_EQ(reader.GetMessageRecordList(0).size(), 4000);
    const QString dump = WhatsappTestSupport::readDump(reader);
    const QByteArray hash = QCryptographicHash::hash(dump.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QByteArray before("cd700b7f25c02e38e10c70aba3db147df7403e4845cc754367b7603a535deffc");
    if (hash != before) expectDump(dump, {}, "AndroidStoreBenchShaped.actual.txt");
}
