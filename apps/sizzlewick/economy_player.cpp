#include "apps/sizzlewick/economy_player.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>

#include "apps/sizzlewick/autoplay.h"
#include "apps/sizzlewick/embedded_server.h"
#include "apps/sizzlewick/session.h"
#include "base/json_tool.h"
#include "engine/web.h"
#include "engine/world.h"
#include "net/http_api_manager.h"
#include "platform/simulated_phone.h"

namespace sizzle::player {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
// Purchases a player makes at most at the end of one session.
constexpr int kMaxPurchases = 40;
// Game seconds a purchase may wait for its answer.
constexpr double kPurchaseWait = 5;
// Device seconds a session may go on after its planned end for a video and the answers in flight.
constexpr double kSettleSeconds = 60;

// Scrambles the bits so that neighbouring inputs, such as consecutive player numbers, give very
// different outputs. The arithmetic is unsigned and is meant to wrap. Each step can be undone, so
// two different inputs never give the same result.
uint64_t Mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

struct PlannedSession {
    int64_t start = 0;  // Unix seconds
    double minutes = 0;
};

// The player's days: sessions at random times of the waking hours, never overlapping.
std::vector<PlannedSession> PlanSessions(const PlayerModel& m, int days, std::mt19937_64& rng) {
    std::vector<PlannedSession> plan;
    // All draws come from the one generator in a fixed sequence, so adding or removing a draw
    // changes every later one for the same seed.
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    for (int d = 0; d < days; ++d) {
        const int n =
            std::max(1, static_cast<int>(std::lround(uniform(m.sessionsPerDay - 2, m.sessionsPerDay + 2))));
        std::vector<double> hours(n);
        for (double& h : hours) h = uniform(m.dayStarts, m.dayEnds);
        // The overlap check below looks only at the last planned session, so the hours have to be
        // ascending.
        std::sort(hours.begin(), hours.end());
        for (double h : hours) {
            PlannedSession s;
            // h is a fractional hour of the day: 9.5 becomes 34200 seconds after midnight of day
            // d.
            s.start = kEconomyDayOne + d * kDay + static_cast<int64_t>(h * kHour);
            s.minutes = std::max(0.5, m.sessionMinutes * uniform(0.5, 1.5));
            if (!plan.empty()) {
                // Leaves two minutes between sessions: one that starts at second 1000 and lasts 5
                // minutes lets the next start at 1000 + 300 + 120 = 1420 at the earliest. The last
                // session may belong to the day before.
                const int64_t free = plan.back().start + static_cast<int64_t>(plan.back().minutes * 60) + 120;
                s.start = std::max(s.start, free);
            }
            // A session that would not end before the run does is dropped, so the plan can come
            // out empty; Run handles that case.
            if (s.start + static_cast<int64_t>(s.minutes * 60) < kEconomyDayOne + days * kDay)
                plan.push_back(s);
        }
    }
    return plan;
}

// The reward a request asked for: its endpoint and the "type" of its body.
struct Asked {
    // Stays empty when the URL does not begin with the game server's base, and Ledger skips such
    // requests.
    std::string endpoint;
    // Stays 0 when the body has no "type" string or the string is not a number.
    int type = 0;
    bool doubled = false;  // game/income with advert data
};

Asked ReadRequest(const engine::WebRequest& r, const std::string& base) {
    Asked a;
    if (r.url.compare(0, base.size(), base) != 0) return a;
    a.endpoint = r.url.substr(base.size());
    const size_t q = a.endpoint.find('?');
    if (q != std::string::npos) a.endpoint.resize(q);
    // With exceptions off, a body that is not JSON yields a discarded value, which is not an
    // object, so the defaults in `a` remain.
    const Json body = Json::parse(r.body, nullptr, false);
    if (body.is_object()) {
        if (body.contains("type") && body["type"].is_string()) {
            try {
                a.type = std::stoi(body["type"].get<std::string>());
            } catch (const std::exception&) {
            }
        }
        a.doubled = body.contains("network_name");
    }
    return a;
}

// What the player has earned so far, kept from the server's answers.
class Ledger {
public:
    explicit Ledger(std::string base) : base_(std::move(base)) {}

