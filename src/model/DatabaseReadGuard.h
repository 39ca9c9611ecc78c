#pragma once

#include <QtGlobal>

#include <optional>

struct sqlite3;

// Bounds what the statements on a connection to a database from outside may cost. Such a
// file's schema is written by whoever made the file, and SQLite runs what it says:
//   - a statement that reads a view, a virtual table, or a table with a column generated
//     VIRTUAL is refused when it is prepared. A view is a query of the file's maker (an endless
//     recursive one costs a file of a few hundred bytes nothing), a virtual table a module's
//     code over the file's bytes, and a VIRTUAL column an expression of the file's maker computed
//     at each read (one of some milliseconds a row holds a window for minutes with a file of a
//     few kilobytes). The readers read the stored rows of real tables only;
//   - a statement stops at the program's quit, at once (the quit interrupts every guarded
//     connection), and past a number of steps of SQLite's virtual machine in proportion to the
//     file's size (budget()). The steps of one query count from its start and include the
//     statements run while it is open.
// Either marks the connection cut short: from then on every statement on it is refused or
// stopped at once, and its reader ends the reading as it ends one of a damaged database.
//
// The guard belongs to its connection and goes when the connection closes. A connection is
// used by one thread at a time; cutShort() may be asked from any thread.
class DatabaseReadGuard {
public:
    // Guards `database`, whose files (the database and its log) hold `bytes`. False, with
    // nothing installed, when the schema cannot be listed.
    static bool install(sqlite3* database, qint64 bytes);
    // As above with a budget of steps of its own, for tests.
    static bool installWithBudget(sqlite3* database, quint64 steps);

    // Whether no view, virtual table, table with a column generated VIRTUAL, trigger or index of
    // the guarded `database` goes by `name` (matched as SQLite matches names); nothing for a
    // connection without a guard.
    static std::optional<bool> isTable(sqlite3* database, const char* name);

    // Whether a statement on the guarded `database` was refused or stopped. False for a
    // connection without a guard.
    static bool cutShort(sqlite3* database);

    // The steps one query may take on a database of `bytes`.
    static quint64 budget(qint64 bytes);
    // Test seam: every guard installed from now on gets `steps` (0: budget() again), so that a
    // reader's test can stop a reading of a small file half way.
    static void setBudgetForTesting(quint64 steps);

    // How often SQLite hands the guard control, in steps.
    static constexpr int kStepsPerCheck = 10000;
};
