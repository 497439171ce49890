// Preference store backends and the World's store.
//
// SQLite layout: one table `prefs(key, kind, value)` where `kind` says which typed setter wrote
// the value (0 int, 1 float, 2 string). A typed getter answers only for values of its own kind;
// any other kind, or a row whose value does not have the storage class its kind promises (a file
// edited or damaged outside the game), reads as the caller's default.
//
// Durability: WAL journal with synchronous=NORMAL, one implicit transaction per set. A set that
// returned is in the WAL file, so it survives the process being killed at any point; Save()
// checkpoints the WAL, which also syncs it to the device.
#include "engine/prefs.h"

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <variant>

#include "engine/log.h"
#include "engine/sqlite_file.h"
#include "engine/world.h"

namespace engine {

namespace {

enum Kind : int { kInt = 0, kFloat = 1, kString = 2 };

// ------------------------------------------------------------------ memory backend

class MemoryPrefs final : public PrefStore {
public:
    int GetInt(std::string_view key, int def) override {
        std::lock_guard lock(mu_);
        auto it = values_.find(key);
        if (it == values_.end()) return def;
        auto* v = std::get_if<int>(&it->second);
        return v ? *v : def;
    }
    float GetFloat(std::string_view key, float def) override {
        std::lock_guard lock(mu_);
        auto it = values_.find(key);
        if (it == values_.end()) return def;
        auto* v = std::get_if<float>(&it->second);
        return v ? *v : def;
    }
    std::string GetString(std::string_view key, std::string_view def) override {
        std::lock_guard lock(mu_);
        auto it = values_.find(key);
        if (it == values_.end()) return std::string(def);
        auto* v = std::get_if<std::string>(&it->second);
        return v ? *v : std::string(def);
    }
    void SetInt(std::string_view key, int v) override { Put(key, v); }
    void SetFloat(std::string_view key, float v) override { Put(key, v); }
    void SetString(std::string_view key, std::string_view v) override { Put(key, std::string(v)); }
    bool HasKey(std::string_view key) override {
        std::lock_guard lock(mu_);
        return values_.find(key) != values_.end();
    }
    void DeleteKey(std::string_view key) override {
        std::lock_guard lock(mu_);
        auto it = values_.find(key);
        if (it != values_.end()) values_.erase(it);
    }
    void DeleteAll() override {
        std::lock_guard lock(mu_);
        values_.clear();
    }
    void Save() override {}

private:
    using Value = std::variant<int, float, std::string>;
    void Put(std::string_view key, Value v) {
        std::lock_guard lock(mu_);
        auto it = values_.find(key);
        if (it == values_.end())
            values_.emplace(std::string(key), std::move(v));
        else
            it->second = std::move(v);
    }
    std::mutex mu_;
    std::map<std::string, Value, std::less<>> values_;
};

// ------------------------------------------------------------------ SQLite backend

using sqlite_file::Stmt;
using sqlite_file::StmtUse;

struct OpenResult {
    int code = SQLITE_OK;
    std::string error;
};

class SqlitePrefs final : public PrefStore {
public:
    ~SqlitePrefs() override {
        get_.reset();
        put_.reset();
        has_.reset();
        del_.reset();
        clear_.reset();
        if (db_) sqlite3_close_v2(db_);
    }

    static std::unique_ptr<SqlitePrefs> Open(const std::string& path, OpenResult& r) {
        auto p = std::unique_ptr<SqlitePrefs>(new SqlitePrefs(path));
        r.code = p->Init();
        if (r.code != SQLITE_OK) {
            r.error = "cannot open preference store " + path + ": " +
                      (p->db_ ? sqlite3_errmsg(p->db_) : sqlite3_errstr(r.code));
            return nullptr;
        }
        return p;
    }

    int GetInt(std::string_view key, int def) override {
        std::lock_guard lock(mu_);
        StmtUse use{get_.get()};
        if (!Find(key, kInt)) return def;
        if (sqlite3_column_type(get_.get(), 1) != SQLITE_INTEGER) return Broken(key, def);
        sqlite3_int64 v = sqlite3_column_int64(get_.get(), 1);
        if (v < INT32_MIN || v > INT32_MAX) return Broken(key, def);
        return static_cast<int>(v);
    }

