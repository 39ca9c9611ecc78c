#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// The connection code that the phone app shows and the user types into the connection guide:
// four groups of three digits, one per octet of the phone's IPv4 address. Each octet is
// scrambled with one decimal digit of the current time so that a code read off a screen goes
// stale; the phone app encodes with encodeOctet, the guide decodes with DecryptIP.
//
// The scramble (shared with the phone app, which must not change it on its own):
//   time digit d = the thousands digit of the seconds since 1970, (t / 1000) % 10; it changes
//                  every 16 minutes 40 seconds, long enough to read and type a code;
//   three disjoint ranges of three-digit codes, each with an offset and a factor of d:
//       range 0: 117 .. 399, offset 117, factor 3
//       range 1: 420 .. 693, offset 420, factor 2
//       range 2: 731 .. 995, offset 731, factor 1
//   code = octet + offset + factor * d, in the range numbered (octet + d) % 3;
//   octet = code - offset - factor * d of the range holding the code.
// A code of 0 (empty or not a number), outside every range, or one that gives no octet from 0
// to 255 is invalid (-1).
class aDeviceConnectionCode {
public:
    struct Range {
        int low;
        int high;
        int offset;
        int factor;
    };
    static constexpr int kRangeCount = 3;
    static const Range kRanges[kRangeCount];

    // Seconds since 1970; the default reads the system clock. Tests install a fixed clock.
    using Clock = std::function<qint64()>;
    static void setClock(Clock clock);
    // The time digit now. Read on the main thread (a synchronous call onto it from elsewhere).
    static int timeDigit();
    static int timeDigitAt(qint64 secondsSince1970);

    // The octet of one typed group, or -1.
    static qint64 DecryptIP(const QString& group);
    static qint64 decode(qint64 code, int digit);
    // The phone app's side: the code of an octet (0-255) for a time digit; -1 for a bad octet.
    static qint64 encodeOctet(int octet, int digit);
    // "192.168.1.20" -> four codes "ddd ddd ddd ddd"; empty for an address that is not IPv4.
    static QString encodeAddress(const QString& ipv4, int digit);
};
