/*
 * Runs SQL on one SQLite connection through prepared statements and groups work into transactions.
 * A Stmt borrows a prepared statement from the connection's kept_ table or owns a private one, and
 * inUse_ tells its destructor whether to hand it back or finalize it. Callers bind, then step,
 * reading columns while Step returns true. A Stmt must end before Db::Close, which finalizes the
 * kept statements it may still point at. Failures to prepare, step or exec throw DbError, while
 * Open reports through its result.
 */
#include "apps/devserver/db.h"

#include <sqlite3.h>

namespace devserver {

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
        throw DbError(std::string("prepare: ") + sqlite3_errmsg(db));
    }
}

Stmt::Stmt(Db& db, std::string_view sql) : db_(db.handle()) {
    auto it = db.kept_.find(sql);
    if (it == db.kept_.end()) {
        auto kept = std::make_unique<Db::Kept>();
        if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                               &kept->stmt, nullptr) != SQLITE_OK) {
            // A failed prepare leaves the pointer null, so this does nothing. The entry is not in
            // kept_ yet, so failing SQL is never kept.
            sqlite3_finalize(kept->stmt);
            throw DbError(std::string("prepare: ") + sqlite3_errmsg(db_));
        }
        it = db.kept_.emplace(std::string(sql), std::move(kept)).first;
    }
    // Kept lives on the heap, so the pointer stored in inUse_ stays valid when the table grows.
    Db::Kept& k = *it->second;
    if (k.inUse) {  // the same SQL already running (a nested use): one of its own
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
            throw DbError(std::string("prepare: ") + sqlite3_errmsg(db_));
        return;
    }
    k.inUse = true;
    inUse_ = &k.inUse;
    stmt_ = k.stmt;
}

Stmt::~Stmt() {
    if (inUse_) {
        // Without the reset the statement could hold its read lock, and without clearing, the next
        // borrower would inherit these parameters.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        *inUse_ = false;
    } else {
        sqlite3_finalize(stmt_);
    }
}

Stmt& Stmt::Bind(int index, int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Stmt& Stmt::Bind(int index, double value) {
    sqlite3_bind_double(stmt_, index, value);
    return *this;
}

Stmt& Stmt::Bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before Step.
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

bool Stmt::Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw DbError(std::string("step: ") + sqlite3_errmsg(db_));
}

void Stmt::Run() {
    while (Step()) {
    }
}

// Lets the same Stmt run again. Bindings are dropped too, so every parameter must be bound anew.
void Stmt::Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int64_t Stmt::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}
double Stmt::Real(int column) const {
    return sqlite3_column_double(stmt_, column);
}
bool Stmt::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string Stmt::Text(int column) const {
    // Fetch the text before its size: the call may convert the value, and the byte count describes
    // the converted form. NULL and empty text both give "", which IsNull tells apart.
    const unsigned char* p = sqlite3_column_text(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

Db::~Db() {
    Close();
}

bool Db::Open(const std::string& path, std::string* error) {
    Close();
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open may still yield a handle holding the reason, so read it before Close
        // releases it.
        if (error)
            *error = std::string("cannot open store ") + path + ": " + (db_ ? sqlite3_errmsg(db_) : "?");
        Close();
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    return true;
}

void Db::Close() {
    // Kept statements go first, because sqlite3_close_v2 keeps a connection alive until its last
    // statement is finalized.
    for (auto& [sql, k] : kept_) sqlite3_finalize(k->stmt);
    kept_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Db::Exec(const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        std::string m = msg ? msg : "?";
        sqlite3_free(msg);
        throw DbError("exec: " + m);
    }
}

bool Db::InTransaction() const {
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

int64_t Db::LastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}
int Db::Changes() const {
    return sqlite3_changes(db_);
}

// Autocommit being off means an outer transaction exists, so a savepoint is used and `read` has no
// effect. BEGIN IMMEDIATE takes the write lock here rather than at the first write.
Transaction::Transaction(Db& db, bool read) : db_(db), nested_(sqlite3_get_autocommit(db.handle()) == 0) {
    Stmt(db_, nested_ ? "SAVEPOINT request" : read ? "BEGIN" : "BEGIN IMMEDIATE").Run();
}

Transaction::~Transaction() {
    if (!done_) {
        try {
            // Some SQLite errors roll back the whole transaction, and the savepoint is then
            // already gone.
            if (nested_ && sqlite3_get_autocommit(db_.handle()) == 0) {
                Stmt(db_, "ROLLBACK TO request").Run();
                // ROLLBACK TO undoes the changes but leaves the savepoint on the stack; RELEASE
                // removes it.
                Stmt(db_, "RELEASE request").Run();
            } else if (!nested_) {
                Stmt(db_, "ROLLBACK").Run();
            }
        } catch (const DbError&) {
        }
    }
}

void Transaction::Commit() {
    Stmt(db_, nested_ ? "RELEASE request" : "COMMIT").Run();
    // Set only after success, so a COMMIT that throws still leads to a rollback in the destructor.
    done_ = true;
}

}  // namespace devserver
