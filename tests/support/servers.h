// Where the client under test looks for its servers: the game server and the general server
// addresses of the current settings, pointed at a devserver of the test's own or at a loopback
// port nothing listens on. Header only: for test binaries that link the game.
#pragma once
#include <string>

#include "base/settings.h"

namespace sizzle::testing {

// A loopback port nothing listens on: every request there fails to connect.
inline constexpr const char* kNoGameServer = "http://127.0.0.1:9/api/";
inline constexpr const char* kNoGeneralServer = "http://127.0.0.1:9";

// Points the debug and release game server and the general server of the current settings.
inline void PointServersAt(const std::string& game, const std::string& general) {
    auto& s = Settings::Current();
    s.SetString("server_url_debug", game);
    s.SetString("server_url_release", game);
    s.SetString("general_base_url_android", general);
}

}  // namespace sizzle::testing
