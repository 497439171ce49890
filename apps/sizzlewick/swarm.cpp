#include "apps/sizzlewick/swarm.h"

#include <sys/resource.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "apps/pack/pack.h"
#include "apps/sizzlewick/embedded_server.h"
#include "apps/sizzlewick/game_scene.h"
#include "apps/sizzlewick/paths.h"
#include "apps/sizzlewick/session.h"
#include "base/settings.h"
#include "engine/files.h"
#include "engine/web.h"
#include "platform/phone_profile.h"

namespace sizzle::player {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

// Each client keeps its device stores open (the preferences and the vault: a database, its WAL
// and its shared-memory index each) and opens its art while it boots, so a few thousand clients
// pass the usual limit of open files. The soft limit is raised to what the clients need, and the
// hard one with it where the process may; what it cannot have is said at the start, since clients
// past the limit fail with "Too many open files".
constexpr rlim_t kFilesPerClient = 8;
std::string RaiseOpenFileLimit(int clients) {
    rlimit now{};
    if (getrlimit(RLIMIT_NOFILE, &now) != 0) return "";
    const rlim_t want = static_cast<rlim_t>(std::max(clients, 0)) * kFilesPerClient + 256;
    if (now.rlim_cur >= want) return "";
    rlimit raised{want, std::max(now.rlim_max, want)};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return "";
    raised = {now.rlim_max, now.rlim_max};
    setrlimit(RLIMIT_NOFILE, &raised);
    return std::to_string(clients) + " clients need about " + std::to_string(want) +
           " open files and the limit is " + std::to_string(now.rlim_max) +
           " (ulimit -Hn): clients past it will fail with \"Too many open files\"";
}

// 2026-01-05 09:00 at UTC+8, as a play against the embedded server starts.
constexpr double kFixedStart = 1767574800;
// Failures whose causes the end of a run prints.
constexpr size_t kFirstFailures = 5;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Rounds to the nearest multiple of step: 1.2345 with step 0.01 gives 1.23. The step must not be
// 0.
double Round(double v, double step) {
    return std::round(v / step) * step;
}

// Client k's device folder name, from which its phone's identity derives.
std::string ClientName(int k) {
    char name[32];
    std::snprintf(name, sizeof name, "c%06d", k);
    return name;
}

// A draw in [0, 1) for client k, fixed by the seed (the jitter of its start, think and play).
double Draw(uint64_t seed, int k, uint64_t salt) {
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(k) * 0xBF58476D1CE4E5B9ull + salt;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    return static_cast<double>(x >> 11) / 9007199254740992.0;
}

// CPU seconds the calling thread has used.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The status of a request still open when the wait at the stop ran out.
constexpr const char* kCut = "cut";

// The signal that asked the swarm to stop (0 none).
std::atomic<int> gStopSignal{0};
extern "C" void OnStopSignal(int sig) {
    gStopSignal.store(sig);
}

}  // namespace

