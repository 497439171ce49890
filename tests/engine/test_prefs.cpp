// Preference store: typed values, persistence across Worlds and crashes, isolation, damaged files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/prefs.h"
#include "engine/world.h"
#include "tests/support/test_world.h"

using namespace engine;
using sizzle::testing::TempDir;
using sizzle::testing::TestWorld;
using sizzle::testing::TestWorldOptions;

namespace {

// A test World whose device files live under `root` (empty: in memory).
sizzle::testing::TestWorldOptions OnDisk(const std::string& root) {
    sizzle::testing::TestWorldOptions o;
    o.dataRoot = root;
    return o;
}

// Runs SQL on a database file from outside the store (what a damaged or edited file looks like).
void Exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    // SQLite allocates the message, so it must be freed with sqlite3_free, which accepts the null
    // left by a successful run.
    sqlite3_free(err);
    sqlite3_close(db);
}

// A way to open one kind of store, so that the same checks can run on both kinds. The memory store
// ignores the folder.
struct Backend {
    const char* name;
    std::function<std::unique_ptr<PrefStore>(const std::string& dir)> open;
};

const Backend kBackends[] = {
    {"memory", [](const std::string&) { return MakeMemoryPrefs(); }},
    {"sqlite", [](const std::string& dir) { return OpenSqlitePrefs(dir + "/p.db"); }},
};

}  // namespace

TEST(Prefs, TypedValuesAndKeysOnEveryBackend) {
    for (const auto& b : kBackends) {
        SCOPED_TRACE(b.name);
        TempDir tmp;
        auto p = b.open(tmp.path());
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetInt("n", 7), 7);
        EXPECT_FALSE(p->HasKey("n"));

        // The smallest int, written as a subtraction because 2147483648 does not fit an int
        // literal.
        p->SetInt("n", -2147483647 - 1);
        p->SetFloat("f", 0.1f);
        // Two characters of three UTF-8 bytes, a zero byte and "tail" make 11 bytes; the store
        // must not stop at the zero.
        std::string odd("金币\0tail", 11);
        p->SetString("s", odd);
        p->SetString("empty", "");
        EXPECT_EQ(p->GetInt("n"), -2147483647 - 1);
        EXPECT_EQ(p->GetFloat("f"), 0.1f);
        EXPECT_EQ(p->GetString("s"), odd);
        EXPECT_TRUE(p->HasKey("empty"));
        // A stored empty string counts as a value, so the default is not used.
        EXPECT_EQ(p->GetString("empty", "def"), "");

        // A key read as another type than it was written gives the default.
        EXPECT_EQ(p->GetFloat("n", 1.5f), 1.5f);
        EXPECT_EQ(p->GetString("n", "d"), "d");
        EXPECT_EQ(p->GetInt("f", 3), 3);
        EXPECT_EQ(p->GetInt("s", 4), 4);

        // Writing another type replaces the value and its type.
        p->SetString("n", "now text");
        EXPECT_EQ(p->GetInt("n", 9), 9);
        EXPECT_EQ(p->GetString("n"), "now text");

        p->DeleteKey("n");
        EXPECT_FALSE(p->HasKey("n"));
        EXPECT_TRUE(p->HasKey("f"));
        p->DeleteAll();
        EXPECT_FALSE(p->HasKey("f"));
        EXPECT_FALSE(p->HasKey("s"));
        p->Save();
    }
}

TEST(Prefs, ValuesSurviveClosingAndReopeningTheWorld) {
    TempDir data;
    {
        // The inner block ends this World before the next one opens the same folder, so the values
        // read below come from the file.
        TestWorld w(OnDisk(data.path()));
        PlayerPrefs::SetInt("LoginDays", 3);
        PlayerPrefs::SetFloat("Money", 12.5f);
        PlayerPrefs::SetString("OrderCache", "[{\"id\":1}]");
        PlayerPrefs::SetString("Gone", "x");
        PlayerPrefs::DeleteKey("Gone");
    }
    EXPECT_TRUE(std::filesystem::exists(data.path() + "/persistent/prefs.db"));
    TestWorld w(OnDisk(data.path()));
    EXPECT_EQ(PlayerPrefs::GetInt("LoginDays"), 3);
    EXPECT_EQ(PlayerPrefs::GetFloat("Money"), 12.5f);
    EXPECT_EQ(PlayerPrefs::GetString("OrderCache"), "[{\"id\":1}]");
    // The deletion has to reach the file as well; otherwise the key would return on reopening.
    EXPECT_FALSE(PlayerPrefs::HasKey("Gone"));
    EXPECT_TRUE(w->log().Errors().empty());
}

