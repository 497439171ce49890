// The general back-end: MD5 signing over sorted, URL-encoded parameters, the bytes sent, the
// answer handling, and the five calls against the devserver's general back-end.
#include <gtest/gtest.h>

#include "base/constants_tool.h"
#include "engine/hash.h"
#include "engine/text.h"
#include "net/common_server_api.h"
#include "net/common_server_client.h"
#include "storage/game_data.h"
#include "tests/net/capture_server.h"
#include "tests/net/net_env.h"

namespace nettest {
namespace {
using engine::Lower;
using engine::Upper;

using sizzle::CommonParams;
using sizzle::CommonServerAPI;
using sizzle::CommonServerClient;
using sizzle::CommonServerData;
using sizzle::ConstantsTool;

TEST(CommonSigning, ExampleWithASpaceInAValue) {
    NetEnv env(NetEnv::Offline());
    // Given out of order on purpose: the expected text has a before b.
    CommonParams p{{"b", std::string("x y")}, {"a", int64_t{1}}};
    // The secret follows the app key directly, with no separator or name. Lower covers the whole
    // text, so the key and the secret are hashed in lower case too.
    const std::string expected =
        Lower("a=1&b=x+y&app_key=" + ConstantsTool::GenaralAppKey() + ConstantsTool::GenaralSecretKey());
    EXPECT_EQ(CommonServerClient::SignatureText(p), expected);
    // The text is hashed in lower case, but the hex digest itself is in upper case.
    EXPECT_EQ(CommonServerClient::Signature("", p), Upper(engine::Md5Hex(expected)));

    // Letters take part in lower case.
    EXPECT_EQ(CommonServerClient::Signature("", {{"v", std::string("ABC")}}),
              CommonServerClient::Signature("", {{"v", std::string("abc")}}));
    // The signing line of the log names the app key without showing it, and never the secret.
    for (const std::string& line : env.world().log().Lines()) {
        // Only the signing lines matter here. The LogHas check after the loop proves that one was
        // written, so the loop can't pass merely by finding none.
        if (line.find(">>>>>通用后台请求签名参数: ") == std::string::npos) continue;
        EXPECT_EQ(line.find(ConstantsTool::GenaralAppKey()), std::string::npos) << line;
        EXPECT_EQ(line.find(ConstantsTool::GenaralSecretKey()), std::string::npos) << line;
    }
    EXPECT_TRUE(env.tw.LogHas(">>>>>通用后台请求签名参数: a=1&b=x+y&app_key=***"));
}

// Two encodings are at work. The signed text uses + for a space and lower-case hex, while the
// query of the address uses %20 and upper-case hex. Exchanging them would change the signature or
// the address sent.
TEST(CommonSigning, UrlEncodingAndQuery) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a b", "a+b"}, {"-_.!*()", "-_.!*()"}, {"&=?/", "%26%3d%3f%2f"}, {"~'", "%7e%27"}, {"é", "%c3%a9"},
        {"", ""},       {"Az09", "Az09"},
    };
    // The encoding works on bytes: é is C3 A9 in UTF-8 and becomes two escapes. The characters ~
    // and ' are escaped, though - _ . ! * ( ) pass as they are.
    for (auto& c : cases) EXPECT_EQ(CommonServerClient::UrlEncode(c.in), c.out) << c.in;
    EXPECT_EQ(CommonServerClient::GETParameter({{"b", std::string("2")}, {"a", int64_t{-1}}}), "?a=-1&b=2");
    // No parameters means no question mark either.
    EXPECT_EQ(CommonServerClient::GETParameter({}), "");
    EXPECT_EQ(CommonServerClient::GETParameter({{"q", std::string("a b&c#d?é")}}),
              "?q=a%20b%26c%23d%3F%C3%A9");
}

// What a callback delivered. The defaults differ from real answers, and an empty optional records
// that the client passed a null pointer, which is not the same as an empty text.
struct Result {
    bool called = false;
    int64_t status = -1;
    std::string message;
    std::optional<std::string> text;
    std::optional<json> object;
};

// Makes a callback that fills r. It holds r by reference, so r must outlive the request; text and
// object are copied, so the test can read them after the callback has returned.
CommonServerClient::ResultCallback Into(Result& r) {
    return [&r](int64_t status, const std::string& message, const std::string* text, const json* object) {
        r.called = true;
        r.status = status;
        r.message = message;
        if (text) r.text = *text;
        if (object) r.object = *object;
    };
}

