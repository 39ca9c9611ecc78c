#include "model/DatabaseReadGuard.h"

#include "platform/Dispatch.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

// The schema is listed through "pragma_table_list", which tells views and virtual tables apart
// as SQLite parsed them, whatever the file's schema table says.
static_assert(SQLITE_VERSION_NUMBER >= 3037000, "PRAGMA table_list needs SQLite 3.37");

namespace {

// The budget of one query: a floor, and steps in proportion to the bytes of the file.
// What real readings take, counted on this machine's readers: at most 0.15 steps per byte of
// the file (an iPhone Messages database of 294 MB read with its joins of chats, handles and
// messages: 43 million steps; an Android one of 256 MB: 0.03 per byte; a WhatsApp store of
// 229 MB: 0.04), and at most 260,000 steps for any database of the test suite (up to 1.8 MB).
// The costliest layout a real table can have, rows of some 9 bytes written before a hundred
// columns were added to their table, read whole and sorted, takes 23 steps per byte. So 100
// steps per byte is four times that and some 700 times what real readings take, and the floor
// of 10 million steps some 40 times the most a small file took. SQLite takes 20 to 60 million
// steps a second here: a file of a few hundred bytes is stopped within half a second, and any
// file within some five seconds per megabyte.
constexpr quint64 kFloorSteps = 10'000'000;
constexpr quint64 kStepsPerByte = 100;

struct Guard {
    sqlite3* database = nullptr;
    // The names of the views and virtual tables of the database, and of its triggers and
    // indexes, in lower case: SQLite matches names without regard to ASCII case.
    std::unordered_set<std::string> notTables;
    std::unordered_set<std::string> otherNames;
    quint64 budget = 0;
    // Steps since the outermost running query began.
    quint64 work = 0;
    std::atomic<bool> cutShort{false};
};

std::atomic<quint64> budgetForTesting{0};

std::mutex registryMutex;
std::unordered_map<sqlite3*, Guard*>& registry() {
    static std::unordered_map<sqlite3*, Guard*> guards;
    return guards;
}

std::string lowerAscii(const char* name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

bool names(const Guard& guard, const char* name) {
    return name && guard.notTables.count(lowerAscii(name)) > 0;
}

// Every statement's preparation: what it reads and from where. A view's own query and its
// columns come with the view's name as the sixth argument; a virtual table's columns are
// read under its own name.
int authorize(void* context, int action, const char* third, const char*, const char*, const char* inner) {
    auto* guard = static_cast<Guard*>(context);
    if (guard->cutShort.load(std::memory_order_relaxed)) return SQLITE_DENY;
    if (Dispatch::isQuitting()) {
        guard->cutShort.store(true, std::memory_order_relaxed);
        return SQLITE_DENY;
    }
    if (guard->notTables.empty()) return SQLITE_OK;
    if (names(*guard, inner) || (action == SQLITE_READ && names(*guard, third))) {
        guard->cutShort.store(true, std::memory_order_relaxed);
        return SQLITE_DENY;
    }
    return SQLITE_OK;
}

int progress(void* context) {
    auto* guard = static_cast<Guard*>(context);
    if (guard->cutShort.load(std::memory_order_relaxed)) return 1;
    guard->work += DatabaseReadGuard::kStepsPerCheck;
    if (Dispatch::isQuitting() || guard->work > guard->budget) {
        guard->cutShort.store(true, std::memory_order_relaxed);
        return 1;
    }
    return 0;
}

// A statement begins: when no other statement of the connection is open, it is a query of
// its own and its steps count from nothing. One started while another is open (a look-up per
// row of a scan) adds to the open one's count, so that a scan cannot shed its count by
// running another statement between its rows.
int traced(unsigned type, void* context, void* statement, void*) {
    if (type != SQLITE_TRACE_STMT) return 0;
    auto* started = static_cast<sqlite3_stmt*>(statement);
    sqlite3* database = sqlite3_db_handle(started);
    for (sqlite3_stmt* open = sqlite3_next_stmt(database, nullptr); open;
         open = sqlite3_next_stmt(database, open))
        if (open != started && sqlite3_stmt_busy(open)) return 0;
    static_cast<Guard*>(context)->work = 0;
    return 0;
}

// The connection's function that carries the guard: SQLite calls its destructor when the
// connection closes. It can be called only from a statement of the program (never from the
// file's schema) and gives NULL.
constexpr char kCarrier[] = "pavrondel_read_guard";

void carrierCall(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_null(context); }

void release(void* context) {
    auto* guard = static_cast<Guard*>(context);
    {
        std::lock_guard lock(registryMutex);
        const auto found = registry().find(guard->database);
        if (found != registry().end() && found->second == guard) registry().erase(found);
    }
    delete guard;
}

// The names that are not tables of rows, as SQLite parsed the schema. A table with a column
// generated VIRTUAL counts as one of them: SQLite computes such a column at every read of it,
// by an expression of the file's maker that may cost any time in one step of the query, which
// no count of steps bounds. A column generated STORED is read as it was stored.
bool listNames(sqlite3* database, Guard& guard) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database,
                           "SELECT name, 1 FROM pragma_table_list WHERE schema = 'main' AND type IN ('view', "
                           "'virtual') UNION ALL SELECT DISTINCT t.name, 1 FROM pragma_table_list AS t, "
                           "pragma_table_xinfo(t.name, 'main') AS c WHERE t.schema = 'main' AND t.type IN "
                           "('table', 'shadow') AND c.hidden = 2 UNION ALL SELECT name, 0 FROM sqlite_master "
                           "WHERE type IN ('trigger', 'index')",
                           -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return false;
    }
    int status;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW)
        if (const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)))
            (sqlite3_column_int(statement, 1) ? guard.notTables : guard.otherNames).insert(lowerAscii(name));
    sqlite3_finalize(statement);
    return status == SQLITE_DONE;
}

}  // namespace

