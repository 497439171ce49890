// sizzlewick-devserver: the local game server, general back-end and hot-update file server.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "apps/devserver/devserver.h"

namespace {

const char* kUsage = R"(usage: sizzlewick-devserver [options]

Serves, on 127.0.0.1 only, the game server (http://127.0.0.1:GAME/api/), the general back-end
(http://127.0.0.1:GENERAL/api/...) and the hot-update file server (http://127.0.0.1:FILES/).
Stops on SIGINT or SIGTERM.

  --settings FILE        settings TOML holding AuthKey, general_base_app_key and
                         general_base_secret_key (default assets/settings/dev.toml)
  --data-dir DIR         folder of the SQLite store devserver.db, or :memory:
                         (default devserver-data)
  --game-port N          game server port (default 18630; 0 = any free port)
  --general-port N       general back-end port (default 18631; 0 = any free port)
  --files-port N         hot-update file server port (default 18632; 0 = any free port)
  --files-root DIR       folder served as-is by the file server (default: none, all 404)
  --update-path PATH     hot-update folder under the root, named by upgrade/check
                         (default HotUpdate/1/)
  --upgrade KIND         upgrade/check kind: 0 run, 1 run and record the version,
                         2 forced update, 3 optional update (default 0)
  --upgrade-version N    version number answered by upgrade/check (default 0)
  --upgrade-url URL      "url" answered by upgrade/check (default the hot-update address)
  --check-url URL        "check_url" answered by upgrade/check (default the hot-update address)
  --clock-offset SECS    seconds added to the server clock (default 0)
  --fault RULE           switch a fault on at start; repeatable. RULE is
                         NAME[,times=N][,seconds=S][,endpoint=E][,target=T] with NAME one of
                         @FAULTS@
                         (apps/devserver/README.md says what each answers); times -1
                         (default) = until cleared; target game (default), general or
                         files; endpoint e.g. game/collect, /api/login or
                         HotUpdate/1/files.txt (default every endpoint)
  --no-control           do not serve the /control/... endpoints on the game port
  --control-token TOKEN  the token control requests carry in the header X-Control-Token
                         (default: the settings' devserver_control_token, else a random
                         one, printed at start)
  --open-control         serve the control endpoints without a token
  --timestamp-window S   refuse signed game requests whose timestamp is more than S seconds
                         from the server clock, with code 1003 (default: the settings'
                         devserver_timestamp_window, else 300; 0 = not checked)
  --threads N            worker threads answering whole requests (default 32)
  --connections-per-address N
                         connections one peer address may hold; more are answered 503
                         (default 20000: every local client shares 127.0.0.1)
  --quiet                no request log (by default one line per request on stderr)
  --help                 this text
)";

// The usage text with every fault name in its place, wrapped as the text around it.
std::string Usage() {
    std::string usage = kUsage;
    std::string names, line;
    const std::string indent(25, ' ');
    const size_t width = 80 - indent.size();
    for (const std::string& n : devserver::FaultNames()) {
        std::string item = n + ",";
        if (!line.empty() && line.size() + 1 + item.size() > width) {
            names += line + "\n" + indent;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + item;
    }
    names += line;
    if (!names.empty()) names.pop_back();  // the last comma
    const size_t at = usage.find("@FAULTS@");
    if (at != std::string::npos) usage.replace(at, 8, names);
    return usage;
}

bool ParseInt(const char* text, long long* out) {
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (!text[0] || *end) return false;
    *out = v;
    return true;
}

bool ParseFaultRule(std::string text, devserver::FaultRule* rule) {
    size_t comma = text.find(',');
    std::string name = text.substr(0, comma);
    if (!devserver::ParseFault(name, &rule->fault)) return false;
    while (comma != std::string::npos) {
        size_t next = text.find(',', comma + 1);
        std::string part =
            text.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
        comma = next;
        size_t eq = part.find('=');
        if (eq == std::string::npos) return false;
        std::string key = part.substr(0, eq), value = part.substr(eq + 1);
        long long n = 0;
        if (key == "times" && ParseInt(value.c_str(), &n))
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

}  // namespace

int main(int argc, char** argv) {
    devserver::Options opt;
    opt.settings_path = "assets/settings/dev.toml";
    opt.data_dir = "devserver-data";
    opt.game_port = 18630;
    opt.general_port = 18631;
    opt.files_port = 18632;
    opt.verbose = true;
    opt.timestamp_window = 300;
    std::string controlToken;
    long long timestampWindow = -1;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "sizzlewick-devserver: %s needs a value\n", argv[i]);
                std::exit(2);
            }
            return argv[++i];
        };
        auto number = [&](int* out) {
            const char* v = value();
            long long n = 0;
            if (!ParseInt(v, &n)) {
                std::fprintf(stderr, "sizzlewick-devserver: %s wants an integer, not %s\n", argv[i - 1], v);
                std::exit(2);
            }
            *out = static_cast<int>(n);
        };
        if (a == "--help" || a == "-h") {
            std::fputs(Usage().c_str(), stdout);
            return 0;
        } else if (a == "--settings")
            opt.settings_path = value();
        else if (a == "--data-dir")
            opt.data_dir = value();
        else if (a == "--game-port")
            number(&opt.game_port);
        else if (a == "--general-port")
            number(&opt.general_port);
        else if (a == "--files-port")
            number(&opt.files_port);
        else if (a == "--files-root")
            opt.files_root = value();
        else if (a == "--update-path")
            opt.update_path = value();
        else if (a == "--upgrade")
            number(&opt.upgrade.upgrade);
        else if (a == "--upgrade-version")
            number(&opt.upgrade.version);
        else if (a == "--upgrade-url")
            opt.upgrade.url = value();
        else if (a == "--check-url")
            opt.upgrade.check_url = value();
        else if (a == "--clock-offset") {
            long long n = 0;
            const char* v = value();
            if (!ParseInt(v, &n)) {
                std::fprintf(stderr, "sizzlewick-devserver: --clock-offset wants an integer, not %s\n", v);
                return 2;
            }
            opt.clock_offset = n;
        } else if (a == "--fault") {
            devserver::FaultRule rule;
            const char* v = value();
            if (!ParseFaultRule(v, &rule)) {
                std::fprintf(stderr, "sizzlewick-devserver: bad fault %s (see --help)\n", v);
                return 2;
            }
            opt.faults.push_back(rule);
        } else if (a == "--no-control")
            opt.control = false;
        else if (a == "--control-token") {
            controlToken = value();
            if (controlToken.empty()) {
                std::fprintf(stderr, "sizzlewick-devserver: --control-token wants a non-empty token\n");
                return 2;
            }
        } else if (a == "--open-control")
            opt.open_control = true;
        else if (a == "--timestamp-window") {
            const char* v = value();
            if (!ParseInt(v, &timestampWindow) || timestampWindow < 0) {
                std::fprintf(stderr, "sizzlewick-devserver: --timestamp-window wants seconds, not %s\n", v);
                return 2;
            }
        } else if (a == "--threads") {
            number(&opt.threads);
            if (opt.threads < 1) {
                std::fprintf(stderr, "sizzlewick-devserver: --threads wants 1 or more\n");
                return 2;
            }
        } else if (a == "--connections-per-address") {
            number(&opt.connections_per_address);
            if (opt.connections_per_address < 1) {
                std::fprintf(stderr, "sizzlewick-devserver: --connections-per-address wants 1 or more\n");
                return 2;
            }
        } else if (a == "--quiet")
            opt.verbose = false;
        else {
            std::fprintf(stderr, "sizzlewick-devserver: unknown option %s (see --help)\n", argv[i]);
            return 2;
        }
    }

    // Block the stop signals before the server threads start, so only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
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
        nofile.rlim_cur = nofile.rlim_max;
        setrlimit(RLIMIT_NOFILE, &nofile);
    }
    devserver::Server server(opt);
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "sizzlewick-devserver: %s\n", error.c_str());
        return 1;
    }
    std::printf("game %s\ngeneral %s\nfiles %s\n", server.GameBaseUrl().c_str(),
                server.GeneralBaseUrl().c_str(), server.FilesBaseUrl().c_str());
    if (!server.ControlToken().empty()) std::printf("control token %s\n", server.ControlToken().c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    server.Stop();
    return 0;
}
