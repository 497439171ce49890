// platform::UrlOpener: the phone's system URL opener (a browser, the mail program). The simulated
// phone opens nothing: it records every address it was asked to open, in order, so a test or the
// player's report can show where the game sent the player. One per World.
#pragma once
#include <string>
#include <vector>

namespace engine {
class World;
}

namespace platform {

class UrlOpener {
public:
    // Records the address (kept as given, empty ones too: the game asked for it).
    void Open(const std::string& url) { opened_.push_back(url); }
    const std::vector<std::string>& Opened() const { return opened_; }

    // The World's opener (created on first use).
    static UrlOpener& Of(engine::World& w);

private:
    std::vector<std::string> opened_;
};

}  // namespace platform
