// One `sizzlewick play` run: a World booted from the game's first scene against the servers of
// the settings (or an embedded devserver), the autoplay player, virtual time at the asked speed,
// and at the end the report, the table and the snapshot.
//
// Run() owns the loop. An outside loop (a swarm of many sessions on a few threads) drives it
// instead with Begin(), Step() once per frame until the phase is Done or Failed, and End().
//
// Network answers are awaited between frames: every transfer is driven to its end before the
// next frame starts, so an answer always arrives the frame after its request whatever the
// machine's speed, and the embedded server's clock is the device's virtual clock. A run then
// depends on its seed, its settings and the server's answers only.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/sizzlewick/autoplay.h"
#include "apps/sizzlewick/options.h"
#include "apps/sizzlewick/report.h"
#include "apps/sizzlewick/stats.h"

namespace engine {
class World;
class WebMulti;
class WebRequest;
}  // namespace engine

namespace platform {
struct Profile;
}

namespace devserver {
class Server;
}

namespace sizzle::player {

class Autoplay;
class EmbeddedServer;
class Progress;
struct GameScene;

// A front end that watches a session's frames (the window of `sizzlewick view`). While one is
// set, it paces the frames instead of --speed.
class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    // Whether the autoplay player acts before this frame (it always answers the boot's login).
    virtual bool AutoplayActs(engine::World&) { return true; }
    // After each frame: draw, read the input, wait for the next frame. False ends the session
    // (during the boot as a failure, during play as the end of the play time).
    virtual bool AfterFrame(engine::World& w) = 0;
};

// What an outside loop gives a session it steps.
struct SessionHooks {
    // The loop drives the network and the pace of all its sessions: a frame neither waits for
    // its transfers nor sleeps to keep the speed.
    bool stepped = false;
    // The web client's transfers go through this handle (shared by the sessions of a thread).
    std::shared_ptr<engine::WebMulti> multi;
    // A devserver the loop runs for all its sessions (not owned), played against as an embedded
    // one: its addresses replace the settings', its store holds the balances.
    devserver::Server* server = nullptr;
    // Changes the simulated phone before it is installed (a device of its own per session).
    std::function<void(platform::Profile&)> profile;
    // Each request of the World's client that has ended, as the statistics named it.
    std::function<void(const RequestOutcome&, const RequestKeys&)> onRequest;
    // Keep every frame's time for the report (off: the loop measures frames itself).
    bool keepFrameTimes = true;
};

class Session {
public:
    enum class Phase { Starting, Booting, Playing, Settling, Done, Failed };

    explicit Session(PlayOptions options, SessionHooks hooks = {});
    // A session against a server someone else started (in process, say); the server must outlive
    // the session.
    Session(PlayOptions options, std::shared_ptr<EmbeddedServer> server);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs the whole session: 0 when it played and wrote what it was asked to, 1 otherwise
    // (failure() then holds one line saying why).
    int Run();

    // Wall seconds of the last frame's World::Step.
    double lastStepSeconds() const { return lastStepSeconds_; }
    // Wall seconds from the World's creation to Game.OnInitOK and to the restaurant opening
    // (the first frame of play follows); -1 until reached.
    struct BootTimes {
        double onInitOk = -1;
        double playing = -1;
    };
    const BootTimes& bootTimes() const { return bootTimes_; }
    // The stepped form of Run. Begin prepares the device and the World (false: failed);
    // Advance runs the next frame of the boot, the play or the settling and returns the phase
    // after it; End writes the report once the phase is Done (false when that fails).
    bool Begin();
    Phase Advance();
    bool End();
    Phase phase() const { return phase_; }

    const std::string& failure() const { return failure_; }
    const nlohmann::ordered_json& report() const { return report_; }
    const Stats& stats() const { return stats_; }
    // The embedded devserver (nullptr without one); it keeps running until the session ends.
    EmbeddedServer* embedded() { return server_.get(); }
    engine::World* world() { return world_.get(); }
    const std::string& userId() const { return userId_; }
    const PlayOptions& options() const { return o_; }
    // Set before Run; nullptr = none.
    void SetObserver(FrameObserver* observer) { observer_ = observer; }
    // Game seconds since the restaurant opened (0 before).
    double PlayedSeconds() const;

