// HttpAPIManager: the envelope and the error-code policy, against the devserver's fault switches
// and, for answers no server of ours gives, canned answer texts.
#include <gtest/gtest.h>

#include <string>

#include "base/constants_tool.h"
#include "base/settings.h"
#include "engine/web.h"
#include "tests/net/capture_server.h"
#include "tests/net/net_env.h"

namespace nettest {
namespace {

using devserver::Fault;
using sizzle::GameData;

// Drives requests through HttpAPIManager and checks how each answer ends: in a login prompt, a
// failure callback with a code, a success, or a cleared token or account. The fixture logs a
// manager in against the devserver, and its tests bend the answer to game/collect with faults. The
// PolicyAnswers tests work offline and pass status and text straight to HandleAnswer. Prompts are
// counted in env.lostConnect, which has to be zeroed before each measured request, and the stored
// account in GameData must be refilled after a case that clears it. The last test scans the log of
// a real login.
class Policy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.started);
        mgr = env.CreateManager();
        env.Login(*mgr);
        // A stored name and password are needed here, because an account that was empty from the
        // start could not be told from one the policy cleared.
        GameData::PlayerUserName("player@example.invalid");
        GameData::PlayerPassword("pw-1");
        // Zeroed last, so that prompts raised during the login do not count in the test.
        env.lostConnect = 0;
    }
    // A request to an endpoint that needs the token and answers code 0 without a fault.
    std::shared_ptr<APIRequest> Collect() {
        // The request is only built here; the caller sends it through env.Await, and can still
        // change it before that.
        auto req = mgr->CreateRequest("game/collect", HttpAPIManager::method_post);
        req->AddParam("collect_info", "[]");
        return req;
    }

    NetEnv env;
    HttpAPIManager* mgr = nullptr;
};

