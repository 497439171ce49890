// The devserver answered in process: a play session gives the same report for a seed as over
// loopback (faults included); the client's requests are answered on a later poll, downloads land
// in their file, each World's answers carry its own clock, many threads share one store, and a
// server taken down leaves its clients unable to connect.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "apps/devserver/signing.h"
#include "apps/pack/pack.h"
#include "apps/sizzlewick/embedded_server.h"
#include "apps/sizzlewick/report.h"
#include "apps/sizzlewick/session.h"
#include "engine/files.h"
#include "engine/web.h"
#include "engine/world.h"
#include "tests/apps/packed_suite.h"
#include "tests/support/test_world.h"

namespace sizzle::player {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using sizzle::testing::TempDir;

// Runs the game's HTTP clients against an embedded devserver that opens no socket, and checks what
// they receive. One test plays whole Sessions built from Options, once per transport, and compares
// their JSON reports; the others take a bare server from StartServer and drive it with a WebClient
// or a World's own client. Game-server calls go through SignedPost, which signs with the key
// below, so that key has to equal the one in the settings file the server is given. File downloads
// are plain GETs on the files address.
const char* const kAuthKey = "SzDevAuthKey0123456789abcdefABCD";  // assets/settings/dev.toml

class InProcessTest : public sizzle::testing::PackedSuite {
protected:
    static std::string Settings() { return std::string(SIZZLE_SOURCE_DIR) + "/assets/settings/dev.toml"; }

    // The two transports get the same options but for the flag and the device folder, so a
    // difference between their reports points at the transport.
    PlayOptions Options(const std::string& device, bool inProcess) {
        PlayOptions o;
        o.root = SIZZLE_SOURCE_DIR;
        o.dataDir = device;
        o.embeddedServer = o.embeddedServerGiven = true;
        o.inProcess = inProcess;
        o.packageDir = Package();
        o.updatePublicKeyFile = PublicKey();
        o.minutes = 1;
        // Fixed, because the two runs are compared text for text.
        o.seed = 5;
        o.progress = 0;
        o.quiet = true;
        return o;
    }

    // An in-process server of its own, publishing the package.
    std::unique_ptr<EmbeddedServer> StartServer(devserver::economy::Tuning tuning = {}) {
        auto s = std::make_unique<EmbeddedServer>();
        EmbeddedServerOptions o;
        o.folder = run_.path() + "/server";
        o.packageDir = Package();
        o.settingsFile = Settings();
        o.transport = Transport::InProcess;
        o.memoryStore = true;
        o.tuning = tuning;
        std::string error;
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one. A failed start is recorded and the server is still handed
        // back.
        EXPECT_TRUE(s->Start(o, &error)) << error;
        return s;
    }