uint64_t ResidentBytes() {
    std::ifstream in("/proc/self/statm");
    uint64_t pages = 0, resident = 0;
    // The file counts in pages: the first number is the whole address space, the second the part
    // in memory. When it cannot be read the result is 0.
    if (!(in >> pages >> resident)) return 0;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

void EndpointTotals::Merge(const EndpointTotals& o) {
    count += o.count;
    // A key that only the other side has is created at 0 first, so the result holds the keys of
    // both.
    for (auto& [k, n] : o.status) status[k] += n;
    for (auto& [k, n] : o.codes) codes[k] += n;
    latency.Merge(o.latency);
}

// ------------------------------------------------------------------ the threads

namespace {

// What one thread has counted; the swarm merges all of them.
struct Counts {
    std::map<std::string, EndpointTotals> endpoints;
    Histogram stepMs;       // wall time of one client's frame
    Histogram startMs;      // wall time of starting a client (device, World, scene)
    Histogram bootSeconds;  // wall seconds from the start of a client to its restaurant open
    uint64_t lostConnections = 0;
    uint64_t cut = 0;       // requests still open when the wait at the stop ran out
    uint64_t sessions = 0;  // sessions played to their end (iterations)
    // Of the sessions played to their end: piles tapped, the ones the server did not pay, and
    // rewarded adverts watched whose reward was not paid.
    uint64_t pilesTapped = 0, pilesUnpaid = 0, advertsUnpaid = 0;
    uint64_t pilesAlreadyPaid = 0;  // tapped piles whose customers the server had paid before
    uint64_t rounds = 0, lateRounds = 0;
    double maxBehind = 0;   // seconds
    double cpuSeconds = 0;  // of the thread
    void Merge(const Counts& o) {
        for (auto& [k, e] : o.endpoints) endpoints[k].Merge(e);
        stepMs.Merge(o.stepMs);
        startMs.Merge(o.startMs);
        bootSeconds.Merge(o.bootSeconds);
        lostConnections += o.lostConnections;
        cut += o.cut;
        sessions += o.sessions;
        pilesTapped += o.pilesTapped;
        pilesUnpaid += o.pilesUnpaid;
        pilesAlreadyPaid += o.pilesAlreadyPaid;
        advertsUnpaid += o.advertsUnpaid;
        rounds += o.rounds;
        lateRounds += o.lateRounds;
        maxBehind = std::max(maxBehind, o.maxBehind);
        cpuSeconds += o.cpuSeconds;
    }
};

struct Client {
    int index = 0;
    int iteration = 0;  // sessions this client started before this one
    std::unique_ptr<Session> session;
    Session::Phase phase = Session::Phase::Starting;
    int lost = 0;  // lost connections counted so far
    bool loggedIn = false;
    Clock::time_point started;
};

struct Failure {
    int client = 0;
    std::string cause;
};

// The phase of the run loop at the end.
enum class Ending { AllDone, Duration, Signal, SafetyStop };

}  // namespace

struct Swarm::Impl {
    SwarmOptions o;
    std::unique_ptr<EmbeddedServer> embedded;
    std::string named;  // the game server the settings name ("" none)
    double startUnix = 0;
    Clock::time_point start;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> clock{0};  // the device clock of a client started now (Unix seconds)

    std::mutex failMu;
    std::vector<Failure> failures;
    std::atomic<int> failedCount{0};
    std::set<std::string> accounts;  // user ids the clients logged in as (under failMu)
    std::set<int> loggedIn;          // the clients that logged in (under failMu)

    // One thread's clients and counts. The counts are read by the swarm's own thread once a
    // second under `mu`.
    struct Lane {
        std::vector<int> due;  // client indices in start order
        size_t next = 0;
        std::vector<Client> clients;
        std::shared_ptr<engine::WebMulti> multi;
        std::thread thread;

        std::mutex mu;
        Counts counts;
        Histogram window;  // latency of the requests since the last read
        uint64_t windowRequests = 0, windowFailed = 0, windowRefused = 0, windowLate = 0, windowRounds = 0;
        int waiting = 0, booting = 0, playing = 0, done = 0, failed = 0, stopped = 0;
        double behind = 0;  // seconds the latest round started late
        // Set once the wait at the stop is over: a request that ends now is cut.
        bool cutting = false;
    };
    std::vector<std::unique_ptr<Lane>> lanes;

    void AddFailure(int client, std::string cause) {
        failedCount.fetch_add(1);
        std::lock_guard lock(failMu);
        // The list stops growing at 100 entries, while the counter above goes on counting.
        if (failures.size() < 100) failures.push_back({client, std::move(cause)});
    }

    // When client k starts: its slot of 1/ramp seconds, at a moment of its own inside it.
    double DueAt(int k) const { return o.ramp <= 0 ? 0 : (k + Draw(o.seed, k, 1)) / o.ramp; }

    PlayOptions ClientOptions(int k, int iteration) const {
        PlayOptions p;
        p.root = o.root;
        p.settingsFile = o.settingsFile;
        p.dataDir = (fs::path(o.dataDir) / "clients" / ClientName(k)).string();
        p.embeddedServer = o.embeddedServer;
        p.embeddedServerGiven = true;
        p.packageDir = o.packageDir;
        p.updatePublicKeyFile = o.updatePublicKeyFile;
        p.speed = o.speed;
        p.speedGiven = true;
        // Each client plays 0.8 to 1.2 times the minutes, so their end-of-session visits to the
        // referral screens spread instead of falling on one moment.
        p.minutes = o.minutes * (0.8 + 0.4 * Draw(o.seed, k, 2 + static_cast<uint64_t>(iteration) * 7));
        p.seed = o.seed + static_cast<uint64_t>(k) + static_cast<uint64_t>(iteration) * 1000003u;
        p.fps = o.fps;
        p.startTime = static_cast<double>(clock.load());
        p.bootTimeout = o.bootTimeout;
        p.progress = 0;
        p.quiet = true;
        p.verbose = o.verbose;
        p.autoplay.actEvery = o.think + (o.thinkMax - o.think) * Draw(o.seed, k, 3);
        return p;
    }

    // Starts client k's session (its first, or the next one after `iteration` ended).
    void StartClient(Lane& lane, int k, int iteration) {
        Client c;
        c.index = k;
        c.iteration = iteration;
        c.started = Clock::now();
        SessionHooks h;
        h.stepped = true;
        h.multi = lane.multi;
        h.server = embedded ? &embedded->server() : nullptr;
        const std::string name = ClientName(k);
        h.profile = [name](platform::Profile& p) { p.OwnIdentity(name); };
        h.keepFrameTimes = false;
        Lane* l = &lane;
        h.onRequest = [l](const RequestOutcome& r, const RequestKeys& keys) {
            std::lock_guard lock(l->mu);
            EndpointTotals& e = l->counts.endpoints[keys.endpoint];
            ++e.count;
            ++l->windowRequests;
            if (l->cutting) {
                // Ended by the swarm, not by the server: neither an answer nor a failure of it.
                e.status[kCut] += 1;
                ++l->counts.cut;
                return;
            }
            e.status[keys.status] += 1;
            if (!keys.code.empty()) e.codes[keys.code] += 1;
            e.latency.RecordMs(r.elapsedMs);
            l->window.RecordMs(r.elapsedMs);
            if (!r.answered || r.status >= 400) ++l->windowFailed;
            if (!keys.code.empty() && keys.code != "0") ++l->windowRefused;
        };
        c.session = std::make_unique<Session>(ClientOptions(k, iteration), std::move(h));
        const bool ok = c.session->Begin();
        const double ms = Seconds(Clock::now() - c.started) * 1000.0;
        {
            std::lock_guard lock(lane.mu);
            lane.counts.startMs.RecordMs(ms);
            if (iteration == 0)
                --lane.waiting;
            else
                --lane.done;
            if (ok)
                ++lane.booting;
            else
                ++lane.failed;
        }
        if (!ok) {
            AddFailure(k, c.session->failure());
            return;
        }
        c.phase = Session::Phase::Booting;
        lane.clients.push_back(std::move(c));
    }

    // Moves the lane's phase counts from one phase to another.
    static int* PhaseCount(Lane& lane, Session::Phase p) {
        // Playing and Settling share one counter, so a move between them gives the same pointer
        // twice and StepClient leaves the counts alone. Starting has no counter, hence the null.
        switch (p) {
            case Session::Phase::Booting:
                return &lane.booting;
            case Session::Phase::Playing:
            case Session::Phase::Settling:
                return &lane.playing;
            case Session::Phase::Done:
                return &lane.done;
            case Session::Phase::Failed:
                return &lane.failed;
            default:
                return nullptr;
        }
    }

    void StepClient(Lane& lane, Client& c) {
        const auto t0 = Clock::now();
        const Session::Phase before = c.phase;
        const Session::Phase after = c.session->Advance();
        const double ms = Seconds(Clock::now() - t0) * 1000.0;
        const int lost = c.session->stats().lostConnections;
        if (!c.loggedIn && after != Session::Phase::Booting && after != Session::Phase::Failed &&
            !c.session->userId().empty()) {
            c.loggedIn = true;
            std::lock_guard lock(failMu);
            accounts.insert(c.session->userId());
            loggedIn.insert(c.index);
        }
        std::lock_guard lock(lane.mu);
        lane.counts.stepMs.RecordMs(ms);
        lane.counts.lostConnections += static_cast<uint64_t>(lost - c.lost);
        c.lost = lost;
        if (after == before) return;
        int* from = PhaseCount(lane, before);
        int* to = PhaseCount(lane, after);
        if (from != to) {
            if (from) --*from;
            if (to) ++*to;
        }
        if (before == Session::Phase::Booting && after != Session::Phase::Failed)
            lane.counts.bootSeconds.RecordMs(Seconds(Clock::now() - c.started) * 1000.0);
        c.phase = after;
    }

    // One round of a lane: the starts that are due, then one frame of each client. False when
    // the lane has nothing left to run.
    bool Round(Lane& lane) {
        const double elapsed = Seconds(Clock::now() - start);
        while (lane.next < lane.due.size() && DueAt(lane.due[lane.next]) <= elapsed && !stop.load())
            StartClient(lane, lane.due[lane.next++], 0);
        bool live = lane.next < lane.due.size();
        std::vector<std::pair<int, int>> again;  // (client, iteration) whose next session starts now
        for (Client& c : lane.clients) {
            if (!c.session) continue;
            StepClient(lane, c);
            if (c.phase != Session::Phase::Done && c.phase != Session::Phase::Failed) {
                live = true;
                continue;
            }
            if (c.phase == Session::Phase::Done && !c.session->End()) c.phase = Session::Phase::Failed;
            if (c.phase == Session::Phase::Failed) {
                if (c.session->phase() == Session::Phase::Done) {
                    std::lock_guard lock(lane.mu);
                    --lane.done;
                    ++lane.failed;
                }
                AddFailure(c.index, c.session->failure());
            } else {
                const Json& played = c.session->report();
                std::lock_guard lock(lane.mu);
                ++lane.counts.sessions;
                lane.counts.pilesTapped += static_cast<uint64_t>(played.value("piles_tapped", 0));
                lane.counts.pilesUnpaid += static_cast<uint64_t>(played.value("piles_unpaid", 0));
                lane.counts.pilesAlreadyPaid += static_cast<uint64_t>(played.value("piles_already_paid", 0));
                if (played.contains("adverts"))
                    lane.counts.advertsUnpaid +=
                        static_cast<uint64_t>(played["adverts"].value("rewarded_watched_not_paid", 0));
                // A load run by the clock: the client plays its next session until the time is up.
                if (o.duration > 0 && !stop.load()) again.emplace_back(c.index, c.iteration + 1);
            }
            // A finished client's World goes at once: its memory is the next one's.
            c.session.reset();
        }
        std::erase_if(lane.clients, [](const Client& c) { return !c.session; });
        for (auto [k, iteration] : again) {
            StartClient(lane, k, iteration);
            live = true;
        }
        return live;
    }

    void RunLane(Lane& lane) {
        const double round = 1.0 / (static_cast<double>(o.fps) * o.speed);
        const auto roundTime =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(round));
        auto next = Clock::now();
        while (!stop.load()) {
            const auto now = Clock::now();
            {
                // Lateness: a round that starts more than a round after its time is behind schedule.
                std::lock_guard lock(lane.mu);
                lane.behind = std::max(0.0, Seconds(now - next));
                ++lane.counts.rounds;
                ++lane.windowRounds;
                if (lane.behind > round) {
                    ++lane.counts.lateRounds;
                    ++lane.windowLate;
                }
                lane.counts.maxBehind = std::max(lane.counts.maxBehind, lane.behind);
            }
            next = std::max(next + roundTime, now - roundTime);
            const bool live = Round(lane);
            {
                std::lock_guard lock(lane.mu);
                lane.counts.cpuSeconds = ThreadCpuSeconds();
            }
            if (!live) break;
            // The rest of the round waits for the network (answers end as they arrive).
            while (!stop.load()) {
                const double left = Seconds(next - Clock::now());
                if (left <= 0) break;
                if (lane.multi->active() > 0)
                    lane.multi->Poll(left);
                else
                    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, 0.05)));
            }
            lane.multi->Poll(0);
        }
        // The stop: no client runs another frame, so none starts a request, and the requests
        // already sent are waited for (their answers counted as any other), up to --stop-wait.
        const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(o.stopWait));
        while (lane.multi->active() > 0) {
            const double left = Seconds(until - Clock::now());
            if (left <= 0) break;
            lane.multi->Poll(std::min(left, 0.05));
        }
        std::lock_guard lock(lane.mu);
        lane.counts.cpuSeconds = ThreadCpuSeconds();
    }

    // The clients still running when the swarm stopped: stopped by the clock or a signal, or
    // failed when the safety stop cut them.
    void EndLane(Lane& lane, bool cutIsFailure) {
        {
            // What is still open ends with its client's World, as cut.
            std::lock_guard lock(lane.mu);
            lane.cutting = true;
        }
        for (Client& c : lane.clients) {
            if (!c.session) continue;
            if (cutIsFailure) AddFailure(c.index, "still running when the swarm stopped");
            std::lock_guard lock(lane.mu);
            if (int* from = PhaseCount(lane, c.phase)) --*from;
            ++(cutIsFailure ? lane.failed : lane.stopped);
        }
        lane.clients.clear();
    }
};

