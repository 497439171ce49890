#include "tools/locust/module/player_loop.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <queue>

#include "apps/sizzlewick/game_scene.h"
#include "apps/sizzlewick/session.h"
#include "engine/web.h"
#include "engine/world.h"
#include "platform/phone_profile.h"

namespace sizzle::locust {

using player::Session;

namespace {

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Players stepped (each its burst of frames) between two looks at the network, so that answers
// end close to when they arrive even while many players are due at once.
constexpr int kStepsBetweenPolls = 32;
// The longest the loop waits before it looks at its commands again.
constexpr auto kLongestWait = std::chrono::milliseconds(20);

}  // namespace

struct PlayerLoop::Player {
    int64_t id = 0;
    PlayerOptions o;
    std::unique_ptr<Session> session;
    int sessions = 0;  // started so far
    Clock::duration period{};
    Clock::time_point due{};
    uint64_t turn = 0;  // which of the heap's entries for this player is the live one
    bool stopping = false;
    Clock::time_point drainUntil{};
};

struct PlayerLoop::State {
    std::shared_ptr<engine::WebMulti> multi;
    std::map<int64_t, std::unique_ptr<Player>> players;
    std::vector<int64_t> stopping;
    // Sessions of stopped players with nothing in flight, to be destroyed when there is time.
    std::vector<std::unique_ptr<Session>> retired;
    // The frames due, earliest first: (due, player, turn).
    using Due = std::tuple<Clock::time_point, int64_t, uint64_t>;
    std::priority_queue<Due, std::vector<Due>, std::greater<>> due;
    uint64_t frames = 0, lateFrames = 0, sessionsEnded = 0;
    double maxBehindMs = 0;
};

PlayerLoop::PlayerLoop(int connections) : connections_(connections), state_(std::make_unique<State>()) {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
    thread_ = std::thread([this] { Run(); });
}

PlayerLoop::~PlayerLoop() {
    {
        std::lock_guard lock(mu_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

int64_t PlayerLoop::Add(PlayerOptions options) {
    int64_t id = 0;
    {
        std::lock_guard lock(mu_);
        id = nextId_++;
        inbox_.push_back(Command{Command::Kind::Add, id, std::move(options)});
    }
    wake_.notify_all();
    return id;
}

void PlayerLoop::Stop(int64_t player, double drainSeconds) {
    {
        std::lock_guard lock(mu_);
        inbox_.push_back(Command{Command::Kind::Stop, player, {}, std::max(0.0, drainSeconds)});
    }
    wake_.notify_all();
}

std::vector<LoopEvent> PlayerLoop::Take() {
    std::vector<LoopEvent> out;
    std::lock_guard lock(mu_);
    out.swap(outbox_);
    char buf[64];
    while (wakeRead_ >= 0 && ::read(wakeRead_, buf, sizeof buf) > 0) {
    }
    return out;
}

LoopFigures PlayerLoop::figures() const {
    std::lock_guard lock(mu_);
    return figures_;
}

void PlayerLoop::Emit(LoopEvent e) {
    pending_.push_back(std::move(e));
}

void PlayerLoop::Publish() {
    State& s = *state_;
    std::lock_guard lock(mu_);
    figures_.players = s.players.size();
    figures_.frames = s.frames;
    figures_.lateFrames = s.lateFrames;
    figures_.maxBehindMs = s.maxBehindMs;
    figures_.sessionsEnded = s.sessionsEnded;
    figures_.cpuSeconds = ThreadCpuSeconds();
    if (pending_.empty()) return;
    const bool wasEmpty = outbox_.empty();
    if (outbox_.empty())
        outbox_.swap(pending_);
    else
        std::move(pending_.begin(), pending_.end(), std::back_inserter(outbox_));
    pending_.clear();
    // One byte says "something waits"; Take empties the pipe with the queue.
    if (wasEmpty && wakeWrite_ >= 0) {
        const char x = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &x, 1);
    }
}

bool PlayerLoop::CommandsWaiting() const {
    std::lock_guard lock(mu_);
    return !inbox_.empty() || quit_;
}

void PlayerLoop::TakeCommands() {
    std::deque<Command> commands;
    {
        std::lock_guard lock(mu_);
        commands.swap(inbox_);
    }
    State& s = *state_;
    const auto now = Clock::now();
    for (Command& c : commands) {
        if (c.kind == Command::Kind::Add) {
            auto p = std::make_unique<Player>();
            p->id = c.player;
            p->o = std::move(c.options);
            p->o.fps = std::max(1, p->o.fps);
            p->o.burst = std::max(1, p->o.burst);
            p->o.speed = p->o.speed > 0 ? p->o.speed : 1;
            p->period = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(p->o.burst / (p->o.fps * p->o.speed)));
            if (!StartSession(*p)) continue;
            p->due = now;
            s.due.emplace(p->due, p->id, p->turn);
            s.players.emplace(p->id, std::move(p));
            continue;
        }
        auto it = s.players.find(c.player);
        if (it == s.players.end() || it->second->stopping) continue;
        Player& p = *it->second;
        p.stopping = true;
        ++p.turn;  // its frame in the heap is no longer due
        p.drainUntil =
            now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(c.drainSeconds));
        s.stopping.push_back(p.id);
    }
}

bool PlayerLoop::StartSession(Player& p) {
    player::PlayOptions o;
    o.root = p.o.root;
    o.settingsFile = p.o.settings;
    o.dataDir = p.o.dataDir;
    o.embeddedServer = false;
    o.embeddedServerGiven = true;
    o.packageDir = p.o.package;
    o.updatePublicKeyFile = p.o.updateKey;
    o.minutes = p.o.minutes;
    o.fps = p.o.fps;
    o.speed = p.o.speed;
    o.speedGiven = true;
    o.seed = p.o.seed + static_cast<uint64_t>(p.sessions);
    o.bootTimeout = p.o.bootTimeout;
    o.progress = 0;
    o.quiet = true;
    o.verbose = p.o.verbose;
    o.autoplay.actEvery = p.o.think;
    player::SessionHooks h;
    h.stepped = true;
    h.multi = state_->multi;
    h.keepFrameTimes = false;
    const std::string device = p.o.device;
    h.profile = [device](platform::Profile& pr) { pr.OwnIdentity(device); };
    const int64_t id = p.id;
    h.onRequest = [this, id](const player::RequestOutcome& r, const player::RequestKeys& keys) {
        LoopEvent e;
        e.player = id;
        // A failure for Locust: no answer, a status of 400 or more, or a game answer whose
        // envelope code is not 0 (a refusal is no success, whatever its status).
        if (!r.answered || r.status >= 400)
            e.error = r.error.empty() ? keys.status : r.error;
        else if (!keys.code.empty() && keys.code != "0")
            e.error = keys.code == "no envelope" ? std::string("no envelope") : "envelope code " + keys.code;
        e.method = r.method;
        e.endpoint = keys.endpoint;
        e.ms = r.elapsedMs;
        e.bytes = r.text.size();
        e.status = r.status;
        e.code = keys.code;
        Emit(std::move(e));
    };
    ++p.sessions;
    p.session = std::make_unique<Session>(std::move(o), std::move(h));
    if (p.session->Begin()) return true;
    return Fail(p, "start");
}

bool PlayerLoop::Fail(Player& p, const char* what) {
    LoopEvent e;
    e.kind = LoopEvent::Kind::Failed;
    e.player = p.id;
    e.what = what;
    e.why = p.session->failure();
    p.session.reset();
    Emit(std::move(e));
    return false;
}

bool PlayerLoop::StepPlayer(Player& p) {
    const Session::Phase phase = p.session->Advance();
    ++state_->frames;
    if (phase != Session::Phase::Done && phase != Session::Phase::Failed) return true;
    if (phase == Session::Phase::Done && p.session->End()) {
        ++state_->sessionsEnded;
        // The session's World goes before the next one's is made: its memory is the next one's.
        p.session.reset();
        return StartSession(p);
    }
    return Fail(p, "run");
}

void PlayerLoop::Run() {
    player::RegisterGameComponents();
    State& s = *state_;
    s.multi = std::make_shared<engine::WebMulti>(connections_);
    for (;;) {
        {
            std::lock_guard lock(mu_);
            if (quit_) break;
        }
        TakeCommands();
        // Every frame due by now, earliest first; a frame that falls due meanwhile waits for the
        // next turn, so the commands and the network are looked at between turns.
        const auto turnStart = Clock::now();
        int sincePoll = 0;
        while (!s.due.empty() && std::get<0>(s.due.top()) <= turnStart) {
            const auto [due, id, turn] = s.due.top();
            s.due.pop();
            auto it = s.players.find(id);
            if (it == s.players.end() || it->second->turn != turn) continue;
            Player& p = *it->second;
            const auto now = Clock::now();
            const double behindMs = std::chrono::duration<double, std::milli>(now - due).count();
            s.maxBehindMs = std::max(s.maxBehindMs, behindMs);
            if (now - due > p.period) s.lateFrames += static_cast<uint64_t>(p.o.burst);
            bool alive = true;
            for (int k = 0; k < p.o.burst && alive; ++k) alive = StepPlayer(p);
            if (!alive) {
                s.players.erase(it);
                continue;
            }
            // A player that fell behind catches up by one burst at most.
            p.due = std::max(due + p.period, now - p.period);
            s.due.emplace(p.due, p.id, p.turn);
            if (++sincePoll == kStepsBetweenPolls) {
                sincePoll = 0;
                s.multi->Poll(0);
            }
        }
        // Players being stopped go once their answers are in, or at their deadline (what is
        // still in flight then ends as aborted, each a failed request, before the player is
        // said to be gone). A World with nothing in flight is put aside and destroyed when the
        // loop has time, so that thousands of users stopped at once are not kept waiting.
        const auto now = Clock::now();
        std::erase_if(s.stopping, [&](int64_t id) {
            auto it = s.players.find(id);
            if (it == s.players.end()) return true;
            Player& p = *it->second;
            const bool inFlight = p.session && p.session->world() && p.session->world()->web().active() > 0;
            if (inFlight && now < p.drainUntil) return false;
            if (inFlight)
                p.session.reset();
            else if (p.session)
                s.retired.push_back(std::move(p.session));
            LoopEvent e;
            e.kind = LoopEvent::Kind::Stopped;
            e.player = id;
            Emit(std::move(e));
            s.players.erase(it);
            return true;
        });
        Publish();
        // Retired Worlds go one at a time while no frame is due, no command waits and no stopped
        // player still waits for its answers (destroying a World takes milliseconds, and the
        // network is not looked at meanwhile).
        while (!s.retired.empty() && s.stopping.empty() &&
               (s.due.empty() || std::get<0>(s.due.top()) > Clock::now()) && !CommandsWaiting())
            s.retired.pop_back();

        auto wait = std::chrono::duration_cast<Clock::duration>(kLongestWait);
        if (!s.due.empty()) wait = std::min(wait, std::get<0>(s.due.top()) - Clock::now());
        if (!s.stopping.empty()) wait = std::min<Clock::duration>(wait, std::chrono::milliseconds(5));
        if (wait <= Clock::duration::zero()) {
            s.multi->Poll(0);
        } else if (s.multi->active() > 0) {
            s.multi->Poll(std::chrono::duration<double>(wait).count());
        } else {
            std::unique_lock lock(mu_);
            wake_.wait_for(lock, wait, [this] { return quit_ || !inbox_.empty(); });
        }
    }
    // The end: every World goes on this thread, which made them.
    s.players.clear();
    s.retired.clear();
    pending_.clear();
    Publish();
}

}  // namespace sizzle::locust