    void OnRequest(const engine::WebRequest& r) {
        if (r.result() != engine::WebResult::Success || r.responseCode() != 200) return;
        const Asked a = ReadRequest(r, base_);
        if (a.endpoint.empty()) return;
        // Parsed once for every reader of the answer (the session and the game client too).
        const Json* parsed = JsonTool::ParseAnswer(r);
        if (!parsed) return;
        const Json& env = *parsed;
        if (!env.is_object() || !env.contains("code") || env["code"] != 0 || !env.contains("data")) return;
        const Json& data = env["data"];
        if (!data.is_object()) return;
        if (data.contains("game_info") && data["game_info"].is_object() &&
            data["game_info"].contains("level") && data["game_info"]["level"].is_number_integer())
            level = data["game_info"]["level"].get<int>();
        if (data.contains("login_days") && data["login_days"].is_number_integer())
            loginDays = data["login_days"].get<int>();
        if (data.contains("collect_result") && data["collect_result"].is_object())
            customers += data["collect_result"].value("customers", 0);
        if (a.endpoint == "game/customer" || a.endpoint == "ad/other") {
            const int kind = a.type >= 1 && a.type <= 11 ? a.type - 1 : -1;
            if (kind >= 0) adverts[kind] += 1;
        }
        if (a.endpoint == "game/income" && a.doubled) adverts[11] += 1;
        if (a.endpoint == "game/upgrade") ++purchases;
        if (!data.contains("balance") || !data["balance"].is_object()) return;
        const Json& b = data["balance"];
        const int64_t chips = b.value("chips", int64_t{0});
        const double money = b.contains("money") && b["money"].is_number() ? b["money"].get<double>() : 0.0;
        const int64_t gold = b.value("bring_coins", int64_t{0});
        if (known_) {
            const int src = Source(a);
            if (a.endpoint == "game/upgrade")
                spent += std::max<int64_t>(0, chips_ - chips);
            else
                chipsBy[src] += chips - chips_;
            moneyBy[src] += static_cast<int64_t>(std::llround(money - money_));
            goldBy[src] += gold - gold_;
        }
        known_ = true;
        chips_ = chips;
        money_ = money;
        gold_ = gold;
    }

    int level = 0;
    int loginDays = 0;
    int customers = 0;
    int purchases = 0;  // upgrades the server sold
    int64_t spent = 0;
    std::array<int64_t, kSourceCount> chipsBy{}, moneyBy{}, goldBy{};
    std::array<int, kAdvertCount> adverts{};

private:
    // The result indexes chipsBy, moneyBy and goldBy, whose columns are named after
    // kIncomeSources, so these numbers must follow the order of that list. Endpoints without a
    // case of their own fall to 5.
    static int Source(const Asked& a) {
        if (a.endpoint == "game/collect") return 0;
        if (a.endpoint == "game/income") return 1;
        if (a.endpoint == "game/customer" || a.endpoint == "ad/other") {
            switch (a.type) {
                case 4:
                case 5:
                case 6:
                case 9:
                    return 3;  // special guests and the make-up reward
                case 10:
                case 11:
                    return 4;  // red packets
                default:
                    return 2;
            }
        }
        return 5;
    }

    std::string base_;
    // False until an answer has carried a balance; until then the three values below are not a
    // usable baseline.
    bool known_ = false;
    int64_t chips_ = 0, gold_ = 0;
    double money_ = 0;
};

class Player {
public:
    // The job's seed also goes to the client's options, so it is altered here to give this
    // generator a different starting value. The pace is drawn once and holds for all sessions: a
    // reactionSeconds of 2 gives 1 to 3 seconds, never below 0.1.
    explicit Player(const PlayerJob& job) : job_(job), rng_(Mix(job.seed ^ 0x5eedf00dULL)) {
        const PlayerModel& m = job.settings.model;
        plan_ = PlanSessions(m, job.days, rng_);
        actEvery_ = std::max(0.1, m.reactionSeconds * std::uniform_real_distribution<double>(0.5, 1.5)(rng_));
    }

