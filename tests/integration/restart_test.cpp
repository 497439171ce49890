// Flow: the player plays until a table is dirty and leaves; the app starts again on the same data
// folder, logs in by itself with the stored token, and the tables come back with their guest
// counts and their dirty state. The device record went to the back-end once for this user; the
// back-end login goes at every start.
#include "engine/json_record.h"
#include "net/http_api_manager.h"
#include "simulation/sync_manager.h"
#include "tests/integration/e2e_env.h"

namespace e2e {
namespace {

constexpr double kStart = 1798000000;

TEST(EndToEnd, ARestartOnTheSameDataFolderLogsInWithTheStoredToken) {
    ASSERT_EQ(ThePackage().error, "");
    auto server = StartServer();
    TempDir device;

    std::string uid, token;
    std::vector<int> process;
    std::vector<bool> dirty;  // as the first run left them
    double leftAt = 0;
    {
        Phone first(*server, device.path(), kStart);
        ASSERT_TRUE(first.ReachLoginScreen());
        ASSERT_TRUE(first.LogInWithMessagingApp());
        uid = first.UserId();
        token = sizzle::GameData::PlayerAuth();
        // A new player's limit is 15 guests a table; the player serves and collects until one of
        // the two tables it owns is dirty.
        ASSERT_TRUE(first.Play(
            [&] {
                for (int i = 0; i < 6; ++i)
                    if (first.Table(i)->IsDirtyShowing()) return true;
                return false;
            },
            300))
            << "no table got dirty";
        ASSERT_TRUE(first.RunUntil([&] { return server->GeneralRecordCount("/api/login") == 1; }, 10));
        ASSERT_TRUE(
            first.RunUntil([&] { return sizzle::HttpAPIManager::Instance()->OpenRequests().empty(); }, 10));
        // The scripts keep the synced state's customer cache in the store (after each merged
        // message and when the app goes to the background): the customers already on the map
        // are known after a restart.
        first.phone->GoToBackground();
        const sizzle::SyncManager& sync = *first.map->mgr_syncData;
        EXPECT_FALSE(sync.customerCache.customers.empty());
        EXPECT_EQ(engine::ToJsonText(sizzle::GameData::CustomerCacheData()),
                  engine::ToJsonText(sync.customerCache));
        first.phone->BringToForeground();
        for (int i = 0; i < 6; ++i) {
            process.push_back(Phone::TableProcess(i));
            dirty.push_back(first.Table(i)->IsDirtyShowing());
        }
        EXPECT_TRUE(sizzle::LocalDataTool::GetBool(uid + "Device"));
        leftAt = first.world().WallClock();
    }
    ASSERT_EQ(server->RequestCount("user/wx_login"), 1);
    ASSERT_EQ(server->GeneralRecordCount("/api/device"), 1);
    // The token that survives on the device is never written in clear.
    ASSERT_FALSE(token.empty());
    int scanned = 0;
    for (const auto& e : fs::recursive_directory_iterator(device.path()))
        if (e.is_regular_file()) {
            ++scanned;
            EXPECT_EQ(engine::ReadFile(e.path().string()).value_or("").find(token), std::string::npos)
                << e.path() << " holds the login token in clear";
        }
    EXPECT_GT(scanned, 0);

    // An hour later the app starts again on the same folder: no tap, no messaging-app login.
    Phone second(*server, device.path(), leftAt + 3600);
    ASSERT_TRUE(second.RunUntil([&] { return second.Playing(); }, 30)) << "no automatic login";
    EXPECT_EQ(second.phone->record().wxLogins, 0);
    EXPECT_EQ(server->RequestCount("user/auto_login"), 1);
    EXPECT_EQ(server->RequestCount("user/wx_login"), 1);
    EXPECT_EQ(second.UserId(), uid);
    EXPECT_EQ(server->UserIdForToken(sizzle::GameData::PlayerAuth()), uid);
    EXPECT_FALSE(Phone::Shows(Phone::kLoadingScreen));

    // The tables as they were left: counts kept; every table at the limit offers its cleaning at
    // once (one whose last guests were still eating when the player left included).
    ASSERT_FLOAT_EQ(second.tables().MaxProcess(), 15.f);
    int dirtyTables = 0;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Phone::TableProcess(i), process[i]) << "table " << i;
        const bool full = process[i] >= 15;
        EXPECT_EQ(second.Table(i)->IsDirtyShowing(), full) << "table " << i;
        if (dirty[i]) {
            EXPECT_TRUE(second.Table(i)->IsDirtyShowing()) << "table " << i << " was dirty";
        }
        dirtyTables += full;
    }
    EXPECT_GE(dirtyTables, 1);

    // The back-end hears a login for this start, and no second device record.
    EXPECT_TRUE(second.RunUntil([&] { return server->GeneralRecordCount("/api/login") == 2; }, 10));
    second.Run(2);
    EXPECT_EQ(server->GeneralRecordCount("/api/device"), 1);
    EXPECT_FALSE(second.LogHas("设备上传返回"));
    EXPECT_TRUE(second.LogHas("通用后台登陆返回:200-ok"));

    // The dirty table takes no guests while the clean one does.
    std::set<int> seatedAtDirty;
    second.Play(
        [&] {
            for (int i = 0; i < 6; ++i)
                if (process[i] >= 15 && Phone::TableProcess(i) != process[i]) seatedAtDirty.insert(i);
            return false;
        },
        20);
    EXPECT_TRUE(seatedAtDirty.empty()) << "a guest sat at dirty table " << *seatedAtDirty.begin();
    EXPECT_TRUE(second.world().log().Errors().empty()) << second.world().log().Errors().front();
}

}  // namespace
}  // namespace e2e