TEST(CommonClient, PostSendsSortedJsonStampedAndSigned) {
    NetEnv env(NetEnv::Offline());
    CaptureServer capture;
    capture.Answer(200, R"({"status":1,"info":"ok"})");
    Result r;
    // The parameters come unsorted and with a timestamp of their own, 5, which must not reach the
    // server.
    CommonServerClient::Instance()->Post(
        capture.Url("/api/login"), {{"b", std::string("x y")}, {"a", int64_t{1}}, {"timestamp", int64_t{5}}},
        Into(r));
    ASSERT_TRUE(env.RunUntil([&] { return r.called; }));
    // The capture server records a request before it answers, so once the callback has run the
    // request is there to read.
    auto seen = capture.Last();
    json body = json::parse(seen.body);
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
    // No app_key among the keys: it takes part in the signed text but is not sent in the body.
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "signature", "timestamp"}));
    EXPECT_EQ(body["a"], 1) << "numbers go as numbers";
    const int64_t stamp = body["timestamp"].get<int64_t>();
    // The clock is read again here, so the check needs sending and checking to fall in the same
    // second.
    EXPECT_EQ(stamp, CommonServerClient::GetTimeStamp()) << "the caller's timestamp is replaced";
    // Signed again from the values that arrived, with the replaced timestamp. The signature can't
    // be part of its own input, so it is left out.
    EXPECT_EQ(body["signature"],
              CommonServerClient::Signature(
                  "", {{"a", int64_t{1}}, {"b", std::string("x y")}, {"timestamp", stamp}}));
    EXPECT_EQ(seen.Header("Authorization"), "token");
    EXPECT_EQ(seen.Header("Content-Type"), "application/json;charset=utf-8");
    // This is the HTTP status, and the message tells of the transfer; the status of 1 in the body
    // stays inside the object.
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.message, "success");
    ASSERT_TRUE(r.object);
    EXPECT_EQ((*r.object)["info"], "ok");
}

TEST(CommonClient, AnswerShapes) {
    NetEnv env(NetEnv::Offline());
    CaptureServer capture;
    // text and object say which pointers the callback should get. After a 404 both are null,
    // although the body is a valid object. With a 200 the text is passed on whatever it holds, and
    // the object only if the text parses to a JSON object, which [1,2] does not.
    struct Case {
        const char* what;
        int status;
        const char* body;
        const char* message;  // "" = the transfer's error text
        bool text, object;
    } cases[] = {
        {"404", 404, R"({"status":0})", "", false, false},
        {"an array", 200, "[1,2]", "success", true, false},
        {"not JSON", 200, "<html>", "success", true, false},
        {"an object", 200, R"({"status":1})", "success", true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        capture.Answer(c.status, c.body);
        Result r;
        CommonServerClient::Instance()->Get(capture.Url("/api/configuration"), {{"k", std::string("v")}},
                                            Into(r));
        ASSERT_TRUE(env.RunUntil([&] { return r.called; }));
        EXPECT_EQ(r.status, c.status);
        // An empty message selects the other branch: the error text is not fixed, so only the 404
        // in it is checked.
        if (*c.message) {
            EXPECT_EQ(r.message, c.message);
        } else {
            EXPECT_NE(r.message.find("404"), std::string::npos) << r.message;
        }
        EXPECT_EQ(r.text.has_value(), c.text);
        EXPECT_EQ(r.object.has_value(), c.object);
    }
    // A GET carries its signature in the query, where a POST has it in the body.
    EXPECT_NE(capture.Last().query.find("signature="), std::string::npos);
}

TEST(CommonApi, ResultMappingOfOddAnswers) {
    // Numbers and strings are converted both ways, "2" to 2 and 5 to "5". A missing field, a null
    // or an object gives the default, 0 or an empty text.
    struct Case {
        const char* body;
        int32_t status;
        std::string info;
    } cases[] = {
        {R"({"status":1,"info":"ok"})", 1, "ok"},
        {R"({"status":"2","info":5})", 2, "5"},
        {R"({})", 0, ""},
        {R"({"status":{},"info":null})", 0, ""},
    };
    for (auto& c : cases) {
        // Values no row expects, so a callback that never ran would fail the checks.
        int32_t status = -1;
        std::string info = "unset";
        json j = json::parse(c.body);
        // ToResult calls back before it returns, so the results can be read at once without
        // running the environment.
        CommonServerAPI::ToResult([&](int64_t, int32_t s, const std::string& i) { status = s, info = i; },
                                  200, "success", &j);
        EXPECT_EQ(status, c.status) << c.body;
        EXPECT_EQ(info, c.info) << c.body;
    }
    CommonServerData d =
        CommonServerAPI::ToConfigData(json::parse(R"({"status":1,"info":"ok","data":{"k":"0","n":3}})"));
    EXPECT_EQ(d.status, 1);
    // The map holds strings only: the number 3 arrives as "3".
    EXPECT_EQ(d.data, (std::map<std::string, std::string>{{"k", "0"}, {"n", "3"}}));
}

// Runs the calls against a live devserver. SetUp supplies the advertising id and the user id that
// the device record must show later.
class CommonDevserver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.started);
        sizzle::GameData::PlayerIDFA("idfa-1");
        Hooks::Current().UserID = [] { return std::optional<std::string>("100001"); };
    }
    NetEnv env;
};

