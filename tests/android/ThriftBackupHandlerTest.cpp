/*
 * Checks that ThriftBackupHandler passes each backup call to the controller interface and turns
 * the controller's answer into an SResult. FakeController implements that interface by recording
 * each call's name and arguments through answer(), keeping device info and rows aside, and
 * returning its settable code and text; HandlerFixture builds the handler on one. Tests then
 * compare the recorded calls, the arguments at matching indexes, and the SResult the handler
 * returned, including calls the handler answers without the controller.
 */
#include "android/ThriftBackupHandler.h"
#include "android/androidControllerInterface.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <map>

namespace {

// A controller double: answers every operation with code and text, and records what it got.
struct FakeController : androidControllerInterface {
    qint32 code = 1;
    QString text;
    QStringList calls;
    QMap<QString, QString> info;
    QStringList handshake;
    quint64 version = 0;
    QList<STableCellBridgeList> rows;
    QList<QVariantList> arguments;

    // calls and arguments grow together, so arguments[i] belongs to calls[i]; the code goes out
    // through resultType and the text is returned as the message.
    QString answer(const QString& call, qint32& resultType, QVariantList args = {}) {
        calls << call;
        arguments << args;
        resultType = code;
        return text;
    }

    QString sendADeviceInfoResult(const QMap<QString, QString>& values, const QString& v, const QString& c,
                                  bool ignore, qint32& resultType) override {
        info = values;
        // Keeps the two version strings and the flag, shown as YES or NO, so tests can see what
        // the handler picked out of the map.
        handshake = {v, c, ignore ? QStringLiteral("YES") : QStringLiteral("NO")};
        return answer(QStringLiteral("sendADeviceInfoResult"), resultType);
    }
    quint64 clientAppVersion() const override { return version; }
    QString backupStartResult(qint32 rowCount, qint32& resultType) override {
        return answer(QStringLiteral("backupStartResult"), resultType, {rowCount});
    }
    QString backupStartWhatsappResult(qint32 rowCount, qint32 source, const QString& key, const QString& name,
                                      qint32& resultType) override {
        return answer(QStringLiteral("backupStartWhatsappResult"), resultType, {rowCount, source, key, name});
    }
    QString SendTableStart2Result(qint32 type, bool check, qint32& resultType) override {
        return answer(QStringLiteral("SendTableStart2Result"), resultType, {type, check});
    }
    QString SendTableRowResult(const STableCellBridgeList& cells, qint32& resultType) override {
        rows << cells;
        return answer(QStringLiteral("SendTableRowResult"), resultType);
    }
    QString SendTableStartResult(qint32 type, qint32& resultType) override {
        return answer(QStringLiteral("SendTableStartResult"), resultType, {type});
    }
    // Each row of the batch joins rows, while arguments keep only the batch size.
    QString SendTableRowsResult(const std::vector<STableCellBridgeList>& batch, qint32& resultType) override {
        for (const auto& cells : batch) rows << cells;
        return answer(QStringLiteral("SendTableRowsResult"), resultType, {int(batch.size())});
    }
    QString SendFileResult(const QString& uri, QByteArrayView data, qint32& resultType) override {
        // QByteArrayView does not own its bytes, so a copy is kept for the later comparison.
        return answer(QStringLiteral("SendFileResult"), resultType, {uri, data.toByteArray()});
    }
    QString SendFileChunkResult(const QString& uri, qint32 index, qint32 count, QByteArrayView data,
                                qint32& resultType) override {
        return answer(QStringLiteral("SendFileChunkResult"), resultType,
                      {uri, index, count, data.toByteArray()});
    }
    QString SendFileChunk2Result(const QString& uri, qint32 index, qint32 count, QByteArrayView data,
                                 qint32& resultType) override {
        return answer(QStringLiteral("SendFileChunk2Result"), resultType,
                      {uri, index, count, data.toByteArray()});
    }
    QString BackupFinishResult(bool all, qint32& resultType) override {
        return answer(QStringLiteral("BackupFinishResult"), resultType, {all});
    }
    QString backupFinishWhatsappResult(bool all, const QString& key, qint32& resultType) override {
        return answer(QStringLiteral("backupFinishWhatsappResult"), resultType, {all, key});
    }
};

struct HandlerFixture : ::testing::Test {
    FakeController controller;
    // Declared after controller, so the controller exists before the handler is built on it and is
    // destroyed after it.
    ThriftBackupHandler handler{controller};
};

}  // namespace

