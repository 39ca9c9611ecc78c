// What one peer of the phone link can make the program do, measured over loopback:
//  - memory: connections of the accepted phone each send one large SendFile at the same time;
//    the growth of the program's peak resident memory is printed beside the bare baseline of
//    one such message alone (the phone's messages share one account, so they should match);
//  - time: a host guessing phone identities sends wrong handshakes one after the other on one
//    connection; the time they take is printed beside the same handshakes unpaced (the bare
//    baseline) and the pacing's schedule, with the schedule's total for 300 wrong ones.
//
//   bench_link_peer [--connections N] [--megabytes M] [--guesses G]
#include "TransferTestRig.h"

#include "android/LinkHandshakeThrottle.h"
#include "android/LinkPhoneAcceptance.h"
#include "android/ThriftBackupMessages.h"
#include "android/ThriftLinkConfiguration.h"
#include "model/commonController.h"
#include "platform/CommandLineCheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace TransferTestRig;

namespace {

const QMap<QString, QString> kPhone{{"MANUFACTURER", "Bench"}, {"BRAND", "bench"}, {"MODEL", "B1"}};

std::map<std::string, std::string> entriesOf(const QMap<QString, QString>& device) {
    std::map<std::string, std::string> info{{"Version", "2"}, {"CLIENTVERSION", "2800"}};
    for (auto it = device.begin(); it != device.end(); ++it)
        info[it.key().toStdString()] = it.value().toStdString();
    return info;
}

long statusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLong();
    return 0;
}

// Starts a new peak of resident memory at the present size.
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// A SendFile written straight from the shared payload: the bench's phones must not hold a copy
// each, or their memory would be measured instead of the program's.
bool sendFileFromShared(int port, const std::string& uri, const std::string& payload) {
    using namespace apache::thrift;
    auto socket = std::make_shared<transport::TSocket>("127.0.0.1", port, ThriftLinkConfiguration::shared());
    socket->setRecvTimeout(120000);
    auto buffered =
        std::make_shared<transport::TBufferedTransport>(socket, ThriftLinkConfiguration::shared());
    buffered->open();
    auto out = ThriftLinkConfiguration::binaryProtocol(buffered);
    out->writeMessageBegin("SendFile", protocol::T_CALL, 1);
    out->writeStructBegin("args");
    out->writeFieldBegin("uri", protocol::T_STRING, 1);
    out->writeString(uri);
    out->writeFieldEnd();
    out->writeFieldBegin("data", protocol::T_STRING, 2);
    out->writeBinary(payload);
    out->writeFieldEnd();
    out->writeFieldStop();
    out->writeStructEnd();
    out->writeMessageEnd();
    buffered->flush();
    std::string name;
    protocol::TMessageType type{};
    int32_t seqid = 0;
    out->readMessageBegin(name, type, seqid);
    ThriftBackup_SendFile_result result;
    result.read(out.get());
    out->readMessageEnd();
    return result.success && result.success->ResultType == EResultType::astsuccess;
}

// Peak growth in MiB while `connections` phone connections each send `payload` at once.
double peakGrowth(Link& link, int connections, const std::string& payload, int& failures) {
    const int port = link.phonePort();
    resetPeak();
    const long before = statusKiB("VmRSS:");
    std::vector<std::thread> phones;
    std::atomic<int> failed{0};
    for (int i = 0; i < connections; ++i) {
        phones.emplace_back([&, i] {
            try {
                if (!sendFileFromShared(port, "content://bench/" + std::to_string(i), payload)) ++failed;
            } catch (...) {
                ++failed;
            }
        });
    }
    for (auto& phone : phones) phone.join();
    failures = failed.load();
    return double(statusKiB("VmHWM:") - before) / 1024.0;
}

