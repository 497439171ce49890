#include "apps/sizzlewick/swarm.h"

#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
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

// 2026-01-05 09:00 at UTC+8, as a play against the embedded server starts.
constexpr double kFixedStart = 1767574800;
// Failures whose causes the end of a run prints.
constexpr size_t kFirstFailures = 5;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Round(double v, double step) {
    return std::round(v / step) * step;
}

// A device of its own for client k: every identifier the game or the server tells devices by.
void OwnDevice(platform::Profile& p, int k) {
    char hex[40];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(k));
    const std::string h = hex;
    p.device_unique_id = "5377a4d0" + h + "c0ffee00" + h;
    p.android_id = "a11d" + h + "0000";
    p.uuid = "5f1c2b7e-3a44-4c1d-9e0a-" + h + "0000";
    p.gaid = p.advertising_id = "38400000-8cf0-11bd-b23e-" + h + "0000";
    p.oaid = "a1b2c3d4-e5f6-4711-8899-" + h + "0000";
    p.appsflyer_id = "1767225600000-" + h;
}

}  // namespace

uint64_t ResidentBytes() {
    std::ifstream in("/proc/self/statm");
    uint64_t pages = 0, resident = 0;
    if (!(in >> pages >> resident)) return 0;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

void EndpointTotals::Merge(const EndpointTotals& o) {
    count += o.count;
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
    void Merge(const Counts& o) {
        for (auto& [k, e] : o.endpoints) endpoints[k].Merge(e);
        stepMs.Merge(o.stepMs);
        startMs.Merge(o.startMs);
        bootSeconds.Merge(o.bootSeconds);
        lostConnections += o.lostConnections;
    }
};

struct Client {
    int index = 0;
    std::unique_ptr<Session> session;
    Session::Phase phase = Session::Phase::Starting;
    int lost = 0;  // lost connections counted so far
    Clock::time_point started;
};

struct Failure {
    int client = 0;
    std::string cause;
};

}  // namespace

struct Swarm::Impl {
    SwarmOptions o;
    std::unique_ptr<EmbeddedServer> embedded;
    std::string gameBase;
    Clock::time_point start;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> clock{0};  // the device clock of a client started now (Unix seconds)