// Codes -1 to 3 map to errorbreak, errorcontinue, success, update and forceupdate; any other code,
// such as 7, -5 or 4, becomes errorbreak. The text comes back unchanged whatever the code.
TEST_F(HandlerFixture, MapsTheControllerCodeAndKeepsItsText) {
    const struct {
        qint32 code;
        EResultType type;
    } cases[] = {{-1, EResultType::asterrorbreak}, {0, EResultType::asterrorcontinue},
                 {1, EResultType::astsuccess},     {2, EResultType::astupdate},
                 {3, EResultType::astforceupdate}, {7, EResultType::asterrorbreak},
                 {-5, EResultType::asterrorbreak}, {4, EResultType::asterrorbreak}};
    for (const auto& c : cases) {
        controller.code = c.code;
        controller.text = QStringLiteral("Error: Reading Device in Progress");
        EXPECT_EQ(handler.BackupStart(500), (SResult{c.type, "Error: Reading Device in Progress"})) << c.code;
    }
    EXPECT_EQ(controller.arguments.last(), QVariantList{500});
}

TEST_F(HandlerFixture, ForwardsEachCallWithItsArguments) {
    controller.text = QStringLiteral("ü");
    EXPECT_EQ(handler.SendTableStart2(ETableType::ett_m_threads, true),
              (SResult{EResultType::astsuccess, "ü"}));
    EXPECT_EQ(handler.SendFile("/a:b.jpg", std::string("\0x", 2)).ResultType, EResultType::astsuccess);
    handler.SendFileChunk("u", 1, 3, "abc");
    handler.SendFileChunk2("WhatsApp/Databases/m%20s", 2, 3, "");
    handler.BackupFinish(false);
    handler.BackupFinishWhatsapp(true, "k2");
    // Source 1 is routed to the plain backupStartResult with the row count only, dropping key and
    // name; source 3 goes to backupStartWhatsappResult with all four values, as arguments[6] and
    // [7] show.
    handler.BackupStartWhatsapp(9, 1, "ignored", "ignored");
    handler.BackupStartWhatsapp(9, 3, "key", "msgstore.db.crypt14");
    EXPECT_EQ(controller.calls,
              (QStringList{"SendTableStart2Result", "SendFileResult", "SendFileChunkResult",
                           "SendFileChunk2Result", "BackupFinishResult", "backupFinishWhatsappResult",
                           "backupStartResult", "backupStartWhatsappResult"}));
    // The table type arrives as its integer value, 3 for ett_m_threads.
    EXPECT_EQ(controller.arguments[0], (QVariantList{3, true}));
    EXPECT_EQ(controller.arguments[1], (QVariantList{QStringLiteral("/a:b.jpg"), QByteArray("\0x", 2)}));
    EXPECT_EQ(controller.arguments[2], (QVariantList{QStringLiteral("u"), 1, 3, QByteArray("abc")}));
    // The path is passed as written, with %20 left undecoded, and empty data arrives as an empty
    // byte array.
    EXPECT_EQ(controller.arguments[3],
              (QVariantList{QStringLiteral("WhatsApp/Databases/m%20s"), 2, 3, QByteArray()}));
    EXPECT_EQ(controller.arguments[4], QVariantList{false});
    EXPECT_EQ(controller.arguments[5], (QVariantList{true, QStringLiteral("k2")}));
    EXPECT_EQ(controller.arguments[6], QVariantList{9});
    EXPECT_EQ(controller.arguments[7],
              (QVariantList{9, 3, QStringLiteral("key"), QStringLiteral("msgstore.db.crypt14")}));
}

// The controller's code is set to -1 to show these answers come from the handler itself: source 4
// is refused with errorbreak and no text, SendLog succeeds, and Offline does nothing, all without
// any controller call.
TEST_F(HandlerFixture, AnswersSomeCallsByItself) {
    controller.code = -1;
    EXPECT_EQ(handler.BackupStartWhatsapp(1, 4, "k", "d"), (SResult{EResultType::asterrorbreak, ""}));
    EXPECT_EQ(handler.SendLog("anything"), (SResult{EResultType::astsuccess, ""}));
    handler.Offline(3);
    EXPECT_TRUE(controller.calls.isEmpty());

    // Versions up to 2500 give protocol version 1 and higher ones give 2, so 2500 gives 1 and 2501
    // gives 2; in every case the rest of the config is success with empty text, ignoreMMS false
    // and server type 2.
    for (const auto& [version, protocolVersion] :
         {std::pair{0ull, 1}, {2500ull, 1}, {2501ull, 2}, {3000ull, 2}}) {
        controller.version = version;
        EXPECT_EQ(handler.GetBackupConfig(),
                  (SBackupConfigResult{{EResultType::astsuccess, ""}, false, protocolVersion, 2}))
            << version;
    }
}