// ------------------------------------------------------------------ the run

Swarm::Swarm(SwarmOptions options) : impl_(std::make_unique<Impl>()), o_(std::move(options)) {}

// The order matters: the threads are told to stop and joined, since destroying a joinable
// std::thread ends the process; then the lanes go, and the server that their clients played
// against is stopped last.
Swarm::~Swarm() {
    impl_->stop.store(true);
    for (auto& lane : impl_->lanes)
        if (lane->thread.joinable()) lane->thread.join();
    impl_->lanes.clear();
    if (impl_->embedded) impl_->embedded->Stop();
}

devserver::Server* Swarm::server() {
    return impl_->embedded ? &impl_->embedded->server() : nullptr;
}

namespace {

struct Snapshot {
    Counts counts;
    Histogram window;
    uint64_t windowRequests = 0, windowFailed = 0, windowRefused = 0, windowLate = 0, windowRounds = 0;
    int waiting = 0, booting = 0, playing = 0, done = 0, failed = 0, stopped = 0;
    double behind = 0;
};

Json Latency(const Histogram& h) {
    // MsAt already gives milliseconds, while max and mean come in thousandths of one and are
    // divided.
    return Json{{"p50", Round(h.MsAt(50), 0.01)},
                {"p95", Round(h.MsAt(95), 0.01)},
                {"p99", Round(h.MsAt(99), 0.01)},
                {"max", Round(static_cast<double>(h.max()) / 1000.0, 0.01)},
                {"mean", Round(h.mean() / 1000.0, 0.01)}};
}

template <class Map>
Json Counted(const Map& m) {
    // Starting from an object makes an empty map come out as {} and not as null.
    Json j = Json::object();
    for (auto& [k, n] : m) j[k] = n;
    return j;
}

// {"200": 12, "500": 1} becomes "200:12 500:1"; an empty object gives an empty text.
std::string Codes(const Json& m) {
    std::string out;
    for (auto& [k, n] : m.items()) {
        if (!out.empty()) out += " ";
        out += k + ":" + std::to_string(n.get<uint64_t>());
    }
    return out;
}

// "11 refused — 1003 ×11" of a report's totals.
std::string RefusedLine(const Json& t) {
    const uint64_t n = t.value("refused", uint64_t{0});
    if (n == 0) return "0 refused";
    std::string codes;
    for (auto& [k, c] : t["refused_codes"].items())
        codes += (codes.empty() ? "" : ", ") + k + " ×" + std::to_string(c.get<uint64_t>());
    return std::to_string(n) + " refused — " + codes;
}

// The share of late rounds above which the swarm says it is the bottleneck.
constexpr double kSaturatedShare = 0.1;
constexpr const char* kSaturated = "load generator saturated: latency figures include our own queueing";

// Requests by endpoint as the thresholds read them.
std::map<std::string, RequestFigures> Figures(const Counts& c) {
    std::map<std::string, RequestFigures> out;
    for (const auto& [name, e] : c.endpoints) {
        RequestFigures& f = out[name];
        f.count = e.count;
        for (const auto& [k, n] : e.status)
            if (k != "200" && k != kCut) f.failed += n;
        for (const auto& [k, n] : e.codes)
            if (k != "0") f.refused += n;
        f.latency = e.latency;
    }
    return out;
}

}  // namespace