TEST(Prefs, ProcessKilledRightAfterSetKeepsTheValues) {
    TempDir data;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child stores its values in a World of its own and then kills itself. SIGKILL runs no
        // destructors and no exit handlers, so whatever the parent finds had left the process by
        // the time the Set calls returned.
        WorldOptions o;
        o.dataRoot = data.path();
        World w(o);
        World::Scope scope(w);
        for (int i = 0; i < 50; ++i) PlayerPrefs::SetInt("k" + std::to_string(i), i);
        PlayerPrefs::SetString("last", "written just before the kill");
        raise(SIGKILL);
        _exit(0);  // not reached
    }
    int status = 0;
    // Waiting first makes sure the child is gone, and with it its hold on the database, before the
    // parent opens the file.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Death by another cause could mean that the child stopped before it had written everything.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    TestWorld w(OnDisk(data.path()));
    // The default of -1 is not among the written values, so a lost k0 cannot pass for its stored
    // 0.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(PlayerPrefs::GetInt("k" + std::to_string(i), -1), i);
    EXPECT_EQ(PlayerPrefs::GetString("last"), "written just before the kill");
}

TEST(Prefs, TwoWorldsOnTwoThreadsDoNotSeeEachOther) {
    TempDir rootA, rootB;
    // Both flavours: private memory stores and SQLite files of their own.
    for (bool files : {false, true}) {
        SCOPED_TRACE(files ? "sqlite" : "memory");
        // Both threads meet here twice: once after writing, and once after reading, so that
        // neither World is destroyed while the other thread still reads.
        std::barrier sync(2);
        std::string seen[2];
        // Starts as true, so the checks below pass only if both threads really looked for the
        // other's key.
        bool hadOther[2] = {true, true};
        auto body = [&](int id) {
            // An empty root selects the memory store; otherwise the id picks one of the two
            // folders.
            TestWorld w(OnDisk(files ? (id ? rootB.path() : rootA.path()) : ""));
            PlayerPrefs::SetString("who", id ? "B" : "A");
            PlayerPrefs::SetInt(id ? "onlyB" : "onlyA", 1);
            sync.arrive_and_wait();  // both have written before either reads
            seen[id] = PlayerPrefs::GetString("who");
            hadOther[id] = PlayerPrefs::HasKey(id ? "onlyA" : "onlyB");
            sync.arrive_and_wait();
        };
        std::thread a(body, 0), b(body, 1);
        // Joining comes before the checks because the threads fill seen and hadOther, each at its
        // own index.
        a.join();
        b.join();
        EXPECT_EQ(seen[0], "A");
        EXPECT_EQ(seen[1], "B");
        EXPECT_FALSE(hadOther[0]);
        EXPECT_FALSE(hadOther[1]);
    }
}

TEST(Prefs, DamagedRowsReadAsDefaults) {
    TempDir tmp;
    std::string path = tmp.path() + "/p.db";
    {
        // Creates the table and one sound row, then closes the store before the damaged rows are
        // added.
        auto p = OpenSqlitePrefs(path);
        ASSERT_TRUE(p);
        p->SetInt("good", 5);
    }
    // Rows whose value does not match the type they claim, and rows of unknown types.
    Exec(path,
         "INSERT INTO prefs VALUES('intAsText', 0, 'abc');"
         "INSERT INTO prefs VALUES('intTooBig', 0, 99999999999);"
         "INSERT INTO prefs VALUES('intAsNull', 0, NULL);"
         "INSERT INTO prefs VALUES('floatAsText', 1, 'x1.5');"
         "INSERT INTO prefs VALUES('stringAsBlob', 2, x'00ff');"
         "INSERT INTO prefs VALUES('unknownKind', 77, 1);"
         "INSERT INTO prefs VALUES('kindAsText', 'zero', 1);");
    // This World is here for its log, where the damage message is looked up below; the store
    // itself is opened directly from the file.
    TestWorld w;
    auto p = OpenSqlitePrefs(path);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetInt("intAsText", -1), -1);
    // 99999999999 is above the int limit of 2147483647, so the default comes back instead of a
    // cut-off number.
    EXPECT_EQ(p->GetInt("intTooBig", -1), -1);
    EXPECT_EQ(p->GetInt("intAsNull", -1), -1);
    EXPECT_EQ(p->GetFloat("floatAsText", -1), -1);
    EXPECT_EQ(p->GetString("stringAsBlob", "def"), "def");
    // An unknown type number, or text in its place, makes the row unreadable as an int although
    // its value is a plain 1.
    EXPECT_EQ(p->GetInt("unknownKind", -1), -1);
    EXPECT_EQ(p->GetInt("kindAsText", -1), -1);
    // Damage stays with its own row; the sound one still reads.
    EXPECT_EQ(p->GetInt("good"), 5);
    EXPECT_TRUE(w.LogHas("the stored value of \"intAsText\" is damaged"));
    // A damaged value is replaced by the next write.
    p->SetInt("intAsText", 8);
    EXPECT_EQ(p->GetInt("intAsText"), 8);
}

