// APIRequest: signing, the bytes on the wire, retries with fresh transfers, one completion call,
// Clear — against a capturing loopback server and the real devserver.
#include <gtest/gtest.h>

#include <memory>

#include "base/constants_tool.h"
#include "base/game_tool.h"
#include "engine/hash.h"
#include "net/api_request.h"
#include "tests/net/capture_server.h"
#include "tests/net/net_env.h"

namespace nettest {
namespace {

using sizzle::ConstantsTool;
using sizzle::GameData;
using sizzle::HttpModule::TextMap;

// What a request reported. `calls` counts every completion, so a second one shows up as 2. The
// status starts at -1 because 0 is a real result: a transfer that got no HTTP status reports it.
struct Completion {
    int calls = 0;
    int64_t status = -1;
    std::string text;
};

// A request whose completion is recorded in `c`.
std::shared_ptr<APIRequest> Recorded(const std::string& path, const std::string& method,
                                     std::shared_ptr<Completion> c) {
    // The callback holds its own share of the record. A test may therefore put a new Completion
    // into `done` for its next request, and a late report of the earlier one still lands in the
    // old record.
    return std::make_shared<APIRequest>(path, method,
                                        [c](int64_t status, const std::string& text, APIRequest&) {
                                            ++c->calls;
                                            c->status = status;
                                            c->text = text;
                                        });
}

// Keeps the order given, so that a case can add names unsorted and show that the signing sorts
// them.
TextMap Forms(std::initializer_list<std::pair<const char*, const char*>> items) {
    TextMap m;
    for (auto& [k, v] : items) m.Set(k, v);
    return m;
}

TEST(RequestSigning, SignedTextSortsNamesAppendsKeyAndPrefixesToken) {
    const std::string token = "tok123";
    // A null `token` means no prefix. With one, it stands directly before the first name, without
    // a separator, just as the key follows the last value.
    struct Case {
        const char* what;
        TextMap forms;
        const std::string* token;
        std::string expected;
    } cases[] = {
        {"added b, a, c", Forms({{"b", "2"}, {"a", "1"}, {"c", "3"}}), nullptr, "a=1&b=2&c=3KEY"},
        {"with the login token", Forms({{"b", "2"}, {"a", "1"}, {"c", "3"}}), &token, "tok123a=1&b=2&c=3KEY"},
        {"a caller's signature takes no part", Forms({{"signature", "zzz"}, {"a", "1"}}), nullptr, "a=1KEY"},
        {"byte order of digits, prefixes, underscores",
         Forms({{"bundle_id", "x"}, {"bundle", "y"}, {"b2", "z"}}), nullptr, "b2=z&bundle=y&bundle_id=xKEY"},
        {"values are not encoded", Forms({{"q", "a b&c"}}), nullptr, "q=a b&cKEY"},
        {"no parameters", TextMap{}, nullptr, "KEY"},
    };
    // For b, a, c the names are sorted to a=1&b=2&c=3 and KEY is appended. The order is by bytes:
    // "b2" comes before "bundle" since '2' is below 'u', and "bundle" before "bundle_id" since a
    // prefix sorts first. Without parameters the key alone is signed.
    for (auto& c : cases) EXPECT_EQ(APIRequest::SignedText(c.forms, "KEY", c.token), c.expected) << c.what;
}

// Requests go to the capturing server by full address, while the world's own game address has no
// listener. A test that sends several requests renews `done` or zeroes its count between them.
class RequestWire : public ::testing::Test {
protected:
    NetEnv env{NetEnv::Offline()};
    CaptureServer capture;
    std::shared_ptr<Completion> done = std::make_shared<Completion>();