TEST_F(CommonDevserver, LoginAndDeviceAreAcceptedAndStored) {
    // Each tuple holds the HTTP status, the status from the body and the info text, in that order.
    std::optional<std::tuple<int64_t, int32_t, std::string>> login, device;
    CommonServerAPI::Instance()->login(
        [&](int64_t h, int32_t s, const std::string& i) { login.emplace(h, s, i); });
    CommonServerAPI::Instance()->device(
        [&](int64_t h, int32_t s, const std::string& i) { device.emplace(h, s, i); });
    ASSERT_TRUE(env.RunUntil([&] { return login && device; }));
    EXPECT_EQ(*login, std::make_tuple(int64_t{200}, 1, std::string("ok")));
    EXPECT_EQ(*device, std::make_tuple(int64_t{200}, 1, std::string("ok")));

    // The server's own record shows what really arrived, which the answer alone would not.
    json rec = json::parse(env.server->LastGeneralRecord("/api/device"));
    // The same device id goes out under two names.
    EXPECT_EQ(rec["af_id"], "mpvon2_net-test-device");
    EXPECT_EQ(rec["udid"], "mpvon2_net-test-device");
    EXPECT_EQ(rec["idfa"], "idfa-1");
    EXPECT_EQ(rec["user_id"], "100001");
    EXPECT_EQ(rec["media_source"], "share");
    // The version travels as a string, not as a number.
    EXPECT_EQ(rec["version"], "2");
    json lrec = json::parse(env.server->LastGeneralRecord("/api/login"));
    EXPECT_EQ(lrec["timestamp"].get<int64_t>(), CommonServerClient::GetTimeStamp()) << "UTC seconds";
}

TEST_F(CommonDevserver, AdvertReportsAndConfiguration) {
    // No revenue is passed here, so the default has to appear in the record.
    CommonServerAPI::Instance()->adWordthUpload("1001", "unit-1", "pangle");
    CommonServerAPI::Instance()->adClickUpLoad("2001", "unit-2", "gdt", "0.35");
    std::optional<CommonServerData> cfg;
    int32_t cfgStatus = -1;
    // d can be null, so it is copied only when present. cfgStatus is set in the same call, so it
    // is valid once cfg has a value.
    CommonServerAPI::Instance()->commonServerConfig([&](int64_t, int32_t s, const CommonServerData* d) {
        cfgStatus = s;
        if (d) cfg = *d;
    });
    // The two advert calls take no callback, so their end is seen from outside: the first by the
    // server's record count, the second by the line logged for its answer.
    ASSERT_TRUE(env.RunUntil([&] {
        return env.server->GeneralRecordCount("/api/ad_worth") == 1 && env.tw.LogHas("广告点击返回:") &&
               cfg.has_value();
    }));
    json worth = json::parse(env.server->LastGeneralRecord("/api/ad_worth"));
    EXPECT_EQ(worth["revenue"], "0") << "revenue defaults to 0";
    EXPECT_EQ(worth["network_id"], "unit-1");
    EXPECT_EQ(worth["ad_source"], "pangle");
    EXPECT_EQ(json::parse(env.server->LastGeneralRecord("/api/ad_click"))["revenue"], "0.35");
    EXPECT_TRUE(env.tw.LogHas(R"(广告点击返回:{"status":1,"info":"ok"})"));
    EXPECT_EQ(cfgStatus, 1);
    EXPECT_EQ(cfg->data.at("zorn_compete"), "0");
}