std::string SwarmTable(const Json& r) {
    std::ostringstream out;
    char line[512];
    const Json& c = r["clients"];
    std::snprintf(
        line, sizeof line,
        "clients %d: %d waiting, %d booting, %d playing, %d done, %d failed%s; lost connections %llu\n",
        c.value("total", 0), c.value("waiting", 0), c.value("booting", 0), c.value("playing", 0),
        c.value("done", 0), c.value("failed", 0),
        c.value("stopped", 0) ? (", " + std::to_string(c.value("stopped", 0)) + " stopped").c_str() : "",
        static_cast<unsigned long long>(r.value("lost_connections", uint64_t{0})));
    out << line;
    const Json& t = r["totals"];
    const uint64_t cut = t.value("cut", uint64_t{0});
    std::snprintf(line, sizeof line,
                  "requests %llu (%llu failed%s): %s; %.1f per second; frame p99 %.2f ms\n",
                  static_cast<unsigned long long>(t.value("requests", uint64_t{0})),
                  static_cast<unsigned long long>(t.value("failed", uint64_t{0})),
                  cut ? (", " + std::to_string(cut) + " cut at the stop").c_str() : "",
                  RefusedLine(t).c_str(), t.value("per_second", 0.0), r["frame_ms"].value("p99", 0.0));
    out << line;
    if (r.contains("load_generator") && r["load_generator"].value("saturated", false))
        out << std::string(kSaturated) << "\n";
    std::snprintf(line, sizeof line, "  %-28s %8s %8s %8s %8s %8s  %s\n", "endpoint", "count", "refused",
                  "p50 ms", "p95 ms", "p99 ms", "status / envelope codes");
    out << line;
    for (auto& [name, e] : r["requests"].items()) {
        const Json& l = e["latency_ms"];
        std::snprintf(line, sizeof line, "  %-28s %8llu %8llu %8.2f %8.2f %8.2f  %s%s%s\n", name.c_str(),
                      static_cast<unsigned long long>(e["count"].get<uint64_t>()),
                      static_cast<unsigned long long>(e.value("refused", uint64_t{0})),
                      l["p50"].get<double>(), l["p95"].get<double>(), l["p99"].get<double>(),
                      Codes(e["status"]).c_str(), e["codes"].empty() ? "" : " / ", Codes(e["codes"]).c_str());
        out << line;
    }
    return out.str();
}

std::string SwarmSummary(const Json& r) {
    std::ostringstream out;
    char line[512];
    auto row = [&](const char* name, const std::string& value) {
        std::string dots(std::max<size_t>(2, 30 - std::strlen(name)), '.');
        std::snprintf(line, sizeof line, "     %s%s: %s\n", name, dots.c_str(), value.c_str());
        out << line;
    };
    const Json& t = r["totals"];
    const uint64_t requests = t.value("requests", uint64_t{0});
    const uint64_t bad = t.value("failed", uint64_t{0}) + t.value("refused", uint64_t{0});
    const uint64_t cut = t.value("cut", uint64_t{0});
    const uint64_t good = requests >= bad + cut ? requests - bad - cut : 0;
    const uint64_t ended = requests >= cut ? requests - cut : 0;
    std::snprintf(line, sizeof line, "%.2f%% ✓ %llu ✗ %llu (answered 200 with code 0)%s",
                  ended ? 100.0 * static_cast<double>(good) / static_cast<double>(ended) : 100.0,
                  static_cast<unsigned long long>(good), static_cast<unsigned long long>(bad),
                  cut ? ("; " + std::to_string(cut) + " cut at the stop, unanswered").c_str() : "");
    out << "\n";
    row("checks", line);
    const double wall = r.value("wall_seconds", 0.0);
    const uint64_t iterations = r.value("iterations", uint64_t{0});
    std::snprintf(line, sizeof line, "%llu %.2f/s (sessions played to their end)",
                  static_cast<unsigned long long>(iterations),
                  wall > 0 ? static_cast<double>(iterations) / wall : 0);
    row("iterations", line);
    std::snprintf(line, sizeof line, "%llu %.1f/s", static_cast<unsigned long long>(requests),
                  t.value("per_second", 0.0));
    row("http_reqs", line);
    const Json& l = t["latency_ms"];
    std::snprintf(line, sizeof line, "avg=%.2fms p(50)=%.2fms p(95)=%.2fms p(99)=%.2fms max=%.2fms",
                  l.value("mean", 0.0), l.value("p50", 0.0), l.value("p95", 0.0), l.value("p99", 0.0),
                  l.value("max", 0.0));
    row("http_req_duration", line);
    if (r.contains("piles")) {
        std::snprintf(line, sizeof line, "%llu piles tapped, %llu not paid; %llu watched adverts not paid",
                      static_cast<unsigned long long>(r["piles"].value("tapped", uint64_t{0})),
                      static_cast<unsigned long long>(r["piles"].value("unpaid", uint64_t{0})),
                      static_cast<unsigned long long>(r.value("adverts_watched_not_paid", uint64_t{0})));
        row("paid", line);
    }
    if (r.contains("accounts")) {
        const Json& a = r["accounts"];
        std::string text = std::to_string(a.value("distinct", 0)) + " for " +
                           std::to_string(a.value("clients", 0)) + " clients that logged in";
        if (a.contains("server_holds"))
            text += ", the server holds " + std::to_string(a.value("server_holds", 0));
        row("accounts", text);
    }
    if (r.contains("load_generator")) {
        const Json& g = r["load_generator"];
        std::snprintf(line, sizeof line, "%.1f%% of rounds late (max %.0f ms), CPU %.2f of %d threads%s",
                      100.0 * g.value("late_share", 0.0), g.value("max_behind_ms", 0.0),
                      g.value("cpu_per_second", 0.0), r.value("threads", 0),
                      g.value("saturated", false) ? " — saturated" : "");
        row("load_generator", line);
    }
    if (r.contains("stopped_by") && !r["stopped_by"].get<std::string>().empty())
        row("stopped_by", r["stopped_by"].get<std::string>());
    if (r.contains("thresholds") && !r["thresholds"].empty()) {
        out << "   thresholds\n";
        for (const Json& th : r["thresholds"]) {
            std::snprintf(line, sizeof line, "     %s %s (value %g)\n", th["held"].get<bool>() ? "✓" : "✗",
                          th["rule"].get<std::string>().c_str(), th["value"].get<double>());
            out << line;
        }
    }
    return out.str();
}

