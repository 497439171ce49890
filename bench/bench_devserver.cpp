// The devserver's own answering over loopback with its file store (WAL, synchronous=NORMAL, as
// sizzlewick-devserver keeps it): client threads, each with accounts of its own, play the steady
// mix of a swarm client (a collection that pays the customers the last answer listed, an
// account read, the configuration), or collections only, as fast as the server answers them. Counters:
// requests a second over the whole timed phase, the server's own p50/p99 per kind of request (its latency
// histograms: from a request being whole to its answer written) and the server's worker threads.
// Any answer other than 200 with code 0 stops the benchmark with that answer as its error.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "apps/devserver/devserver.h"
#include "apps/devserver/signing.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

constexpr int kAccountsPerThread = 4;
constexpr int kRoundsPerThread = 150;  // each round: one collection, one account read, the configuration
constexpr double kGoalRequestsPerSecond = 5000;
constexpr int kGoalRowThreads = 64;  // the row that carries the goal: a swarm's many connections

struct Player {
    std::string token;
    std::vector<int64_t> customers;  // natural customers of the last answer
    int64_t requests = 0;
};

class Client {
public:
    Client(int port, std::string key) : http_("127.0.0.1", port), key_(std::move(key)) {
        http_.set_keep_alive(true);
        http_.set_tcp_nodelay(true);  // headers and body go out in two writes
        http_.set_read_timeout(30, 0);
    }
    // The envelope of a 200 answer with code 0 (with `whole` false only its code is read, as
    // `{"code": 0}`); otherwise sets `error`.
    json Post(Player& p, const std::string& endpoint, devserver::ParamList params, bool auth,
              std::string* error, bool whole = true) {
        devserver::ParamList all = {{"udid", "bench-device"},
                                    {"version", "2"},
                                    {"timestamp", std::to_string(std::time(nullptr))},
                                    {"request", std::to_string(++p.requests)}};
        all.insert(all.end(), params.begin(), params.end());
        const std::string token = auth ? p.token : std::string();
        all.emplace_back("signature", devserver::GameSignature(token, all, key_));
        json body = json::object();
        for (const auto& [k, v] : all) body[k] = v;
        httplib::Headers h;
        if (auth) h.emplace("authorization", token);
        auto r = http_.Post(("/api/" + endpoint).c_str(), h, body.dump(), "application/json");
        if (!r) {
            *error = endpoint + ": no answer (" + httplib::to_string(r.error()) + ")";
            return nullptr;
        }
        // The server writes "code" first: the answers the client does not read are checked by it.
        json env = whole                                   ? json::parse(r->body, nullptr, false)
                   : r->body.rfind("{\"code\":0,", 0) == 0 ? json{{"code", 0}}
                                                           : json();
        if (r->status != 200 || !env.is_object() || env.value("code", -1) != 0) {
            *error = endpoint + ": status " + std::to_string(r->status) + " " + r->body.substr(0, 200);
            return nullptr;
        }
        return env;
    }

private:
    httplib::Client http_;
    std::string key_;
};

void Remember(Player& p, const json& data) {
    p.customers.clear();
    if (!data.contains("game_info")) return;
    for (const auto& c : data["game_info"]["natural_customer"]) p.customers.push_back(c["id"].get<int64_t>());
}

void BM_DevserverFileStore(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const bool writes_only = state.range(1) == 1;
    char tmpl[] = "/tmp/sizzle-bench-devserver-XXXXXX";
    if (!mkdtemp(tmpl)) return state.SkipWithError("no temporary folder");
    const std::string dir = tmpl;
    devserver::Options o;
    o.settings_path = std::string(SIZZLE_SOURCE_DIR) + "/assets/settings/dev.toml";
    o.data_dir = dir + "/store";
    std::string error;
    double seconds = 0;
    int64_t requests = 0;
    std::map<std::string, devserver::LatencySummary> latency;
    int server_threads = 0;
    {
        devserver::Server server(o);
        if (!server.Start(&error)) {
            fs::remove_all(dir);
            return state.SkipWithError(("devserver: " + error).c_str());
        }
        server_threads = o.threads;
        std::string key = o.keys.auth_key;
        if (key.empty()) {
            devserver::Keys k;
            devserver::LoadKeysFromSettings(o.settings_path, &k, &error);
            key = k.auth_key;
        }
        std::mutex error_mu;
        auto fail = [&](const std::string& why) {
            std::lock_guard lock(error_mu);
            if (error.empty()) error = why;
        };
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::atomic<int64_t> answered{0};
        for (auto _ : state) {
            std::vector<std::thread> pool;
            for (int t = 0; t < threads; ++t) {
                pool.emplace_back([&, t] {
                    Client c(server.GamePort(), key);
                    std::vector<Player> players(kAccountsPerThread);
                    std::string why;
                    for (int a = 0; a < kAccountsPerThread && why.empty(); ++a) {
                        json login = c.Post(
                            players[a], "user/wx_login",
                            {{"code", "bench-" + std::to_string(t) + "-" + std::to_string(a)}}, false, &why);
                        if (login.is_object()) {
                            players[a].token = login["data"]["token"].get<std::string>();
                            Remember(players[a], login["data"]);
                        }
                    }
                    ready += 1;
                    while (!go) std::this_thread::yield();
                    int64_t mine = 0;
                    for (int round = 0; round < kRoundsPerThread && why.empty(); ++round) {
                        Player& p = players[static_cast<size_t>(round % kAccountsPerThread)];
                        json list = json::array();
                        for (size_t i = 0; i < p.customers.size() && i < 2; ++i)
                            list.push_back(json{{"way", 1}, {"customer_id", p.customers[i]}, {"menu_id", 1}});
                        json collect = c.Post(p, "game/collect", {{"collect_info", list.dump()}}, true, &why);
                        if (!collect.is_object()) break;
                        Remember(p, collect["data"]);
                        mine += 1;
                        if (writes_only) continue;
                        if (!c.Post(p, "message/list", {}, true, &why, false).is_object()) break;
                        if (!c.Post(p, "configs", {}, false, &why, false).is_object()) break;
                        mine += 2;
                    }
                    answered += mine;
                    if (!why.empty()) fail(why);
                });
            }
            while (ready < threads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto t0 = std::chrono::steady_clock::now();
            go = true;
            for (auto& th : pool) th.join();
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            state.SetIterationTime(seconds);
        }
        requests = answered;
        latency = server.Latency();
        server.Stop();
    }
    fs::remove_all(dir);
    if (!error.empty()) return state.SkipWithError(error.c_str());
    const double rate = seconds > 0 ? static_cast<double>(requests) / seconds : 0;
    state.counters["requests_per_second"] = rate;
    state.counters["client_threads"] = threads;
    state.counters["server_threads"] = server_threads;
    for (const auto& [name, key] :
         {std::pair{"collect", "game/collect"}, {"read", "message/list"}, {"configs", "configs"}}) {
        auto it = latency.find(key);
        if (it == latency.end()) continue;
        state.counters[std::string(name) + "_p50_ms"] = it->second.p50_ms;
        state.counters[std::string(name) + "_p99_ms"] = it->second.p99_ms;
    }
    if (threads == kGoalRowThreads && !writes_only) {
        state.counters["goal"] = kGoalRequestsPerSecond;
        state.counters["goal_ratio"] = rate / kGoalRequestsPerSecond;  // >= 1 meets the goal
    }
}
// Second argument: 0 the steady mix, 1 collections only (every request a write).
BENCHMARK(BM_DevserverFileStore)
    ->ArgNames({"client_threads", "writes_only"})
    ->ArgsProduct({{1, 8, kGoalRowThreads}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
