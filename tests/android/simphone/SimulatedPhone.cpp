/*
 * Acts as the phone's side of the link: UDP datagrams find the program, then a Thrift client over
 * a buffered TCP socket runs the handshake and backup calls. findServer binds the phone's UDP
 * port, announces and returns the port offset the program reports. transfer and transferWhatsApp
 * add that offset to tcpBase and shake hands, retrying while the program has not accepted the
 * phone yet. They then send tables, files or chunks before a finish call. Helpers in the anonymous
 * namespace turn JSON descriptions into handshake maps and table rows, and the public transfer
 * methods return exceptions as text.
 */
#include "SimulatedPhone.h"

#include "android/ThriftBackupClient.h"
#include "android/ThriftLinkConfiguration.h"
#include "android/aDeviceConnectionCode.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>

#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

using namespace apache::thrift;

std::optional<QJsonObject> SimulatedPhone::loadDescription(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    // A file that is not JSON, or whose top level is an array, yields no description; the parser's
    // message goes to `error` when one is given.
    if (!document.isObject()) {
        if (error) *error = parse.errorString();
        return std::nullopt;
    }
    return document.object();
}

QString SimulatedPhone::connectionCode(const QString& phoneAddress, qint64 secondsSince1970) {
    // Both parts come from aDeviceConnectionCode: the time digit for that moment, then the address
    // encoded with it, so the same address gives different codes at different times.
    return aDeviceConnectionCode::encodeAddress(phoneAddress, aDeviceConnectionCode::timeDigitAt(secondsSince1970));
}

bool SimulatedPhone::announce(qint32 processID) const {
    // Eight bytes, zero-filled: bytes 2 to 5 carry the process ID little-endian and bytes 6 and 7
    // stay zero.
    QByteArray payload(8, '\0');
    payload[0] = 2;  // datagram version
    payload[1] = 3;  // the phone's announcement
    qToLittleEndian<qint32>(processID, payload.data() + 2);
    QUdpSocket socket;
    // Reports success only when all eight bytes went out in one datagram.
    return socket.writeDatagram(payload, QHostAddress(ports_.programHost), quint16(ports_.programUdpPort)) == 8;
}

int SimulatedPhone::waitForServerOnline(int timeoutMs, const std::function<void()>& listening) const {
    QUdpSocket socket;
    // ShareAddress lets this socket bind while another socket holds the same port, so repeated
    // calls from findServer can bind again.
    if (!socket.bind(QHostAddress::AnyIPv4, quint16(ports_.phoneUdpPort), QUdpSocket::ShareAddress)) return -1;
    // Called only after binding, so an announcement sent from here cannot be answered before the
    // phone can hear the reply.
    if (listening) listening();
    // Each datagram that arrives restarts the wait, so a stream of unrelated datagrams can keep
    // this loop running past timeoutMs; only a quiet period of timeoutMs ends it.
    while (socket.waitForReadyRead(timeoutMs)) {
        while (socket.hasPendingDatagrams()) {
            const QByteArray data = socket.receiveDatagram().data();
            // A server-online datagram is at least eight bytes with version 1 and kind 1; byte 2,
            // read unsigned, is the port offset in the range 0 to 255.
            if (data.size() >= 8 && data[0] == 1 && data[1] == 1) return quint8(data[2]);
        }
    }
    return -1;
}

int SimulatedPhone::findServer(int attempts) const {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Each attempt binds a fresh socket, announces once and listens for 250 ms, so the default
        // 240 attempts take about a minute.
        const int addon = waitForServerOnline(250, [this] { announce(); });
        if (addon >= 0) return addon;
    }
    return -1;
}