    PlayerResult Run() {
        PlayerResult out;
        if (plan_.empty()) {
            Rows(kEconomyDayOne + job_.days * kDay);
            out.rows = std::move(rows_);
            return out;
        }
        std::string error;
        if (!Start(&error)) {
            out.failure = error;
            Rows(kEconomyDayOne + job_.days * kDay);
            out.rows = std::move(rows_);
            return out;
        }
        for (size_t i = 0; i < plan_.size() && error.empty(); ++i) {
            if (i > 0) Background(plan_[i].start);
            PlaySession(plan_[i], &error);
        }
        if (error.empty()) Background(kEconomyDayOne + job_.days * kDay);
        Rows(kEconomyDayOne + job_.days * kDay);
        out.failure = error;
        if (session_) {
            out.account = !session_->userId().empty() && server_->server().GetBalances(session_->userId());
            out.unpaid = session_->stats().Losses();
            for (const auto& [endpoint, e] : session_->stats().requests)
                for (const auto& [code, n] : e.codes)
                    if (code != "0") out.refused[endpoint][code] += n;
        }
        out.rows = std::move(rows_);
        session_.reset();
        server_.reset();
        std::error_code ec;
        fs::remove_all(job_.deviceDir, ec);
        return out;
    }

private:
    bool Start(std::string* error) {
        Rows(plan_[0].start);
        // The hours before the install pass at no cost.
        if (job_.simulated) *job_.simulated += plan_[0].start - kEconomyDayOne;
        server_ = std::make_shared<EmbeddedServer>();
        EmbeddedServerOptions so;
        so.folder = job_.deviceDir + "/server";
        so.packageDir = job_.packageDir;
        so.settingsFile = job_.clientSettings;
        so.transport = Transport::InProcess;
        so.memoryStore = true;
        so.publishedFiles = job_.publishedFiles;
        so.tuning = job_.settings.tuning;
        so.faults = job_.faults;
        if (!server_->Start(so, error)) return false;
        base_ = server_->server().GameBaseUrl();
        ledger_ = std::make_unique<Ledger>(base_);

        PlayOptions o;
        o.root = job_.root;
        o.settingsFile = job_.clientSettings;
        o.dataDir = job_.deviceDir + "/device";
        o.packageDir = job_.packageDir;
        o.updatePublicKeyFile = job_.updateKey;
        o.seed = job_.seed;
        o.fps = job_.fps;
        o.startTime = static_cast<double>(plan_[0].start);
        o.progress = 0;
        o.quiet = true;
        o.bootTimeout = 300;
        o.loadArt = false;  // nothing is drawn
        o.autoplay = SessionAutoplay();
        session_ = std::make_unique<Session>(o, server_);
        session_->SetRequestWatcher([this](const engine::WebRequest& r) { ledger_->OnRequest(r); });
        if (!session_->Open()) {
            *error = "player " + std::to_string(job_.player) + ": " + session_->failure();
            return false;
        }
        return true;
    }

    AutoplayOptions SessionAutoplay() {
        const PlayerModel& m = job_.settings.model;
        AutoplayOptions a;
        a.actEvery = actEvery_;
        a.boostEvery = m.boostEvery;
        // The offline income first, a few seconds after the restaurant shows.
        a.firstBoost = 3;
        a.firstBoostAfter = 3;
        a.maxRetries = 5;
        // The shop is visited at the end of a session (BuyUpgrades), when the model says so.
        a.upgrades = false;
        const double p = m.advertAcceptance;
        a.acceptAdvert = [this, p] { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; };
        return a;
    }