TEST(Prefs, DamagedFileIsSetAsideAndAFreshStoreIsUsed) {
    TempDir data;
    std::string dir = data.path() + "/persistent";
    std::filesystem::create_directories(dir);
    {
        // The file must be in place before the World opens, since the store is to find it there
        // and set it aside.
        std::ofstream f(dir + "/prefs.db", std::ios::binary);
        f << std::string(8192, '\x5a');  // not a database
    }
    {
        TestWorld w(OnDisk(data.path()));
        // Nothing could be read from the old file, so the default comes back and the store still
        // takes writes.
        EXPECT_EQ(PlayerPrefs::GetInt("a", 1), 1);
        PlayerPrefs::SetInt("a", 2);
        EXPECT_TRUE(w.LogHas("moved it to " + dir + "/prefs.db.broken"));
    }
    EXPECT_TRUE(std::filesystem::exists(dir + "/prefs.db.broken"));
    TestWorld w(OnDisk(data.path()));
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 2) << "the fresh store persists";
}

TEST(Prefs, DatabaseOfAnotherShapeIsLeftAloneAndMemoryIsUsed) {
    TempDir data;
    std::string dir = data.path() + "/persistent";
    std::filesystem::create_directories(dir);
    // This is a sound SQLite database whose prefs table has other columns. Unlike the garbage file
    // above it may hold someone's data, so it is not moved aside.
    Exec(dir + "/prefs.db", "CREATE TABLE prefs(name TEXT); INSERT INTO prefs VALUES('keep me');");
    TestWorld w(OnDisk(data.path()));
    PlayerPrefs::SetInt("a", 2);
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 2);
    EXPECT_TRUE(w.LogHas("preferences are kept in memory only"));
    // No .broken file shows that the foreign database was not renamed.
    EXPECT_FALSE(std::filesystem::exists(dir + "/prefs.db.broken"));
}

// A write the file does not take (here another process holds the database's write lock past the
// busy wait; a full or read-only disk fails the same call) changes nothing: the getter and a
// World opened later keep the value the file holds, and the failure is logged.
TEST(Prefs, AFailedWriteKeepsTheStoredValueAndIsLogged) {
    TempDir data;
    const std::string path = data.path() + "/persistent/prefs.db";
    {
        TestWorld w(OnDisk(data.path()));
        // Stored while nothing holds the lock, so the file has known values to keep.
        PlayerPrefs::SetInt("chips", 5);
        PlayerPrefs::SetString("name", "before");
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write, and still
    // lets others read. So the World below can open the file and read it, but its writes fail.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        TestWorld w(OnDisk(data.path()));
        PlayerPrefs::SetInt("chips", 9);
        PlayerPrefs::SetString("name", "after");
        PlayerPrefs::DeleteKey("chips");
        // Gives 5, not 9: the refused write must not linger in memory, where the getter would show
        // a value that is lost on reopening.
        EXPECT_EQ(PlayerPrefs::GetInt("chips"), 5) << "the value the file still holds";
        EXPECT_EQ(PlayerPrefs::GetString("name"), "before");
        EXPECT_TRUE(PlayerPrefs::HasKey("chips"));
        EXPECT_TRUE(w.LogHas("prefs: cannot store \"chips\""));
        EXPECT_TRUE(w.LogHas("prefs: cannot delete \"chips\""));
    }
    // Lets go of the lock without having changed anything, so the last World reads what the first
    // one stored.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    TestWorld w(OnDisk(data.path()));
    EXPECT_EQ(PlayerPrefs::GetInt("chips"), 5);
    EXPECT_EQ(PlayerPrefs::GetString("name"), "before");
}