// Milliseconds `count` wrong handshakes take one after the other on one connection.
qint64 guessing(Link& link, int count) {
    qint64 elapsedMs = 0;
    runPhone([&] {
        auto guesser = connectPhone(link.phonePort());
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < count; ++i) {
            QMap<QString, QString> guess = kPhone;
            guess[QStringLiteral("SERIAL")] = QString::number(i);
            guesser->SendADeviceInfo(entriesOf(guess), true);
        }
        elapsedMs = elapsed.elapsed();
    });
    return elapsedMs;
}

double scheduleSeconds(int count) {
    using Clock = LinkHandshakeThrottle::Clock;
    LinkHandshakeThrottle throttle;
    Clock::time_point now{};
    for (int i = 0; i < count; ++i) {
        now = throttle.book(QStringLiteral("guesser"), now).value_or(now);
        throttle.report(QStringLiteral("guesser"), false, now);
    }
    return std::chrono::duration<double>(now - Clock::time_point{}).count();
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(
        "usage: bench_link_peer [--connections N] [--megabytes M] [--guesses G]\n"
        "  peak memory of N parallel SendFile messages of M MiB from the phone (default 8 and 120)\n"
        "  beside one alone, and the time of G wrong handshakes from one host (default 20)\n",
        {{"--connections", true}, {"--megabytes", true}, {"--guesses", true}});
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    QCoreApplication app(argc, argv);
    int connections = 8;
    int megabytes = 120;
    int guesses = 20;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--connections")) connections = args[i + 1].toInt();
        if (args[i] == QLatin1String("--megabytes")) megabytes = args[i + 1].toInt();
        if (args[i] == QLatin1String("--guesses")) guesses = args[i + 1].toInt();
    }
    if (connections <= 0 || megabytes <= 0 || megabytes > 127 || guesses <= 0) return 2;
    QTemporaryDir temp;
    if (!temp.isValid()) return 2;
    // Options of its own: accepting the bench's phone must not touch the user's.
    qputenv("XDG_CONFIG_HOME", temp.filePath(QStringLiteral("config")).toUtf8());
    const QString dataStore = temp.filePath(QStringLiteral("link/"));

    Link link(dataStore);
    auto transfer = std::make_shared<LinkTest::RecordingTransfer>();
    link.controller->setTransfer(transfer);
    link.controller->phoneAcceptance().accept(LinkPhoneAcceptance::identityOf(kPhone));
    auto phone = connectPhone(link.phonePort());
    SResult hello;
    runPhone([&] { hello = phone->SendADeviceInfo(entriesOf(kPhone), true); });
    if (hello.ResultType != EResultType::astsuccess) {
        std::fprintf(stderr, "the phone was not accepted\n");
        return 1;
    }
    link.controller->myADeviceCommon()->setFConnectionStatus(aDeviceCommon::kTransferRunning);

    const std::string payload(std::size_t(megabytes) << 20, 'p');
    int failures = 0;
    const double alone = peakGrowth(link, 1, payload, failures);
    int parallelFailures = 0;
    const double parallel = peakGrowth(link, connections, payload, parallelFailures);
    std::printf(
        "memory: %d parallel messages of %d MiB: peak +%.0f MiB (%d refused); baseline one alone: "
        "peak +%.0f MiB (%d refused)\n",
        connections, megabytes, parallel, parallelFailures, alone, failures);
    phone.reset();

    commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), 1);
    // Paced first: the host starts with no wrong handshakes behind it.
    const qint64 paced = guessing(link, guesses);
    link.controller->handshakeThrottle().setSettings(
        {std::chrono::milliseconds(0), std::chrono::milliseconds(0), std::chrono::milliseconds(0),
         std::chrono::seconds(10)});
    const qint64 bare = guessing(link, guesses);
    std::printf(
        "time: %d wrong handshakes from one host: %.2f s paced (schedule %.2f s); baseline unpaced: "
        "%.3f s\n",
        guesses, double(paced) / 1000.0, scheduleSeconds(guesses), double(bare) / 1000.0);
    std::printf("schedule: 300 wrong handshakes from one host take %.0f s\n", scheduleSeconds(300));
    return 0;
}
