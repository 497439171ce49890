// sizzlewick-devserver: the local game server, general back-end and hot-update file server.
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/devserver/devserver.h"

namespace {

constexpr const char* kAbout =
    "Serves, on 127.0.0.1 only, the game server (http://127.0.0.1:GAME/api/), the general back-end "
    "(http://127.0.0.1:GENERAL/api/...) and the hot-update file server (http://127.0.0.1:FILES/). Stops on "
    "SIGINT or SIGTERM.";

// Succeeds only when the whole text is one number that fits; *out is left alone on failure. The
// empty text needs its own test, because strtoll stops at its end at once and would otherwise pass
// as 0.
bool ParseInt(const std::string& text, long long* out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would reject a good number.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end || errno != 0) return false;
    *out = v;
    return true;
}

// Reads the fault's name up to the first comma, then key=value parts in any order. On false the
// rule may be half filled, so the caller has to drop it, as main does by throwing.
bool ParseFaultRule(std::string text, devserver::FaultRule* rule) {
    size_t comma = text.find(',');
    std::string name = text.substr(0, comma);
    if (!devserver::ParseFault(name, &rule->fault)) return false;
    while (comma != std::string::npos) {
        size_t next = text.find(',', comma + 1);
        // In "NAME,times=2,target=files" the commas are at 4 and 12, so the first part has 12 - 4
        // - 1 = 7 characters, "times=2". A trailing comma gives an empty part, which is refused
        // for want of a "=".
        std::string part =
            text.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
        comma = next;
        size_t eq = part.find('=');
        if (eq == std::string::npos) return false;
        std::string key = part.substr(0, eq), value = part.substr(eq + 1);
        long long n = 0;
        // A times value that is not a number fails this condition, matches none of the later keys
        // and ends at the final return false.
        if (key == "times" && ParseInt(value, &n))
            rule->times = static_cast<int>(n);
        else if (key == "seconds") {
            char* end = nullptr;
            rule->seconds = std::strtod(value.c_str(), &end);
            if (value.empty() || *end) return false;
        } else if (key == "endpoint")
            rule->endpoint = value;
        else if (key == "target") {
            if (!devserver::ParseTarget(value, &rule->target)) return false;
        } else
            return false;
    }
    return true;
}

// Every fault name, comma separated, for the help of --fault.
std::string FaultList() {
    std::string names;
    for (const std::string& n : devserver::FaultNames()) names += (names.empty() ? "" : ", ") + n;
    return names;
}

// A whole-number option of at least `min`, read into `target`.
CLI::Option* Whole(CLI::App& app, const std::string& name, int* target, long long min,
                   const std::string& help) {
    // The callback runs during app.parse, after this function has returned, so it holds copies of
    // name, target and min; what target points to must still exist then. The upper bound of
    // 1000000000 keeps the cast to int from overflowing.
    return app
        .add_option_function<std::string>(
            name,
            [name, target, min](const std::string& v) {
                long long n = 0;
                if (!ParseInt(v, &n) || n < min || n > 1000000000)
                    throw CLI::ValidationError(name, "wants a whole number of " + std::to_string(min) +
                                                         " or more, not \"" + v + "\"");
                *target = static_cast<int>(n);
            },
            help)
        ->type_name("N");
}

}  // namespace