    float GetFloat(std::string_view key, float def) override {
        std::lock_guard lock(mu_);
        StmtUse use{get_.get()};
        if (!Find(key, kFloat)) return def;
        if (sqlite3_column_type(get_.get(), 1) != SQLITE_FLOAT) return Broken(key, def);
        return static_cast<float>(sqlite3_column_double(get_.get(), 1));
    }

    std::string GetString(std::string_view key, std::string_view def) override {
        std::lock_guard lock(mu_);
        StmtUse use{get_.get()};
        if (!Find(key, kString)) return std::string(def);
        if (sqlite3_column_type(get_.get(), 1) != SQLITE_TEXT) return Broken(key, std::string(def));
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(get_.get(), 1));
        int n = sqlite3_column_bytes(get_.get(), 1);
        return p ? std::string(p, static_cast<size_t>(n)) : std::string();
    }

    void SetInt(std::string_view key, int v) override {
        std::lock_guard lock(mu_);
        StmtUse use{put_.get()};
        BindKey(put_.get(), key);
        sqlite3_bind_int(put_.get(), 2, kInt);
        sqlite3_bind_int64(put_.get(), 3, v);
        Run(put_.get(), "store", key);
    }

    void SetFloat(std::string_view key, float v) override {
        std::lock_guard lock(mu_);
        StmtUse use{put_.get()};
        BindKey(put_.get(), key);
        sqlite3_bind_int(put_.get(), 2, kFloat);
        sqlite3_bind_double(put_.get(), 3, static_cast<double>(v));
        Run(put_.get(), "store", key);
    }

    void SetString(std::string_view key, std::string_view v) override {
        std::lock_guard lock(mu_);
        StmtUse use{put_.get()};
        BindKey(put_.get(), key);
        sqlite3_bind_int(put_.get(), 2, kString);
        sqlite_file::BindText(put_.get(), 3, v);
        Run(put_.get(), "store", key);
    }

    bool HasKey(std::string_view key) override {
        std::lock_guard lock(mu_);
        StmtUse use{has_.get()};
        BindKey(has_.get(), key);
        return sqlite3_step(has_.get()) == SQLITE_ROW;
    }

    void DeleteKey(std::string_view key) override {
        std::lock_guard lock(mu_);
        StmtUse use{del_.get()};
        BindKey(del_.get(), key);
        Run(del_.get(), "delete", key);
    }

    void DeleteAll() override {
        std::lock_guard lock(mu_);
        StmtUse use{clear_.get()};
        Run(clear_.get(), "delete all", "");
    }

