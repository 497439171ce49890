// What the preference store and the credential vault do alike with their SQLite files: open one,
// prepare persistent statements, reset a statement after use, bind a text, and set a file that is
// no database any more aside. Internal to the engine.
#pragma once
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace engine::sqlite_file {

struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// Resets a prepared statement when the scope ends, whatever path leaves it.
struct StmtUse {
    sqlite3_stmt* s;
    ~StmtUse() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

// Opens (creating it if need be) the database at `path` for this thread's use, waiting up to five
// seconds on a lock; the SQLite code. `*db` is set even on failure (for its error message).
inline int Open(const std::string& path, sqlite3** db) {
    // The store is the player's alone: created, or kept, readable by its owner only (SQLite gives
    // its journal files the mode of the database file).
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    int rc = sqlite3_open_v2(path.c_str(), db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_busy_timeout(*db, 5000);
    // A device store is a few pages written now and then, and a process may hold thousands of
    // them (two per swarm client): no lookaside slots (about 100 KB a connection) for a
    // connection that allocates little.
    sqlite3_db_config(*db, SQLITE_DBCONFIG_LOOKASIDE, nullptr, 0, 0);
    return SQLITE_OK;
}

// No page-cache memory set aside for a connection before it reads pages (SQLite's default is
// twenty pages, about 85 KB, per connection). Process-wide, and only before SQLite's first use in
// the process: called first thing by a program that opens many stores; later calls change nothing.
inline void SetAsideNoPageCache() {
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
}

// Prepares a statement kept for the life of the connection; the SQLite code.
inline int Prepare(sqlite3* db, const char* sql, Stmt& out) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    out.reset(raw);
    return rc;
}

// Binds `text` (copied) as UTF-8 to parameter `index`.
inline void BindText(sqlite3_stmt* s, int index, std::string_view text) {
    sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// True for the codes of a file that is not a database, or a damaged one.
inline bool IsNotADatabase(int code) {
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// Moves the database at `path`, with its journal files, to `path`.broken (kept for inspection).
inline void SetAside(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::string from = path + suffix, to = path + ".broken" + suffix;
        std::rename(from.c_str(), to.c_str());
    }
}

}  // namespace engine::sqlite_file