TEST_F(CommonDevserver, RefusedAndLostCallsGiveStatusZero) {
    // The fault is limited to /api/device, so the login call further down reaches the server
    // normally.
    env.server->SetFault(devserver::Fault::CloseSocket, 1, 0, "/api/device", devserver::Target::General);
    std::optional<std::tuple<int64_t, int32_t, std::string>> device;
    CommonServerAPI::Instance()->device(
        [&](int64_t h, int32_t s, const std::string& i) { device.emplace(h, s, i); });
    ASSERT_TRUE(env.RunUntil([&] { return device.has_value(); }));
    // With no answer there is no status to read from a body, so the caller gets 0, and the info
    // text carries the transfer's error instead.
    EXPECT_EQ(std::get<1>(*device), 0);
    EXPECT_FALSE(std::get<2>(*device).empty()) << "the transfer's error text";

    // A wrong secret is refused by the server (403).
    sizzle::Settings::Current().SetString("general_base_secret_key", "WrongSecret0123456789abcdefABCDE");
    // The secret is changed only after the device call has ended, so that call was still signed
    // with the right one.
    std::optional<std::tuple<int64_t, int32_t, std::string>> login;
    CommonServerAPI::Instance()->login(
        [&](int64_t h, int32_t s, const std::string& i) { login.emplace(h, s, i); });
    ASSERT_TRUE(env.RunUntil([&] { return login.has_value(); }));
    EXPECT_EQ(std::get<0>(*login), 403);
    EXPECT_EQ(std::get<1>(*login), 0);
    // A refused request leaves no record, so the count stays 0.
    EXPECT_EQ(env.server->GeneralRecordCount("/api/login"), 0);
}

// A logged request never shows its signature (a signature in a log lets anyone replay the
// request inside the server's window): the back-end's logged body has it masked, and the game
// server's request lines show the address without the signed query.
TEST_F(CommonDevserver, LoggedRequestsCarryNoSignature) {
    bool done = false;
    CommonServerAPI::Instance()->login([&](int64_t, int32_t, const std::string&) { done = true; });
    // The second request goes to the game server, which has its own request class and log lines.
    auto get =
        std::make_shared<APIRequest>("message/list", "get", [](int64_t, const std::string&, APIRequest&) {});
    get->AddDefaultParam();
    get->Send(5);
    // Both have to finish first, so that the lines logged for the requests are there to search.
    ASSERT_TRUE(env.RunUntil([&] { return done && !get->InFlight(); }));
    // The value that was really sent, so the loop can look for it in whatever form a line might
    // show it.
    const std::string signature = *get->forms.Find("signature");
    // These two checks prove that the body was logged and masked; without them an empty log would
    // pass the loop.
    ASSERT_TRUE(env.tw.LogHas("请求参数: "));
    EXPECT_TRUE(env.tw.LogHas(R"("signature":"***")"));
    for (const std::string& line : env.world().log().Lines()) {
        EXPECT_EQ(line.find(signature), std::string::npos) << line;
        EXPECT_EQ(line.find("signature="), std::string::npos) << line;
        // The search text ends at the opening quote of the value, so it matches masked and plain
        // signatures alike. The masked form must then start at the same position: a plain value
        // there would make the second search end later or find nothing.
        const size_t at = line.find(R"("signature":")");
        if (at != std::string::npos) {
            EXPECT_EQ(line.find(R"("signature":"***")"), at) << line;
        }
    }
}

// The back-end's maintenance answer is no success: its status is its own, and the caller sees it
// with the back-end's info text.
TEST_F(CommonDevserver, MaintenanceHasItsOwnStatus) {
    env.server->SetFault(devserver::Fault::Maintenance, 1, 0, "/api/login", devserver::Target::General);
    std::optional<std::tuple<int64_t, int32_t, std::string>> login;
    CommonServerAPI::Instance()->login(
        [&](int64_t h, int32_t s, const std::string& i) { login.emplace(h, s, i); });
    ASSERT_TRUE(env.RunUntil([&] { return login.has_value(); }));
    // The HTTP status is still 200, so only the status in the body tells maintenance from success.
    EXPECT_EQ(std::get<0>(*login), 200);
    EXPECT_NE(std::get<1>(*login), 1) << "not the success status";
    // 0 is what lost and refused calls give, so a caller can tell maintenance from those as well.
    EXPECT_NE(std::get<1>(*login), 0);
    EXPECT_EQ(std::get<2>(*login), "maintenance");
}

}  // namespace
}  // namespace nettest
