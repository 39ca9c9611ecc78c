#pragma once

#include "panels/AndroidDeviceFacts.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <mutex>
#include <optional>

class HistoryListHost;

// The program's two small property-list files:
// - the archive history "history.bwsh" in the data folder: archive path ->
//   {"filepath", "alias", "createdate", "modifydate"}; main thread only;
// - the device description "device.pkrv.info" in the selected source's working folder,
//   written just before an archive is made from that folder and read back from an opened
//   archive. Its readers and writers run on workers; the folder (and the ignore-MMS
//   checkbox) are fetched from the main thread synchronously.
// Both are written to a temporary file and renamed into place; both encodings are read.
class historyModelMorvax {
public:
    static constexpr const char* kHistoryFileName = "history.bwsh";
    static constexpr const char* kDeviceInfoFileName = "device.pkrv.info";
    // The device description's list of every message source an archive of several holds
    // (decimal texts, ascending); "messagesource" still names one of them for older readers.
    static constexpr const char* kMessageSourcesKey = "messagesources";

    // `dataStorePath` ends in "/"; by default the data folder.
    explicit historyModelMorvax(const QString& dataStorePath = QString());

    // The main window controller; not owned. Without one the data folder stands in for
    // the working folder and the ignore-MMS checkbox counts as off.
    void setHost(HistoryListHost* host) { host_ = host; }
    QString dataStorePath() const { return dataStorePath_; }

    // Loads the history and drops the entries whose file or folder is gone. Always true.
    bool readHistory();
    const QVariantMap& history() const { return history_; }
    // Adds the path when it has no entry yet and writes the file; false (and nothing
    // changed) when it already has one, so reopening an archive keeps its place.
    bool addToHistory(const QString& path, const QString& alias, const QDateTime& date);
    void delFromHistory(const QString& path);
    // Replaces the history file in one step; false when it could not be written.
    bool writeHistory();

    // Reloads the device description of the selected source's working folder.
    void readDeviceInfo();
    // The last description read (empty when none or unreadable).
    QVariantMap currentDeviceInfo() const;
    // The iPhone variant, from a backup description.
    void writeiDeviceInfo(const QVariantMap& backupDescription);
    // The Android variant, from the phone's facts and the transfer's message source.
    // `offeredSources` (one bit per source, 1 << 4 messages, 1 << 5 WhatsApp, 1 << 6 WhatsApp
    // Business) are the sources the phone's row offers: with several, all of them are listed
    // and "messagesource" names the transfer's source when it is one of them; with one,
    // "messagesource" names it and no list is written, as in every archive made before.
    void writeaDeviceInfo(const AndroidDeviceFacts& device, quint64 messageSource,
                          quint32 offeredSources = 0);
    // The Messenger variant.
    void writeFacebookInfo(quint64 messageSource);
    // The message sources a device description offers, one bit each (1 << source; 3 Messenger,
    // 4 to 6 the Android ones): those its list names when it has one; otherwise the one
    // "messagesource" names, and all three Android sources when it names none.
    static quint32 offeredSources(const QVariantMap& deviceInfo);
    // Major and minor of "ProductVersion" of the current description; false when absent.
    bool GetiOSVersion(qint64& iOSVersion, qint64& iOSVersionMinor) const;

    // Sandbox bookmarks have no meaning here: both do nothing.
    void startAccessBookmarkFile(const QUrl&) {}
    void stopAccessBookmarkFile() {}

private:
    QString historyFilePath() const;
    QString workingFolder(bool* ignoreMMS = nullptr) const;
    void writeDeviceInfo(const QList<QPair<QString, QVariant>>& ordered);

    HistoryListHost* host_ = nullptr;
    QString dataStorePath_;
    QVariantMap history_;
    mutable std::mutex deviceInfoMutex_;
    std::optional<QVariantMap> currentDeviceInfo_;
};
