/*
 * Gives the SQL text that defines the Messenger database's four tables: configs, threads, messages
 * and mms. Each statement is a bare CREATE TABLE with no IF NOT EXISTS, so the list only runs
 * cleanly against a database that has none of these tables yet.
 */
#include "messenger/MessengerSchema.h"

namespace MessengerSchema {

std::vector<std::string> createStatements() {
    return {
        "CREATE TABLE configs (id INTEGER PRIMARY KEY, key TEXT, value TEXT)",
        // lasttimestamp and lastmessageid are kept for the file's form; nothing writes them.
        "CREATE TABLE threads (id INTEGER PRIMARY KEY, v INTEGER, backuptype INTEGER, lasttimestamp INTEGER, "
        "lastmessageid INTEGER, is_still_participant INTEGER, thread_path TEXT, participants TEXT, "
        "participantslist TEXT, title TEXT, image TEXT, joinable_mode TEXT)",
        "CREATE TABLE messages (id INTEGER PRIMARY KEY, v INTEGER, thread_id INTEGER, backuptype INTEGER, "
        "timestamp INTEGER, participant_index INTEGER, direction INTEGER, content TEXT, mmsids TEXT, "
        "reactionids TEXT)",
        "CREATE TABLE mms (id INTEGER PRIMARY KEY, v INTEGER, backuptype INTEGER, type TEXT, content TEXT)",
    };
}

}  // namespace MessengerSchema