    // gtest makes a new fixture object for each test, so each has its own folder. As a member it
    // outlives the servers and sessions that a test body holds as locals.
    TempDir run_;
};

// A signed game-server POST of `params` with the login token `token`.
std::shared_ptr<engine::WebRequest> SignedPost(const std::string& base, const std::string& endpoint,
                                               devserver::ParamList params, const std::string& token = "") {
    // The argument is evaluated before emplace_back adds the pair, so the signature covers the
    // other parameters and not itself.
    params.emplace_back("signature", devserver::GameSignature(token, params, kAuthKey));
    Json body = Json::object();
    // A name given twice would keep only its last value here, while the list handed to
    // GameSignature held both, so names must be unique.
    for (auto& [k, v] : params) body[k] = v;
    auto r = engine::WebRequest::Post(base + endpoint, body.dump(), "application/json");
    // Has to be the same token the signature was made with.
    r->headers["authorization"] = token;
    return r;
}

// Plays each case once per transport and compares the dumps as text. An ordered_json keeps its
// keys in the order they were added, so even a changed order fails.
TEST_F(InProcessTest, PlayGivesTheLoopbackReportForTheSameSeed) {
    devserver::FaultRule tokenOnce;
    tokenOnce.fault = devserver::Fault::TokenInvalid;
    tokenOnce.times = 1;
    tokenOnce.endpoint = "game/collect";
    // Copied after the count and endpoint are set, so both faults hit one collect call.
    devserver::FaultRule closeOnce = tokenOnce;
    closeOnce.fault = devserver::Fault::CloseSocket;
    const std::vector<std::pair<const char*, std::vector<devserver::FaultRule>>> cases = {
        {"no fault", {}}, {"a refused token", {tokenOnce}}, {"a closed connection", {closeOnce}}};
    for (const auto& [name, faults] : cases) {
        // Plays one session to its end and returns its report without the wall-time fields, which
        // would differ between equal runs. The folder depends on the transport but not on the
        // case, so later cases go on from the device folder an earlier one left, alike on both
        // sides.
        auto play = [&, &faults = faults](bool inProcess) {
            PlayOptions o = Options(run_.path() + (inProcess ? "/in" : "/loop"), inProcess);
            o.serverFaults = faults;
            Session s(o);
            EXPECT_EQ(s.Run(), 0) << name << ": " << s.failure();
            EXPECT_EQ(s.embedded()->transport(), inProcess ? Transport::InProcess : Transport::Loopback);
            if (inProcess) {
                EXPECT_EQ(s.embedded()->server().GamePort(), 0) << "no socket in process";
            }
            return WithoutWallTime(s.report());
        };
        // The loopback session is gone before the in-process one starts, as each lives only inside
        // its call.
        const Json loopback = play(false), inProcess = play(true);
        // Two empty reports would be equal, and the comparison below would prove nothing.
        ASSERT_FALSE(loopback.empty());
        // Without a collected pile the fault on game/collect would have had nothing to hit.
        EXPECT_GT(inProcess["piles_collected"].get<int>(), 0) << name;
        EXPECT_EQ(inProcess.dump(2), loopback.dump(2)) << name;
        const Json& collect = inProcess["requests"]["game/collect"];
        // A refused token is still an answer and is counted by its code, 1100; a closed connection
        // brings no code and is counted under status. The std::string makes this a comparison of
        // text, not of pointers.
        if (std::string(name) == "a refused token") {
            EXPECT_EQ(inProcess["lost_connections"].get<int>(), 1);
            EXPECT_EQ(collect["codes"]["1100"].get<int>(), 1);
        } else if (!faults.empty()) {
            EXPECT_EQ(collect["status"]["connection error"].get<int>(), 1) << collect.dump();
        }
    }
}

TEST_F(InProcessTest, AnswersComeOnALaterPollAndDownloadsLandInTheirFile) {
    auto server = StartServer();
    engine::WebClient client;
    const std::string files = server->server().FilesBaseUrl();
    const std::string target = run_.path() + "/got/files.txt";
    auto list = engine::WebRequest::Get(files + "HotUpdate/1/files.txt?v=1");
    // Nothing in the test creates the got folder, so the download has to.
    list->downloadToFile = target;
    auto missing = engine::WebRequest::Get(files + "HotUpdate/1/nothing-here");
    missing->downloadToFile = run_.path() + "/got/nothing";
    client.Start(list);
    client.Start(missing);
    EXPECT_FALSE(list->isDone()) << "answered at Start, not on a later poll";
    EXPECT_EQ(client.active(), 2u);
    client.Poll();
    EXPECT_EQ(client.active(), 0u);
    ASSERT_TRUE(list->isDone());
    EXPECT_EQ(list->result(), engine::WebResult::Success) << list->error();
    EXPECT_EQ(list->responseCode(), 200);
    // The fallbacks differ on purpose: with the same one, two unreadable files would compare
    // equal.
    EXPECT_EQ(engine::ReadFile(target).value_or("?"),
              engine::ReadFile(Package() + "/files.txt").value_or("!"));
    EXPECT_EQ(missing->responseCode(), 404);
    EXPECT_EQ(missing->error(), "HTTP/1.1 404 Not Found");
    EXPECT_FALSE(fs::exists(run_.path() + "/got/nothing")) << "a failed download leaves no file";

    // An aborted request ends at once and is never answered.
    auto aborted = engine::WebRequest::Get(files + "HotUpdate/1/files.txt");
    client.Start(aborted);
    aborted->Abort();
    EXPECT_EQ(aborted->result(), engine::WebResult::ConnectionError);
    EXPECT_EQ(client.active(), 0u);

    // Taken down, the server is unreachable to clients that still hold its address.
    server->Stop();
    auto late = engine::WebRequest::Get(files + "HotUpdate/1/files.txt");
    client.Fetch(late);
    EXPECT_EQ(late->result(), engine::WebResult::ConnectionError);
    // No answer means no HTTP status, hence 0; the 404 above was an answer.
    EXPECT_EQ(late->responseCode(), 0) << late->error();
}

// The Worlds' clocks are three days apart and the server's own stands at 1000, so the time in an
// answer tells whose clock made it. The second World expects 1767574800 + 259200 = 1767834000.
TEST_F(InProcessTest, EachWorldIsAnsweredOnItsOwnClock) {
    auto server = StartServer();
    const std::string game = server->server().GameBaseUrl();
    server->SetClock(1000);
    std::vector<int64_t> times;
    for (int64_t clock : {1767574800, 1767574800 + 3 * 86400}) {
        engine::WorldOptions wo;
        engine::World w(wo);
        // Declared after the World, so it is left before the World is destroyed.
        engine::World::Scope scope(w);
        SetClientClock(w, clock);
        auto r = SignedPost(game, "upgrade/check", {});
        w.web().Fetch(r);
        ASSERT_EQ(r->responseCode(), 200) << r->error() << r->text();
        times.push_back(Json::parse(r->text())["time"].get<int64_t>());
    }
    EXPECT_EQ(times, (std::vector<int64_t>{1767574800, 1767574800 + 3 * 86400}));
    // A client without a World clock (the hot-update worker) gets the server's own.
    engine::WebClient bare;
    auto r = SignedPost(game, "upgrade/check", {});
    bare.Fetch(r);
    EXPECT_EQ(Json::parse(r->text())["time"].get<int64_t>(), 1000);
}

TEST_F(InProcessTest, ManyThreadsShareOneStore) {
    auto server = StartServer();
    const std::string game = server->server().GameBaseUrl();
    constexpr int kThreads = 4, kEach = 25;
    // Sized before the threads start, and each thread appends only to its own inner list, so no
    // lock is needed. The failure count is shared by them all and therefore atomic.
    std::vector<std::vector<std::string>> ids(kThreads);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop changes it while the thread runs. The
        // rest is captured by reference, which holds because the threads are joined before those
        // locals go.
        threads.emplace_back([&, t] {
            engine::WebClient client;
            for (int i = 0; i < kEach; ++i) {
                // Each login has its own code: thread 0 uses 0 to 24, thread 3 uses 75 to 99.
                auto r =
                    SignedPost(game, "user/wx_login", {{"code", "code-" + std::to_string(t * kEach + i)}});
                client.Fetch(r);
                // With exceptions turned off, bad JSON gives a discarded value that is counted
                // below. An exception leaving a thread would end the whole process.
                Json j = Json::parse(r->text(), nullptr, false);
                if (r->responseCode() != 200 || j.is_discarded() || j["code"] != 0) {
                    ++failures;
                    continue;
                }
                ids[t].push_back(j["data"]["user_id"].dump());
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    std::set<std::string> distinct;
    for (auto& list : ids)
        for (auto& id : list) {
            distinct.insert(id);
            EXPECT_TRUE(server->server().GetBalances(id).has_value()) << id;
        }
    // An account handed out twice would leave fewer than 100 ids in the set.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kEach)) << "one account per login code";
}

TEST_F(InProcessTest, TurnedAmountsChangeWhatTheServerPays) {
    struct Case {
        const char* name;
        // A pointer to member lets each row name the one factor it changes.
        double devserver::economy::Tuning::*factor;
        double value;
        int type;
        int64_t paid;  // at shop level 1
    };
    const Case cases[] = {
        {"god of money as it is", &devserver::economy::Tuning::guest_rewards, 1, 4, 200},
        {"god of money doubled", &devserver::economy::Tuning::guest_rewards, 2, 4, 400},
        {"lucky video three times", &devserver::economy::Tuning::advert_rewards, 3, 7, 60},
        {"lucky red packet halved", &devserver::economy::Tuning::red_packets, 0.5, 10, 2},
    };
    for (const Case& c : cases) {
        // New in each round, so the factors of earlier cases are back at their defaults.
        devserver::economy::Tuning tuning;
        tuning.*c.factor = c.value;
        auto server = StartServer(tuning);
        const std::string game = server->server().GameBaseUrl();
        engine::WebClient client;
        auto login = SignedPost(game, "user/wx_login", {{"code", "tuned"}});
        client.Fetch(login);
        const std::string token = Json::parse(login->text())["data"]["token"].get<std::string>();
        auto reward = SignedPost(game, "ad/other",
                                 {{"type", std::to_string(c.type)},
                                  {"network_name", "n"},
                                  {"network_id", "1"},
                                  {"revenue", "0.01"},
                                  {"network_extra_id", ""}},
                                 token);
        client.Fetch(reward);
        const Json answer = Json::parse(reward->text());
        // Stops on a refusal, since the amount read next belongs to a successful answer.
        ASSERT_EQ(answer["code"], 0) << c.name << ": " << reward->text();
        EXPECT_EQ(answer["data"]["reward_amount"].get<int64_t>(), c.paid) << c.name;
        // The next round starts a server on the same folder, so this one is taken down first.
        server->Stop();
    }
}

}  // namespace
}  // namespace sizzle::player
