// The command line of `sizzlewick swarm`.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "apps/sizzlewick/swarm.h"

namespace sizzle::player {

// Option names and defaults in this text are typed by hand: they mirror the branches of
// ParseSwarmArgs and the initialisers of SwarmOptions, so a new option or a changed default has to
// be edited here as well.
std::string SwarmHelp() {
    return R"(Usage: sizzlewick swarm [options]

Runs many full clients in this process to load a game server: each boots as the phone app does
(version check, extraction, hot update, scripts, login), then an autoplay player runs its
restaurant. Every client has its own World, device folder, device identifiers and account. The
clients are spread over threads; each thread steps its clients in turn, one frame each per round,
and sends their requests through one connection pool. While it runs, stderr shows the clients
booting, playing and failed, requests per second and the latency percentiles per endpoint.

Clients:
  --clients N           clients to run (default: 100)
  --threads T           threads that step them (default: the machine's cores)
  --ramp R              clients started per second (default: 100)
  --minutes M           game minutes each client plays once its restaurant is open (default: 5)
  --speed N             device seconds per wall second: 1 for a load test on real time, more
                        for a soak (default: 1)
  --fps N               frames per device second of each client (default: 10)
  --think SECS          game seconds between two looks of the autoplay at the screen
                        (default: 0.5)
  --seed S              client k plays seed S + k (default: 1)
  --boot-timeout SECS   real seconds a client's boot and login may take (default: 120)
  --connections N       connections each thread keeps to each server; its other requests wait
                        for one (default: 4)

Servers:
  --settings FILE       settings file with the server addresses and keys (default:
                        assets/settings/dev.toml under --root)
  --embedded-server     one devserver in this process on free loopback ports with a fresh store
                        for every client; the default when the settings name no game server
  --in-process          the embedded devserver answers in this process without sockets: the
                        clients' requests reach its handlers directly (no HTTP, no ports)
  --server-store memory|file
                        the embedded server's SQLite store: in memory, or in its file with
                        every write waiting for the disk as sizzlewick-devserver's does
                        (default: memory)
  --data-dir DIR        the swarm's folder: DIR/clients/c000042 is client 42's device folder
                        (default: out/swarm)
  --package DIR         the installed package (default: the assets packed into DIR/package,
                        signed with the development key)
  --update-key FILE     public key file the hot update's list must verify against
  --root DIR            the tree whose assets/ holds the scene data and settings

Output:
  --report FILE.json    per endpoint: count, statuses, envelope codes, latency p50/p95/p99/max;
                        totals, clients, frame times, boot times, first failures, and with the
                        embedded server what it counted per endpoint
  --series FILE.csv     one line per second: clients booting, playing, done, failed, requests,
                        failed requests, latency percentiles, lost connections, resident MB
  --max-failed N        clients that may fail before the exit status says so (default: 0)
  --progress MODE       auto (a live table on a terminal, a line every 5 s otherwise), table,
                        lines or none (default: auto)
  --quiet               only the final table and errors
  --verbose             every client's game log on stderr
  --help                print this help and exit

Exit status: 0 when no more than --max-failed clients failed; 1 otherwise (the first failures'
causes on stderr); 2 for a wrong command line.
)";
}

namespace {

// Parses the whole of text as one finite number and writes *out only on success. Because strtod
// does the reading, "1e3" counts as 1000, while "10s" is refused because the scan stops at the s.
bool Number(const std::string& text, double* out) {
    // strtod reads an empty string as 0 and leaves end on the terminator, so without this test an
    // empty value would pass as a valid zero.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value has to
    // be wiped first.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // "inf" and "nan" parse without a range error and use up the whole text, so only the isfinite
    // test keeps them out.
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

}  // namespace

// Walks the arguments once from left to right, so an option given twice keeps its last value.
// Fields that no argument names keep whatever *o held on entry. On false, *error holds one line
// for the user and *o may be partly filled, even with the number that was just refused, so the
// caller should drop it.
bool ParseSwarmArgs(const std::vector<std::string>& args, SwarmOptions* o, std::string* error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the current option and moves i onto it, so the loop's own ++i
        // then goes on to the next option. The reference a was bound before the move, so messages
        // still name the option and not its value.
        auto value = [&](std::string* out) {
            // Only the end of the list counts as a missing value. The next argument is taken as it
            // stands, even when it starts with a dash.
            if (i + 1 >= args.size()) {
                *error = a + " wants a value";
                return false;
            }
            *out = args[++i];
            return true;
        };
        // A number of at least `min`; whole numbers only when `whole`.
        auto number = [&](double* out, double min, bool whole) {
            std::string v;
            // The error text has already been set by value here, so it must not be replaced.
            if (!value(&v)) return false;
            // The upper limit of 1e9 lets callers cast the result to int, whose usual maximum is
            // 2147483647. For "--fps 2.5" the floor is 2, which differs from 2.5, so the text is
            // refused as not being a whole number of 1 or more.
            if (!Number(v, out) || *out < min || (whole && *out != std::floor(*out)) || *out > 1e9) {
                *error = a + " wants " + (whole ? "a whole number" : "a number") + " of " +
                         (min == 0 ? "0"
                          : whole  ? std::to_string(static_cast<int>(min))
                                   : "above 0") +
                         " or more, not \"" + v + "\"";
                return false;
            }
            return true;
        };
        // Whole-number options are read into d first and cast to their field only after the check;
        // fractional ones are parsed straight into their double field.
        double d = 0;
        if (a == "--clients") {
            if (!number(&d, 1, true)) return false;
            o->clients = static_cast<int>(d);
        } else if (a == "--threads") {
            if (!number(&d, 1, true)) return false;
            o->threads = static_cast<int>(d);
        } else if (a == "--ramp") {
            // A minimum of 1e-9 is how the fractional options ask for a value above zero: 0 and
            // negative numbers fail, and the message prints this minimum as "above 0".
            if (!number(&o->ramp, 1e-9, false)) return false;
        } else if (a == "--minutes") {
            if (!number(&o->minutes, 1e-9, false)) return false;
        } else if (a == "--speed") {
            if (!number(&o->speed, 1e-9, false)) return false;
        } else if (a == "--fps") {
            if (!number(&d, 1, true)) return false;
            o->fps = static_cast<int>(d);
        } else if (a == "--think") {
            if (!number(&o->think, 1e-9, false)) return false;
        } else if (a == "--seed") {
            if (!number(&d, 0, true)) return false;
            // Seeds go through a double without loss, since whole numbers up to the 1e9 limit are
            // represented exactly.
            o->seed = static_cast<uint64_t>(d);
        } else if (a == "--boot-timeout") {
            if (!number(&o->bootTimeout, 1e-9, false)) return false;
        } else if (a == "--connections") {
            if (!number(&d, 1, true)) return false;
            o->connections = static_cast<int>(d);
        } else if (a == "--max-failed") {
            // Zero is allowed here, unlike for the other counts: it means that a single failed
            // client already makes the run fail.
            if (!number(&d, 0, true)) return false;
            o->maxFailed = static_cast<int>(d);
        } else if (a == "--settings") {
            if (!value(&o->settingsFile)) return false;
        } else if (a == "--embedded-server") {
            // embeddedServerGiven records that the user asked for the server on the command line,
            // apart from embeddedServer, which says whether one is used.
            o->embeddedServer = o->embeddedServerGiven = true;
        } else if (a == "--in-process") {
            // Answering in process needs the embedded server, so this one option sets all three
            // flags and works without --embedded-server, in either order.
            o->inProcess = o->embeddedServer = o->embeddedServerGiven = true;
        } else if (a == "--server-store") {
            std::string v;
            if (!value(&v)) return false;
            // The word is checked before it is turned into a flag, because the comparison below
            // would otherwise read any misspelling as memory.
            if (v != "memory" && v != "file") {
                *error = "--server-store wants memory or file, not \"" + v + "\"";
                return false;
            }
            o->fileStore = v == "file";
        } else if (a == "--data-dir") {
            if (!value(&o->dataDir)) return false;
        } else if (a == "--package") {
            if (!value(&o->packageDir)) return false;
        } else if (a == "--update-key") {
            if (!value(&o->updatePublicKeyFile)) return false;
        } else if (a == "--root") {
            if (!value(&o->root)) return false;
        } else if (a == "--report") {
            if (!value(&o->reportFile)) return false;
        } else if (a == "--series") {
            if (!value(&o->seriesFile)) return false;
        } else if (a == "--progress") {
            std::string v;
            if (!value(&v)) return false;
            // The words map to the numbers documented at SwarmOptions::progress; "auto" is -1, the
            // same as leaving the option out.
            if (v == "auto")
                o->progress = -1;
            else if (v == "none")
                o->progress = 0;
            else if (v == "table")
                o->progress = 1;
            else if (v == "lines")
                o->progress = 2;
            else {
                *error = "--progress wants auto, table, lines or none, not \"" + v + "\"";
                return false;
            }
        } else if (a == "--quiet") {
            o->quiet = true;
        } else if (a == "--verbose") {
            o->verbose = true;
        } else {
            *error = "unknown option " + a + " (sizzlewick swarm --help lists them)";
            return false;
        }
    }
    return true;
}

// Returns the exit status promised in the help: 2 for a wrong command line, otherwise what Run
// returns. Results and help go to stdout and errors to stderr, so the table can be piped on its
// own.
int SwarmMain(const std::vector<std::string>& args) {
    // Help is looked for before any parsing, so it is printed with status 0 even when another
    // argument is wrong.
    for (const auto& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(SwarmHelp().c_str(), stdout);
            return 0;
        }
    SwarmOptions o;
    std::string error;
    if (!ParseSwarmArgs(args, &o, &error)) {
        std::fprintf(stderr, "sizzlewick swarm: %s\n", error.c_str());
        return 2;
    }
    // Swarm takes its options by value, so o stays intact here and its file paths can be printed
    // after the run.
    Swarm swarm(o);
    const int status = swarm.Run();
    // A run can end without a report, and calling value() on a null JSON throws, so the summary is
    // printed only when there is something in it.
    if (!swarm.report().is_null() && !swarm.report().empty()) {
        std::printf("sizzlewick swarm: %.1f s\n", swarm.report().value("wall_seconds", 0.0));
        std::fputs(SwarmTable(swarm.report()).c_str(), stdout);
        if (!o.reportFile.empty()) std::printf("  %-22s %s\n", "report", o.reportFile.c_str());
        if (!o.seriesFile.empty()) std::printf("  %-22s %s\n", "series", o.seriesFile.c_str());
    }
    // A failed run still prints its table above; the cause follows on stderr.
    if (status != 0) std::fprintf(stderr, "sizzlewick swarm: %s\n", swarm.failure().c_str());
    return status;
}

}  // namespace sizzle::player
