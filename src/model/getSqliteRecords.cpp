/*
 * Maps the file and hands its bytes to the carver, then drives the scan with two callbacks. Each
 * page offset becomes a progress position on the file-length scale, and the router's flag, true
 * when non-zero, is the answer given back to the carver. Each carved row is turned into JSON and
 * posted synchronously.
 */
#include "model/getSqliteRecords.h"

#include "model/MappedFile.h"
#include "model/ProgressRouter.h"
#include "model/SqliteRecordCarver.h"
#include "model/SqliteRowJson.h"
#include "platform/NotificationCenter.h"

#include <QString>

int getSqliteRecords(const char* path, quint64 section, quint64 sectionPercent, quint64 notifyType) {
    MappedFile file;
    if (!file.open(path)) return 0;
    SqliteRecordCarver carver(file.data(), file.size());
    // An unmappable or invalid file returns before the progress section is set up.
    if (!carver.valid()) return 0;

    auto& progress = ProgressRouter::sharedInstance();
    progress.setupProgressSection(section, sectionPercent, double(file.size()), notifyType);

    const QString name = QString::fromLatin1(kDeletedSqliteRecordsNotification);
    auto& center = NotificationCenter::defaultCenter();
    carver.scan(
        [&](std::uint64_t pageOffset) {
            return progress.setProgressPosAndGetFlag(section, double(pageOffset), notifyType) != 0;
        },
        [&](const CarvedRow& row) {
            const std::string json = carvedRowJson(row);
            center.post(name, QString::fromUtf8(json.data(), qsizetype(json.size())));
        });
    return 0;
}
