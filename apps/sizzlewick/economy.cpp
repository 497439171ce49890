/*
 * Simulates an economy run, many players over many days, and writes its hourly rows, summaries and
 * checks; it also joins the shards of such a run into one. RunEconomy loads one series of settings
 * per file, packs and publishes the assets once, then plays the series in turn, sharing out the
 * players of each among worker threads. Results are gathered after the threads have joined, in
 * player order, and are written before the run is judged, so a run with losses still leaves its
 * files. MergeEconomy reads those files back, checks that the shards belong together and are
 * complete, and writes the same set of files.
 */
#include "apps/sizzlewick/economy.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "apps/pack/pack.h"
#include "apps/sizzlewick/economy_output.h"
#include "apps/sizzlewick/economy_player.h"
#include "apps/sizzlewick/embedded_server.h"
#include "apps/sizzlewick/paths.h"
#include "apps/sizzlewick/progress.h"
#include "engine/files.h"

namespace sizzle::player {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Negative input counts as 0. From one hour on the seconds are dropped: 125 gives "2m05s", 3725
// gives "1h02m".
std::string Duration(double seconds) {
    char buf[32];
    const int s = static_cast<int>(std::max(0.0, seconds));
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%dh%02dm", s / 3600, s / 60 % 60);
    else
        std::snprintf(buf, sizeof buf, "%dm%02ds", s / 60, s % 60);
    return buf;
}

// One set of settings and the hourly rows its players produced. Index 0 in the list of series is
// the main settings file; index k is the k-th --compare file.
struct Series {
    EconomySettings settings;
    std::vector<HourRow> rows;
};

bool WriteOutputs(const std::string& dir, const std::vector<HourRow>& rows, int days, int players,
                  std::string* error) {
    return engine::WriteFileAtomic(dir + "/players.csv", EconomyCsv(rows), error) &&
           engine::WriteFileAtomic(dir + "/summary.json", EconomySummary(rows, days, players).dump(2) + "\n",
                                   error);
}

// Players named in the line of a run that lost piles or rewards.
constexpr size_t kLosersNamed = 5;

// "player 3", or "player 3 of compare-1" for the k-th --compare file's series.
std::string PlayerName(int player, size_t series) {
    // The directory helper puts a separator after the empty base, and substr(1) drops it. Series 0
    // gets no suffix.
    return "player " + std::to_string(player) +
           (series ? " of " + EconomySeriesDir("", series).substr(1) : "");
}

// A player's entry in checks.json's by_player list.
Json UnpaidJson(int player, size_t series, const Unpaid& u) {
    // MergeEconomy sorts these entries by "series" and "player" and skips those without a player
    // number, so both keys must keep their names.
    return Json{{"player", player},
                {"series", series},
                {"piles_tapped", u.pilesTapped},
                {"piles_already_paid", u.pilesAlreadyPaid},
                {"piles_unpaid", u.piles},
                {"adverts_watched_not_paid", u.adverts}};
}

// Counts changes of player from row to row, so the rows must be grouped by player: 0, 0, 2, 2
// gives 2, but 0, 2, 0 would give 3. Player numbers start at 0, so -1 matches none of them.
int CountPlayers(const std::vector<HourRow>& rows) {
    int n = 0, last = -1;
    for (const HourRow& r : rows)
        if (r.player != last) {
            ++n;
            last = r.player;
        }
    return n;
}

}  // namespace