    std::mutex failMu;
    std::vector<Failure> failures;
    std::atomic<int> failedCount{0};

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
        uint64_t windowRequests = 0, windowFailed = 0;
        int waiting = 0, booting = 0, playing = 0, done = 0, failed = 0;
        double behind = 0;  // seconds the latest round started late
    };
    std::vector<std::unique_ptr<Lane>> lanes;

    void AddFailure(int client, std::string cause) {
        failedCount.fetch_add(1);
        std::lock_guard lock(failMu);
        if (failures.size() < 100) failures.push_back({client, std::move(cause)});
    }

    PlayOptions ClientOptions(int k) const {
        PlayOptions p;
        p.root = o.root;
        p.settingsFile = o.settingsFile;
        char name[32];
        std::snprintf(name, sizeof name, "c%06d", k);
        p.dataDir = (fs::path(o.dataDir) / "clients" / name).string();
        p.embeddedServer = o.embeddedServer;
        p.embeddedServerGiven = true;
        p.packageDir = o.packageDir;
        p.updatePublicKeyFile = o.updatePublicKeyFile;
        p.speed = o.speed;
        p.minutes = o.minutes;
        p.seed = o.seed + static_cast<uint64_t>(k);
        p.fps = o.fps;
        p.startTime = static_cast<double>(clock.load());
        p.bootTimeout = o.bootTimeout;
        p.progress = 0;
        p.quiet = true;
        p.verbose = o.verbose;
        p.autoplay.actEvery = o.think;
        return p;
    }

    void StartClient(Lane& lane, int k) {
        Client c;
        c.index = k;
        c.started = Clock::now();
        SessionHooks h;
        h.stepped = true;
        h.multi = lane.multi;
        h.server = embedded ? &embedded->server() : nullptr;
        h.profile = [k](platform::Profile& p) { OwnDevice(p, k); };
        h.keepFrameTimes = false;
        Lane* l = &lane;
        h.onRequest = [l](const RequestOutcome& r, const RequestKeys& keys) {
            std::lock_guard lock(l->mu);
            EndpointTotals& e = l->counts.endpoints[keys.endpoint];
            ++e.count;
            e.status[keys.status] += 1;
            if (!keys.code.empty()) e.codes[keys.code] += 1;
            e.latency.RecordMs(r.elapsedMs);
            l->window.RecordMs(r.elapsedMs);
            ++l->windowRequests;
            if (!r.answered || r.status >= 400) ++l->windowFailed;
        };
        c.session = std::make_unique<Session>(ClientOptions(k), std::move(h));
        const bool ok = c.session->Begin();
        const double ms = Seconds(Clock::now() - c.started) * 1000.0;
        {
            std::lock_guard lock(lane.mu);
            lane.counts.startMs.RecordMs(ms);
            --lane.waiting;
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

    void RunLane(Lane& lane) {
        const double round = 1.0 / (static_cast<double>(o.fps) * o.speed);
        auto next = Clock::now();
        while (!stop.load()) {
            const auto now = Clock::now();
            {
                std::lock_guard lock(lane.mu);
                lane.behind = std::max(0.0, Seconds(now - next));
            }
            next = std::max(
                next + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(round)),
                now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(round)));
            // Clients whose start is due (client k at k / ramp seconds).
            const double elapsed = Seconds(now - start);
            while (lane.next < lane.due.size() &&
                   (o.ramp <= 0 || static_cast<double>(lane.due[lane.next]) / o.ramp <= elapsed) &&
                   !stop.load())
                StartClient(lane, lane.due[lane.next++]);

            bool live = lane.next < lane.due.size();
            for (Client& c : lane.clients) {
                if (!c.session) continue;
                StepClient(lane, c);
                if (c.phase == Session::Phase::Done || c.phase == Session::Phase::Failed) {
                    if (c.phase == Session::Phase::Done && !c.session->End())
                        c.phase = Session::Phase::Failed;
                    if (c.phase == Session::Phase::Failed) {
                        if (c.session->phase() == Session::Phase::Done) {
                            std::lock_guard lock(lane.mu);
                            --lane.done;
                            ++lane.failed;
                        }
                        AddFailure(c.index, c.session->failure());
                    }
                    // A finished client's World goes at once: its memory is the next one's.
                    c.session.reset();
                    continue;
                }
                live = true;
            }
            std::erase_if(lane.clients, [](const Client& c) { return !c.session; });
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
        // Stopped early: the clients still running end here.
        for (Client& c : lane.clients) {
            if (!c.session) continue;
            AddFailure(c.index, "still running when the swarm stopped");
            std::lock_guard lock(lane.mu);
            if (int* from = PhaseCount(lane, c.phase)) --*from;
            ++lane.failed;
        }
        lane.clients.clear();
    }
};

// ------------------------------------------------------------------ the run

Swarm::Swarm(SwarmOptions options) : impl_(std::make_unique<Impl>()), o_(std::move(options)) {}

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
    uint64_t windowRequests = 0, windowFailed = 0;
    int waiting = 0, booting = 0, playing = 0, done = 0, failed = 0;
    double behind = 0;
};

Json Latency(const Histogram& h) {
    return Json{{"p50", Round(h.MsAt(50), 0.01)},
                {"p95", Round(h.MsAt(95), 0.01)},
                {"p99", Round(h.MsAt(99), 0.01)},
                {"max", Round(static_cast<double>(h.max()) / 1000.0, 0.01)},
                {"mean", Round(h.mean() / 1000.0, 0.01)}};
}

template <class Map>
Json Counted(const Map& m) {
    Json j = Json::object();
    for (auto& [k, n] : m) j[k] = n;
    return j;
}