    // Driving a session step by step (the economy's players): Open prepares, boots and logs in;
    // Step runs one frame with the autoplay; the caller decides what happens between frames.
    bool Open();
    // One frame, or one longer frame over frames in which nothing can change, never ending
    // after device time `notAfter` (the World's unscaled clock).
    void Step(double notAfter = std::numeric_limits<double>::infinity());
    bool Playing() const;
    // The autoplay player from now on (its taps so far are kept in the report).
    void SetAutoplay(const AutoplayOptions& options);
    // Called with each of the client's requests as it ends, after the session's own bookkeeping.
    void SetRequestWatcher(std::function<void(const engine::WebRequest&)> fn) { watcher_ = std::move(fn); }
    // Problems worth a line without --verbose although the run went on: a damaged store set
    // aside, back-end calls refused, signatures refused.
    std::vector<std::string> notices() const;

private:
    // What one step of a phase did: ran a frame, finished the phase, or failed.
    enum class StepResult { Frame, Finished, Failed };

    bool Prepare();
    bool PreparePackage();
    bool StartWorld();
    void BeginBoot();
    StepResult BootStep();
    void BootDone();
    void BeginPlay();
    StepResult PlayStep();
    void PlayDone();
    void BeginSettle();
    StepResult SettleStep();
    void Finish();
    bool Fail(std::string line);
    devserver::Server* server() const;

    void Frame();
    // The app to the background for --background-every's seconds (no frames, the device clock
    // moves on) and back.
    void Background();
    // The shop level, chefs, tables and dishes now (growth_'s start or end figures).
    void ObserveGrowth(bool atStart);
    void Pump();
    void Pace();
    // How many frames of `dt` one longer frame may stand for instead of the next frame; 0 for an
    // ordinary frame (see Frame).
    int64_t FramesToSkip(float dt) const;
    Balances ServerBalances();
    Balances ShownBalances() const;
    std::string StatusLine() const;
    void WatchAnswer(const engine::WebRequest& r);
    // "; " + the cause a failure line should name ("" when none is known).
    std::string Cause() const;
    bool WriteSnapshot(const std::string& path);

    PlayOptions o_;
    SessionHooks hooks_;
    Phase phase_ = Phase::Starting;
    std::string failure_;
    nlohmann::ordered_json report_;
    Stats stats_;
    std::shared_ptr<EmbeddedServer> server_;
    bool sharedServer_ = false;
    std::function<void(const engine::WebRequest&)> watcher_;
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<Autoplay> autoplay_;
    std::unique_ptr<Progress> progress_;
    std::unique_ptr<GameScene> scene_;
    std::string gameBase_;
    std::string generalBase_;
    std::string userId_;
    std::string lastPrompt_;  // the text of the last message box seen
    double startUnix_ = 0;
    bool artLoaded_ = false;
    bool everPlayed_ = false;
    bool promptCounted_ = false;
    int64_t frames_ = 0;
    double playStartedAt_ = -1;       // game clock (scaled seconds)
    double playStartedUnscaled_ = 0;  // device clock
    double playSeconds_ = 0, deviceSeconds_ = 0;
    double bootSeconds_ = 0;
    double nextPicture_ = 0;
    int pictures_ = 0;
    std::atomic<int> logErrors_{0};
    mutable std::mutex noticeMu_;  // the log listener runs on the hot-update worker too
    std::vector<std::string> notices_;
    std::string signatureRefused_;  // the endpoint of the last answer with code 1002
    int generalCalls_ = 0, generalRefused_ = 0;
    double updateFailedSince_ = -1;
    Balances startBalances_;
    std::map<std::string, int> taps_;
    Autoplay::Referral referral_;
    std::chrono::steady_clock::time_point wallStart_;
    FrameObserver* observer_ = nullptr;
    bool observerStopped_ = false;
    std::chrono::steady_clock::time_point worldStart_;
    double lastStepSeconds_ = 0;
    double skipLimit_ = std::numeric_limits<double>::infinity();  // Step's notAfter
    BootTimes bootTimes_;
    // Boot, play and settling state between steps.
    std::chrono::steady_clock::time_point bootDeadline_;
    int loginTaps_ = 0;
    bool loggingInNoted_ = false;
    std::chrono::steady_clock::time_point lostAt_{};
    double settleUntil_ = 0;
    double drainUntil_ = -1;
    Autoplay::Referral referralDuring_;  // the referral screens seen during play
    bool referralStanding_ = false;      // the embedded server gave the account friends to visit
    GrowthFacts growth_;
    int lastLevel_ = -1;  // the highest shop level the answers carried
    // --background-every: the next stay (played seconds), the stays so far, the reconnect
    // prompts a return brought, the messages put in the embedded server's list for the returns.
    double nextBackgroundAt_ = -1;
    int backgrounds_ = 0, backgroundReconnects_ = 0, backgroundMessages_ = 0;
    bool justReturned_ = false;
    bool inBackground_ = false;
};

}  // namespace sizzle::player
