/*
 * Keeps player accounts, login tokens and the record of already applied requests in one SQLite
 * database. A connection is opened in one of three roles, and only the main one creates the
 * tables; the reader and the checkpointer work on the file it prepared. An account is spread over
 * a `users` row, its customers and its levels: loading gathers the three, and saving writes them
 * back, either whole or as the difference from an earlier state. The column list, the binding
 * helper and the loader depend on one shared column order. The methods issue no BEGIN or SAVEPOINT
 * of their own, so a caller that needs several statements to succeed or fail together has to
 * provide the transaction.
 */
#include "apps/devserver/store.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <filesystem>
#include <unordered_map>

#include "engine/hash.h"

namespace devserver {

// The digest call sets `len` to 32 for SHA-256, so only that part of the larger buffer is turned
// into hex.
std::string Sha256Hex(std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out, &len, EVP_sha256(), nullptr);
    return engine::ToHex(std::string_view(reinterpret_cast<const char*>(out), len));
}

// `bytes` counts raw bytes, not digits: 16 bytes make 32 hex digits. Throws DbError when the
// generator fails, so a caller never receives the zero-filled buffer as a random value.
std::string RandomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
        throw DbError("no random bytes available");
    }
    return engine::ToHex(raw);
}

// Returns false with the reason in `error` (which may be null) and closes the connection if a step
// after opening fails. The data folder ":memory:" skips folder creation and the file settings, but
// still gets foreign keys and the tables.
bool Store::Open(const std::string& data_dir, std::string* error) {
    std::string path = ":memory:";
    if (data_dir != ":memory:") {
        std::error_code ec;
        std::filesystem::create_directories(data_dir, ec);
        // The error code is tested rather than the return value, because create_directories also
        // returns false when the folder already exists.
        if (ec) {
            if (error) *error = "cannot create data folder " + data_dir + ": " + ec.message();
            return false;
        }
        path = (std::filesystem::path(data_dir) / "devserver.db").string();
    }
    if (!db_.Open(path, error)) return false;
    try {
        if (data_dir != ":memory:") {
            // WAL with NORMAL: a commit is in the WAL file once it returns, so an answer the
            // server gave survives the process being killed (a power cut may lose the last ones).
            db_.Exec("PRAGMA journal_mode=WAL");
            db_.Exec("PRAGMA synchronous=NORMAL");
            // The server's checkpoint thread copies the WAL into the database; a commit runs one
            // itself only when the WAL has grown past 32 MB (that thread fell behind, or none).
            db_.Exec("PRAGMA wal_autocheckpoint=8192");
            // The pages the requests read stay in memory instead of being read again from the
            // file (SQLite's default cache is 2 MB).
            db_.Exec("PRAGMA cache_size=-65536");
            // Each request of a group runs in a savepoint, whose journal (the pages it changed, to
            // undo just that request) is kept in memory instead of a temporary file.
            db_.Exec("PRAGMA temp_store=MEMORY");
        }
        db_.Exec("PRAGMA foreign_keys=ON");
        Migrate();
    } catch (const DbError& e) {
        if (error) *error = "store " + path + ": " + e.message;
        db_.Close();
        return false;
    }
    return true;
}

// Creates neither the folder nor the tables, so Open must have prepared the same `data_dir`
// before. The WAL mode is stored in the database file and need not be set again. ":memory:" has no
// special meaning here.
bool Store::OpenReader(const std::string& data_dir, std::string* error) {
    if (!db_.Open((std::filesystem::path(data_dir) / "devserver.db").string(), error)) return false;
    try {
        // Makes SQLite refuse changes on this connection, so a write sent to a reader by mistake
        // fails instead of competing with the writer.
        db_.Exec("PRAGMA query_only=1");
        // A negative size is counted in KiB: 16 MB for this connection, against 64 MB in Open.
        db_.Exec("PRAGMA cache_size=-16384");
    } catch (const DbError& e) {
        if (error) *error = "store reader: " + e.message;
        db_.Close();
        return false;
    }
    return true;
}

