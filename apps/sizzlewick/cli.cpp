#include "apps/sizzlewick/cli.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "apps/sizzlewick/economy.h"
#include "apps/sizzlewick/report.h"
#include "apps/sizzlewick/session.h"
#include "apps/sizzlewick/swarm.h"
#include "apps/sizzlewick/view.h"

namespace sizzle::player {

namespace {

bool ParseDouble(const std::string& text, double* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool ParseUnsigned(const std::string& text, uint64_t* out) {
    if (text.empty() || text[0] == '-') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

bool SetActions(const std::string& list, AutoplayOptions* a, std::string* error) {
    AutoplayOptions none = *a;
    none.orders = none.piles = none.gifts = none.cleanTables = none.redPackets = none.boosts = false;
    none.upgrades = false;
    if (list == "none") {
        *a = none;
        return true;
    }
    AutoplayOptions out = none;
    if (list == "all") {
        out.orders = out.piles = out.gifts = out.cleanTables = out.redPackets = out.boosts = true;
        out.upgrades = true;
        *a = out;
        return true;
    }
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item == "orders")
            out.orders = true;
        else if (item == "piles")
            out.piles = true;
        else if (item == "gifts")
            out.gifts = true;
        else if (item == "clean")
            out.cleanTables = true;
        else if (item == "redpackets")
            out.redPackets = true;
        else if (item == "boosts")
            out.boosts = true;
        else if (item == "shop")
            out.upgrades = true;
        else {
            *error = "--actions: unknown action \"" + item +
                     "\" (orders, piles, gifts, clean, redpackets, boosts, shop)";
            return false;
        }
    }
    *a = out;
    return true;
}

// NAME[,times=N][,seconds=S][,endpoint=E][,target=T], as the devserver takes it.
bool ParseFaultRule(const std::string& text, devserver::FaultRule* rule, std::string* error) {
    *error =
        "--server-fault: \"" + text + "\" is not a rule (NAME[,times=N][,seconds=S][,endpoint=E][,target=T])";
    std::stringstream in(text);
    std::string part;
    if (!std::getline(in, part, ',') || !devserver::ParseFault(part, &rule->fault)) return false;
    while (std::getline(in, part, ',')) {
        const size_t eq = part.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = part.substr(0, eq), value = part.substr(eq + 1);
        double d = 0;
        if (key == "times" && ParseDouble(value, &d) && d == static_cast<int>(d))
            rule->times = static_cast<int>(d);
        else if (key == "seconds" && ParseDouble(value, &d) && d >= 0)
            rule->seconds = d;
        else if (key == "endpoint" && !value.empty())
            rule->endpoint = value;
        else if (key == "target" && devserver::ParseTarget(value, &rule->target)) {
        } else {
            return false;
        }
    }
    error->clear();
    return true;
}

}  // namespace

std::string MainHelp() {
    return R"(Usage: sizzlewick COMMAND [options]

Sizzlewick's player: runs the game headless, as a phone would, with an autoplay player.

Commands:
  play        boot the game, log in and play the restaurant for some game minutes; writes a
              report and pictures of the restaurant (sizzlewick play --help for its options)
  swarm       many such clients in this process to load a game server, with a live table of
              requests and latencies (sizzlewick swarm --help)
  economy     many simulated players over game days: what they earn, in a CSV, a summary and
              plots (sizzlewick economy --help)
  view        the same session live in a window, on the real clock, to watch and play with the
              mouse and keys (sizzlewick view --help)
  help        print this help, or a command's help (sizzlewick help play)

Options:
  --help      print this help and exit

Exit status: 0 success, 1 the run failed (one line on stderr says why), 2 a wrong command line.
)";
}

std::string PlayHelp() {
    return R"(Usage: sizzlewick play [options]

Boots a client from the game's first scene exactly as the phone app does (version check,
resource extraction, hot update, scripts, login, InitGameMap) on a simulated phone, then lets an
autoplay player run the restaurant through the UI on virtual time. At the end it prints a short
table and writes what it was asked to.

