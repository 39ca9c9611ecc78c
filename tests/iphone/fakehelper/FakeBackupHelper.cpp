// A stand-in for the backup helper in the full-backup tests: it checks how it was started and
// the request it gets, writes what it found into the report file, then plays the script given
// in its environment, one step at a time, and waits for the program to close the request pipe.
//
// Environment: PAVRONDEL_FAKE_HELPER_SCRIPT (steps separated by ";"),
// PAVRONDEL_FAKE_HELPER_UDID (the UDID the request must name), PAVRONDEL_FAKE_HELPER_REPORT
// (the report file). Steps: "p:<percent>" a progress reply in one write; "code:<hex>" four
// bytes alone; "raw:<hex>" bytes alone; "pad:<percent>:<size>" a progress body padded to
// <size> bytes, alone; "done" the finished reply; "fail:<code>" a failure reply;
// "dq:<percent>" a "64223e0a" reply with a percentage; "die" an exit at once.
#include "iphone/fullBackupExchange.h"
#include "model/PropertyList.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <chrono>
#include <thread>

#include <unistd.h>

namespace {

void writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) ::_exit(5);
        done += n;
    }
}

// Lets the program's reading take what was written as a read of its own.
void letTheProgramRead() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

bool readExactly(int fd, char* into, qsizetype length) {
    qsizetype done = 0;
    while (done < length) {
        const ssize_t n = ::read(fd, into + done, size_t(length - done));
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

QByteArray percentBody(double percent) {
    return PropertyList::toXml(QVariantMap{{QStringLiteral("AMSBackupPercentageKey"), percent}});
}

}  // namespace

int main(int argc, char* argv[]) {
    QStringList report;
    if (argc != 5 || QByteArray(argv[1]) != "--pipe" || QByteArray(argv[2]) != "3" ||
        QByteArray(argv[3]) != "4")
        report << QStringLiteral("bad command line");
    report << QStringLiteral("folder %1").arg(QString::fromLocal8Bit(argc > 4 ? argv[4] : ""));
    // Only the two pipe ends may come from the program, beside the three standard streams.
    QStringList extra;
    for (const QString& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
        if (fd.toInt() > 4 && QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd) !=
                                  QStringLiteral("/proc/%1/fd").arg(::getpid()))
            extra << fd;
    // The listing itself holds one descriptor open.
    if (extra.size() > 1) report << QStringLiteral("inherited %1").arg(extra.join(QLatin1Char(',')));

    unsigned char prefix[4];
    if (!readExactly(3, reinterpret_cast<char*>(prefix), 4)) return 4;
    const quint32 length =
        quint32(prefix[0]) | quint32(prefix[1]) << 8 | quint32(prefix[2]) << 16 | quint32(prefix[3]) << 24;
    QByteArray text(qsizetype(length), '\0');
    if (length > 4096 || !readExactly(3, text.data(), text.size())) return 4;
    report << QStringLiteral("length %1").arg(length);
    const auto udid = fullBackupExchange::targetOfRequest(text);
    report << QStringLiteral("udid %1").arg(udid.value_or(QStringLiteral("?")));
    if (text != fullBackupExchange::requestText(qEnvironmentVariable("PAVRONDEL_FAKE_HELPER_UDID")))
        report << QStringLiteral("request differs");
    QFile file(qEnvironmentVariable("PAVRONDEL_FAKE_HELPER_REPORT"));
    if (file.open(QIODevice::WriteOnly)) file.write(report.join(QLatin1Char('\n')).toUtf8() + '\n');
    file.close();

    for (const QString& step : qEnvironmentVariable("PAVRONDEL_FAKE_HELPER_SCRIPT").split(QLatin1Char(';'))) {
        const QStringList part = step.split(QLatin1Char(':'));
        const QString kind = part.value(0);
        if (kind == QLatin1String("p")) {
            writeAll(4, fullBackupExchange::reply("f5000000",
                                                  {{"AMSBackupPercentageKey", part.value(1).toDouble()}}));
        } else if (kind == QLatin1String("code") || kind == QLatin1String("raw")) {
            writeAll(4, QByteArray::fromHex(part.value(1).toLatin1()));
        } else if (kind == QLatin1String("pad")) {
            QByteArray body = percentBody(part.value(1).toDouble());
            body.insert(body.indexOf("<dict>") + 6, QByteArray(part.value(2).toInt() - body.size(), ' '));
            writeAll(4, body);
        } else if (kind == QLatin1String("done")) {
            writeAll(4, fullBackupExchange::reply("b5000000", {}));
        } else if (kind == QLatin1String("fail")) {
            writeAll(4, fullBackupExchange::reply("e9000000", {{"errorCode", part.value(1).toInt()}}));
        } else if (kind == QLatin1String("dq")) {
            writeAll(4, QByteArray::fromHex("64223e0a") + percentBody(part.value(1).toDouble()));
        } else if (kind == QLatin1String("die")) {
            ::_exit(1);
        }
        letTheProgramRead();
    }
    // Until the program closes the request pipe (or stops this process).
    char byte;
    while (::read(3, &byte, 1) > 0) {
    }
    return 0;
}
