// Credential vault: secrets stay encrypted on disk, survive reopening, and damage reads as absent.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/files.h"
#include "engine/prefs.h"
#include "engine/vault.h"
#include "engine/world.h"
#include "tests/support/test_world.h"

using namespace engine;
using sizzle::testing::TempDir;
using sizzle::testing::TestWorld;
namespace fs = std::filesystem;

namespace {

// A test World whose device files live under `root` (empty: in memory).
sizzle::testing::TestWorldOptions OnDisk(const std::string& root) {
    sizzle::testing::TestWorldOptions o;
    o.dataRoot = root;
    return o;
}

// The first twelve characters, "tok-7f3a9c2e", do not reach the "PlayerAuth" part, so a search for
// them cannot hit on the name of a secret, which the table's key column holds readable.
const std::string kSecret = "tok-7f3a9c2e1b8d4f60-PlayerAuth";

// Runs every statement in `sql` over a connection of its own, stopping at the first that fails. A
// failed ASSERT leaves only this helper, not the test that called it.
void Exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    // `err` stays null when the statements succeed, and sqlite3_free accepts null.
    sqlite3_free(err);
    sqlite3_close(db);
}

// Gives the first column of the first row as raw bytes. A failed open, a bad statement and an
// empty result all give "", so two failed lookups compare equal and an EXPECT_NE between them
// fails.
std::string Query(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return out;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        // SQLite returns a null pointer for a NULL or zero-length blob, hence the "" fallback. The
        // length is passed explicitly because sealed bytes may include zeros, which would end a C
        // string early.
        auto* p = static_cast<const char*>(sqlite3_column_blob(s, 0));
        out.assign(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)));
    }
    // The statement is finalized first: sqlite3_close refuses with SQLITE_BUSY while one is still
    // open.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// Every file below `dir` that holds `needle` anywhere in its bytes.
std::vector<std::string> FilesContaining(const std::string& dir, const std::string& needle) {
    std::vector<std::string> hits;
    for (auto& rel : ListFiles(dir)) {
        auto data = ReadFile(dir + "/" + rel);
        if (data && data->find(needle) != std::string::npos) hits.push_back(rel);
    }
    return hits;
}

}  // namespace

// One sequence runs against both backends, so the memory vault and the file vault must agree. A
// second Set replaces the first value, and an empty value is stored and present, unlike a name
// never set or deleted.
TEST(Vault, SetGetHasDeleteOnBothBackends) {
    TempDir tmp;
    std::unique_ptr<Vault> vaults[] = {MakeMemoryVault(),
                                       OpenFileVault(tmp.path() + "/v.db", tmp.path() + "/v.key")};
    for (auto& v : vaults) {
        ASSERT_TRUE(v);
        EXPECT_FALSE(v->Get("PlayerAuth"));
        EXPECT_FALSE(v->Has("PlayerAuth"));
        v->Set("PlayerAuth", "one");
        v->Set("PlayerAuth", "two");
        v->Set("PlayerPassword", "");
        EXPECT_EQ(v->Get("PlayerAuth"), "two");
        EXPECT_EQ(v->Get("PlayerPassword"), "");
        EXPECT_TRUE(v->Has("PlayerPassword"));
        v->Delete("PlayerAuth");
        EXPECT_FALSE(v->Has("PlayerAuth"));
        EXPECT_TRUE(v->Has("PlayerPassword"));
    }
}

TEST(Vault, SecretsPersistButNeverAppearInClearOnDisk) {
    TempDir data;
    std::string dir = data.path() + "/persistent";
    {
        // The World ends with this block, so the files are examined as a finished run leaves them
        // and the later World has to read everything back from disk.
        TestWorld w(OnDisk(data.path()));
        w->vault().Set("PlayerAuth", kSecret);
        w->vault().Set("PlayerPassword", kSecret);
        w->prefs().SetString("PlayerUserName", "cook");
    }
    struct stat st {};
    ASSERT_EQ(stat((dir + "/vault.key").c_str(), &st), 0);
    // The mask drops the file-type bits that st_mode also carries, leaving the permissions alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_TRUE(fs::exists(dir + "/vault.db"));
    EXPECT_EQ(FilesContaining(dir, kSecret), std::vector<std::string>{}) << "clear text on disk";
    // A prefix is searched too, so a secret written in pieces or cut short would still be noticed.
    EXPECT_EQ(FilesContaining(dir, kSecret.substr(0, 12)), std::vector<std::string>{});
    // A fresh nonce per value: the same secret under two names seals differently.
    EXPECT_NE(Query(dir + "/vault.db", "SELECT box FROM secrets WHERE key='PlayerAuth'"),
              Query(dir + "/vault.db", "SELECT box FROM secrets WHERE key='PlayerPassword'"));

    TestWorld w(OnDisk(data.path()));
    EXPECT_EQ(w->vault().Get("PlayerAuth"), kSecret);
    EXPECT_TRUE(w->log().Errors().empty());
}

