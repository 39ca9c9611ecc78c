/*
 * Parses dotted version texts into three numbers and picks the running system's version from three
 * readings. Each dot-separated part is read by a strtol-like scanner. readMacOSVersion takes its
 * readings from a test-installed function when one is set, else from Qt and an os-release file,
 * and chooses among them by major number. That function, guarded by a mutex, is the only shared
 * state.
 */
#include "platform/VersionString.h"

#include <QFile>
#include <QOperatingSystemVersion>
#include <QStringList>
#include <QSysInfo>

#include <algorithm>
#include <limits>
#include <mutex>

namespace {

// The integer at the start of a part, as C's strtol reads it: blanks, an optional sign,
// digits up to the first other character. Saturates instead of overflowing.
qint64 leadingInteger(const QString& part) {
    qsizetype i = 0;
    while (i < part.size() && (part.at(i) == u' ' || part.at(i) == u'\t' || part.at(i) == u'\n' ||
                               part.at(i) == u'\r' || part.at(i) == u'\v' || part.at(i) == u'\f'))
        ++i;
    bool negative = false;
    if (i < part.size() && (part.at(i) == u'+' || part.at(i) == u'-')) {
        negative = part.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < part.size() && part.at(i) >= u'0' && part.at(i) <= u'9'; ++i) {
        const int digit = part.at(i).unicode() - u'0';
        // The guard keeps value * 10 + digit within qint64. Once the value would pass the maximum,
        // it stays at the maximum and later digits are ignored.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            value = std::numeric_limits<qint64>::max();
            break;
        }
        value = value * 10 + digit;
    }
    // For " -12abc" the blank is skipped, the sign is noted, 12 is read and "abc" is ignored,
    // giving -12; a saturated value is negated the same way.
    return negative ? -value : value;
}

std::mutex& seamMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<SystemVersionReadings()>& seam() {
    static std::function<SystemVersionReadings()> readings;
    return readings;
}

// "VERSION_ID" of an os-release file, its value unquoted; empty when absent.
QString osReleaseVersion(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // os-release files are a few hundred bytes; a bound keeps a strange file from being read whole.
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    for (const QByteArray& line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith("VERSION_ID=")) continue;
        // Eleven is the length of "VERSION_ID=". Matching single or double quotes are stripped, so
        // VERSION_ID="22.04" gives 22.04.
        QByteArray value = trimmed.mid(11);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return QString::fromUtf8(value);
    }
    return {};
}

}  // namespace

bool parseVersionString(const QString& text, qint64& major, qint64& minor, qint64& patch) {
    major = minor = patch = 0;
    if (text.isEmpty()) return false;
    // "2.21.10" gives 2, 21 and 10. "17.4" leaves patch at 0. In "1..3" the empty middle part
    // leaves minor at 0.
    const QStringList parts = text.split(u'.');
    if (!parts.isEmpty() && !parts.at(0).isEmpty()) major = leadingInteger(parts.at(0));
    if (parts.size() > 1 && !parts.at(1).isEmpty()) minor = leadingInteger(parts.at(1));
    if (parts.size() > 2 && !parts.at(2).isEmpty()) patch = leadingInteger(parts.at(2));
    return true;
}

VersionTriple parseVersionString(const QString& text) {
    VersionTriple version;
    parseVersionString(text, version.major, version.minor, version.patch);
    return version;
}

VersionTriple chooseSystemVersion(const SystemVersionReadings& readings) {
    // Example: A with major 14 and B with major 14 tie, so B is kept; a C with major 22 then
    // replaces it. Minor and patch never take part.
    VersionTriple chosen = readings.a.major > readings.b.major ? readings.a : readings.b;
    if (readings.c.major > chosen.major) chosen = readings.c;
    return chosen;
}

SystemVersionReadings readSystemVersionReadings() {
    SystemVersionReadings readings;
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    // Qt gives -1 for a part it does not know.
    readings.a = {std::max(0, os.majorVersion()), std::max(0, os.minorVersion()),
                  std::max(0, os.microVersion())};

    // "Name 22.04.3 LTS" gives its first dotted word, which parses to 22, 4, 3, since "04" reads
    // as 4.
    const QStringList words = QSysInfo::prettyProductName().split(u' ');
    for (const QString& word : words) {
        if (word.contains(u'.')) {
            readings.b = parseVersionString(word);
            break;
        }
    }

    // /etc/os-release wins whenever it exists, even without a VERSION_ID. Only a missing file
    // moves on to the second path.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        if (!QFile::exists(QLatin1String(path))) continue;
        readings.c = parseVersionString(osReleaseVersion(QLatin1String(path)));
        break;
    }
    return readings;
}

VersionTriple readMacOSVersion() {
    // The function is copied under the lock and called after the lock is released, so a slow test
    // function never holds the mutex.
    std::function<SystemVersionReadings()> replaced;
    {
        std::lock_guard lock(seamMutex());
        replaced = seam();
    }
    return chooseSystemVersion(replaced ? replaced() : readSystemVersionReadings());
}

void readMacOSVersion(qint64& major, qint64& minor, qint64& patch) {
    const VersionTriple version = readMacOSVersion();
    major = version.major;
    minor = version.minor;
    patch = version.patch;
}

void setSystemVersionReadingsForTesting(std::function<SystemVersionReadings()> readings) {
    std::lock_guard lock(seamMutex());
    seam() = std::move(readings);
}