// --- the phases of a run

bool Swarm::Prepare() {
    Impl& m = *impl_;
    if (o_.root.empty()) o_.root = fs::is_directory("assets/scenes") ? "." : SourceRoot();
    o_.root = Absolute(o_.root);
    if (o_.settingsFile.empty()) o_.settingsFile = Settings::DefaultPath(o_.root);
    o_.settingsFile = Absolute(o_.settingsFile);
    o_.dataDir = Absolute(o_.dataDir);
    if (o_.threads <= 0) o_.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    o_.threads = std::min(o_.threads, std::max(1, o_.clients));
    if (o_.thinkMax < o_.think) o_.thinkMax = o_.think;
    if (const std::string short_ = RaiseOpenFileLimit(o_.clients); !short_.empty() && !o_.quiet)
        std::fprintf(stderr, "sizzlewick swarm: note: %s\n", short_.c_str());
    try {
        toml::table t = toml::parse_file(o_.settingsFile);
        m.named = t[t["IsTest"].value_or(false) ? "server_url_debug" : "server_url_release"].value_or(
            std::string());
    } catch (const toml::parse_error& e) {
        failure_ = "cannot read the settings: " + o_.settingsFile + ": " + std::string(e.description());
        return false;
    }
    if (!o_.embeddedServerGiven) o_.embeddedServer = m.named.empty();
    if (o_.inProcess) o_.embeddedServer = true;
    std::error_code ec;
    fs::create_directories(o_.dataDir, ec);
    if (ec) {
        failure_ = "cannot make " + o_.dataDir + ": " + ec.message();
        return false;
    }
    if (o_.packageDir.empty()) {
        pack::Options po;
        po.assetsDir = (fs::path(o_.root) / "assets").string();
        po.outDir = (fs::path(o_.dataDir) / "package").string();
        po.signKeyFile = (fs::path(o_.root) / pack::kDefaultDevKey).string();
        po.makeDevKey = true;
        pack::Report report;
        std::string error;
        if (!pack::BuildPackage(po, report, &error)) {
            failure_ = "cannot pack the assets: " + error;
            return false;
        }
        o_.packageDir = po.outDir;
        if (o_.updatePublicKeyFile.empty()) o_.updatePublicKeyFile = po.signKeyFile + ".pub";
    }
    o_.packageDir = Absolute(o_.packageDir);
    o_.updatePublicKeyFile = Absolute(o_.updatePublicKeyFile);

    m.startUnix =
        o_.embeddedServer ? kFixedStart : Seconds(std::chrono::system_clock::now().time_since_epoch());
    m.clock.store(static_cast<int64_t>(m.startUnix));
    if (o_.embeddedServer) {
        m.embedded = std::make_unique<EmbeddedServer>();
        m.embedded->SetClock(static_cast<int64_t>(m.startUnix));
        EmbeddedServerOptions so;
        so.folder = (fs::path(o_.dataDir) / "devserver").string();
        so.packageDir = o_.packageDir;
        so.settingsFile = o_.settingsFile;
        so.transport = o_.inProcess ? Transport::InProcess : Transport::Loopback;
        so.memoryStore = !o_.fileStore;
        so.faults = o_.serverFaults;
        // A thread for every connection the swarm may keep open to a port, and a few more.
        so.threads = o_.threads * o_.connections + 8;
        if (!m.embedded->Start(so, &failure_)) return false;
    }
    // Component types are registered once, before the threads build their scenes.
    RegisterGameComponents();
    m.o = o_;
    return true;
}

void Swarm::StartLanes() {
    Impl& m = *impl_;
    m.start = Clock::now();
    for (int t = 0; t < o_.threads; ++t) {
        auto lane = std::make_unique<Impl::Lane>();
        lane->multi = std::make_shared<engine::WebMulti>(o_.connections);
        for (int k = t; k < o_.clients; k += o_.threads) lane->due.push_back(k);
        std::sort(lane->due.begin(), lane->due.end(), [&m](int a, int b) { return m.DueAt(a) < m.DueAt(b); });
        lane->waiting = static_cast<int>(lane->due.size());
        m.lanes.push_back(std::move(lane));
    }
    for (auto& lane : m.lanes) {
        Impl::Lane* l = lane.get();
        l->thread = std::thread([&m, l] { m.RunLane(*l); });
    }
}