// Like OpenReader, needs a database that Open has already set up.
bool Store::OpenCheckpointer(const std::string& data_dir, std::string* error) {
    if (!db_.Open((std::filesystem::path(data_dir) / "devserver.db").string(), error)) return false;
    try {
        db_.Exec("PRAGMA synchronous=NORMAL");
        // Zero turns automatic checkpoints off for this connection, so it copies the WAL only when
        // Checkpoint is called.
        db_.Exec("PRAGMA wal_autocheckpoint=0");
    } catch (const DbError& e) {
        if (error) *error = "store checkpointer: " + e.message;
        db_.Close();
        return false;
    }
    return true;
}

// PASSIVE copies what it can without waiting for readers or writers, and leaves the frames they
// still block to a later call. True therefore means that the call went through, not that the whole
// WAL was copied; false is returned, for example, while another connection is running a
// checkpoint.
bool Store::Checkpoint() {
    return sqlite3_wal_checkpoint_v2(db_.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) ==
           SQLITE_OK;
}

// Runs at each Open, so each statement must do no harm on a database that already has its tables.
// IF NOT EXISTS leaves an existing table as it is: a column added to the text below appears in new
// databases only, and an existing one needs its own ALTER TABLE.
void Store::Migrate() {
    // The key of `customers` leaves out `list`, so one customer id of a user can be in one list at
    // a time. AUTOINCREMENT ids are not reused after a delete, which lets `applied_answers` be
    // ordered by age through its id.
    db_.Exec(R"SQL(
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  identity TEXT NOT NULL UNIQUE,
  nickname TEXT NOT NULL, headimgurl TEXT NOT NULL, udid TEXT NOT NULL,
  invite_code TEXT NOT NULL UNIQUE, invited_by INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL, deleted INTEGER NOT NULL DEFAULT 0,
  chips INTEGER NOT NULL, money INTEGER NOT NULL, gold INTEGER NOT NULL,
  recept INTEGER NOT NULL, login_days INTEGER NOT NULL, last_login_day INTEGER NOT NULL,
  counters_day INTEGER NOT NULL,
  d_royal_wine INTEGER NOT NULL, d_god_money INTEGER NOT NULL, d_publicity INTEGER NOT NULL,
  d_double INTEGER NOT NULL, d_auto INTEGER NOT NULL, d_makeup INTEGER NOT NULL,
  d_super_red_bag INTEGER NOT NULL, d_customer_ad INTEGER NOT NULL, d_lucky_red_bag INTEGER NOT NULL,
  next_customer_id INTEGER NOT NULL, double_timestamp INTEGER NOT NULL,
  last_income_timestamp INTEGER NOT NULL, income INTEGER NOT NULL, collected_total INTEGER NOT NULL,
  invite_cash_cents INTEGER NOT NULL, task_claim_large INTEGER NOT NULL, task_claim_small TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS tokens (
  token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS customers (
  user_id INTEGER NOT NULL REFERENCES users(id), list TEXT NOT NULL, customer_id INTEGER NOT NULL,
  red_bag INTEGER NOT NULL, bring_coins INTEGER NOT NULL, PRIMARY KEY (user_id, customer_id)
);
CREATE TABLE IF NOT EXISTS levels (
  user_id INTEGER NOT NULL REFERENCES users(id), kind TEXT NOT NULL, idx INTEGER NOT NULL,
  level INTEGER NOT NULL, PRIMARY KEY (user_id, kind, idx)
);
CREATE TABLE IF NOT EXISTS invites (
  invitee_id INTEGER PRIMARY KEY REFERENCES users(id), inviter_id INTEGER NOT NULL REFERENCES users(id),
  created_at TEXT NOT NULL, active INTEGER NOT NULL DEFAULT 0,
  reward_cents INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS invite_visits (
  inviter_id INTEGER NOT NULL REFERENCES users(id), udid TEXT NOT NULL, created_at TEXT NOT NULL,
  PRIMARY KEY (inviter_id, udid)
);
CREATE TABLE IF NOT EXISTS cash_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, type TEXT NOT NULL,
  guest TEXT NOT NULL, amount_cents INTEGER NOT NULL, day INTEGER NOT NULL, created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS redeem_history (
  cash_id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, option_key TEXT NOT NULL,
  cents INTEGER NOT NULL, status INTEGER NOT NULL, day INTEGER NOT NULL,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, type TEXT NOT NULL,
  text TEXT NOT NULL, items TEXT NOT NULL, marked INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS ad_reports (
  id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, endpoint TEXT NOT NULL,
  type TEXT NOT NULL, network_name TEXT NOT NULL, network_id TEXT NOT NULL, revenue TEXT NOT NULL,
  network_extra_id TEXT NOT NULL, at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS security_tokens (
  user_id INTEGER NOT NULL, token_hash TEXT NOT NULL, at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS applied_signatures (
  user_id INTEGER NOT NULL, signature TEXT NOT NULL, endpoint TEXT NOT NULL, at INTEGER NOT NULL,
  PRIMARY KEY (user_id, signature)
);
CREATE INDEX IF NOT EXISTS applied_signatures_at ON applied_signatures (at);
CREATE TABLE IF NOT EXISTS applied_answers (
  id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, signature TEXT NOT NULL,
  answer TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS applied_answers_user ON applied_answers (user_id, id);
CREATE TABLE IF NOT EXISTS general_records (
  id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL, params TEXT NOT NULL, at INTEGER NOT NULL
);
-- Every account's rows are found by its id, not by reading whole tables.
CREATE INDEX IF NOT EXISTS cash_history_user ON cash_history (user_id, day);
CREATE INDEX IF NOT EXISTS redeem_history_user ON redeem_history (user_id, day);
CREATE INDEX IF NOT EXISTS messages_user ON messages (user_id, marked);
CREATE INDEX IF NOT EXISTS invites_inviter ON invites (inviter_id);
CREATE INDEX IF NOT EXISTS invite_visits_udid ON invite_visits (udid);
CREATE INDEX IF NOT EXISTS general_records_path ON general_records (path);
)SQL");
    // Account ids start at 100001 so they read like real ids and never collide with counters.
    Stmt seq(db_, "SELECT COUNT(*) FROM sqlite_sequence WHERE name = 'users'");
    // SQLite creates the 'users' entry in sqlite_sequence at the first insert into that table, so
    // a count of 0 means no account was ever made. With 100000 as the last used id, the first
    // account gets 100001. The check is needed because sqlite_sequence has no unique constraint: a
    // further insert at the next start would add a second 'users' row.
    if (seq.Step() && seq.Int(0) == 0) {
        Stmt(db_, "INSERT INTO sqlite_sequence (name, seq) VALUES ('users', 100000)").Run();
    }
}

namespace {
// One order for three statements: the INSERT in CreateUser, the SELECT in LoadUser and the UPDATE
// in SaveUser. A new column has to be added at the same position here, in BindUser and in
// LoadUser, and also to kUserColumnCount and the table. `id` and `identity` are left out, so
// saving a user never changes them.
const char* kUserColumns =
    "nickname, headimgurl, udid, invite_code, invited_by, created_at, deleted, chips, money, gold, "
    "recept, login_days, last_login_day, counters_day, d_royal_wine, d_god_money, d_publicity, "
    "d_double, d_auto, d_makeup, d_super_red_bag, d_customer_ad, d_lucky_red_bag, next_customer_id, "
    "double_timestamp, last_income_timestamp, income, collected_total, invite_cash_cents, "
    "task_claim_large, task_claim_small";
// Must equal the number of names above. CreateUser makes that many placeholders after the one for
// the identity, and SaveUser binds the id at the position after the last column, 32.
constexpr int kUserColumnCount = 31;

// Binds the user columns in kUserColumns order, starting at parameter `first`.
void BindUser(Stmt& s, const User& u, int first) {
    int i = first;
    // Each call binds one value and moves `i` on by one, so the order of the calls below is the
    // column order. Swapping two calls would store values in the wrong columns without an error
    // wherever the types agree.
    auto b = [&](const auto& v) { s.Bind(i++, v); };
    b(u.nickname), b(u.headimgurl), b(u.udid), b(u.invite_code), b(u.invited_by), b(u.created_at);
    b(u.deleted ? 1 : 0), b(u.chips), b(u.money), b(u.gold), b(u.recept), b(u.login_days);
    b(u.last_login_day), b(u.counters_day);
    const auto& d = u.daily;
    b(d.royal_wine), b(d.god_money), b(d.publicity), b(d.double_income), b(d.auto_service);
    b(d.makeup_difference), b(d.super_red_bag), b(d.customer_ad), b(d.lucky_red_bag);
    b(u.next_customer_id), b(u.double_timestamp), b(u.last_income_timestamp), b(u.income);
    b(u.collected_total), b(u.invite_cash_cents), b(u.task_claim_large);
    // The flags become one text with a digit per entry: {1, 0, 1} is stored as "101". Any non-zero
    // value is written as '1' and so comes back as 1.
    std::string small;
    for (int v : u.task_claim_small) small += v ? '1' : '0';
    b(small);
}

// Writes all customers and levels without looking at what changed, for a new account or when no
// matching earlier state is given.
void SaveLists(Db& db, const User& u) {
    // Must come first: the plain INSERT below would collide with rows of an earlier save, and
    // customers who have left would stay in the table.
    Stmt(db, "DELETE FROM customers WHERE user_id = ?").Bind(1, u.id).Run();
    Stmt ins(
        db,
        "INSERT INTO customers (user_id, list, customer_id, red_bag, bring_coins) VALUES (?, ?, ?, ?, ?)");
    // One prepared statement serves all three lists. Reset is needed after each run before the
    // next row can be bound. An id that occurs twice in the lists breaks the primary key here.
    auto put = [&](const std::vector<Customer>& list, const char* name) {
        for (const auto& c : list) {
            ins.Bind(1, u.id).Bind(2, name).Bind(3, c.id).Bind(4, c.red_bag).Bind(5, c.bring_coins);
            ins.Run();
            ins.Reset();
        }
    };
    put(u.natural, "natural");
    put(u.ad, "ad");
    put(u.free, "free");
    Stmt lv(db,
            "INSERT INTO levels (user_id, kind, idx, level) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (user_id, kind, idx) DO UPDATE SET level = excluded.level");
    // Levels need no delete beforehand: their indexes always run from 0 to n - 1, so the upsert
    // overwrites the same rows each time.
    auto levels = [&](const int* v, int n, const char* kind) {
        for (int i = 0; i < n; ++i) {
            lv.Bind(1, u.id).Bind(2, kind).Bind(3, i).Bind(4, v[i]);
            lv.Run();
            lv.Reset();
        }
    };
    levels(u.menu.data(), economy::kDishes, "menu");
    levels(u.cook.data(), economy::kChefs, "cook");
    levels(u.decorate.data(), economy::kDecorations, "decorate");
}

// Writes only what changed since `before`: customers gone or changed are deleted, new or changed
// ones written, levels that differ updated.
void SaveChanges(Db& db, const User& before, const User& u) {
    // `c` points into one of the two User objects, so a Row is good only while that object's lists
    // stay unchanged.
    struct Row {
        const char* list;
        const Customer* c;
    };
    // Indexes the three lists by customer id, so that the two states can be compared in one pass
    // each. If an id were in several lists, the last one would win, in the order natural, ad,
    // free, which fits the table's one row per id.
    auto rows = [](const User& x) {
        std::unordered_map<int64_t, Row> out;
        out.reserve(x.natural.size() + x.ad.size() + x.free.size());
        for (const auto& c : x.natural) out[c.id] = {"natural", &c};
        for (const auto& c : x.ad) out[c.id] = {"ad", &c};
        for (const auto& c : x.free) out[c.id] = {"free", &c};
        return out;
    };
    const auto was = rows(before), now = rows(u);
    auto same = [](const Row& a, const Row& b) {
        // The view makes this compare the characters of the list name and not the pointers. A
        // customer who only moved to another list counts as changed.
        return std::string_view(a.list) == b.list && a.c->red_bag == b.c->red_bag &&
               a.c->bring_coins == b.c->bring_coins;
    };
    {
        // Example: before, customers 5 and 7 are in "natural"; now 5 is unchanged, 7 is in "ad"
        // and 9 is new. This pass skips 5 and deletes 7; the next one skips 5 again and inserts 7
        // and 9.
        Stmt del(db, "DELETE FROM customers WHERE user_id = ? AND customer_id = ?");
        for (const auto& [id, row] : was) {
            auto it = now.find(id);
            if (it != now.end() && same(row, it->second)) continue;
            del.Bind(1, u.id).Bind(2, id);
            del.Run();
            del.Reset();
        }
    }
    {
        // Changed rows were deleted above; REPLACE also covers a row that is in the table under
        // the same id but was not in `before`.
        Stmt ins(
            db,
            "INSERT OR REPLACE INTO customers (user_id, list, customer_id, red_bag, bring_coins) VALUES (?, "
            "?, ?, ?, ?)");
        for (const auto& [id, row] : now) {
            auto it = was.find(id);
            if (it != was.end() && same(row, it->second)) continue;
            ins.Bind(1, u.id)
                .Bind(2, row.list)
                .Bind(3, id)
                .Bind(4, row.c->red_bag)
                .Bind(5, row.c->bring_coins);
            ins.Run();
            ins.Reset();
        }
    }
    Stmt lv(db,
            "INSERT INTO levels (user_id, kind, idx, level) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (user_id, kind, idx) DO UPDATE SET level = excluded.level");
    auto levels = [&](const int* v, const int* old, int n, const char* kind) {
        for (int i = 0; i < n; ++i) {
            // An equal level is skipped even when it has no row yet. Loading then leaves the User
            // default in place, which is the value it had before.
            if (v[i] == old[i]) continue;
            lv.Bind(1, u.id).Bind(2, kind).Bind(3, i).Bind(4, v[i]);
            lv.Run();
            lv.Reset();
        }
    };
    levels(u.menu.data(), before.menu.data(), economy::kDishes, "menu");
    levels(u.cook.data(), before.cook.data(), economy::kChefs, "cook");
    levels(u.decorate.data(), before.decorate.data(), economy::kDecorations, "decorate");
}
}  // namespace

// Returns nullopt only when there is no `users` row. A deleted account is still returned, with
// `deleted` set, so callers have to look at that flag.
std::optional<User> Store::LoadUser(int64_t id) {
    Stmt s(db_, std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?");
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    User u;
    u.id = id;
    // Counts the result columns; the reads below must follow kUserColumns exactly, since nothing
    // checks names.
    int i = 0;
    u.nickname = s.Text(i++);
    u.headimgurl = s.Text(i++);
    u.udid = s.Text(i++);
    u.invite_code = s.Text(i++);
    u.invited_by = s.Int(i++);
    u.created_at = s.Int(i++);
    u.deleted = s.Int(i++) != 0;
    u.chips = s.Int(i++);
    u.money = s.Int(i++);
    u.gold = s.Int(i++);
    u.recept = static_cast<int>(s.Int(i++));
    u.login_days = static_cast<int>(s.Int(i++));
    u.last_login_day = s.Int(i++);
    u.counters_day = s.Int(i++);
    auto& d = u.daily;
    d.royal_wine = static_cast<int>(s.Int(i++));
    d.god_money = static_cast<int>(s.Int(i++));
    d.publicity = static_cast<int>(s.Int(i++));
    d.double_income = static_cast<int>(s.Int(i++));
    d.auto_service = static_cast<int>(s.Int(i++));
    d.makeup_difference = static_cast<int>(s.Int(i++));
    d.super_red_bag = static_cast<int>(s.Int(i++));
    d.customer_ad = static_cast<int>(s.Int(i++));
    d.lucky_red_bag = static_cast<int>(s.Int(i++));
    u.next_customer_id = s.Int(i++);
    u.double_timestamp = s.Int(i++);
    u.last_income_timestamp = s.Int(i++);
    u.income = s.Int(i++);
    u.collected_total = s.Int(i++);
    u.invite_cash_cents = s.Int(i++);
    u.task_claim_large = static_cast<int>(s.Int(i++));
    std::string small = s.Text(i++);
    // Stops at the shorter of the two, so a text saved with fewer flags than the array has now
    // leaves the remaining entries at their User default.
    for (size_t k = 0; k < u.task_claim_small.size() && k < small.size(); ++k) {
        u.task_claim_small[k] = small[k] == '1' ? 1 : 0;
    }

    Stmt c(db_,
           "SELECT list, customer_id, red_bag, bring_coins FROM customers WHERE user_id = ? ORDER BY "
           "customer_id");
    c.Bind(1, id);
    // Customers come back sorted by id within each list, whatever order the lists had when they
    // were saved. A row with an unknown list name is passed over.
    while (c.Step()) {
        Customer cu{c.Int(1), static_cast<int>(c.Int(2)), static_cast<int>(c.Int(3))};
        std::string list = c.Text(0);
        if (list == "natural")
            u.natural.push_back(cu);
        else if (list == "ad")
            u.ad.push_back(cu);
        else if (list == "free")
            u.free.push_back(cu);
    }
    Stmt l(db_, "SELECT kind, idx, level FROM levels WHERE user_id = ?");
    l.Bind(1, id);
    while (l.Step()) {
        std::string kind = l.Text(0);
        int64_t idx = l.Int(1);
        int level = static_cast<int>(l.Int(2));
        // The index comes from the database, so it is checked before it is used on a fixed-size
        // array. A row beyond the current count is ignored, and a level without a row keeps its
        // User default.
        if (kind == "menu" && idx >= 0 && idx < economy::kDishes)
            u.menu[idx] = level;
        else if (kind == "cook" && idx >= 0 && idx < economy::kChefs)
            u.cook[idx] = level;
        else if (kind == "decorate" && idx >= 0 && idx < economy::kDecorations)
            u.decorate[idx] = level;
    }
    return u;
}

// Takes the user by value and returns the completed copy; an id or invite code set by the caller
// is overwritten. `identity` is UNIQUE, so a second account for the same hash violates the
// constraint.
User Store::CreateUser(User user, const std::string& identity_hash) {
    std::string sql = std::string("INSERT INTO users (identity, ") + kUserColumns + ") VALUES (?";
    // Adds 31 placeholders to the one for the identity, 32 in all.
    for (int i = 0; i < kUserColumnCount; ++i) sql += ", ?";
    sql += ")";
    // The invite code and the default nickname are made from the id, known only after the
    // insert; until then the code holds a placeholder that is unique too.
    user.invite_code = "pending-" + identity_hash;
    Stmt s(db_, sql);
    s.Bind(1, identity_hash);
    // Starts at 2 because the identity takes parameter 1.
    BindUser(s, user, 2);
    s.Run();
    // Has to be read before SaveUser, whose customer and level inserts change the connection's
    // last insert id. Id 100001 then gives the invite code "SZ100001".
    user.id = db_.LastInsertId();
    user.invite_code = "SZ" + std::to_string(user.id);
    if (user.nickname.empty()) user.nickname = "玩家" + std::to_string(user.id);
    // Saves without an earlier state, so the starting customers and levels are all written. This
    // can only follow the insert, because those rows refer to the `users` row.
    SaveUser(user);
    return user;
}

// Finds deleted accounts as well, unlike UserByInviteCode: a deleted row still occupies its unique
// identity.
std::optional<int64_t> Store::UserByIdentity(const std::string& identity_hash) {
    Stmt s(db_, "SELECT id FROM users WHERE identity = ?");
    s.Bind(1, identity_hash);
    if (!s.Step()) return std::nullopt;
    return s.Int(0);
}

// A deleted account's code counts as unknown, so it cannot be used for new invitations.
std::optional<int64_t> Store::UserByInviteCode(const std::string& code) {
    Stmt s(db_, "SELECT id FROM users WHERE invite_code = ? AND deleted = 0");
    s.Bind(1, code);
    if (!s.Step()) return std::nullopt;
    return s.Int(0);
}

// The `users` row is written in full each time; `loaded` only shortens the work on customers and
// levels. It must be the state the database holds now, because a difference between the database
// and `loaded` would go unnoticed and stay.
void Store::SaveUser(const User& user, const User* loaded) {
    // Built once, at the first call, from the same column list that CreateUser and LoadUser use:
    // "UPDATE users SET nickname = ?, headimgurl = ?, ... WHERE id = ?".
    static const std::string sql = [] {
        std::string out = "UPDATE users SET ";
        std::string cols = kUserColumns;
        size_t pos = 0;
        bool first = true;
        while (pos < cols.size()) {
            size_t comma = cols.find(',', pos);
            // For "nickname, headimgurl" the first comma is at 8, so the name is characters 0 to
            // 7. The next piece starts at 9 with a space, which the loop below removes.
            std::string name = cols.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            while (!name.empty() && name.front() == ' ') name.erase(name.begin());
            if (!first) out += ", ";
            out += name + " = ?";
            first = false;
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
        return out + " WHERE id = ?";
    }();
    Stmt s(db_, sql);
    BindUser(s, user, 1);
    s.Bind(kUserColumnCount + 1, user.id);
    s.Run();
    // A state of another account cannot serve as the base for a comparison, so a differing id
    // leads to the full rewrite as well.
    if (loaded && loaded->id == user.id)
        SaveChanges(db_, *loaded, user);
    else
        SaveLists(db_, user);
}

// Adding a hash that is already present moves it to the given user and time. One user may have
// several tokens at once, since only the hash is unique.
void Store::AddToken(const std::string& token_hash, int64_t user_id, int64_t now) {
    Stmt(db_, "INSERT OR REPLACE INTO tokens (token_hash, user_id, created_at) VALUES (?, ?, ?)")
        .Bind(1, token_hash)
        .Bind(2, user_id)
        .Bind(3, now)
        .Run();
}

std::optional<int64_t> Store::UserByToken(const std::string& token_hash) {
    Stmt s(db_, "SELECT user_id FROM tokens WHERE token_hash = ?");
    s.Bind(1, token_hash);
    if (!s.Step()) return std::nullopt;
    return s.Int(0);
}

// Has three outcomes: nullopt when the signature is not on record, the stored answer when it is
// still kept, and an empty string when the request was applied but its answer has been dropped. A
// caller must not treat the empty string as "not applied", or the request would take effect twice.
std::optional<std::string> Store::AppliedAnswer(int64_t user_id, const std::string& signature) {
    Stmt seen(db_, "SELECT 1 FROM applied_signatures WHERE user_id = ? AND signature = ?");
    seen.Bind(1, user_id).Bind(2, signature);
    if (!seen.Step()) return std::nullopt;
    Stmt kept(db_, "SELECT answer FROM applied_answers WHERE user_id = ? AND signature = ?");
    kept.Bind(1, user_id).Bind(2, signature);
    return kept.Step() ? kept.Text(0) : std::string();
}

// Belongs in the same transaction as the changes the request made; otherwise an interruption
// between them could leave a change without its record, and a retry would apply it again.
// Recording a signature again renews its time and endpoint.
void Store::RememberApplied(int64_t user_id, const std::string& signature, const std::string& endpoint,
                            const std::string& answer, int64_t now) {
    Stmt(db_,
         "INSERT OR REPLACE INTO applied_signatures (user_id, signature, endpoint, at) VALUES (?, ?, ?, ?)")
        .Bind(1, user_id)
        .Bind(2, signature)
        .Bind(3, endpoint)
        .Bind(4, now)
        .Run();
    // Only the last answers are kept whole: a client retries one request within seconds, and an
    // answer carries the whole game state, too much to keep for every request of the window.
    Stmt(db_, "INSERT INTO applied_answers (user_id, signature, answer) VALUES (?, ?, ?)")
        .Bind(1, user_id)
        .Bind(2, signature)
        .Bind(3, answer)
        .Run();
    // The subquery finds the newest answer that is too old to keep. If kAnswersKept were 3 and the
    // user had ids 1 to 5, skipping 5, 4 and 3 would give 2, so 1 and 2 are deleted. With no more
    // than kAnswersKept rows it yields NULL, the comparison is not true and nothing is deleted.
    Stmt(db_,
         "DELETE FROM applied_answers WHERE user_id = ? AND id <= "
         "(SELECT id FROM applied_answers WHERE user_id = ? ORDER BY id DESC LIMIT 1 OFFSET ?)")
        .Bind(1, user_id)
        .Bind(2, user_id)
        .Bind(3, kAnswersKept)
        .Run();
}

// A signature recorded exactly at `at` stays. Once forgotten, a signature counts as new in
// AppliedAnswer, so `at` must lie further back than a repeat can still arrive. Kept answers are
// not touched here: RememberApplied limits them per user, and AppliedAnswer does not reach them
// without the signature row.
void Store::ForgetAppliedBefore(int64_t at) {
    Stmt(db_, "DELETE FROM applied_signatures WHERE at < ?").Bind(1, at).Run();
}

}  // namespace devserver