// Returns 0, or 1 with one line in `error`. A setup error or a failed player returns before any
// result file is written; losses, refusals and a wrong number of accounts are judged after the
// files are out.
int RunEconomy(const EconomyOptions& opt, std::string* error) {
    EconomyOptions o = opt;
    // The current folder serves as the root if it holds the scenes, else the source tree does. The
    // default settings paths below are built from the root, so it must be settled first.
    if (o.root.empty()) o.root = fs::is_directory("assets/scenes") ? "." : SourceRoot();
    o.root = fs::absolute(o.root).lexically_normal().string();
    if (o.settingsFile.empty()) o.settingsFile = (fs::path(o.root) / "assets/settings/economy.toml").string();
    const std::string clientSettings = (fs::path(o.root) / "assets/settings/dev.toml").string();
    std::vector<Series> series(1);
    if (!LoadEconomySettings(o.settingsFile, &series[0].settings, error)) return 1;
    for (const std::string& file : o.compareFiles) {
        series.emplace_back();
        if (!LoadEconomySettings(file, &series.back().settings, error)) return 1;
    }
    for (Series& s : series) {
        // The flags go on top of every series, after its file is loaded, so they override the main
        // and the compared settings alike. The day check has to follow them, since a flag may move
        // either end of the day.
        for (const auto& [key, v] : o.modelFlags)
            if (!SetPlayerModelKey(&s.settings.model, key, v, error)) return 1;
        if (s.settings.model.dayEnds <= s.settings.model.dayStarts) {
            *error = "day_ends must come after day_starts";
            return 1;
        }
    }

    const fs::path out = fs::absolute(o.outDir).lexically_normal();
    const fs::path work = out / ".work";
    std::error_code ec;
    // Also makes `out`, the parent folder. A folder that already exists is no error.
    fs::create_directories(work, ec);
    if (ec) {
        *error = "cannot make " + work.string() + ": " + ec.message();
        return 1;
    }
    Progress progress(o.quiet ? 0 : o.progress);
    // The package, packed once (signed with this checkout's development key) and published once
    // for every player's server.
    std::string updateKey;
    if (o.packageDir.empty()) {
        pack::Options po;
        po.assetsDir = (fs::path(o.root) / "assets").string();
        po.outDir = (work / "package").string();
        po.signKeyFile = (fs::path(o.root) / pack::kDefaultDevKey).string();
        po.makeDevKey = true;
        pack::Report report;
        if (!pack::BuildPackage(po, report, error)) {
            *error = "cannot pack the assets: " + *error;
            return 1;
        }
        o.packageDir = po.outDir;
        // Set just for a package built here; with a package given by the caller it stays empty.
        updateKey = po.signKeyFile + ".pub";
    } else {
        o.packageDir = fs::absolute(o.packageDir).string();
    }
    const std::string published = (work / "files").string();
    if (!PublishPackage(o.packageDir, published, error)) return 1;

    std::vector<int> players;
    // Deals the players out in turn: with 10 players and 3 shards, index 1 gets 1, 4 and 7. They
    // keep their numbers from the whole run, and the seeds derive from those, so a player gets the
    // same seed however the run is split. shardCount must not be 0.
    for (int p = 0; p < o.players; ++p)
        if (p % o.shardCount == o.shardIndex) players.push_back(p);
    // hardware_concurrency may return 0 when the number is unknown; the max then leaves one
    // thread.
    const int jobs = std::max(1, o.jobs > 0 ? o.jobs : static_cast<int>(std::thread::hardware_concurrency()));

    std::atomic<int64_t> simulated{0};
    // Simulated seconds over every series, to set against `simulated`: 10 players, 2 series and 7
    // days make 12,096,000.
    const double total = static_cast<double>(players.size()) * series.size() * o.days * 86400.0;
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::string> failures;
    std::mutex failMu;
    int accounts = 0, refusedTotal = 0;  // over every series
    // Purchases the server declined for want of chips. Nothing is lost; they are counted apart from
    // the refusals that fail the run.
    int declinedPurchases = 0;
    // Endpoint, then code, then count. The maps keep both sorted, which fixes their order in
    // checks.json and in the error line.
    std::map<std::string, std::map<std::string, int>> refused;
    // Piles tapped and adverts watched that the servers did not pay, per player and in total.
    Json byPlayer = Json::array();
    Unpaid unpaid;
    std::vector<std::string> losers;  // "player 3: 1 tapped pile not paid", in player order
    if (!o.quiet && progress.mode() != Progress::Mode::None)
        progress.Note(std::to_string(players.size()) + " players × " + std::to_string(o.days) + " days" +
                      (series.size() > 1 ? " × " + std::to_string(series.size()) + " settings" : "") +
                      " on " + std::to_string(jobs) + " threads");
    // The series run one after another, and the threads are joined within each pass because the
    // worker refers to that pass's local variables.
    for (size_t k = 0; k < series.size(); ++k) {
        Series& s = series[k];
        // Sized before the threads start and never resized while they run. Each worker writes just
        // the slot it claimed, so the results need no lock and stay in player order whichever
        // thread finishes first.
        std::vector<PlayerResult> results(players.size());
        std::atomic<size_t> next{0};
        std::atomic<int> running{0};
        auto worker = [&] {
            // The atomic increment gives each index to one worker. With 3 players and 8 threads,
            // five threads draw an index past the end at once and leave.
            for (size_t i = next++; i < players.size(); i = next++) {
                PlayerJob job;
                job.player = players[i];
                // The series is not part of the seed, so a player has the same seed under each of
                // the compared settings.
                job.seed = EconomyPlayerSeed(o.seed, players[i]);
                job.days = o.days;
                job.fps = o.fps;
                job.settings = s.settings;
                job.root = o.root;
                job.clientSettings = clientSettings;
                job.packageDir = o.packageDir;
                job.updateKey = updateKey;
                job.publishedFiles = published;
                // Named by player alone. A player comes up once in a series and the series do not
                // overlap, so two threads never use one folder at the same time.
                job.deviceDir = (work / "devices" / std::to_string(players[i])).string();
                job.simulated = &simulated;
                job.faults = o.serverFaults;
                results[i] = PlayEconomyPlayer(job);
                if (!results[i].failure.empty()) {
                    // `failures` is shared by the workers, unlike the result slots, so appending
                    // to it needs the lock.
                    std::lock_guard lock(failMu);
                    failures.push_back(results[i].failure);
                }
            }
            --running;
        };
        std::vector<std::thread> threads;
        // Must be set before the first thread starts. A worker that finished earlier would have
        // its decrement overwritten, and the loop below would wait forever for 0.
        running = jobs;
        for (int t = 0; t < jobs; ++t) threads.emplace_back(worker);
        // This thread alone draws the progress, about five times a second; the workers just add to
        // counters.
        while (running.load() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // The inner max avoids dividing by zero when this shard has no players, and the min
            // keeps the share at 1 at most.
            const double done = std::min(1.0, static_cast<double>(simulated.load()) / std::max(1.0, total));
            const double spent =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::string status = Duration(spent) + " spent";
            // Assumes the speed so far holds: 30 s spent at a quarter done gives 90 s, shown as
            // "about 1m30s left". Up to a thousandth done the quotient would be too wild to show.
            if (done > 0.001) status += ", about " + Duration(spent * (1 - done) / done) + " left";
            progress.Update(done, status);
        }
        for (auto& t : threads) t.join();
        // The threads are joined, so the totals need no lock. Going by index keeps rows, by_player
        // and losers in player order whatever the threads' timing.
        for (size_t i = 0; i < results.size(); ++i) {
            PlayerResult& r = results[i];
            s.rows.insert(s.rows.end(), r.rows.begin(), r.rows.end());
            if (r.account) ++accounts;
            byPlayer.push_back(UnpaidJson(players[i], k, r.unpaid));
            unpaid.pilesTapped += r.unpaid.pilesTapped;
            unpaid.pilesPaid += r.unpaid.pilesPaid;
            unpaid.pilesAlreadyPaid += r.unpaid.pilesAlreadyPaid;
            unpaid.piles += r.unpaid.piles;
            unpaid.adverts += r.unpaid.adverts;
            if (r.unpaid.any())
                losers.push_back(PlayerName(players[i], k) + ": " +
                                 UnpaidText(r.unpaid.piles, r.unpaid.adverts));
            for (const auto& [endpoint, codes] : r.refused)
                for (const auto& [code, n] : codes) {
                    if (endpoint == "game/upgrade" && code == "1202") {
                        declinedPurchases += n;
                        continue;
                    }
                    refused[endpoint][code] += n;
                    refusedTotal += n;
                }
        }
    }
    progress.Done();
    if (!failures.empty()) {
        // Threads fail in an unpredictable order; sorting makes the failure that is named
        // independent of it.
        std::sort(failures.begin(), failures.end());
        *error = std::to_string(failures.size()) + " of " + std::to_string(players.size() * series.size()) +
                 " players failed; the first: " + failures.front();
        return 1;
    }

    // MergeEconomy demands that everything here except "shard" is equal in each shard. The shard
    // is written counting from 1, so index 1 of 3 becomes "2/3".
    Json run = Json{{"days", o.days},
                    {"players", o.players},
                    {"seed", o.seed},
                    {"fps", o.fps},
                    {"shard", std::to_string(o.shardIndex + 1) + "/" + std::to_string(o.shardCount)},
                    {"settings", EconomySettingsJson(series[0].settings)},
                    {"compare", Json::array()}};
    for (size_t k = 1; k < series.size(); ++k)
        run["compare"].push_back(EconomySettingsJson(series[k].settings));
    // A reference into `run`. An ordered_json object keeps its members in a vector, so adding a
    // key to `run` after this line could leave it dangling.
    const Json& compared = run["compare"];
    // The players in each series' files, while `played` below counts a player once per series: 10
    // players under 2 settings give 10 here and 20 there.
    const int inFiles = static_cast<int>(players.size());
    // What the servers say of the run: one account per player, and the requests they refused.
    const int played = static_cast<int>(players.size() * series.size());
    Json refusedJson = Json::object();
    for (const auto& [endpoint, codes] : refused)
        for (const auto& [code, n] : codes) refusedJson[endpoint][code] = n;
    const Json checks{{"players", played},
                      {"accounts", accounts},
                      {"refused", refusedTotal},
                      {"refused_by_endpoint", refusedJson},
                      {"purchases_declined", declinedPurchases},
                      {"piles_tapped", unpaid.pilesTapped},
                      {"piles_already_paid", unpaid.pilesAlreadyPaid},
                      {"piles_unpaid", unpaid.piles},
                      {"adverts_watched_not_paid", unpaid.adverts},
                      {"by_player", byPlayer}};
    if (!engine::WriteFileAtomic((out / "checks.json").string(), checks.dump(2) + "\n", error)) return 1;
    if (!o.quiet)
        std::printf(
            "sizzlewick economy: %d players, %d accounts on their servers; requests refused: %d; purchases "
            "declined for want of chips: %d; piles tapped %d (%d of customers paid before), not paid %d; "
            "watched adverts not paid %d\n",
            played, accounts, refusedTotal, declinedPurchases, unpaid.pilesTapped, unpaid.pilesAlreadyPaid,
            unpaid.piles, unpaid.adverts);
    for (size_t k = 0; k < series.size(); ++k)
        if (!WriteOutputs(EconomySeriesDir(out.string(), k), series[k].rows, o.days, inFiles, error))
            return 1;
    // Comes after the checks and the tables. MergeEconomy takes a folder for a shard by this file,
    // so in a new folder it appears once the rest is there.
    if (!engine::WriteFileAtomic((out / "run.json").string(), run.dump(2) + "\n", error)) return 1;
    // The result in `ec` is not looked at: leftover work files do not fail the run.
    fs::remove_all(work, ec);
    std::string where;
    for (const auto& [endpoint, codes] : refused)
        for (const auto& [code, n] : codes)
            where += (where.empty() ? "" : ", ") + endpoint + " " + code + " ×" + std::to_string(n);
    const std::string refusals =
        refusedTotal > 0 ? "the servers refused " + std::to_string(refusedTotal) + " requests: " + where : "";
    // The outcomes are tried by weight: unpaid piles or adverts first, with the refusals added to
    // the line, then refusals alone, then a wrong number of accounts.
    if (unpaid.any()) {
        // One line: the totals, the first players that lost something, and the refusals behind it.
        std::string who;
        for (size_t i = 0; i < losers.size() && i < kLosersNamed; ++i) who += (i ? "; " : "") + losers[i];
        // With 7 losers, five are named and the line ends in "; and 2 more".
        if (losers.size() > kLosersNamed)
            who += "; and " + std::to_string(losers.size() - kLosersNamed) + " more";
        *error =
            "the players lost what their servers did not pay: " + UnpaidText(unpaid.piles, unpaid.adverts) +
            " (" + who + ")" + (refusals.empty() ? "" : "; " + refusals);
        return 1;
    }
    if (!refusals.empty()) {
        *error = refusals;
        return 1;
    }
    if (accounts != played) {
        *error = "the servers hold " + std::to_string(accounts) + " accounts for " + std::to_string(played) +
                 " players";
        return 1;
    }
    // Reached just by a run that passed the checks above, so a failed one draws no plots.
    if (o.plots) {
        std::vector<PlotSeries> plots;
        for (size_t k = 0; k < series.size(); ++k)
            plots.push_back(PlotSeries{series[k].settings.name, series[k].rows,
                                       k == 0 ? run["settings"] : compared[k - 1]});
        if (!DrawEconomySummary(plots, PlotRun{o.days, inFiles, o.seed}, out.string(), error)) return 1;
    }
    return 0;
}