int main(int argc, char** argv) {
    // These defaults are set before the options are bound to the same fields, so an option that is
    // not given leaves its default in place.
    devserver::Options opt;
    opt.settings_path = "assets/settings/dev.toml";
    opt.data_dir = "devserver-data";
    opt.game_port = 18630;
    opt.general_port = 18631;
    opt.files_port = 18632;
    opt.verbose = true;
    opt.timestamp_window = 300;
    // These two are kept out of opt because the settings file is loaded into opt after the command
    // line is parsed, and the flags must still win. -1 stands for "flag not given", since 0 is a
    // valid window that turns the check off.
    std::string controlToken;
    long long timestampWindow = -1;

    CLI::App app{kAbout, "sizzlewick-devserver"};
    app.get_formatter()->column_width(26);
    app.add_option("--settings", opt.settings_path,
                   "settings TOML holding AuthKey, general_base_app_key and general_base_secret_key (default "
                   "assets/settings/dev.toml)")
        ->type_name("FILE");
    app.add_option("--data-dir", opt.data_dir,
                   "folder of the SQLite store devserver.db, or :memory: (default devserver-data)")
        ->type_name("DIR");
    Whole(app, "--game-port", &opt.game_port, 0, "game server port (default 18630; 0 = any free port)");
    Whole(app, "--general-port", &opt.general_port, 0,
          "general back-end port (default 18631; 0 = any free port)");
    Whole(app, "--files-port", &opt.files_port, 0,
          "hot-update file server port (default 18632; 0 = any free port)");
    app.add_option("--files-root", opt.files_root,
                   "folder served as-is by the file server (default: none, all 404)")
        ->type_name("DIR");
    app.add_option("--update-path", opt.update_path,
                   "hot-update folder under the root, named by upgrade/check (default HotUpdate/1/)")
        ->type_name("PATH");
    Whole(app, "--upgrade", &opt.upgrade.upgrade, 0,
          "upgrade/check kind: 0 run, 1 run and record the version, 2 forced update, 3 optional update "
          "(default 0)")
        ->type_name("KIND");
    Whole(app, "--upgrade-version", &opt.upgrade.version, 0,
          "version number answered by upgrade/check (default 0)");
    app.add_option("--upgrade-url", opt.upgrade.url,
                   "\"url\" answered by upgrade/check (default the hot-update address)")
        ->type_name("URL");
    app.add_option("--check-url", opt.upgrade.check_url,
                   "\"check_url\" answered by upgrade/check (default the hot-update address)")
        ->type_name("URL");
    // Not made with Whole, as the offset may be negative to set the clock back.
    app.add_option_function<std::string>(
           "--clock-offset",
           [&opt](const std::string& v) {
               long long n = 0;
               if (!ParseInt(v, &n))
                   throw CLI::ValidationError("--clock-offset", "wants an integer, not \"" + v + "\"");
               opt.clock_offset = n;
           },
           "seconds added to the server clock (default 0)")
        ->type_name("SECS");
    // Each rule is parsed into a fresh FaultRule, so keys given for one do not carry over to the
    // next. The first bad rule ends the start with a usage error.
    app.add_option_function<std::vector<std::string>>(
           "--fault",
           [&opt](const std::vector<std::string>& rules) {
               for (const std::string& v : rules) {
                   devserver::FaultRule rule;
                   if (!ParseFaultRule(v, &rule))
                       throw CLI::ValidationError("--fault", "bad fault \"" + v + "\"");
                   opt.faults.push_back(rule);
               }
           },
           "switch a fault on at start; repeatable. RULE is "
           "NAME[,times=N][,seconds=S][,endpoint=E][,target=T] "
           "with NAME one of " +
               FaultList() +
               " (apps/devserver/README.md says what each answers); times -1 (default) = until cleared; "
               "target "
               "game (default), general or files; endpoint e.g. game/collect, /api/login or "
               "HotUpdate/1/files.txt (default every endpoint)")
        ->type_name("RULE");
    app.add_flag_callback(
        "--no-control", [&opt] { opt.control = false; },
        "do not serve the /control/... endpoints on the game port");
    app.add_option("--control-token", controlToken,
                   "the token control requests carry in the header X-Control-Token (default: the settings' "
                   "devserver_control_token, else a random one, printed at start)")
        ->type_name("TOKEN")
        ->check(CLI::Validator(
            [](std::string& v) { return v.empty() ? std::string("wants a non-empty token") : std::string(); },
            ""));
    app.add_flag("--open-control", opt.open_control, "serve the control endpoints without a token");
    app.add_option_function<std::string>(
           "--timestamp-window",
           [&timestampWindow](const std::string& v) {
               if (!ParseInt(v, &timestampWindow) || timestampWindow < 0)
                   throw CLI::ValidationError("--timestamp-window", "wants seconds, not \"" + v + "\"");
           },
           "refuse signed game requests whose timestamp is more than S seconds from the server clock, with "
           "code "
           "1003 (default: the settings' devserver_timestamp_window, else 300; 0 = not checked)")
        ->type_name("S");
    Whole(app, "--threads", &opt.threads, 1, "worker threads answering whole requests (default 32)");
    Whole(app, "--connections-per-address", &opt.connections_per_address, 1,
          "connections one peer address may hold; more are answered 503 (default 20000: every local client "
          "shares 127.0.0.1)");
    app.add_flag_callback(
        "--quiet", [&opt] { opt.verbose = false; },
        "no request log (by default one line per request on stderr)");
    // CallForHelp derives from ParseError, so its handler must come first, or asking for help
    // would be reported as a mistake. Usage errors exit with 2, and failures to load the settings
    // or start with 1.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "sizzlewick-devserver: %s (see --help)\n", e.what());
        return 2;
    }

    // Block the stop signals before the server threads start, so only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // New threads inherit the signal mask of the thread that creates them, so the mask set here
    // holds for those the server starts as well.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    // Flags win over the settings file, which wins over the defaults.
    std::string settingsError;
    if (!devserver::LoadServerSettings(opt.settings_path, &opt, &settingsError)) {
        std::fprintf(stderr, "sizzlewick-devserver: %s\n", settingsError.c_str());
        return 1;
    }
    if (!controlToken.empty()) opt.control_token = controlToken;
    if (timestampWindow >= 0) opt.timestamp_window = timestampWindow;

    // Every open connection is a descriptor: take the hard limit so a swarm's kept-open
    // connections fit.
    if (rlimit nofile{}; getrlimit(RLIMIT_NOFILE, &nofile) == 0 && nofile.rlim_cur < nofile.rlim_max) {
        // A process may raise its soft limit up to the hard one without privileges. The result is
        // not checked: if the call fails, the server runs on with the old limit.
        nofile.rlim_cur = nofile.rlim_max;
        setrlimit(RLIMIT_NOFILE, &nofile);
    }
    devserver::Server server(opt);
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "sizzlewick-devserver: %s\n", error.c_str());
        return 1;
    }
    // Printed after Start because a port given as 0 becomes a real number only once it is bound.
    std::printf("game %s\ngeneral %s\nfiles %s\n", server.GameBaseUrl().c_str(),
                server.GeneralBaseUrl().c_str(), server.FilesBaseUrl().c_str());
    if (!server.ControlToken().empty()) std::printf("control token %s\n", server.ControlToken().c_str());
    // stdout is fully buffered when it is a pipe or a file, and the process now sleeps in sigwait;
    // without the flush, a program waiting to read the addresses would see nothing.
    std::fflush(stdout);
    int sig = 0;
    // Takes a stop signal as a return value and not in a handler, so Stop runs as ordinary code on
    // the main thread.
    sigwait(&stop, &sig);
    server.Stop();
    return 0;
}
