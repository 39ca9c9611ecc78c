#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

struct sqlite3;

// Opens an SQLite database that came from outside (a phone's copy, a backup's file, a working
// copy being read) so that reading it changes nothing: neither the file nor its "-wal" and
// "-shm" companions, byte for byte, and no companion is left behind where there was none.
//
// SQLite's plain read-only open is not enough for a database in write-ahead-log mode: it
// writes its read marks into the "-shm" index (rebuilding it first when the copy was taken
// from a live phone), builds a missing index beside the log, and creates an empty log and
// index beside a database that has none. So the way is chosen from the files as they lie:
//   - a log and its index: read-only with the index only read ("readonly_shm=1"), so the log's
//     committed content is read and nothing is written;
//   - a log without its index: read-only with the index in memory. SQLite keeps the index in
//     the heap instead of a "-shm" file when the connection is in exclusive locking mode before
//     its first read; taking the exclusive lock needs a descriptor open for writing, so this
//     way takes no file locks at all ("unix-none"). Nothing else writes such a copy: a live
//     writer always has its index beside the log, which is the way above. The checkpoint
//     SQLite tries when the connection closes is turned off;
//   - no log, the database in write-ahead-log mode: immutable, since there is nothing in a log
//     to read and a read-only open would leave an empty log behind;
//   - no log, a rollback-journal database: plain read-only.
// When that way cannot read the database, it is opened as immutable: the database file as it
// stands, without the log, rather than not at all.
//
// Every connection made here is guarded (DatabaseReadGuard): a statement that reads a view, a
// virtual table or a column computed at each read is refused, and one that runs too long for
// the file's size, or past the program's quit, is stopped; the reader asks cutShort() before it
// trusts what it read.
// A reader names the tables it reads, and a database that holds something else under one of
// those names is refused as one that cannot be read.
//
// Stateless; the connection returned belongs to the caller (sqlite3_close it).
class ReadOnlyDatabase {
public:
    enum class Way { ReadOnly, ReadOnlyIndex, IndexInMemory, Immutable };

    using Tables = std::initializer_list<const char*>;

    // Opens `path` (extraFlags: e.g. SQLITE_OPEN_NOMUTEX) and reads its schema to make sure
    // it can be read; nullptr when no way can.
    static sqlite3* open(const QString& path, int extraFlags = 0);
    // As above, and nullptr also when one of `tables` is not a table of rows of its own
    // (tablesArePlain).
    static sqlite3* open(const QString& path, Tables tables, int extraFlags = 0);

    // Whether each of `tables` that the database names is a table of rows of its own: no view,
    // no virtual table, no table with a column computed at each read (generated VIRTUAL), and
    // no trigger or index goes by that name. A name the database lacks
    // passes: its reader reads it as an empty table, as it always has. Names are matched
    // as SQLite matches them, without regard to ASCII case. False for a connection not made
    // here.
    static bool tablesArePlain(sqlite3* database, Tables tables);
    // Whether the database holds `table` as a table of rows of its own.
    static bool hasPlainTable(sqlite3* database, const char* table);

    // Whether a statement on a connection made here was refused or stopped by its guard: what
    // the reading took from it is not the database's whole content.
    static bool cutShort(sqlite3* database);

    // What open tries for `path`, in order.
    static std::vector<Way> plan(const QString& path);
    // The "file:" URI of `path` for a way.
    static QByteArray uri(const QString& path, Way way);

    // Test seam: open with another opener of one way (null when it fails), as a folder
    // without write permission makes a way fail even for a process that ignores permissions.
    using Opener = std::function<sqlite3*(const QByteArray& uri, Way way, int flags)>;
    static sqlite3* open(const QString& path, int extraFlags, const Opener& opener);
    // The opener open uses: sqlite3_open_v2, what the way needs before the first read, then a
    // read of the schema.
    static sqlite3* openAndProbe(const QByteArray& uri, Way way, int flags);
};
