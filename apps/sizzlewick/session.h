// One `sizzlewick play` run: a World booted from the game's first scene against the servers of
// the settings (or an embedded devserver), the autoplay player, virtual time at the asked speed,
// and at the end the report, the table and the snapshot.
//
// Network answers are awaited between frames: every transfer is driven to its end before the
// next frame starts, so an answer always arrives the frame after its request whatever the
// machine's speed, and the embedded server's clock is the device's virtual clock. A run then
// depends on its seed, its settings and the server's answers only.
#pragma once
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/sizzlewick/options.h"
#include "apps/sizzlewick/stats.h"

namespace engine {
class World;
class WebRequest;
}  // namespace engine

namespace sizzle::player {

class Autoplay;
class EmbeddedServer;
class Progress;
struct GameScene;

class Session {
public:
    explicit Session(PlayOptions options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs the whole session: 0 when it played and wrote what it was asked to, 1 otherwise
    // (failure() then holds one line saying why).
    int Run();

    const std::string& failure() const { return failure_; }
    const nlohmann::ordered_json& report() const { return report_; }
    const Stats& stats() const { return stats_; }
    // The embedded devserver (nullptr without one); it keeps running until the session ends.
    EmbeddedServer* embedded() { return server_.get(); }
    engine::World* world() { return world_.get(); }
    const std::string& userId() const { return userId_; }
    const PlayOptions& options() const { return o_; }
    // Problems worth a line without --verbose although the run went on: a damaged store set
    // aside, back-end calls refused, signatures refused.
    std::vector<std::string> notices() const;

private:
    bool Prepare();
    bool PreparePackage();
    bool StartWorld();
    bool Boot();
    bool Play();
    void Settle();
    void Finish();
    bool Fail(std::string line);

    void Frame();
    void Pump();
    void Pace();
    bool Playing() const;
    Balances ServerBalances();
    Balances ShownBalances() const;
    std::string StatusLine() const;
    void WatchAnswer(const engine::WebRequest& r);
    // "; " + the cause a failure line should name ("" when none is known).
    std::string Cause() const;
    bool WriteSnapshot(const std::string& path);

    PlayOptions o_;
    std::string failure_;
    nlohmann::ordered_json report_;
    Stats stats_;
    std::unique_ptr<EmbeddedServer> server_;
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<Autoplay> autoplay_;
    std::unique_ptr<Progress> progress_;
    std::unique_ptr<GameScene> scene_;
    std::string gameBase_;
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
    int pilesPaid_ = 0;
    double updateFailedSince_ = -1;
    Balances startBalances_;
    std::map<std::string, int> taps_;
    std::chrono::steady_clock::time_point wallStart_;
};

}  // namespace sizzle::player
