// The swarm: the latency histogram's accuracy bound and merge, web clients of several Worlds on
// one shared multi handle, the command line, a small swarm against the embedded devserver whose
// request counts equal the server's, a stop that waits for the requests the server holds (and
// counts those it cuts), and a swarm whose clients cannot reach their server.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "apps/devserver/devserver.h"
#include "apps/pack/pack.h"
#include "apps/sizzlewick/histogram.h"
#include "apps/sizzlewick/swarm.h"
#include "engine/files.h"
#include "engine/web.h"
#include "engine/world.h"
#include "scripting/app_facade.h"
#include "scripting/thread_manager.h"
#include "tests/apps/packed_suite.h"
#include "tests/support/test_world.h"

namespace sizzle::player {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using sizzle::testing::TempDir;

// ------------------------------------------------------------------ histogram

uint64_t Exact(std::vector<uint64_t> v, double p) {
    // The parameter is a copy, so sorting it leaves the caller's samples in the order they were
    // made.
    std::sort(v.begin(), v.end());
    // Nearest rank: the smallest position that covers p percent of the values. In the set of 99
    // times 1000 and one 250000, p 99 gives rank 99 and so 1000, while p 99.9 rounds up to rank
    // 100 and so 250000.
    const double rank = std::ceil(p / 100.0 * static_cast<double>(v.size()));
    // At p 0 the rank is 0, and lifting it to 1 keeps the index from going below the first
    // element. The vector must hold at least one value, or the upper limit of the clamp would lie
    // under the lower one.
    return v[static_cast<size_t>(std::clamp(rank, 1.0, static_cast<double>(v.size()))) - 1];
}

TEST(Histogram, PercentilesAreWithinOnePartIn128AboveTheExactOnes) {
    // The fixed seed makes the engine give the same sequence in each run, so a failure can be
    // repeated.
    std::mt19937_64 rng(7);
    // Log-uniform over 1 µs .. 1000 s, plus small exact values and one distribution of a few
    // repeated values (where nearest rank must land on the right one).
    std::uniform_real_distribution<double> exponent(0, 9);
    std::vector<std::vector<uint64_t>> samples(3);
    for (int i = 0; i < 20000; ++i)
        samples[0].push_back(static_cast<uint64_t>(std::pow(10.0, exponent(rng))));
    for (uint64_t v = 0; v < 300; ++v) samples[1].push_back(v);
    for (int i = 0; i < 99; ++i) samples[2].push_back(1000);
    samples[2].push_back(250000);
    for (size_t s = 0; s < samples.size(); ++s) {
        Histogram h;
        for (uint64_t v : samples[s]) h.Record(v);
        ASSERT_EQ(h.count(), samples[s].size());
        for (double p : {0.0, 1.0, 50.0, 90.0, 95.0, 99.0, 99.9, 100.0}) {
            // Both sides get the same p, and the histogram may err upwards only: its answer lies
            // between the exact value and that value plus a 128th.
            const uint64_t exact = Exact(samples[s], p), got = h.ValueAt(p);
            EXPECT_GE(got, exact) << "sample " << s << " p" << p;
            // For an exact value under 128 the allowance is less than one, so the whole numbers
            // have to be equal; for 1000 it is 7.8, so 1007 is the most that passes. The
            // subtraction is unsigned: an answer that is too low wraps to a huge number and fails
            // here as well.
            EXPECT_LE(static_cast<double>(got - exact), static_cast<double>(exact) / 128.0)
                << "sample " << s << " p" << p << " exact " << exact << " got " << got;
        }
        // The top percentile gets no allowance, because the largest sample has to come back as it
        // was recorded.
        EXPECT_EQ(h.ValueAt(100), *std::max_element(samples[s].begin(), samples[s].end()));
    }
    // Small values are exact; the bucket arithmetic covers its whole range without gaps.
    for (uint64_t v = 0; v < Histogram::kSub; ++v) EXPECT_EQ(Histogram::HighestOf(Histogram::IndexOf(v)), v);
    // The value just above the top of one bucket has to be the first of the next. Checked for each
    // neighbouring pair, this leaves no value without a bucket. The loop starts at 1 because it
    // looks back at bucket i - 1.
    for (size_t i = 1; i < Histogram::kBuckets; ++i)
        EXPECT_EQ(Histogram::IndexOf(Histogram::HighestOf(i - 1) + 1), i) << "bucket " << i;
}

TEST(Histogram, MergeEqualsRecordingEverythingInOneAndEdgesHold) {
    std::mt19937_64 rng(3);
    std::uniform_int_distribution<uint64_t> any(0, 5000000);
    Histogram a, b, both;
    for (int i = 0; i < 5000; ++i) {
        // Drawn once and then recorded twice, so the split pair and the single histogram see the
        // same values. Every third value goes to b, which makes 1667 of the 5000, and the other
        // 3333 go to a.
        const uint64_t v = any(rng);
        (i % 3 ? a : b).Record(v);
        both.Record(v);
    }
    // From here on a stands for all 5000 values and has to agree with the histogram that saw them
    // together.
    a.Merge(b);
    EXPECT_EQ(a.count(), both.count());
    EXPECT_EQ(a.min(), both.min());
    EXPECT_EQ(a.max(), both.max());
    EXPECT_DOUBLE_EQ(a.mean(), both.mean());
    // A step of 0.5 is exact in binary, so the loop really reaches 100 and compares 201
    // percentiles.
    for (double p = 0; p <= 100; p += 0.5) EXPECT_EQ(a.ValueAt(p), both.ValueAt(p)) << "p" << p;

    Histogram empty;
    // With nothing recorded there is no rank to look up, and the answer is 0.
    EXPECT_EQ(empty.ValueAt(50), 0u);
    a.Merge(empty);
    EXPECT_EQ(a.count(), both.count());
    // Beyond the top bucket: counted, the maximum kept exactly.
    Histogram huge;
    // The typed 1 matters: shifting a plain int by 50 places is undefined.
    huge.Record(uint64_t{1} << 50);
    huge.RecordMs(-3);  // a negative time counts as 0
    huge.RecordMs(std::nan(""));
    EXPECT_EQ(huge.count(), 3u);
    EXPECT_EQ(huge.max(), uint64_t{1} << 50);
    EXPECT_EQ(huge.ValueAt(100), uint64_t{1} << 50);
    // Of three records the tenth percentile is the first in order, since 0.3 rounds up to rank 1,
    // and that record is a zero.
    EXPECT_EQ(huge.ValueAt(10), 0u);
}

// ------------------------------------------------------------------ shared multi handle

TEST(SwarmWeb, WorldsOnOneMultiHandleGetTheirOwnAnswersOverReusedConnections) {
    httplib::Server http;
    // The handlers run on the server's own threads and may overlap, which is why the counter is
    // atomic and the set of peers has a mutex.
    std::atomic<int> served{0};
    std::mutex mu;
    std::set<std::string> peers;
    http.Get("/echo/(.*)", [&](const httplib::Request& req, httplib::Response& res) {
        ++served;
        {
            std::lock_guard lock(mu);
            // Address and port together name the client's end of a TCP connection, so the size of
            // this set tells how many connections were used.
            peers.insert(req.remote_addr + ":" + std::to_string(req.remote_port));
        }
        res.set_content("answer " + std::string(req.matches[1]), "text/plain");
    });
    const int port = http.bind_to_any_port("127.0.0.1");
    // Binding came first so that the port is already known here. Listening blocks until the server
    // is stopped and therefore needs a thread; the wait below holds back the first request until
    // the server runs.
    std::thread serving([&] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    auto multi = std::make_shared<engine::WebMulti>();
    std::vector<std::unique_ptr<engine::World>> worlds;
    std::vector<std::vector<std::string>> seen(3);
    for (int w = 0; w < 3; ++w) {
        worlds.push_back(std::make_unique<engine::World>());
        engine::WebClient& c = worlds.back()->web();
        // No World is stepped in this test. The transfers advance when the loop below polls the
        // shared handle.
        c.SetFramePolling(false);
        c.UseMulti(multi);
        // The World's number is captured by value because the loop variable changes; the lists are
        // captured by reference and have their final count of three before the first observer is
        // set.
        c.SetFinishObserver([&seen, w](const engine::WebRequest& r) { seen[w].push_back(r.text()); });
    }
    // Rounds of one request per World, one after another: later rounds find idle connections.
    const int rounds = 4;
    // Each round has three requests open together and is drained before the next begins. Three
    // connections are therefore enough for all twelve requests, which is the limit checked on the
    // peers afterwards.
    for (int round = 0; round < rounds; ++round) {
        for (int w = 0; w < 3; ++w) {
            auto req = engine::WebRequest::Get("http://127.0.0.1:" + std::to_string(port) + "/echo/" +
                                               std::to_string(w) + "-" + std::to_string(round));
            worlds[w]->web().Start(req);
        }
        EXPECT_EQ(multi->active(), 3u);
        while (multi->active() > 0) multi->Poll(0.1);
    }
    for (int w = 0; w < 3; ++w) {
        // A fatal check, since the loop below indexes one answer for each round.
        ASSERT_EQ(seen[w].size(), static_cast<size_t>(rounds)) << "world " << w;
        for (int round = 0; round < rounds; ++round)
            EXPECT_EQ(seen[w][round], "answer " + std::to_string(w) + "-" + std::to_string(round));
    }
    EXPECT_EQ(served.load(), 3 * rounds);
    EXPECT_LE(peers.size(), 3u) << "connections are reused between rounds and Worlds";
    // A World that goes while a transfer of its own is open ends it; the others are unaffected.
    auto open = engine::WebRequest::Get("http://127.0.0.1:" + std::to_string(port) + "/echo/x");
    // The handle is not polled between this start and the end of the World, so the transfer is
    // still open when its owner goes. The variable keeps the request itself alive, so its state
    // can be read afterwards.
    worlds[0]->web().Start(open);
    worlds[0].reset();
    EXPECT_TRUE(open->isDone());
    EXPECT_EQ(multi->active(), 0u);
    // The remaining Worlds go before the handle, so that no client is still using it when the test
    // gives up its own reference.
    worlds.clear();
    multi.reset();  // its idle connections close, so the server stops at once
    http.stop();
    // Joining has to follow the stop, because the thread returns only when listening ends, and a
    // thread still joinable at its destruction would terminate the process.
    serving.join();
}

// ------------------------------------------------------------------ idle clients hold no thread

size_t Threads() {
    // Linux lists one entry here for each thread of the process. If the folder cannot be opened,
    // the count is 0.
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator("/proc/self/task", ec); !ec && it != fs::directory_iterator(); ++it)
        ++n;
    return n;
}

TEST(SwarmThreads, AnUpdateWorkerRunsOnlyWhileItHasWorkAndDoesItAllInOrder) {
    sizzle::testing::TestWorld w;
    TempDir tmp;
    const size_t idle = Threads();  // before the manager wakes
    auto* tm = AppFacade::Instance()->AddManager<ThreadManager>("ThreadManager");
    // The second round begins after the worker of the first has left, so it also shows that new
    // events bring a worker back.
    for (int round = 0; round < 2; ++round) {
        // A batch queued at once: every item is done, in the order queued.
        auto mu = std::make_shared<std::mutex>();
        // The callbacks share ownership of the list and its mutex. If the test returns early on a
        // timeout, a callback that comes late still finds both alive.
        auto done = std::make_shared<std::vector<std::string>>();
        for (int i = 0; i < 20; ++i) {
            const std::string from = tmp.path() + "/in" + std::to_string(i),
                              to = tmp.path() + "/out/" + std::to_string(i);
            ASSERT_TRUE(engine::WriteFileAtomic(from, "item " + std::to_string(i)));
            tm->AddEvent({"UpdateExtract", {from, to}}, [mu, done](const NotiData& d) {
                std::lock_guard lock(*mu);
                // An item that failed is not listed, so it shows up as a count that stays below 20
                // until the deadline.
                if (d.ok) done->push_back(d.evParam);
            });
        }
        // One deadline serves both waits of the round: the items and the worker's departure
        // together have ten seconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto count = [&] {
            std::lock_guard lock(*mu);
            return done->size();
        };
        while (count() < 20 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(count(), 20u) << "round " << round;
        // All 20 entries are in by now, so the position in the list is the order of completion,
        // and entry i has to be the target of item i.
        for (int i = 0; i < 20; ++i) EXPECT_EQ((*done)[i], tmp.path() + "/out/" + std::to_string(i));
        // Then the worker leaves: an idle client holds no thread of its own.
        while (Threads() > idle && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(Threads(), idle) << "round " << round;
    }
}

// ------------------------------------------------------------------ command line

TEST(SwarmCli, RefusesBrokenValuesAndTakesEveryFlagOfItsHelp) {
    const std::vector<std::vector<std::string>> bad = {
        {"--clients"},         {"--clients", "0"},        {"--clients", "2.5"},      {"--clients", "x"},
        {"--threads", "-1"},   {"--ramp", "0"},           {"--speed", "nan"},        {"--fps", "0"},
        {"--think", "-2"},     {"--max-failed", "-1"},    {"--progress", "loud"},    {"--frobnicate"},
        {"--minutes", "1e99"}, {"--duration", "10x"},     {"--duration", "0s"},      {"--think", "0.7..0.3"},
        {"--think", "0..1"},   {"--threshold", "p99_ms"}, {"--server-store", "disk"}};
    for (const auto& args : bad) {
        SwarmOptions o;
        std::string error;
        EXPECT_FALSE(ParseSwarmArgs(args, &o, &error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
    // Every flag the help names is taken (with a value where it wants one).
    const std::string help = SwarmHelp();
    const std::regex flag("(--[a-z-]+)");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), flag); it != std::sregex_iterator(); ++it) {
        const std::string f = (*it)[1];
        if (f == "--help") continue;
        bool taken = false;
        if (f == "--config") continue;  // reads a file (the play tests try it)
        for (const char* v : {"", "2", "memory", "auto", "x", "p99_ms<5"}) {
            SwarmOptions o;
            std::string error;
            std::vector<std::string> args{f};
            if (*v) args.push_back(v);
            if (ParseSwarmArgs(args, &o, &error)) taken = true;
        }
        EXPECT_TRUE(taken) << f << " is in the help but not taken";
    }
    SwarmOptions o;
    std::string error;
    ASSERT_TRUE(ParseSwarmArgs({"--clients", "30", "--threads", "3", "--ramp", "5", "--speed", "4", "--fps",
                                "12", "--think", "1.5", "--max-failed", "2", "--embedded-server"},
                               &o, &error))
        << error;
    EXPECT_EQ(o.clients, 30);
    EXPECT_EQ(o.threads, 3);
    EXPECT_DOUBLE_EQ(o.ramp, 5);
    EXPECT_DOUBLE_EQ(o.speed, 4);
    EXPECT_EQ(o.fps, 12);
    EXPECT_DOUBLE_EQ(o.think, 1.5);
    EXPECT_EQ(o.maxFailed, 2);
    EXPECT_TRUE(o.embeddedServer);

    // Wall-clock durations and think ranges.
    const std::vector<std::tuple<std::string, double, const char*>> durations = {
        {"90", 90, "plain seconds"},
        {"90s", 90, "seconds"},
        {"10m", 600, "minutes"},
        {"1h30m", 5400, "hours and minutes"},
        {"0.5m", 30, "fraction"}};
    for (const auto& [text, seconds, what] : durations) {
        SwarmOptions d;
        ASSERT_TRUE(ParseSwarmArgs({"--duration", text}, &d, &error)) << what << ": " << error;
        EXPECT_DOUBLE_EQ(d.duration, seconds) << what;
    }
    SwarmOptions th;
    ASSERT_TRUE(ParseSwarmArgs({"--think", "0.2..0.9", "--threshold", "p99_ms<500", "--threshold",
                                "refused_rate{game/collect}<0.01"},
                               &th, &error))
        << error;
    EXPECT_DOUBLE_EQ(th.think, 0.2);
    EXPECT_DOUBLE_EQ(th.thinkMax, 0.9);
    ASSERT_EQ(th.thresholds.size(), 2u);
    EXPECT_EQ(th.thresholds[1].endpoint, "game/collect");
}

// ------------------------------------------------------------------ swarms

class SwarmTest : public sizzle::testing::PackedSuite {
protected:
    // The common ground of the swarm tests: an embedded server, the suite's package and key, and
    // data under the test's own folder. Each test changes what it needs before it builds the
    // Swarm.
    SwarmOptions Options(int clients) {
        SwarmOptions o;
        o.root = SIZZLE_SOURCE_DIR;
        o.clients = clients;
        o.threads = 3;
        o.ramp = 40;
        // These options do not pass through ParseSwarmArgs, so both fields are set by hand.
        o.embeddedServer = o.embeddedServerGiven = true;
        o.dataDir = run_.path() + "/swarm";
        o.packageDir = Package();
        o.updatePublicKeyFile = PublicKey();
        o.progress = 0;
        o.quiet = true;
        return o;
    }

    // The test framework builds a new fixture for each test, so no two tests share this folder.
    TempDir run_;
};

TEST_F(SwarmTest, EveryClientPlaysAndTheRequestCountsAreTheServersOwn) {
    for (bool inProcess : {false, true}) {
        SCOPED_TRACE(inProcess ? "in process" : "over loopback");
        SwarmOptions o = Options(20);
        o.minutes = 0.5;
        o.speed = 15;
        o.inProcess = inProcess;
        o.dataDir = run_.path() + (inProcess ? "/in-process" : "/loopback");
        o.reportFile = o.dataDir + "/out/report.json";
        o.seriesFile = o.dataDir + "/out/series.csv";
        Swarm swarm(o);
        ASSERT_EQ(swarm.Run(), 0) << swarm.failure();
        EXPECT_EQ(swarm.report()["server"],
                  inProcess ? "embedded devserver (in process)" : "embedded devserver");
        const Json& r = swarm.report();
        EXPECT_EQ(r["clients"]["done"].get<int>(), 20) << r["clients"].dump();
        EXPECT_EQ(r["clients"]["failed"].get<int>(), 0) << r["failures"].dump();

        // Every endpoint the clients used, counted as often as the server counted it, and nothing
        // the server saw from a World that the clients missed.
        const std::map<std::string, int> served = swarm.server()->RequestCounts();
        ASSERT_FALSE(r["requests"].empty());
        for (auto& [endpoint, e] : r["requests"].items()) {
            std::string key = endpoint;
            if (!served.count(key) && key[0] == '/') key = key.substr(1);  // file server paths
            ASSERT_TRUE(served.count(key)) << endpoint;
            EXPECT_EQ(e["count"].get<int>(), served.at(key)) << endpoint;
            EXPECT_EQ(e["server_count"].get<int>(), served.at(key)) << endpoint;
            EXPECT_GE(e["latency_ms"]["p99"].get<double>(), e["latency_ms"]["p50"].get<double>()) << endpoint;
        }
        EXPECT_TRUE(r["counts_match_server"].get<bool>());
        // Each client logged in once with an account of its own, and collected at least once.
        EXPECT_EQ(r["requests"]["user/wx_login"]["count"].get<int>(), 20);
        EXPECT_GE(r["requests"]["game/collect"]["count"].get<int>(), 20);
        for (int k = 0; k < 20; ++k) {
            // The device folders are the clients' own.
            char name[32];
            std::snprintf(name, sizeof name, "c%06d", k);
            EXPECT_TRUE(fs::exists(fs::path(o.dataDir) / "clients" / name / ".sizzlewick-device")) << name;
        }

        const Json file = Json::parse(engine::ReadFile(o.reportFile).value_or("{}"));
        EXPECT_EQ(file["totals"]["requests"], r["totals"]["requests"]);
        const std::string csv = engine::ReadFile(o.seriesFile).value_or("");
        EXPECT_EQ(csv.rfind("second,booting,playing,done,failed,requests,", 0), 0u) << csv.substr(0, 80);
        const auto lines = std::count(csv.begin(), csv.end(), '\n');
        EXPECT_GE(lines, 2);
        EXPECT_EQ(static_cast<size_t>(lines), swarm.seriesRows() + 1);
        // The file's seconds add up to the run's requests (column "requests").
        uint64_t perSecond = 0;
        std::istringstream rows(csv.substr(csv.find('\n') + 1));
        for (std::string line; std::getline(rows, line);) {
            std::istringstream cells(line);
            std::string cell;
            for (int i = 0; i <= 5; ++i) std::getline(cells, cell, ',');
            perSecond += std::stoull(cell);
        }
        EXPECT_EQ(perSecond, r["totals"]["requests"].get<uint64_t>());
        EXPECT_EQ(swarm.seriesRequests(), perSecond);
        // One account per client, held by the server; nothing refused; each session one iteration.
        EXPECT_EQ(r["accounts"]["distinct"].get<int>(), 20) << r["accounts"].dump();
        EXPECT_EQ(r["accounts"]["server_holds"].get<int>(), 20);
        EXPECT_EQ(r["totals"]["refused"].get<int>(), 0) << r["totals"].dump();
        EXPECT_EQ(r["iterations"].get<int>(), 20);
        EXPECT_GE(r["piles"]["tapped"].get<int>(), 20) << r["piles"].dump();
        EXPECT_EQ(r["piles"]["unpaid"].get<int>(), 0);
        EXPECT_EQ(r["adverts_watched_not_paid"].get<int>(), 0);
        EXPECT_TRUE(r["load_generator"].contains("late_share"));
    }
}

TEST_F(SwarmTest, ALoadByTheClockPlaysSessionAfterSessionAndASignalStopsItWithAReport) {
    // By the clock: short sessions, played again and again until the wall-clock time is up.
    {
        SwarmOptions o = Options(3);
        o.inProcess = true;
        o.minutes = 0.1;
        o.speed = 30;
        o.duration = 8;
        o.dataDir = run_.path() + "/clock";
        o.seriesFile = o.dataDir + "/series.csv";
        Swarm swarm(o);
        ASSERT_EQ(swarm.Run(), 0) << swarm.failure();
        const Json& r = swarm.report();
        EXPECT_EQ(r["stopped_by"], "duration");
        EXPECT_GE(r["wall_seconds"].get<double>(), 8.0);
        EXPECT_GT(r["iterations"].get<int>(), 3) << "the clients played more than one session each";
        EXPECT_EQ(r["clients"]["failed"].get<int>(), 0) << r["failures"].dump();
        // The clients cut by the clock are stopped, not failed; every client is counted once.
        const Json& c = r["clients"];
        EXPECT_EQ(c["done"].get<int>() + c["stopped"].get<int>() + c["booting"].get<int>() +
                      c["playing"].get<int>(),
                  3)
            << c.dump();
        // A client that logs in again is the same account.
        EXPECT_EQ(r["accounts"]["distinct"].get<int>(), 3);
        EXPECT_EQ(r["requests"]["user/wx_login"]["count"].get<int>() >= 3, true);
        EXPECT_NE(SwarmSummary(r).find("iterations"), std::string::npos);
    }
    // A signal: the run stops as soon as it is seen, and the report and series are written.
    {
        SwarmOptions o = Options(2);
        o.inProcess = true;
        o.minutes = 30;  // far longer than the test waits
        o.speed = 1;
        o.stopOnSignals = true;
        o.dataDir = run_.path() + "/signal";
        o.reportFile = o.dataDir + "/report.json";
        o.seriesFile = o.dataDir + "/series.csv";
        std::atomic<bool> sent{false};
        std::thread stopper([&] {
            // Once the series has lines the handlers are in place: then SIGTERM.
            for (int i = 0; i < 1200; ++i) {
                const std::string csv = engine::ReadFile(o.seriesFile).value_or("");
                if (std::count(csv.begin(), csv.end(), '\n') >= 4) {
                    sent = true;
                    std::raise(SIGTERM);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        Swarm swarm(o);
        const int status = swarm.Run();
        stopper.join();
        ASSERT_TRUE(sent.load());
        EXPECT_EQ(status, 0) << swarm.failure();
        const Json file = Json::parse(engine::ReadFile(o.reportFile).value_or("{}"));
        EXPECT_EQ(file["stopped_by"], "SIGTERM");
        EXPECT_EQ(file["clients"]["stopped"].get<int>() + file["clients"]["waiting"].get<int>(), 2);
        EXPECT_GT(file["totals"]["requests"].get<int>(), 0);
        const std::string csv = engine::ReadFile(o.seriesFile).value_or("");
        EXPECT_EQ(static_cast<size_t>(std::count(csv.begin(), csv.end(), '\n')), swarm.seriesRows() + 1);
    }
}

TEST_F(SwarmTest, AStopWaitsForTheRequestsTheServerHoldsAndCountsThoseItCuts) {
    // Every collection is held by the server before it is answered; the run's time ends while
    // the clients' collections are held. Waited for long enough, each is answered and counted as
    // such; waited for too briefly, the rest are cut: counted, printed, and no failure of the
    // server. Either way the swarm counts every request the server counted.
    struct Case {
        const char* name;
        double stall, wait;
        bool cuts;
    };
    for (const Case& c : {Case{"the wait outlasts the hold", 1.5, 5, false},
                          Case{"the hold outlasts the wait", 30, 0.5, true}}) {
        SCOPED_TRACE(c.name);
        SwarmOptions o = Options(3);
        o.minutes = 30;
        o.speed = 30;
        o.duration = 10;
        o.stopWait = c.wait;
        o.serverFaults = {{devserver::Fault::Stall, -1, c.stall, "game/collect"}};
        o.dataDir = run_.path() + (c.cuts ? "/cut" : "/waited");
        o.seriesFile = o.dataDir + "/series.csv";
        Swarm swarm(o);
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(swarm.Run(), 0) << swarm.failure();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const Json& r = swarm.report();
        EXPECT_EQ(r["stopped_by"], "duration");
        const Json& collect = r["requests"]["game/collect"];
        ASSERT_GT(collect["count"].get<int>(), 0) << r["requests"].dump();
        const std::map<std::string, int> served = swarm.server()->RequestCounts();
        for (auto& [endpoint, e] : r["requests"].items()) {
            const std::string key =
                served.count(endpoint) || endpoint[0] != '/' ? endpoint : endpoint.substr(1);
            EXPECT_EQ(e["count"].get<int>(), served.count(key) ? served.at(key) : 0) << endpoint;
        }
        EXPECT_TRUE(r["counts_match_server"].get<bool>());
        EXPECT_EQ(r["totals"]["failed"].get<int>(), 0) << r["totals"].dump();
        const int cut = r["totals"]["cut"].get<int>();
        if (c.cuts) {
            // One collection of each client was held when the wait ran out.
            EXPECT_GE(cut, 1) << r["requests"].dump();
            EXPECT_EQ(collect["status"].value("cut", 0), cut) << collect.dump();
            EXPECT_NE(SwarmTable(r).find(std::to_string(cut) + " cut at the stop"), std::string::npos)
                << SwarmTable(r);
            EXPECT_NE(SwarmSummary(r).find("cut at the stop"), std::string::npos);
            EXPECT_LT(wall, o.duration + c.stall) << "the wait is bounded";
        } else {
            EXPECT_EQ(cut, 0) << r["requests"].dump();
            EXPECT_EQ(collect["status"].value("200", 0), collect["count"].get<int>()) << collect.dump();
            EXPECT_EQ(SwarmTable(r).find("cut at the stop"), std::string::npos);
            // The stop landed while collections were held: their answers came after it, in the
            // series' last line.
            const std::string csv = engine::ReadFile(o.seriesFile).value_or("");
            const std::string last = csv.substr(csv.rfind('\n', csv.size() - 2) + 1);
            std::istringstream cells(last);
            std::string cell;
            for (int i = 0; i <= 5; ++i) std::getline(cells, cell, ',');
            EXPECT_GE(std::stod(last.substr(0, last.find(','))), o.duration) << last;
            EXPECT_GE(std::stoi(cell), 1) << last;
            EXPECT_EQ(swarm.seriesRequests(), r["totals"]["requests"].get<uint64_t>());
        }
    }
}

TEST_F(SwarmTest, ClientsThatCannotReachTheirServerFailTheRunWithTheirCauses) {
    // A game server address that nothing listens on.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which asks the kernel to pick a free one. The socket is bound but never
    // listens.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The length goes in as the size of the buffer; the call then fills in the address with the
    // port that was picked.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    std::string settings =
        engine::ReadFile(std::string(SIZZLE_SOURCE_DIR) + "/assets/settings/dev.toml").value();
    // Any of the ports 18630 to 18632 in the development settings is replaced by the unused one.
    // The port is stored in network byte order and has to be converted before it is printed.
    settings = std::regex_replace(settings, std::regex("127\\.0\\.0\\.1:1863[0-2]"),
                                  "127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    const std::string file = run_.path() + "/unreachable.toml";
    ASSERT_TRUE(engine::WriteFileAtomic(file, settings));

    // All three clients fail in both passes. Only the tolerated number differs, so it alone
    // decides between status 1 and status 0.
    for (int allowed : {0, 3}) {
        SwarmOptions o = Options(3);
        o.embeddedServer = false;
        o.settingsFile = file;
        o.dataDir = run_.path() + "/swarm" + std::to_string(allowed);
        o.bootTimeout = 20;
        o.maxFailed = allowed;
        Swarm swarm(o);
        const int status = swarm.Run();
        EXPECT_EQ(swarm.report()["clients"]["failed"].get<int>(), 3);
        if (allowed == 0) {
            EXPECT_EQ(status, 1);
            EXPECT_NE(swarm.failure().find("3 of 3 clients failed"), std::string::npos) << swarm.failure();
            EXPECT_NE(swarm.failure().find("client 0: boot failed against http://127.0.0.1:"),
                      std::string::npos)
                << swarm.failure();
        } else {
            EXPECT_EQ(status, 0) << swarm.failure();
        }
        // Fatal because the first failure is read next. The failures are listed even in the pass
        // that tolerates them.
        ASSERT_EQ(swarm.report()["failures"].size(), 3u);
        EXPECT_NE(swarm.report()["failures"][0]["cause"].get<std::string>().find("connect"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace sizzle::player
