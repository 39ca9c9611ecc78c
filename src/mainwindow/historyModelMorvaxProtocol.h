#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

// The history of opened archive files ("history.bwsh") and the device description of the
// archive read last. The history-list subsystem implements it; until then a stand-in serves.
// Main thread only.
class historyModelMorvaxProtocol {
public:
    virtual ~historyModelMorvaxProtocol() = default;

    // Adds the file and writes the history; false when the path is already listed.
    virtual bool addToHistory(const QString& path, const QString& fileAlias, const QDateTime& addDate) = 0;
    // Path to entry.
    virtual QMap<QString, QVariantMap> history() const = 0;
    virtual void readHistory() = 0;
    virtual void readDeviceInfo() = 0;
    // None when no description was read; empty when its file is missing.
    virtual std::optional<QVariantMap> currentDeviceInfo() const = 0;
};
