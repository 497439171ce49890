// Credential vault backends and the World's vault.
//
// Each secret is sealed on its own with crypto_secretbox (XSalsa20-Poly1305) under the install's
// 32-byte key and a fresh random nonce, and stored as (nonce, box) in the table `secrets` of its
// own SQLite file. The key lives in a key file that only the owner may read (mode 0600): a key
// file that others can read or write is refused, because the key may already have leaked and
// quietly tightening the mode would hide that; the World then keeps secrets in memory only.
// A box that does not open (damaged file, other key) reads as absent and is logged.
#include "engine/vault.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "engine/log.h"
#include "engine/sqlite_file.h"
#include "engine/world.h"

namespace engine {

namespace {

// Taken from libsodium. LoadKey and Read compare stored data with these sizes, so existing key
// files and rows are refused if they change.
constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;
constexpr size_t kNonceSize = crypto_secretbox_NONCEBYTES;

// Holds secrets in this process alone and writes nothing to disk. It serves a World without a data
// root, and one whose file vault cannot be opened.
class MemoryVault final : public Vault {
public:
    std::optional<std::string> Get(std::string_view key) override {
        std::lock_guard lock(mu_);
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        // The caller gets a copy made under the lock, so a later Set or Delete does not change it.
        return it->second;
    }
    void Set(std::string_view key, std::string_view secret) override {
        std::lock_guard lock(mu_);
        values_.insert_or_assign(std::string(key), std::string(secret));
    }
    bool Has(std::string_view key) override {
        std::lock_guard lock(mu_);
        return values_.find(key) != values_.end();
    }
    void Delete(std::string_view key) override {
        std::lock_guard lock(mu_);
        auto it = values_.find(key);
        if (it != values_.end()) {
            // The bytes are wiped before the node is freed. sodium_memzero is used because a plain
            // memset on memory about to be released may be optimized away.
            sodium_memzero(it->second.data(), it->second.size());
            values_.erase(it);
        }
    }
    ~MemoryVault() override {
        for (auto& [k, v] : values_) sodium_memzero(v.data(), v.size());
    }

private:
    std::mutex mu_;
    // The transparent comparator std::less<> lets find() take a string_view without building a
    // temporary string.
    std::map<std::string, std::string, std::less<>> values_;
};

// ------------------------------------------------------------------ key file

bool ReadExact(int fd, unsigned char* p, size_t n) {
    // read() may return fewer bytes than asked, for example 20 of 32, so the loop advances p and
    // goes on for the other 12. A call interrupted by a signal is repeated; end of file before n
    // bytes counts as failure.
    while (n > 0) {
        ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool WriteExact(int fd, const unsigned char* p, size_t n) {
    // write() may also accept only part of the data, so this loops until all n bytes are taken,
    // repeating interrupted calls.
    while (n > 0) {
        ssize_t r = ::write(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Must be called right after the failing call, since any later library call may change errno.
std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Reads an existing key file, checking that it is a plain file of ours that nobody else can use.
// `damaged` is set for a key file of ours that holds no key (empty, or the wrong size): it can
// be set aside and replaced, unlike one that others could read.
bool LoadKey(const std::string& path, unsigned char* key, std::string* error, bool* damaged = nullptr) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = Errno("cannot open vault key file " + path);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) *error = Errno("cannot inspect vault key file " + path);
    if (ok && !S_ISREG(st.st_mode)) {
        *error = "vault key file " + path + " is not a regular file";
        ok = false;
    }
    if (ok && st.st_uid != ::geteuid()) {
        *error = "vault key file " + path + " belongs to another user";
        ok = false;
    }
    if (ok && (st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        *error = "vault key file " + path + " is open to other users (mode " + mode +
                 "); refusing to use it, the key may have leaked";
        ok = false;
    }
    if (ok && st.st_size != static_cast<off_t>(kKeySize)) {
        *error = "vault key file " + path + " has the wrong size (" + std::to_string(st.st_size) + " bytes)";
        if (damaged) *damaged = true;
        ok = false;
    }
    if (ok && !ReadExact(fd, key, kKeySize)) {
        *error = Errno("cannot read vault key file " + path);
        ok = false;
    }
    ::close(fd);
    return ok;
}

// Loads the key, creating the key file when there is none. A new key is written to a private
// temporary file that is then linked into place, so the key file is never seen half written and
// two processes racing to create it agree on one key.
bool LoadOrCreateKey(const std::string& path, unsigned char* key, std::string* error, bool* damaged) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return LoadKey(path, key, error, damaged);
    if (errno != ENOENT) {
        *error = Errno("cannot inspect vault key file " + path);
        return false;
    }
    std::string tmp = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(tmp.data());  // created 0600
    if (fd < 0) {
        *error = Errno("cannot create vault key file " + path);
        return false;
    }
    ::fchmod(fd, 0600);
    unsigned char fresh[kKeySize];
    randombytes_buf(fresh, sizeof fresh);
    bool ok = WriteExact(fd, fresh, sizeof fresh) && ::fsync(fd) == 0;
    if (!ok) *error = Errno("cannot write vault key file " + path);
    ::close(fd);
    if (ok && ::link(tmp.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST) {
            ::unlink(tmp.c_str());
            sodium_memzero(fresh, sizeof fresh);
            return LoadKey(path, key, error);  // another process made it first
        }
        *error = Errno("cannot create vault key file " + path);
        ok = false;
    }
    ::unlink(tmp.c_str());
    if (ok) std::memcpy(key, fresh, kKeySize);
    sodium_memzero(fresh, sizeof fresh);
    return ok;
}

// ------------------------------------------------------------------ SQLite backend

using sqlite_file::Stmt;
using sqlite_file::StmtUse;

struct OpenResult {
    int code = SQLITE_OK;     // SQLite code of a database failure (SQLITE_OK when the key failed)
    bool keyDamaged = false;  // the key file holds no key
    std::string error;
};

class FileVault final : public Vault {
public:
    ~FileVault() override {
        sodium_memzero(key_, sizeof key_);
        // The statements go before the connection. Left to member destruction, they would be
        // released only after this body had closed it.
        get_.reset();
        put_.reset();
        del_.reset();
        if (db_) sqlite3_close_v2(db_);
    }

    static std::unique_ptr<FileVault> Open(const std::string& dbPath, const std::string& keyFile,
                                           OpenResult& r) {
        if (sodium_init() < 0) {
            r.error = "libsodium cannot start";
            return nullptr;
        }
        auto v = std::unique_ptr<FileVault>(new FileVault(dbPath));
        if (!LoadOrCreateKey(keyFile, v->key_, &r.error, &r.keyDamaged)) return nullptr;
        r.code = v->InitDb();
        if (r.code != SQLITE_OK) {
            r.error = "cannot open vault " + dbPath + ": " +
                      (v->db_ ? sqlite3_errmsg(v->db_) : sqlite3_errstr(r.code));
            return nullptr;
        }
        return v;
    }

    std::optional<std::string> Get(std::string_view key) override {
        std::lock_guard lock(mu_);
        return Read(key);
    }

    void Set(std::string_view key, std::string_view secret) override {
        std::lock_guard lock(mu_);
        // Each write gets a new nonce, even when the same key is stored again: two secrets sealed
        // with one key and one nonce would reveal how they relate.
        unsigned char nonce[kNonceSize];
        randombytes_buf(nonce, sizeof nonce);
        // The box is the secret plus a 16-byte authentication tag: a 10-byte secret gives 26
        // bytes, an empty one 16.
        std::string box(secret.size() + crypto_secretbox_MACBYTES, '\0');
        crypto_secretbox_easy(reinterpret_cast<unsigned char*>(box.data()),
                              reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), nonce,
                              key_);
        StmtUse use{put_.get()};
        sqlite_file::BindText(put_.get(), 1, key);
        sqlite3_bind_blob64(put_.get(), 2, nonce, sizeof nonce, SQLITE_TRANSIENT);
        sqlite3_bind_blob64(put_.get(), 3, box.data(), box.size(), SQLITE_TRANSIENT);
        // A failed write is only logged; Set returns nothing, so the caller is not told.
        if (sqlite3_step(put_.get()) != SQLITE_DONE) Fail("store", key);
    }

    bool Has(std::string_view key) override {
        std::lock_guard lock(mu_);
        // Decrypts the secret instead of looking for the row, so a box that does not open counts
        // as absent here just as in Get. The clear copy is wiped at once.
        auto v = Read(key);
        if (!v) return false;
        sodium_memzero(v->data(), v->size());
        return true;
    }

    void Delete(std::string_view key) override {
        std::lock_guard lock(mu_);
        StmtUse use{del_.get()};
        sqlite_file::BindText(del_.get(), 1, key);
        // Deleting a key that has no row also ends in SQLITE_DONE, so it is not an error.
        if (sqlite3_step(del_.get()) != SQLITE_DONE) Fail("delete", key);
    }

private:
    explicit FileVault(std::string path) : path_(std::move(path)) {}

    int InitDb() {
        int rc = sqlite_file::Open(path_, &db_);
        if (rc != SQLITE_OK) return rc;
        // The table has to exist before the statements below are prepared, because SQLite resolves
        // table names at that point.
        rc = sqlite3_exec(db_,
                          "PRAGMA journal_mode=WAL;"
                          "PRAGMA synchronous=NORMAL;"
                          "CREATE TABLE IF NOT EXISTS secrets("
                          "  key TEXT PRIMARY KEY NOT NULL, nonce BLOB NOT NULL, box BLOB NOT NULL)",
                          nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
        if ((rc = Prepare("SELECT nonce, box FROM secrets WHERE key = ?1", get_)) != SQLITE_OK) return rc;
        // Storing an existing key replaces nonce and box in one statement; a box opens only with
        // the nonce it was sealed with.
        if ((rc = Prepare("INSERT INTO secrets(key, nonce, box) VALUES(?1, ?2, ?3) "
                          "ON CONFLICT(key) DO UPDATE SET nonce = excluded.nonce, box = excluded.box",
                          put_)) != SQLITE_OK)
            return rc;
        if ((rc = Prepare("DELETE FROM secrets WHERE key = ?1", del_)) != SQLITE_OK) return rc;
        // Deleted secrets are overwritten in the file rather than left in free pages.
        return sqlite3_exec(db_, "PRAGMA secure_delete=ON", nullptr, nullptr, nullptr);
    }

    int Prepare(const char* sql, Stmt& out) { return sqlite_file::Prepare(db_, sql, out); }

    // The caller must hold mu_. An absent key returns nullopt silently; a database error or an
    // unreadable box also gives nullopt but is logged.
    std::optional<std::string> Read(std::string_view key) {
        StmtUse use{get_.get()};
        sqlite_file::BindText(get_.get(), 1, key);
        int rc = sqlite3_step(get_.get());
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE) Fail("read", key);
            return std::nullopt;
        }
        // These pointers belong to the statement and become invalid when it is stepped or reset,
        // so decryption happens before `use` goes out of scope.
        const void* nonce = sqlite3_column_blob(get_.get(), 0);
        int nonceLen = sqlite3_column_bytes(get_.get(), 0);
        const void* box = sqlite3_column_blob(get_.get(), 1);
        int boxLen = sqlite3_column_bytes(get_.get(), 1);
        // The length check also protects the subtraction below: a 10-byte box minus the 16-byte
        // tag would wrap to a huge size. Exactly 16 bytes is valid and holds an empty secret.
        if (!nonce || nonceLen != static_cast<int>(kNonceSize) || !box ||
            boxLen < static_cast<int>(crypto_secretbox_MACBYTES)) {
            Unreadable(key);
            return std::nullopt;
        }
        std::string clear(static_cast<size_t>(boxLen) - crypto_secretbox_MACBYTES, '\0');
        // Verifies the tag before it yields any text, so a changed byte or a different key returns
        // nonzero, not garbage.
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                       static_cast<const unsigned char*>(box), static_cast<size_t>(boxLen),
                                       static_cast<const unsigned char*>(nonce), key_) != 0) {
            Unreadable(key);
            return std::nullopt;
        }
        return clear;
    }

