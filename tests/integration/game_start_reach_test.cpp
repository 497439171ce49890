// Flow: what the game start reaches besides the restaurant, in the scene the player builds (the
// scripts' utility object and the debug panel placed beside the panels): the login carries the phone's device
// facts, the scripts set the advert SDK up with the user id before any advert, the invite tips open on the
// native panel stack, and the main panel's invite button opens the referral home.
#include "engine/web.h"
#include "invite/invite_controller.h"
#include "sdk/zr_utils.h"
#include "tests/integration/e2e_env.h"
#include "ui/copy_btn.h"
#include "ui/ui_manager.h"

namespace e2e {
namespace {

TEST(EndToEnd, TheGameStartSendsDeviceFactsSetsAdvertsUpAndOpensTheInviteScreens) {
    ASSERT_EQ(ThePackage().error, "");
    auto server = StartServer();
    TempDir device;
    Phone p(*server, device.path(), 1798000000);
    std::string loginBody;
    p.world().web().SetFinishObserver([&](const engine::WebRequest& r) {
        if (r.url.find("user/wx_login") != std::string::npos) loginBody = r.body;
    });
    ASSERT_TRUE(p.ReachLoginScreen());
    // The scripts' utility object holds the loading screen, so the day-count panel waits for it.
    ASSERT_NE(sizzle::CopyBtn::instance(), nullptr);
    EXPECT_EQ(sizzle::CopyBtn::instance()->theLoadingPanel.get(),
              engine::GameObject::Find(Phone::kLoadingScreen));
    // The debug panel of this debug build.
    EXPECT_TRUE(Phone::Shows("DebugPanel/Panel"));
    EXPECT_EQ(p.phone->record().adSdkInits, 0);
    EXPECT_FALSE(sizzle::ZRUtils::IsRewardVideoReady()) << "no advert before the SDK is set up";
    ASSERT_TRUE(p.LogInWithMessagingApp());
    EXPECT_TRUE(sizzle::ZRUtils::IsRewardVideoReady());

    // The login named the device as the phone reports it.
    const platform::Profile& phone = p.phone->profile();
    const Json body = Json::parse(loginBody, nullptr, false);
    ASSERT_TRUE(body.is_object()) << loginBody;
    const Json deviceInfo = Json::parse(body.value("device_info", std::string()), nullptr, false);
    EXPECT_EQ(deviceInfo, (Json{{"name", phone.device_name}, {"os", phone.operating_system}})) << loginBody;
    EXPECT_EQ(body.value("language", std::string()), phone.system_language);

    // The advert SDK got the user id, then its units from the configuration; splash and banner
    // units stay "-1".
    const auto& record = p.phone->record();
    EXPECT_EQ(record.adSdkInits, 1);
    EXPECT_EQ(record.userIdAtSetUp, p.UserId());
    EXPECT_EQ(record.adUnitIds,
              (std::vector<std::string>{"dev_video_A", "dev_inter_A", "-1", "-1", "-1", "dev_max_inter_A"}));
    EXPECT_TRUE(p.LogHas("初始化广告sdk！"));

    // The invite tips come up on the native stack once the record is in.
    auto* ui = sizzle::UIManager::instance();
    ASSERT_NE(ui, nullptr) << "the game scene places the native panel stack";
    ASSERT_TRUE(p.RunUntil([&] { return ui->IsTop(ui->inviteTipsPanel.get()); }, 5)) << "no invite tips";
    EXPECT_EQ(server->RequestCount("custom_invite/info"), 1);
    ASSERT_TRUE(engine::ClickButton("InviteUI/InviteTipsPanel/Content/btn_close"));
    p.Run(1);
    EXPECT_TRUE(ui->mPages.empty());

    // The main panel's invite button opens the referral home, which fetches a fresh record.
    ASSERT_TRUE(engine::ClickButton("MainCanvas/TikoMainPanel/btn_invite"));
    ASSERT_TRUE(p.RunUntil([&] { return ui->IsTop(ui->inviteNewPanel.get()); }, 2));
    EXPECT_TRUE(p.RunUntil([&] { return server->RequestCount("custom_invite/info") == 2; }, 5));
    p.Run(1);
    EXPECT_TRUE(Phone::Shows("InviteUI/InviteNewPanel"));
    auto* invite = sizzle::InviteController::Instance();
    ASSERT_NE(invite, nullptr);
    EXPECT_NE(invite->GetInviteUrl().find("/invite/"), std::string::npos);
    EXPECT_TRUE(p.world().log().Errors().empty()) << p.world().log().Errors().front();
}

}  // namespace
}  // namespace e2e
