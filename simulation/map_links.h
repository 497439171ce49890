// MapLinks: the map's calls into parts of the game that live outside the simulation (the game
// server's clock, the sound manager). One per World; each link is set by the part that owns it
// when that part starts, and a link that is not set falls back as documented below.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sizzle {

struct MapLinks {
    // Sound names the map plays.
    static constexpr std::string_view kBgm = "a001";       // background track, once play starts
    static constexpr std::string_view kBtnClick = "a002";  // one per press on the screen

    // The game server's clock in seconds (the API client's GetServerTime).
    std::function<int64_t()> serverTime;
    // The sound manager's PlaySfx(name) and PlayBacksound(name, canPlay).
    std::function<void(std::string_view)> playSfx;
    std::function<void(std::string_view, bool)> playBacksound;

    // The current World's links (nullptr without a World).
    static MapLinks* Current();

    // The server clock; the game clock (GameTool::GetTimestamp) while no server clock is linked.
    static int64_t ServerTime();
    // Nothing while no sound manager is linked.
    static void PlaySfx(std::string_view name);
    static void PlayBacksound(std::string_view name, bool canPlay);
};

}  // namespace sizzle
