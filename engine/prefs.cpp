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
//
// Reads come from memory: the store reads every row once when it opens and keeps a write-through
// copy (a set or delete changes the copy only once the file has taken it), so the file stays the
// truth and a failed write reads back the value the file still holds. One store per file: a
// change made to the file by someone else while it is open is not seen.
#include "engine/prefs.h"

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <unordered_map>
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

// One row as the file holds it: `kind` is the stored kind (-1 when it is not an integer).
struct Entry {
    int kind = -1;
    bool broken = false;  // the value lacks the storage class its kind promises
    int64_t number = 0;
    double real = 0;
    std::string text;
};

struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class SqlitePrefs final : public PrefStore {
public:
    ~SqlitePrefs() override {
        put_.reset();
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
        const Entry* e = Lookup(key, kInt);
        if (!e) return def;
        return e->broken ? Broken(key, def) : static_cast<int>(e->number);
    }

    float GetFloat(std::string_view key, float def) override {
        std::lock_guard lock(mu_);
        const Entry* e = Lookup(key, kFloat);
        if (!e) return def;
        return e->broken ? Broken(key, def) : static_cast<float>(e->real);
    }

    std::string GetString(std::string_view key, std::string_view def) override {
        std::lock_guard lock(mu_);
        const Entry* e = Lookup(key, kString);
        if (!e) return std::string(def);
        return e->broken ? Broken(key, std::string(def)) : e->text;
    }

    void SetInt(std::string_view key, int v) override {
        std::lock_guard lock(mu_);
        StmtUse use{put_.get()};
        BindKey(put_.get(), key);
        sqlite3_bind_int(put_.get(), 2, kInt);
        sqlite3_bind_int64(put_.get(), 3, v);
        if (Run(put_.get(), "store", key)) Remember(key, kInt).number = v;
    }

    void SetFloat(std::string_view key, float v) override {
        std::lock_guard lock(mu_);
        StmtUse use{put_.get()};
        BindKey(put_.get(), key);
        sqlite3_bind_int(put_.get(), 2, kFloat);
        sqlite3_bind_double(put_.get(), 3, static_cast<double>(v));
        if (Run(put_.get(), "store", key)) Remember(key, kFloat).real = static_cast<double>(v);
    }

    void SetString(std::string_view key, std::string_view v) override {
        std::lock_guard lock(mu_);
        StmtUse use{put_.get()};
        BindKey(put_.get(), key);
        sqlite3_bind_int(put_.get(), 2, kString);
        sqlite_file::BindText(put_.get(), 3, v);
        if (Run(put_.get(), "store", key)) Remember(key, kString).text.assign(v);
    }

    bool HasKey(std::string_view key) override {
        std::lock_guard lock(mu_);
        return cache_.find(key) != cache_.end();
    }

    void DeleteKey(std::string_view key) override {
        std::lock_guard lock(mu_);
        StmtUse use{del_.get()};
        BindKey(del_.get(), key);
        if (!Run(del_.get(), "delete", key)) return;
        if (auto it = cache_.find(key); it != cache_.end()) cache_.erase(it);
    }

    void DeleteAll() override {
        std::lock_guard lock(mu_);
        StmtUse use{clear_.get()};
        if (Run(clear_.get(), "delete all", "")) cache_.clear();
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
        if ((rc = Prepare("INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
                          "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                          put_)) != SQLITE_OK)
            return rc;
        if ((rc = Prepare("DELETE FROM prefs WHERE key = ?1", del_)) != SQLITE_OK) return rc;
        if ((rc = Prepare("DELETE FROM prefs", clear_)) != SQLITE_OK) return rc;
        return Load();
    }

    // Reads every row into the cache. A row keeps the kind it claims; one whose value lacks the
    // storage class of that kind (or an int out of range) is remembered as damaged.
    int Load() {
        Stmt all;
        int rc = Prepare("SELECT key, kind, value FROM prefs", all);
        if (rc != SQLITE_OK) return rc;
        sqlite3_stmt* s = all.get();
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            auto* k = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            std::string key(k ? k : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)));
            Entry e;
            e.kind = sqlite3_column_type(s, 1) == SQLITE_INTEGER ? sqlite3_column_int(s, 1) : -1;
            const int type = sqlite3_column_type(s, 2);
            switch (e.kind) {
                case kInt: {
                    const sqlite3_int64 v = sqlite3_column_int64(s, 2);
                    e.broken = type != SQLITE_INTEGER || v < INT32_MIN || v > INT32_MAX;
                    e.number = v;
                    break;
                }
                case kFloat:
                    e.broken = type != SQLITE_FLOAT;
                    e.real = sqlite3_column_double(s, 2);
                    break;
                case kString:
                    if (type == SQLITE_TEXT) {
                        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
                        if (p) e.text.assign(p, static_cast<size_t>(sqlite3_column_bytes(s, 2)));
                    } else {
                        e.broken = true;
                    }
                    break;
                default:
                    break;
            }
            cache_.insert_or_assign(std::move(key), std::move(e));
        }
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    int Prepare(const char* sql, Stmt& out) { return sqlite_file::Prepare(db_, sql, out); }

    static void BindKey(sqlite3_stmt* s, std::string_view key) { sqlite_file::BindText(s, 1, key); }

    // The cached row of `key` when it holds a value of `kind`.
    const Entry* Lookup(std::string_view key, int kind) const {
        auto it = cache_.find(key);
        return it != cache_.end() && it->second.kind == kind ? &it->second : nullptr;
    }

    // The cache entry of a value just stored, reset to `kind`.
    Entry& Remember(std::string_view key, int kind) {
        auto it = cache_.find(key);
        if (it == cache_.end()) it = cache_.emplace(std::string(key), Entry{}).first;
        Entry& e = it->second;
        e.kind = kind;
        e.broken = false;
        e.number = 0;
        e.real = 0;
        if (kind != kString) e.text.clear();
        return e;
    }

    // True when the statement ran to its end; otherwise logged.
    bool Run(sqlite3_stmt* s, const char* what, std::string_view key) {
        if (sqlite3_step(s) == SQLITE_DONE) return true;
        Fail(what, key);
        return false;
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
    Stmt put_, del_, clear_;
    std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>> cache_;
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