std::string Codes(const Json& m) {
    std::string out;
    for (auto& [k, n] : m.items()) {
        if (!out.empty()) out += " ";
        out += k + ":" + std::to_string(n.get<uint64_t>());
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
        "clients %d: %d waiting, %d booting, %d playing, %d done, %d failed; lost connections %llu\n",
        c.value("total", 0), c.value("waiting", 0), c.value("booting", 0), c.value("playing", 0),
        c.value("done", 0), c.value("failed", 0),
        static_cast<unsigned long long>(r.value("lost_connections", uint64_t{0})));
    out << line;
    const Json& t = r["totals"];
    std::snprintf(line, sizeof line, "requests %llu (%llu failed), %.1f per second; frame p99 %.2f ms\n",
                  static_cast<unsigned long long>(t.value("requests", uint64_t{0})),
                  static_cast<unsigned long long>(t.value("failed", uint64_t{0})), t.value("per_second", 0.0),
                  r["frame_ms"].value("p99", 0.0));
    out << line;
    std::snprintf(line, sizeof line, "  %-28s %8s %8s %8s %8s  %s\n", "endpoint", "count", "p50 ms", "p95 ms",
                  "p99 ms", "status / envelope codes");
    out << line;
    for (auto& [name, e] : r["requests"].items()) {
        const Json& l = e["latency_ms"];
        std::snprintf(line, sizeof line, "  %-28s %8llu %8.2f %8.2f %8.2f  %s%s%s\n", name.c_str(),
                      static_cast<unsigned long long>(e["count"].get<uint64_t>()), l["p50"].get<double>(),
                      l["p95"].get<double>(), l["p99"].get<double>(), Codes(e["status"]).c_str(),
                      e["codes"].empty() ? "" : " / ", Codes(e["codes"]).c_str());
        out << line;
    }
    return out.str();
}

std::string SwarmSummary(const Json&) {
    return "";
}

