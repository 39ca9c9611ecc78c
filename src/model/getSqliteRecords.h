#pragma once

#include <QtGlobal>

// The notification each carved row is posted under; its payload is the row's carved-row
// text (a QString holding the JSON of carvedRowJson).
inline constexpr const char* kDeletedSqliteRecordsNotification = "observerDeletedSqliteRecords";

// Scans the SQLite database file at `path` (UTF-8) for table rows left in its free space
// and posts each as "observerDeletedSqliteRecords", synchronously on the calling thread,
// before the next is looked for. Progress goes to progress section `section` (share
// `sectionPercent`, maximum the file length) of bar `notifyType`, reported before each page;
// the cancel poll answering non-zero ends the scan before the next page. A file that cannot
// be mapped, is shorter than the database header or has a page size the format does not
// allow is not scanned: no progress, no rows. Always returns 0.
//
// Runs on a worker (progress reaches the main thread synchronously, so the main thread must
// not wait for it); two scans must not run at once.
int getSqliteRecords(const char* path, quint64 section, quint64 sectionPercent, quint64 notifyType);
