// HTTP wiring of the devserver: three loopback listeners, fault switches, request log and the
// control endpoints.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "apps/devserver/devserver.h"
#include "apps/devserver/faults.h"
#include "apps/devserver/files.h"
#include "apps/devserver/game_api.h"
#include "apps/devserver/general_api.h"
#include "apps/devserver/http_front.h"
#include "engine/text.h"

namespace devserver {

namespace {
constexpr int64_t kGameClockOffset = 0;  // the game clock is Unix time
// The limit holds for both ways of serving: the listeners receive it as max_body, and Answer
// compares against it itself.
constexpr size_t kMaxBody = 1 << 20;
// Envelope code of a signed request whose timestamp lies outside the server's window.
constexpr int kStaleTimestamp = 1003;
// The general back-end's "status" of a maintenance answer (1 is its success, 0 a refusal).
constexpr int kGeneralMaintenanceStatus = 2;
const char* kControlTokenHeader = "X-Control-Token";
// Requests to paths no server knows are counted together: a stream of made-up paths must not
// grow the counts (and the stats answer) without end.
const char* const kUnknownKey = "(unknown)";
const char* kJson = "application/json; charset=utf-8";
const char* kHtmlFault =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Gateway</title></head>"
    "<body><h1>502 Bad Gateway</h1><p>The upstream server did not answer.</p></body></html>";

// Text that is not valid UTF-8 gets replacement characters. The library's default is to throw,
// which would turn an answer that echoes odd client text into a server error.
std::string Dump(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Query text as sent (httplib decodes its own copy; signatures cover the raw text).
std::string RawQuery(const httplib::Request& req) {
    size_t q = req.target.find('?');
    return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

// Splits without decoding and keeps order and repeated keys, since signatures are checked on this
// list. "a=1&&b&c=x=y" gives (a, 1), (b, empty) and (c, x=y): empty parts are dropped and the
// first "=" alone separates.
ParamList SplitRawQuery(const std::string& q) {
    ParamList out;
    size_t start = 0;
    while (start < q.size()) {
        size_t amp = q.find('&', start);
        std::string part = q.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (!part.empty()) {
            size_t eq = part.find('=');
            if (eq == std::string::npos)
                out.emplace_back(part, "");
            else
                out.emplace_back(part.substr(0, eq), part.substr(eq + 1));
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return out;
}

// Compares in time independent of where the texts differ.
bool SameSecret(const std::string& given, const std::string& secret) {
    // An empty secret matches nothing, so a request without the header cannot pass while no token
    // is set. Lengths are compared first; the loop then reads all characters and gathers the
    // differences in diff.
    if (secret.empty() || given.size() != secret.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < secret.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return diff == 0;
}

// An in-process request: no socket to shut, no loopback peer (control endpoints refuse it).
const char* const kInProcessPeer = "in-process";
// The status of an answer that never came: the connection is cut (in process: `closed`).
constexpr int kClosedStatus = HttpFront::kCutStatus;
// The client clock of the in-process request being answered on this thread.
thread_local const int64_t* t_client_clock = nullptr;

// Compares the peer address as text, including the IPv4-mapped form an IPv6 socket reports for
// 127.0.0.1.
bool IsLoopback(const std::string& addr) {
    return addr == "127.0.0.1" || addr == "::1" || addr == "::ffff:127.0.0.1";
}
}  // namespace

struct Server::Impl {
    Options opt;
    Keys keys;
    std::string control_token;
    Store store;
    std::mutex store_mu;  // one user of the store's connection at a time

    // Read-only connections of the file store, each with its endpoints; a reading request takes
    // a free one (none free: the writer answers it).
    struct Reader {
        Store store;
        std::unique_ptr<GameApi> game;
    };
    static constexpr int kReaders = 8;
    std::vector<std::unique_ptr<Reader>> readers;
    std::mutex readers_mu;
    std::vector<Reader*> free_readers;
    // Gives null at once and does not wait when all readers are busy. The Reader stays owned by
    // `readers`; whoever takes one hands it back through GiveBack, or the pool is one smaller from
    // then on.
    Reader* TakeReader() {
        std::lock_guard lock(readers_mu);
        if (free_readers.empty()) return nullptr;
        Reader* r = free_readers.back();
        free_readers.pop_back();
        return r;
    }
    void GiveBack(Reader* r) {
        std::lock_guard lock(readers_mu);
        free_readers.push_back(r);
    }

    // Writes grouped into transactions: a request that writes queues its work; the first waiting
    // request's thread takes the queue (up to kGroupMax) and runs it in one transaction, each
    // request in a savepoint of its own, then commits once. Every request of the group is
    // answered only after that commit has returned, so an answer given is a commit made.
    struct GroupJob {
        // Points at the function its caller passed to Grouped, and the job itself lives on that
        // caller's stack. Both stay valid because Grouped does not return before done is set.
        const std::function<void()>* run;
        bool done = false;
        bool failed = false;
    };
    static constexpr size_t kGroupMax = 64;
    std::mutex group_mu;
    std::condition_variable group_cv;
    std::vector<GroupJob*> group_queue;
    bool group_leader = false;

    // Runs `work` in a group's transaction; false when that transaction could not be committed
    // (nothing of `work` was kept).
    bool Grouped(const std::function<void()>& work) {
        GroupJob job{&work};
        std::unique_lock lk(group_mu);
        group_queue.push_back(&job);
        // Each waiting thread is either a follower, asleep while someone leads, or becomes the
        // leader itself. A leader takes the front of the queue, which may not reach its own job:
        // with 70 queued, 64 run first, and the loop goes round again for the rest.
        while (!job.done) {
            if (group_leader) {
                group_cv.wait(lk);
                continue;
            }
            // The flag keeps a second leader from starting while the lock is released for
            // RunGroup. Requests arriving meanwhile can still queue, and they form the next group.
            group_leader = true;
            const size_t n = std::min(group_queue.size(), kGroupMax);
            std::vector<GroupJob*> batch(group_queue.begin(), group_queue.begin() + static_cast<long>(n));
            group_queue.erase(group_queue.begin(), group_queue.begin() + static_cast<long>(n));
            lk.unlock();
            RunGroup(batch);
            lk.lock();
            // Set under group_mu and after RunGroup has returned, so a thread that sees done also
            // sees the final value of failed.
            for (GroupJob* j : batch) j->done = true;
            group_leader = false;
            // All must wake: the owners of finished jobs have to return, and one of those still
            // queued has to take over as leader.
            group_cv.notify_all();
        }
        return !job.failed;
    }

    void RunGroup(const std::vector<GroupJob*>& batch) {
        // Held from BEGIN to COMMIT. The control endpoints and the invite page use the same
        // connection under this mutex, and their statements would otherwise land inside the
        // group's transaction.
        std::lock_guard lock(store_mu);
        Db& db = store.db();
        auto begin = [&] {
            try {
                // IMMEDIATE takes SQLite's write lock at the start, so a busy database shows
                // itself here, before any request has run, and not at the first write in the
                // middle of a group.
                db.Exec("BEGIN IMMEDIATE");
                return true;
            } catch (const DbError&) {
                return false;
            }
        };
        bool open = begin();
        size_t first = 0;  // the first request of the open transaction
        for (size_t i = 0; i < batch.size(); ++i) {
            if (!open) {
                // With no transaction open the work is not run at all, as its writes would each be
                // committed on their own, outside the group.
                batch[i]->failed = true;
                continue;
            }
            (*batch[i]->run)();
            // In a batch numbered from 0 to 4, if job 2 ends the transaction, jobs 0 to 2 are
            // marked failed, first becomes 3, and jobs 3 and 4 run in the new transaction.
            if (!db.InTransaction()) {
                // An error ended the whole transaction under this request: the ones before it in
                // this transaction are lost with it, and a new one starts for the rest.
                for (size_t k = first; k <= i; ++k) batch[k]->failed = true;
                open = begin();
                first = i + 1;
            }
        }
        if (!open) return;
        // A failed commit loses the requests from `first` on; those before it were marked when
        // their own transaction ended. ROLLBACK clears what is still open, and its error is
        // ignored because SQLite may have rolled back already.
        try {
            db.Exec("COMMIT");
        } catch (const DbError&) {
            for (size_t k = first; k < batch.size(); ++k) batch[k]->failed = true;
            try {
                db.Exec("ROLLBACK");
            } catch (const DbError&) {
            }
        }
    }
    // The file store's checkpoints, on a thread of their own every kCheckpointEvery: a commit
    // only appends to the WAL, and the copy into the database (with its fsyncs) holds up no
    // group of requests.
    static constexpr std::chrono::milliseconds kCheckpointEvery{100};
    Store checkpoint_store;
    std::thread checkpointer;
    void Checkpoints() {
        std::unique_lock lock(stop_mu);
        // wait_for returns the predicate's value, so a timeout leads to a checkpoint and a stop
        // ends the loop at once. The lock is released during the checkpoint because Stop needs it
        // to set stopping, and stalled requests wait on it too.
        while (!stop_cv.wait_for(lock, kCheckpointEvery, [&] { return stopping; })) {
            lock.unlock();
            checkpoint_store.Checkpoint();
            lock.lock();
        }
    }

    std::unique_ptr<GameApi> game;
    std::unique_ptr<HttpFront> front;
    int ports[3] = {0, 0, 0};
    // Non-empty entries also mark the in-process mode: InProcess looks at the first, and Base
    // prefers them to the ports.
    std::string local_base[3];  // in process: the three base addresses
    FaultTable faults;
    // Atomic because the clock can be moved by a control request or AdvanceClock while other
    // threads read the time.
    std::atomic<int64_t> offset{0};
    mutable std::mutex mu;  // upgrade answer, request counts
    UpgradeAnswer upgrade;
    std::map<std::string, int> counts;
    LatencyTable latency;
    // Envelope codes other than 0 the game server answered by itself (not a fault's canned answer).
    std::map<std::string, std::map<int, int>> refused;
    std::mutex stop_mu;
    std::condition_variable stop_cv;
    bool stopping = false;
    std::atomic<bool> running{false};
    std::mutex log_mu;

    // The base is the client's clock when Answer was given one, else the clock from the options,
    // else system time. The offset is added to whichever was chosen, so advancing by 3600 moves
    // all three an hour ahead.
    int64_t Now() const {
        const int64_t base = t_client_clock ? *t_client_clock
                             : opt.clock    ? opt.clock()
                                            : static_cast<int64_t>(std::time(nullptr));
        return base + kGameClockOffset + offset.load();
    }
    // The address ends in "/", which callers rely on: they append "api/" or "invite/" directly,
    // and GeneralBaseUrl removes that one character.
    std::string Base(int i) const {
        return local_base[i].empty() ? "http://127.0.0.1:" + std::to_string(ports[i]) + "/" : local_base[i];
    }
    std::string UpdateUrl() const { return Base(2) + opt.update_path; }

    void Log(const std::string& line) {
        if (!opt.verbose) return;
        // Held during the callback as well, so opt.log is not entered by two threads at once and
        // lines do not mix. A callback that logged through this server again would block itself.
        std::lock_guard lock(log_mu);
        if (opt.log)
            opt.log(line);
        else
            std::fprintf(stderr, "%s\n", line.c_str());
    }

    void Count(const std::string& endpoint) {
        std::lock_guard lock(mu);
        counts[endpoint] += 1;
    }

    // Waits out a stall; cut short by Stop.
    void Stall(double seconds) {
        // The predicate makes an early wake-up go back to waiting, and a server already stopping
        // does not wait at all. Faults are checked before a request reaches the store, so a stall
        // occupies its own thread and holds up no group.
        std::unique_lock lock(stop_mu);
        stop_cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping; });
    }

    // Applies a fault that answers instead of the server. True when the request is finished.
    bool ApplyFault(const FaultRule& rule, Target target, const httplib::Request&, httplib::Response& res) {
        // Both forms travel with HTTP 200, so the client finds the refusal in the body: "status"
        // and "info" for the general back-end, the error envelope elsewhere.
        auto code_answer = [&](int c, const char* msg) {
            if (target == Target::General)
                res.set_content(Dump(json{{"status", c}, {"info", msg}}), kJson);
            else
                res.set_content(Dump(ErrorEnvelope(c, msg, Now())), kJson);
            res.status = 200;
        };
        // Canned answers are looked up first; a fault that has one does not reach the switch.
        if (auto canned = CannedFaultAnswer(rule.fault, target == Target::General, Now())) {
            res.status = canned->status;
            res.set_content(canned->body, canned->contentType);
            return true;
        }
        switch (rule.fault) {
            case Fault::None:
            // Returning false sends the request on to its normal handling. GameRequest keeps the
            // rule and offers it to ChangedAnswer once the answer exists.
            default:
                return false;
            case Fault::Stall:
                Stall(rule.seconds);
                // After the delay the request is still answered in the usual way, which is why a
                // stall does not count as finished.
                return false;
            case Fault::Maintenance:
                // The general back-end's success status is 1: its maintenance answer needs its own.
                code_answer(target == Target::General ? kGeneralMaintenanceStatus : code::kMaintenance,
                            "maintenance");
                return true;
            case Fault::TokenInvalid:
                code_answer(code::kTokenInvalid, "token invalid");
                return true;
            case Fault::DailyLimit:
                code_answer(code::kDailyLimit, "daily limit reached");
                return true;
            case Fault::AccountMissing:
                code_answer(code::kAccountMissing, "account missing");
                return true;
            case Fault::HtmlPage:
                res.status = 200;
                res.set_content(kHtmlFault, "text/html; charset=utf-8");
                return true;
            case Fault::Status500:
                res.status = 500;
                if (target == Target::General)
                    res.set_content(Dump(json{{"status", 0}, {"info", "internal error"}}), kJson);
                else
                    res.set_content(Dump(ErrorEnvelope(code::kServerError, "internal error", Now())), kJson);
                return true;
            case Fault::EmptyBody:
                res.status = 200;
                res.set_content("", kJson);
                return true;
            case Fault::CloseSocket:
                // The status is a marker and not sent as such: Answer turns it into `closed`, and
                // the listeners' front uses the same constant for a cut connection.
                res.status = kClosedStatus;
                return true;
        }
        return false;
    }

    std::optional<FaultRule> CheckFault(Target target, const std::string& endpoint,
                                        const httplib::Request& req, httplib::Response& res, bool* answered) {
        *answered = false;
        // The rule is returned even when it did not answer the request, so that the caller can
        // still apply it to the finished answer; *answered tells the two cases apart.
        auto rule = faults.Take(target, endpoint);
        if (rule) *answered = ApplyFault(*rule, target, req, res);
        return rule;
    }

    // Works through a fixed order: fault, known endpoint, parameters, signature, timestamp, and
    // then the endpoint itself. Each step that refuses writes its own answer and returns, so
    // nothing reaches Handle unless the signature matched and, where a window is set, the
    // timestamp was within it.
    void GameRequest(const httplib::Request& req, httplib::Response& res) {
        auto t0 = std::chrono::steady_clock::now();
        std::string endpoint = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
        Count(GameApi::Known(endpoint) ? endpoint : kUnknownKey);
        // While a connection cut is switched on, no connection is kept alive: a client that
        // reused one would see nothing of the cut and quietly send the request again.
        if (faults.Has(Target::Game, Fault::CloseSocket)) res.set_header("Connection", "close");
        // Call it after res.status is set, since the line logs that value. A note replaces the
        // code in the line and also keeps the request out of `refused`, so faults do not show up
        // as the server's own refusals.
        auto finish = [&](int c, int64_t user, const char* note) {
            auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
                    .count();
            std::string line = "game " + req.method + " " + endpoint + " " + std::to_string(res.status);
            if (note)
                line += std::string(" ") + note;
            else
                line += " code=" + std::to_string(c);
            if (user) line += " user=" + std::to_string(user);
            line += " " + std::to_string(ms) + "ms";
            Log(line);
            if (!note && c != 0) {
                std::lock_guard lock(mu);
                refused[GameApi::Known(endpoint) ? endpoint : kUnknownKey][c] += 1;
            }
        };
        bool answered = false;
        auto rule = CheckFault(Target::Game, endpoint, req, res, &answered);
        if (answered) {
            std::string note = std::string("fault=") + FaultName(rule->fault);
            finish(0, 0, note.c_str());
            return;
        }
        auto reply_error = [&](int http, int c, const std::string& msg) {
            res.status = http;
            res.set_content(Dump(ErrorEnvelope(c, msg, Now())), kJson);
            finish(c, 0, nullptr);
        };
        if (!GameApi::Known(endpoint)) return reply_error(404, code::kUnknownEndpoint, "unknown endpoint");

        // Parameters: the JSON body of a POST (all values texts), the query of a GET.
        std::vector<ParamList> candidates;
        if (req.method == "POST") {
            // With exceptions switched off, bad JSON comes back as a discarded value and is
            // answered 400 here; otherwise it would surface as a server error.
            json body = json::parse(req.body, nullptr, false);
            if (body.is_discarded() || !body.is_object()) {
                return reply_error(400, code::kBadRequest, "request body is not a JSON object");
            }
            ParamList params;
            // Numbers are taken as their JSON text, so 5 and "5" give the same parameter.
            // Booleans, null, arrays and objects are refused, as there is no text form of them to
            // check a signature against.
            for (auto it = body.begin(); it != body.end(); ++it) {
                const json& v = it.value();
                if (v.is_string())
                    params.emplace_back(it.key(), v.get<std::string>());
                else if (v.is_number())
                    params.emplace_back(it.key(), v.dump());
                else
                    return reply_error(400, code::kBadRequest, "parameter " + it.key() + " is not a text");
            }
            candidates.push_back(std::move(params));
        } else {
            // Values are signed as they were before the client percent-encoded them for the
            // address, so they are checked decoded; a client that sent them unencoded (the values
            // the game sends hold nothing to encode) is checked on the text as sent.
            ParamList raw = SplitRawQuery(RawQuery(req));
            // "name=a%20b" is tried first as "a b" and then as "a%20b". When decoding changes
            // nothing, one candidate is enough.
            ParamList decoded = raw;
            bool differs = false;
            for (auto& [k, v] : decoded) {
                std::string dk = engine::PercentDecode(k), dv = engine::PercentDecode(v);
                differs |= dk != k || dv != v;
                k = std::move(dk);
                v = std::move(dv);
            }
            if (differs) candidates.push_back(std::move(decoded));
            candidates.push_back(std::move(raw));
        }
        // The signature covers the login token that the "authorization" header carries.
        std::string token = req.get_header_value("authorization");
        // Points into candidates, which must not change from here on. The form whose signature
        // matched is also the one handed to the endpoint, so it works with the values that were
        // signed.
        const ParamList* verified = nullptr;
        for (const auto& params : candidates) {
            std::string given;
            for (const auto& [k, v] : params) {
                if (k == "signature") given = v;
            }
            // An empty or absent signature is not compared at all and ends as a mismatch.
            if (!given.empty() && SignatureEquals(given, GameSignature(token, params, keys.auth_key))) {
                verified = &params;
                break;
            }
        }
        if (!verified) {
            res.status = 200;
            res.set_content(Dump(ErrorEnvelope(code::kBadSignature, "signature mismatch", Now())), kJson);
            finish(code::kBadSignature, 0, nullptr);
            return;
        }
        // With a window of 300 and a server time of 1000, stamps from 700 to 1300 pass, both ends
        // included. A stamp that is absent or not a whole number is refused with the same code. A
        // window of 0 skips the check.
        if (opt.timestamp_window > 0) {
            // The signed "timestamp" (game-clock seconds) keeps an old request from being replayed.
            std::optional<int64_t> stamp;
            for (const auto& [k, v] : *verified)
                if (k == "timestamp") stamp = ParseIntegerText(v);
            // Read once, so the time tested and the time in the refusal agree.
            const int64_t now = Now();
            if (!stamp || *stamp < now - opt.timestamp_window || *stamp > now + opt.timestamp_window) {
                res.status = 200;
                res.set_content(Dump(ErrorEnvelope(kStaleTimestamp,
                                                   stamp ? "timestamp outside the server's window of " +
                                                               std::to_string(opt.timestamp_window) + " s"
                                                         : std::string("timestamp missing"),
                                                   now)),
                                kJson);
                finish(kStaleTimestamp, 0, nullptr);
                return;
            }
        }
        GameReply reply;
        bool read = false;
        // A reader answers beside the writing groups. If it reports needs_writer, its reply is
        // dropped and the request is handled again from the start below, where the new reply
        // overwrites it.
        if (GameApi::ReadOnly(endpoint)) {
            if (Reader* r = TakeReader()) {
                reply = r->game->Handle(endpoint, *verified, token, true);
                GiveBack(r);
                read = !reply.needs_writer;
            }
        }
        if (read) {
            // answered by a reader
        } else if (!GameApi::NeedsStore(endpoint)) {
            // Endpoints that do not use the store skip the queue, so they are not held up by a
            // running group.
            reply = game->Handle(endpoint, *verified, token);
        } else if (!Grouped([&] { reply = game->Handle(endpoint, *verified, token); })) {
            // The reply filled in by the work is replaced as a whole: it describes changes that
            // were not kept.
            reply = GameReply{};
            reply.http_status = 500;
            reply.body = ErrorEnvelope(code::kServerError, "store error", Now());
            reply.code = code::kServerError;
        }
        res.status = reply.http_status;
        // A reply may bring its answer as finished text; the JSON body is written out only when
        // that text is empty.
        res.set_content(reply.text.empty() ? Dump(reply.body) : std::move(reply.text), kJson);
        // A rule that did not answer the request in CheckFault, such as one that damages answers,
        // gets its turn on the finished text here.
        if (auto changed = rule ? ChangedAnswer(*rule, res.body) : std::nullopt)
            res.set_content(*changed, kJson);
        finish(reply.code, reply.user_id, reply.repeat ? "repeat code=0" : nullptr);
    }

    void GeneralRequest(const httplib::Request& req, httplib::Response& res) {
        auto t0 = std::chrono::steady_clock::now();
        std::string path = req.path;
        Count(IsGeneralPath(path) ? path : kUnknownKey);
        auto finish = [&](const std::string& note) {
            auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
                    .count();
            Log("general " + req.method + " " + path + " " + std::to_string(res.status) + " " + note + " " +
                std::to_string(ms) + "ms");
        };
        bool answered = false;
        auto rule = CheckFault(Target::General, path, req, res, &answered);
        if (answered) return finish(std::string("fault=") + FaultName(rule->fault));
        if (path.rfind(kGeneralAssetPrefix, 0) == 0 && req.method == "GET") {
            // A file of the served folder, for a signed request only.
            std::optional<std::string> file;
            // A request without a valid signature leaves file empty and gets the same 404 as a
            // missing file, so the answer does not show which of the two it was.
            if (GeneralQuerySigned(keys, RawQuery(req)))
                file = ResolveFile(opt.files_root, path.substr(std::string(kGeneralAssetPrefix).size() - 1));
            std::string content;
            if (file) {
                std::ifstream in(*file, std::ios::binary);
                content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            res.status = file ? 200 : 404;
            res.set_content(file ? content : std::string("not found"),
                            file ? "application/octet-stream" : "text/plain; charset=utf-8");
            return finish(std::to_string(content.size()) + " bytes");
        }
        GeneralReply reply;
        // HandleGeneral uses the shared store, so it runs as a job of a group like the game's
        // writes, and its reply is replaced by an error when the group was not committed.
        if (!Grouped([&] {
                reply = HandleGeneral(store, keys, path, req.method == "POST", req.body, RawQuery(req),
                                      Now() - kGameClockOffset);
            })) {
            reply = GeneralReply{500, R"({"status":0,"info":"store error"})", 0};
        }
        res.status = reply.http_status;
        res.set_content(reply.body, kJson);
        finish("status=" + std::to_string(reply.status));
    }

    void FileRequest(const httplib::Request& req, httplib::Response& res) {
        std::string rel = req.path.size() > 1 ? req.path.substr(1) : std::string();
        bool answered = false;
        auto rule = CheckFault(Target::Files, rel, req, res, &answered);
        // The file is not looked up when a fault has already answered. A rule that matched without
        // answering, such as a stall, still needs it.
        auto file = rule && answered ? std::nullopt : ResolveFile(opt.files_root, req.path);
        // A path is counted under its own name if it exists or a fault rule applied to it. Other
        // paths share one key, so the map cannot be filled with invented names.
        Count(rule || file ? rel : kUnknownKey);
        if (answered) {
            Log("files " + req.method + " " + req.path + " " + std::to_string(res.status) +
                " fault=" + FaultName(rule->fault));
            return;
        }
        std::string content;
        if (file) {
            std::ifstream in(*file, std::ios::binary);
            content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // A file that was found but cannot be opened leaves the stream failed, and is then
            // answered 404 like a missing one.
            if (!in.good() && !in.eof()) file.reset();
        }
        if (!file) {
            res.status = 404;
            res.set_content("not found", "text/plain; charset=utf-8");
        } else {
            res.status = 200;
            res.set_content(content, ContentTypeFor(*file));
        }
        Log("files " + req.method + " " + req.path + " " + std::to_string(res.status) + " " +
            std::to_string(content.size()) + " bytes");
    }

    void ControlRequest(const httplib::Request& req, httplib::Response& res);
    void InviteLanding(const httplib::Request& req, httplib::Response& res);
    bool Open(std::string* why);
    // The name a request's latency is kept under: its endpoint as Count names it, the control,
    // invite and file routes each as one.
    static std::string LatencyKey(Target target, const httplib::Request& req) {
        // Works from the path alone, because latency is also recorded for requests that matched no
        // route and so have no captures to read.
        switch (target) {
            case Target::Game:
                if (req.path.rfind("/api/", 0) == 0) {
                    std::string endpoint = req.path.substr(5);
                    return GameApi::Known(endpoint) ? endpoint : kUnknownKey;
                }
                if (req.path.rfind("/control/", 0) == 0) return "control";
                if (req.path.rfind("/invite/", 0) == 0) return "invite";
                return kUnknownKey;
            case Target::General:
                if (IsGeneralPath(req.path)) return req.path;
                // All asset files share one key, as the table would otherwise gain a histogram for
                // each path asked for.
                if (req.path.rfind(kGeneralAssetPrefix, 0) == 0) return kGeneralAssetPrefix;
                return kUnknownKey;
            case Target::Files:
                return "files";
        }
        return kUnknownKey;
    }
    void Dispatch(Target target, httplib::Request& req, httplib::Response& res);
    // Dispatch with a failure answered as a server error.
    void Serve(Target target, httplib::Request& req, httplib::Response& res) {
        // The last stop for exceptions from a handler. Answer relies on it as well: it restores
        // the thread's client clock after Serve returns.
        try {
            Dispatch(target, req, res);
        } catch (const std::exception&) {
            res.status = 500;
            res.set_content(Dump(ErrorEnvelope(code::kServerError, "internal error", Now())), kJson);
            Log("error " + req.method + " " + req.path + " 500 (exception)");
        }
    }
};

void Server::Impl::InviteLanding(const httplib::Request& req, httplib::Response& res) {
    std::string code = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
    std::string udid = req.has_param("udid") ? req.get_param_value("udid") : std::string();
    bool known;
    {
        // The lock covers the store call and no more; the page is built after it is released. The
        // visit is written outside any group, so it must not run while one has its transaction
        // open.
        std::lock_guard lock(store_mu);
        known = game->RecordInviteVisit(code, udid);
    }
    res.status = known ? 200 : 404;
    res.set_content(
        known ? "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sizzlewick</title></head>"
                "<body><h1>一起来开烧烤店！</h1></body></html>"
              : "<!DOCTYPE html><html><body><h1>404</h1></body></html>",
        "text/html; charset=utf-8");
    Log("game GET /invite " + std::to_string(res.status));
}

// Checks the peer, then the token, then the shape of the body, and only then looks at the name and
// method. A pair that matches no branch falls to the 404 at the end, so a known name with the
// wrong method is reported as unknown too.
void Server::Impl::ControlRequest(const httplib::Request& req, httplib::Response& res) {
    std::string what = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
    auto answer = [&](int status, json body) {
        res.status = status;
        res.set_content(Dump(body), kJson);
        Log("control " + req.method + " " + what + " " + std::to_string(status));
    };
    auto bad = [&](const std::string& why) { answer(400, json{{"ok", false}, {"error", why}}); };
    // Requests given to Answer carry a peer name that is not an address, so they are turned away
    // here.
    if (!IsLoopback(req.remote_addr)) return answer(403, json{{"ok", false}, {"error", "loopback only"}});
    if (!opt.open_control && !SameSecret(req.get_header_value(kControlTokenHeader), control_token))
        return answer(
            403, json{{"ok", false},
                      {"error", std::string("control token required (header ") + kControlTokenHeader + ")"}});
    json body = json::object();
    if (req.method == "POST") {
        // An empty POST body counts as {}, so an endpoint whose values all have defaults can be
        // called without one.
        body = json::parse(req.body.empty() ? std::string("{}") : req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) return bad("body is not a JSON object");
    }
    // Three outcomes: an absent key gives the fallback, an integer gives its value, and anything
    // else gives nothing, which the callers turn into a 400.
    auto get_int = [&](const char* key, int64_t fallback) -> std::optional<int64_t> {
        if (!body.contains(key)) return fallback;
        return ParseInteger(body[key]);
    };
    // An absent key and a value that is not text both come back empty; a branch that must tell
    // them apart checks the type itself, as "account" does.
    auto get_text = [&](const char* key) -> std::string {
        return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : std::string();
    };
    // The id comes from the query on a GET and from the body on a POST. Absent and malformed ids
    // look the same to the caller.
    auto user_of = [&]() -> std::optional<int64_t> {
        if (req.method == "GET") {
            return req.has_param("user_id") ? ParseIntegerText(req.get_param_value("user_id")) : std::nullopt;
        }
        return body.contains("user_id") ? ParseInteger(body["user_id"]) : std::nullopt;
    };
    if (what == "fault" && req.method == "POST") {
        std::string name = get_text("fault");
        Fault fault;
        if (!ParseFault(name, &fault)) return bad("unknown fault " + name);
        // Fault::None clears all rules of all targets; the other fields of the request are not
        // read.
        if (fault == Fault::None) {
            faults.Clear();
            return answer(200, json{{"ok", true}});
        }
        FaultRule rule;
        rule.fault = fault;
        auto times = get_int("times", -1);
        if (!times) return bad("times must be an integer");
        rule.times = static_cast<int>(*times);
        if (body.contains("seconds")) {
            if (!body["seconds"].is_number()) return bad("seconds must be a number");
            rule.seconds = body["seconds"].get<double>();
        }
        rule.endpoint = get_text("endpoint");
        std::string target = get_text("target");
        // Without a target the rule keeps FaultRule's own default.
        if (!target.empty() && !ParseTarget(target, &rule.target)) return bad("unknown target " + target);
        faults.Set(rule);
        return answer(200, json{{"ok", true}});
    }
    if (what == "clock" && req.method == "POST") {
        auto advance = get_int("advance", 0);
        if (!advance) return bad("advance must be an integer");
        // Advances add up: 60 sent twice moves the clock by 120 seconds, and a negative value
        // moves it back. The answer's time already includes the change.
        offset += *advance;
        return answer(200, json{{"ok", true}, {"now", Now()}});
    }
    if (what == "upgrade" && req.method == "POST") {
        auto kind = get_int("upgrade", 0);
        auto version = get_int("version", 0);
        if (!kind || !version) return bad("upgrade and version must be integers");
        UpgradeAnswer a{static_cast<int>(*kind), static_cast<int>(*version), get_text("url"),
                        get_text("check_url")};
        std::lock_guard lock(mu);
        upgrade = a;
        return answer(200, json{{"ok", true}});
    }
    if (what == "message" && req.method == "POST") {
        auto user = user_of();
        if (!user) return bad("user_id must be an integer");
        json items = body.contains("items") ? body["items"] : json::array();
        if (!items.is_array()) return bad("items must be an array");
        if (!MessageItemsValid(items)) return bad("each item must be an object whose \"type\" is a text");
        // Held until the answer is made, because LastInsertId is a property of the connection and
        // another thread's insert would change it.
        std::lock_guard lock(store_mu);
        if (!game->FindUser(*user)) return bad("unknown user");
        Stmt(store.db().handle(), "INSERT INTO messages (user_id, type, text, items) VALUES (?, ?, ?, ?)")
            .Bind(1, *user)
            .Bind(2, get_text("type"))
            .Bind(3, get_text("text"))
            .Bind(4, Dump(items))
            .Run();
        return answer(200, json{{"ok", true}, {"id", store.db().LastInsertId()}});
    }
    if (what == "delete_account" && req.method == "POST") {
        auto user = user_of();
        if (!user) return bad("user_id must be an integer");
        std::lock_guard lock(store_mu);
        // The account is marked and its row stays. The number of changed rows, read under the same
        // lock, tells whether the id existed.
        Stmt(store.db().handle(), "UPDATE users SET deleted = 1 WHERE id = ?").Bind(1, *user).Run();
        if (store.db().Changes() == 0) return bad("unknown user");
        return answer(200, json{{"ok", true}});
    }
    if (what == "account" && req.method == "POST") {
        auto user = user_of();
        if (!user) return bad("user_id must be an integer");
        auto commission = get_int("commission_cents", 0);
        auto friends = get_int("friends", 0);
        if (!commission || !friends) return bad("commission_cents and friends must be integers");
        for (const char* key : {"avatar", "nickname"})
            if (body.contains(key) && !body[key].is_string())
                return bad(std::string(key) + " must be a text");
        // The clamp protects the cast to int: 4294967297 friends would otherwise wrap to 1 and be
        // accepted. Values out of range become -1 or one above the maximum, which GiveAccount
        // still refuses with its own message.
        GameApi::AccountGift gift{
            *user, *commission,
            static_cast<int>(std::clamp<int64_t>(*friends, -1, GameApi::kMaxGiftFriends + 1)),
            get_text("avatar"), get_text("nickname")};
        // GiveAccount opens a transaction of its own on the shared connection, so it needs the
        // mutex and cannot be run as a job of Grouped, where one is open already.
        std::lock_guard lock(store_mu);
        std::optional<std::string> refused;
        try {
            refused = game->GiveAccount(gift);
        } catch (const DbError& e) {
            return answer(500, json{{"ok", false}, {"error", "store error"}});
        }
        if (refused) return bad(*refused);
        // Read again after the gift, so the answer shows the new balance. The lock is still held,
        // which keeps other users of this connection from changing the account in between.
        auto u = game->FindUser(*user);
        return answer(200, json{{"ok", true}, {"data", game->UserData(*u)}});
    }
    if (what == "user" && req.method == "GET") {
        auto user = user_of();
        if (!user) return bad("user_id must be an integer");
        std::lock_guard lock(store_mu);
        auto u = game->FindUser(*user);
        if (!u) return bad("unknown user");
        return answer(200, json{{"ok", true}, {"data", game->UserData(*u)}});
    }
    if (what == "stats" && req.method == "GET") {
        json counts_json = json::object(), refused_json = json::object();
        {
            // Counts and refusals are copied together under the lock, while faults and latency are
            // read later under their own. Under load the parts of one answer can therefore be a
            // few requests apart.
            std::lock_guard lock(mu);
            for (const auto& [k, v] : counts) counts_json[k] = v;
            for (const auto& [k, codes] : refused)
                for (const auto& [c, n] : codes) refused_json[k][std::to_string(c)] = n;
        }
        json rules = json::array();
        for (const auto& r : faults.Rules()) {
            rules.push_back(json{{"fault", FaultName(r.fault)},
                                 {"times", r.times},
                                 {"seconds", r.seconds},
                                 {"endpoint", r.endpoint},
                                 {"target", TargetName(r.target)}});
        }
        // Milliseconds from a request being whole to its answer written, over the whole run.
        auto summary = [](const LatencySummary& l) {
            return json{{"count", l.count}, {"p50_ms", l.p50_ms}, {"p99_ms", l.p99_ms}, {"max_ms", l.max_ms}};
        };
        json latency_json = json::object();
        for (const auto& [k, l] : latency.Summaries()) latency_json[k] = summary(l);
        return answer(200, json{{"ok", true},
                                {"now", Now()},
                                {"requests", counts_json},
                                {"refused", refused_json},
                                {"latency", latency_json},
                                {"latency_all", summary(latency.Overall())},
                                {"faults", rules}});
    }
    answer(404, json{{"ok", false}, {"error", "unknown control " + what}});
}

// Keys, store and endpoints: what both ways of serving need before the first request.
bool Server::Impl::Open(std::string* why) {
    // The settings file is read when the options bring no auth_key; keys given in the options are
    // used as they are. Either way all three must be present before the store is opened.
    keys = opt.keys;
    if (keys.auth_key.empty() && !opt.settings_path.empty()) {
        if (!LoadKeysFromSettings(opt.settings_path, &keys, why)) return false;
    }
    if (keys.auth_key.empty() || keys.general_app_key.empty() || keys.general_secret_key.empty()) {
        *why = "no keys: give a settings file or all three keys";
        return false;
    }
    if (!store.Open(opt.data_dir, why)) return false;
    // Cleared first because Open runs again on a restart. The token stays empty when control is
    // off or open to all; with neither a flag nor a setting, each start draws a new random one.
    control_token.clear();
    if (opt.control && !opt.open_control)
        control_token = opt.control_token.empty() ? RandomHex(16) : opt.control_token;
    GameApi::Hooks hooks{[this] { return Now(); }, [this] { return Base(0) + "invite/"; },
                         [this] {
                             // The hook takes mu itself, so it must not be called by code that
                             // already holds it. Empty addresses are filled in on the copy,
                             // leaving the stored answer free to follow a later change of ports.
                             std::lock_guard lock(mu);
                             UpgradeAnswer a = upgrade;
                             if (a.url.empty()) a.url = UpdateUrl();
                             if (a.check_url.empty()) a.check_url = UpdateUrl();
                             return a;
                         },
                         opt.tuning,
                         // A request is accepted while its timestamp lies within the window
                         // of the server clock, so for up to twice the window after it was
                         // first applied; unchecked timestamps are remembered for a day.
                         opt.timestamp_window > 0 ? 2 * opt.timestamp_window : 86400};
    game = std::make_unique<GameApi>(store, hooks);
    // The file store's readers: requests that only read an account are answered on them, beside
    // the grouped writes (an in-memory store is one connection's own).
    readers.clear();
    // The free list holds plain pointers into `readers`, so the two are emptied and filled
    // together. Each Reader is allocated on its own, and its address stays the same while the
    // vector grows.
    free_readers.clear();
    if (opt.data_dir != ":memory:") {
        for (int i = 0; i < kReaders; ++i) {
            auto r = std::make_unique<Reader>();
            if (!r->store.OpenReader(opt.data_dir, why)) return false;
            r->game = std::make_unique<GameApi>(r->store, hooks);
            free_readers.push_back(r.get());
            readers.push_back(std::move(r));
        }
    }
    {
        // Must come before the checkpointer starts: after an earlier Stop the flag is still set,
        // and the thread would end at once.
        std::lock_guard lock(stop_mu);
        stopping = false;
    }
    if (opt.data_dir != ":memory:") {
        // A failure here, as with a reader above, returns with the store already open. Both start
        // functions answer a false result by calling Stop, which closes it.
        if (!checkpoint_store.OpenCheckpointer(opt.data_dir, why)) return false;
        checkpointer = std::thread([this] { Checkpoints(); });
    }
    return true;
}

// Opens nothing: it copies into Impl the values that can change while the server runs, namely
// offset, upgrade answer and faults. Faults given in the options are thus in force for the first
// request.
Server::Server(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->opt = std::move(options);
    impl_->offset = impl_->opt.clock_offset;
    impl_->upgrade = impl_->opt.upgrade;
    for (const auto& r : impl_->opt.faults) impl_->faults.Set(r);
}

// Stop also works on a server that was not started or has stopped already, so no state is checked
// here.
Server::~Server() {
    Stop();
}

bool Server::Start(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        Stop();
        return false;
    };
    Impl& m = *impl_;
    if (m.running) return fail("already running");
    // Undoes an earlier in-process start; with these texts left in place, Base would go on giving
    // the invented addresses instead of the ports.
    for (auto& b : m.local_base) b.clear();
    std::string why;
    if (!m.Open(&why)) return fail(why);
    // A client that hangs up mid-answer must not kill the process (httplib writes with plain
    // send). A handler someone else installed is left alone.
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
    int wanted[3] = {m.opt.game_port, m.opt.general_port, m.opt.files_port};
    const char* names[3] = {"game", "general", "files"};
    FrontLimits limits;
    limits.idle_seconds = m.opt.idle_seconds;
    limits.request_seconds = m.opt.read_seconds;
    limits.per_address = m.opt.connections_per_address;
    limits.workers = m.opt.threads > 0 ? m.opt.threads : 32;
    limits.max_body = kMaxBody;
    m.front = std::make_unique<HttpFront>(
        limits,
        [&m](int listener, httplib::Request& req, httplib::Response& res) {
            // The listener's index is cast to Target, so the listeners must be opened in the order
            // of that enum's values, as the loop below does.
            m.Serve(static_cast<Target>(listener), req, res);
        },
        [&m](int listener, const httplib::Request& req, const httplib::Response&,
             std::chrono::steady_clock::duration took) {
            m.latency.Record(Impl::LatencyKey(static_cast<Target>(listener), req),
                             std::chrono::duration_cast<std::chrono::microseconds>(took).count());
        });
    for (int i = 0; i < 3; ++i) {
        std::string why;
        // Keeps the port really bound, which differs from the one wanted when that is 0. The base
        // addresses are built from it.
        m.ports[i] = m.front->Listen(wanted[i], &why);
        if (m.ports[i] <= 0) {
            return fail(wanted[i] == 0 ? std::string("cannot bind a loopback port for the ") + names[i] +
                                             " server: " + why
                                       : std::string("cannot bind 127.0.0.1:") + std::to_string(wanted[i]) +
                                             " for the " + names[i] + " server (in use?): " + why);
        }
    }
    // Comes after all three ports are bound, so a port in use is reported before the front is
    // started.
    m.front->Start();
    m.running = true;
    m.Log("devserver: game " + m.Base(0) + "api/  general " + m.Base(1) + "  files " + m.Base(2) + "  data " +
          m.opt.data_dir);
    return true;
}

// The order matters. Setting stopping wakes stalled requests and the checkpointer, without which
// the next steps would have to wait for them. The front then stops while the store is still open
// for requests being answered. The checkpointer is joined before its connection closes, and the
// endpoints go before the stores they were given.
void Server::Stop() {
    Impl& m = *impl_;
    {
        std::lock_guard lock(m.stop_mu);
        // Set under stop_mu so that a waiter which has just tested the flag cannot miss the
        // notification that follows.
        m.stopping = true;
    }
    m.stop_cv.notify_all();
    if (m.front) m.front->Stop();
    m.front.reset();
    if (m.checkpointer.joinable()) m.checkpointer.join();
    m.checkpoint_store.Close();
    m.game.reset();
    // Dropped before the readers they point to.
    m.free_readers.clear();
    m.readers.clear();
    m.store.Close();
    m.running = false;
}

bool Server::Running() const {
    return impl_->running;
}
int Server::GamePort() const {
    return impl_->ports[0];
}
int Server::GeneralPort() const {
    return impl_->ports[1];
}
int Server::FilesPort() const {
    return impl_->ports[2];
}
std::string Server::GameBaseUrl() const {
    return impl_->Base(0) + "api/";
}
std::string Server::GeneralBaseUrl() const {
    std::string b = impl_->Base(1);
    // Removes the final "/" from Base, so this address, unlike the other two, ends without one and
    // paths such as "/api/..." can be appended.
    b.pop_back();
    return b;
}
std::string Server::FilesBaseUrl() const {
    return impl_->Base(2);
}
std::string Server::UpdateUrl() const {
    return impl_->UpdateUrl();
}
std::string Server::ControlToken() const {
    // Empty as well while the server runs without control or with control open, since Open sets no
    // token then.
    return impl_->running ? impl_->control_token : std::string();
}

void Server::SetFault(Fault fault, int times, double seconds, std::string endpoint, Target target) {
    FaultRule r;
    r.fault = fault;
    r.times = times;
    r.seconds = seconds;
    r.endpoint = std::move(endpoint);
    r.target = target;
    impl_->faults.Set(r);
}
void Server::SetFault(const FaultRule& rule) {
    impl_->faults.Set(rule);
}
void Server::ClearFaults() {
    impl_->faults.Clear();
}
std::vector<FaultRule> Server::Faults() const {
    return impl_->faults.Rules();
}

int64_t Server::Now() const {
    return impl_->Now();
}
void Server::AdvanceClock(int64_t seconds) {
    impl_->offset += seconds;
}
void Server::SetUpgrade(const UpgradeAnswer& answer) {
    std::lock_guard lock(impl_->mu);
    impl_->upgrade = answer;
}

// Nothing is returned for an id that is not a number, for a server that has not been started, and
// for an unknown user; the caller cannot tell which it was.
std::optional<Balances> Server::GetBalances(const std::string& user_id) const {
    auto id = ParseIntegerText(user_id);
    if (!id || !impl_->game) return std::nullopt;
    std::lock_guard lock(impl_->store_mu);
    auto u = impl_->game->FindUser(*id);
    if (!u) return std::nullopt;
    return Balances{u->chips, static_cast<double>(u->money), u->gold};
}

// The same JSON the control endpoint "user" puts under "data", as text, or an empty text where
// GetBalances would return nothing.
std::string Server::UserState(const std::string& user_id) const {
    auto id = ParseIntegerText(user_id);
    if (!id || !impl_->game) return "";
    std::lock_guard lock(impl_->store_mu);
    auto u = impl_->game->FindUser(*id);
    return u ? Dump(impl_->game->UserData(*u)) : "";
}

std::optional<std::string> Server::UserIdForToken(const std::string& token) const {
    if (!impl_->game || token.empty()) return std::nullopt;
    std::lock_guard lock(impl_->store_mu);
    // The store looks tokens up by their SHA-256 hex, so the plain token is hashed first.
    auto id = impl_->store.UserByToken(Sha256Hex(token));
    if (!id) return std::nullopt;
    return std::to_string(*id);
}

std::map<std::string, int> Server::RequestCounts() const {
    std::lock_guard lock(impl_->mu);
    return impl_->counts;
}

std::map<std::string, LatencySummary> Server::Latency() const {
    return impl_->latency.Summaries();
}

int Server::RequestCount(const std::string& endpoint) const {
    std::lock_guard lock(impl_->mu);
    // find adds no entry for an endpoint that was not asked for yet. Requests to paths no server
    // knows are counted under "(unknown)" and not under their own names.
    auto it = impl_->counts.find(endpoint);
    return it == impl_->counts.end() ? 0 : it->second;
}

std::string Server::LastGeneralRecord(const std::string& path) const {
    if (!impl_->store.db().IsOpen()) return "";
    std::lock_guard lock(impl_->store_mu);
    // The highest id is the newest record. An empty text stands for "no record" and for a closed
    // store alike.
    Stmt s(impl_->store.db().handle(),
           "SELECT params FROM general_records WHERE path = ? ORDER BY id DESC LIMIT 1");
    s.Bind(1, path);
    return s.Step() ? s.Text(0) : "";
}

int Server::GeneralRecordCount(const std::string& path) const {
    if (!impl_->store.db().IsOpen()) return 0;
    std::lock_guard lock(impl_->store_mu);
    Stmt s(impl_->store.db().handle(), "SELECT COUNT(*) FROM general_records WHERE path = ?");
    s.Bind(1, path);
    return s.Step() ? static_cast<int>(s.Int(0)) : 0;
}

// Returns the new message's id, or 0 when the id, the items, the user or the store refuses it. The
// items are checked before the lock is taken, so a bad text costs the store nothing.
int64_t Server::AddMessage(const std::string& user_id, const std::string& type, const std::string& text,
                           const std::string& items_json) {
    auto id = ParseIntegerText(user_id);
    if (!id || !impl_->game) return 0;
    // An empty text stands for no items and is read as an empty array; text that is not JSON comes
    // back discarded and is refused on the next line.
    json items = json::parse(items_json.empty() ? std::string("[]") : items_json, nullptr, false);
    if (items.is_discarded() || !MessageItemsValid(items)) return 0;
    std::lock_guard lock(impl_->store_mu);
    try {
        if (!impl_->game->FindUser(*id)) return 0;
        Stmt(impl_->store.db().handle(),
             "INSERT INTO messages (user_id, type, text, items) VALUES (?, ?, ?, ?)")
            .Bind(1, *id)
            .Bind(2, type)
            .Bind(3, text)
            .Bind(4, Dump(items))
            .Run();
        return impl_->store.db().LastInsertId();
    } catch (const DbError&) {
        return 0;
    }
}

// Makes friend accounts with commission already earned. commission_cents is the amount for each
// friend, where GiveAccount takes one sum for all of them.
bool Server::GiveReferrals(const std::string& user_id, int friends, int64_t commission_cents,
                           const std::string& avatar_url) {
    auto id = ParseIntegerText(user_id);
    if (!id || !impl_->game || friends < 0 || commission_cents < 0) return false;
    std::lock_guard lock(impl_->store_mu);
    try {
        auto owner = impl_->game->FindUser(*id);
        if (!owner) return false;
        Db& db = impl_->store.db();
        const int64_t now = impl_->Now();
        const std::string at = UtcText(now);
        // Set even when avatar_url is empty, which clears the picture; GiveAccount leaves it alone
        // in that case.
        owner->headimgurl = avatar_url;
        impl_->store.SaveUser(*owner);
        for (int i = 1; i <= friends; ++i) {
            User f;
            f.nickname = "好友" + std::to_string(i);
            f.headimgurl = avatar_url;
            f.invited_by = *id;
            f.created_at = now;
            f.last_income_timestamp = now;
            f = impl_->store.CreateUser(std::move(f), Sha256Hex("referral:" + user_id + ":" + RandomHex(8)));
            Stmt(db.handle(),
                 "INSERT INTO invites (invitee_id, inviter_id, created_at, active, reward_cents) VALUES (?, "
                 "?, ?, "
                 "1, ?)")
                .Bind(1, f.id)
                .Bind(2, *id)
                .Bind(3, at)
                .Bind(4, commission_cents)
                .Run();
            Stmt(db.handle(),
                 "INSERT INTO cash_history (user_id, type, guest, amount_cents, day, created_at) VALUES (?, "
                 "'commission', ?, ?, ?, ?)")
                .Bind(1, *id)
                .Bind(2, std::to_string(f.id))
                .Bind(3, commission_cents)
                .Bind(4, economy::DayIndex(now))
                .Bind(5, at)
                .Run();
        }
        // The balance gets the sum of the history rows just written: 3 friends at 50 cents make
        // three rows of 50 and add 150.
        Stmt(db.handle(), "UPDATE users SET invite_cash_cents = invite_cash_cents + ? WHERE id = ?")
            .Bind(1, commission_cents * friends)
            .Bind(2, *id)
            .Run();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// Marks the account as the control endpoint does. False means a malformed id, a server not
// started, or no such row.
bool Server::DeleteAccount(const std::string& user_id) {
    auto id = ParseIntegerText(user_id);
    if (!id || !impl_->game) return false;
    std::lock_guard lock(impl_->store_mu);
    Stmt(impl_->store.db().handle(), "UPDATE users SET deleted = 1 WHERE id = ?").Bind(1, *id).Run();
    return impl_->store.db().Changes() > 0;
}

}  // namespace devserver

// ------------------------------------------------------------------ in process

namespace devserver {

namespace {
std::atomic<int> g_in_process_servers{0};  // numbers the in-process base addresses

std::string Upper(std::string s) {
    // toupper is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast to unsigned char.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

// The routes of SetupRoutes, matched as httplib matches them (the whole decoded path).
void Server::Impl::Dispatch(Target target, httplib::Request& req, httplib::Response& res) {
    // Compiled once and then only read, so the worker threads can share them. The whole path must
    // match: "/invite/a/b" fits no route, as the code may not contain a slash.
    static const std::regex kApi("/api/(.*)"), kInvite("/invite/([^/]+)"), kControl("/control/(.*)"),
        kFile("/(.*)");
    const bool get = req.method == "GET", post = req.method == "POST";
    // The captures end up in req.matches, where the handlers read the endpoint or code. They refer
    // to the characters of req.path, which must stay unchanged afterwards.
    auto match = [&](const std::regex& re) { return std::regex_match(req.path, req.matches, re); };
    switch (target) {
        case Target::Game:
            if ((get || post) && match(kApi)) return GameRequest(req, res);
            if (get && match(kInvite)) return InviteLanding(req, res);
            // With control switched off the path falls through to the plain 404, like one that
            // does not exist.
            if (opt.control && (get || post) && match(kControl)) return ControlRequest(req, res);
            break;
        case Target::General:
            if ((get || post) && match(kApi)) return GeneralRequest(req, res);
            break;
        case Target::Files:
            if (get && match(kFile)) return FileRequest(req, res);
            break;
    }
    // Reached when no route fits. No handler ran, so the request appears in no count; its latency
    // is still recorded by the caller.
    res.status = 404;
}

// Opens the same store and endpoints as Start but no sockets; requests then come in through
// Answer. The addresses lie under "invalid", a top-level name reserved never to resolve, so using
// one with a real HTTP client fails and does not reach some other server.
bool Server::StartInProcess(std::string* error) {
    Impl& m = *impl_;
    if (m.running) {
        if (error) *error = "already running";
        return false;
    }
    const std::string n = std::to_string(++g_in_process_servers);
    const char* names[3] = {"game", "general", "files"};
    for (int i = 0; i < 3; ++i)
        m.local_base[i] = std::string("http://") + names[i] + "-" + n + ".in-process.invalid/";
    std::string why;
    if (!m.Open(&why)) {
        if (error) *error = why;
        Stop();
        return false;
    }
    m.running = true;
    m.Log("devserver: in process, game " + m.Base(0) + "api/  general " + m.Base(1) + "  files " + m.Base(2) +
          "  data " + m.opt.data_dir);
    return true;
}

bool Server::InProcess() const {
    return !impl_->local_base[0].empty();
}

// Builds the request httplib would have parsed from the wire and runs it through Serve on the
// caller's thread, so routing, faults and signatures behave as they do over HTTP. A server not
// started in process answers `closed`.
LocalResponse Server::Answer(const LocalRequest& in) {
    Impl& m = *impl_;
    LocalResponse out;
    if (!m.running || !InProcess()) {
        out.closed = true;
        return out;
    }
    httplib::Request req;
    httplib::Response res;
    req.method = Upper(in.method);
    req.target = in.target_path;
    const size_t q = req.target.find('?');
    // The path is decoded for routing, with "+" left as it is, while req.target keeps the text as
    // sent, which the signature checks read through RawQuery.
    req.path = httplib::detail::decode_url(req.target.substr(0, q), false);
    if (q != std::string::npos) httplib::detail::parse_query_text(req.target.substr(q + 1), req.params);
    req.body = in.body;
    for (const auto& [k, v] : in.headers) req.headers.emplace(k, v);
    req.remote_addr = kInProcessPeer;
    if (in.body.size() > kMaxBody) {
        res.status = 413;
    } else {
        // The earlier pointer is put back afterwards, so an Answer made from within another on the
        // same thread does not lose the outer request's clock. The new one points into `in`, which
        // outlives the call to Serve.
        const int64_t* before = t_client_clock;
        t_client_clock = in.clock ? &*in.clock : nullptr;
        const auto t0 = std::chrono::steady_clock::now();
        m.Serve(in.target, req, res);
        // A cut connection is left out of the latency, as no answer was written.
        if (res.status != kClosedStatus)
            m.latency.Record(
                Impl::LatencyKey(in.target, req),
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
                    .count());
        t_client_clock = before;
    }
    if (res.status == kClosedStatus) {
        out.closed = true;
        return out;
    }
    // httplib starts a response at status -1; a handler that set none is taken to have succeeded.
    out.status = res.status < 0 ? 200 : res.status;
    out.body = std::move(res.body);
    out.content_type = res.get_header_value("Content-Type");
    return out;
}

}  // namespace devserver
