/*
 * Converts each call's Thrift arguments into the Qt types the controller takes: strings become
 * QString decoded as UTF-8, binary fields become views over the caller's bytes, and table cells
 * become STableCellBridge lists. Every forwarding method presets an out-parameter resultType to
 * -1, lets the controller fill it along with a reply text, and turns both into an SResult through
 * makeResult.
 */
#include "android/ThriftBackupHandler.h"

#include "android/androidControllerInterface.h"

#include <cstdio>

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// A view, not a copy: it points into the argument's buffer and is valid only while the call lasts,
// so a controller that keeps the bytes must copy them. The explicit size keeps zero bytes inside
// binary data.
QByteArrayView bytes(const std::string& value) {
    return QByteArrayView(value.data(), qsizetype(value.size()));
}

// astsuccess with empty text, for the replies the controller is not asked about.
SResult success() { return SResult{EResultType::astsuccess, std::string()}; }

// Bool, int and double are set whatever the cell's type; only the string and the blob depend on
// being present.
STableCellBridge bridgeOf(const STableCell& cell) {
    STableCellBridge bridge(cell.ColIndex, cell.RowIndex, cell.ColType, text(cell.ColName));
    bridge.setDataBool(cell.DataBool);
    bridge.setDataInt(cell.DataInt);
    bridge.setDataDouble(cell.DataDouble);
    // A present empty value must stay distinguishable from an absent one (null).
    if (cell.DataString) {
        bridge.setDataString(cell.DataString->empty() ? QStringLiteral("") : text(*cell.DataString));
    }
    // The blob is copied into a QByteArray that the bridge owns, unlike the views that bytes()
    // makes.
    if (cell.DataBlob) {
        bridge.setDataBlob(QByteArray(cell.DataBlob->data(), qsizetype(cell.DataBlob->size())));
    }
    return bridge;
}

// The map keys of a row are not used; the cells go on in no particular order.
STableCellBridgeList cellsOf(const TableRow& row) {
    STableCellBridgeList cells;
    cells.reserve(row.size());
    for (const auto& entry : row) {
        cells.push_back(bridgeOf(entry.second));
    }
    return cells;
}

}  // namespace

ThriftBackupHandler::ThriftBackupHandler(androidControllerInterface& controller) : controller_(controller) {}

SResult ThriftBackupHandler::makeResult(qint32 resultType, const QString& text) {
    EResultType type = EResultType::asterrorbreak;
    // Only 0 to 3 are cast as they are: 2 gives astupdate, while -1, 4 or 7 all give
    // asterrorbreak.
    if (resultType >= 0 && resultType <= 3) {
        type = static_cast<EResultType>(resultType);
    }
    return SResult{type, text.toStdString()};
}

SResult ThriftBackupHandler::BackupStartWhatsapp(int32_t RowCount, int32_t MessageSource,
                                                 const std::string& key,
                                                 const std::string& DatabaseFileName) {
    // Preset to -1, so a controller that leaves it untouched yields asterrorbreak.
    qint32 resultType = -1;
    // Source 1 takes the same controller path as BackupStart; key and DatabaseFileName are
    // dropped.
    if (MessageSource == 1) {
        const QString reply = controller_.backupStartResult(RowCount, resultType);
        return makeResult(resultType, reply);
    }
    if (MessageSource == 2 || MessageSource == 3) {
        // Sources 2 and 3 pass the source number itself on, so the controller can tell them apart.
        const QString reply = controller_.backupStartWhatsappResult(RowCount, MessageSource, text(key),
                                                                    text(DatabaseFileName), resultType);
        return makeResult(resultType, reply);
    }
    // An unknown source starts nothing, so the phone is told to stop.
    return makeResult(-1, QString());
}

SResult ThriftBackupHandler::SendFileChunk2(const std::string& uri, int32_t chunkindex, int32_t chunkcount,
                                            const std::string& data) {
    qint32 resultType = -1;
    const QString reply =
        controller_.SendFileChunk2Result(text(uri), chunkindex, chunkcount, bytes(data), resultType);
    return makeResult(resultType, reply);
}

