// The devserver a play session starts in its own process: the game server, the general back-end
// and the hot-update file server on free loopback ports, a fresh SQLite store, the package
// published as the hot-update folder, and the server clock following the client's virtual clock.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "apps/devserver/devserver.h"

namespace sizzle::player {

class EmbeddedServer {
public:
    // `folder` is emptied and then holds the store ("devserver.db") and the served files
    // (HotUpdate/1/ = a copy of `packageDir`). `settingsFile` supplies the signing keys.
    // `threads` serve each port (0 = the default); `memoryStore` keeps the store in memory
    // instead of the file, so its writes wait for no disk.
    bool Start(const std::string& folder, const std::string& packageDir, const std::string& settingsFile,
               bool verbose, const std::vector<devserver::FaultRule>& faults, std::string* error,
               int threads = 0, bool memoryStore = false);
    void Stop();

    // The server clock (game-clock seconds); set by the session before every frame.
    void SetClock(int64_t seconds) { clock_->store(seconds); }

    devserver::Server& server() { return *server_; }
    const devserver::Server& server() const { return *server_; }
    bool running() const { return server_ && server_->Running(); }

private:
    std::shared_ptr<std::atomic<int64_t>> clock_ = std::make_shared<std::atomic<int64_t>>(0);
    std::unique_ptr<devserver::Server> server_;
};

}  // namespace sizzle::player
