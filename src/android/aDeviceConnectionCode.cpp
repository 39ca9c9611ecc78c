/*
 * Implements the connection-code scramble: a replaceable clock gives the time digit, encodeOctet
 * picks a range from octet and digit, and decode finds the range holding a code and undoes it. The
 * clock is shared process state behind its own mutex, so a test may install one while the servers
 * read it.
 */
#include "android/aDeviceConnectionCode.h"

#include "platform/Dispatch.h"

#include <QDateTime>
#include <QHostAddress>
#include <QStringList>

#include <mutex>

const aDeviceConnectionCode::Range aDeviceConnectionCode::kRanges[kRangeCount] = {
    {117, 399, 117, 3},
    {420, 693, 420, 2},
    {731, 995, 731, 1},
};

namespace {

std::mutex g_clockMutex;
aDeviceConnectionCode::Clock g_clock;

qint64 now() {
    std::lock_guard lock(g_clockMutex);
    return g_clock ? g_clock() : QDateTime::currentSecsSinceEpoch();
}

}  // namespace

void aDeviceConnectionCode::setClock(Clock clock) {
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

// Example: 1700001234 seconds gives 1700001 % 10 = 1.
int aDeviceConnectionCode::timeDigitAt(qint64 seconds) { return int((seconds / 1000) % 10); }

int aDeviceConnectionCode::timeDigit() {
    int digit = 0;
    Dispatch::mainSync([&] { digit = timeDigitAt(now()); });
    return digit;
}

qint64 aDeviceConnectionCode::decode(qint64 code, int digit) {
    if (code <= 0) return -1;
    for (const Range& range : kRanges) {
        if (code < range.low || code > range.high) continue;
        // Example: code 500 with digit 7 lies in range 1, so octet = 500 - 420 - 14 = 66.
        const qint64 octet = code - range.offset - qint64(range.factor) * digit;
        return octet >= 0 && octet <= 255 ? octet : -1;
    }
    return -1;
}

qint64 aDeviceConnectionCode::DecryptIP(const QString& group) {
    // The text's integer value; anything that is not a number counts as 0, which is invalid.
    bool ok = false;
    const qint64 code = group.trimmed().toLongLong(&ok);
    // Unparsable text and a literal 0 both end here; a negative code is turned away by decode.
    if (!ok || code == 0) return -1;
    return decode(code, timeDigit());
}

qint64 aDeviceConnectionCode::encodeOctet(int octet, int digit) {
    if (octet < 0 || octet > 255 || digit < 0 || digit > 9) return -1;
    // The largest codes reach each range's high bound exactly: 255 + 117 + 27 = 399, 255 + 420 +
    // 18 = 693, 255 + 731 + 9 = 995. So every valid octet and digit gives a code inside its range.
    const Range& range = kRanges[(octet + digit) % kRangeCount];
    return octet + range.offset + qint64(range.factor) * digit;
}

QString aDeviceConnectionCode::encodeAddress(const QString& ipv4, int digit) {
    bool isIPv4 = false;
    const quint32 address = QHostAddress(ipv4).toIPv4Address(&isIPv4);
    if (!isIPv4) return {};
    QStringList groups;
    for (int shift = 24; shift >= 0; shift -= 8)
        groups << QString::number(encodeOctet(int((address >> shift) & 0xff), digit));
    return groups.join(u' ');
}
