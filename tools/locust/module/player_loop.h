// The clients of a Locust worker, played by one native thread: every player is one Locust user's
// device, playing full sessions of the game one after another (boot, hot update, scripts, login,
// autoplay, the end-of-session visit) until it is stopped. The thread steps each player's frame
// on time, sends every client's requests through one shared curl multi handle (connections kept
// alive and reused) and waits on the network between frames, so neither the frames nor the waits
// hold Python's interpreter lock: Python only adds and stops players and takes what happened.
//
// What happened comes out as events (requests ended, a player failed, a stopped player done).
// Events wait in a queue; a byte written to wakeFd() when the queue stops being empty lets a
// gevent greenlet wait for them without polling.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sizzle::locust {

// What one player plays.
struct PlayerOptions {
    // The device's name: its folder's name and what its login code and device ids derive from,
    // so two names are two accounts and the same name is the same returning player.
    std::string device;
    std::string dataDir;  // the device's folder
    std::string settings, package, updateKey, root;
    double minutes = 10;  // game minutes of each session
    int fps = 10;         // frames per game second
    // Frames run back to back each time the player is stepped, every burst / (fps * speed) wall
    // seconds: the device clock keeps pace with the wall clock in steps of `burst` frames. A
    // World's second frame in a row costs a fraction of its first (its memory is still in the
    // caches), which is most of what a frame costs when thousands of Worlds take turns.
    int burst = 4;
    double speed = 1;    // device seconds per wall second
    double think = 0.5;  // game seconds between two looks of the autoplay
    uint64_t seed = 1;   // the first session's; each next session adds one
    double bootTimeout = 120;
    bool verbose = false;
};

struct LoopEvent {
    enum class Kind {
        Request,  // one of the player's requests ended
        Failed,   // the player failed and is gone (what: "start" or "run"; why: the session's line)
        Stopped,  // a player asked to stop is gone (its answers in flight collected)
    };
    Kind kind = Kind::Request;
    int64_t player = 0;
    std::string method, endpoint;
    double ms = 0;
    size_t bytes = 0;
    // Why the request failed: not answered, a status of 400 or more, or an envelope code other
    // than 0 ("envelope code 1201"); empty = it succeeded.
    std::string error;
    long status = 0;
    std::string code;  // the envelope code ("0", "1201", "no envelope"; "" when none is expected)
    std::string what, why;
};

// What the loop did over its whole life.
struct LoopFigures {
    size_t players = 0;          // playing or draining now
    uint64_t frames = 0;         // frames stepped
    uint64_t lateFrames = 0;     // stepped more than one frame period after they were due
    double maxBehindMs = 0;      // the latest a frame was stepped
    double cpuSeconds = 0;       // CPU of the loop's thread
    uint64_t sessionsEnded = 0;  // sessions played to their end
};

class PlayerLoop {
public:
    // `connections`: at most that many connections to one server; further requests wait for one.
    explicit PlayerLoop(int connections);
    // Ends every player (their transfers in flight end as aborted) and the thread.
    ~PlayerLoop();
    PlayerLoop(const PlayerLoop&) = delete;
    PlayerLoop& operator=(const PlayerLoop&) = delete;

    // A new player, whose first session starts on the loop's next turn; its id.
    int64_t Add(PlayerOptions options);
    // The player takes no further frame; the answers it is waiting for still end (and come out
    // as Request events) for up to `drainSeconds`, after which the rest are aborted, and then a
    // Stopped event says it is gone. Unknown or gone ids are ignored.
    void Stop(int64_t player, double drainSeconds);
    // The events since the last call (and empties the wake pipe).
    std::vector<LoopEvent> Take();
    int wakeFd() const { return wakeRead_; }
    LoopFigures figures() const;

private:
    struct Player;
    struct Command {
        enum class Kind { Add, Stop } kind;
        int64_t player;
        PlayerOptions options;
        double drainSeconds = 0;
    };
    using Clock = std::chrono::steady_clock;

    void Run();
    void TakeCommands();
    bool CommandsWaiting() const;
    bool StartSession(Player& p);
    // One frame of `p`; false when the player is gone (failed).
    bool StepPlayer(Player& p);
    // Reports that `p`'s session failed at `what` ("start" or "run") and ends it; always false.
    bool Fail(Player& p, const char* what);
    void Publish();
    void Emit(LoopEvent e);

    // Shared with the callers' thread, under mu_.
    mutable std::mutex mu_;
    std::condition_variable wake_;
    std::deque<Command> inbox_;
    std::vector<LoopEvent> outbox_;
    bool quit_ = false;
    LoopFigures figures_;
    int64_t nextId_ = 1;
    int wakeRead_ = -1, wakeWrite_ = -1;

    // The loop thread's own.
    int connections_;
    std::vector<LoopEvent> pending_;  // events of this turn, published at its end
    struct State;
    std::unique_ptr<State> state_;
    std::thread thread_;
};

}  // namespace sizzle::locust