// Takes the shards in any order, but each exactly once. The first folder's run.json is the pattern
// for the others. The rows are sorted and checked for gaps before the first file is written.
// Losses and refusals are added up here but, unlike in RunEconomy, do not change the status.
int MergeEconomy(const std::vector<std::string>& shardDirs, const std::string& outDir, bool plots,
                 std::string* error) {
    if (shardDirs.empty()) {
        *error = "merge wants the folders of the shards";
        return 1;
    }
    Json first;
    std::vector<int> seen;
    std::vector<std::vector<HourRow>> rows;
    int compares = 0;
    Json checks{{"players", 0},
                {"accounts", 0},
                {"refused", 0},
                {"refused_by_endpoint", Json::object()},
                {"purchases_declined", 0},
                {"piles_tapped", 0},
                {"piles_already_paid", 0},
                {"piles_unpaid", 0},
                {"adverts_watched_not_paid", 0},
                {"by_player", Json::array()}};
    bool allChecks = true;
    for (size_t i = 0; i < shardDirs.size(); ++i) {
        const std::string dir = shardDirs[i];
        auto text = engine::ReadFile(dir + "/run.json");
        // With exceptions turned off, bad JSON gives a discarded value, which is not an object, so
        // a missing and a broken file both end in the error below.
        Json run = text ? Json::parse(*text, nullptr, false) : Json();
        if (!run.is_object() || !run.contains("shard") || !run["shard"].is_string()) {
            *error = dir + ": no run.json of an economy run";
            return 1;
        }
        auto named = [](const Json& j) {
            return j.is_object() && j.contains("name") && j["name"].is_string();
        };
        // Checked here because later code reads these without asking again: `days` sets the number
        // of hours each player must have, and the names label the plots.
        if (!run.contains("days") || !run["days"].is_number_integer() || run["days"].get<int>() < 1 ||
            run["days"].get<int>() > 365 || !run.contains("settings") || !named(run["settings"]) ||
            !run.contains("compare")) {
            *error = dir + ": run.json is not one an economy run wrote";
            return 1;
        }
        // The compared settings are a list (one series each, in compare-K/).
        bool allNamed = run["compare"].is_array();
        if (allNamed)
            for (const Json& c : run["compare"]) allNamed = allNamed && named(c);
        if (!allNamed) {
            *error = dir + ": run.json is not one an economy run wrote";
            return 1;
        }
        const std::string shard = run["shard"].get<std::string>();
        // atoi stops at the slash: "2/3" gives 2 here and 3 on the next line. Text that is not a
        // number gives 0, which the range check below rejects.
        const int index = std::atoi(shard.c_str());
        const int count = std::atoi(shard.substr(shard.find('/') + 1).c_str());
        // The shard is the one field that may differ, so it goes before the comparison with
        // `first`.
        run.erase("shard");
        if (i == 0) {
            first = run;
            // At least one entry, even for a count of 0 or less; such a count then differs from
            // the size and is rejected below.
            seen.assign(std::max(1, count), 0);
            compares = static_cast<int>(run["compare"].size());
            rows.resize(1 + compares);
        } else if (run != first) {
            *error = dir + ": a shard of another run (days, players, seed or settings differ)";
            return 1;
        }
        // The order matters: the index is known to be in range before it is used. The increment
        // returns the old value, so the first "2/3" passes with 0 and a second one is refused with
        // 1.
        if (count != static_cast<int>(seen.size()) || index < 1 || index > count || seen[index - 1]++) {
            *error = dir + ": shard " + shard + " does not fit (each of 1.." + std::to_string(seen.size()) +
                     " once)";
            return 1;
        }
        // The shards' checks add up (a shard of an older run has none).
        auto checkText = engine::ReadFile(dir + "/checks.json");
        const Json shardChecks = checkText ? Json::parse(*checkText, nullptr, false) : Json();
        if (shardChecks.is_object() && shardChecks.value("players", -1) >= 0) {
            // A counter that a shard's file lacks adds 0.
            for (const char* key : {"players", "accounts", "refused", "purchases_declined", "piles_tapped",
                                    "piles_already_paid", "piles_unpaid", "adverts_watched_not_paid"})
                checks[key] = checks.value(key, 0) + shardChecks.value(key, 0);
            if (shardChecks.contains("by_player") && shardChecks["by_player"].is_array())
                for (const Json& p : shardChecks["by_player"])
                    if (p.is_object() && p.value("player", -1) >= 0) checks["by_player"].push_back(p);
            if (shardChecks.contains("refused_by_endpoint") && shardChecks["refused_by_endpoint"].is_object())
                for (auto& [endpoint, codes] : shardChecks["refused_by_endpoint"].items())
                    if (codes.is_object())
                        for (auto& [code, n] : codes.items())
                            if (n.is_number_integer())
                                checks["refused_by_endpoint"][endpoint][code] =
                                    checks["refused_by_endpoint"][endpoint].value(code, 0) + n.get<int>();
        } else {
            // One shard without checks is enough to leave checks.json out of the merged folder,
            // since sums over some of the shards would pass for those of the whole run.
            allChecks = false;
        }
        // Row list k takes series k of each shard; 0 is the main settings.
        for (int k = 0; k <= compares; ++k) {
            const std::string file = EconomySeriesDir(dir, k) + "/players.csv";
            auto csv = engine::ReadFile(file);
            std::string why;
            if (!csv || !ReadEconomyCsv(*csv, &rows[k], &why)) {
                *error = file + ": " + (csv ? why : "cannot be read");
                return 1;
            }
        }
    }
    // Repeated shards were refused above, so a 0 left here means a missing one. It can be told
    // only after the last folder, as they come in any order.
    for (int v : seen)
        if (!v) {
            *error = "not every shard is there (" + std::to_string(seen.size()) + " shards)";
            return 1;
        }
    const int days = first["days"].get<int>();
    // Shards hold interleaved players (0, 3, 6 and 1, 4, 7 for three shards), so their rows joined
    // end to end are out of order. The hour check and CountPlayers both need them grouped by
    // player.
    for (auto& r : rows)
        std::stable_sort(r.begin(), r.end(), [](const HourRow& a, const HourRow& b) {
            return a.player != b.player ? a.player < b.player : a.hour < b.hour;
        });
    // Every player once, with every hour of every day.
    for (const auto& r : rows) {
        for (size_t i = 0; i < r.size(); ++i) {
            // A flag for a player's first row; inside this loop it hides the Json `first`. Hours
            // must start at 1, rise by 1 and end at days * 24. For one day that is 1 to 24: a
            // repeated 5 fails because 6 was due, and a player ending at 23 fails on the last row.
            const bool first = i == 0 || r[i].player != r[i - 1].player;
            if (r[i].hour != (first ? 1 : r[i - 1].hour + 1) || r[i].hour > days * 24 ||
                ((i + 1 == r.size() || r[i + 1].player != r[i].player) && r[i].hour != days * 24)) {
                *error = "player " + std::to_string(r[i].player) + " does not have each hour of " +
                         std::to_string(days) + " days once";
                return 1;
            }
        }
    }
    const int players = CountPlayers(rows[0]);
    Json run = first;
    // The merged folder counts as a whole run, and MergeEconomy itself would accept it as a single
    // shard.
    run["shard"] = "1/1";
    // Back in the order of a single run's file.
    Json ordered = Json::object();
    // A key the shards do not have is written as null.
    for (const char* key : {"days", "players", "seed", "fps", "shard", "settings", "compare"})
        ordered[key] = run[key];
    for (int k = 0; k <= compares; ++k)
        if (!WriteOutputs(EconomySeriesDir(outDir, k), rows[k], days, players, error)) return 1;
    if (!engine::WriteFileAtomic(outDir + "/run.json", ordered.dump(2) + "\n", error)) return 1;
    if (allChecks) {
        // In the order one run writes them: endpoints and codes sorted.
        std::map<std::string, std::map<std::string, int>> sorted;
        for (auto& [endpoint, codes] : checks["refused_by_endpoint"].items())
            for (auto& [code, n] : codes.items()) sorted[endpoint][code] = n.get<int>();
        Json byEndpoint = Json::object();
        for (const auto& [endpoint, codes] : sorted)
            for (const auto& [code, n] : codes) byEndpoint[endpoint][code] = n;
        checks["refused_by_endpoint"] = byEndpoint;
        // Players in a single run's order: series by series, each in player order.
        auto& list = checks["by_player"];
        std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
            const auto key = [](const Json& j) {
                // An entry without a series counts as series 0.
                return std::pair{j.value("series", 0), j.value("player", 0)};
            };
            return key(a) < key(b);
        });
        if (!engine::WriteFileAtomic(outDir + "/checks.json", checks.dump(2) + "\n", error)) return 1;
    }
    if (plots) {
        std::vector<PlotSeries> series;
        for (int k = 0; k <= compares; ++k) {
            // "compare" starts at 0 while the series start at 1, so series 1 takes its settings
            // from entry 0.
            const Json& settings = k == 0 ? first["settings"] : first["compare"][k - 1];
            series.push_back({settings["name"].get<std::string>(), rows[k], settings});
        }
        // The parser stores integers that are not negative as unsigned; any other seed is given to
        // the plots as 0.
        const uint64_t seed = first["seed"].is_number_unsigned() ? first["seed"].get<uint64_t>() : 0;
        if (!DrawEconomySummary(series, PlotRun{days, players, seed}, outDir, error)) return 1;
    }
    return 0;
}

}  // namespace sizzle::player