TEST(Vault, DamagedBoxesAndAnotherKeyReadAsAbsent) {
    TempDir tmp;
    std::string db = tmp.path() + "/v.db", key = tmp.path() + "/v.key";
    {
        auto v = OpenFileVault(db, key);
        ASSERT_TRUE(v);
        for (const char* k : {"flipped", "short", "badNonce", "nullBox", "intact"}) v->Set(k, kSecret);
    }
    // SQL's substr counts from 1: bytes 1 to 5 and 7 onward are kept, so a sixth byte of x'41'
    // becomes x'00' and one of x'00' becomes x'01'. The row "nullBox" gets a text value, not a
    // NULL.
    Exec(db,
         // The sixth byte changed whatever it was (a fixed x'00' left one box in 256 intact).
         "UPDATE secrets SET box = substr(box, 1, 5) || CASE WHEN substr(box, 6, 1) = x'00' THEN x'01' ELSE "
         "x'00' END || substr(box, 7) WHERE key='flipped';"
         "UPDATE secrets SET box = x'0102' WHERE key='short';"
         "UPDATE secrets SET nonce = x'00' WHERE key='badNonce';"
         "UPDATE secrets SET box = 'text' WHERE key='nullBox';");
    {
        // The vault is opened directly, yet its complaints are looked up in this World's log, so
        // the World must exist before the damaged secrets are read.
        TestWorld w;
        auto v = OpenFileVault(db, key);
        ASSERT_TRUE(v);
        for (const char* k : {"flipped", "short", "badNonce", "nullBox"}) {
            EXPECT_FALSE(v->Get(k)) << k;
            EXPECT_FALSE(v->Has(k)) << k;
            EXPECT_TRUE(w.LogHas(std::string("the secret \"") + k + "\"")) << k;
        }
        EXPECT_EQ(v->Get("intact"), kSecret);
        // Complaints may name a secret but must not quote its value.
        for (auto& line : w->log().Lines()) EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
    }
    // The same file opened with another install's key.
    {
        TempDir other;
        std::string otherKey = other.path() + "/v.key";
        // Opening creates the other key file; the temporary vault is gone again by the end of the
        // statement.
        ASSERT_TRUE(OpenFileVault(other.path() + "/v.db", otherKey));
        TestWorld w;
        auto v = OpenFileVault(db, otherKey);
        // A key that does not match still opens the vault; the mismatch shows only when a secret
        // is read.
        ASSERT_TRUE(v);
        EXPECT_FALSE(v->Get("intact"));
        EXPECT_TRUE(w.LogHas("cannot be opened"));
    }
}

TEST(Vault, KeyFileOpenToOthersIsRefused) {
    TempDir tmp;
    std::string db = tmp.path() + "/v.db", key = tmp.path() + "/v.key";
    {
        auto v = OpenFileVault(db, key);
        ASSERT_TRUE(v);
        v->Set("PlayerAuth", kSecret);
    }
    ASSERT_EQ(chmod(key.c_str(), 0644), 0);
    std::string err;
    EXPECT_FALSE(OpenFileVault(db, key, &err));
    EXPECT_NE(err.find("mode 0644"), std::string::npos) << err;
    struct stat st {};
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "left as found";

    // Other broken key files: wrong size, a link, a folder.
    std::string shortKey = tmp.path() + "/short.key";
    { std::ofstream(shortKey) << "abc"; }
    // Mode 0600 rules out the permission check, leaving the three-byte size as the reason for
    // refusal.
    chmod(shortKey.c_str(), 0600);
    std::string linkKey = tmp.path() + "/link.key";
    // The link's target is made acceptable again, so the link itself must be what is refused.
    ASSERT_EQ(chmod(key.c_str(), 0600), 0);
    fs::create_symlink(key, linkKey);
    fs::create_directory(tmp.path() + "/dir.key");
    for (const std::string& k : {shortKey, linkKey, tmp.path() + "/dir.key"}) {
        // Cleared so that a message from the previous key cannot satisfy the check below.
        err.clear();
        EXPECT_FALSE(OpenFileVault(db, k, &err)) << k;
        EXPECT_FALSE(err.empty()) << k;
    }
}