quint64 DatabaseReadGuard::budget(qint64 bytes) {
    if (const quint64 steps = budgetForTesting.load()) return steps;
    return kFloorSteps + kStepsPerByte * quint64(std::max<qint64>(bytes, 0));
}

void DatabaseReadGuard::setBudgetForTesting(quint64 steps) { budgetForTesting.store(steps); }

bool DatabaseReadGuard::install(sqlite3* database, qint64 bytes) {
    return installWithBudget(database, budget(bytes));
}

namespace {

// At the quit every guarded statement stops at its next instruction, and not only at the
// progress handler's next turn, some thousands of instructions on.
void interruptAll() {
    std::lock_guard lock(registryMutex);
    for (const auto& [database, guard] : registry()) {
        guard->cutShort.store(true, std::memory_order_relaxed);
        // Safe from any thread: a connection being closed still waits in release() for the lock.
        sqlite3_interrupt(database);
    }
}

}  // namespace

bool DatabaseReadGuard::installWithBudget(sqlite3* database, quint64 steps) {
    if (!database) return false;
    static std::once_flag quitHook;
    std::call_once(quitHook, [] { Dispatch::onQuit(interruptAll); });
    auto* guard = new Guard;
    guard->database = database;
    guard->budget = steps;
    if (!listNames(database, *guard)) {
        delete guard;
        return false;
    }
    // The destructor is called also when the function cannot be made.
    if (sqlite3_create_function_v2(database, kCarrier, 0, SQLITE_UTF8 | SQLITE_DIRECTONLY, guard, carrierCall,
                                   nullptr, nullptr, release) != SQLITE_OK)
        return false;
    {
        std::lock_guard lock(registryMutex);
        registry()[database] = guard;
    }
    sqlite3_set_authorizer(database, authorize, guard);
    sqlite3_progress_handler(database, kStepsPerCheck, progress, guard);
    sqlite3_trace_v2(database, SQLITE_TRACE_STMT, traced, guard);
    return true;
}

std::optional<bool> DatabaseReadGuard::isTable(sqlite3* database, const char* name) {
    std::lock_guard lock(registryMutex);
    const auto found = registry().find(database);
    if (found == registry().end()) return std::nullopt;
    const std::string lower = lowerAscii(name);
    return !found->second->notTables.count(lower) && !found->second->otherNames.count(lower);
}

bool DatabaseReadGuard::cutShort(sqlite3* database) {
    std::lock_guard lock(registryMutex);
    const auto found = registry().find(database);
    return found != registry().end() && found->second->cutShort.load(std::memory_order_relaxed);
}
