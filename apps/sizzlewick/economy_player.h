// One simulated player of `sizzlewick economy`: a play session (boot, scripts, login, autoplay)
// on an in-process devserver of its own, driven through game days by the player model, and its
// state sampled at the end of every game hour.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "apps/devserver/devserver.h"
#include "apps/sizzlewick/economy.h"
#include "apps/sizzlewick/stats.h"

namespace sizzle::player {

// Where income comes from (CSV columns income_<source>_chips, _money, _gold).
inline constexpr const char* kIncomeSources[] = {"customers", "offline",     "adverts",
                                                 "guests",    "red_packets", "other"};
inline constexpr int kSourceCount = 6;
// Rewarded adverts paid, by what they were for (CSV columns adverts_<name>).
inline constexpr const char* kAdvertKinds[] = {
    "customers",   "auto_service", "double_income", "god_money",        "publicity",        "royal_wine",
    "lucky_video", "clean_table",  "makeup",        "lucky_red_packet", "super_red_packet", "double_offline"};
inline constexpr int kAdvertCount = 12;

// A player's state at the end of one game hour; every count is cumulative since the install.
struct HourRow {
    int player = 0;
    int hour = 0;  // 1 = the end of the first hour of day 1 (midnight, UTC+8)
    bool installed = false;
    int64_t chips = 0;  // balances as the server holds them
    double money = 0;
    int64_t gold = 0;
    int level = 0;      // shop level
    int loginDays = 0;  // the server's count of days the player logged in
    int customers = 0;  // customers collected (paid for)
    int guests = 0;     // special guests that came
    int sessions = 0;
    int64_t spentChips = 0;  // on upgrades
    std::array<int64_t, kSourceCount> chipsBy{}, moneyBy{}, goldBy{};
    std::array<int, kAdvertCount> adverts{};
};

struct PlayerJob {
    int player = 0;
    uint64_t seed = 0;  // the player's own seed (EconomyPlayerSeed)
    int days = 1;
    int fps = 30;
    EconomySettings settings;
    std::string root;            // the checkout
    std::string clientSettings;  // dev.toml: keys of the client and the server
    std::string packageDir;
    std::string updateKey;       // public key file of the package's signature
    std::string publishedFiles;  // the package as the hot-update folder (shared by all servers)
    std::string deviceDir;       // emptied, used and removed
    // Faults switched on in the player's server from the start (tests).
    std::vector<devserver::FaultRule> faults;
    // Game seconds simulated so far, added to as the player goes (for the progress display).
    std::atomic<int64_t>* simulated = nullptr;
};

struct PlayerResult {
    std::vector<HourRow> rows;  // days × 24, in hour order
    std::string failure;        // "" when the player played every day
    bool account = false;       // the player's server holds its account at the end
    // Requests the server refused (an envelope code other than 0), by endpoint and code.
    std::map<std::string, std::map<std::string, int>> refused;
    // Piles tapped and rewards watched over every session, and those the server did not pay.
    Unpaid unpaid;
};

// The seed of player `player` of a run with `seed`.
uint64_t EconomyPlayerSeed(uint64_t seed, int player);
// Midnight (UTC+8) of the first game day, Unix seconds.
inline constexpr int64_t kEconomyDayOne = 1767542400;  // 2026-01-05 00:00 at UTC+8

PlayerResult PlayEconomyPlayer(const PlayerJob& job);

}  // namespace sizzle::player
