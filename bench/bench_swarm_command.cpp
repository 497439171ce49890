// The swarm's cost per client measured on the `sizzlewick swarm` command itself: the program runs
// as a user runs it (`swarm --in-process`, real time, 10 fps, 4 threads) with N and then 2N
// clients, and this benchmark samples the child process from outside (/proc/PID: resident memory
// and CPU every 50 ms; its exact peak from wait4). From the two runs:
//   - steady resident memory per client: the slope of the median resident set while every
//     client plays (N -> 2N); goal <= 1 MB;
//   - peak resident memory per client: the process's maximum resident set (end-of-session
//     visits included) over its clients at 2N; goal <= 1.5 MB;
//   - start CPU per client: the slope (N -> 2N) of the process's CPU from its start to the
//     first second in which every client plays; goal <= 5 ms;
//   - CPU per client frame while playing: the process's CPU rate while every client plays,
//     over clients x fps; goal <= 10 us.
// Every row reports goal_ratio = goal / measured (1 or more: met). A run that fails, leaves a
// client failed, or never has every client playing stops the benchmark with the reason.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/pack/pack.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kThreads = 4;
constexpr int kFps = 10;
constexpr double kMinutes = 1;
constexpr double kMargin = 5;  // seconds left out at each end of the all-playing window

struct Sample {
    double t = 0;    // seconds since the child started
    double cpu = 0;  // the child's user + system CPU seconds
    double rssMb = 0;
};

// One row of the command's series: its second, how many clients play, its resident set.
struct SeriesRow {
    double t = 0;
    int playing = 0;
    int failed = 0;
    double rssMb = 0;
};

struct Run {
    std::string error;  // empty: the run ended well
    std::vector<Sample> samples;
    std::vector<SeriesRow> series;
    double peakMb = 0;  // the child's maximum resident set (wait4)
    double cpuTotal = 0;
};

bool ReadSample(pid_t pid, double t, Sample& out) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0, rssPages = 0;
    // Fields after the name: state is field 3; utime 14, stime 15, rss 24.
    for (int i = 3; i <= 24 && rest >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
        if (i == 24) rssPages = std::stod(field);
    }
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    out.t = t;
    out.cpu = (utime + stime) / tick;
    out.rssMb = rssPages * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    return true;
}

// Reads the columns it needs by their header names.
std::vector<SeriesRow> ReadSeries(const std::string& file, std::string* error) {
    std::ifstream in(file);
    std::string line;
    std::vector<SeriesRow> rows;
    if (!std::getline(in, line)) {
        *error = "the swarm wrote no series";
        return rows;
    }
    std::map<std::string, int> col;
    {
        std::istringstream h(line);
        std::string name;
        for (int i = 0; std::getline(h, name, ','); ++i) col[name] = i;
    }
    for (const char* need : {"second", "playing", "failed", "resident_mb"})
        if (!col.count(need)) {
            *error = std::string("the series has no column ") + need;
            return rows;
        }
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::istringstream l(line);
        std::string c;
        while (std::getline(l, c, ',')) cells.push_back(c);
        if (cells.size() < col.size()) continue;
        try {
            SeriesRow r;
            r.t = std::stod(cells[col["second"]]);
            r.playing = std::stoi(cells[col["playing"]]);
            r.failed = std::stoi(cells[col["failed"]]);
            r.rssMb = std::stod(cells[col["resident_mb"]]);
            rows.push_back(r);
        } catch (const std::exception&) {
            *error = "the series has a row that is not numbers: " + line;
            return {};
        }
    }
    return rows;
}

struct Package {
    std::string dir, error;
    Package() {
        char tmpl[] = "/tmp/sizzle-bench-swarm-cmd-XXXXXX";
        if (!mkdtemp(tmpl)) {
            error = "no temporary folder";
            return;
        }
        dir = tmpl;
        pack::Options po;
        po.assetsDir = std::string(SIZZLE_SOURCE_DIR) + "/assets";
        po.outDir = dir + "/package";
        po.signKeyFile = dir + "/keys/update-sign.key";
        po.makeDevKey = true;
        pack::Report report;
        if (!pack::BuildPackage(po, report, &error) && error.empty()) error = "cannot pack the assets";
    }
    ~Package() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

Package& ThePackage() {
    static Package p;
    return p;
}

Run RunSwarm(int clients) {
    Run run;
    const Package& p = ThePackage();
    const std::string tag = std::to_string(clients);
    const std::string data = p.dir + "/data-" + tag;
    const std::string series = p.dir + "/series-" + tag + ".csv";
    const std::string log = p.dir + "/swarm-" + tag + ".log";
    std::vector<std::string> args = {SIZZLE_PLAYER_PROGRAM,
                                     "swarm",
                                     "--in-process",
                                     "--clients",
                                     tag,
                                     "--threads",
                                     std::to_string(kThreads),
                                     "--minutes",
                                     std::to_string(kMinutes),
                                     "--fps",
                                     std::to_string(kFps),
                                     "--speed",
                                     "1",
                                     "--progress",
                                     "none",
                                     "--package",
                                     p.dir + "/package",
                                     "--update-key",
                                     p.dir + "/keys/update-sign.key.pub",
                                     "--root",
                                     SIZZLE_SOURCE_DIR,
                                     "--data-dir",
                                     data,
                                     "--series",
                                     series};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        run.error = "cannot start the swarm";
        return run;
    }
    if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Sampled until the child ends; bounded by twice the longest run it could make.
    const double limit = kMinutes * 60 * 2 + 300;
    int status = 0;
    rusage usage{};
    for (;;) {
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        Sample s;
        if (ReadSample(pid, t, s)) run.samples.push_back(s);
        if (t > limit) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.error = "the swarm of " + tag + " clients did not end in " + std::to_string(limit) + " s";
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.cpuTotal = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.size() > 600) text = text.substr(text.size() - 600);
        run.error =
            "the swarm of " + tag + " clients failed (status " + std::to_string(status) + "): " + text;
        return run;
    }
    run.series = ReadSeries(series, &run.error);
    if (!run.error.empty()) return run;
    for (const SeriesRow& r : run.series)
        if (r.failed > 0) {
            run.error = "a client of the swarm of " + tag + " failed";
            return run;
        }
    std::error_code ec;
    fs::remove_all(data, ec);
    return run;
}

