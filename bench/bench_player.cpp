// What the player runs, measured through the player's own session code (apps/sizzlewick): the
// game's first scene booted with the real scripts and panels from a package, the phone's SQLite
// preference store, the autoplay player, the devserver answering over loopback.
//  - the frame of a full restaurant (every table placed, automatic service on, the queue and
//    the seats taken), World::Step timed alone, the player's own work around it untimed;
//  - headless play of 10 game minutes (Session::Run, the devserver in process) and the demo's run
//    (over loopback, report and snapshot written), as game seconds and device seconds per wall
//    second;
//  - a warm boot (the device folder already extracted and updated, the account known) to
//    Game.OnInitOK and to the restaurant opening.
// Each reports its goal and `goal_ratio` (1 or more: the goal is met).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <toml++/toml.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "apps/pack/pack.h"
#include "apps/sizzlewick/embedded_server.h"
#include "apps/sizzlewick/session.h"
#include "engine/world.h"
#include "game/game_map_mgr_extension.h"
#include "simulation/character_base.h"
#include "simulation/chef_controller.h"
#include "simulation/customer_controller.h"
#include "simulation/map_manager.h"
#include "simulation/role_manager.h"
#include "simulation/table_manager.h"

namespace {

namespace fs = std::filesystem;
using sizzle::player::PlayOptions;
using sizzle::player::Session;

const std::string kSource = SIZZLE_SOURCE_DIR;
// 2026-01-05 09:00 at UTC+8, the start of the embedded server's runs.
constexpr double kFixedStart = 1767574800;

// A temporary folder removed with the object.
struct TempFolder {
    std::string path;
    TempFolder() {
        std::string tmpl = (fs::temp_directory_path() / "sizzlewick-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// The assets packed once per process, signed with a key of their own.
struct Package {
    TempFolder folder;
    std::string dir, publicKey, error;
    Package() {
        pack::Options po;
        po.assetsDir = kSource + "/assets";
        po.outDir = dir = folder.path + "/package";
        po.signKeyFile = folder.path + "/update-sign.key";
        po.makeDevKey = true;
        pack::Report report;
        if (!pack::BuildPackage(po, report, &error)) dir.clear();
        publicKey = po.signKeyFile + ".pub";
    }
};
const Package& ThePackage() {
    static Package p;
    return p;
}

PlayOptions Options(const std::string& dataDir) {
    PlayOptions o;
    o.root = kSource;
    o.dataDir = dataDir;
    o.packageDir = ThePackage().dir;
    o.updatePublicKeyFile = ThePackage().publicKey;
    o.embeddedServer = true;
    o.embeddedServerGiven = true;
    o.progress = 0;
    o.quiet = true;
    o.speed = 0;
    o.seed = 1;
    return o;
}

void GoalAtMost(benchmark::State& state, double value, double goal) {
    state.counters["goal"] = goal;
    state.counters["goal_ratio"] = value > 0 ? goal / value : 0;
}
void GoalAtLeast(benchmark::State& state, double value, double goal) {
    state.counters["goal"] = goal;
    state.counters["goal_ratio"] = value / goal;
}

// ------------------------------------------------------------------ the frame

void BM_PlayerFullRestaurantFrame(benchmark::State& state) {
    if (ThePackage().dir.empty()) return state.SkipWithError(ThePackage().error.c_str());
    TempFolder tmp;
    Session s(Options(tmp.path + "/device"));
    if (!s.Open()) return state.SkipWithError(s.failure().c_str());
    engine::World& w = *s.world();
    {
        // Every table placed (the script-facing decoration call) and automatic service for an hour
        // (what the advert reward grants, six times over).
        engine::World::Scope scope(w);
        for (int t : sizzle::TableManager::tableIndex) sizzle::GameMapMgrExtension::UseProp(t, 1);
        for (int i = 0; i < 6; ++i) sizzle::GameMapManager::Instance()->BeginAutoServer();
    }
    // Three game minutes of play fill the queue and the seats.
    for (int f = 0; f < 60 * 180; ++f) s.Step();
    double queue = 0, seated = 0, cooking = 0, frames = 0, stepSeconds = 0;
    for (auto _ : state) {
        s.Step();
        state.SetIterationTime(s.lastStepSeconds());
        stepSeconds += s.lastStepSeconds();
        engine::World::Scope scope(w);
        sizzle::GameMapManager* map = sizzle::GameMapManager::Instance();
        if (!map || !map->mgr_role) continue;
        queue += static_cast<double>(map->mgr_role->list_queue_customer.size());
        for (auto& c : map->mgr_role->list_customer) {
            if (!c) continue;
            const sizzle::CharacterStatus st = c->LogicStatus();
            seated += st == sizzle::CharacterStatus::sit_idle || st == sizzle::CharacterStatus::sit_ready ||
                      st == sizzle::CharacterStatus::eat;
        }
        for (auto& chef : map->mgr_role->list_chef)
            cooking += chef && chef->LogicStatus() == sizzle::CharacterStatus::cook;
        ++frames;
    }
    const double us = frames > 0 ? stepSeconds / frames * 1e6 : 0;
    engine::World::Scope scope(w);
    state.SetLabel("World::Step of the player's frame");
    state.counters["frame_us"] = us;
    state.counters["queueing"] = frames > 0 ? queue / frames : 0;
    state.counters["seated"] = frames > 0 ? seated / frames : 0;
    state.counters["cooking"] = frames > 0 ? cooking / frames : 0;
    state.counters["auto_service"] =
        sizzle::GameMapManager::Instance() && sizzle::GameMapManager::Instance()->IsAutoServer();
    GoalAtMost(state, us, 5.0);
}
BENCHMARK(BM_PlayerFullRestaurantFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3600);

// ------------------------------------------------------------------ play

// `demo`: as ./sizzle demo runs it (report and snapshot written, the devserver over loopback);
// otherwise headless play alone with the devserver in process (no sockets).
void Play(benchmark::State& state, bool demo, double goal) {
    if (ThePackage().dir.empty()) return state.SkipWithError(ThePackage().error.c_str());
    double game = 0, device = 0, wall = 0, frames = 0;
    int served = 0;
    for (auto _ : state) {
        TempFolder tmp;
        PlayOptions o = Options(tmp.path + "/device");
        o.minutes = 10;
        o.inProcess = !demo;
        if (demo) {
            o.reportFile = tmp.path + "/report.json";
            o.snapshotFile = tmp.path + "/restaurant.png";
        }
        Session s(o);
        if (s.Run() != 0) return state.SkipWithError(s.failure().c_str());
        const auto& r = s.report();
        game += r["game_seconds"].get<double>();
        device += r["boot_game_seconds"].get<double>() + r["device_seconds"].get<double>();
        wall += r["wall_seconds"].get<double>();
        served += r["customers_served"].get<int>();
        frames += r["frames"].get<double>();
    }
    const double gameX = wall > 0 ? game / wall : 0;
    state.counters["game_x"] = gameX;
    state.counters["device_x"] = wall > 0 ? device / wall : 0;
    state.counters["served"] = static_cast<double>(served) / static_cast<double>(state.iterations());
    // Frames run in the play (the longer frames through videos count one each).
    state.counters["frames"] = frames / static_cast<double>(state.iterations());
    GoalAtLeast(state, gameX, goal);
}

void BM_PlayerHeadlessPlay(benchmark::State& state) {
    state.SetLabel("10 game minutes, devserver in process");
    Play(state, false, 10000);
}
BENCHMARK(BM_PlayerHeadlessPlay)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PlayerDemoOverLoopback(benchmark::State& state) {
    state.SetLabel("./sizzle demo's run: 10 game minutes, report and snapshot");
    Play(state, true, 1000);
}
BENCHMARK(BM_PlayerDemoOverLoopback)->Unit(benchmark::kMillisecond)->Iterations(2);

// ------------------------------------------------------------------ the boot

// Settings pointing every address at `server`.
bool WriteSettings(const std::string& path, devserver::Server& server, std::string* error) {
    try {
        toml::table t = toml::parse_file(kSource + "/assets/settings/dev.toml");
        t.insert_or_assign("server_url_release", server.GameBaseUrl());
        t.insert_or_assign("server_url_debug", server.GameBaseUrl());
        t.insert_or_assign("general_base_url_android", server.GeneralBaseUrl());
        t.insert_or_assign("general_base_url_ios", server.GeneralBaseUrl());
        t.insert_or_assign("WebUrl", server.UpdateUrl());
        std::ofstream out(path);
        out << t << "\n";
        return static_cast<bool>(out);
    } catch (const toml::parse_error& e) {
        *error = std::string(e.description());
        return false;
    }
}

// Range 0: the devserver over loopback; 1: in process (its addresses answered without sockets).
void BM_PlayerWarmBoot(benchmark::State& state) {
    if (ThePackage().dir.empty()) return state.SkipWithError(ThePackage().error.c_str());
    const bool inProcess = state.range(0) == 1;
    TempFolder tmp;
    sizzle::player::EmbeddedServer server;
    server.SetClock(static_cast<int64_t>(kFixedStart));
    std::string error;
    if (!server.Start(tmp.path + "/server", ThePackage().dir, kSource + "/assets/settings/dev.toml", false,
                      {}, &error,
                      inProcess ? sizzle::player::Transport::InProcess : sizzle::player::Transport::Loopback))
        return state.SkipWithError(error.c_str());
    const std::string settings = tmp.path + "/servers.toml";
    if (!WriteSettings(settings, server.server(), &error)) return state.SkipWithError(error.c_str());
    PlayOptions o = Options(tmp.path + "/device");
    o.embeddedServer = false;
    o.settingsFile = settings;
    o.startTime = kFixedStart;
    {
        Session cold(o);  // the first start extracts and logs in with a new account
        if (!cold.Open()) return state.SkipWithError(cold.failure().c_str());
    }
    double onInit = 0, playing = 0;
    for (auto _ : state) {
        Session s(o);
        if (!s.Open()) return state.SkipWithError(s.failure().c_str());
        onInit += s.bootTimes().onInitOk;
        playing += s.bootTimes().playing;
    }
    server.Stop();
    const double n = static_cast<double>(state.iterations());
    state.SetLabel(std::string("World made to Game.OnInitOK and to the restaurant open, devserver ") +
                   (inProcess ? "in process" : "over loopback"));
    state.counters["on_init_ok_ms"] = onInit / n * 1000;
    state.counters["first_play_ms"] = playing / n * 1000;
    GoalAtMost(state, playing / n * 1000, 30);
}
BENCHMARK(BM_PlayerWarmBoot)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(0)->Arg(1);

}  // namespace