// The whole map goes to the controller, while the Version and CLIENTVERSION values and the flag
// are passed separately; code 2 becomes astupdate and its text is returned as given.
TEST_F(HandlerFixture, HandsTheDeviceInfoOnAndPicksOutTheVersions) {
    controller.code = 2;
    controller.text = QStringLiteral("https://example.invalid/app");
    EXPECT_EQ(
        handler.SendADeviceInfo({{"Version", "2"}, {"BRAND", "google"}, {"CLIENTVERSION", "2550"}}, true),
        (SResult{EResultType::astupdate, "https://example.invalid/app"}));
    EXPECT_EQ(controller.info.value(QStringLiteral("BRAND")), QStringLiteral("google"));
    EXPECT_EQ(controller.handshake, (QStringList{"2", "2550", "YES"}));

    // Without those keys both versions are passed as empty strings.
    handler.SendADeviceInfo({{"MODEL", "x"}}, false);
    EXPECT_EQ(controller.handshake, (QStringList{"", "", "NO"}));
}

// Three cells: one with only some values set, one with every value, one with none; the bridge must
// return the given default for each absent value and the stored value for each present one, so
// zero and empty text still count as present.
TEST_F(HandlerFixture, CopiesEveryCellFieldAndKeepsAbsentValuesAbsent) {
    TableRow row;
    row[0] = STableCell(0, 4, 1, "date", std::nullopt, int64_t(1) << 40, std::nullopt, std::string(""),
                        std::nullopt);
    row[1] = STableCell(1, 4, 2, "body", true, 0, 1.5, std::string("hi"), std::string("\0\1", 2));
    row[2] = STableCell(2, 4, 3, "none");
    handler.SendTableRow(row);
    ASSERT_EQ(controller.rows.size(), 1);
    const auto& cells = controller.rows[0];
    ASSERT_EQ(cells.size(), 3u);
    // Cells are looked up by column, so the test does not depend on the order the handler produces
    // them in.
    std::map<qint32, const STableCellBridge*> byColumn;
    for (const auto& cell : cells) {
        byColumn[cell.ColIndex()] = &cell;
    }
    const auto& date = *byColumn.at(0);
    EXPECT_EQ(date.RowIndex(), 4);
    EXPECT_EQ(date.ColType(), 1);
    EXPECT_EQ(date.ColName(), QStringLiteral("date"));
    EXPECT_EQ(date.getDataIntWithDefaultResult(-9), int64_t(1) << 40);
    EXPECT_TRUE(date.getDataBoolWithDefaultResult(true));
    EXPECT_EQ(date.getDataDoubleWithDefaultResult(-2.0), -2.0);
    EXPECT_FALSE(date.DataString().isNull());  // present but empty
    EXPECT_TRUE(date.DataString().isEmpty());
    EXPECT_TRUE(date.DataBlob().isNull());

    const auto& body = *byColumn.at(1);
    EXPECT_EQ(body.getDataIntWithDefaultResult(-9), 0);
    EXPECT_TRUE(body.getDataBoolWithDefaultResult(false));
    EXPECT_EQ(body.getDataDoubleWithDefaultResult(0), 1.5);
    EXPECT_EQ(body.DataString(), QStringLiteral("hi"));
    EXPECT_EQ(body.DataBlob(), QByteArray("\0\1", 2));

    const auto& none = *byColumn.at(2);
    EXPECT_EQ(none.getDataIntWithDefaultResult(-9), -9);
    EXPECT_TRUE(none.DataString().isNull());
    EXPECT_TRUE(none.DataBlob().isNull());
}

// A refusal from the controller is returned as it is for a table start and for a batch; the batch
// still reaches the controller row by row, in order.
TEST_F(HandlerFixture, TableStartsAndBatchesGoToTheControllerForItsChecks) {
    controller.code = -1;
    controller.text = QStringLiteral("Error: No Connected Device");
    const SResult refused{EResultType::asterrorbreak, "Error: No Connected Device"};
    EXPECT_EQ(handler.SendTableStart(ETableType::ett_m_part), refused);
    const TableRows rows{{0, {{0, STableCell(0, 0, 1, "a")}}}, {1, {{0, STableCell(0, 1, 1, "b")}}}};
    EXPECT_EQ(handler.SendTableRows(rows), refused);
    EXPECT_EQ(controller.calls, (QStringList{"SendTableStartResult", "SendTableRowsResult"}));
    EXPECT_EQ(controller.arguments[0], QVariantList{int(ETableType::ett_m_part)});
    ASSERT_EQ(controller.rows.size(), 2);
    EXPECT_EQ(controller.rows[1][0].RowIndex(), 1);
}