int Swarm::Run() {
    Impl& m = *impl_;
    auto fail = [this](std::string why) {
        failure_ = std::move(why);
        return 1;
    };
    // --- what every client shares: the tree, the settings, the package, the server
    if (o_.root.empty()) o_.root = fs::is_directory("assets/scenes") ? "." : SourceRoot();
    o_.root = Absolute(o_.root);
    if (o_.settingsFile.empty()) o_.settingsFile = Settings::DefaultPath(o_.root);
    o_.settingsFile = Absolute(o_.settingsFile);
    o_.dataDir = Absolute(o_.dataDir);
    if (o_.threads <= 0) o_.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    o_.threads = std::min(o_.threads, std::max(1, o_.clients));
    std::string named;
    try {
        toml::table t = toml::parse_file(o_.settingsFile);
        named = t[t["IsTest"].value_or(false) ? "server_url_debug" : "server_url_release"].value_or(
            std::string());
    } catch (const toml::parse_error& e) {
        return fail("cannot read the settings: " + o_.settingsFile + ": " + std::string(e.description()));
    }
    if (!o_.embeddedServerGiven) o_.embeddedServer = named.empty();
    if (o_.inProcess) o_.embeddedServer = true;
    std::error_code ec;
    fs::create_directories(o_.dataDir, ec);
    if (ec) return fail("cannot make " + o_.dataDir + ": " + ec.message());
    if (o_.packageDir.empty()) {
        pack::Options po;
        po.assetsDir = (fs::path(o_.root) / "assets").string();
        po.outDir = (fs::path(o_.dataDir) / "package").string();
        po.signKeyFile = (fs::path(o_.root) / pack::kDefaultDevKey).string();
        po.makeDevKey = true;
        pack::Report report;
        std::string error;
        if (!pack::BuildPackage(po, report, &error)) return fail("cannot pack the assets: " + error);
        o_.packageDir = po.outDir;
        if (o_.updatePublicKeyFile.empty()) o_.updatePublicKeyFile = po.signKeyFile + ".pub";
    }
    o_.packageDir = Absolute(o_.packageDir);
    o_.updatePublicKeyFile = Absolute(o_.updatePublicKeyFile);

    const double startUnix =
        o_.embeddedServer ? kFixedStart : Seconds(std::chrono::system_clock::now().time_since_epoch());
    m.clock.store(static_cast<int64_t>(startUnix));
    if (o_.embeddedServer) {
        m.embedded = std::make_unique<EmbeddedServer>();
        m.embedded->SetClock(static_cast<int64_t>(startUnix));
        EmbeddedServerOptions so;
        so.folder = (fs::path(o_.dataDir) / "devserver").string();
        so.packageDir = o_.packageDir;
        so.settingsFile = o_.settingsFile;
        so.transport = o_.inProcess ? Transport::InProcess : Transport::Loopback;
        so.memoryStore = !o_.fileStore;
        // A thread for every connection the swarm may keep open to a port, and a few more.
        so.threads = o_.threads * o_.connections + 8;
        std::string error;
        if (!m.embedded->Start(so, &error)) return fail(error);
    }
    // Component types are registered once, before the threads build their scenes.
    RegisterGameComponents();

    m.o = o_;
    const int mode = o_.quiet ? 0 : o_.progress < 0 ? (isatty(STDERR_FILENO) ? 1 : 2) : o_.progress;
    if (mode)
        std::fprintf(stderr, "sizzlewick swarm: %d clients on %d threads against %s, %g started a second\n",
                     o_.clients, o_.threads,
                     !m.embedded    ? (named.empty() ? o_.settingsFile : named).c_str()
                     : o_.inProcess ? "the embedded devserver (in process)"
                                    : "the embedded devserver",
                     o_.ramp);

    // --- the threads
    m.start = Clock::now();
    for (int t = 0; t < o_.threads; ++t) {
        auto lane = std::make_unique<Impl::Lane>();
        lane->multi = std::make_shared<engine::WebMulti>(o_.connections);
        for (int k = t; k < o_.clients; k += o_.threads) lane->due.push_back(k);
        lane->waiting = static_cast<int>(lane->due.size());
        m.lanes.push_back(std::move(lane));
    }
    for (auto& lane : m.lanes) {
        Impl::Lane* l = lane.get();
        l->thread = std::thread([&m, l] { m.RunLane(*l); });
    }

    // --- once a second: the table and the series
    // The safety stop: a client's game minutes take longer on the device clock (the game clock
    // stops while a rewarded video plays), so three times the play, the boots and the ramp.
    const double longest =
        (o_.ramp > 0 ? o_.clients / o_.ramp : 0) + 3 * o_.minutes * 60.0 / o_.speed + 2 * o_.bootTimeout + 60;
    auto snapshot = [&m] {
        Snapshot s;
        for (auto& lane : m.lanes) {
            std::lock_guard lock(lane->mu);
            s.counts.Merge(lane->counts);
            s.window.Merge(lane->window);
            s.windowRequests += lane->windowRequests;
            s.windowFailed += lane->windowFailed;
            lane->window.Clear();
            lane->windowRequests = lane->windowFailed = 0;
            s.waiting += lane->waiting;
            s.booting += lane->booting;
            s.playing += lane->playing;
            s.done += lane->done;
            s.failed += lane->failed;
            s.behind = std::max(s.behind, lane->behind);
        }
        return s;
    };
    auto build = [&](const Snapshot& s, double wall) {
        Json r = Json::object();
        r["clients"] = Json{{"total", o_.clients},  {"waiting", s.waiting}, {"booting", s.booting},
                            {"playing", s.playing}, {"done", s.done},       {"failed", s.failed}};
        uint64_t total = 0, failed = 0;
        Histogram all;
        Json requests = Json::object();
        for (auto& [name, e] : s.counts.endpoints) {
            total += e.count;
            for (auto& [k, n] : e.status)
                if (k != "200") failed += n;
            all.Merge(e.latency);
            requests[name] = Json{{"count", e.count},
                                  {"status", Counted(e.status)},
                                  {"codes", Counted(e.codes)},
                                  {"latency_ms", Latency(e.latency)}};
        }
        r["totals"] = Json{{"requests", total},
                           {"failed", failed},
                           {"per_second", wall > 0 ? Round(static_cast<double>(total) / wall, 0.1) : 0.0},
                           {"latency_ms", Latency(all)}};
        r["requests"] = requests;
        r["lost_connections"] = s.counts.lostConnections;
        r["frame_ms"] = Latency(s.counts.stepMs);
        return r;
    };
    int drawnLines = 0;
    double nextLine = 0;
    while (true) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const double wall = Seconds(Clock::now() - m.start);
        const int64_t now = static_cast<int64_t>(std::floor(startUnix + wall * o_.speed));
        m.clock.store(now);
        if (m.embedded) m.embedded->SetClock(now);
        bool running = false;
        for (auto& lane : m.lanes) {
            std::lock_guard lock(lane->mu);
            if (lane->waiting + lane->booting + lane->playing > 0) running = true;
        }
        const bool over = wall > longest;
        if (over) m.stop.store(true);
        if (wall + 1e-9 < static_cast<double>(series_.size() + 1) && running && !over) continue;

        Snapshot s = snapshot();
        SwarmSecond row;
        row.t = Round(wall, 0.01);
        row.booting = s.booting + s.waiting;
        row.playing = s.playing;
        row.done = s.done;
        row.failed = s.failed;
        row.requests = s.windowRequests;
        row.failedRequests = s.windowFailed;
        row.p50 = s.window.MsAt(50);
        row.p95 = s.window.MsAt(95);
        row.p99 = s.window.MsAt(99);
        row.lostConnections = s.counts.lostConnections;
        row.rssMb = static_cast<double>(ResidentBytes()) / (1024.0 * 1024.0);
        series_.push_back(row);

        if (mode == 1) {
            Json live = build(s, wall);
            live["totals"]["per_second"] = static_cast<double>(row.requests);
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
                "p99 %.1f ms  %.0f MB\n",
                static_cast<int>(wall) / 60, static_cast<int>(wall) % 60, row.booting, row.playing, row.done,
                row.failed, static_cast<unsigned long long>(row.requests), row.p99, row.rssMb);
        }
        if (!running || over) break;
    }
    for (auto& lane : m.lanes)
        if (lane->thread.joinable()) lane->thread.join();
    const double wall = Seconds(Clock::now() - m.start);
    const Snapshot s = snapshot();

    // --- the report
    report_ = Json::object();
    report_["command"] = "swarm";
    report_["server"] = !m.embedded    ? (named.empty() ? o_.settingsFile : named)
                        : o_.inProcess ? "embedded devserver (in process)"
                                       : "embedded devserver";
    report_["threads"] = o_.threads;
    report_["fps"] = o_.fps;
    report_["speed"] = o_.speed;
    report_["minutes"] = o_.minutes;
    report_["ramp"] = o_.ramp;
    Json built = build(s, wall);
    for (auto& [k, v] : built.items()) report_[k] = v;
    report_["client_start_ms"] = Latency(s.counts.startMs);
    Json boot = Latency(s.counts.bootSeconds);
    for (auto& [k, v] : boot.items()) v = Round(v.get<double>() / 1000.0, 0.001);
    report_["boot_seconds"] = boot;
    report_["wall_seconds"] = Round(wall, 0.01);
    report_["peak_resident_mb"] = 0.0;
    for (const SwarmSecond& r : series_)
        report_["peak_resident_mb"] =
            std::max(report_["peak_resident_mb"].get<double>(), Round(r.rssMb, 0.1));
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
    Json first = Json::array();
    {
        std::lock_guard lock(m.failMu);
        std::sort(m.failures.begin(), m.failures.end(), [](auto& a, auto& b) { return a.client < b.client; });
        for (size_t i = 0; i < m.failures.size() && i < 20; ++i)
            first.push_back(Json{{"client", m.failures[i].client}, {"cause", m.failures[i].cause}});
    }
    report_["failures"] = first;

    if (!o_.reportFile.empty()) {
        const fs::path parent = fs::path(o_.reportFile).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
        if (!engine::WriteFileAtomic(o_.reportFile, report_.dump(2) + "\n"))
            return fail("cannot write the report " + o_.reportFile);
    }
    if (!o_.seriesFile.empty()) {
        std::ostringstream csv;
        csv << "second,booting,playing,done,failed,requests,failed_requests,p50_ms,p95_ms,p99_ms,lost_"
               "connections,"
               "resident_mb\n";
        for (const SwarmSecond& r : series_) {
            char line[256];
            std::snprintf(line, sizeof line, "%.2f,%d,%d,%d,%d,%llu,%llu,%.2f,%.2f,%.2f,%llu,%.1f\n", r.t,
                          r.booting, r.playing, r.done, r.failed, static_cast<unsigned long long>(r.requests),
                          static_cast<unsigned long long>(r.failedRequests), r.p50, r.p95, r.p99,
                          static_cast<unsigned long long>(r.lostConnections), r.rssMb);
            csv << line;
        }
        const fs::path parent = fs::path(o_.seriesFile).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
        if (!engine::WriteFileAtomic(o_.seriesFile, csv.str()))
            return fail("cannot write the series " + o_.seriesFile);
    }
    if (s.failed > o_.maxFailed) {
        std::string why = std::to_string(s.failed) + " of " + std::to_string(o_.clients) +
                          " clients failed (at most " + std::to_string(o_.maxFailed) + " may)";
        for (size_t i = 0; i < first.size() && i < kFirstFailures; ++i)
            why += "\n  client " + std::to_string(first[i]["client"].get<int>()) + ": " +
                   first[i]["cause"].get<std::string>();
        return fail(why);
    }
    return 0;
}

}  // namespace sizzle::player
