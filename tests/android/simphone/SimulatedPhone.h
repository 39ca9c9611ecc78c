#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// A phone running the companion app, simulated for tests and for watching a transfer by hand:
// it finds the program (its own discovery datagram, or the program's server-online datagram
// after the user typed the phone's connection code), shakes hands and sends a transfer given
// as a small JSON description:
//   {"device": {"DEVICENAME": "...", "BUILDBRAND": "...", ...},       handshake entries
//    "tables": [{"type": 8, "rows": [{"_id": 1, "address": "+1555"}]},  table type, rows
//               {"type": 3, "rows": [...]}, {"type": 1, "rows": [...]}],
//    "files": [{"uri": "content://mms/part/12", "text": "..."}],       or "base64"
//    "rowsPerCall": 500,                                           optional
//    "goOnAfterRefusal": true}                                     optional
// Integers become integer cells, other numbers real cells, text text cells. Without "device"
// the phone introduces itself with defaultDevice(). A table's rows go in one SendTableRows call,
// or with "rowsPerCall" in calls of that many rows, each told as a step "SendTableRows N" (the
// rows sent with it, counted from the table's first). With "goOnAfterRefusal" the phone goes on
// through its tables, files and finish after the program refused its start, as a phone app that
// does not look at the start's answer would, and tells each answer as a step ("  answered CODE
// TEXT"), so that what the program answers after a refusal can be watched.
// Like the real app, the phone retries its handshake when the program has not accepted it yet
// (the user answers the new-device alert meanwhile), for up to retryWindowMs (a minute unless
// set: a test answers the alert only after its other steps, which a busy machine slows).
// Threads: every operation blocks; run it off the program's main thread.
class SimulatedPhone {
public:
    struct Ports {
        QString programHost = QStringLiteral("127.0.0.1");
        int tcpBase = 60000;
        int programUdpPort = 60257;  // where the program listens for the phone's datagram
        int phoneUdpPort = 60256;    // where the phone listens for the program's
    };

    static std::optional<QJsonObject> loadDescription(const QString& path, QString* error = nullptr);
    // The connection code the phone shows for its address now ("ddd ddd ddd ddd").
    static QString connectionCode(const QString& phoneAddress, qint64 secondsSince1970);

    explicit SimulatedPhone(Ports ports) : ports_(std::move(ports)) {}

    // The handshake entries of a description's "device" (defaultDevice() when it has none),
    // without "Version" and "CLIENTVERSION": what the program knows the phone by.
    static QMap<QString, QString> deviceInfo(const QJsonObject& description);
    static QJsonObject defaultDevice();
    void setRetryWindowMs(int ms) { retryWindowMs_ = ms; }

    // The phone's discovery datagram to the program.
    bool announce(qint32 processID = 4242) const;
    // Waits for the program's server-online datagram; its port offset, or -1 on timeout.
    // `listening` is called once the phone's datagram port is bound.
    int waitForServerOnline(int timeoutMs, const std::function<void()>& listening = {}) const;
    // Announces itself every quarter of a second until the program answers, `attempts` times at
    // most (the default: a minute, as a loaded machine starts a window slowly); the offset, or -1.
    int findServer(int attempts = 240) const;
    // Handshake and transfer on the binary socket server of that offset. Returns the empty
    // text on success, else what went wrong. `step` is told each step's name before its call;
    // `answered` each call's name with the program's answer once it came: true for success. The
    // phone goes on after an answer of error, as the app does; a call that got no answer (the
    // connection went) ends the transfer.
    QString transfer(int portAddon, const QJsonObject& description,
                     const std::function<void(const QString&)>& step = {},
                     const std::function<void(const QString& step, bool success)>& answered = {}) const;
    // A WhatsApp or WhatsApp Business backup after the handshake:
    //   {"source": 2 (WhatsApp) or 3 (Business), "key": "<64 hexadecimal digits>",
    //    "database": "msgstore.db.crypt15",
    //    "files": [{"path": "WhatsApp/Databases/msgstore.db.krypt15", "base64": "..."}],
    //    "retryKey": "<64 digits>", "retryKeys": [...],                optional
    //    "lateKey": {"key": "<64 digits>", "afterSeconds": 45, "handshake": false}}  optional
    // The files go in chunks; the finish call carries no retry key, and while the program
    // refuses it and retry keys are left (those of "retryKeys", then "retryKey"), the phone
    // finishes once more with the next one. Refused still, with a "lateKey", the phone puts
    // its connection down, waits, and sends that key as retryWhatsAppKey does.
    // Returns the empty text on success, else the program's last answer. `answers` gets the
    // text of every finish call; `step` is told "BackupStartWhatsapp", each chunk
    // ("SendFileChunk2 PATH I/N") and "BackupFinishWhatsapp" before it is sent.
    // The phone introduces itself with whatsapp's "device", else defaultDevice().
    QString transferWhatsApp(int portAddon, const QJsonObject& whatsapp, QStringList* answers = nullptr,
                             const std::function<void(const QString&)>& step = {}) const;
    // The user typed another key after the program refused the backup: the phone finishes the
    // backup again with it on a new connection, shaking hands first (as whatsapp's "device")
    // when `handshake`. Returns the empty text on success, else the program's answer.
    QString retryWhatsAppKey(int portAddon, const QJsonObject& whatsapp, const QString& key,
                             bool handshake) const;

private:
    Ports ports_;
    int retryWindowMs_ = 60000;
};