    // Waits for the first completion recorded in the current `done`. If its count is still above 0
    // from an earlier send, the wait ends at once and the checks read old results. A failed
    // assertion here leaves only this helper, not the calling test.
    void SendAndWait(const std::shared_ptr<APIRequest>& req, int timeout = 5) {
        req->Send(timeout);
        ASSERT_TRUE(env.RunUntil([&] { return done->calls > 0; }));
    }
};

// The body keeps insertion order (signature last) while the signature covers the sorted texts
// with the token in front.
TEST_F(RequestWire, PostSendsInsertionOrderBodySignedInSortedOrder) {
    GameData::PlayerAuth("tok123");
    auto req = Recorded(capture.Url("/api/x"), "post", done);
    req->AddParam("b", "2").AddParam("a", "1").AddParam("c", "3");
    SendAndWait(req);

    // The expected signature is worked out by hand from the sorted text, the token in front and
    // the key behind, not through SignedText, so that an error there cannot hide itself.
    const std::string sig = engine::Sha1Hex("tok123a=1&b=2&c=3" + ConstantsTool::AuthKey());
    auto seen = capture.Last();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, R"({"b":"2","a":"1","c":"3","signature":")" + sig + R"("})");
    EXPECT_EQ(seen.Header("authorization"), "tok123");
    EXPECT_EQ(seen.Header("Content-Type"), "application/json");
    // The signature is also stored among the request's own parameters; SignedText passes over that
    // name, so a later signing is not changed by it.
    EXPECT_EQ(*req->forms.Find("signature"), sig);
    EXPECT_EQ(done->calls, 1);
    EXPECT_EQ(done->status, 200);
}

TEST_F(RequestWire, GetSendsSortedQuerySignatureLastAndNoBody) {
    GameData::PlayerAuth("tok123");
    auto req = Recorded(capture.Url("/api/q"), "get", done);
    // A token is stored, yet without authorisation it must appear neither in the signed text nor
    // as a header. The caller's "stale" signature is replaced by the computed one instead of being
    // sent beside it.
    req->SetUseAuth(false).AddParam("b", "2").AddParam("a", "1").AddParam("signature", "stale");
    SendAndWait(req);

    const std::string sig = engine::Sha1Hex("a=1&b=2" + ConstantsTool::AuthKey());
    auto seen = capture.Last();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.query, "a=1&b=2&signature=" + sig);
    EXPECT_TRUE(seen.body.empty());
    EXPECT_FALSE(seen.HasHeader("authorization")) << "no token without authorisation";
}

TEST_F(RequestWire, AuthorisedRequestWithoutTokenSendsEmptyHeader) {
    // The raw bytes are searched, because the point is the header line itself: it must be there
    // with nothing after the colon. The signed text then has no prefix, only a=1 and the key.
    RawCapture raw;
    auto req = Recorded(raw.Url("/api/x"), "post", done);
    req->AddParam("a", "1");
    SendAndWait(req);
    std::string sent = raw.Raw();
    EXPECT_NE(sent.find("\r\nauthorization:\r\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find(engine::Sha1Hex("a=1" + ConstantsTool::AuthKey())), std::string::npos);
}

TEST_F(RequestWire, PathsBelowTheBaseAddressAndFullAddresses) {
    // The base ends in a slash and the path is joined to it as it stands. An address with its own
    // scheme is left alone. The two requests that only have their `url` read are never sent, so
    // they need no completion.
    sizzle::Settings::Current().SetString("server_url_debug", capture.Url("/api/"));
    EXPECT_EQ(APIRequest("game/collect", "post", nullptr).url, capture.Url("/api/game/collect"));
    EXPECT_EQ(APIRequest("https://example.invalid/x", "post", nullptr).url, "https://example.invalid/x");

    auto req = Recorded("user/info", "get", done);
    SendAndWait(req);
    EXPECT_EQ(capture.Last().path, "/api/user/info");
}

// Default parameters come first in the body, in their fixed order; "version" never reports
// below 2.
TEST_F(RequestWire, DefaultParametersComeFirst) {
    auto req = Recorded(capture.Url("/api/x"), "post", done);
    req->AddDefaultParam();
    req->AddParam("collect_info", "[]");
    SendAndWait(req);
    json body = json::parse(capture.Last().body);
    std::vector<std::string> keys;
    // The json type here keeps members in the order they were parsed, so the keys list the body's
    // real order; a sorting type would hide a wrong one.
    for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"udid", "bundle_id", "version", "timestamp", "collect_info",
                                              "signature"}));
    EXPECT_EQ(body["udid"], "mpvon2_net-test-device");
    EXPECT_EQ(body["bundle_id"], "com.sizzlewick.dev");
    EXPECT_EQ(body["version"], "2");
    EXPECT_EQ(body["timestamp"], std::to_string(sizzle::GameTool::GetTimestamp()));
}