// The figures of one run while every one of its `clients` plays.
struct Steady {
    double firstAllPlaying = -1;  // second of the series
    double lastAllPlaying = -1;
    double medianRssMb = 0;
};

Steady SteadyOf(const Run& run, int clients) {
    Steady s;
    std::vector<double> rss;
    for (const SeriesRow& r : run.series)
        if (r.playing == clients) {
            if (s.firstAllPlaying < 0) s.firstAllPlaying = r.t;
            s.lastAllPlaying = r.t;
            rss.push_back(r.rssMb);
        }
    if (!rss.empty()) {
        std::sort(rss.begin(), rss.end());
        s.medianRssMb = rss[rss.size() / 2];
    }
    return s;
}

// The child's CPU seconds at time t (the last sample at or before it).
double CpuAt(const Run& run, double t) {
    double cpu = 0;
    for (const Sample& s : run.samples)
        if (s.t <= t) cpu = s.cpu;
    return cpu;
}

void Goal(benchmark::State& state, const char* name, double measured, double ceiling) {
    state.counters[std::string(name)] = measured;
    state.counters["goal"] = ceiling;
    state.counters["goal_ratio"] = ceiling / measured;
}

// Both runs, made once for the four rows below.
struct Pair {
    int n = 0;
    Run small, large;
    Steady s1, s2;
    std::string error;
};

Pair& ThePair(int n) {
    static std::map<int, Pair> pairs;
    Pair& p = pairs[n];
    if (p.n == n) return p;
    p.n = n;
    if (!ThePackage().error.empty()) {
        p.error = ThePackage().error;
        return p;
    }
    p.small = RunSwarm(n);
    p.error = p.small.error;
    if (p.error.empty()) p.large = RunSwarm(2 * n);
    if (p.error.empty()) p.error = p.large.error;
    if (!p.error.empty()) return p;
    p.s1 = SteadyOf(p.small, n);
    p.s2 = SteadyOf(p.large, 2 * n);
    if (p.s1.firstAllPlaying < 0 || p.s2.firstAllPlaying < 0)
        p.error = "not every client was playing at once in one of the runs";
    else if (p.s2.lastAllPlaying - p.s2.firstAllPlaying < 2 * kMargin + 5)
        p.error = "every client played together for too short a time: no steady window";
    return p;
}

void SwarmCommandSteadyMemory(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Pair& p = ThePair(n);
        if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
        const double perClient = (p.s2.medianRssMb - p.s1.medianRssMb) / n;
        if (perClient <= 0)
            return state.SkipWithError(
                "the resident set did not grow from N to 2N clients: nothing measured");
        state.counters["rss_mb_at_n"] = p.s1.medianRssMb;
        state.counters["rss_mb_at_2n"] = p.s2.medianRssMb;
        Goal(state, "mb_per_client", perClient, 1.0);
    }
}

void SwarmCommandPeakMemory(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Pair& p = ThePair(n);
        if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
        const double perClient = p.large.peakMb / (2 * n);
        state.counters["peak_mb_at_n"] = p.small.peakMb;
        state.counters["peak_mb_at_2n"] = p.large.peakMb;
        Goal(state, "peak_mb_per_client", perClient, 1.5);
    }
}

void SwarmCommandStartCpu(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Pair& p = ThePair(n);
        if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
        const double c1 = CpuAt(p.small, p.s1.firstAllPlaying);
        const double c2 = CpuAt(p.large, p.s2.firstAllPlaying);
        const double ms = (c2 - c1) * 1000.0 / n;
        if (ms <= 0)
            return state.SkipWithError("start CPU did not grow from N to 2N clients: nothing measured");
        state.counters["cpu_s_to_all_playing_at_n"] = c1;
        state.counters["cpu_s_to_all_playing_at_2n"] = c2;
        Goal(state, "start_cpu_ms_per_client", ms, 5.0);
    }
}

void SwarmCommandFrameCpu(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Pair& p = ThePair(n);
        if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
        // Seconds inside the window, so that the series' clock (from the swarm's start, after
        // its server is up) and this benchmark's (from the fork) may differ by a few seconds
        // without taking in the boots before or the visits after.
        const double t0 = p.s2.firstAllPlaying + kMargin, t1 = p.s2.lastAllPlaying - kMargin;
        const double cpu = CpuAt(p.large, t1) - CpuAt(p.large, t0);
        const double frames = (t1 - t0) * kFps * 2 * n;
        if (cpu <= 0 || frames <= 0) return state.SkipWithError("no CPU measured while every client played");
        Goal(state, "cpu_us_per_client_frame", cpu / frames * 1e6, 10.0);
    }
}

// 100 and 200 clients on 4 threads: a shared machine's share. Each row reads the same two runs.
BENCHMARK(SwarmCommandSteadyMemory)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(SwarmCommandPeakMemory)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(SwarmCommandStartCpu)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(SwarmCommandFrameCpu)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
