// `sizzlewick economy`: the same seed writes the same files (plots included), four shards run by
// GNU parallel and merged equal one run, game days really pass (daily limits reset at the day
// boundary and hold within a day), piles and rewards the servers do not pay fail the run naming
// the player, and the settings, the command line, the CSV and the merge refuse broken input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "apps/devserver/devserver.h"
#include "apps/sizzlewick/economy.h"
#include "apps/sizzlewick/economy_output.h"
#include "engine/files.h"
#include "engine/sprite.h"
#include "tests/support/test_world.h"

namespace sizzle::player {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using sizzle::testing::TempDir;

// Small and quick: two short sessions a day.
const std::vector<std::string> kSmall = {
    "--sessions-per-day", "2", "--session-minutes", "1", "--progress", "none", "--quiet"};

// Goes through the real argument parser, so these runs get the same flags as the shell commands
// built from kSmall. The fields set afterwards override whatever the parser left there.
EconomyOptions Small(const std::string& out, int players, int days, uint64_t seed) {
    EconomyOptions o;
    std::string error;
    EXPECT_TRUE(ParseEconomyArgs(kSmall, &o, &error)) << error;
    o.root = SIZZLE_SOURCE_DIR;
    o.outDir = out;
    o.players = players;
    o.days = days;
    o.seed = seed;
    o.jobs = 2;
    return o;
}

// Every file under `dir` (relative name -> bytes).
std::map<std::string, std::string> Files(const std::string& dir) {
    // Relative names make two output folders comparable. A file that cannot be read is still
    // listed, with empty bytes.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).string()] = engine::ReadFile(e.path()).value_or("");
    return files;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; callers therefore
// check the number of rows before indexing.
std::vector<HourRow> Rows(const std::string& dir) {
    std::vector<HourRow> rows;
    std::string error;
    EXPECT_TRUE(ReadEconomyCsv(engine::ReadFile(dir + "/players.csv").value_or(""), &rows, &error)) << error;
    return rows;
}

// std::system returns a wait status, not the exit code. A command ended by a signal gives -1,
// which no caller takes for success.
int Shell(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(Economy, TheSameSeedWritesTheSameFilesAndDaysPassOnTheGameClock) {
    TempDir t;
    std::string error;
    ASSERT_EQ(RunEconomy(Small(t.path() + "/a", 2, 2, 7), &error), 0) << error;
    ASSERT_EQ(RunEconomy(Small(t.path() + "/b", 2, 2, 7), &error), 0) << error;
    const auto a = Files(t.path() + "/a"), b = Files(t.path() + "/b");
    for (const char* f : {"players.csv", "summary.json", "run.json", "balances.png", "income.png",
                          "adverts.png", "levels.png", "index.html"})
        EXPECT_TRUE(a.count(f)) << f;
    EXPECT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a)
        EXPECT_TRUE(b.count(name) && b.at(name) == bytes) << name << " differs";

    // Two days of every hour for each player, balances the server's, the limits of the days.
    const auto rows = Rows(t.path() + "/a");
    ASSERT_EQ(rows.size(), 2u * 2 * 24);
    for (int p = 0; p < 2; ++p) {
        const HourRow& day1 = rows[p * 48 + 23];
        const HourRow& day2 = rows[p * 48 + 47];
        ASSERT_TRUE(day1.installed) << "player " << p;
        EXPECT_GT(day1.customers, 0);
        EXPECT_GT(day2.customers, day1.customers) << "the second day is played too";
        EXPECT_GE(day2.sessions, 2);
        EXPECT_EQ(day1.loginDays, 1);
        EXPECT_EQ(day2.loginDays, 2) << "the server counts the second day on the game clock";
        // The god of money comes at most three times a day; lucky red packets at most ten.
        EXPECT_LE(day1.adverts[3], 3);
        EXPECT_LE(day2.adverts[3] - day1.adverts[3], 3);
        EXPECT_LE(day1.adverts[9], 10);
        EXPECT_LE(day2.adverts[9] - day1.adverts[9], 10);
        int64_t income = 0;
        for (int k = 0; k < kSourceCount; ++k) income += day2.chipsBy[k];
        EXPECT_EQ(income - day2.spentChips, day2.chips) << "income by source adds up to the server's balance";
    }

    // Each player an account of its own on its server, and no request refused.
    const Json checks = Json::parse(engine::ReadFile(t.path() + "/a/checks.json").value_or("{}"));
    EXPECT_EQ(checks.value("players", 0), 2) << checks.dump();
    EXPECT_EQ(checks.value("accounts", 0), 2) << checks.dump();
    EXPECT_EQ(checks.value("refused", -1), 0) << checks.dump();
    // The player buys again only once the game shows what it bought: never at a stale balance.
    EXPECT_EQ(checks.value("purchases_declined", -1), 0) << checks.dump();
    // Every tapped pile and watched advert paid, per player and in total.
    EXPECT_GT(checks.value("piles_tapped", 0), 0) << checks.dump();
    EXPECT_EQ(checks.value("piles_unpaid", -1), 0) << checks.dump();
    EXPECT_EQ(checks.value("adverts_watched_not_paid", -1), 0) << checks.dump();
    ASSERT_EQ(checks["by_player"].size(), 2u) << checks.dump();
    EXPECT_EQ(
        checks["by_player"][0]["piles_tapped"].get<int>() + checks["by_player"][1]["piles_tapped"].get<int>(),
        checks["piles_tapped"].get<int>());

    ASSERT_EQ(RunEconomy(Small(t.path() + "/c", 1, 1, 8), &error), 0) << error;
    const auto other = Rows(t.path() + "/c");
    ASSERT_EQ(other.size(), 24u);
    EXPECT_NE(EconomyCsv(other), EconomyCsv({rows.begin(), rows.begin() + 24})) << "the seed decides the run";
}

TEST(Economy, FourShardsRunByGnuParallelAndMergedEqualOneRun) {
    TempDir t;
    std::string error;
    EconomyOptions one = Small(t.path() + "/one", 4, 1, 3);
    ASSERT_EQ(RunEconomy(one, &error), 0) << error;

    const std::string bin = std::string(SIZZLE_BINARY_DIR) + "/apps/sizzlewick/sizzlewick";
    std::string small;
    for (const auto& a : kSmall) small += " " + a;
    const std::string common = " economy --root " + std::string(SIZZLE_SOURCE_DIR) +
                               " --players 4 --days 1 --seed 3 --jobs 1 --no-plots" + small;
    ASSERT_EQ(Shell("parallel --will-cite -j 4 " + bin + common + " --shard {}/4 --out " + t.path() +
                    "/shard{} ::: 1 2 3 4 >" + t.path() + "/parallel.log 2>&1"),
              0)
        << engine::ReadFile(t.path() + "/parallel.log").value_or("");
    ASSERT_EQ(Shell(bin + " economy merge " + t.path() + "/shard4 " + t.path() + "/shard2 " + t.path() +
                    "/shard1 " + t.path() + "/shard3 --out " + t.path() + "/merged"),
              0);
    const auto a = Files(t.path() + "/one"), b = Files(t.path() + "/merged");
    EXPECT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a)
        EXPECT_TRUE(b.count(name) && b.at(name) == bytes) << name << " differs";

    // A merge that misses a shard, or has one twice, is refused.
    EXPECT_NE(MergeEconomy({t.path() + "/shard1", t.path() + "/shard2", t.path() + "/shard3"},
                           t.path() + "/x", false, &error),
              0);
    EXPECT_NE(error.find("not every shard"), std::string::npos) << error;
    EXPECT_NE(MergeEconomy({t.path() + "/shard1", t.path() + "/shard1"}, t.path() + "/x", false, &error), 0);
    EXPECT_NE(MergeEconomy({t.path() + "/one", t.path() + "/shard1"}, t.path() + "/x", false, &error), 0);

    // Broken folders: a run.json of another shape, a player twice.
    const std::string bad = t.path() + "/bad";
    fs::copy(t.path() + "/shard1", bad, fs::copy_options::recursive);
    for (const std::string& run :
         {std::string("[1]"), std::string("{\"shard\": \"1/1\", \"days\": \"x\"}"),
          std::string("{\"shard\": \"1/1\", \"days\": 1, \"settings\": 3}"),
          // The compared settings as one object (not a list), a list of numbers.
          std::string("{\"shard\": \"1/1\", \"days\": 1, \"settings\": {\"name\": \"a\"}, "
                      "\"compare\": {\"name\": \"b\"}}"),
          std::string("{\"shard\": \"1/1\", \"days\": 1, \"settings\": {\"name\": \"a\"}, "
                      "\"compare\": [3]}")}) {
        ASSERT_TRUE(engine::WriteFileAtomic(bad + "/run.json", run));
        EXPECT_NE(MergeEconomy({bad}, t.path() + "/x", false, &error), 0) << run;
        EXPECT_NE(error.find("run.json"), std::string::npos) << error;
    }
    fs::copy_file(t.path() + "/shard1/run.json", bad + "/run.json", fs::copy_options::overwrite_existing);
    const std::string csv = engine::ReadFile(bad + "/players.csv").value_or("");
    const std::string header = csv.substr(0, csv.find('\n') + 1);
    ASSERT_TRUE(engine::WriteFileAtomic(bad + "/players.csv", csv + csv.substr(header.size())));
    std::string runText = engine::ReadFile(bad + "/run.json").value_or("");
    runText.replace(runText.find("\"1/4\""), 5, "\"1/1\"");
    ASSERT_TRUE(engine::WriteFileAtomic(bad + "/run.json", runText));
    EXPECT_NE(MergeEconomy({bad}, t.path() + "/x", false, &error), 0);
    EXPECT_NE(error.find("each hour"), std::string::npos) << error;
}

// How many pixels of `png` have exactly the colour `rgb` (0xRRGGBB).
int PixelsOf(const std::string& png, uint32_t rgb) {
    auto t = engine::Texture2D::FromPng(png);
    if (!t) return -1;
    int n = 0;
    for (int y = 0; y < t->height(); ++y)
        for (int x = 0; x < t->width(); ++x) {
            const auto c = t->GetPixel32(x, y);
            n += (static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b) == rgb;
        }
    return n;
}

// A sweep of three settings files: three series, each with its own folder, colour and line in every
// plot, every title with n and the seed; shards of the sweep merge into the same files; the page
// renders in headless Chromium with the plots in it.
TEST(Economy, ASweepOfThreeSettingsDrawsThreeSeriesAndItsPageRenders) {
    TempDir t;
    const std::string shy = t.path() + "/shy.toml", rich = t.path() + "/rich.toml";
    ASSERT_TRUE(engine::WriteFileAtomic(shy, "[player]\nadvert_acceptance = 0.1\n"));
    ASSERT_TRUE(engine::WriteFileAtomic(rich, "[server]\ndish_income = 3.0\n"));
    std::vector<std::string> args = kSmall;
    for (const std::string& a :
         {std::string("--compare"), shy, rich, std::string("--days"), std::string("2")})
        args.push_back(a);
    EconomyOptions o;
    std::string error;
    ASSERT_TRUE(ParseEconomyArgs(args, &o, &error)) << error;
    ASSERT_EQ(o.compareFiles, (std::vector<std::string>{shy, rich}));
    EXPECT_EQ(o.days, 2) << "the option after the files is read as an option";
    o.root = SIZZLE_SOURCE_DIR;
    o.outDir = t.path() + "/sweep";
    o.players = 2;
    o.seed = 11;
    o.jobs = 2;
    ASSERT_EQ(RunEconomy(o, &error), 0) << error;
    const std::string out = o.outDir;
    const auto one = Files(out);
    for (const char* f :
         {"players.csv", "compare-1/players.csv", "compare-2/players.csv", "compare-2/summary.json"})
        EXPECT_TRUE(one.count(f)) << f;
    EXPECT_TRUE(one.at("players.csv") != one.at("compare-1/players.csv")) << "each series is its own run";
    EXPECT_TRUE(one.at("compare-1/players.csv") != one.at("compare-2/players.csv"));
    const auto run = nlohmann::ordered_json::parse(one.at("run.json"));
    ASSERT_EQ(run["compare"].size(), 2u);
    EXPECT_EQ(run["compare"][1]["server"]["dish_income"], 3.0);

    // Every series in every plot with its own colour; n and the seed in every figure's title.
    const std::string script = one.at("plot/plots.gp");
    EXPECT_NE(script.find("pngcairo"), std::string::npos);
    for (const char* png : {"balances.png", "income.png", "adverts.png", "levels.png"}) {
        const std::string at = "set output '../" + std::string(png) + "'";
        const size_t from = script.find(at);
        ASSERT_NE(from, std::string::npos) << png;
        const std::string part = script.substr(from, script.find("unset multiplot", from) - from);
        EXPECT_NE(part.find("(n = 2 players per series, seed 11)"), std::string::npos) << png;
        for (const char* label : {"'economy", "'shy", "'rich"})
            EXPECT_NE(part.find(label), std::string::npos) << png << " has no series " << label;
    }
    for (const char* png : {"balances.png", "income.png", "adverts.png"})
        for (uint32_t colour : {0x1f77b4u, 0xd62728u, 0x2ca02cu})
            EXPECT_GT(PixelsOf(one.at(png), colour), 50)
                << png << " draws no series of colour " << std::hex << colour;

    // Two shards of the sweep merged are the sweep.
    for (int shard : {1, 2}) {
        EconomyOptions part = o;
        part.outDir = t.path() + "/shard" + std::to_string(shard);
        part.shardIndex = shard - 1;
        part.shardCount = 2;
        part.plots = false;
        ASSERT_EQ(RunEconomy(part, &error), 0) << error;
    }
    ASSERT_EQ(MergeEconomy({t.path() + "/shard2", t.path() + "/shard1"}, t.path() + "/merged", true, &error),
              0)
        << error;
    const auto merged = Files(t.path() + "/merged");
    EXPECT_EQ(merged.size(), one.size());
    for (const auto& [name, bytes] : one)
        EXPECT_TRUE(merged.count(name) && merged.at(name) == bytes) << name << " differs";

    // The page: the table per day, the settings side by side, and the plots a browser shows.
    const std::string html = one.at("index.html");
    for (const char* want :
         {"<td class=\"key\">server.dish_income</td>", "<td class=\"differs\">3</td>",
          "<img src=\"income.png\"", "<img src=\"levels.png\"", "2 players per series", "seed 11"})
        EXPECT_NE(html.find(want), std::string::npos) << want;
    if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no chromium (./sizzle deps installs it)";
    const std::string shot = t.path() + "/page.png";
    const std::string command = "timeout 120 /usr/bin/chromium --headless --disable-gpu --hide-scrollbars " +
                                std::string(geteuid() == 0 ? "--no-sandbox " : "") +
                                "--user-data-dir=" + t.path() +
                                "/chromium --window-size=1400,1900 --screenshot=" + shot + " file://" + out +
                                "/index.html >" + t.path() + "/chromium.log 2>&1";
    ASSERT_EQ(Shell(command), 0) << engine::ReadFile(t.path() + "/chromium.log").value_or("");
    const std::string page = engine::ReadFile(shot).value_or("");
    ASSERT_FALSE(page.empty());
    // The table's header colour, and the balances plot's three series: the images were loaded.
    EXPECT_GT(PixelsOf(page, 0xeef2f7), 1000) << "no table drawn";
    for (uint32_t colour : {0x1f77b4u, 0xd62728u, 0x2ca02cu})
        EXPECT_GT(PixelsOf(page, colour), 50) << "the page shows no plot with colour " << std::hex << colour;
}

TEST(Economy, ASweepOfSettingsFilesGivesOneSeriesEachAndShardsOfItMerge) {
    TempDir t;
    ASSERT_TRUE(engine::WriteFileAtomic(t.path() + "/rich.toml", "[server]\ndish_income = 3\n"));
    ASSERT_TRUE(engine::WriteFileAtomic(t.path() + "/poor.toml", "[server]\ndish_income = 0.5\n"));
    auto sweep = [&](const std::string& out, int shard) {
        EconomyOptions o = Small(out, 2, 1, 4);
        o.compareFiles = {t.path() + "/rich.toml", t.path() + "/poor.toml"};
        o.plots = false;
        if (shard) {
            o.shardIndex = shard - 1;
            o.shardCount = 2;
        }
        return o;
    };
    std::string error;
    ASSERT_EQ(RunEconomy(sweep(t.path() + "/one", 0), &error), 0) << error;
    const Json run = Json::parse(engine::ReadFile(t.path() + "/one/run.json").value_or("{}"));
    ASSERT_EQ(run["compare"].size(), 2u) << run.dump();
    EXPECT_EQ(run["compare"][0]["name"], "rich");
    EXPECT_EQ(run["compare"][1]["name"], "poor");
    // Series 1..n in their folders, each its own: the richer dishes pay more.
    const auto first = Rows(t.path() + "/one"), rich = Rows(t.path() + "/one/compare-1"),
               poor = Rows(t.path() + "/one/compare-2");
    ASSERT_EQ(rich.size(), first.size());
    ASSERT_EQ(poor.size(), first.size());
    EXPECT_GT(rich.back().moneyBy[0] + rich.back().chipsBy[0],
              poor.back().moneyBy[0] + poor.back().chipsBy[0]);

    // Two shards of the sweep merge into the files of the one run.
    for (int k : {1, 2})
        ASSERT_EQ(RunEconomy(sweep(t.path() + "/s" + std::to_string(k), k), &error), 0) << error;
    ASSERT_EQ(MergeEconomy({t.path() + "/s2", t.path() + "/s1"}, t.path() + "/merged", false, &error), 0)
        << error;
    const auto a = Files(t.path() + "/one"), b = Files(t.path() + "/merged");
    EXPECT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a)
        EXPECT_TRUE(b.count(name) && b.at(name) == bytes) << name << " differs";
}