Servers:
  --settings FILE       settings file with the server addresses and keys
                        (default: assets/settings/dev.toml under --root;
                        release.toml in a release build)
  --embedded-server     start a devserver in this process on free loopback ports with a fresh
                        SQLite store, publish the package on its hot-update server and point
                        the settings at it; its clock follows the device's virtual clock.
                        The default when the settings name no game server address. The device
                        folder is reset too, since the fresh server knows no account
  --in-process          the embedded devserver answers in this process, without sockets: the
                        same handlers, store and clock, the same report for a seed apart from
                        the latency figures (implies --embedded-server)
  --server-fault RULE   switch a fault of the embedded server on at its start; repeatable. RULE
                        is NAME[,times=N][,seconds=S][,endpoint=E][,target=T] with NAME one of
                        maintenance, token_invalid, account_missing, html, status500, empty,
                        stall, close (the devserver's fault rules); e.g.
                        token_invalid,times=1,endpoint=game/collect loses the connection once
  --data-dir DIR        the device's files: preferences, credential vault, extracted and
                        updated resources; kept between runs (default: out/play/data). A new or
                        empty folder, or one an earlier run made (it holds .sizzlewick-device)
  --package DIR         the installed package, as sizzlewick-pack makes it (default: the assets
                        of --root are packed into "package" beside the data folder, signed with
                        the development key out/dev-keys/update-sign.key, made when missing)
  --update-key FILE     public key file (hex Ed25519, sizzlewick-pack's KEY.pub) that the hot
                        update's files.txt.sig must verify against; default: the settings'
                        update_public_key / update_public_key_file, or the development key's
                        when the package is packed here
  --root DIR            the tree whose assets/ holds the scene data and settings (default: the
                        working directory when it has assets/scenes, else the source tree)

Time:
  --speed N|max         device seconds per wall second; max runs as fast as the machine can
                        (default: max)
  --minutes M           game minutes of play, counted from the moment the restaurant opens on
                        the game clock, which stops while a rewarded video plays; fractions
                        allowed (default: 10)
  --seed S              seed of the game's random numbers; the same seed, settings and server
                        replay the same run (default: 1)
  --fps N               frames per game second (default: 60)
  --start-time UNIX|now the device clock's start, Unix seconds (default: 2026-01-05 09:00 at
                        UTC+8 with the embedded server, now otherwise)
  --boot-timeout SECS   real seconds the boot and the login (and a re-login) may take before the
                        run is given up (default: 60)

Autoplay:
  --actions LIST        what the player taps: a comma list of orders, piles, gifts (special
                        guests and their panel's watch button), clean (dirty tables and the
                        cleaning panel), redpackets (ground red packets and their panel), boosts
                        (the main panel's boost buttons), shop (a chef hired, a table or
                        decoration bought, a dish unlocked or raised: the lowest price times
                        level + 1, when the chips pay for it, one every 20 s), or all / none
                        (default: all)
  --act-every SECS      game seconds between two looks at the screen (default: 0.5)
  --boost-every SECS    game seconds between two boost-button presses (default: 45)
  --adverts watch|skip  watch rewarded videos to their end, or close each one early (default:
                        watch)
  --background-every MIN[:SECONDS]
                        every MIN game minutes of play the app goes to the background for
                        SECONDS device seconds (default 5) and comes back: the message list is
                        fetched, and a stay of 1800 s or more asks for a reconnect
  --retries N           taps on the lost-connection prompt's retry in a row before giving up,
                        in the boot and the login as in play (default: 3); they are spaced on
                        the wall clock, 0.5 s, 1 s, 2 s ... apart, also at --speed max

Output:
  --report FILE         the report as JSON: customers served, orders by dish, piles collected,
                        balances at start and end as the server holds them, adverts by type and
                        outcome, requests by endpoint with status counts and latency
                        percentiles (the client's own requests; hot-update downloads run on a
                        worker of their own), frame-time percentiles, lost connections, game
                        and device time, wall time, speed-up, peak resident memory.
                        Wall-time figures (latency_ms, frame_ms, wall_seconds, speed_up,
                        peak_rss_mb) differ between runs of one seed; the rest does not
  --snapshot FILE.png   a picture of the restaurant at the end
  --frames DIR          a series of pictures, DIR/frame_0001.png, ... (with --every)
  --every SECS          game seconds between two pictures of --frames (default: 30)
  --width PX            width of the pictures (default: 1080)
  --progress MODE       auto (a bar on a terminal, plain lines otherwise), bar, lines or none
                        (default: auto)
  --quiet               only the final table and errors
  --verbose             the game's log and the embedded server's request log on stderr
  --help                print this help and exit

Exit status: 0 when the run played and wrote its files; 1 when the boot, the login or the run
failed (one line on stderr says why); 2 for a wrong command line.
)";
}