TEST(Vault, WorldFallsBackToMemoryWhenTheKeyIsRefusedAndSetsADamagedFileAside) {
    TempDir data;
    std::string dir = data.path() + "/persistent";
    fs::create_directories(dir);
    { std::ofstream(dir + "/vault.key") << std::string(32, 'k'); }
    // The key has the right size, 32 bytes, so only its mode can cause the fallback to memory.
    chmod((dir + "/vault.key").c_str(), 0666);
    {
        TestWorld w(OnDisk(data.path()));
        w->vault().Set("PlayerAuth", kSecret);
        EXPECT_EQ(w->vault().Get("PlayerAuth"), kSecret);
        EXPECT_TRUE(w.LogHas("secrets are kept in memory only"));
    }
    EXPECT_EQ(FilesContaining(dir, kSecret), std::vector<std::string>{});

    // With the refused key gone, the next World can use the disk again and meets the damaged
    // database instead.
    fs::remove(dir + "/vault.key");
    { std::ofstream(dir + "/vault.db", std::ios::binary) << std::string(4096, '\x33'); }
    {
        TestWorld w(OnDisk(data.path()));
        EXPECT_FALSE(w->vault().Get("PlayerAuth"));
        w->vault().Set("PlayerAuth", kSecret);
        EXPECT_TRUE(w.LogHas("moved it to " + dir + "/vault.db.broken"));
    }
    TestWorld w(OnDisk(data.path()));
    // Finding the secret in another World proves the replacement vault was on disk, not in memory.
    EXPECT_EQ(w->vault().Get("PlayerAuth"), kSecret);
}

// The key file's mode decides whether the key may be used: the owner alone (read-write or
// read-only) is accepted; any access for the group or others is refused with the mode named.
TEST(Vault, KeyFileModesOfTheOwnerAloneAreAccepted) {
    struct Case {
        mode_t mode;
        bool accepted;
    } cases[] = {{0600, true},  {0400, true},  {0640, false}, {0604, false},
                 {0660, false}, {0644, false}, {0666, false}};
    for (const Case& c : cases) {
        TempDir tmp;
        const std::string db = tmp.path() + "/v.db", key = tmp.path() + "/v.key";
        ASSERT_TRUE(OpenFileVault(db, key));
        ASSERT_EQ(chmod(key.c_str(), c.mode), 0);
        char mode[8];
        // Four octal digits match the form in the error text: 0640 prints as "0640", and with the
        // terminator takes five of the eight bytes.
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.mode));
        std::string err;
        auto v = OpenFileVault(db, key, &err);
        EXPECT_EQ(static_cast<bool>(v), c.accepted) << mode << ": " << err;
        if (!c.accepted) {
            EXPECT_NE(err.find(std::string("mode ") + mode), std::string::npos) << err;
        }
    }
}

// An empty or cut-short key file holds no key: the World sets it aside with the vault sealed
// under it and starts a new key on disk, rather than keeping secrets in memory at every start.
TEST(Vault, ADamagedKeyFileIsSetAsideAndReplaced) {
    // The sizes are 0, 7 and 33, so a key one byte too long counts as damaged just like a short
    // one.
    for (const std::string& content : {std::string(), std::string(7, 'k'), std::string(33, 'k')}) {
        TempDir data;
        const std::string dir = data.path() + "/persistent";
        fs::create_directories(dir);
        { std::ofstream(dir + "/vault.key", std::ios::binary) << content; }
        chmod((dir + "/vault.key").c_str(), 0600);
        {
            TestWorld w(OnDisk(data.path()));
            w->vault().Set("PlayerAuth", kSecret);
            // A wrong size is treated differently from a wrong mode: here the World replaces the
            // key and stays on disk, while a key open to others makes it fall back to memory.
            EXPECT_FALSE(w.LogHas("secrets are kept in memory only")) << content.size();
            EXPECT_TRUE(w.LogHas("moved it to " + dir + "/vault.key.broken")) << content.size();
        }
        EXPECT_TRUE(fs::exists(dir + "/vault.key.broken"));
        EXPECT_EQ(fs::file_size(dir + "/vault.key"), 32u);
        TestWorld w(OnDisk(data.path()));
        EXPECT_EQ(w->vault().Get("PlayerAuth"), kSecret) << "the new key persists, " << content.size();
        EXPECT_FALSE(w.LogHas("vault key file"));
    }
}

// The device's stores are its owner's alone, however the process's umask is set.
TEST(Vault, TheStoresAreReadableByTheirOwnerOnly) {
    TempDir data;
    fs::create_directories(data.path() + "/persistent");
    { std::ofstream(data.path() + "/persistent/prefs.db"); }  // left 0644 by an older build
    chmod((data.path() + "/persistent/prefs.db").c_str(), 0644);
    // Under 022 a file created with the usual 0666 would end up 0644, so 0600 below must come from
    // the engine itself.
    const mode_t old = umask(022);
    {
        TestWorld w(OnDisk(data.path()));
        w->vault().Set("PlayerAuth", kSecret);
        w->prefs().SetInt("a", 1);
    }
    // The umask belongs to the whole process, so it is restored before any ASSERT can leave the
    // test early.
    umask(old);
    const std::string dir = data.path() + "/persistent";
    for (const char* name : {"vault.db", "prefs.db", "vault.key"}) {
        struct stat st {};
        ASSERT_EQ(stat((dir + "/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}