namespace {

Snapshot TakeSnapshot(std::vector<std::unique_ptr<Swarm::Impl::Lane>>& lanes) {
    Snapshot s;
    for (auto& lane : lanes) {
        std::lock_guard lock(lane->mu);
        s.counts.Merge(lane->counts);
        s.window.Merge(lane->window);
        s.windowRequests += lane->windowRequests;
        s.windowFailed += lane->windowFailed;
        s.windowRefused += lane->windowRefused;
        s.windowLate += lane->windowLate;
        s.windowRounds += lane->windowRounds;
        lane->window.Clear();
        lane->windowRequests = lane->windowFailed = lane->windowRefused = lane->windowLate =
            lane->windowRounds = 0;
        s.waiting += lane->waiting;
        s.booting += lane->booting;
        s.playing += lane->playing;
        s.done += lane->done;
        s.failed += lane->failed;
        s.stopped += lane->stopped;
        s.behind = std::max(s.behind, lane->behind);
    }
    return s;
}

}  // namespace

namespace {

// The figures of a snapshot: clients, requests by endpoint and in total, the generator's lateness.
Json BuildFigures(const SwarmOptions& o_, const Snapshot& s, double wall) {
    Json r = Json::object();
    r["clients"] =
        Json{{"total", o_.clients}, {"waiting", s.waiting}, {"booting", s.booting}, {"playing", s.playing},
             {"done", s.done},      {"failed", s.failed},   {"stopped", s.stopped}};
    uint64_t total = 0, failed = 0, refused = 0;
    std::map<std::string, uint64_t> refusedCodes;
    Histogram all;
    Json requests = Json::object();
    for (auto& [name, e] : s.counts.endpoints) {
        total += e.count;
        for (auto& [k, n] : e.status)
            if (k != "200" && k != kCut) failed += n;
        uint64_t here = 0;
        for (auto& [k, n] : e.codes)
            if (k != "0") {
                here += n;
                refusedCodes[k] += n;
            }
        refused += here;
        all.Merge(e.latency);
        requests[name] = Json{{"count", e.count},
                              {"refused", here},
                              {"status", Counted(e.status)},
                              {"codes", Counted(e.codes)},
                              {"latency_ms", Latency(e.latency)}};
    }
    r["totals"] = Json{{"requests", total},
                       {"failed", failed},
                       {"cut", s.counts.cut},
                       {"refused", refused},
                       {"refused_codes", Counted(refusedCodes)},
                       {"per_second", wall > 0 ? Round(static_cast<double>(total) / wall, 0.1) : 0.0},
                       {"latency_ms", Latency(all)}};
    r["requests"] = requests;
    r["lost_connections"] = s.counts.lostConnections;
    r["iterations"] = s.counts.sessions;
    r["piles"] = Json{{"tapped", s.counts.pilesTapped},
                      {"unpaid", s.counts.pilesUnpaid},
                      {"already_paid", s.counts.pilesAlreadyPaid}};
    r["adverts_watched_not_paid"] = s.counts.advertsUnpaid;
    r["frame_ms"] = Latency(s.counts.stepMs);
    const double late = s.counts.rounds ? static_cast<double>(s.counts.lateRounds) / s.counts.rounds : 0;
    const double cpu = wall > 0 ? s.counts.cpuSeconds / wall : 0;
    r["load_generator"] = Json{{"rounds", s.counts.rounds},
                               {"late_rounds", s.counts.lateRounds},
                               {"late_share", Round(late, 0.0001)},
                               {"max_behind_ms", Round(s.counts.maxBehind * 1000, 0.1)},
                               {"cpu_seconds", Round(s.counts.cpuSeconds, 0.01)},
                               {"cpu_per_second", Round(cpu, 0.01)},
                               {"saturated", late > kSaturatedShare || cpu > 0.9 * o_.threads}};
    return r;
}

}  // namespace