SResult ThriftBackupHandler::BackupFinishWhatsapp(bool allRowsSent, const std::string& retryKey) {
    qint32 resultType = -1;
    const QString reply = controller_.backupFinishWhatsappResult(allRowsSent, text(retryKey), resultType);
    return makeResult(resultType, reply);
}

SResult ThriftBackupHandler::SendADeviceInfo(const std::map<std::string, std::string>& Info,
                                             bool ignoreNotifyUpdate) {
    std::printf("SendADeviceInfo received\n");
    QMap<QString, QString> info;
    for (const auto& [key, value] : Info) {
        info.insert(text(key), text(value));
    }
    // Both keys are looked up in the converted map; a missing key gives a null QString rather than
    // an error.
    const QString version = info.value(QStringLiteral("Version"));
    const QString clientVersion = info.value(QStringLiteral("CLIENTVERSION"));
    qint32 resultType = -1;
    const QString reply =
        controller_.sendADeviceInfoResult(info, version, clientVersion, ignoreNotifyUpdate, resultType);
    return makeResult(resultType, reply);
}

SBackupConfigResult ThriftBackupHandler::GetBackupConfig() {
    // A client app version of 2500 or less gets protocol version 1: 2500 gives 1 and 2501 gives 2.
    // The other fields are fixed.
    const int32_t protocolVersion = controller_.clientAppVersion() <= 2500 ? 1 : 2;
    return SBackupConfigResult{success(), false, protocolVersion, 2};
}

// ProcessID is ignored.
void ThriftBackupHandler::Offline(int32_t) { controller_.offline(); }

SResult ThriftBackupHandler::BackupStart(int32_t RowCount) {
    qint32 resultType = -1;
    const QString reply = controller_.backupStartResult(RowCount, resultType);
    return makeResult(resultType, reply);
}

SResult ThriftBackupHandler::SendTableStart(ETableType TableType) {
    std::printf("SendTableStart Deprecated\n");
    qint32 resultType = -1;
    // The enum goes on as its raw number, for example ett_c_contacts as 5.
    const QString reply = controller_.SendTableStartResult(static_cast<qint32>(TableType), resultType);
    return makeResult(resultType, reply);
}

SResult ThriftBackupHandler::SendTableStart2(ETableType TableType, bool checktabletype) {
    qint32 resultType = -1;
    const QString reply =
        controller_.SendTableStart2Result(static_cast<qint32>(TableType), checktabletype, resultType);
    return makeResult(resultType, reply);
}

SResult ThriftBackupHandler::SendTableRow(const TableRow& Row) {
    qint32 resultType = -1;
    const QString reply = controller_.SendTableRowResult(cellsOf(Row), resultType);
    return makeResult(resultType, reply);
}

SResult ThriftBackupHandler::SendTableRows(const TableRows& Rows) {
    // The outer keys are dropped as well; each inner row becomes one cell list.
    std::vector<STableCellBridgeList> rows;
    rows.reserve(Rows.size());
    for (const auto& entry : Rows) {
        rows.push_back(cellsOf(entry.second));
    }
    qint32 resultType = -1;
    const QString reply = controller_.SendTableRowsResult(rows, resultType);
    return makeResult(resultType, reply);
}

SResult ThriftBackupHandler::SendFile(const std::string& uri, const std::string& data) {
    qint32 resultType = -1;
    const QString reply = controller_.SendFileResult(text(uri), bytes(data), resultType);
    return makeResult(resultType, reply);
}

SResult ThriftBackupHandler::SendFileChunk(const std::string& uri, int32_t chunkindex, int32_t chunkcount,
                                           const std::string& data) {
    qint32 resultType = -1;
    const QString reply =
        controller_.SendFileChunkResult(text(uri), chunkindex, chunkcount, bytes(data), resultType);
    return makeResult(resultType, reply);
}

// The log text is discarded and the controller is not called.
SResult ThriftBackupHandler::SendLog(const std::string&) { return success(); }

SResult ThriftBackupHandler::BackupFinish(bool allRowsSent) {
    qint32 resultType = -1;
    const QString reply = controller_.BackupFinishResult(allRowsSent, resultType);
    return makeResult(resultType, reply);
}