    void Unreadable(std::string_view key) {
        LogError("vault: the secret \"" + std::string(key) + "\" in " + path_ +
                 " cannot be opened (damaged, or sealed with another key); treating it as absent");
    }

    void Fail(const char* what, std::string_view key) {
        LogError("vault: cannot " + std::string(what) + " \"" + std::string(key) + "\" in " + path_ + ": " +
                 sqlite3_errmsg(db_));
    }

    std::string path_;
    std::mutex mu_;
    unsigned char key_[kKeySize] = {};
    sqlite3* db_ = nullptr;
    Stmt get_, put_, del_;
};

struct WorldVault {
    explicit WorldVault(World& w) {
        if (w.options().dataRoot.empty()) {
            vault = MakeMemoryVault();
            return;
        }
        std::string dir = w.persistentDataPath();
        std::string db = dir + "/vault.db", key = dir + "/vault.key";
        OpenResult r;
        vault = FileVault::Open(db, key, r);
        if (!vault && r.keyDamaged) {
            // A key file that holds no key (a crash while it was first written, a full disk)
            // opens nothing sealed under it: both are set aside and a new key is made, as a
            // damaged store is, instead of keeping secrets in memory at every later start.
            std::rename(key.c_str(), (key + ".broken").c_str());
            sqlite_file::SetAside(db);
            w.log().Write(LogLevel::Error, r.error + "; moved it to " + key + ".broken (and the vault to " +
                                               db + ".broken) and started an empty vault with a new key");
            r = {};
            vault = FileVault::Open(db, key, r);
        }
        if (!vault && sqlite_file::IsNotADatabase(r.code)) {
            sqlite_file::SetAside(db);
            w.log().Write(LogLevel::Error,
                          r.error + "; moved it to " + db + ".broken and started an empty vault");
            vault = FileVault::Open(db, key, r);
        }
        if (!vault) {
            w.log().Write(LogLevel::Error, r.error + "; secrets are kept in memory only");
            vault = MakeMemoryVault();
        }
    }
    std::unique_ptr<Vault> vault;
};

}  // namespace

std::unique_ptr<Vault> MakeMemoryVault() {
    return std::make_unique<MemoryVault>();
}

std::unique_ptr<Vault> OpenFileVault(const std::string& dbPath, const std::string& keyFile,
                                     std::string* error) {
    OpenResult r;
    auto v = FileVault::Open(dbPath, keyFile, r);
    // Unlike WorldVault, this does not fall back to memory: the caller gets null and, if it passed
    // `error`, the reason.
    if (!v && error) *error = r.error;
    return v;
}

Vault& World::vault() {
    return *Get<WorldVault>().vault;
}

}  // namespace engine
