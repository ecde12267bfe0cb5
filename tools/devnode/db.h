// A thin layer over SQLite: prepared statements with bound parameters only.
// No SQL text is ever assembled from request data; every value goes through
// sqlite3_bind_*.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace orvane::devnode {

struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Marks a std::string to be bound as a BLOB rather than TEXT.
struct Blob {
    const std::string &bytes;
};

class Stmt {
public:
    Stmt(sqlite3 *db, const char *sql);
    Stmt(Stmt &&other) noexcept;
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    ~Stmt();

    void bindOne(int i, std::int64_t v);
    void bindOne(int i, int v) { bindOne(i, static_cast<std::int64_t>(v)); }
    void bindOne(int i, bool v) { bindOne(i, static_cast<std::int64_t>(v ? 1 : 0)); }
    void bindOne(int i, double v);
    void bindOne(int i, std::string_view v);
    void bindOne(int i, const std::string &v) { bindOne(i, std::string_view(v)); }
    void bindOne(int i, const char *v) { bindOne(i, std::string_view(v)); }
    void bindOne(int i, const Blob &v);
    void bindOne(int i, std::nullopt_t);
    void bindOne(int i, const std::optional<std::string> &v);
    void bindOne(int i, const std::optional<std::int64_t> &v);
    void bindOne(int i, const std::optional<double> &v);

    // One step: true while a row is available.
    bool step();
    // Runs to completion, for statements that return no rows.
    void run();

    std::int64_t i64(int col) const;
    double real(int col) const;
    std::string text(int col) const;
    bool isNull(int col) const;

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

class Db {
public:
    explicit Db(const std::string &path);
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;
    ~Db();

    void exec(const char *sql);

    template <class... A> Stmt q(const char *sql, const A &...args)
    {
        Stmt s(m_db, sql);
        int i = 1;
        (s.bindOne(i++, args), ...);
        return s;
    }
    template <class... A> void run(const char *sql, const A &...args) { q(sql, args...).run(); }

    std::int64_t changes() const;
    std::int64_t lastInsertId() const;

    // BEGIN IMMEDIATE … COMMIT, rolled back when left by an exception.
    class Tx {
    public:
        explicit Tx(Db &db);
        ~Tx();
        void commit();

    private:
        Db &m_db;
        bool m_done = false;
    };

private:
    sqlite3 *m_db = nullptr;
};

} // namespace orvane::devnode
