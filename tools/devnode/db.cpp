/*
 * Wraps SQLite for the node. Db opens the file, sets WAL and foreign keys, and runs raw SQL. Stmt
 * owns one prepared statement: it binds parameters, steps through rows and reads columns. Db::q
 * prepares a statement, binds its arguments in order from index 1 and returns the Stmt for the
 * caller to step. Tx brackets a BEGIN IMMEDIATE transaction. Every SQLite failure becomes a
 * DbError carrying the library's message.
 */
#include "db.h"

#include <sqlite3.h>

namespace orvane::devnode {

namespace {
// Reads the connection's latest error, so it must run right after the failing call; a null
// connection reports "no database".
[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    throw DbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}
} // namespace

Stmt::Stmt(sqlite3 *db, const char *sql) : m_db(db)
{
    // A length of -1 makes SQLite read up to the terminating NUL; only the first statement in the
    // text is prepared.
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        fail(db, "prepare");
}

Stmt::Stmt(Stmt &&other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt)
{
    // Nulling the source leaves exactly one owner to finalize the statement.
    other.m_stmt = nullptr;
}

Stmt::~Stmt()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

void Stmt::bindOne(int i, std::int64_t v)
{
    if (sqlite3_bind_int64(m_stmt, i, v) != SQLITE_OK)
        fail(m_db, "bind");
}
void Stmt::bindOne(int i, double v)
{
    if (sqlite3_bind_double(m_stmt, i, v) != SQLITE_OK)
        fail(m_db, "bind");
}
void Stmt::bindOne(int i, std::string_view v)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may point at a temporary. The
    // explicit size keeps embedded NULs.
    if (sqlite3_bind_text64(m_stmt, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        fail(m_db, "bind");
}
void Stmt::bindOne(int i, const Blob &v)
{
    // A zero-length blob must still bind as a blob, not as NULL.
    static const char empty = 0;
    // A null data pointer would bind NULL, so an empty blob points at a static byte with length 0.
    const void *data = v.bytes.empty() ? &empty : v.bytes.data();
    if (sqlite3_bind_blob64(m_stmt, i, data, v.bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(m_db, "bind");
}
void Stmt::bindOne(int i, std::nullopt_t)
{
    if (sqlite3_bind_null(m_stmt, i) != SQLITE_OK)
        fail(m_db, "bind");
}
void Stmt::bindOne(int i, const std::optional<std::string> &v)
{
    if (v)
        bindOne(i, std::string_view(*v));
    else
        bindOne(i, std::nullopt);
}
void Stmt::bindOne(int i, const std::optional<std::int64_t> &v)
{
    if (v)
        bindOne(i, *v);
    else
        bindOne(i, std::nullopt);
}

void Stmt::bindOne(int i, const std::optional<double> &v)
{
    if (v)
        bindOne(i, *v);
    else
        bindOne(i, std::nullopt);
}

// Any other result code throws, for example BUSY after the 5-second timeout or a constraint
// violation.
bool Stmt::step()
{
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db, "step");
}

void Stmt::run()
{
    while (step()) {
    }
}

std::int64_t Stmt::i64(int col) const
{
    return sqlite3_column_int64(m_stmt, col);
}
double Stmt::real(int col) const
{
    return sqlite3_column_double(m_stmt, col);
}
bool Stmt::isNull(int col) const
{
    return sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}
std::string Stmt::text(int col) const
{
    // Reading through column_blob returns the stored bytes unconverted, embedded NULs included. A
    // NULL column gives an empty string, so isNull is how to tell the two apart.
    const void *p = sqlite3_column_blob(m_stmt, col);
    int n = sqlite3_column_bytes(m_stmt, col);
    return p ? std::string(static_cast<const char *>(p), static_cast<std::size_t>(n)) : std::string();
}

Db::Db(const std::string &path)
{
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // Even a failed open may allocate a handle that must be closed; a null handle means
        // allocation itself failed.
        std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        if (m_db)
            sqlite3_close(m_db);
        throw DbError("open " + path + ": " + msg);
    }
    // Waits up to 5000 ms for another connection's lock before a call reports BUSY.
    sqlite3_busy_timeout(m_db, 5000);
    // WAL keeps readers and the single writer apart; NORMAL sync is durable
    // across a process crash, which is what a restart needs.
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

Db::~Db()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

void Db::exec(const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "exec failed";
        // The message is allocated by SQLite and must be released with sqlite3_free.
        sqlite3_free(err);
        throw DbError(msg);
    }
}

std::int64_t Db::changes() const
{
    return sqlite3_changes64(m_db);
}
std::int64_t Db::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

Db::Tx::Tx(Db &db) : m_db(db)
{
    // IMMEDIATE takes the write lock at once, so later writes in the transaction do not hit a lock
    // conflict midway.
    m_db.exec("BEGIN IMMEDIATE");
}
Db::Tx::~Tx()
{
    if (!m_done) {
        // Errors are swallowed because a destructor that throws during unwinding would terminate
        // the process.
        try {
            m_db.exec("ROLLBACK");
        } catch (...) {
        }
    }
}
void Db::Tx::commit()
{
    m_db.exec("COMMIT");
    // Set only after COMMIT succeeds; if COMMIT throws, the destructor still tries ROLLBACK.
    m_done = true;
}

} // namespace orvane::devnode
