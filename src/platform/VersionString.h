#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// Dotted version texts ("17.4", "2.21.10", the phone's "ProductVersion", the WhatsApp client
// version) and the running system's version. Both keep no state and run on any thread.

struct VersionTriple {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;
    bool operator==(const VersionTriple&) const = default;
};

// Splits a version text at "." into three numbers, each read from the start of its part
// (leading blanks and a sign allowed, stopping at the first non-digit; no digits give 0).
// Parts beyond the third are ignored. All three are 0 and the answer is NO for an empty
// text; any other text answers YES, also when nothing in it was usable.
bool parseVersionString(const QString& text, qint64& major, qint64& minor, qint64& patch);
VersionTriple parseVersionString(const QString& text);

// The three readings of the system version. A: the process's operating-system version.
// B: the first word of the human-readable system name that holds a ".". C: the system's
// version file. A reading that cannot be made is (0, 0, 0).
struct SystemVersionReadings {
    VersionTriple a;
    VersionTriple b;
    VersionTriple c;
};

// The choice among the readings, by the major number only: A when its major is greater than
// B's, else B (a tie goes to B); then C when its major is greater than the chosen one's.
VersionTriple chooseSystemVersion(const SystemVersionReadings& readings);

// The readings of this machine: A from QOperatingSystemVersion (unknown counts as 0.0.0),
// B from QSysInfo::prettyProductName(), C from "VERSION_ID" of "/etc/os-release", else of
// "/usr/lib/os-release".
SystemVersionReadings readSystemVersionReadings();

// The running system's version, read anew at every call: the chosen reading.
void readMacOSVersion(qint64& major, qint64& minor, qint64& patch);
VersionTriple readMacOSVersion();

// Test seam: replaces the machine's readings for every caller of readMacOSVersion; none
// restores them.
void setSystemVersionReadingsForTesting(std::function<SystemVersionReadings()> readings);
