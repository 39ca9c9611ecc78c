// What peers of the phone link can make the program do, measured over loopback (each host a
// loopback address of its own, the phone 127.0.0.1):
//  - memory: connections of the accepted phone each send one large SendFile at the same time;
//    the growth of the program's peak resident memory is printed beside the bare baseline of
//    one such message alone (the phone's messages share one account, so they should match);
//  - time: a host guessing phone identities sends wrong handshakes one after the other on one
//    connection; the time they take is printed beside the same handshakes unpaced (the bare
//    baseline) and the pacing's schedule, with the schedule's total for 300 wrong ones;
//  - many hosts: H hosts guess at once for S seconds, each sending its next handshake when the
//    last is answered, spread over the four servers, the accepted phone's identity sent as the
//    400th guess while the link is ready for a phone; the handshakes looked at, and what became
//    of the phone's identity, beside the same unpaced;
//  - pile-up: the accepted phone's whole transfer, three times, while P hosts each keep C
//    connections open with a handshake whose answer they never read, beside the same transfers
//    with no other host.
//
//   bench_link_peer [--connections N] [--megabytes M] [--guesses G] [--hosts H] [--seconds S]
//                   [--pileup-hosts P] [--pileup-connections C]
#include "TransferTestRig.h"

#include "android/LinkHandshakeThrottle.h"
#include "android/LinkPhoneAcceptance.h"
#include "android/ThriftBackupMessages.h"
#include "android/ThriftLinkConfiguration.h"
#include "model/commonController.h"
#include "platform/CommandLineCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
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

// Milliseconds `count` wrong handshakes of a host that is not the phone take one after the other
// on one connection.
qint64 guessing(Link& link, int count) {
    qint64 elapsedMs = 0;
    runPhone([&] {
        auto guesser = clientFrom("127.0.0.2", link, AndroidThriftController::SocketBinary);
        if (!guesser) return;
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
        now = throttle.book(QStringLiteral("guesser"), LinkHandshakeThrottle::Pace::WithCrowd, now)
                  .value_or(now);
        throttle.report(QStringLiteral("guesser"), false, now);
    }
    return std::chrono::duration<double>(now - Clock::time_point{}).count();
}

const LinkHandshakeThrottle::Settings kUnpaced{std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                               std::chrono::milliseconds(0), std::chrono::seconds(10)};

QString madeDataStore(const QString& path) {
    QDir().mkpath(path + QStringLiteral("device"));
    return path;
}

// A link of its own in a data folder of its own, its phone accepted ahead.
struct BenchLink {
    explicit BenchLink(const QString& dataStore) : link(madeDataStore(dataStore)) {
        link.controller->phoneAcceptance().accept(LinkPhoneAcceptance::identityOf(kPhone));
    }
    Link link;
};

struct Guessing {
    int sent = 0;
    quint64 heard = 0;
    double seconds = 0;
    int phonesGuess = -1;  // the answer's result type; -2 closed, -1 never sent
    double phonesGuessAfter = 0;
};

// `hosts` hosts (127.0.0.2 onwards, 253 at most) guessing at once for `seconds`, spread over the
// four servers, the phone's identity sent as the 400th guess while the link is ready for a phone.
Guessing manyHosts(const QString& dataStore, int hosts, int seconds,
                   const LinkHandshakeThrottle::Settings& pace) {
    BenchLink bench(dataStore);
    Link& link = bench.link;
    link.controller->handshakeThrottle().setSettings(pace);
    commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), 1);
    LinkHandshakeThrottle& throttle = link.controller->handshakeThrottle();
    const AndroidThriftController::Server servers[] = {
        AndroidThriftController::SocketBinary, AndroidThriftController::SocketCompact,
        AndroidThriftController::HttpBinary, AndroidThriftController::HttpCompact};
    std::atomic<int> sent{0};
    std::atomic<int> phonesGuess{-1};
    std::atomic<qint64> phonesGuessAfter{0};
    std::atomic<bool> stop{false};
    QElapsedTimer elapsed;
    elapsed.start();
    const quint64 heardBefore = throttle.letThrough();
    std::vector<std::thread> guessers;
    for (int host = 0; host < hosts; ++host) {
        guessers.emplace_back(
            [&, address = "127.0.0." + std::to_string(2 + host), server = servers[host % 4]] {
                std::unique_ptr<ThriftBackupClient> client;
                while (!stop.load()) {
                    if (!client) client = clientFrom(address, link, server);
                    if (!client) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        continue;
                    }
                    const int n = ++sent;
                    QMap<QString, QString> guess = kPhone;
                    if (n != 400) guess[QStringLiteral("SERIAL")] = QString::number(n);
                    try {
                        const SResult answer = client->SendADeviceInfo(entriesOf(guess), true);
                        if (n == 400) phonesGuess.store(int(answer.ResultType));
                    } catch (const std::exception&) {
                        if (n == 400) phonesGuess.store(-2);
                        client.reset();
                    }
                    if (n == 400) phonesGuessAfter.store(elapsed.elapsed());
                }
            });
    }
    LinkTest::waitUntil([&] { return elapsed.elapsed() >= seconds * 1000; },
                        std::chrono::seconds(seconds + 5));
    stop.store(true);
    for (auto& guesser : guessers) guesser.join();
    Guessing result;
    result.sent = sent.load();
    result.heard = throttle.letThrough() - heardBefore;
    result.seconds = double(elapsed.elapsed()) / 1000.0;
    result.phonesGuess = phonesGuess.load();
    result.phonesGuessAfter = double(phonesGuessAfter.load()) / 1000.0;
    commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), QVariant());
    return result;
}