TEST_F(Policy, EveryErrorCodeEndsAsTheTableSays) {
    const std::string token = GameData::PlayerAuth();
    struct Case {
        const char* what;
        Fault fault;
        int state;
        bool prompt;
        bool failureCalled;
        int64_t code;
        bool tokenCleared, accountCleared;
    } cases[] = {
        {"maintenance", Fault::Maintenance, 3, true, false, 0, false, false},
        // The stored token goes too: the game logs in with it, so keeping it would fail every start.
        {"account missing while starting", Fault::AccountMissing, 1, true, false, 0, true, true},
        {"account missing in the game", Fault::AccountMissing, 2, false, true, 1109, false, false},
        {"token invalid", Fault::TokenInvalid, 3, true, false, 0, true, false},
        {"html page with 200", Fault::HtmlPage, 3, true, true, 1000, false, false},
        {"empty body", Fault::EmptyBody, 3, true, true, 1000, false, false},
        {"500 with a JSON envelope", Fault::Status500, 3, true, true, 1000, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameData::PlayerAuth(token);
        GameData::PlayerUserName("player@example.invalid");
        GameData::PlayerPassword("pw-1");
        env.lostConnect = 0;
        env.server->SetFault(c.fault, -1, 0, "game/collect");
        mgr->HttpState(c.state);
        auto req = Collect();
        req->SetRetryTime(0);
        NetEnv::Outcome o = env.Await(req);
        EXPECT_EQ(env.lostConnect, c.prompt ? 1 : 0);
        EXPECT_EQ(o.done, c.failureCalled);
        EXPECT_FALSE(o.success);
        if (c.failureCalled) {
            EXPECT_EQ(o.code, c.code);
        }
        EXPECT_EQ(GameData::PlayerAuth().empty(), c.tokenCleared);
        EXPECT_EQ(GameData::PlayerUserName().empty(), c.accountCleared);
        EXPECT_EQ(GameData::PlayerPassword().empty(), c.accountCleared);
        EXPECT_TRUE(mgr->OpenRequests().empty());
    }
}

TEST_F(Policy, FailureCallbacksGetTheCodeAndTheEnvelopeText) {
    // The devserver refuses a malformed collection with 1001.
    auto req = mgr->CreateRequest("game/collect", HttpAPIManager::method_post);
    req->AddParam("collect_info", "not a list");
    NetEnv::Outcome o = env.Await(req);
    EXPECT_EQ(o.code, 1001);
    // The callback text is the whole envelope, not just its message, so it parses again and still
    // holds the code.
    json envelope = json::parse(o.text);
    EXPECT_EQ(envelope["code"], 1001);
    EXPECT_EQ(env.lostConnect, 0);

    // An HTML page: the failure callbacks get 1000 and the page itself.
    env.server->SetFault(Fault::HtmlPage, 1, 0, "game/collect");
    NetEnv::Outcome html = env.Await(Collect());
    // 1000 does not come from the page, which has no envelope; it is the code the client reports
    // when it cannot read one.
    EXPECT_EQ(html.code, 1000);
    EXPECT_NE(html.text.find("<html"), std::string::npos) << html.text;
    // The line logged for this page ends in the HTTP status 200, not in the 1000 that the callback
    // gets.
    EXPECT_TRUE(env.tw.LogHas(">>>>>请求返回内容为空，提示用户重新登录: 200"));
}

// Canned answers fed straight to the answer handling: the envelope reader with broken and odd
// input. No case may throw.
TEST(PolicyAnswers, EnvelopeReaderWithBrokenAndOddAnswers) {
    NetEnv env(NetEnv::Offline());
    HttpAPIManager* mgr = engine::GameObject::Create("GameManager")->AddComponent<HttpAPIManager>();
    mgr->ClearAllRequest();   // the version check has nowhere to go
    env.world().Step(0.01f);  // the stopped wait routine is released on the frame loop

    std::string deep(5000, '[');
    deep += std::string(5000, ']');
    struct Case {
        const char* what;
        int64_t status;
        std::string text;
        bool prompt, success;
        int64_t code;  // failure code when not a success (-1: no callback)
    } cases[] = {
        {"code 0 without data", 200, R"({"code":0,"time":5})", false, false, 0},
        {"no code", 200, R"({"data":{}})", false, false, 1000},
        {"an array", 200, R"([1,2])", false, false, 1000},
        {"truncated", 200, R"({"code":0,"data":{)", true, false, 1000},
        {"plain text", 200, "ok", true, false, 1000},
        {"a JSON value that is no object or array", 200, " \"ok\" ", true, false, 1000},
        {"an object after a byte-order mark", 200, "\xef\xbb\xbf{\"code\":0,\"data\":{}}", true, false, 1000},
        {"empty", 200, "", true, false, 1000},
        {"nested too deep", 200, deep, true, false, 1000},
        {"JSON with status 503", 503, R"({"code":0,"data":{}})", true, false, 1000},
        {"numeric text code", 200, R"({"code":"0","data":{"a":1}})", false, true, 0},
        {"fractional code rounds", 200, R"({"code":0.4,"data":1})", false, true, 0},
        {"null data is present", 200, R"({"code":0,"data":null})", false, true, 0},
        {"other code", 200, R"({"code":1201,"msg":"limit"})", false, false, 1201},
        {"maintenance", 200, R"({"code":1})", true, false, -1},
        {"broken extras", 200,
         R"({"code":0,"data":{},"time":"77","event":"x","tag":[1],"notification":[5,{"name":7}]})", false,
         true, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.lostConnect = 0;
        auto req = mgr->CreateRequest("x", HttpAPIManager::method_post);
        bool success = false;
        int64_t code = -1;
        std::string text;
        req->AddSuccessedHandler([&](const json&) { success = true; });
        req->AddFailedHandler([&](int64_t k, const std::string& t) {
            code = k;
            text = t;
        });
        mgr->HandleAnswer(c.status, c.text, *req);
        EXPECT_EQ(env.lostConnect, c.prompt ? 1 : 0);
        EXPECT_EQ(success, c.success);
        if (!c.success) {
            EXPECT_EQ(code, c.code);
        }
        EXPECT_TRUE(mgr->OpenRequests().empty()) << "answered requests leave the list";
    }
}

// A success without "time" keeps the clock the last answer set; reading it as 0 would move the
// server clock to 1970.
TEST(PolicyAnswers, ASuccessWithoutTimeKeepsTheServerClock) {
    NetEnv env(NetEnv::Offline());
    HttpAPIManager* mgr = engine::GameObject::Create("GameManager")->AddComponent<HttpAPIManager>();
    mgr->ClearAllRequest();
    env.world().Step(0.01f);
    for (const char* text : {R"({"code":0,"data":{},"time":1767225700})", R"({"code":0,"data":{}})",
                             R"({"code":0,"data":{},"time":null})"}) {
        auto req = mgr->CreateRequest("x", HttpAPIManager::method_post);
        mgr->HandleAnswer(200, text, *req);
        EXPECT_NEAR(static_cast<double>(mgr->GetServerTime()), 1767225700.0, 1) << text;
    }
}

// An answer over the size cap (the setting max_answer_bytes) is not read into memory: the request
// fails as a broken answer, with the cap named in the text its caller gets.
TEST(PolicyAnswers, AnswersOverTheSizeCapFail) {
    NetEnv env(NetEnv::Offline());
    sizzle::Settings::Current().SetInt(HttpAPIManager::kMaxAnswerBytesKey, 4096);
    HttpAPIManager* mgr = engine::GameObject::Create("GameManager")->AddComponent<HttpAPIManager>();
    mgr->ClearAllRequest();
    env.world().Step(0.01f);
    EXPECT_EQ(env.world().web().maxBodyBytes(), 4096u);
    CaptureServer capture;
    for (size_t size : {size_t{3000}, size_t{5000}, size_t{1} << 20}) {
        SCOPED_TRACE(size);
        env.lostConnect = 0;
        const std::string body = R"({"code":0,"data":")" + std::string(size, 'x') + "\"}";
        capture.Answer(200, body);
        auto req = mgr->CreateRequest(capture.Url("/api/x"), HttpAPIManager::method_get);
        req->SetRetryTime(0);
        NetEnv::Outcome o = env.Await(req);
        if (body.size() <= 4096) {
            EXPECT_TRUE(o.success);
            continue;
        }
        EXPECT_FALSE(o.success);
        EXPECT_EQ(o.code, 1000);
        EXPECT_NE(o.text.find("larger than 4096 bytes"), std::string::npos) << o.text.substr(0, 200);
        EXPECT_EQ(env.lostConnect, 1);
    }
}

TEST(PolicyAnswers, SuccessReadsTimeEventsTagsAndNotifications) {
    NetEnv env(NetEnv::Offline());
    // The observer must be watching before the answer is handled, because the notification is
    // posted during that call.
    env.observer->Watch("OnServerPassDay");
    HttpAPIManager* mgr = engine::GameObject::Create("GameManager")->AddComponent<HttpAPIManager>();
    mgr->ClearAllRequest();
    env.world().Step(0.01f);

    auto req = mgr->CreateRequest("x", HttpAPIManager::method_post);
    json got;
    req->AddSuccessedHandler([&](const json& d) { got = d; });
    mgr->HandleAnswer(
        200,
        R"({"code":0,"data":{"k":1},"time":1767225700,"event":["Register",3,"Level"],)"
        R"("tag":{"vip":"1","n":2},"notification":[{"name":"OnServerPassDay","value":{"day":2}}]})",
        *req);
    // The success handler receives the value of "data" alone, without the envelope around it.
    EXPECT_EQ(got, json({{"k", 1}}));
    EXPECT_EQ(mgr->GetServerTime(), 1767225700);
    // The 3 between the two names is not a string and is skipped without ending the list.
    EXPECT_EQ(env.events, (std::vector<std::string>{"Register", "Level"}));
    EXPECT_TRUE(env.tw.LogHas(">>>>>上传推送tag：vip:1"));
    // A numeric tag value is turned into text: 2 is logged as n:2.
    EXPECT_TRUE(env.tw.LogHas(">>>>>上传推送tag：n:2"));
    // Stops the test on a wrong count, since the next line indexes the first post.
    ASSERT_EQ(env.observer->Count("OnServerPassDay"), 1u);
    // The payload is the entry's "value" as a json object; any_cast throws if another type was
    // posted.
    EXPECT_EQ(std::any_cast<json>(env.observer->posts[0].second), json({{"day", 2}}));
}

// The login answer carries the new token: the answer log masks it, and no log line ever shows
// the token or the signing key.
TEST(PolicyLog, TokensAndKeysNeverReachTheLog) {
    NetEnv env;
    HttpAPIManager* mgr = env.CreateManager();
    json data = env.Login(*mgr);
    const std::string token = data["token"].get<std::string>();
    // One more call after the login, so that lines written while the new token is in use are
    // scanned too.
    env.Await(mgr->SyncCustomerCache("[]"));
    // An empty token would be found at position 0 of each line and make the search below
    // meaningless.
    ASSERT_FALSE(token.empty());
    bool sawMasked = false;
    for (const std::string& line : env.world().log().Lines()) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find(sizzle::ConstantsTool::AuthKey()), std::string::npos) << line;
        // Marker and mask must stand on the same line. Without this flag the test would also pass
        // if the answer were not logged at all.
        sawMasked |= line.find(">>>>>请求结果") != std::string::npos &&
                     line.find(R"("token":"***")") != std::string::npos;
    }
    EXPECT_TRUE(sawMasked);
}

}  // namespace
}  // namespace nettest
