// Flow: the boot from the entry object, the messaging-app login from the login screen, the game
// start of InitGameMap and the first customers walking in.
#include "net/http_api_manager.h"
#include "tests/integration/e2e_env.h"

namespace e2e {
namespace {

TEST(EndToEnd, BootLoginAndGameStartBringTheFirstCustomers) {
    ASSERT_EQ(ThePackage().error, "");
    auto server = StartServer();
    TempDir device;
    Phone p(*server, device.path(), 1798000000);

    // The boot ends on the login screen: the bar is full, the login button waits.
    ASSERT_TRUE(p.ReachLoginScreen()) << "login screen never offered";
    EXPECT_EQ(server->RequestCount("upgrade/check"), 1);
    EXPECT_TRUE(p.LogHas("LoadUpdate---->>>" + server->UpdateUrl() + "files.txt"))
        << "hot update asked of this server";
    EXPECT_EQ(engine::ReadFile(device.path() + "/persistent/sizzlewick/files.txt").value_or("<none>"),
              engine::ReadFile(ThePackage().dir + "/files.txt").value_or(""))
        << "the package was extracted into the data folder";
    EXPECT_EQ(p.Lua<bool>("Game.initialized"), true);
    EXPECT_TRUE(Phone::Shows(Phone::kLoadingScreen));
    EXPECT_EQ(Phone::TextOf(Phone::kLoadLog), "使用微信账号快捷登录");
    auto* bar = engine::GameObject::Find("LoadPanel/LoadingPanel/Process/Bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(bar->GetComponent<engine::Image>()->fillAmount, 1.f);
    EXPECT_EQ(p.map->mainStatus, sizzle::GameMapStatus::Idle);
    EXPECT_EQ(server->RequestCount("user/wx_login"), 0) << "nobody logs in before the player taps";
    EXPECT_TRUE(p.customers().empty());

    // The player taps the login button: the SDK's login code reaches the server, then the
    // configuration, then the restaurant starts.
    ASSERT_TRUE(p.LogInWithMessagingApp()) << "the restaurant never started";
    EXPECT_EQ(p.phone->record().wxLogins, 1);
    EXPECT_TRUE(p.LogHas("微信sdk返回成功"));
    EXPECT_EQ(server->RequestCount("user/wx_login"), 1);
    EXPECT_EQ(server->RequestCount("configs"), 1);
    const std::string uid = p.UserId();
    ASSERT_FALSE(uid.empty());
    EXPECT_EQ(server->UserIdForToken(sizzle::GameData::PlayerAuth()), uid) << "the login token is stored";

    // The game start's steps as the player and the outside parties see them.
    EXPECT_FALSE(Phone::Shows(Phone::kLoadingScreen)) << "loading panel closed";
    EXPECT_EQ(sizzle::HttpAPIManager::Instance()->State(),
              static_cast<int>(sizzle::HttpModule::APIState::config));
    const auto& events = p.phone->record().events;
    EXPECT_NE(std::find(events.begin(), events.end(), "Game_enter"), events.end());
    EXPECT_TRUE(p.RunUntil(
        [&] {
            return server->GeneralRecordCount("/api/device") == 1 &&
                   server->GeneralRecordCount("/api/login") == 1 && server->RequestCount("ali/security") == 1;
        },
        10))
        << "device record, back-end login and risk token";
    EXPECT_NE(server->LastGeneralRecord("/api/device").find(uid), std::string::npos);
    EXPECT_EQ(p.Lua<bool>("Game.started"), true);
    EXPECT_TRUE(Phone::Shows("MainCanvas/TikoMainPanel")) << "the main panel opens over the restaurant";
    EXPECT_EQ(Phone::TextOf("MainCanvas/TikoMainPanel/txt_chips"), "0");

    // The first customers come from the server's natural list, one a second, and take a seat.
    const auto natural = CustomerIds(ServerUser(*server, uid), "natural_customer");
    ASSERT_FALSE(natural.empty());
    ASSERT_TRUE(p.RunUntil([&] { return p.customers().size() >= 2; }, 5)) << "no customers arrived";
    for (auto* c : p.customers()) EXPECT_TRUE(Contains(natural, c->role_id)) << c->role_id;
    EXPECT_TRUE(p.RunUntil(
        [&] {
            for (auto* c : p.customers())
                if (c->IsOrderBtnShowing()) return true;
            return false;
        },
        30))
        << "no customer sat down to order";
    EXPECT_TRUE(p.world().log().Errors().empty()) << p.world().log().Errors().front();
}

}  // namespace
}  // namespace e2e