const char* fateOf(int resultType) {
    if (resultType == int(EResultType::astsuccess)) return "ACCEPTED";
    if (resultType == -2) return "its connection closed";
    if (resultType == -1) return "never sent";
    return "refused";
}

TableRows smsRows(int first, int count) {
    TableRows rows;
    for (int i = 0; i < count; ++i) {
        STableCell id(0, 0, 1, "_id");
        id.DataInt = first + i + 1;
        STableCell body(1, 0, 3, "body");
        body.DataString = "Message number " + std::to_string(first + i);
        rows[i] = TableRow{{0, id}, {1, body}};
    }
    return rows;
}

// Seconds of each of three whole transfers of the phone (handshake, `batches` of 100 rows,
// finish, the window given back), with `pileUpHosts` hosts of `perHost` connections each at it
// meanwhile; 0 for a transfer that failed.
std::vector<double> transfersUnderPileUp(const QString& dataStore, int pileUpHosts, int perHost,
                                         int batches) {
    BenchLink bench(dataStore);
    Link& link = bench.link;
    const int port = link.phonePort();
    const auto transfer = [&] {
        bool ok = false;
        QElapsedTimer elapsed;
        elapsed.start();
        runPhone([&] {
            auto phone = connectPhone(port);
            ok = phone->SendADeviceInfo(entriesOf(kPhone), true).ResultType == EResultType::astsuccess &&
                 phone->BackupStart(batches * 100).ResultType == EResultType::astsuccess &&
                 phone->SendTableStart2(ETableType::ett_m_sms, false).ResultType == EResultType::astsuccess;
            for (int b = 0; ok && b < batches; ++b)
                ok = phone->SendTableRows(smsRows(b * 100, 100)).ResultType == EResultType::astsuccess;
            ok = ok && phone->BackupFinish(true).ResultType == EResultType::astsuccess;
        });
        ok =
            ok && LinkTest::waitUntil([&] { return !link.host->dontClick.load(); }, std::chrono::seconds(30));
        return ok ? double(elapsed.nsecsElapsed()) / 1e9 : 0.0;
    };
    // The phone has been here before: the link knows its address.
    if (transfer() <= 0) return {};
    std::unique_ptr<PileUp> pileUp;
    if (pileUpHosts > 0) {
        pileUp = std::make_unique<PileUp>(port, 2, pileUpHosts, perHost);
        LinkTest::waitUntil([&] { return pileUp->opened() >= pileUpHosts * perHost; },
                            std::chrono::seconds(30));
    }
    std::vector<double> seconds;
    for (int i = 0; i < 3; ++i) seconds.push_back(transfer());
    return seconds;
}

