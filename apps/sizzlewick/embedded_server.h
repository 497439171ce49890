// The devserver a play session starts in its own process: the game server, the general back-end
// and the hot-update file server with a fresh SQLite store, the package published as the
// hot-update folder, and the server clock following the client's virtual clock.
//
// Two ways to reach it, with the same start-up: over loopback (free ports, real HTTP), or in
// process, where the clients' requests to its base addresses are answered by the same handlers
// without sockets (engine::WebClient::ServeLocally). In process it serves many clients on many
// threads at once: each answer takes the clock of the World that asked (ClientClock), so every
// player keeps its own virtual time.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "apps/devserver/devserver.h"

namespace engine {
class LocalServe;
class World;
}  // namespace engine

namespace sizzle::player {

enum class Transport { Loopback, InProcess };

// The server clock a World's requests are answered with (game-clock seconds), kept in the World
// and set by its session before every frame.
struct ClientClock {
    int64_t seconds = 0;
    bool set = false;
};
void SetClientClock(engine::World& world, int64_t seconds);

struct EmbeddedServerOptions {
    std::string folder;        // emptied; then holds the store and the served files
    std::string packageDir;    // published as HotUpdate/1/
    std::string settingsFile;  // the signing keys
    bool verbose = false;
    std::vector<devserver::FaultRule> faults;
    Transport transport = Transport::Loopback;
    // The store in memory instead of "store/devserver.db" under the folder (its writes then
    // wait for no disk).
    bool memoryStore = false;
    // Over loopback: threads that serve each port (0 = the default); a kept-open connection
    // holds one while it stays open.
    int threads = 0;
    // A folder that already holds HotUpdate/1/ (PublishPackage): served as it is, and `folder`
    // is then left alone (many servers can share one published copy).
    std::string publishedFiles;
    devserver::economy::Tuning tuning;
};

// Copies `packageDir` to `filesRoot`/HotUpdate/1/ after emptying `filesRoot`.
bool PublishPackage(const std::string& packageDir, const std::string& filesRoot, std::string* error);

class EmbeddedServer {
public:
    EmbeddedServer();
    ~EmbeddedServer();

    bool Start(const EmbeddedServerOptions& options, std::string* error);
    // `folder` is emptied and then holds the store ("devserver.db") and the served files
    // (HotUpdate/1/ = a copy of `packageDir`). `settingsFile` supplies the signing keys.
    bool Start(const std::string& folder, const std::string& packageDir, const std::string& settingsFile,
               bool verbose, const std::vector<devserver::FaultRule>& faults, std::string* error,
               Transport transport = Transport::Loopback);
    void Stop();

    // Gives the account a referral standing to visit the referral screens with: three invited
    // friends who brought 1.50 yuan of commission between them, and an avatar for the account and
    // each friend, a picture the server's file port serves ("avatars/friend.png"). False (with
    // the reason) for an unknown user or a picture that cannot be written.
    bool GiveReferralStanding(const std::string& userId, std::string* error);

    // The server clock (game-clock seconds) for requests of no World that set a ClientClock.
    void SetClock(int64_t seconds) { clock_->store(seconds); }

    devserver::Server& server() { return *server_; }
    const devserver::Server& server() const { return *server_; }
    bool running() const { return server_ && server_->Running(); }
    Transport transport() const { return transport_; }

private:
    std::shared_ptr<std::atomic<int64_t>> clock_ = std::make_shared<std::atomic<int64_t>>(0);
    std::unique_ptr<devserver::Server> server_;
    std::vector<std::unique_ptr<engine::LocalServe>> routes_;
    Transport transport_ = Transport::Loopback;
    std::string filesRoot_;
};

}  // namespace sizzle::player