    void Save() override {
        std::lock_guard lock(mu_);
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

private:
    explicit SqlitePrefs(std::string path) : path_(std::move(path)) {}

    int Init() {
        int rc = sqlite_file::Open(path_, &db_);
        if (rc != SQLITE_OK) return rc;
        // journal_mode answers with the mode in force; anything but "wal" means it did not take.
        {
            sqlite3_stmt* raw = nullptr;
            rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &raw, nullptr);
            Stmt s(raw);
            if (rc != SQLITE_OK) return rc;
            rc = sqlite3_step(s.get());
            if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
            auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
            if (!mode || std::string_view(mode) != "wal") return SQLITE_ERROR;
        }
        rc = sqlite3_exec(db_,
                          "PRAGMA synchronous=NORMAL;"
                          "CREATE TABLE IF NOT EXISTS prefs("
                          "  key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)",
                          nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
        if ((rc = Prepare("SELECT kind, value FROM prefs WHERE key = ?1", get_)) != SQLITE_OK) return rc;
        if ((rc = Prepare("INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
                          "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                          put_)) != SQLITE_OK)
            return rc;
        if ((rc = Prepare("SELECT 1 FROM prefs WHERE key = ?1", has_)) != SQLITE_OK) return rc;
        if ((rc = Prepare("DELETE FROM prefs WHERE key = ?1", del_)) != SQLITE_OK) return rc;
        if ((rc = Prepare("DELETE FROM prefs", clear_)) != SQLITE_OK) return rc;
        return SQLITE_OK;
    }

    int Prepare(const char* sql, Stmt& out) { return sqlite_file::Prepare(db_, sql, out); }

    static void BindKey(sqlite3_stmt* s, std::string_view key) { sqlite_file::BindText(s, 1, key); }

    // Steps the lookup; true when a row of the wanted kind is current.
    bool Find(std::string_view key, int kind) {
        BindKey(get_.get(), key);
        int rc = sqlite3_step(get_.get());
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE) Fail("read", key);
            return false;
        }
        return sqlite3_column_type(get_.get(), 0) == SQLITE_INTEGER &&
               sqlite3_column_int(get_.get(), 0) == kind;
    }

    void Run(sqlite3_stmt* s, const char* what, std::string_view key) {
        if (sqlite3_step(s) != SQLITE_DONE) Fail(what, key);
    }

    void Fail(const char* what, std::string_view key) {
        LogError("prefs: cannot " + std::string(what) + " \"" + std::string(key) + "\" in " + path_ + ": " +
                 sqlite3_errmsg(db_));
    }

    template <class T>
    T Broken(std::string_view key, T def) {
        LogError("prefs: the stored value of \"" + std::string(key) + "\" is damaged; reading the default");
        return def;
    }

    std::string path_;
    std::mutex mu_;
    sqlite3* db_ = nullptr;
    Stmt get_, put_, has_, del_, clear_;
};

// The World's store: SQLite under the persistent folder, or memory when the World has no data root.
struct WorldPrefs {
    explicit WorldPrefs(World& w) {
        if (w.options().dataRoot.empty()) {
            store = MakeMemoryPrefs();
            return;
        }
        std::string path = w.persistentDataPath() + "/prefs.db";
        OpenResult r;
        store = SqlitePrefs::Open(path, r);
        if (!store && sqlite_file::IsNotADatabase(r.code)) {
            // The file is not a database any more: keep it for inspection and start afresh rather
            // than run without any persistence.
            sqlite_file::SetAside(path);
            w.log().Write(LogLevel::Error,
                          r.error + "; moved it to " + path + ".broken and started an empty store");
            store = SqlitePrefs::Open(path, r);
        }
        if (!store) {
            w.log().Write(LogLevel::Error, r.error + "; preferences are kept in memory only");
            store = MakeMemoryPrefs();
        }
    }
    std::unique_ptr<PrefStore> store;
};

}  // namespace

std::unique_ptr<PrefStore> MakeMemoryPrefs() {
    return std::make_unique<MemoryPrefs>();
}

std::unique_ptr<PrefStore> OpenSqlitePrefs(const std::string& path, std::string* error) {
    OpenResult r;
    auto p = SqlitePrefs::Open(path, r);
    if (!p && error) *error = r.error;
    return p;
}

PrefStore& World::prefs() {
    return *Get<WorldPrefs>().store;
}

// ------------------------------------------------------------------ PlayerPrefs

static PrefStore* CurrentPrefs() {
    World* w = World::Current();
    return w ? &w->prefs() : nullptr;
}

int PlayerPrefs::GetInt(std::string_view key, int def) {
    auto* p = CurrentPrefs();
    return p ? p->GetInt(key, def) : def;
}
float PlayerPrefs::GetFloat(std::string_view key, float def) {
    auto* p = CurrentPrefs();
    return p ? p->GetFloat(key, def) : def;
}
std::string PlayerPrefs::GetString(std::string_view key, std::string_view def) {
    auto* p = CurrentPrefs();
    return p ? p->GetString(key, def) : std::string(def);
}
void PlayerPrefs::SetInt(std::string_view key, int v) {
    if (auto* p = CurrentPrefs()) p->SetInt(key, v);
}
void PlayerPrefs::SetFloat(std::string_view key, float v) {
    if (auto* p = CurrentPrefs()) p->SetFloat(key, v);
}
void PlayerPrefs::SetString(std::string_view key, std::string_view v) {
    if (auto* p = CurrentPrefs()) p->SetString(key, v);
}
bool PlayerPrefs::HasKey(std::string_view key) {
    auto* p = CurrentPrefs();
    return p && p->HasKey(key);
}
void PlayerPrefs::DeleteKey(std::string_view key) {
    if (auto* p = CurrentPrefs()) p->DeleteKey(key);
}
void PlayerPrefs::DeleteAll() {
    if (auto* p = CurrentPrefs()) p->DeleteAll();
}
void PlayerPrefs::Save() {
    if (auto* p = CurrentPrefs()) p->Save();
}

}  // namespace engine
