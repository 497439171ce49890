// The legacy account client and its data holders: attribution, the login data's player id, the
// single-instance rule, its answer handling, clock texts.
#include <gtest/gtest.h>

#include "engine/prefs.h"
#include "net/api_manager.h"
#include "net/server_data.h"
#include "storage/game_data.h"
#include "tests/net/net_env.h"

namespace nettest {
namespace {

using sizzle::APIManager;
using sizzle::GameData;
using sizzle::ServerPlayerData;

// The reports are fed in order into one holder, and only type 1 decides. Type 2 alone leaves
// "NONE" with the limit on, whatever its text. The match is exact to the letter case:
// "Non-organic" of type 1 lifts the limit, while "non-organic" ends as "Organic" and keeps it. The
// last two rows give both types in either order, so a type 2 report can neither override nor
// pre-empt type 1.
TEST(ServerPlayerData, ProviderReportDecidesAttribution) {
    NetEnv env(NetEnv::Offline());
    struct Case {
        std::vector<std::pair<int, std::string>> reports;
        std::string organic;
        bool limitRate;
    } cases[] = {
        {{}, "NONE", true},
        {{{2, "Non-organic"}}, "NONE", true},
        {{{1, "Non-organic"}}, "Non-organic", false},
        {{{1, "non-organic"}}, "Organic", true},
        {{{1, "Organic"}, {2, "Non-organic"}}, "Organic", true},
        {{{2, "Organic"}, {1, "Non-organic"}}, "Non-organic", false},
    };
    for (auto& c : cases) {
        ServerPlayerData d;
        for (auto& [type, value] : c.reports) d.SetOrganic(type, value);
        EXPECT_EQ(d.Organic(), c.organic);
        EXPECT_EQ(d.IsOrganicLimitRate(), c.limitRate);
    }
    // The source comes only with the type 2 report; the expected line names it beside both values,
    // so it must show up in the log together with the type 1 answer.
    ServerPlayerData d;
    std::string source = "tiktok";
    d.SetOrganic(2, "Organic", &source);
    d.SetOrganic(1, "Organic");
    EXPECT_TRUE(env.tw.LogHas(">>>>>归因返回: AppsFlyer:Organic 服务器:Organic 渠道:tiktok"));
    EXPECT_TRUE(env.tw.LogHas(">>>>>归因完成: Organic"));
}

TEST(ServerPlayerData, LoginDataSetsThePlayerId) {
    ServerPlayerData d;
    // One holder takes all texts in turn, and the order matters: after "42" was read as 42, the
    // array, the missing member and the text that is no object must each bring the id back to 0
    // instead of leaving the last good one.
    for (auto [text, id] : {std::pair{R"({"user_id":100001})", 100001},
                            {R"({"user_id":"42"})", 42},
                            {R"({"user_id":[1]})", 0},
                            {R"({})", 0},
                            {R"("x")", 0}}) {
        d.LoginData(json::parse(text));
        EXPECT_EQ(d.PlayerID(), id) << text;
    }
}

class Legacy : public ::testing::Test {
protected:
    // The hooks go in before the component exists, and one short frame runs its Start, so each
    // test begins with a started client. No server runs; answers are handed in by the tests
    // themselves.
    void SetUp() override {
        APIManager::InstallHooks(env.world());
        go = engine::GameObject::Create("APIManager");
        api = go->AddComponent<APIManager>();
        env.world().Step(0.02f);  // Start
    }
    NetEnv env{NetEnv::Offline()};
    engine::GameObject* go = nullptr;
    APIManager* api = nullptr;
};

TEST_F(Legacy, SingleInstanceAndTheRedemptionKeys) {
    EXPECT_EQ(APIManager::Instance(), api);
    EXPECT_TRUE(env.tw.LogHas(">>>>>APIManager Awake Completed!"));
    auto* second = engine::GameObject::Create("another")->AddComponent<APIManager>();
    // The newcomer gets a frame before the checks. Its whole object must be gone by then, so the
    // pointer in `second` is not used again.
    env.world().Step(0.02f);
    EXPECT_EQ(APIManager::Instance(), api);
    EXPECT_EQ(engine::GameObject::Find("another"), nullptr) << "a later instance destroys its object";
    (void)second;

    // The redemption entries are keyed by the account's player id.
    api->playerData->LoginData(json::parse(R"({"user_id":77})"));
    // The login data must be read first, since the entry's name is built from the player id: id 77
    // gives "redeem_cash_email_77".
    GameData::RedeemCashEmail("a@example.invalid");
    EXPECT_EQ(engine::PlayerPrefs::GetString("redeem_cash_email_77"), "a@example.invalid");
}

TEST_F(Legacy, RequestsCarryOnlyTheTimestampAndLoginParameters) {
    auto req = api->CreateRequest("user/guest", "post");
    ASSERT_EQ(req->forms.size(), 1u);
    EXPECT_NE(req->forms.Find("timestamp"), nullptr);
    api->AddLoginParams(*req);
    EXPECT_EQ(*req->forms.Find("timezone"), "Asian/Shanghai");
    EXPECT_EQ(*req->forms.Find("language"), "ChineseSimplified");
    // The device description travels as JSON text inside one form value; it is parsed before
    // comparing so that spacing does not count.
    EXPECT_EQ(json::parse(*req->forms.Find("device_info")), json({{"name", ""}, {"os", ""}}));
    // Creating a request already lists it, though it was never sent; Logout empties the list and
    // sets the state back to 0.
    EXPECT_EQ(api->listAPIRequest.size(), 1u);
    api->Logout();
    EXPECT_TRUE(api->listAPIRequest.empty());
    EXPECT_EQ(api->state, 0);
}

TEST_F(Legacy, AnswerHandlingAndItsCodes) {
    GameData::PlayerAuth("tok");
    GameData::PlayerUserName("u");
    struct Case {
        int64_t status;
        const char* text;
        int32_t state;
        int64_t code;  // -1: no failure callback
        bool success, tokenCleared, accountCleared;
    } cases[] = {
        {200, R"({"code":0,"data":{"x":1},"time":5})", 0, -1, true, false, false},
        {200, "", 0, 1000, false, false, false},
        {200, "<html/>", 0, 1000, false, false, false},
        {500, R"({"code":0,"data":1})", 0, 1000, false, false, false},
        {200, R"({"code":1})", 0, -1, false, false, false},
        {200, R"({"code":1109})", 1, -1, false, false, true},
        {200, R"({"code":1109})", 2, 1109, false, false, false},
        {200, R"({"code":1100})", 2, -1, false, true, false},
        {200, R"({"data":1})", 2, 1000, false, false, false},
    };
    // The state decides what 1109 means: in state 1 it clears the user name without a callback, in
    // state 2 it reports 1109 and keeps the name. Code 1100 clears the token alone, and code 1
    // calls neither callback. An unreadable answer, a missing code or an HTTP error is reported as
    // 1000, even when the 500's body says code 0.
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Set again for every row, because the 1109 and 1100 rows clear one of them.
        GameData::PlayerAuth("tok");
        GameData::PlayerUserName("u");
        api->state = c.state;
        auto req = api->CreateRequest("x", "post");
        bool success = false;
        int64_t code = -1;
        req->AddSuccessedHandler([&](const json&) { success = true; });
        req->AddFailedHandler([&](int64_t k, const std::string&) { code = k; });
        api->HandleAnswer(c.status, c.text, *req);
        EXPECT_EQ(success, c.success);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(GameData::PlayerAuth().empty(), c.tokenCleared);
        EXPECT_EQ(GameData::PlayerUserName().empty(), c.accountCleared);
        // The request leaves the list on each path, also where no callback ran.
        EXPECT_TRUE(api->listAPIRequest.empty());
    }
    EXPECT_EQ(api->GetServerTime(), 5) << "the time of the one success";
}

TEST_F(Legacy, ClockTexts) {
    // The server's clock stands at 10:00:00 for the comparisons below; 08:00:00 at UTC+8 is
    // midnight UTC, hence 1767225600.
    api->SetServerTime(APIManager::GetTimestamp("2026-01-01 10:00:00"));
    EXPECT_EQ(APIManager::GetTimestamp("2026-01-01 08:00:00"), 1767225600) << "a UTC+8 wall time";
    EXPECT_EQ(APIManager::GetTimestamp("2026/01/01 08:00:00"), 1767225600);
    // Out-of-range fields and mixed separators give 0, as texts without a date do.
    for (const char* bad : {"", "soon", "2026-13-01 00:00:00", "2026-01-01 25:00:00", "2026-01/01 00:00:00"})
        EXPECT_EQ(APIManager::GetTimestamp(bad), 0) << bad;
    // 11:02:03 less 10:00:00 is 3723 seconds, shown as 01:02:03; a moment already past gives an
    // empty text.
    EXPECT_EQ(api->GetCountDown("2026-01-01 11:02:03"), "01:02:03");
    EXPECT_EQ(api->GetCountDown("2026-01-01 09:00:00"), "");
    EXPECT_TRUE(api->IsLaterServerTime("2026-01-01 10:00:01"));
    EXPECT_FALSE(api->IsLaterServerTime("2026-01-01 09:59:59"));
    // 90061 seconds are 25 hours, 1 minute and 1 second, and 25 modulo 24 leaves 1.
    EXPECT_EQ(APIManager::GetCountDownInt(25 * 3600 + 61), "01:01:01") << "hours modulo 24";
    EXPECT_EQ(APIManager::GetCountDownInt(0), "");

    // After AppLeave the server time stands still: 100 seconds of frames must not move it.
    api->AppLeave();
    const int64_t frozen = api->GetServerTime();
    env.world().Step(100);
    EXPECT_EQ(api->GetServerTime(), frozen);
}

}  // namespace
}  // namespace nettest