// An HTTP error with a body is a failure: the completion gets the error text, never the body.
TEST_F(RequestWire, ErrorStatusReportsTheErrorTextAfterEveryRetry) {
    capture.Answer(500, R"({"code":500,"msg":"broken"})");
    auto req = Recorded(capture.Url("/api/x"), "post", done);
    SendAndWait(req);
    // No retry count was set, so this also fixes the default: three retries after the first
    // attempt, with one completion for all four.
    EXPECT_EQ(capture.Count(), 4u) << "one attempt and three retries";
    EXPECT_EQ(done->calls, 1);
    EXPECT_EQ(done->status, 500);
    // The body's word "broken" must not reach the completion, while the status number must be part
    // of the error text.
    EXPECT_EQ(done->text.find("broken"), std::string::npos);
    EXPECT_NE(done->text.find("500"), std::string::npos) << done->text;
    EXPECT_TRUE(env.tw.LogHas(">>>>>开始重试请求: "));
    EXPECT_FALSE(req->InFlight());
}

TEST_F(RequestWire, RetryTimeSetsTheNumberOfAttempts) {
    capture.Answer(200, "");  // an empty answer is a failure too
    // The number given counts the retries after the first attempt: 0 still sends once, and 3 sends
    // four times.
    for (auto [retries, attempts] : {std::pair{0, 1}, {1, 2}, {3, 4}}) {
        // The capturing server counts over the whole test, so each round is measured as a
        // difference.
        size_t before = capture.Count();
        done = std::make_shared<Completion>();
        auto req = Recorded(capture.Url("/api/x"), "get", done);
        req->SetRetryTime(retries);
        SendAndWait(req);
        EXPECT_EQ(capture.Count() - before, static_cast<size_t>(attempts)) << "retries " << retries;
        EXPECT_EQ(done->calls, 1);
    }
}

// Each attempt is a new transfer whose parameters are signed anew; the stored timestamp stays.
TEST_F(RequestWire, ResendingBuildsAFreshTransferWithTheSameParameters) {
    auto req = Recorded(capture.Url("/api/x"), "post", done);
    req->AddDefaultParam();
    SendAndWait(req);
    std::string first = capture.Last().body;
    // Without this step a timestamp taken anew could be the same second as the stored one, and
    // equal bodies would prove nothing. With it, a renewed timestamp would change both the body
    // and its signature.
    env.world().Step(30);  // the clock moves on
    done->calls = 0;
    SendAndWait(req);
    EXPECT_EQ(capture.Last().body, first);
    EXPECT_EQ(done->calls, 1);
}