bool ParsePlayArgs(const std::vector<std::string>& args, PlayOptions* o, std::string* error) {
    bool everyGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) {
                *error = a + " wants a value";
                return false;
            }
            *out = args[++i];
            return true;
        };
        auto number = [&](double* out, double min) {
            std::string v;
            if (!value(&v)) return false;
            if (!ParseDouble(v, out) || *out < min) {
                *error = a + " wants a number" +
                         (min > 0    ? " above 0"
                          : min == 0 ? " of 0 or more"
                                     : "") +
                         ", not \"" + v + "\"";
                return false;
            }
            return true;
        };
        std::string v;
        double d = 0;
        if (a == "--settings") {
            if (!value(&o->settingsFile)) return false;
        } else if (a == "--embedded-server") {
            o->embeddedServer = o->embeddedServerGiven = true;
        } else if (a == "--in-process") {
            o->inProcess = o->embeddedServer = o->embeddedServerGiven = true;
        } else if (a == "--server-fault") {
            devserver::FaultRule rule;
            if (!value(&v) || !ParseFaultRule(v, &rule, error)) return false;
            o->serverFaults.push_back(rule);
        } else if (a == "--data-dir") {
            if (!value(&o->dataDir)) return false;
        } else if (a == "--package") {
            if (!value(&o->packageDir)) return false;
        } else if (a == "--update-key") {
            if (!value(&o->updatePublicKeyFile)) return false;
        } else if (a == "--root") {
            if (!value(&o->root)) return false;
        } else if (a == "--speed") {
            if (!value(&v)) return false;
            if (v == "max")
                o->speed = 0;
            else if (!ParseDouble(v, &o->speed) || o->speed <= 0) {
                *error = "--speed wants a number above 0 or max, not \"" + v + "\"";
                return false;
            }
        } else if (a == "--minutes") {
            if (!number(&o->minutes, 1e-9)) return false;
        } else if (a == "--seed") {
            if (!value(&v)) return false;
            if (!ParseUnsigned(v, &o->seed)) {
                *error = "--seed wants a whole number of 0 or more, not \"" + v + "\"";
                return false;
            }
        } else if (a == "--fps") {
            if (!number(&d, 1)) return false;
            o->fps = static_cast<int>(d);
        } else if (a == "--start-time") {
            if (!value(&v)) return false;
            if (v == "now") {
                o->startTime =
                    std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                        .count();
            } else if (!ParseDouble(v, &o->startTime) || o->startTime < 0) {
                *error = "--start-time wants Unix seconds or now, not \"" + v + "\"";
                return false;
            }
        } else if (a == "--boot-timeout") {
            if (!number(&o->bootTimeout, 1e-9)) return false;
        } else if (a == "--actions") {
            if (!value(&v) || !SetActions(v, &o->autoplay, error)) return false;
        } else if (a == "--act-every") {
            if (!number(&o->autoplay.actEvery, 1e-9)) return false;
        } else if (a == "--background-every") {
            if (!value(&v)) return false;
            const size_t colon = v.find(':');
            const std::string every = v.substr(0, colon);
            const std::string seconds = colon == std::string::npos ? "5" : v.substr(colon + 1);
            if (!ParseDouble(every, &o->backgroundEveryMinutes) || o->backgroundEveryMinutes <= 0 ||
                !ParseDouble(seconds, &o->backgroundForSeconds) || o->backgroundForSeconds < 0) {
                *error =
                    "--background-every wants MIN[:SECONDS], minutes above 0 and seconds of 0 or more, not "
                    "\"" +
                    v + "\"";
                return false;
            }
        } else if (a == "--boost-every") {
            if (!number(&o->autoplay.boostEvery, 1e-9)) return false;
        } else if (a == "--adverts") {
            if (!value(&v)) return false;
            if (v != "watch" && v != "skip") {
                *error = "--adverts wants watch or skip, not \"" + v + "\"";
                return false;
            }
            o->autoplay.watchAdverts = v == "watch";
        } else if (a == "--retries") {
            if (!number(&d, 0)) return false;
            o->autoplay.maxRetries = static_cast<int>(d);
        } else if (a == "--report") {
            if (!value(&o->reportFile)) return false;
        } else if (a == "--snapshot") {
            if (!value(&o->snapshotFile)) return false;
        } else if (a == "--frames") {
            if (!value(&o->framesDir)) return false;
        } else if (a == "--every") {
            if (!number(&o->frameEvery, 1e-9)) return false;
            everyGiven = true;
        } else if (a == "--width") {
            if (!number(&d, 64)) return false;
            o->snapshotWidth = static_cast<int>(d);
        } else if (a == "--progress") {
            if (!value(&v)) return false;
            if (v == "auto")
                o->progress = -1;
            else if (v == "none")
                o->progress = 0;
            else if (v == "bar")
                o->progress = 1;
            else if (v == "lines")
                o->progress = 2;
            else {
                *error = "--progress wants auto, bar, lines or none, not \"" + v + "\"";
                return false;
            }
        } else if (a == "--quiet") {
            o->quiet = true;
        } else if (a == "--verbose") {
            o->verbose = true;
        } else {
            *error = "unknown option " + a + " (sizzlewick play --help lists them)";
            return false;
        }
    }
    if (everyGiven && o->framesDir.empty()) {
        *error = "--every goes with --frames DIR";
        return false;
    }
    if (!o->framesDir.empty() && !everyGiven) o->frameEvery = 30;

    return true;
}

