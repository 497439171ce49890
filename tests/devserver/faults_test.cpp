// Each fault switch answers what it says, for as many answers as it was set for, on the
// endpoints it was set for, and leaves the records alone.
#include <gtest/gtest.h>

#include <chrono>

#include "dev_client.h"

using devserver::Fault;
using devserver::Target;
using devtest::Answer;
using devtest::GameClient;
using devtest::json;

namespace {

// Sets fault switches on a running devserver, by direct call or through its control endpoints, and
// checks what a client then receives and whether the account's money moved. The test framework
// builds a new fixture for each test, so each starts with its own server, a logged-in player and
// no faults left from another test. Setup logs in before a test sets its faults, and the login
// answer supplies the customers that Collect3 turns into a collection request. A zero balance
// after a faulted collection shows that nothing was paid, and a later unfaulted one shows that the
// same request does pay.
class Faults : public ::testing::Test {
protected:
    // The client reads the game port in its constructor, so it is built after the server is known
    // to have started. A fatal failure in here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(s.ok) << s.error;
        client = std::make_unique<GameClient>(s.server, devtest::DevKeys().auth_key);
        login = client->Login("player-a");
        ASSERT_TRUE(login.is_object());
        uid = std::to_string(login["user_id"].get<int64_t>());
    }
    // Builds the collect_info text from the first three customers of the login answer. The
    // parameter is a string, so the array is dumped to JSON text. Calls return the same three ids,
    // which can still pay as long as earlier requests with them were not applied.
    std::string Collect3() {
        json a = json::array();
        for (int i = 0; i < 3; ++i) {
            a.push_back(json{{"way", 1},
                             {"customer_id", login["game_info"]["natural_customer"][i]["id"]},
                             {"menu_id", 1}});
        }
        return a.dump();
    }
    devtest::Started s;
    std::unique_ptr<GameClient> client;
    json login;
    std::string uid;
};

}  // namespace

TEST_F(Faults, EachFaultAnswersWhatItSays) {
    struct Case {
        Fault fault;
        int status;  // 0 = no answer at all
        int code;    // -1 = body is not JSON
        bool empty_body;
    } cases[] = {
        {Fault::Maintenance, 200, 1, false},       {Fault::TokenInvalid, 200, 1100, false},
        {Fault::AccountMissing, 200, 1109, false}, {Fault::HtmlPage, 200, -1, false},
        {Fault::Status500, 500, 500, false},       {Fault::EmptyBody, 200, -1, true},
        {Fault::CloseSocket, 0, -1, true},         {Fault::DailyLimit, 200, 1201, false},
    };
    for (const auto& c : cases) {
        // Set for one answer and without an endpoint, so the post right after it uses the fault up
        // and the next case starts clean.
        s.server.SetFault(c.fault, 1);
        Answer a = client->Post("game/collect", {{"collect_info", Collect3()}});
        EXPECT_EQ(a.status, c.status) << devserver::FaultName(c.fault);
        EXPECT_EQ(a.code(), c.code) << devserver::FaultName(c.fault) << ": " << a.body;
        EXPECT_EQ(a.body.empty(), c.empty_body) << devserver::FaultName(c.fault);
        // Faults that answer with a code must carry no data; the cases with -1 have no JSON
        // envelope to look into.
        if (c.code >= 0) {
            EXPECT_FALSE(a.envelope.contains("data")) << devserver::FaultName(c.fault);
        }
        if (c.fault == Fault::HtmlPage) {
            EXPECT_NE(a.content_type.find("text/html"), std::string::npos);
        }
    }
    // None of the faulted collections paid anything.
    EXPECT_EQ(s.server.GetBalances(uid)->money, 0.0);
    // One for each of the eight cases: a request is counted even when its answer is a fault or a
    // closed connection.
    EXPECT_EQ(s.server.RequestCount("game/collect"), 8);
    // Each fault was set once: the next request is served normally.
    Answer ok = client->Post("game/collect", {{"collect_info", Collect3()}});
    // The same three customers pay now, which shows that the eight faulted requests did not use
    // them up.
    EXPECT_EQ(ok.code(), 0) << ok.body;
    EXPECT_GT(s.server.GetBalances(uid)->money, 0.0);
}