// Every retry of one Send carries the bytes of its first attempt, even when the stored token
// changes while the retries run: a server that remembers what it applied then answers a retry
// of an applied request with its first answer. SendAgain repeats them once more after the end.
TEST_F(RequestWire, RetriesAndSendAgainCarryTheFirstAttemptsBytes) {
    GameData::PlayerAuth("tok-first");
    // Every answer fails, so the request runs through all its retries and leaves time to change
    // the token between them.
    capture.Answer(500, "busy");
    auto req = Recorded(capture.Url("/api/game/customer"), "post", done);
    req->AddDefaultParam();
    req->AddParam("type", 7);
    req->Send(5);
    // The first attempt must have reached the server before the token changes, since its bytes are
    // the ones to be repeated. Changed earlier, the new token might already be in the first
    // attempt.
    ASSERT_TRUE(env.RunUntil([&] { return capture.Count() >= 1; }));
    GameData::PlayerAuth("tok-second");  // a login answered while the retries run
    ASSERT_TRUE(env.RunUntil([&] { return done->calls > 0; }));
    done->calls = 0;
    // The second argument is the number of retries for this round: one attempt and one retry,
    // which with the four before makes six.
    req->SendAgain(5, 1);
    ASSERT_TRUE(env.RunUntil([&] { return done->calls > 0; }));

    auto seen = capture.Requests();
    ASSERT_EQ(seen.size(), 6u) << "four attempts, then two of SendAgain with one retry";
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].body, seen[0].body) << "attempt " << i;
        // The header is checked as well as the body: a repeated body signed with the old token,
        // sent under the new one, would no longer match its signature.
        EXPECT_EQ(seen[i].Header("authorization"), "tok-first") << "attempt " << i;
    }
    // SignedText gets no token and the old one is put in front by hand, so the check does not
    // depend on the token stored now, which is already "tok-second".
    EXPECT_EQ(
        json::parse(seen[0].body)["signature"],
        engine::Sha1Hex("tok-first" + APIRequest::SignedText(req->forms, ConstantsTool::AuthKey(), nullptr)));

    // A new Send is a new request: signed anew with the token stored now.
    done->calls = 0;
    // Unlike SendAgain, Send signs again and reads the stored token, so the same request object
    // now goes out under the second login.
    req->Send(5);
    ASSERT_TRUE(env.RunUntil([&] { return done->calls > 0; }));
    EXPECT_EQ(capture.Last().Header("authorization"), "tok-second");
}

// GET values go out percent-encoded (RFC 3986) and are signed raw; the values the game sends
// today (ids, digits, hexadecimal signatures) keep their bytes.
TEST_F(RequestWire, GetValuesArePercentEncodedAfterSigningTheRawValues) {
    struct Case {
        const char* what;
        std::string value, wire;
    } cases[] = {
        {"plain id", "mpvon2_net-test-device", "mpvon2_net-test-device"},
        {"package name and digits", "com.sizzlewick.dev", "com.sizzlewick.dev"},
        {"unreserved marks", "a~b-c.d_e", "a~b-c.d_e"},
        {"a hash would end the query", "a#b", "a%23b"},
        {"an ampersand would start a parameter", "a&b", "a%26b"},
        {"a question mark and an equals sign", "a?b=c", "a%3Fb%3Dc"},
        {"space and plus", "a b+c", "a%20b%2Bc"},
        {"percent itself", "100%", "100%25"},
        {"non-ASCII bytes", "烧烤", "%E7%83%A7%E7%83%A4"},
        {"empty", "", ""},
    };
    // For "a b+c" the signed text is a=1&v=a b+c with the key, while the wire has a=1&v=a%20b%2Bc.
    // Signing the encoded form would give another signature. Non-ASCII text is encoded byte by
    // byte in upper-case hexadecimal, six bytes for the two characters, and an empty value still
    // sends "v=". As "v" is added before "a", each row checks the sorting too.
    for (auto& c : cases) {
        EXPECT_EQ(APIRequest::EncodeQueryValue(c.value), c.wire) << c.what;
        done = std::make_shared<Completion>();
        auto req = Recorded(capture.Url("/api/q"), "get", done);
        req->SetUseAuth(false).AddParam("v", c.value).AddParam("a", "1");
        SendAndWait(req);
        const std::string sig = engine::Sha1Hex("a=1&v=" + c.value + ConstantsTool::AuthKey());
        EXPECT_EQ(capture.Last().query, "a=1&v=" + c.wire + "&signature=" + sig) << c.what;
    }
}

