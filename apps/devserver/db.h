// A thin SQLite wrapper: one connection, prepared statements with bound parameters only.
// Statements made from a Db are prepared once per connection and kept: a later Stmt of the same
// SQL text takes the prepared one (reset when the Stmt ends). The connection is used by one
// thread at a time (the server holds its store lock around every use).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace devserver {

class Db;

class Stmt {
public:
    // Prepared for this use only.
    Stmt(sqlite3* db, std::string_view sql);
    // The connection's kept statement of this SQL (prepared on first use); a fresh one while the
    // kept one is in use by another Stmt.
    Stmt(Db& db, std::string_view sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Parameters are numbered from 1, as in SQLite.
    Stmt& Bind(int index, int64_t value);
    Stmt& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
    Stmt& Bind(int index, double value);
    Stmt& Bind(int index, std::string_view value);
    Stmt& Bind(int index, const char* value) { return Bind(index, std::string_view(value)); }
    Stmt& Bind(int index, const std::string& value) { return Bind(index, std::string_view(value)); }

    // True while a row is available; throws DbError on failure.
    bool Step();
    // Runs to completion (for statements without rows).
    void Run();
    void Reset();

    int64_t Int(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool* inUse_ = nullptr;  // the kept statement's flag; nullptr for one of its own
};

struct DbError : std::exception {
    explicit DbError(std::string m) : message(std::move(m)) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;
};

class Db {
public:
    Db() = default;
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // `path` is a file name or ":memory:". False with a reason on failure.
    bool Open(const std::string& path, std::string* error);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    // Whether a transaction is open on the connection.
    bool InTransaction() const;
    // Runs fixed SQL text (schema, pragmas, transaction control). Never pass outside input here.
    void Exec(const char* sql);
    int64_t LastInsertId() const;
    int Changes() const;
    sqlite3* handle() const { return db_; }

private:
    friend class Stmt;
    struct Kept {
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
    };
    struct SqlHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Kept>, SqlHash, std::equal_to<>> kept_;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left without Commit (an exception included).
// Inside a transaction already open (requests grouped into one commit) it is a savepoint: its
// Commit keeps its changes for the outer commit, and leaving without Commit undoes only its own.
class Transaction {
public:
    // `read`: a read transaction (BEGIN), for a connection that only reads.
    explicit Transaction(Db& db, bool read = false);
    ~Transaction();
    void Commit();

private:
    Db& db_;
    bool nested_ = false;
    bool done_ = false;
};

}  // namespace devserver
