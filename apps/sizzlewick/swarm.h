// `sizzlewick swarm`: many full clients in one process to load a game server. Each client is a
// play session (boot, hot update, scripts, login, autoplay) with its own World, device folder,
// device identifiers and account. The clients are spread over a few threads; each thread steps
// its Worlds in turn, one frame each per round, and drives their transfers through one curl
// multi handle (connections reused between its clients). Requests are counted per endpoint with
// latency histograms that each thread keeps and the swarm merges once a second for the live
// table, the time series and the report.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/devserver/devserver.h"
#include "apps/sizzlewick/histogram.h"
#include "apps/sizzlewick/thresholds.h"

namespace sizzle::player {

struct SwarmOptions {
    int clients = 100;
    int threads = 0;     // 0 = the machine's cores
    double ramp = 100;   // clients started per wall second
    double minutes = 5;  // game minutes each client plays once its restaurant is open
    // Wall seconds the load runs; clients play session after session until then (0: each client
    // plays --minutes once and the run ends when all have).
    double duration = 0;
    double speed = 1;  // device seconds per wall second
    int fps = 10;
    // Game seconds between two looks of the autoplay at the screen: each client draws its own
    // from think .. thinkMax.
    double think = 0.3;
    double thinkMax = 0.7;
    uint64_t seed = 1;  // client k plays seed + k
    std::string root;
    std::string settingsFile;
    bool embeddedServer = false;
    bool embeddedServerGiven = false;
    // The embedded server answers in this process, without sockets (implies embeddedServer).
    bool inProcess = false;
    // The embedded server's store: in memory (false), or its SQLite file, each write waiting
    // for the disk as the devserver's own process does (true).
    bool fileStore = false;
    // Faults switched on in the embedded server from the start (tests).
    std::vector<devserver::FaultRule> serverFaults;
    std::string dataDir = "out/swarm";  // clients/NNNNNN are the device folders
    std::string packageDir;
    std::string updatePublicKeyFile;
    double bootTimeout = 120;  // real seconds a client's boot and login may take
    int connections = 4;       // connections of a thread to each server
    // At a stop the clients act no more and the requests they sent are waited for this many wall
    // seconds; what is still open then is cut (counted with the status "cut").
    double stopWait = 5;
    int maxFailed = 0;
    std::vector<Threshold> thresholds;
    std::string reportFile;
    std::string seriesFile;
    int progress = -1;  // -1 auto (a table on a terminal, lines otherwise), 0 none, 1 table, 2 lines
    bool quiet = false;
    bool verbose = false;
    // SIGINT and SIGTERM stop the clients and the report is written (the command sets it).
    bool stopOnSignals = false;
};

// Requests of one endpoint, mergeable between threads.
struct EndpointTotals {
    uint64_t count = 0;
    std::map<std::string, uint64_t> status;  // "200", "connection error", "cut"
    std::map<std::string, uint64_t> codes;   // envelope codes
    Histogram latency;                       // milliseconds, kept in microseconds
    void Merge(const EndpointTotals& o);
};

// One second of the run.
struct SwarmSecond {
    double t = 0;  // wall seconds since the start
    int booting = 0, playing = 0, done = 0, failed = 0;
    uint64_t requests = 0, failedRequests = 0, refusedRequests = 0;
    uint64_t rounds = 0, lateRounds = 0;  // the threads' rounds, and those behind schedule
    double p50 = 0, p95 = 0, p99 = 0;     // latency of this second's requests, ms
    uint64_t lostConnections = 0;         // so far
    double rssMb = 0;
};

class Swarm {
public:
    explicit Swarm(SwarmOptions options);
    ~Swarm();
    Swarm(const Swarm&) = delete;
    Swarm& operator=(const Swarm&) = delete;

    // Runs the swarm to its end: 0 when no more than --max-failed clients failed and the files
    // were written, 1 otherwise (failure() says why).
    int Run();

    const std::string& failure() const { return failure_; }
    const nlohmann::ordered_json& report() const { return report_; }
    // Lines of the series written (one a second) and the requests they count together.
    size_t seriesRows() const { return seriesRows_; }
    uint64_t seriesRequests() const { return seriesRequests_; }
    // The embedded devserver (nullptr without one); it runs until the swarm is destroyed.
    devserver::Server* server();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    SwarmOptions o_;
    std::string failure_;
    nlohmann::ordered_json report_;
    size_t seriesRows_ = 0;
    uint64_t seriesRequests_ = 0;
    std::string stoppedBy_;  // "duration", "SIGINT", "SIGTERM", "safety stop"; "" when all ended

    // The phases of Run: the tree, package and server; the threads; the live table and series
    // once a second until the end; the report and the exit status.
    bool Prepare();
    void StartLanes();
    int Watch(std::FILE* series);
    int Report();
};

// The live table / final table text of a report.
std::string SwarmTable(const nlohmann::ordered_json& report);
// The end summary of a report: checks, thresholds, iterations, as a load tester prints them.
std::string SwarmSummary(const nlohmann::ordered_json& report);

// Command line of `sizzlewick swarm`.
std::string SwarmHelp();
bool ParseSwarmArgs(const std::vector<std::string>& args, SwarmOptions* o, std::string* error);

// Resident memory of this process in bytes (0 when unknown).
uint64_t ResidentBytes();

}  // namespace sizzle::player
