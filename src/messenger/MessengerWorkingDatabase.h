#pragma once

#include <QString>

class MessengerMessageManager;

// The Messenger working database "fbm.db" of the data folder, whole or absent. An import reads
// into a new copy of the bundle's empty "fbm" template in a staging folder of its own beside
// it (".fbm-import-XXXXXX/" in the data folder), and that copy takes the name "fbm.db" only
// once the read has gone through the download. An import cut short (the program's end or a
// signal, a batch of rows that could not be written, the process killed) therefore never
// leaves a database that reads as a whole import: the working database of the import before
// stays as it was, and the staging folder goes (a killed process's with the next import, or
// when a download is chosen). Worker thread; one import at a time (the UI lock).
class MessengerWorkingDatabase {
public:
    enum class Outcome {
        Placed,   // the read went through the download; its database is "fbm.db" now
        Stopped,  // the read was stopped (the program's end); nothing was put in place
        Failed,   // the template, a batch of rows or the move into place failed; nothing put in place
    };

    // Makes the staging copy, has the reader read its chosen downloads into it
    // (ReadFacebookBackup) and puts it in place when whole. `read` is the reader's own answer
    // (false also when it found nothing to read; its empty database is put in place all the
    // same, as the import's result). Afterwards the reader's FMessageDBPath is the final path.
    static Outcome importDownload(MessengerMessageManager& reader, const QString& dataFolder, bool& read);

    // The working database's path: dataFolder (ending in "/") + "fbm.db".
    static QString path(const QString& dataFolder);

    // Removes staging folders left in the data folder by imports that never ended.
    static void removeStaging(const QString& dataFolder);
};