TEST_F(RequestWire, ClearStopsReporting) {
    auto req = Recorded(capture.Url("/api/x"), "post", done);
    req->Send(5);
    // No frame runs between Send and Clear, so no answer can have been reported yet. The second of
    // frames afterwards gives a late answer the time to show up as a call.
    req->Clear();
    env.tw.Run(1);
    EXPECT_EQ(done->calls, 0);
    EXPECT_FALSE(req->InFlight());

    // A request cleared before it was sent runs its attempt and reports nothing.
    auto never = Recorded(capture.Url("/api/y"), "post", done);
    never->Clear();
    never->Send(5);
    env.tw.Run(1);
    EXPECT_EQ(done->calls, 0);
}

TEST_F(RequestWire, ScriptCompletionGetsTheApiPathAndSuccessFunctionsAreSeparate) {
    sizzle::Settings::Current().SetString("server_url_debug", capture.Url("/api/"));
    std::string api;
    int32_t status = 0;
    // The script's completion is given the path as it was passed in, "user/x", not the full
    // address built from it.
    APIRequest::LuaHandler lua{[&](const std::string& a, int32_t s, const std::string&, APIRequest&) {
                                   api = a;
                                   status = s;
                               },
                               {}};
    auto req = std::make_shared<APIRequest>("user/x", "post", lua);
    bool dead = false;
    std::vector<std::string> got;
    req->AddSuccessedHandler(
        APIRequest::LuaSuccessHandler{[&](const std::string& t) { got.push_back(t); }, {}});
    // The second member tells whether the script function is still alive. Here it says no, so the
    // function must be passed over; the handler above leaves it empty and is called.
    req->AddSuccessedHandler(
        APIRequest::LuaSuccessHandler{[&](const std::string&) { dead = true; }, [] { return false; }});
    req->Send(5);
    // The status doubles as the sign of completion. A transfer that failed with status 0 would run
    // into the time limit here.
    ASSERT_TRUE(env.RunUntil([&] { return status != 0; }));
    EXPECT_EQ(api, "user/x");
    EXPECT_EQ(status, 200);

    // By now the request has completed with 200 and the json form is run as well, yet `got` is
    // still empty: completing a request does not run its script success functions. Whoever handles
    // the answer must call them with the text.
    req->ExecSuccessHandler(json::object());
    EXPECT_TRUE(got.empty()) << "script success functions are called by text only";
    req->ExecSuccessHandlerStr("t");
    EXPECT_EQ(got, std::vector<std::string>{"t"});
    EXPECT_FALSE(dead) << "a dead script function is skipped";
}

// --- against the real devserver ---

class RequestDevserver : public ::testing::Test {
protected:
    NetEnv env;
    std::shared_ptr<Completion> done = std::make_shared<Completion>();

    // Sends and gives the answer parsed. An unreadable text becomes a discarded value instead of
    // an exception, which is why the checks print the raw text. `done` must be fresh, and the
    // request must have been recorded into it.
    json Run(const std::shared_ptr<APIRequest>& req) {
        req->Send(5);
        EXPECT_TRUE(env.RunUntil([&] { return done->calls > 0; }));
        return json::parse(done->text, nullptr, false);
    }
};

