// `sizzlewick economy`: many simulated players, each a full client (the play session's boot,
// scripts, login and autoplay) on an in-process devserver of its own, played for some game days
// by a player model; what they earn, hour by hour, in a CSV, a summary and plots.
//
//   EconomyOptions o;              // --days, --players, --jobs, --settings, --out, --seed, ...
//   std::string error;
//   int status = RunEconomy(o, &error);   // writes o.outDir/players.csv, summary.json, *.png
//
// Each player is deterministic in (seed, player number, settings): its device, its server, its
// model's draws and the game's random numbers all start from them, so a shard of the players
// gives exactly the rows a whole run gives for them, and MergeEconomy joins shards into the
// files of one run.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "apps/devserver/devserver.h"
#include "apps/devserver/tuning.h"

namespace sizzle::player {

// How a simulated person plays (the economy settings file's [player] section; flags override).
struct PlayerModel {
    double sessionsPerDay = 5;  // mean; each day draws from mean - 2 .. mean + 2 (at least 1)
    double sessionMinutes = 6;  // mean game minutes in the restaurant; each session 0.5x .. 1.5x
    double dayStarts = 8;       // hours (UTC+8) between which sessions fall
    double dayEnds = 23;
    double advertAcceptance = 0.7;  // chance that an offered advert is watched
    double reactionSeconds = 1.5;   // mean seconds between two looks (piles, guests, buttons)
    double boostEvery = 60;         // game seconds between two boost presses the player considers
    bool upgrades = true;           // spends chips on the cheapest upgrade at the end of a session
};

// One settings file: the player model and the server's turnable amounts.
struct EconomySettings {
    std::string name;  // the file's stem ("economy"), the label of its series in the plots
    PlayerModel model;
    devserver::economy::Tuning tuning;
};
// Sets one model value by its settings key ("sessions_per_day", ...). False with a reason for an
// unknown key or a value out of range.
bool SetPlayerModelKey(PlayerModel* model, const std::string& key, double value, std::string* error);
// Reads a TOML settings file ([player] and [server] sections, every key optional). False with a
// reason for an unreadable file, an unknown key or a value out of range.
bool LoadEconomySettings(const std::string& file, EconomySettings* out, std::string* error);

struct EconomyOptions {
    int days = 7;
    int players = 100;
    int jobs = 0;              // 0 = one per core
    std::string settingsFile;  // "" = assets/settings/economy.toml under root
    // Further settings files, each run with the same players: series 1..n after the first.
    std::vector<std::string> compareFiles;
    std::string outDir = "out/economy";
    uint64_t seed = 1;
    int shardIndex = 0;  // --shard i/n: players p with p % n == i - 1
    int shardCount = 1;
    int fps = 30;
    std::string root;        // as play's --root
    std::string packageDir;  // as play's --package ("" = packed from the assets)
    bool plots = true;
    int progress = -1;  // as play's --progress
    bool quiet = false;
    // Faults switched on in every player's server from the start (tests: a run that loses piles).
    std::vector<devserver::FaultRule> serverFaults;
    // Flags that override the settings' player model: (settings key, value) in flag order.
    std::vector<std::pair<std::string, double>> modelFlags;
};

// `economy`'s flags. False with one line in `error` for an unknown flag or a bad value.
bool ParseEconomyArgs(const std::vector<std::string>& args, EconomyOptions* out, std::string* error);
std::string EconomyHelp();

// Runs the players and writes the files: 0 success, 1 a failure (`error` says which).
int RunEconomy(const EconomyOptions& options, std::string* error);
// Joins the outputs of shards (folders written by --shard runs) into `outDir`, as one run of all
// their players would have written them. 0 success, 1 failure.
int MergeEconomy(const std::vector<std::string>& shardDirs, const std::string& outDir, bool plots,
                 std::string* error);

}  // namespace sizzle::player
