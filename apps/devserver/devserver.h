// The local devserver: one object serving, on loopback, the game server ("/api/..."), the
// general back-end ("/api/login", ...) and the hot-update file server, each on its own port.
// Integration tests run it in-process; the binary sizzlewick-devserver wraps the same class.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/devserver/latency.h"
#include "apps/devserver/tuning.h"

namespace devserver {

// Canned misbehaviour that a test can switch on (see README.md for what each one answers).
enum class Fault {
    None,
    Maintenance,     // envelope code 1
    TokenInvalid,    // envelope code 1100
    AccountMissing,  // envelope code 1109
    HtmlPage,        // an HTML page with status 200
    Status500,       // status 500 with a JSON envelope
    EmptyBody,       // status 200 with an empty body
    Stall,           // wait `seconds`, then answer normally
    CloseSocket,     // close the connection without answering
    BadSignature,    // envelope code 1002 (as for a wrong AuthKey)
    BadGateway,      // status 502 with an HTML page
    TruncatedJson,   // status 200, an envelope cut off in the middle
    TopLevelArray,   // status 200, a JSON array instead of an envelope
    NoData,          // status 200, code 0 without "data"
    NoCode,          // status 200, "data" without "code"
    NoTime,          // the real answer with its "time" taken out
    DailyLimit,      // envelope code 1201 (a daily limit reached), the way a refusal of the game looks
};
const char* FaultName(Fault fault);
// The names of every fault a rule can switch on, in declaration order ("none" left out).
std::vector<std::string> FaultNames();
// Accepts the names FaultName gives ("maintenance", "token_invalid", ...); false otherwise.
bool ParseFault(std::string_view name, Fault* fault);

// Which of the three servers a fault applies to.
enum class Target { Game, General, Files };
const char* TargetName(Target target);
bool ParseTarget(std::string_view name, Target* target);

struct FaultRule {
    Fault fault = Fault::None;
    int times = -1;        // answers it still affects; -1 = until cleared
    double seconds = 0;    // Stall only
    std::string endpoint;  // "" = every request of the target; else e.g. "game/collect",
                           // "/api/login" or "HotUpdate/1/files.txt"
    Target target = Target::Game;
};

struct Keys {
    std::string auth_key;            // game server signing key (settings "AuthKey")
    std::string general_app_key;     // settings "general_base_app_key"
    std::string general_secret_key;  // settings "general_base_secret_key"
};
// Reads the three keys from a settings TOML file. False (with a reason) when the file cannot
// be read or a key is missing.
bool LoadKeysFromSettings(const std::string& path, Keys* keys, std::string* error);

// The answer of "upgrade/check".
struct UpgradeAnswer {
    int upgrade = 0;  // 0 run, 1 run and record the version, 2 forced, 3 optional update
    int version = 0;
    std::string url;        // "" = the hot-update address of this server (FilesBaseUrl + update_path)
    std::string check_url;  // "" = the same default
};

struct Options {
    std::string data_dir = ":memory:";  // folder of "devserver.db", or ":memory:"
    int game_port = 0;                  // 0 = pick a free loopback port
    int general_port = 0;
    int files_port = 0;
    std::string settings_path;  // keys are read from here when `keys.auth_key` is empty
    Keys keys;
    std::string files_root;                       // folder served by the file server; "" = nothing served
    std::string update_path = "HotUpdate/1/";     // path of the hot-update folder under the root
    bool verbose = false;                         // one log line per request
    std::function<void(const std::string&)> log;  // where log lines go; default stderr
    int64_t clock_offset = 0;                     // seconds added to the real clock
    // Where the clock's seconds come from instead of the real clock (a client on virtual time
    // runs its server on the same time); called on the serving threads. Empty = the real clock.
    std::function<int64_t()> clock;
    UpgradeAnswer upgrade;
    bool control = true;            // serve "/control/..." on the game port (loopback only)
    std::vector<FaultRule> faults;  // switched on at start
    // Control requests must carry the header "X-Control-Token" with this token ("" = a random one
    // made at start, see ControlToken); with `open_control` they need none.
    std::string control_token;
    bool open_control = false;
    // Signed game requests whose "timestamp" lies more than this many seconds from the server
    // clock are refused with code 1003; 0 = not checked (the program's default is 300).
    int64_t timestamp_window = 0;
    // What one client can hold. Connections are watched all at once and only a whole request
    // takes one of the `threads` worker threads (0 = 32), so idle and slow peers hold sockets, not
    // workers: a connection with no (next) request is closed after `idle_seconds`, a request must
    // arrive whole within `read_seconds` of its first byte (a drip is dropped), and one address
    // holds at most `connections_per_address` connections (more are answered 503 and closed; every
    // local client shares 127.0.0.1, so the default leaves room for a swarm). The idle wait also
    // runs before the first request of a new connection: a client that connects in one frame and
    // sends in a later one (a slow frame of a debug build) must not find it closed.
    int idle_seconds = 5;
    int read_seconds = 2;
    int threads = 32;
    int connections_per_address = 20000;
    economy::Tuning tuning;  // the economy's turnable amounts
};

// A request answered in process by Server::Answer: what the HTTP request would carry.
struct LocalRequest {
    Target target = Target::Game;  // which of the three servers
    std::string method = "GET";
    std::string target_path;  // path and query as sent, "/api/game/collect" or "/HotUpdate/1/files.txt?v=1"
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // The client's clock (game-clock seconds) for this answer; none = the server's own clock.
    std::optional<int64_t> clock;
};

struct LocalResponse {
    int status = 200;
    std::string body;
    std::string content_type;
    bool closed = false;  // the connection would have been closed without an answer
};

// The optional server entries of a settings file: "devserver_control_token" and
// "devserver_timestamp_window". Entries absent from the file are left as they are; false (with a
// reason) when the file cannot be read or an entry has the wrong type.
bool LoadServerSettings(const std::string& path, Options* options, std::string* error);

struct Balances {
    int64_t chips = 0;
    double money = 0;
    int64_t gold = 0;  // "bring_coins"
};

class Server {
public:
    explicit Server(Options options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the store and binds the three ports on 127.0.0.1. False with a reason on failure
    // (no signing key, unreadable settings, store error, port in use).
    bool Start(std::string* error);
    // Stops serving and closes the store; stalled answers are cut short. Safe to call twice.
    void Stop();
    bool Running() const;

    // Serves without sockets: opens the store as Start does but binds no port. The base
    // addresses are then names of their own ("http://game-N.in-process.invalid/api/", ...) and
    // requests reach the same handlers through Answer, from any number of threads at once.
    bool StartInProcess(std::string* error);
    bool InProcess() const;
    // The answer of one request, exactly as the HTTP listener would give it (faults included).
    LocalResponse Answer(const LocalRequest& request);

    int GamePort() const;
    int GeneralPort() const;
    int FilesPort() const;
    std::string GameBaseUrl() const;     // "http://127.0.0.1:P/api/"
    std::string GeneralBaseUrl() const;  // "http://127.0.0.1:P" (paths start with "/api/")
    std::string FilesBaseUrl() const;    // "http://127.0.0.1:P/"
    std::string UpdateUrl() const;       // FilesBaseUrl() + update_path
    // The token control requests must carry ("" while stopped, with open control or none served).
    std::string ControlToken() const;

    // Faults. SetFault replaces an earlier rule of the same target and endpoint.
    void SetFault(Fault fault, int times = -1, double seconds = 0, std::string endpoint = "",
                  Target target = Target::Game);
    void SetFault(const FaultRule& rule);
    void ClearFaults();
    std::vector<FaultRule> Faults() const;

    // Server clock: game-clock seconds (Unix time at UTC+8) plus the offset.
    int64_t Now() const;
    void AdvanceClock(int64_t seconds);
    void SetUpgrade(const UpgradeAnswer& answer);

    // Test accessors. User ids are the decimal texts the login data carries as "user_id".
    std::optional<Balances> GetBalances(const std::string& user_id) const;
    // The data object the game endpoints answer for this user (JSON text), "" when unknown.
    std::string UserState(const std::string& user_id) const;
    std::optional<std::string> UserIdForToken(const std::string& token) const;
    // Requests that reached an endpoint, faulted ones included. Game endpoints are named
    // without "/api/" ("game/collect"), general ones with it ("/api/login"), files by path;
    // requests to any path no server knows (a file not there) all count under "(unknown)".
    int RequestCount(const std::string& endpoint) const;
    // Every endpoint's count, named as RequestCount names them.
    std::map<std::string, int> RequestCounts() const;
    // The server's latency per endpoint (named as RequestCounts names them, plus "control",
    // "invite" and "files" for those routes together) over the whole run: from a request being
    // whole to its answer written (in process: to its answer made). `/control/stats` gives the same.
    std::map<std::string, LatencySummary> Latency() const;
    // General back-end calls stored for a path (JSON text of the parameters as received,
    // "signature" left out); "" when none.
    std::string LastGeneralRecord(const std::string& path) const;
    int GeneralRecordCount(const std::string& path) const;
    // Puts a message in the user's message list; returns its id, or 0 for an unknown user.
    // `items_json` is a JSON array text of {"type": "money"|"chips"|"bring_coins", "amount": n}.
    int64_t AddMessage(const std::string& user_id, const std::string& type, const std::string& text,
                       const std::string& items_json);
    // Gives the account the referral standing of a player whose friends play: `friends` new
    // accounts invited by it (nicknames "好友1", "好友2", ..., active, each with the avatar
    // `avatar_url`), `commission_cents` of commission from each credited to its invite cash and
    // listed in its cash history, and `avatar_url` as its own avatar. False for an unknown user
    // or a negative figure.
    bool GiveReferrals(const std::string& user_id, int friends, int64_t commission_cents,
                       const std::string& avatar_url);
    // Marks the account deleted: its tokens then answer 1109. False for an unknown user.
    bool DeleteAccount(const std::string& user_id);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
