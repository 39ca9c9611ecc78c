// pavrondel-simphone: a simulated phone for watching a transfer in the window.
//   pavrondel-simphone DESCRIPTION.json [--discover] [--host 127.0.0.1] [--phone-address 127.0.0.1]
//                      [--tcp-base 60000] [--program-udp 60257] [--phone-udp 60256] [--wait 120]
// Without --discover it prints the connection code of --phone-address and waits for the program's
// server-online datagram (type the code into the connection guide). With --discover it announces
// itself to the program at --host first. After the messages it sends the description's "whatsapp"
// backup, or each of a list of them in turn; a description with backups and no "tables" sends
// the backups alone.
#include "SimulatedPhone.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    SimulatedPhone::Ports ports;
    QString description;
    QString phoneAddress = QStringLiteral("127.0.0.1");
    bool discover = false;
    int waitSeconds = 120;
    auto takeValue = [&](int& i) { return i + 1 < args.size() ? args[++i] : QString(); };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--discover")) discover = true;
        else if (a == QLatin1String("--host")) ports.programHost = takeValue(i);
        else if (a == QLatin1String("--phone-address")) phoneAddress = takeValue(i);
        else if (a == QLatin1String("--tcp-base")) ports.tcpBase = takeValue(i).toInt();
        else if (a == QLatin1String("--program-udp")) ports.programUdpPort = takeValue(i).toInt();
        else if (a == QLatin1String("--phone-udp")) ports.phoneUdpPort = takeValue(i).toInt();
        else if (a == QLatin1String("--wait")) waitSeconds = takeValue(i).toInt();
        else description = a;
    }
    QString error;
    const auto json = SimulatedPhone::loadDescription(description, &error);
    if (!json) {
        std::fprintf(stderr, "cannot read the description %s: %s\n", qPrintable(description), qPrintable(error));
        return 2;
    }
    SimulatedPhone phone(ports);
    if (!discover)
        std::printf("Connection code: %s\n",
                    qPrintable(SimulatedPhone::connectionCode(phoneAddress, QDateTime::currentSecsSinceEpoch())));
    std::fflush(stdout);
    // The announcement goes once the phone listens: the program answers it at once.
    const int addon = phone.waitForServerOnline(waitSeconds * 1000, [&] {
        if (discover) phone.announce();
    });
    if (addon < 0) {
        std::fprintf(stderr, "no server-online datagram from the program\n");
        return 1;
    }
    std::printf("Program found, port offset %d\n", addon);
    // WhatsApp backups after the messages, when the description has one or a list of them
    // (see SimulatedPhone.h); each may wait "waitSeconds" before it is sent.
    const QJsonValue whatsapp = json->value(QStringLiteral("whatsapp"));
    const QJsonArray backups = whatsapp.isArray() ? whatsapp.toArray()
                                                  : (whatsapp.isObject() ? QJsonArray{whatsapp} : QJsonArray{});
    // A phone whose user sends only WhatsApp has no messages transfer.
    if (json->contains(QStringLiteral("tables")) || backups.isEmpty()) {
        const QString result = phone.transfer(addon, *json, [](const QString& step) {
            std::printf("%s\n", qPrintable(step));
            std::fflush(stdout);
        });
        if (!result.isEmpty()) {
            std::fprintf(stderr, "transfer failed: %s\n", qPrintable(result));
            return 1;
        }
        std::printf("Transfer done\n");
    }
    int status = 0;
    for (const QJsonValue& value : backups) {
        // The same phone introduces itself the same way before its backup.
        QJsonObject backup = value.toObject();
        if (!backup.contains(QStringLiteral("device")) && json->contains(QStringLiteral("device")))
            backup.insert(QStringLiteral("device"), json->value(QStringLiteral("device")));
        std::this_thread::sleep_for(std::chrono::seconds(backup.value(QStringLiteral("waitSeconds")).toInt()));
        QStringList answers;
        QString result = phone.transferWhatsApp(addon, backup, &answers);
        // The window reads the messages first: the user taps Retry until it is free.
        for (int retry = 0; retry < 20 && result.endsWith(QLatin1String("Reading Device in Progress")); ++retry) {
            std::printf("The program is busy, retrying the WhatsApp backup\n");
            std::fflush(stdout);
            QThread::msleep(500);
            answers.clear();
            result = phone.transferWhatsApp(addon, backup, &answers);
        }
        for (const QString& answer : answers)
            std::printf("BackupFinishWhatsapp: %s\n", answer.isEmpty() ? "success" : qPrintable(answer));
        std::fflush(stdout);
        status = result.isEmpty() ? 0 : 1;
        if (!result.isEmpty()) std::fprintf(stderr, "WhatsApp transfer failed: %s\n", qPrintable(result));
        else std::printf("WhatsApp transfer done\n");
    }
    return status;
}
