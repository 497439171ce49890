// The play report: what a session did, as JSON (--report FILE) and as a short table on stdout.
//
// Wall-time figures (they differ between runs of the same seed): every "latency_ms", "frame_ms",
// "wall_seconds", "speed_up" and the process's peak resident memory "peak_rss_mb". Everything else follows
// from the seed, the settings and the server's answers.
#pragma once
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/sizzlewick/stats.h"

namespace sizzle::player {

// What of the game a run reached beyond the restaurant: the referral screens, the sounds, the
// advert SDK's set-up and the device facts of the login.
struct ReachFacts {
    std::map<std::string, int> panelsOpened;  // native panel name -> times seen on top
    std::vector<std::string> sharePictures;   // the share pictures saved, by path
    std::string deviceDir;                    // the device folder (the report names pictures below it)
    std::string inviteLink;                   // the player's invite link (the controller's)
    std::vector<std::string> qrTexts;         // what the QR codes of the last saved picture read
    std::vector<std::string> redeemTips;      // per redeem pressed, the tip it got ("" none)
    bool tourDone = false;
    std::map<std::string, int> soundsPlayed;  // clip name -> starts
    std::map<std::string, int> soundsAudible;
    int adSdkSetUps = 0;
    double adSdkSetUpAt = -1;  // phone seconds of the first set-up (-1 never)
    double firstVideoAt = -1;  // phone seconds of the first rewarded play request (-1 none)
    int advertsRefusedBeforeSetUp = 0;
    std::string adSdkUserId;      // the user id the SDK held when it was set up
    std::string loginDeviceInfo;  // the device_info text a login sends
    std::string loginLanguage;
    // Every address the game asked the phone to open, in order (a loopback server's as its path).
    std::vector<std::string> urlsOpened;
};

// The "reach" section of the report.
nlohmann::ordered_json ReachReport(const ReachFacts& facts);

struct RunFacts {
    uint64_t seed = 0;
    std::string speed;   // "max" or the factor
    double minutes = 0;  // asked for
    std::string server;  // "embedded devserver" or the game server address
    std::string userId;
    double bootGameSeconds = 0;  // from the first frame to the restaurant opening
    double gameSeconds = 0;      // of play, on the game clock (it stops while a video plays)
    double deviceSeconds = 0;    // of play, on the device clock (videos included)
    int64_t frames = 0;
    double wallSeconds = 0;     // of the whole run, boot included
    std::string balanceSource;  // where start / end come from
    Balances start, end;        // as the server holds them
    Balances shown;             // what the game shows at the end (the player data store)
    std::map<std::string, int> taps;
    int autoServicePasses = 0;
    int interstitials = 0;
    int halfInterstitials = 0;
    ReachFacts reach;
    uint64_t peakRssBytes = PeakRssBytes();  // read when the facts are gathered, at the end
};

// The restaurant as it grew over the run, and its tables at the end (the report's "restaurant").
struct TableFacts {
    int table = 0;          // 0 to 5
    int level = 0;          // the table's decoration level (0: not owned)
    int guests = 0;         // guests seated since the last cleaning
    int seated = 0;         // guests on its seats now
    bool dirty = false;     // its cleaning button shows
    int waitingOrders = 0;  // orders on its two money piles
};
struct GrowthFacts {
    int levelStart = 0, levelEnd = 0;      // the shop level
    int levelUps = 0;                      // rises of the shop level the server's answers brought
    std::map<std::string, int> purchases;  // shop kind ("menu", "cook", "decorate") -> sold
    int64_t chipsSpent = 0;
    int chefsStart = 0, chefsEnd = 0;              // chefs hired
    int tablesStart = 0, tablesEnd = 0;            // tables owned
    int decorationsStart = 0, decorationsEnd = 0;  // decorations owned, the tables among them
    int dishesStart = 0, dishesEnd = 0;            // dishes unlocked
    std::vector<int> dishLevels;                   // per dish at the end (0: locked)
    std::map<int, int> halfAdvertsAsked;           // placement (2001 level-up, 2008 buying) -> times
    std::vector<TableFacts> tables;
};
nlohmann::ordered_json GrowthReport(const GrowthFacts& facts);

// The wall-time figures' key names.
inline constexpr const char* kWallTimeKeys[] = {"latency_ms", "frame_ms", "wall_seconds", "speed_up",
                                                "peak_rss_mb"};

nlohmann::ordered_json BuildReport(const RunFacts& facts, const Stats& stats);
// The short table printed at the end of a run.
std::string ReportTable(const nlohmann::ordered_json& report);
// "0 refused", or "11 refused — 1003 ×11": the envelope codes other than 0 of a report.
std::string RefusedText(const nlohmann::ordered_json& report);
// One line naming what a run lost: tapped piles and watched adverts not paid, requests refused;
// "" when nothing. With `refusalsAskedFor` (the run switched server faults on) none of it counts.
std::string RunLosses(const nlohmann::ordered_json& report, bool refusalsAskedFor);
// `report` without its wall-time figures (for comparing runs).
nlohmann::ordered_json WithoutWallTime(nlohmann::ordered_json report);

// The name of an advert type ("CustomerAd" for 1001); the number as text when it has none.
std::string AdvertName(int type);

}  // namespace sizzle::player