int Main(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fputs(MainHelp().c_str(), stderr);
        return 2;
    }
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h" || command == "help") {
        if (command == "help" && !rest.empty() && rest[0] == "play")
            std::fputs(PlayHelp().c_str(), stdout);
        else if (command == "help" && !rest.empty() && rest[0] == "swarm")
            std::fputs(SwarmHelp().c_str(), stdout);
        else if (command == "help" && !rest.empty() && rest[0] == "economy")
            std::fputs(EconomyHelp().c_str(), stdout);
        else if (command == "help" && !rest.empty() && rest[0] == "view")
            std::fputs(ViewHelp().c_str(), stdout);
        else
            std::fputs(MainHelp().c_str(), stdout);
        return 0;
    }
    if (command == "swarm") return SwarmMain(rest);
    if (command == "economy") return EconomyMain(rest);
    if (command == "view") return ViewMain(rest);
    if (command != "play") {
        std::fprintf(stderr, "sizzlewick: unknown command %s (sizzlewick --help lists them)\n",
                     command.c_str());
        return 2;
    }
    for (const auto& a : rest)
        if (a == "--help" || a == "-h") {
            std::fputs(PlayHelp().c_str(), stdout);
            return 0;
        }
    PlayOptions options;
    std::string error;
    if (!ParsePlayArgs(rest, &options, &error)) {
        std::fprintf(stderr, "sizzlewick play: %s\n", error.c_str());
        return 2;
    }
    Session session(options);
    const int status = session.Run();
    for (const std::string& notice : session.notices())
        std::fprintf(stderr, "sizzlewick play: note: %s\n", notice.c_str());
    if (status != 0) {
        std::fprintf(stderr, "sizzlewick play: %s\n", session.failure().c_str());
        return status;
    }
    std::fputs(ReportTable(session.report()).c_str(), stdout);
    if (!options.reportFile.empty()) std::printf("  %-22s %s\n", "report", options.reportFile.c_str());
    if (!options.snapshotFile.empty()) std::printf("  %-22s %s\n", "snapshot", options.snapshotFile.c_str());
    if (!options.framesDir.empty()) std::printf("  %-22s %s\n", "frames", options.framesDir.c_str());
    return 0;
}

}  // namespace sizzle::player