// The broken envelopes of the client's fault matrix: each is what it says, and only "no_time"
// (the real answer with its clock taken out) changes records.
TEST_F(Faults, BrokenEnvelopesAnswerWhatTheySay) {
    struct Case {
        Fault fault;
        int status;
        const char* shape;  // "code N", "not json", "array", "no data", "no code", "no time"
    } cases[] = {
        {Fault::BadSignature, 200, "code 1002"}, {Fault::BadGateway, 502, "not json"},
        {Fault::TruncatedJson, 200, "not json"}, {Fault::TopLevelArray, 200, "array"},
        {Fault::NoData, 200, "no data"},         {Fault::NoCode, 200, "no code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(devserver::FaultName(c.fault));
        // Name and parser must agree: the fault's name is parsed back and has to give the same
        // value.
        Fault parsed;
        ASSERT_TRUE(devserver::ParseFault(devserver::FaultName(c.fault), &parsed));
        EXPECT_EQ(parsed, c.fault);
        s.server.SetFault(c.fault, 1, 0, "game/collect");
        Answer a = client->Post("game/collect", {{"collect_info", Collect3()}});
        EXPECT_EQ(a.status, c.status);
        // Copied into a std::string so that == compares the text; on two const char pointers it
        // would compare addresses.
        const std::string shape = c.shape;
        if (shape == "code 1002") {
            EXPECT_EQ(a.code(), 1002) << a.body;
        }
        // ToAnswer parses without exceptions and turns a failed parse into null, so the cut-off
        // JSON and the gateway page look alike here and differ by status.
        if (shape == "not json") {
            EXPECT_TRUE(a.envelope.is_null()) << a.body;
        }
        if (shape == "array") {
            EXPECT_TRUE(a.envelope.is_array()) << a.body;
        }
        if (shape == "no data") {
            EXPECT_EQ(a.code(), 0);
            EXPECT_FALSE(a.envelope.contains("data"));
            EXPECT_TRUE(a.envelope.contains("time"));
        }
        // Looks at the envelope itself, since code() gives -1 both for a missing code and for a
        // body that is not JSON.
        if (shape == "no code") {
            EXPECT_FALSE(a.envelope.contains("code"));
            EXPECT_TRUE(a.envelope.contains("data"));
        }
    }
    EXPECT_EQ(s.server.GetBalances(uid)->money, 0.0) << "no broken answer paid";

    // Kept out of the table because this fault lets the collection through: it has to run after
    // the zero balance check above.
    s.server.SetFault(Fault::NoTime, 1, 0, "game/collect");
    Answer a = client->Post("game/collect", {{"collect_info", Collect3()}});
    EXPECT_EQ(a.code(), 0) << a.body;
    EXPECT_TRUE(a.envelope.contains("data"));
    EXPECT_FALSE(a.envelope.contains("time"));
    EXPECT_GT(s.server.GetBalances(uid)->money, 0.0) << "the real answer, records changed";
    // The single NoTime answer is used up, so even an empty collection comes back with its time
    // again.
    EXPECT_TRUE(client->Post("game/collect", {{"collect_info", "[]"}}).envelope.contains("time"));
}

TEST_F(Faults, StallOutlastsTheClientsTimeOutThenAnswers) {
    // The stall lasts 1.5 s and the client waits 300000 microseconds, or 0.3 s. Returning within 1
    // s therefore shows that the client timed out and was not answered late.
    s.server.SetFault(Fault::Stall, 1, 1.5);
    client->http().set_read_timeout(0, 300000);
    auto t0 = std::chrono::steady_clock::now();
    Answer timed_out = client->Get("message/list");
    EXPECT_EQ(timed_out.status, 0) << "the client gave up";
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    // The stall was set for one answer and the abandoned request took it, so this one is served
    // normally.
    client->http().set_read_timeout(5, 0);
    EXPECT_EQ(client->Get("message/list").code(), 0);
}

TEST_F(Faults, StallIsCutShortByStop) {
    // A count of -1 keeps the fault on until it is cleared, and 60 s is far beyond the 10 s
    // allowed for Stop below.
    s.server.SetFault(Fault::Stall, -1, 60);
    std::thread caller([&] { client->Get("message/list"); });
    // Gives the request time to reach the server and enter the stall, so that Stop finds it
    // waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto t0 = std::chrono::steady_clock::now();
    s.server.Stop();
    // EXPECT and not ASSERT, because leaving before the join would destroy a joinable thread and
    // terminate the process.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    caller.join();
}

TEST_F(Faults, CountedFaultsThenRecovery) {
    s.server.SetFault(Fault::Status500, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(client->Get("message/list").status, 500) << i;
    EXPECT_EQ(client->Get("message/list").code(), 0);
    // Three faulted requests and the recovered one: 3 + 1 = 4.
    EXPECT_EQ(s.server.RequestCount("message/list"), 4);

    s.server.SetFault(Fault::Maintenance);  // until cleared
    for (int i = 0; i < 5; ++i) EXPECT_EQ(client->Get("message/list").code(), 1);
    s.server.ClearFaults();
    EXPECT_EQ(client->Get("message/list").code(), 0);
}

TEST_F(Faults, EndpointFaultsLeaveOtherEndpointsAlone) {
    s.server.SetFault(Fault::TokenInvalid, -1, 0, "game/collect");
    // An empty endpoint stands for any endpoint without a fault of its own.
    s.server.SetFault(Fault::Maintenance, -1, 0, "");
    EXPECT_EQ(client->Post("game/collect", {{"collect_info", "[]"}}).code(), 1100)
        << "the exact endpoint wins";
    EXPECT_EQ(client->Get("message/list").code(), 1);
    // None removes just the entry it names, here the general one, so the fault on game/collect
    // still answers 1100 below.
    s.server.SetFault(Fault::None, -1, 0, "");
    EXPECT_EQ(client->Get("message/list").code(), 0);
    EXPECT_EQ(client->Post("game/collect", {{"collect_info", "[]"}}).code(), 1100);
}

TEST_F(Faults, OtherTargets) {
    httplib::Client general("127.0.0.1", s.server.GeneralPort());
    // For this target the endpoint is the full path with its leading slash, while the game
    // endpoints are named without their /api/ prefix.
    s.server.SetFault(Fault::HtmlPage, 1, 0, "/api/login", Target::General);
    auto g = general.Post("/api/login", "{}", "application/json");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->status, 200);
    EXPECT_NE(g->body.find("<html>"), std::string::npos);
    EXPECT_EQ(client->Get("message/list").code(), 0) << "game server unaffected";

    httplib::Client files("127.0.0.1", s.server.FilesPort());
    s.server.SetFault(Fault::CloseSocket, 1, 0, "", Target::Files);
    // A Result is false when no response arrived at all. A 404 would make it true, so a missing
    // file could not pass for the closed connection.
    EXPECT_FALSE(files.Get("/HotUpdate/1/files.txt"));
}

TEST_F(Faults, ControlEndpoint) {
    httplib::Client& http = client->http();
    // Control requests use the game port and the player's own connection. As a default header the
    // token also goes out with the game requests made through this client.
    http.set_default_headers({{"X-Control-Token", s.server.ControlToken()}});
    auto control = [&](const std::string& what, const std::string& body) {
        return devtest::ToAnswer(http.Post(("/control/" + what).c_str(), body, "application/json"));
    };
    EXPECT_EQ(control("fault", R"({"fault":"maintenance","times":1,"endpoint":"message/list"})").status, 200);
    EXPECT_EQ(client->Get("message/list").code(), 1);
    EXPECT_EQ(client->Get("message/list").code(), 0);

    // Without times and endpoint the fault applies to any endpoint and lasts until the "none"
    // below clears it.
    EXPECT_EQ(control("fault", R"({"fault":"account_missing"})").status, 200);
    EXPECT_EQ(client->Get("message/list").code(), 1109);
    EXPECT_EQ(control("fault", R"({"fault":"none"})").status, 200);
    EXPECT_EQ(client->Get("message/list").code(), 0);

    for (const char* bad : {R"({"fault":"gremlins"})", R"({"fault":"stall","seconds":"x"})", "[]", "{",
                            R"({"fault":"html","target":"moon"})", R"({"fault":"html","times":"many"})"}) {
        EXPECT_EQ(control("fault", bad).status, 400) << bad;
    }
    // Refused bodies must leave nothing behind, and the maintenance fault that was set for one
    // answer is gone from the list once used.
    EXPECT_TRUE(s.server.Faults().empty());

    int64_t before = s.server.Now();
    Answer clock = control("clock", R"({"advance":3600})");
    ASSERT_EQ(clock.status, 200);
    // A lower bound, since the clock may move on between the two readings: from 1000 the answer
    // must be at least 4600.
    EXPECT_GE(clock.envelope["now"].get<int64_t>(), before + 3600);

    EXPECT_EQ(control("upgrade", R"({"upgrade":3,"version":8,"url":"http://127.0.0.1/new","check_url":"c"})")
                  .status,
              200);
    Answer up = client->Get("upgrade/check", {}, false);
    // The json type here is ordered, so this comparison covers the order of the fields as well as
    // their values.
    EXPECT_EQ(up.data(),
              (json{{"upgrade", 3}, {"version", 8}, {"url", "http://127.0.0.1/new"}, {"check_url", "c"}}));

    Answer msg =
        control("message", R"({"user_id":)" + uid + R"(,"type":"wechat_cash_fail","text":"t","items":[]})");
    ASSERT_EQ(msg.status, 200) << msg.body;
    EXPECT_EQ(client->Get("message/list").data().size(), 1u);
    // An item whose kind is not a text is refused with a reason (it once made "message/mark" fail
    // with 500), and so is an item that is not an object.
    for (const char* items : {R"([{"type":5,"amount":1}])", R"([{"type":["money"],"amount":1}])", "[3]"}) {
        Answer refused = control(
            "message", R"({"user_id":)" + uid + R"(,"type":"wechat_cash_fail","items":)" + items + "}");
        EXPECT_EQ(refused.status, 400) << items;
        EXPECT_NE(refused.body.find("type"), std::string::npos) << refused.body;
        // The direct call must refuse the same items as the control endpoint; 0 is its answer for
        // a message that was not added.
        EXPECT_EQ(s.server.AddMessage(uid, "wechat_cash_fail", "t", items), 0) << items;
    }
    EXPECT_EQ(client->Get("message/list").data().size(), 1u);

    auto user = devtest::ToAnswer(http.Get(("/control/user?user_id=" + uid).c_str()));
    ASSERT_EQ(user.status, 200);
    EXPECT_EQ(user.envelope["data"]["balance"]["chips"], 0);
    // The stats count the server's own refusals by endpoint and code, never a fault's answers
    // (the 1109 above was one).
    EXPECT_EQ(client->Post("game/collect", {{"collect_info", "not json"}}).code(), 1001);
    auto stats = devtest::ToAnswer(http.Get("/control/stats"));
    // message/list was requested six times by now, three of them answered by a fault; the check
    // needs just a lower bound.
    EXPECT_GE(stats.envelope["requests"]["message/list"].get<int>(), 5);
    // Compares the whole object, so a fault's code counted by mistake, or a second endpoint, would
    // fail it.
    EXPECT_EQ(stats.envelope["refused"], (json{{"game/collect", {{"1001", 1}}}})) << stats.body;
}

TEST(FaultNames, EveryFaultIsNamedParsedAndListedByTheHelp) {
    // Runs the built program itself, so the names are checked against the help text a user sees.
    const std::string program =
        std::string(SIZZLE_BINARY_DIR) + "/apps/devserver/sizzlewick-devserver --help";
    std::string help;
    if (FILE* p = ::popen(program.c_str(), "r")) {
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) help.append(buf, n);
        EXPECT_EQ(::pclose(p), 0);
    }
    // Also catches a popen that failed, which leaves the text empty.
    ASSERT_FALSE(help.empty()) << program;
    const auto names = devserver::FaultNames();
    // Matches the faults used in the tests above: eight in the first table, six in the second,
    // NoTime and Stall.
    EXPECT_EQ(names.size(), 16u);
    for (const std::string& name : names) {
        Fault f = Fault::None;
        EXPECT_TRUE(devserver::ParseFault(name, &f)) << name;
        EXPECT_EQ(devserver::FaultName(f), name);
        // The space before and the comma or space after make it match a whole word, so a name that
        // is part of a longer one does not count. The last name in the list is followed by a
        // space.
        EXPECT_NE(help.find(" " + name + (name == names.back() ? " " : ",")), std::string::npos)
            << name << " is not in --help";
    }
}