TEST_F(RequestDevserver, SignedPostAndGetAreAccepted) {
    ASSERT_TRUE(env.started);
    auto login = Recorded("user/wx_login", "post", done);
    // The login has no token to sign with yet. The one it returns is stored below, and the later
    // requests pick it up when they are sent.
    login->SetUseAuth(false);
    login->AddDefaultParam();
    login->AddParam("code", "wx-sign-1");
    json a = Run(login);
    ASSERT_EQ(a["code"], 0) << done->text;
    GameData::PlayerAuth(a["data"]["token"].get<std::string>());

    // An authorised POST: the token is signed in and checked.
    done = std::make_shared<Completion>();
    auto again = Recorded("user/auto_login", "post", done);
    again->AddDefaultParam();
    json b = Run(again);
    EXPECT_EQ(b["code"], 0) << done->text;
    // The same user id in both answers shows that the server found the account by the token alone,
    // as this request carries no code.
    EXPECT_EQ(b["data"]["user_id"], a["data"]["user_id"]);

    // An authorised GET with its signature in the query.
    done = std::make_shared<Completion>();
    auto list = Recorded("message/list", "get", done);
    list->AddDefaultParam();
    json c = Run(list);
    EXPECT_EQ(c["code"], 0) << done->text;
    EXPECT_TRUE(c["data"].is_array());
}

TEST(RequestDevserverKeys, WrongSigningKeyIsRefused) {
    // Only the client's key is replaced; the server keeps the one from the settings file, so the
    // two signatures differ. The refusal comes as code 1002 inside a readable answer, not as a
    // failed transfer.
    NetEnv env(NetEnv::WithClientKey("WrongKey0123456789abcdefABCDEFGH"));
    auto done = std::make_shared<Completion>();
    auto req = Recorded("upgrade/check", "get", done);
    req->SetUseAuth(false);
    req->AddDefaultParam();
    req->Send(5);
    ASSERT_TRUE(env.RunUntil([&] { return done->calls > 0; }));
    EXPECT_EQ(json::parse(done->text)["code"], 1002) << done->text;
}

// The server counts every attempt, so the retries are seen from its side; only the last
// failure is reported, and a later success ends the attempts.
TEST_F(RequestDevserver, FourAttemptsThenOneReportAndRecoveryWithinTheRetries) {
    // With -1 the fault holds for all four attempts, until another is set.
    env.server->SetFault(devserver::Fault::CloseSocket, -1, 0, "upgrade/check");
    auto req = Recorded("upgrade/check", "get", done);
    req->SetUseAuth(false);
    req->AddDefaultParam();
    req->Send(5);
    ASSERT_TRUE(env.RunUntil([&] { return done->calls > 0; }));
    // Half a second more after the report, so that a fifth attempt or a second completion would be
    // noticed.
    env.tw.Run(0.5);
    EXPECT_EQ(env.server->RequestCount("upgrade/check"), 4);
    EXPECT_EQ(done->calls, 1);
    EXPECT_EQ(done->status, 0);
    EXPECT_FALSE(done->text.empty()) << "the transfer's error text";

    // Two attempts fail and the third gets its answer: with the four before, the server has
    // counted 4 + 2 + 1 = 7. The fourth attempt that was still allowed is not made.
    env.server->SetFault(devserver::Fault::Status500, 2, 0, "upgrade/check");
    done = std::make_shared<Completion>();
    auto ok = Recorded("upgrade/check", "get", done);
    ok->SetUseAuth(false);
    ok->AddDefaultParam();
    json a = Run(ok);
    EXPECT_EQ(env.server->RequestCount("upgrade/check"), 7);
    EXPECT_EQ(done->calls, 1);
    EXPECT_EQ(a["code"], 0);
}

// A stall past the transfer's time-out is a failed attempt.
TEST_F(RequestDevserver, StallPastTheTimeoutFails) {
    // The server holds the answer for 3 seconds while the transfer may take 1. Retries are off, so
    // the single attempt decides, and with no HTTP status received the completion reports 0.
    env.server->SetFault(devserver::Fault::Stall, -1, 3, "upgrade/check");
    auto req = Recorded("upgrade/check", "get", done);
    req->SetUseAuth(false).SetRetryTime(0);
    req->AddDefaultParam();
    req->Send(1);
    ASSERT_TRUE(env.RunUntil([&] { return done->calls > 0; }, 10));
    EXPECT_EQ(done->status, 0);
    EXPECT_EQ(env.server->RequestCount("upgrade/check"), 1);
}

}  // namespace
}  // namespace nettest