int Swarm::Watch(std::FILE* series) {
    Impl& m = *impl_;
    const int mode = o_.quiet ? 0 : o_.progress < 0 ? (isatty(STDERR_FILENO) ? 1 : 2) : o_.progress;
    if (mode)
        std::fprintf(
            stderr, "sizzlewick swarm: %d clients on %d threads against %s, %g started a second%s\n",
            o_.clients, o_.threads,
            !m.embedded    ? (m.named.empty() ? o_.settingsFile : m.named).c_str()
            : o_.inProcess ? "the embedded devserver (in process)"
                           : "the embedded devserver",
            o_.ramp,
            o_.duration > 0 ? (", for " + std::to_string(static_cast<int>(o_.duration)) + " s").c_str() : "");
    if (!m.embedded && o_.speed > 1 && !o_.quiet)
        std::fprintf(
            stderr,
            "sizzlewick swarm: note: at --speed %g the clients' clocks run ahead of %s, whose timestamp "
            "window refuses signed requests once they are more than the window off its own clock (the "
            "devserver's default: 300 s); load it at --speed 1, or widen the window with "
            "sizzlewick-devserver --timestamp-window SECONDS (0 turns the check off)\n",
            o_.speed, m.named.c_str());
    // The safety stop: a client's game minutes take longer on the device clock (the game clock
    // stops while a rewarded video plays), so three times the play, the boots and the ramp.
    const double longest = o_.duration > 0
                               ? o_.duration
                               : (o_.ramp > 0 ? (o_.clients + 1) / o_.ramp : 0) +
                                     3 * 1.2 * o_.minutes * 60.0 / o_.speed + 2 * o_.bootTimeout + 60;
    int drawnLines = 0;
    double nextLine = 0;
    int rows = 0;
    // The series' line of the seconds since the last one (counted by `s`, taken at `wall`).
    auto writeRow = [&](const Snapshot& s, double wall) {
        SwarmSecond row;
        row.t = Round(wall, 0.01);
        row.booting = s.booting + s.waiting;
        row.playing = s.playing;
        row.done = s.done;
        row.failed = s.failed;
        row.requests = s.windowRequests;
        row.failedRequests = s.windowFailed;
        row.refusedRequests = s.windowRefused;
        row.lateRounds = s.windowLate;
        row.rounds = s.windowRounds;
        row.p50 = s.window.MsAt(50);
        row.p95 = s.window.MsAt(95);
        row.p99 = s.window.MsAt(99);
        row.lostConnections = s.counts.lostConnections;
        row.rssMb = static_cast<double>(ResidentBytes()) / (1024.0 * 1024.0);
        ++rows;
        seriesRequests_ += row.requests;
        if (series) {
            std::fprintf(series, "%.2f,%d,%d,%d,%d,%llu,%llu,%llu,%.2f,%.2f,%.2f,%llu,%llu,%.1f\n", row.t,
                         row.booting, row.playing, row.done, row.failed,
                         static_cast<unsigned long long>(row.requests),
                         static_cast<unsigned long long>(row.failedRequests),
                         static_cast<unsigned long long>(row.refusedRequests), row.p50, row.p95, row.p99,
                         static_cast<unsigned long long>(row.lostConnections),
                         static_cast<unsigned long long>(row.lateRounds), row.rssMb);
            std::fflush(series);
        }
        return row;
    };

    Ending ending = Ending::AllDone;
    while (true) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const double wall = Seconds(Clock::now() - m.start);
        const int64_t now = static_cast<int64_t>(std::floor(m.startUnix + wall * o_.speed));
        m.clock.store(now);
        if (m.embedded) m.embedded->SetClock(now);
        bool running = false;
        int failed = 0;
        for (auto& lane : m.lanes) {
            std::lock_guard lock(lane->mu);
            if (lane->waiting + lane->booting + lane->playing > 0) running = true;
            failed += lane->failed;
        }
        // By the clock the clients start again as they end: the run ends at its time (or when
        // every client has failed), never at a moment when none happens to be playing.
        if (o_.duration > 0) running = failed < o_.clients;
        if (o_.stopOnSignals && gStopSignal.load() != 0)
            ending = Ending::Signal;
        else if (wall > longest)
            ending = o_.duration > 0 ? Ending::Duration : Ending::SafetyStop;
        const bool over = ending != Ending::AllDone;
        if (over) m.stop.store(true);
        if (wall + 1e-9 < static_cast<double>(rows + 1) && running && !over) continue;

        Snapshot s = TakeSnapshot(m.lanes);
        const SwarmSecond row = writeRow(s, wall);
        const bool saturated =
            row.rounds > 0 && static_cast<double>(row.lateRounds) / row.rounds > kSaturatedShare;
        if (mode == 1) {
            Json live = BuildFigures(o_, s, wall);
            live["totals"]["per_second"] = static_cast<double>(row.requests);
            live["load_generator"]["saturated"] = saturated;
            std::string text = SwarmTable(live);
            char head[200];
            std::snprintf(
                head, sizeof head, "sizzlewick swarm: %d:%02d, %.0f MB resident, rounds %.0f ms late\n",
                static_cast<int>(wall) / 60, static_cast<int>(wall) % 60, row.rssMb, s.behind * 1000);
            text = head + text;
            std::string clear;
            for (int i = 0; i < drawnLines; ++i) clear += "\033[A\033[2K";
            std::fputs((clear + text).c_str(), stderr);
            std::fflush(stderr);
            drawnLines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        } else if (mode == 2 && (wall >= nextLine || !running || over)) {
            nextLine = wall + 5;
            std::fprintf(
                stderr,
                "sizzlewick swarm: %d:%02d  %d booting, %d playing, %d done, %d failed  %llu requests/s  "
                "%llu refused  p99 %.1f ms  %.0f MB%s\n",
                static_cast<int>(wall) / 60, static_cast<int>(wall) % 60, row.booting, row.playing, row.done,
                row.failed, static_cast<unsigned long long>(row.requests),
                static_cast<unsigned long long>(row.refusedRequests), row.p99, row.rssMb,
                saturated ? (std::string("  ") + kSaturated).c_str() : "");
        }
        if (!running || over) break;
    }
    m.stop.store(true);
    for (auto& lane : m.lanes)
        if (lane->thread.joinable()) lane->thread.join();
    for (auto& lane : m.lanes) m.EndLane(*lane, ending == Ending::SafetyStop);
    // The answers waited for at the stop, and the requests cut, have a line of their own.
    if (Snapshot last = TakeSnapshot(m.lanes); last.windowRequests > 0)
        writeRow(last, Seconds(Clock::now() - m.start));
    seriesRows_ = static_cast<size_t>(rows);
    switch (ending) {
        case Ending::Duration:
            stoppedBy_ = "duration";
            break;
        case Ending::Signal:
            stoppedBy_ = gStopSignal.load() == SIGTERM ? "SIGTERM" : "SIGINT";
            break;
        case Ending::SafetyStop:
            stoppedBy_ = "safety stop";
            break;
        default:
            stoppedBy_.clear();
    }
    return rows;
}