    // The session's player once it stops: it answers prompts and watches a video to its end, and
    // starts nothing.
    AutoplayOptions IdleAutoplay() {
        AutoplayOptions a = SessionAutoplay();
        a.orders = a.piles = a.gifts = a.cleanTables = a.redPackets = a.boosts = a.upgrades = false;
        a.firstBoostAfter = -1;
        return a;
    }

    // Frames while a video or a request of the player is open, up to kSettleSeconds.
    void Settle() {
        engine::World& w = World();
        const double until = w.time().unscaledTime + kSettleSeconds;
        while (Busy() && w.time().unscaledTime < until) Frame();
    }

    // Usable only once Start has succeeded, as it dereferences both the session and its world.
    engine::World& World() { return *session_->world(); }

    // Steps one frame (or one longer frame over frames in which nothing can change, ending by
    // `notAfter` on the device clock and by the next hour's row) and writes the rows of the hours
    // it finished.
    void Frame(double notAfter = std::numeric_limits<double>::infinity()) {
        engine::World& w = World();
        const double nextRow =
            w.time().unscaledTime + static_cast<double>(kEconomyDayOne + nextHour_ * kHour) - w.WallClock();
        session_->Step(std::min(notAfter, nextRow));
        Rows(static_cast<int64_t>(std::floor(w.WallClock())));
    }

    void PlaySession(const PlannedSession& s, std::string* error) {
        engine::World& w = World();
        session_->SetAutoplay(SessionAutoplay());
        ++sessions_;
        const double until = w.time().unscaledTime + s.minutes * 60;
        const int64_t before = static_cast<int64_t>(w.WallClock());
        while (w.time().unscaledTime < until) {
            Frame(until);
        }
        // The player starts nothing more but the purchases; nobody leaves in the middle of a
        // video: it is watched to its end, and what the player did (the video's reward, a
        // collection, a purchase) is answered before the app goes to the background.
        session_->SetAutoplay(IdleAutoplay());
        Settle();
        if (job_.settings.model.upgrades && session_->Playing()) BuyUpgrades();
        Settle();
        if (job_.simulated) *job_.simulated += static_cast<int64_t>(w.WallClock()) - before;
        engine::World::Scope scope(w);
        if (!session_->Playing())
            *error =
                "player " + std::to_string(job_.player) +
                ": the restaurant is closed at the end of session " + std::to_string(sessions_) + " (" +
                (Autoplay::OpenPrompt().empty() ? session_->stats().LastFailure() : Autoplay::OpenPrompt()) +
                ")";
    }

    // A rewarded video plays or is being closed (the game clock stands still), or a request of the
    // game server client is open.
    bool Busy() {
        engine::World& w = World();
        engine::World::Scope scope(w);
        const platform::SimulatedPhone* phone = platform::FindSimulatedPhone(w);
        const HttpAPIManager* api = HttpAPIManager::Instance();
        return (phone && phone->rewardedPlaying()) || engine::Time::timeScale() == 0 ||
               (api && !api->OpenRequests().empty());
    }

    // The app in the background until `until` (Unix seconds): no frames, the clock moves on.
    void Background(int64_t until) {
        engine::World& w = World();
        platform::SimulatedPhone* phone = platform::FindSimulatedPhone(w);
        if (phone) {
            engine::World::Scope scope(w);
            phone->GoToBackground();
        }
        // One frame runs after the switch to the background and before the clock jumps.
        Frame();
        const int64_t before = static_cast<int64_t>(w.WallClock());
        const double now = w.WallClock();
        if (until > now) {
            // Adds the whole gap at once: from 10:00 to 12:30 is 9000 seconds. Rows then writes
            // the hours passed, all with the same totals.
            w.time().realtimeSinceStartup += static_cast<double>(until) - now;
            Rows(until);
        }
        // If `until` already lies in the past the clock was not moved, and the progress must not
        // go backwards.
        if (job_.simulated) *job_.simulated += std::max<int64_t>(0, until - before);
        if (phone) {
            engine::World::Scope scope(w);
            // Only after the jump, so the client returns to a clock that already shows the full
            // absence.
            phone->BringToForeground();
        }
    }

