#pragma once

#include <QString>
#include <QSysInfo>

// The processor type and subtype of this machine as the update service knows them: the
// numbering of the other platform's host information (its CPU type and subtype codes).
struct HostProcessorInfo {
    int type = 0;
    int subtype = 0;
    bool operator==(const HostProcessorInfo&) const = default;
};

// By Qt's name of the architecture. The table (x86_64, i386, arm64, arm) lives in the .cpp
// file with the codes it maps to; any other architecture gives 0 and 0. Any thread.
HostProcessorInfo hostProcessorInfo(const QString& architecture = QSysInfo::currentCpuArchitecture());
