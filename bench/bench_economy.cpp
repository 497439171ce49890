// The economy's players: the CPU time of one player-day (boot, login and the default player
// model's sessions on the in-process devserver, the background hours between them) on the
// thread that plays it, over several days (the install day alone has the boot and the first
// login in it), against the goal of 0.1 s of one core; and the memory
// a running player costs beyond the first (resident set while 1 and then 4 players run at once),
// against the goal of 1 MB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apps/pack/pack.h"
#include "apps/sizzlewick/economy_player.h"
#include "apps/sizzlewick/embedded_server.h"

namespace {

namespace fs = std::filesystem;
using namespace sizzle::player;

constexpr double kGoalCpuSeconds = 0.1;  // one player-day
constexpr int kDays = 4;                 // days each measured player plays
constexpr double kGoalMbPerPlayer = 1;

// The package packed and published once for the whole program.
struct Prepared {
    std::string dir, package, key, files, error;
    bool ok = false;
    Prepared() {
        char tmpl[] = "/tmp/sizzle-bench-economy-XXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "";
        pack::Options po;
        po.assetsDir = std::string(SIZZLE_SOURCE_DIR) + "/assets";
        po.outDir = dir + "/package";
        po.signKeyFile = dir + "/keys/update-sign.key";
        po.makeDevKey = true;
        pack::Report report;
        ok = !dir.empty() && pack::BuildPackage(po, report, &error) &&
             PublishPackage(po.outDir, dir + "/files", &error);
        package = po.outDir;
        key = po.signKeyFile + ".pub";
        files = dir + "/files";
    }
    ~Prepared() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

Prepared& Shared() {
    static Prepared p;
    return p;
}

PlayerJob Job(int player, const PlayerModel& model) {
    Prepared& p = Shared();
    PlayerJob job;
    job.player = player;
    job.seed = EconomyPlayerSeed(1, player);
    job.days = 1;
    job.settings.model = model;
    job.root = SIZZLE_SOURCE_DIR;
    job.clientSettings = std::string(SIZZLE_SOURCE_DIR) + "/assets/settings/dev.toml";
    job.packageDir = p.package;
    job.updateKey = p.key;
    job.publishedFiles = p.files;
    job.deviceDir = p.dir + "/devices/" + std::to_string(player);
    return job;
}

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ResidentMb() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_EconomyPlayerDay(benchmark::State& state) {
    if (!Shared().ok) return state.SkipWithError(("cannot pack the assets: " + Shared().error).c_str());
    double cpu = 0;
    int64_t game = 0;
    int n = 0;
    for (auto _ : state) {
        std::atomic<int64_t> simulated{0};
        PlayerJob job = Job(n, PlayerModel{});
        job.days = kDays;
        job.simulated = &simulated;
        const double t0 = ThreadCpuSeconds();
        PlayerResult r = PlayEconomyPlayer(job);
        cpu += ThreadCpuSeconds() - t0;
        if (!r.failure.empty()) return state.SkipWithError(r.failure.c_str());
        game += simulated.load();
        ++n;
    }
    const double perDay = cpu / (n * kDays);
    state.counters["cpu_s_per_player_day"] = perDay;
    state.counters["x_real_time"] = 86400.0 / perDay;
    state.counters["goal"] = kGoalCpuSeconds;
    state.counters["goal_ratio"] = kGoalCpuSeconds / perDay;  // >= 1 meets the goal
    state.counters["game_s_simulated"] = static_cast<double>(game) / n;
}
BENCHMARK(BM_EconomyPlayerDay)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

// Peak resident memory while `players` players run at once, each on a thread of its own (the
// economy's --jobs), with short days so that their Worlds overlap in time.
// `failure` gets the first player's failure, if any.
double PeakWith(int players, int first, std::string& failure) {
    PlayerModel quick;
    quick.sessionsPerDay = 3;
    quick.sessionMinutes = 1;
    std::atomic<bool> done{false};
    double peak = ResidentMb();
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak, ResidentMb());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::vector<std::thread> threads;
    std::vector<std::string> failures(players);
    for (int i = 0; i < players; ++i)
        threads.emplace_back(
            [i, first, quick, &failures] { failures[i] = PlayEconomyPlayer(Job(first + i, quick)).failure; });
    for (auto& t : threads) t.join();
    for (const auto& f : failures)
        if (!f.empty() && failure.empty()) failure = f;
    done = true;
    sampler.join();
    return peak;
}

void BM_EconomyMemoryPerPlayer(benchmark::State& state) {
    if (!Shared().ok) return state.SkipWithError(("cannot pack the assets: " + Shared().error).c_str());
    double perPlayer = 0;
    for (auto _ : state) {
        std::string failure;
        PeakWith(1, 100, failure);  // warm: what every later player shares (code, libraries, allocator pools)
        const double one = PeakWith(1, 200, failure);
        const double four = PeakWith(4, 300, failure);
        if (!failure.empty()) return state.SkipWithError(failure.c_str());
        perPlayer = (four - one) / 3;
    }
    // A peak that did not grow with three more players measured nothing (a sample missed them).
    if (perPlayer <= 0)
        return state.SkipWithError("the resident peak did not grow from 1 to 4 players: nothing measured");
    state.counters["mb_per_extra_player"] = perPlayer;
    state.counters["goal"] = kGoalMbPerPlayer;
    state.counters["goal_ratio"] = kGoalMbPerPlayer / perPlayer;  // >= 1 meets the goal
}
BENCHMARK(BM_EconomyMemoryPerPlayer)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