    // What the autoplay would buy next, bought one after another while the chips pay for it,
    // through the scripts' shop (the autoplay's own choice and purchase), each answer merged by
    // the client.
    void BuyUpgrades() {
        for (int n = 0; n < kMaxPurchases; ++n) {
            engine::World& w = World();
            std::optional<Upgrade> next;
            {
                engine::World::Scope scope(w);
                next = AffordableUpgrade();
                if (!next || !BuyThroughScripts(*next)) return;
            }
            const int before = ledger_->purchases;
            const double until = w.time().unscaledTime + kPurchaseWait;
            while (ledger_->purchases == before && w.time().unscaledTime < until && session_->Playing())
                Frame(until);
            if (ledger_->purchases == before) return;
            // The ledger counts the answer as it arrives; the game merges its levels and chips when
            // the request's routine resumes, a frame later. Until then the shop still offers the
            // level just bought, at the old balance: buying again would be refused or buy the next.
            while (StillOffered(*next) && w.time().unscaledTime < until && session_->Playing()) Frame(until);
        }
    }

    bool StillOffered(const Upgrade& bought) {
        engine::World::Scope scope(World());
        const std::optional<Upgrade> n = NextUpgrade();
        return n && n->kind == bought.kind && n->id == bought.id && n->level == bought.level;
    }

    // Rows for every hour that ended at or before `t` (Unix seconds).
    void Rows(int64_t t) {
        // Hour n is due once n full hours have passed: 7300 seconds after the start, hours 1 and 2
        // are written. nextHour_ carries on from the last call, so no hour is repeated or skipped.
        while (nextHour_ <= job_.days * 24 && kEconomyDayOne + nextHour_ * kHour <= t) {
            HourRow r;
            r.player = job_.player;
            r.hour = nextHour_++;
            r.installed = session_ && !session_->userId().empty();
            if (r.installed) {
                // Balances come straight from the server, the totals from the ledger. If the
                // server has none for the user, the row keeps its defaults.
                if (auto b = server_->server().GetBalances(session_->userId())) {
                    r.chips = b->chips;
                    r.money = b->money;
                    r.gold = b->gold;
                }
                r.level = ledger_->level;
                r.loginDays = ledger_->loginDays;
                r.customers = ledger_->customers;
                r.guests = session_->stats().specialGuests;
                r.spentChips = ledger_->spent;
                r.chipsBy = ledger_->chipsBy;
                r.moneyBy = ledger_->moneyBy;
                r.goldBy = ledger_->goldBy;
                r.adverts = ledger_->adverts;
            }
            r.sessions = sessions_;
            rows_.push_back(r);
        }
    }

    const PlayerJob& job_;
    std::mt19937_64 rng_;
    std::vector<PlannedSession> plan_;
    double actEvery_ = 1;
    std::shared_ptr<EmbeddedServer> server_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<Ledger> ledger_;
    std::string base_;
    std::vector<HourRow> rows_;
    // The next hour to write, counted from 1 to days * 24.
    int nextHour_ = 1;
    int sessions_ = 0;
};

}  // namespace

// Mixing the seed before adding the player keeps seed 1 with player 2 apart from seed 2 with
// player 1, which a plain sum would merge. The result lies between 1 and 1000000007, so it is
// never 0.
uint64_t EconomyPlayerSeed(uint64_t seed, int player) {
    return Mix(Mix(seed) + static_cast<uint64_t>(player)) % 1000000007ULL + 1;
}

PlayerResult PlayEconomyPlayer(const PlayerJob& job) {
    Player p(job);
    return p.Run();
}

}  // namespace sizzle::player
