// What `sizzlewick play` is told to do: the command line turned into values (cli.cpp parses and
// describes them; session.cpp runs them).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "apps/devserver/devserver.h"
#include "apps/sizzlewick/thresholds.h"

namespace sizzle::player {

// The autoplay player: what it taps and how often.
struct AutoplayOptions {
    // Seconds of game time between two looks at the screen; each look taps everything of the
    // enabled kinds that shows.
    double actEvery = 0.5;
    bool orders = true;       // the order buttons of seated customers
    bool piles = true;        // the money piles on the tables
    bool gifts = true;        // the special guests' gift buttons, then the watch button of their panel
    bool cleanTables = true;  // a dirty table's clean button, then the watch button of its panel
    bool redPackets = true;   // ground red packets, then the watch button of the lucky red-packet panel
    bool boosts = true;       // the boost buttons of the main panel, one every `boostEvery`
    double boostEvery = 45;
    // The shop: the next level NextUpgrade names (a dish, a chef, a decoration or table; the
    // lowest price times its level + 1), bought through the scripts when the chips pay for it, at
    // most once every `buyEvery` game seconds.
    bool upgrades = true;
    double buyEvery = 20;
    // Rewarded videos are watched to their end; false: the player closes each one early.
    bool watchAdverts = true;
    // Presses of the lost-connection prompt's retry in a row before the run is given up.
    int maxRetries = 3;
    // Each tap as a line on stderr.
    bool logTaps = false;
    // Whether the player takes up the advert offered now (a panel that offers one, a boost that
    // is due), asked once per offer; empty = always.
    std::function<bool()> acceptAdvert;
    // The boost pressed first (0 customers, 1 automatic service, 2 double income, 3 offline
    // income) and how many game seconds after the autoplay starts (< 0 = boostEvery).
    int firstBoost = 0;
    double firstBoostAfter = -1;
    // Visit the referral screens once: the home through the main panel's invite button, the share
    // panel with a saved picture, the friend records, the redeem history, and one redeem of the
    // smallest amount. Off, the native panels that open are closed.
    bool referralTour = false;
};

struct PlayOptions {
    // The checkout (or installed tree) whose assets/ holds the scene data and settings; "" = the
    // working directory when it has assets/, else the source tree this program was built from.
    std::string root;
    // Settings file; "" = root + "/assets/settings/dev.toml" (release.toml in a release build).
    std::string settingsFile;
    // The device's files (preferences, credential vault, extracted and updated resources).
    std::string dataDir = "out/play/data";
    // Start a devserver in this process (loopback, fresh store) and point the settings at it.
    // Unset on the command line: on when the settings name no game server address.
    bool embeddedServer = false;
    bool embeddedServerGiven = false;
    // The embedded server answers in this process without sockets (implies embeddedServer).
    bool inProcess = false;
    // Misbehaviour the embedded server starts with (the devserver's fault rules).
    std::vector<devserver::FaultRule> serverFaults;
    // The installed package (sizzlewick-pack's output); "" = packed from root/assets into the
    // data folder's sibling "package" before the start.
    std::string packageDir;
    // Public key file of the hot-update signature (sizzlewick-pack's FILE.pub); "" = the settings'.
    std::string updatePublicKeyFile;
    // Game seconds per wall second; 0 = as fast as the machine goes.
    double speed = 0;
    // --speed was given; unset, a server that is neither embedded nor in process plays on the
    // real clock (its timestamp window refuses a device clock that runs ahead).
    bool speedGiven = false;
    double minutes = 10;  // game minutes of play, counted from the moment the restaurant opens
    uint64_t seed = 1;
    int fps = 60;  // frames per game second
    // Every frame is run, also those in which nothing can change (a video stopping the game
    // clock): a run to compare with, or to watch frame by frame.
    bool everyFrame = false;
    // Unix seconds the device clock starts at; < 0 = a fixed instant for the embedded server
    // (2026-01-05 09:00 at UTC+8, so a seed replays exactly), the real time for other servers.
    double startTime = -1;
    // Real seconds the boot and the login may take before the run is given up.
    double bootTimeout = 60;

    std::string reportFile;
    std::string snapshotFile;
    std::string framesDir;
    double frameEvery = 0;  // game seconds between two pictures of --frames
    int snapshotWidth = 1080;

    // Progress display: -1 = a bar on a terminal, plain lines otherwise; 0 = none; 1 = bar; 2 = lines.
    int progress = -1;
    bool quiet = false;    // nothing but errors and the final table
    bool verbose = false;  // the game's own log lines on stderr

    AutoplayOptions autoplay;
    double backgroundEveryMinutes = 0;  // 0: never
    double backgroundForSeconds = 5;
    // Rules over the request figures that decide the exit status (--threshold).
    std::vector<Threshold> thresholds;
    // Decode the packed art into the World's sprite library (what the pictures draw); a run that
    // draws none may leave it out.
    bool loadArt = true;
};

}  // namespace sizzle::player
