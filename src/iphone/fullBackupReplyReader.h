#pragma once

#include <QByteArray>

// The program's reading of the backup helper's replies, one read of the reply pipe at a
// time. A read shorter than 4 bytes is dropped; one of exactly 4 bytes is held as the code of
// the next read, whose bytes are then all body; a longer read is its own code and body.
//
// Every reply that is not progress ends the reading, and each such ending is a finish:
// "b5000000" and "0a000000" succeed, anything else fails with the body's "errorCode" (0 when
// the body has none or does not parse), so a backup never ends without its finish. One
// reader per backup; not shared between threads.
class fullBackupReplyReader {
public:
    enum class Action {
        ReadOn,    // nothing to show (a short read, a held code, a progress reply without a percentage)
        Progress,  // show `percent`
        Finished,  // the backup succeeded
        Failed,    // the backup failed with `errorCode` (0: no message)
    };
    struct Step {
        Action action = Action::ReadOn;
        int percent = 0;
        int errorCode = 0;
        // False once the reply ended the reading. A "64223e0a" reply with a percentage shows
        // it and ends the reading: then `finishAsFailed` says that the backup is over too.
        bool readOn = true;
        bool finishAsFailed = false;
    };

    Step feed(const QByteArray& read);

private:
    QByteArray pending_;
};