int Swarm::Report() {
    Impl& m = *impl_;
    auto fail = [this](std::string why) {
        failure_ = std::move(why);
        return 1;
    };
    const double wall = Seconds(Clock::now() - m.start);
    const Snapshot s = TakeSnapshot(m.lanes);
    report_ = Json::object();
    report_["command"] = "swarm";
    report_["server"] = !m.embedded    ? (m.named.empty() ? o_.settingsFile : m.named)
                        : o_.inProcess ? "embedded devserver (in process)"
                                       : "embedded devserver";
    report_["threads"] = o_.threads;
    report_["fps"] = o_.fps;
    report_["speed"] = o_.speed;
    report_["minutes"] = o_.minutes;
    report_["duration_seconds"] = o_.duration;
    report_["ramp"] = o_.ramp;
    report_["think_seconds"] = Json{{"min", o_.think}, {"max", o_.thinkMax}};
    report_["stopped_by"] = stoppedBy_;
    report_["stop_wait_seconds"] = o_.stopWait;
    Json built = BuildFigures(o_, s, wall);
    for (auto& [k, v] : built.items()) report_[k] = v;
    report_["client_start_ms"] = Latency(s.counts.startMs);
    Json boot = Latency(s.counts.bootSeconds);
    for (auto& [k, v] : boot.items()) v = Round(v.get<double>() / 1000.0, 0.001);
    report_["boot_seconds"] = boot;
    report_["wall_seconds"] = Round(wall, 0.01);
    report_["peak_resident_mb"] = Round(static_cast<double>(PeakRssBytes()) / (1024.0 * 1024.0), 0.1);

    // One account per client: the user ids the clients logged in as, and with the embedded
    // server the accounts its store holds of them.
    std::set<std::string> accounts;
    {
        std::lock_guard lock(m.failMu);
        accounts = m.accounts;
    }
    int loggedIn = 0;
    {
        std::lock_guard lock(m.failMu);
        loggedIn = static_cast<int>(m.loggedIn.size());
    }
    Json acc{{"distinct", accounts.size()}, {"clients", loggedIn}};
    if (m.embedded) {
        int held = 0;
        for (const std::string& id : accounts)
            if (m.embedded->server().GetBalances(id)) ++held;
        acc["server_holds"] = held;
    }
    report_["accounts"] = acc;

    if (m.embedded) {
        // What the server counted, beside what the clients counted. The hot-update downloads
        // of the clients' update workers reach the file server but are no request of a World.
        const std::map<std::string, int> served = m.embedded->server().RequestCounts();
        Json sc = Json::object();
        bool match = true;
        for (auto& [k, n] : served) sc[k] = n;
        for (auto& [name, e] : report_["requests"].items()) {
            std::string key = name;
            if (!served.count(key) && !key.empty() && key[0] == '/' && served.count(key.substr(1)))
                key = key.substr(1);
            auto it = served.find(key);
            const int n = it == served.end() ? 0 : it->second;
            e["server_count"] = n;
            if (static_cast<uint64_t>(n) != e["count"].get<uint64_t>()) match = false;
        }
        for (auto& [k, n] : served) {
            const bool file =
                k.find('/') != std::string::npos && k.rfind("/api/", 0) != 0 && k.rfind("game/", 0) != 0;
            if (file) continue;
            if (!report_["requests"].contains(k)) match = false;
        }
        report_["server_requests"] = sc;
        report_["counts_match_server"] = match;
    }
    const auto checked = CheckThresholds(o_.thresholds, Figures(s.counts));
    Json thresholds = Json::array();
    std::string broken;
    for (const auto& t : checked) {
        thresholds.push_back(Json{{"rule", t.text}, {"value", t.value}, {"held", t.held}});
        if (!t.held) broken += (broken.empty() ? "" : ", ") + t.text;
    }
    report_["thresholds"] = thresholds;
    if (report_["load_generator"]["saturated"].get<bool>()) report_["warning"] = kSaturated;
    Json first = Json::array();
    {
        std::lock_guard lock(m.failMu);
        std::sort(m.failures.begin(), m.failures.end(), [](auto& a, auto& b) { return a.client < b.client; });
        for (size_t i = 0; i < m.failures.size() && i < 20; ++i)
            first.push_back(Json{{"client", m.failures[i].client}, {"cause", m.failures[i].cause}});
    }
    report_["failures"] = first;

    std::error_code ec;
    if (!o_.reportFile.empty()) {
        const fs::path parent = fs::path(o_.reportFile).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
        if (!engine::WriteFileAtomic(o_.reportFile, report_.dump(2) + "\n"))
            return fail("cannot write the report " + o_.reportFile);
    }
    if (s.failed > o_.maxFailed) {
        std::string why = std::to_string(s.failed) + " of " + std::to_string(o_.clients) +
                          " clients failed (at most " + std::to_string(o_.maxFailed) + " may)";
        for (size_t i = 0; i < first.size() && i < kFirstFailures; ++i)
            why += "\n  client " + std::to_string(first[i]["client"].get<int>()) + ": " +
                   first[i]["cause"].get<std::string>();
        return fail(why);
    }
    const Json& t = report_["totals"];
    const uint64_t lostPiles = report_["piles"]["unpaid"].get<uint64_t>();
    const uint64_t lostAdverts = report_["adverts_watched_not_paid"].get<uint64_t>();
    if (lostPiles > 0 || lostAdverts > 0)
        return fail("the clients lost what the server did not pay: " + std::to_string(lostPiles) +
                    " tapped piles, " + std::to_string(lostAdverts) + " watched adverts' rewards" +
                    (t["refused"].get<uint64_t>() > 0 ? "; " + RefusedLine(t) : std::string()));
    if (t["refused"].get<uint64_t>() > 0) {
        std::string where;
        for (auto& [name, e] : report_["requests"].items())
            if (e["refused"].get<uint64_t>() > 0)
                where +=
                    (where.empty() ? "" : ", ") + name + " ×" + std::to_string(e["refused"].get<uint64_t>());
        return fail("the server refused requests: " + RefusedLine(t) + " (" + where + ")");
    }
    if (acc["distinct"].get<size_t>() != static_cast<size_t>(acc["clients"].get<int>()))
        return fail("the clients share accounts: " + std::to_string(acc["distinct"].get<size_t>()) +
                    " accounts for " + std::to_string(acc["clients"].get<int>()) + " clients that logged in");
    if (acc.contains("server_holds") && acc["server_holds"].get<int>() != acc["distinct"].get<int>())
        return fail("the server holds " + std::to_string(acc["server_holds"].get<int>()) +
                    " of the clients' " + std::to_string(acc["distinct"].get<size_t>()) + " accounts");
    if (!broken.empty()) return fail("thresholds not held: " + broken);
    return 0;
}

int Swarm::Run() {
    if (!Prepare()) return 1;
    // The series goes to its file as the run goes.
    std::FILE* series = nullptr;
    if (!o_.seriesFile.empty()) {
        std::error_code ec;
        const fs::path parent = fs::path(o_.seriesFile).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
        series = std::fopen(o_.seriesFile.c_str(), "w");
        if (!series) {
            failure_ = "cannot write the series " + o_.seriesFile;
            return 1;
        }
        std::fputs(
            "second,booting,playing,done,failed,requests,failed_requests,refused_requests,p50_ms,p95_ms,p99_"
            "ms,"
            "lost_connections,late_rounds,resident_mb\n",
            series);
    }
    // Ctrl-C and SIGTERM stop the clients; the report is written all the same.
    struct sigaction stopAction {
    }, oldInt{}, oldTerm{};
    if (o_.stopOnSignals) {
        gStopSignal.store(0);
        stopAction.sa_handler = OnStopSignal;
        sigemptyset(&stopAction.sa_mask);
        sigaction(SIGINT, &stopAction, &oldInt);
        sigaction(SIGTERM, &stopAction, &oldTerm);
    }
    StartLanes();
    Watch(series);
    if (o_.stopOnSignals) {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
    }
    if (series && std::fclose(series) != 0) {
        failure_ = "cannot write the series " + o_.seriesFile;
        return 1;
    }
    return Report();
}

}  // namespace sizzle::player