namespace {

// One connection of the phone to the binary socket server.
struct Connection {
    // Kept beside the client because closing the buffered transport is how the phone ends the
    // connection; the client only wraps the protocol built on it.
    std::shared_ptr<transport::TBufferedTransport> buffered;
    std::unique_ptr<ThriftBackupClient> client;
};

Connection connectTo(const SimulatedPhone::Ports& ports, int portAddon) {
    auto socket = std::make_shared<transport::TSocket>(ports.programHost.toStdString(), ports.tcpBase + portAddon,
                                                       ThriftLinkConfiguration::shared());
    // Connecting gives up after 3 s, and a single send or receive after 30 s. A failure throws,
    // and the public methods' catch turns it into their returned text.
    socket->setConnTimeout(3000);
    socket->setRecvTimeout(30000);
    socket->setSendTimeout(30000);
    Connection connection;
    connection.buffered = std::make_shared<transport::TBufferedTransport>(socket, ThriftLinkConfiguration::shared());
    connection.buffered->open();
    connection.client = std::make_unique<ThriftBackupClient>(ThriftLinkConfiguration::binaryProtocol(connection.buffered));
    return connection;
}

// Handshake and the start call. A phone the program has not accepted hears "already
// connected" and has its start refused (and its connection closed): like the app's Retry, it
// connects and shakes hands again until the user has accepted it or the window has passed.
// Returns the empty text with the open connection, else what went wrong.
QString shakeHandsAndStart(const SimulatedPhone::Ports& ports, int portAddon,
                           const std::map<std::string, std::string>& info, int retryWindowMs, const QString& startName,
                           const std::function<SResult(ThriftBackupClient&)>& start, Connection& connection,
                           const std::function<void(const QString&)>& tell) {
    // The deadline is checked only after an attempt, so even a zero window makes one full attempt.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(retryWindowMs);
    for (;;) {
        // Each pass replaces the connection; the previous one was closed below before the pause.
        connection = connectTo(ports, portAddon);
        tell(QStringLiteral("SendADeviceInfo"));
        // The handshake answer decides how a later refusal of the start is read: only after
        // "error, go on" does "No Connected Device" mean "not accepted yet".
        const SResult hello = connection.client->SendADeviceInfo(info, true);
        // "Error, go on" is what a phone that is already connected hears again: it goes on.
        if (hello.ResultType != EResultType::astsuccess && hello.ResultType != EResultType::asterrorcontinue)
            return QStringLiteral("handshake refused: ") + QString::fromStdString(hello.ResultString);
        const SResult started = start(*connection.client);
        // On success the connection stays open and is handed back to the caller through
        // `connection`.
        if (started.ResultType == EResultType::astsuccess) return {};
        const bool notAccepted = hello.ResultType == EResultType::asterrorcontinue &&
                                 started.ResultString == "Error: No Connected Device";
        if (!notAccepted || std::chrono::steady_clock::now() >= deadline)
            return startName + QStringLiteral(" refused: ") + QString::fromStdString(started.ResultString);
        // Closing before reconnecting makes the program see the phone leave and come back, as a
        // retry does.
        connection.buffered->close();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

std::map<std::string, std::string> handshakeEntries(const QJsonObject& description) {
    // Device entries are copied in afterwards, so a description can override these two defaults
    // with its own "Version" or "CLIENTVERSION".
    std::map<std::string, std::string> info{{"Version", "2"}, {"CLIENTVERSION", "2800"}};
    const QMap<QString, QString> device = SimulatedPhone::deviceInfo(description);
    for (auto it = device.begin(); it != device.end(); ++it) info[it.key().toStdString()] = it.value().toStdString();
    return info;
}

TableRow rowOf(const QJsonObject& row) {
    TableRow cells;
    int column = 0;
    // QJsonObject keeps its keys sorted, so column numbers follow key order: {"_id": 1, "address":
    // "+1555"} gives "_id" column 0 and "address" column 1.
    for (auto it = row.begin(); it != row.end(); ++it, ++column) {
        const QJsonValue value = it.value();
        const double number = value.toDouble();
        const bool integral = value.isDouble() && number == double(qint64(number));
        // Cell kind 1 is an integer, 2 a real and 3 text. The key is stored as the cell's name, so
        // 1 becomes kind 1, 1.5 kind 2, and "+1555" or true becomes kind 3.
        STableCell cell(column, 0, value.isDouble() ? (integral ? 1 : 2) : 3, it.key().toStdString());
        if (integral) cell.DataInt = qint64(number);
        else if (value.isDouble()) cell.DataDouble = number;
        else cell.DataString = value.toVariant().toString().toStdString();
        cells[column] = cell;
    }
    return cells;
}

}  // namespace

QJsonObject SimulatedPhone::defaultDevice() {
    return QJsonObject{{QStringLiteral("MANUFACTURER"), QStringLiteral("Simulated")},
                       {QStringLiteral("BRAND"), QStringLiteral("simbrand")},
                       {QStringLiteral("MODEL"), QStringLiteral("SIM-1")},
                       {QStringLiteral("DEVICENAME"), QStringLiteral("Simulated phone")}};
}

QMap<QString, QString> SimulatedPhone::deviceInfo(const QJsonObject& description) {
    // A "device" that is present but not an object gives an empty object, so the phone then
    // introduces itself with no device entries at all rather than with defaultDevice().
    const QJsonObject device = description.contains(QStringLiteral("device"))
                                   ? description.value(QStringLiteral("device")).toObject()
                                   : defaultDevice();
    QMap<QString, QString> info;
    for (auto it = device.begin(); it != device.end(); ++it) info[it.key()] = it.value().toVariant().toString();
    return info;
}

QString SimulatedPhone::transfer(int portAddon, const QJsonObject& description,
                                 const std::function<void(const QString&)>& step,
                                 const std::function<void(const QString&, bool)>& answered) const {
    auto tell = [&](const QString& text) {
        if (step) step(text);
    };
    const bool goOn = description.value(QStringLiteral("goOnAfterRefusal")).toBool();
    // Reports each answer to `answered` and returns it unchanged. With goOnAfterRefusal it also
    // tells the numeric result type and text as a step.
    auto note = [&](const QString& text, const SResult& answer) {
        if (answered) answered(text, answer.ResultType == EResultType::astsuccess);
        if (goOn)
            tell(QStringLiteral("  answered %1 %2")
                     .arg(int(answer.ResultType))
                     .arg(QString::fromStdString(answer.ResultString)));
        return answer;
    };
    try {
        const QJsonArray tables = description.value(QStringLiteral("tables")).toArray();
        int rowCount = 0;
        // BackupStart announces the total rows across all tables, for example 2 + 3 rows in two
        // tables give "BackupStart 5".
        for (const QJsonValue& table : tables) rowCount += int(table.toObject().value(QStringLiteral("rows")).toArray().size());
        Connection connection;
        const QString started = shakeHandsAndStart(
            ports_, portAddon, handshakeEntries(description), retryWindowMs_, QStringLiteral("BackupStart"),
            [&](ThriftBackupClient& client) {
                const QString name = QStringLiteral("BackupStart %1").arg(rowCount);
                tell(name);
                // `answered` sees the program's real answer here, before goOnAfterRefusal may
                // rewrite it below.
                SResult started = note(name, client.BackupStart(rowCount));
                // Taken as a start by a phone that does not look (not a phone yet to be accepted).
                if (goOn && started.ResultString != "Error: No Connected Device")
                    started.ResultType = EResultType::astsuccess;
                return started;
            },
            connection, tell);
        if (!started.isEmpty()) return started;
        ThriftBackupClient& client = *connection.client;
        auto buffered = connection.buffered;
        for (const QJsonValue& value : tables) {
            const QJsonObject table = value.toObject();
            const auto type = ETableType(table.value(QStringLiteral("type")).toInt());
            const QString start = QStringLiteral("SendTableStart2 %1").arg(int(type));
            tell(start);
            // Answers to table starts, rows and files are only reported. Only BackupFinish's
            // answer and thrown transport errors end the transfer with an error.
            note(start, client.SendTableStart2(type, false));
            // As one call, or in calls of "rowsPerCall" rows as the app sends a large table.
            const QJsonArray all = table.value(QStringLiteral("rows")).toArray();
            const int perCall = description.value(QStringLiteral("rowsPerCall")).toInt(0);
            // Without rowsPerCall one batch holds the whole table. The minimum of 1 keeps the step
            // positive when a table has no rows, in which case no SendTableRows call is made.
            const qsizetype batch = perCall > 0 ? perCall : std::max<qsizetype>(all.size(), 1);
            for (qsizetype first = 0; first < all.size(); first += batch) {
                TableRows rows;
                int index = 0;
                for (qsizetype i = first; i < std::min(all.size(), first + batch); ++i)
                    rows[index++] = rowOf(all[i].toObject());
                // Names count rows from the table's start: 1200 rows with rowsPerCall 500 give
                // "SendTableRows 500", "1000" and "1200".
                const QString name = QStringLiteral("SendTableRows %1").arg(first + rows.size());
                if (perCall > 0) tell(name);
                note(name, client.SendTableRows(rows));
            }
        }
        for (const QJsonValue& value : description.value(QStringLiteral("files")).toArray()) {
            const QJsonObject file = value.toObject();
            // "base64" wins over "text" when both are given; with neither, the file is sent empty.
            const QByteArray data = file.contains(QStringLiteral("base64"))
                                        ? QByteArray::fromBase64(file.value(QStringLiteral("base64")).toString().toLatin1())
                                        : file.value(QStringLiteral("text")).toString().toUtf8();
            const QString name = QStringLiteral("SendFile ") + file.value(QStringLiteral("uri")).toString();
            tell(name);
            note(name, client.SendFile(file.value(QStringLiteral("uri")).toString().toStdString(), data.toStdString()));
        }
        tell(QStringLiteral("BackupFinish"));
        const SResult finish = note(QStringLiteral("BackupFinish"), client.BackupFinish(true));
        if (finish.ResultType != EResultType::astsuccess)
            return QStringLiteral("BackupFinish: ") + QString::fromStdString(finish.ResultString);
        // The connection is closed explicitly only after a successful finish; the early returns
        // leave it to the Connection's destruction.
        buffered->close();
        return {};
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

QString SimulatedPhone::transferWhatsApp(int portAddon, const QJsonObject& whatsapp, QStringList* answers,
                                         const std::function<void(const QString&)>& step) const {
    auto tell = [&](const QString& text) {
        if (step) step(text);
    };
    try {
        const QJsonArray files = whatsapp.value(QStringLiteral("files")).toArray();
        Connection connection;
        const QString started = shakeHandsAndStart(
            ports_, portAddon, handshakeEntries(whatsapp), retryWindowMs_,
            QStringLiteral("BackupStartWhatsapp"),
            [&](ThriftBackupClient& client) {
                tell(QStringLiteral("BackupStartWhatsapp"));
                return client.BackupStartWhatsapp(int32_t(files.size()), whatsapp.value(QStringLiteral("source")).toInt(2),
                                                  whatsapp.value(QStringLiteral("key")).toString().toStdString(),
                                                  whatsapp.value(QStringLiteral("database")).toString().toStdString());
            },
            connection, [](const QString&) {});
        if (!started.isEmpty()) return started;
        ThriftBackupClient& client = *connection.client;
        auto buffered = connection.buffered;
        constexpr qsizetype kChunk = 64 * 1024;
        for (const QJsonValue& value : files) {
            const QJsonObject file = value.toObject();
            const QByteArray data = QByteArray::fromBase64(file.value(QStringLiteral("base64")).toString().toLatin1());
            const std::string uri = file.value(QStringLiteral("path")).toString().toStdString();
            // Chunks are 64 KiB, rounded up: 150000 bytes give (150000 + 65535) / 65536 = 3
            // chunks. An empty file still counts 1 and is sent as one empty chunk.
            const int32_t count = int32_t(std::max<qsizetype>(1, (data.size() + kChunk - 1) / kChunk));
            for (int32_t index = 1; index <= count; ++index) {
                const QByteArray chunk = data.mid((index - 1) * kChunk, kChunk);
                tell(QStringLiteral("SendFileChunk2 %1 %2/%3")
                         .arg(QString::fromStdString(uri))
                         .arg(index)
                         .arg(count));
                const SResult sent = client.SendFileChunk2(uri, index, count, chunk.toStdString());
                // Unlike table calls, a refused chunk ends the transfer at once.
                if (sent.ResultType != EResultType::astsuccess)
                    return QStringLiteral("SendFileChunk2: ") + QString::fromStdString(sent.ResultString);
            }
        }
        tell(QStringLiteral("BackupFinishWhatsapp"));
        SResult finish = client.BackupFinishWhatsapp(true, std::string());
        if (answers) answers->append(QString::fromStdString(finish.ResultString));
        // The keys the user types after a failure, one per retry.
        QStringList retryKeys;
        for (const QJsonValue& key : whatsapp.value(QStringLiteral("retryKeys")).toArray()) retryKeys << key.toString();
        if (whatsapp.contains(QStringLiteral("retryKey"))) retryKeys << whatsapp.value(QStringLiteral("retryKey")).toString();
        for (const QString& retryKey : retryKeys) {
            // Retrying stops at the first success, or at an empty key, which leaves the later keys
            // unused.
            if (finish.ResultType == EResultType::astsuccess || retryKey.isEmpty()) break;
            finish = client.BackupFinishWhatsapp(true, retryKey.toStdString());
            if (answers) answers->append(QString::fromStdString(finish.ResultString));
        }
        // The connection goes down before any late key, which is sent on a new connection by
        // retryWhatsAppKey.
        buffered->close();
        const QJsonObject late = whatsapp.value(QStringLiteral("lateKey")).toObject();
        if (finish.ResultType != EResultType::astsuccess && !late.isEmpty()) {
            // The user types the key meanwhile.
            std::this_thread::sleep_for(std::chrono::seconds(late.value(QStringLiteral("afterSeconds")).toInt()));
            const QString again = retryWhatsAppKey(portAddon, whatsapp, late.value(QStringLiteral("key")).toString(),
                                                   late.value(QStringLiteral("handshake")).toBool());
            if (answers) answers->append(again);
            // The late attempt's result replaces the earlier refusal as the method's result.
            return again;
        }
        if (finish.ResultType != EResultType::astsuccess)
            return QString::fromStdString(finish.ResultString);
        return {};
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

QString SimulatedPhone::retryWhatsAppKey(int portAddon, const QJsonObject& whatsapp, const QString& key,
                                         bool handshake) const {
    try {
        Connection connection = connectTo(ports_, portAddon);
        if (handshake) {
            const SResult hello = connection.client->SendADeviceInfo(handshakeEntries(whatsapp), true);
            // Here the handshake must succeed outright. Unlike shakeHandsAndStart, "error, go on"
            // counts as a refusal.
            if (hello.ResultType != EResultType::astsuccess)
                return QStringLiteral("handshake refused: ") + QString::fromStdString(hello.ResultString);
        }
        // Only the finish call is sent, with the new key; no start or files precede it on this
        // connection.
        const SResult finish = connection.client->BackupFinishWhatsapp(true, key.toStdString());
        connection.buffered->close();
        return finish.ResultType == EResultType::astsuccess ? QString()
                                                            : QString::fromStdString(finish.ResultString);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}