TEST(Economy, APileOrRewardTheServerDoesNotPayFailsTheRunNamingThePlayer) {
    // The server's faults from the start: every collection refused (a pile lost for good), the
    // first collection's connection cut (the client sends it again: nothing lost), every advert
    // reward refused.
    struct Case {
        const char* name;
        devserver::FaultRule rule;
        const char* line;  // "" = the run passes
        const char* lost;  // the checks.json total that must be > 0
    };
    const std::vector<Case> cases = {
        {"collections refused",
         {devserver::Fault::DailyLimit, -1, 0, "game/collect"},
         "the players lost what their servers did not pay: ",
         "piles_unpaid"},
        {"one collection cut", {devserver::Fault::CloseSocket, 1, 0, "game/collect"}, "", ""},
        {"rewards refused",
         {devserver::Fault::DailyLimit, -1, 0, "game/customer"},
         "watched advert",
         "adverts_watched_not_paid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        EconomyOptions o = Small(t.path() + "/out", 1, 1, 8);
        o.plots = false;
        o.serverFaults = {c.rule};
        std::string error;
        const int status = RunEconomy(o, &error);
        const Json checks = Json::parse(engine::ReadFile(t.path() + "/out/checks.json").value_or("{}"));
        ASSERT_TRUE(checks.is_object()) << error;
        EXPECT_GT(checks.value("piles_tapped", 0), 0) << checks.dump();
        if (!*c.line) {
            EXPECT_EQ(status, 0) << error;
            EXPECT_EQ(checks.value("piles_unpaid", -1), 0) << checks.dump();
            continue;
        }
        EXPECT_EQ(status, 1);
        EXPECT_NE(error.find(c.line), std::string::npos) << error;
        EXPECT_NE(error.find("(player 0: "), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
        const int lost = checks.value(c.lost, 0);
        EXPECT_GT(lost, 0) << checks.dump();
        EXPECT_EQ(checks["by_player"][0].value(c.lost, 0), lost) << checks.dump();
    }
}

TEST(Economy, BrokenSettingsCommandLinesAndCsvAreRefused) {
    TempDir t;
    const std::vector<std::pair<const char*, const char*>> settings = {
        {"[player]\nsessions_per_day = 0\n", "sessions_per_day"},
        {"[player]\nadvert_acceptance = 1.5\n", "advert_acceptance"},
        {"[player]\nsleep = 3\n", "unknown player setting sleep"},
        {"[server]\nguest_rewards = \"lots\"\n", "is not a number"},
        {"[shop]\nx = 1\n", "unknown section shop"},
        {"[player]\nday_starts = 20\nday_ends = 9\n", "day_ends"},
        {"[player\n", ""},
    };
    for (const auto& [text, want] : settings) {
        const std::string file = t.path() + "/s.toml";
        ASSERT_TRUE(engine::WriteFileAtomic(file, text));
        EconomySettings s;
        std::string error;
        EXPECT_FALSE(LoadEconomySettings(file, &s, &error)) << text;
        EXPECT_NE(error.find(want), std::string::npos) << text << ": " << error;
    }
    EconomySettings defaults;
    std::string error;
    ASSERT_TRUE(LoadEconomySettings(std::string(SIZZLE_SOURCE_DIR) + "/assets/settings/economy.toml",
                                    &defaults, &error))
        << error;
    EXPECT_EQ(defaults.model.sessionsPerDay, PlayerModel{}.sessionsPerDay);

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--shard", "0/4"},
                                               {"--shard", "5/4"},
                                               {"--shard", "two"},
                                               {"--days", "0"},
                                               {"--players", "1.5"},
                                               {"--advert-acceptance", "2"},
                                               {"--days"},
                                               {"--frobnicate"},
                                               {"--compare"},
                                               {"--compare", "--days", "2"},
                                               {"--reaction", "0"}}) {
        EconomyOptions o;
        EXPECT_FALSE(ParseEconomyArgs(args, &o, &error)) << args[0];
    }
    // A sweep: any number of settings files to compare, in their order.
    EconomyOptions sweep;
    ASSERT_TRUE(ParseEconomyArgs({"--compare", "a.toml", "b.toml", "c.toml", "--days", "2"}, &sweep, &error))
        << error;
    EXPECT_EQ(sweep.compareFiles, (std::vector<std::string>{"a.toml", "b.toml", "c.toml"}));
    EXPECT_EQ(sweep.days, 2);

    const std::string header = EconomyCsv({});
    HourRow r;
    r.player = 1;
    r.hour = 25;
    const std::string good = EconomyCsv({r});
    const std::string row = good.substr(header.size());
    std::vector<HourRow> rows;
    ASSERT_TRUE(ReadEconomyCsv(good, &rows, &error)) << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].hour, 25);
    EXPECT_EQ(EconomyCsv(rows), good) << "what is read writes back the same";
    ASSERT_EQ(row.rfind("1,25,2,", 0), 0u) << row;
    const std::vector<std::string> broken = {
        "player,hour\n",                                 // not the header
        header + "1,2,3\n",                              // too few fields
        header + row.substr(0, row.size() - 1) + ",\n",  // an empty last field
        header + "x" + row,                              // not a number
        header + "1,25,1" + row.substr(6),               // the day does not fit the hour
        header + "1,0,1" + row.substr(6),                // hour 0
    };
    for (const std::string& text : broken) {
        rows.clear();
        EXPECT_FALSE(ReadEconomyCsv(text, &rows, &error)) << text;
    }
}

}  // namespace
}  // namespace sizzle::player