QString listed(const std::vector<double>& seconds) {
    QStringList parts;
    for (const double s : seconds)
        parts << (s > 0 ? QString::number(s, 'f', 3) + QStringLiteral(" s") : QStringLiteral("FAILED"));
    return parts.isEmpty() ? QStringLiteral("FAILED") : parts.join(QStringLiteral(", "));
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(
        "usage: bench_link_peer [--connections N] [--megabytes M] [--guesses G] [--hosts H] [--seconds S]\n"
        "                       [--pileup-hosts P] [--pileup-connections C]\n"
        "  peak memory of N parallel SendFile messages of M MiB from the phone (default 8 and 120)\n"
        "  beside one alone; the time of G wrong handshakes from one host (default 20); H hosts\n"
        "  guessing for S seconds (default 200 and 20, at most 253 hosts); the phone's transfers\n"
        "  while P hosts keep C handshakes each unread (default 32 and 20)\n",
        {{"--connections", true},
         {"--megabytes", true},
         {"--guesses", true},
         {"--hosts", true},
         {"--seconds", true},
         {"--pileup-hosts", true},
         {"--pileup-connections", true}});
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    QCoreApplication app(argc, argv);
    int connections = 8;
    int megabytes = 120;
    int guesses = 20;
    int hosts = 200;
    int seconds = 20;
    int pileUpHosts = 32;
    int pileUpConnections = 20;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--connections")) connections = args[i + 1].toInt();
        if (args[i] == QLatin1String("--megabytes")) megabytes = args[i + 1].toInt();
        if (args[i] == QLatin1String("--guesses")) guesses = args[i + 1].toInt();
        if (args[i] == QLatin1String("--hosts")) hosts = args[i + 1].toInt();
        if (args[i] == QLatin1String("--seconds")) seconds = args[i + 1].toInt();
        if (args[i] == QLatin1String("--pileup-hosts")) pileUpHosts = args[i + 1].toInt();
        if (args[i] == QLatin1String("--pileup-connections")) pileUpConnections = args[i + 1].toInt();
    }
    if (connections <= 0 || megabytes <= 0 || megabytes > 127 || guesses <= 0 || hosts <= 0 || hosts > 253 ||
        seconds <= 0 || pileUpHosts <= 0 || pileUpHosts > 253 || pileUpConnections <= 0)
        return 2;
    // Hundreds of connections, both of their ends in this process.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 16384);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    QTemporaryDir temp;
    if (!temp.isValid()) return 2;
    // Options of its own: accepting the bench's phone must not touch the user's.
    qputenv("XDG_CONFIG_HOME", temp.filePath(QStringLiteral("config")).toUtf8());
    const QString dataStore = temp.filePath(QStringLiteral("link/"));

    {
        BenchLink bench(dataStore);
        Link& link = bench.link;
        auto transfer = std::make_shared<LinkTest::RecordingTransfer>();
        link.controller->setTransfer(transfer);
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
        std::fflush(stdout);
        phone.reset();

        commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), 1);
        // Paced first: the host starts with no wrong handshakes behind it.
        const qint64 paced = guessing(link, guesses);
        link.controller->handshakeThrottle().setSettings(kUnpaced);
        const qint64 bare = guessing(link, guesses);
        commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), QVariant());
        std::printf(
            "time: %d wrong handshakes from one host: %.2f s paced (schedule %.2f s); baseline unpaced: "
            "%.3f s\n",
            guesses, double(paced) / 1000.0, scheduleSeconds(guesses), double(bare) / 1000.0);
        std::printf("schedule: 300 wrong handshakes from one host take %.0f s\n", scheduleSeconds(300));
        std::fflush(stdout);
    }

    LinkHandshakeThrottle::Settings perHostOnly = LinkHandshakeThrottle::kDefaults;
    perHostOnly.crowdInterval = std::chrono::milliseconds(0);
    const struct {
        const char* name;
        LinkHandshakeThrottle::Settings pace;
    } paces[] = {{"paced", LinkHandshakeThrottle::kDefaults},
                 {"each host on its own only", perHostOnly},
                 {"baseline unpaced", kUnpaced}};
    for (const auto& [name, pace] : paces) {
        const Guessing run =
            manyHosts(temp.filePath(QString::fromLatin1(name).replace(u' ', u'-')), hosts, seconds, pace);
        std::printf(
            "many hosts, %s: %d hosts guessing for %.1f s: %d sent, %llu looked at (%.1f a second), the "
            "phone's identity as the 400th guess %s after %.2f s\n",
            name, hosts, run.seconds, run.sent, static_cast<unsigned long long>(run.heard),
            double(run.heard) / run.seconds, fateOf(run.phonesGuess), run.phonesGuessAfter);
        std::fflush(stdout);
    }

    const auto alone = transfersUnderPileUp(temp.filePath(QStringLiteral("alone/")), 0, 0, 20);
    const auto piledUp =
        transfersUnderPileUp(temp.filePath(QStringLiteral("pileup/")), pileUpHosts, pileUpConnections, 20);
    std::printf(
        "pile-up: the phone's transfers (2,000 rows each) while %d hosts keep %d handshakes each: %s; "
        "baseline with no other host: %s\n",
        pileUpHosts, pileUpConnections, qPrintable(listed(piledUp)), qPrintable(listed(alone)));
    return 0;
}
