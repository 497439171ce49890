// The swarm's cost per client, measured the way `sizzlewick swarm` runs its clients (play
// sessions stepped one frame at a time by this thread, transfers on one shared multi handle,
// one embedded devserver for all, in process with its store in memory):
//   - SwarmFrameCpu: CPU of one frame of a playing client at 10 fps on this thread alone;
//   - SwarmResidentByStage: where a client's memory goes.
// These break the cost down; the goals are measured on the command itself
// (bench_swarm_command.cpp), which also pays for what a fixture leaves out (the session's
// statistics, the threads, the end-of-session visit).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "apps/pack/pack.h"
#include "apps/sizzlewick/embedded_server.h"
#include "apps/sizzlewick/game_scene.h"
#include "apps/sizzlewick/session.h"
#include "apps/sizzlewick/swarm.h"
#include "engine/sqlite_file.h"
#include "engine/web.h"
#include "engine/world.h"
#include "platform/phone_profile.h"
#include "scripting/lua_state.h"

namespace {

namespace fs = std::filesystem;
using sizzle::player::Session;

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Clients stepped by this thread against one embedded devserver.
class Herd {
public:
    Herd() {
        dir_ = fs::temp_directory_path() / ("sizzle-bench-swarm-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        pack::Options po;
        po.assetsDir = std::string(SIZZLE_SOURCE_DIR) + "/assets";
        po.outDir = (dir_ / "package").string();
        po.signKeyFile = (dir_ / "keys" / "update-sign.key").string();
        po.makeDevKey = true;
        pack::Report report;
        std::string error;
        if (!pack::BuildPackage(po, report, &error)) throw std::runtime_error(error);
        server_ = std::make_unique<sizzle::player::EmbeddedServer>();
        server_->SetClock(1767574800);
        sizzle::player::EmbeddedServerOptions so;
        so.folder = (dir_ / "devserver").string();
        so.packageDir = po.outDir;
        so.settingsFile = std::string(SIZZLE_SOURCE_DIR) + "/assets/settings/dev.toml";
        so.transport = sizzle::player::Transport::InProcess;
        so.memoryStore = true;
        if (!server_->Start(so, &error)) throw std::runtime_error(error);
        sizzle::player::RegisterGameComponents();
    }
    ~Herd() {
        sessions_.clear();
        server_->Stop();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Starts a client; false when it fails to start.
    bool Add() {
        const int k = next_++;
        sizzle::player::PlayOptions p;
        p.root = SIZZLE_SOURCE_DIR;
        p.dataDir = (dir_ / "clients" / std::to_string(k)).string();
        p.embeddedServer = p.embeddedServerGiven = true;
        p.packageDir = (dir_ / "package").string();
        p.updatePublicKeyFile = (dir_ / "keys" / "update-sign.key.pub").string();
        p.minutes = 1e6;
        p.seed = static_cast<uint64_t>(k) + 1;
        p.fps = 10;
        p.startTime = 1767574800;
        p.progress = 0;
        p.quiet = true;
        sizzle::player::SessionHooks h;
        h.stepped = true;
        h.multi = multi_;
        h.server = &server_->server();
        h.keepFrameTimes = false;
        h.profile = [k](platform::Profile& pr) {
            const std::string id = std::to_string(k);
            pr.device_unique_id = std::string("bench-device-") + id;
            pr.android_id = std::string("bench-android-") + id;
        };
        auto s = std::make_unique<Session>(p, std::move(h));
        if (!s->Begin()) return false;
        sessions_.push_back(std::move(s));
        return true;
    }

    // Steps every client until each plays (or fails); the number playing.
    int UntilPlaying() {
        for (int round = 0; round < 20000; ++round) {
            bool booting = false;
            for (auto& s : sessions_)
                if (s->phase() == Session::Phase::Booting) {
                    s->Advance();
                    booting = true;
                }
            multi_->Poll(0);
            if (!booting) break;
            if (multi_->active() > 0) multi_->Poll(0.001);
        }
        int playing = 0;
        for (auto& s : sessions_) playing += s->phase() == Session::Phase::Playing;
        return playing;
    }

    void StepAll() {
        for (auto& s : sessions_) s->Advance();
        multi_->Poll(0);
    }
    void Poll(double seconds) { multi_->Poll(seconds); }
    Session& last() { return *sessions_.back(); }
    size_t size() const { return sessions_.size(); }

private:
    fs::path dir_;
    std::unique_ptr<sizzle::player::EmbeddedServer> server_;
    std::shared_ptr<engine::WebMulti> multi_ = std::make_shared<engine::WebMulti>();
    std::vector<std::unique_ptr<Session>> sessions_;
    int next_ = 0;
};

void SwarmFrameCpu(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Herd herd;
    for (int i = 0; i < n; ++i) herd.Add();
    if (herd.UntilPlaying() != n) {
        state.SkipWithError("not every client plays");
        return;
    }
    double cpu = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const double t0 = ThreadCpuSeconds();
        herd.StepAll();
        cpu += ThreadCpuSeconds() - t0;
        frames += n;
    }
    const double perFrame = cpu / static_cast<double>(std::max<int64_t>(1, frames));
    // A client at 10 fps takes 10 frames of CPU a second; the machine has this many cores.
    const double share = perFrame * 10.0;
    const double cores = std::max(1u, std::thread::hardware_concurrency());
    const double held = cores / share;
    state.counters["cpu_us_per_frame"] = perFrame * 1e6;
    state.counters["machine_share_per_client"] = share / cores;
    state.counters["clients_at_10fps"] = held;
}
BENCHMARK(SwarmFrameCpu)->Arg(50)->Iterations(600)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Where a client's memory goes: resident megabytes per client added by the start (device folder,
// World, scene, script state), by the boot (scripts, login, the restaurant) and by 100 frames of
// play.
void SwarmResidentByStage(benchmark::State& state) {
    for (auto _ : state) {
        Herd herd;
        herd.Add();
        herd.UntilPlaying();
        auto mb = [] { return static_cast<double>(sizzle::player::ResidentBytes()) / 1048576.0; };
        const int n = 50;
        const double r0 = mb();
        for (int i = 0; i < n; ++i) herd.Add();
        const double r1 = mb();
        herd.UntilPlaying();
        const double r2 = mb();
        for (int f = 0; f < 100; ++f) herd.StepAll();
        const double r3 = mb();
        state.counters["start_mb_per_client"] = (r1 - r0) / n;
        state.counters["boot_mb_per_client"] = (r2 - r1) / n;
        state.counters["play_mb_per_client"] = (r3 - r2) / n;
        // Of which the script state holds (as the Lua allocator counts it) and the objects.
        engine::World* w = herd.last().world();
        const sizzle::LuaState* lua = w ? w->Find<sizzle::LuaState>() : nullptr;
        state.counters["lua_mb_per_client"] = lua ? static_cast<double>(lua->MemoryUsed()) / 1048576.0 : 0;
        // Of which is still reachable (the rest waits for the collector).
        if (auto* live = w ? w->Find<sizzle::LuaState>() : nullptr) {
            engine::World::Scope scope(*w);
            live->GC();
            state.counters["lua_live_mb_per_client"] = static_cast<double>(live->MemoryUsed()) / 1048576.0;
        }
        state.counters["objects_per_client"] = w ? static_cast<double>(w->ObjectCount()) : 0;
    }
}
BENCHMARK(SwarmResidentByStage)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    engine::sqlite_file::SetAsideNoPageCache();  // as the player program does first
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
