#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// What the phone's transfers left in a data folder, byte for byte: its working databases
// "amessage.db" and "acontact.db" (with any "-wal" or "-shm" beside them) and every file below
// "device/", each by its path relative to the data folder. A test takes one after a transfer
// and compares it with what a later one, cut short, leaves.
namespace PhoneDataSnapshot {

using Files = QMap<QString, QByteArray>;

Files take(const QString& dataStore);
// The names that differ between two snapshots, one a line, for a failure's message.
QString difference(const Files& before, const Files& after);

}  // namespace PhoneDataSnapshot
