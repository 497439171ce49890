#include "apps/sizzlewick/economy.h"

#include <toml++/toml.h>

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
#include "apps/sizzlewick/progress.h"
#include "engine/files.h"

namespace sizzle::player {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

std::string SourceRoot() {
#ifdef SIZZLE_SOURCE_DIR
    return SIZZLE_SOURCE_DIR;
#else
    return ".";
#endif
}

// The model's keys, as the settings file and the flags name them.
bool SetModelKey(PlayerModel* m, const std::string& key, double v, std::string* error) {
    auto need = [&](bool ok, const char* what) {
        if (!ok) *error = key + " wants " + what;
        return ok;
    };
    if (key == "sessions_per_day") {
        if (!need(v >= 1 && v <= 48, "a number from 1 to 48")) return false;
        m->sessionsPerDay = v;
    } else if (key == "session_minutes") {
        if (!need(v > 0 && v <= 240, "minutes above 0, at most 240")) return false;
        m->sessionMinutes = v;
    } else if (key == "day_starts") {
        if (!need(v >= 0 && v < 24, "an hour from 0 to 24")) return false;
        m->dayStarts = v;
    } else if (key == "day_ends") {
        if (!need(v > 0 && v <= 24, "an hour from 0 to 24")) return false;
        m->dayEnds = v;
    } else if (key == "advert_acceptance") {
        if (!need(v >= 0 && v <= 1, "a chance from 0 to 1")) return false;
        m->advertAcceptance = v;
    } else if (key == "reaction_seconds") {
        if (!need(v >= 0.1 && v <= 600, "seconds from 0.1 to 600")) return false;
        m->reactionSeconds = v;
    } else if (key == "boost_every") {
        if (!need(v >= 1, "seconds of 1 or more")) return false;
        m->boostEvery = v;
    } else if (key == "upgrades") {
        m->upgrades = v != 0;
    } else {
        *error = "unknown player setting " + key;
        return false;
    }
    return true;
}

bool SetTuningKey(devserver::economy::Tuning* t, const std::string& key, double v, std::string* error) {
    if (v < 0 || v > 1000) {
        *error = key + " wants a number from 0 to 1000";
        return false;
    }
    if (key == "dish_income")
        t->dish_income = v;
    else if (key == "advert_rewards")
        t->advert_rewards = v;
    else if (key == "guest_rewards")
        t->guest_rewards = v;
    else if (key == "red_packets")
        t->red_packets = v;
    else if (key == "offline_income")
        t->offline_income = v;
    else if (key == "advert_customers")
        t->advert_customers = static_cast<int>(v);
    else {
        *error = "unknown server setting " + key;
        return false;
    }
    return true;
}

Json SettingsJson(const EconomySettings& s) {
    const PlayerModel& m = s.model;
    const auto& t = s.tuning;
    return Json{{"name", s.name},
                {"player",
                 {{"sessions_per_day", m.sessionsPerDay},
                  {"session_minutes", m.sessionMinutes},
                  {"day_starts", m.dayStarts},
                  {"day_ends", m.dayEnds},
                  {"advert_acceptance", m.advertAcceptance},
                  {"reaction_seconds", m.reactionSeconds},
                  {"boost_every", m.boostEvery},
                  {"upgrades", m.upgrades}}},
                {"server",
                 {{"dish_income", t.dish_income},
                  {"advert_rewards", t.advert_rewards},
                  {"guest_rewards", t.guest_rewards},
                  {"red_packets", t.red_packets},
                  {"offline_income", t.offline_income},
                  {"advert_customers", t.advert_customers}}}};
}

bool ParseNumber(const std::string& text, double* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

std::string Duration(double seconds) {
    char buf[32];
    const int s = static_cast<int>(std::max(0.0, seconds));
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%dh%02dm", s / 3600, s / 60 % 60);
    else
        std::snprintf(buf, sizeof buf, "%dm%02ds", s / 60, s % 60);
    return buf;
}

// The flags that set the player model, with their settings key.
const std::map<std::string, std::string>& ModelFlags() {
    static const std::map<std::string, std::string> flags = {{"--sessions-per-day", "sessions_per_day"},
                                                             {"--session-minutes", "session_minutes"},
                                                             {"--day-starts", "day_starts"},
                                                             {"--day-ends", "day_ends"},
                                                             {"--advert-acceptance", "advert_acceptance"},
                                                             {"--reaction", "reaction_seconds"},
                                                             {"--boost-every", "boost_every"}};
    return flags;
}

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

bool LoadEconomySettings(const std::string& file, EconomySettings* out, std::string* error) {
    EconomySettings s;
    s.name = fs::path(file).stem().string();
    try {
        const toml::table t = toml::parse_file(file);
        for (const auto& [section, node] : t) {
            const std::string name(section.str());
            const toml::table* table = node.as_table();
            if (!table || (name != "player" && name != "server")) {
                *error = file + ": unknown section " + name + " (player, server)";
                return false;
            }
            for (const auto& [key, value] : *table) {
                double v = 0;
                if (auto b = value.value<bool>(); b && value.is_boolean())
                    v = *b ? 1 : 0;
                else if (auto d = value.value<double>())
                    v = *d;
                else {
                    *error = file + ": " + name + "." + std::string(key.str()) + " is not a number";
                    return false;
                }
                std::string why;
                const bool ok = name == "player" ? SetModelKey(&s.model, std::string(key.str()), v, &why)
                                                 : SetTuningKey(&s.tuning, std::string(key.str()), v, &why);
                if (!ok) {
                    *error = file + ": " + why;
                    return false;
                }
            }
        }
    } catch (const toml::parse_error& e) {
        *error = file + ": " + std::string(e.description());
        return false;
    }
    if (s.model.dayEnds <= s.model.dayStarts) {
        *error = file + ": day_ends must come after day_starts";
        return false;
    }
    *out = std::move(s);
    return true;
}

std::string EconomyHelp() {
    return R"(Usage: sizzlewick economy --days D --players N [options]
       sizzlewick economy merge DIR... --out DIR [--no-plots]

Plays N simulated players for D game days and writes what they earn. Each player is a full client
(the same boot, scripts, login and autoplay as sizzlewick play) on an in-process devserver of its
own, played by a player model: sessions a day at random times of the waking hours, each some
minutes long, the app in the background in between (the offline income grows, a return after 30
minutes logs in again, days roll at midnight UTC+8 on the game clock), a chance of accepting each
advert offered, a reaction time for piles, guests and buttons, and the cheapest upgrade bought
whenever the chips allow at the end of a session. The same seed writes the same files.

Options:
  --days D              game days per player (default: 7)
  --players N           simulated players (default: 100)
  --jobs J              players played at once, one per thread (default: one per core)
  --settings FILE       economy settings: [player] model and [server] amounts (default:
                        assets/settings/economy.toml under --root; keys are listed there)
  --compare FILE        a second settings file: the same players (same seeds) are played again
                        with it; its files go to DIR/compare/ and the plots draw both
  --out DIR             output folder (default: out/economy)
  --seed S              seed of the run (default: 1)
  --shard I/N           play only the players p with p mod N = I - 1 (I from 1 to N); join the
                        folders with "economy merge" (same files as one run)
  --fps N               frames per game second while the app is open (default: 30)
  --package DIR         the installed package (default: the assets of --root, packed)
  --root DIR            the tree whose assets/ holds the scenes and settings
  --no-plots            write the CSV and the summary only
  --progress MODE       auto, bar, lines or none (default: auto)
  --quiet               nothing but errors
Player model (override the settings file):
  --sessions-per-day N  --session-minutes M  --day-starts H  --day-ends H
  --advert-acceptance P (0..1)  --reaction SECS  --boost-every SECS  --no-upgrades

Files in DIR: players.csv (one row per player per game hour: balances as the server holds them,
income by source, adverts by kind, customers, special guests, sessions, shop level, chips spent),
summary.json (percentiles across players per day, hours to each shop level), run.json (what ran),
balances.png, income.png, adverts.png, levels.png (drawn by gnuplot; data and script in DIR/plot/).
)";
}

bool ParseEconomyArgs(const std::vector<std::string>& args, EconomyOptions* o, std::string* error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) {
                *error = a + " wants a value";
                return false;
            }
            *out = args[++i];
            return true;
        };
        auto whole = [&](int* out, int min, int max) {
            std::string v;
            double d = 0;
            if (!value(&v)) return false;
            if (!ParseNumber(v, &d) || d != std::floor(d) || d < min || d > max) {
                *error = a + " wants a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not \"" + v + "\"";
                return false;
            }
            *out = static_cast<int>(d);
            return true;
        };
        std::string v;
        if (a == "--days") {
            if (!whole(&o->days, 1, 365)) return false;
        } else if (a == "--players") {
            if (!whole(&o->players, 1, 1000000)) return false;
        } else if (a == "--jobs") {
            if (!whole(&o->jobs, 1, 1024)) return false;
        } else if (a == "--fps") {
            if (!whole(&o->fps, 5, 120)) return false;
        } else if (a == "--settings") {
            if (!value(&o->settingsFile)) return false;
        } else if (a == "--compare") {
            if (!value(&o->compareFile)) return false;
        } else if (a == "--out") {
            if (!value(&o->outDir)) return false;
        } else if (a == "--package") {
            if (!value(&o->packageDir)) return false;
        } else if (a == "--root") {
            if (!value(&o->root)) return false;
        } else if (a == "--seed") {
            double d = 0;
            if (!value(&v)) return false;
            if (!ParseNumber(v, &d) || d < 0 || d != std::floor(d) || d > 9e15) {
                *error = "--seed wants a whole number of 0 or more, not \"" + v + "\"";
                return false;
            }
            o->seed = static_cast<uint64_t>(d);
        } else if (a == "--shard") {
            if (!value(&v)) return false;
            const size_t slash = v.find('/');
            double i = 0, n = 0;
            if (slash == std::string::npos || !ParseNumber(v.substr(0, slash), &i) ||
                !ParseNumber(v.substr(slash + 1), &n) || i != std::floor(i) || n != std::floor(n) || n < 1 ||
                n > 100000 || i < 1 || i > n) {
                *error = "--shard wants I/N with 1 <= I <= N, not \"" + v + "\"";
                return false;
            }
            o->shardIndex = static_cast<int>(i) - 1;
            o->shardCount = static_cast<int>(n);
        } else if (a == "--no-plots") {
            o->plots = false;
        } else if (a == "--no-upgrades") {
            o->modelFlags.emplace_back("upgrades", 0);
        } else if (a == "--quiet") {
            o->quiet = true;
        } else if (a == "--progress") {
            if (!value(&v)) return false;
            const std::map<std::string, int> modes = {{"auto", -1}, {"none", 0}, {"bar", 1}, {"lines", 2}};
            if (!modes.count(v)) {
                *error = "--progress wants auto, bar, lines or none, not \"" + v + "\"";
                return false;
            }
            o->progress = modes.at(v);
        } else if (ModelFlags().count(a)) {
            double d = 0;
            if (!value(&v)) return false;
            if (!ParseNumber(v, &d)) {
                *error = a + " wants a number, not \"" + v + "\"";
                return false;
            }
            PlayerModel probe;
            if (!SetModelKey(&probe, ModelFlags().at(a), d, error)) {
                *error = a + ": " + *error;
                return false;
            }
            o->modelFlags.emplace_back(ModelFlags().at(a), d);
        } else {
            *error = "unknown option " + a + " (sizzlewick economy --help lists them)";
            return false;
        }
    }
    return true;
}

int RunEconomy(const EconomyOptions& opt, std::string* error) {
    EconomyOptions o = opt;
    if (o.root.empty()) o.root = fs::is_directory("assets/scenes") ? "." : SourceRoot();
    o.root = fs::absolute(o.root).lexically_normal().string();
    if (o.settingsFile.empty()) o.settingsFile = (fs::path(o.root) / "assets/settings/economy.toml").string();
    const std::string clientSettings = (fs::path(o.root) / "assets/settings/dev.toml").string();
    std::vector<Series> series(1);
    if (!LoadEconomySettings(o.settingsFile, &series[0].settings, error)) return 1;
    if (!o.compareFile.empty()) {
        series.emplace_back();
        if (!LoadEconomySettings(o.compareFile, &series[1].settings, error)) return 1;
    }
    for (Series& s : series) {
        for (const auto& [key, v] : o.modelFlags)
            if (!SetModelKey(&s.settings.model, key, v, error)) return 1;
        if (s.settings.model.dayEnds <= s.settings.model.dayStarts) {
            *error = "day_ends must come after day_starts";
            return 1;
        }
    }

    const fs::path out = fs::absolute(o.outDir).lexically_normal();
    const fs::path work = out / ".work";
    std::error_code ec;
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
        updateKey = po.signKeyFile + ".pub";
    } else {
        o.packageDir = fs::absolute(o.packageDir).string();
    }
    const std::string published = (work / "files").string();
    if (!PublishPackage(o.packageDir, published, error)) return 1;

    std::vector<int> players;
    for (int p = 0; p < o.players; ++p)
        if (p % o.shardCount == o.shardIndex) players.push_back(p);
    const int jobs = std::max(1, o.jobs > 0 ? o.jobs : static_cast<int>(std::thread::hardware_concurrency()));

    std::atomic<int64_t> simulated{0};
    const double total = static_cast<double>(players.size()) * series.size() * o.days * 86400.0;
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::string> failures;
    std::mutex failMu;
    if (!o.quiet && progress.mode() != Progress::Mode::None)
        progress.Note(std::to_string(players.size()) + " players × " + std::to_string(o.days) + " days" +
                      (series.size() > 1 ? " × 2 settings" : "") + " on " + std::to_string(jobs) +
                      " threads");
    for (Series& s : series) {
        std::vector<PlayerResult> results(players.size());
        std::atomic<size_t> next{0};
        std::atomic<int> running{0};
        auto worker = [&] {
            for (size_t i = next++; i < players.size(); i = next++) {
                PlayerJob job;
                job.player = players[i];
                job.seed = EconomyPlayerSeed(o.seed, players[i]);
                job.days = o.days;
                job.fps = o.fps;
                job.settings = s.settings;
                job.root = o.root;
                job.clientSettings = clientSettings;
                job.packageDir = o.packageDir;
                job.updateKey = updateKey;
                job.publishedFiles = published;
                job.deviceDir = (work / "devices" / std::to_string(players[i])).string();
                job.simulated = &simulated;
                results[i] = PlayEconomyPlayer(job);
                if (!results[i].failure.empty()) {
                    std::lock_guard lock(failMu);
                    failures.push_back(results[i].failure);
                }
            }
            --running;
        };
        std::vector<std::thread> threads;
        running = jobs;
        for (int t = 0; t < jobs; ++t) threads.emplace_back(worker);
        while (running.load() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const double done = std::min(1.0, static_cast<double>(simulated.load()) / std::max(1.0, total));
            const double spent =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::string status = Duration(spent) + " spent";
            if (done > 0.001) status += ", about " + Duration(spent * (1 - done) / done) + " left";
            progress.Update(done, status);
        }
        for (auto& t : threads) t.join();
        for (auto& r : results) s.rows.insert(s.rows.end(), r.rows.begin(), r.rows.end());
    }
    progress.Done();
    if (!failures.empty()) {
        std::sort(failures.begin(), failures.end());
        *error = std::to_string(failures.size()) + " of " + std::to_string(players.size() * series.size()) +
                 " players failed; the first: " + failures.front();
        return 1;
    }

    Json run = Json{{"days", o.days},
                    {"players", o.players},
                    {"seed", o.seed},
                    {"fps", o.fps},
                    {"shard", std::to_string(o.shardIndex + 1) + "/" + std::to_string(o.shardCount)},
                    {"settings", SettingsJson(series[0].settings)},
                    {"compare", series.size() > 1 ? SettingsJson(series[1].settings) : Json()}};
    const int inFiles = static_cast<int>(players.size());
    if (!WriteOutputs(out.string(), series[0].rows, o.days, inFiles, error)) return 1;
    if (series.size() > 1 &&
        !WriteOutputs((out / "compare").string(), series[1].rows, o.days, inFiles, error))
        return 1;
    if (!engine::WriteFileAtomic((out / "run.json").string(), run.dump(2) + "\n", error)) return 1;
    fs::remove_all(work, ec);
    if (o.plots) {
        std::vector<PlotSeries> plots;
        for (Series& s : series) plots.push_back(PlotSeries{s.settings.name, s.rows});
        if (!DrawEconomyPlots(plots, o.days, out.string(), error)) return 1;
    }
    return 0;
}

int MergeEconomy(const std::vector<std::string>& shardDirs, const std::string& outDir, bool plots,
                 std::string* error) {
    if (shardDirs.empty()) {
        *error = "merge wants the folders of the shards";
        return 1;
    }
    Json first;
    std::vector<int> seen;
    std::vector<std::vector<HourRow>> rows(2);
    bool compare = false;
    for (size_t i = 0; i < shardDirs.size(); ++i) {
        const std::string dir = shardDirs[i];
        auto text = engine::ReadFile(dir + "/run.json");
        Json run = text ? Json::parse(*text, nullptr, false) : Json();
        if (!run.is_object() || !run.contains("shard") || !run["shard"].is_string()) {
            *error = dir + ": no run.json of an economy run";
            return 1;
        }
        const std::string shard = run["shard"].get<std::string>();
        const int index = std::atoi(shard.c_str());
        const int count = std::atoi(shard.substr(shard.find('/') + 1).c_str());
        run.erase("shard");
        if (i == 0) {
            first = run;
            seen.assign(std::max(1, count), 0);
            compare = !run["compare"].is_null();
        } else if (run != first) {
            *error = dir + ": a shard of another run (days, players, seed or settings differ)";
            return 1;
        }
        if (count != static_cast<int>(seen.size()) || index < 1 || index > count || seen[index - 1]++) {
            *error = dir + ": shard " + shard + " does not fit (each of 1.." + std::to_string(seen.size()) +
                     " once)";
            return 1;
        }
        for (int k = 0; k < (compare ? 2 : 1); ++k) {
            const std::string file = dir + (k ? "/compare" : "") + "/players.csv";
            auto csv = engine::ReadFile(file);
            std::string why;
            if (!csv || !ReadEconomyCsv(*csv, &rows[k], &why)) {
                *error = file + ": " + (csv ? why : "cannot be read");
                return 1;
            }
        }
    }
    for (int v : seen)
        if (!v) {
            *error = "not every shard is there (" + std::to_string(seen.size()) + " shards)";
            return 1;
        }
    const int days = first["days"].get<int>();
    for (auto& r : rows)
        std::stable_sort(r.begin(), r.end(), [](const HourRow& a, const HourRow& b) {
            return a.player != b.player ? a.player < b.player : a.hour < b.hour;
        });
    const int players = CountPlayers(rows[0]);
    Json run = first;
    run["shard"] = "1/1";
    // Back in the order of a single run's file.
    Json ordered = Json::object();
    for (const char* key : {"days", "players", "seed", "fps", "shard", "settings", "compare"})
        ordered[key] = run[key];
    if (!WriteOutputs(outDir, rows[0], days, players, error)) return 1;
    if (compare && !WriteOutputs(outDir + "/compare", rows[1], days, players, error)) return 1;
    if (!engine::WriteFileAtomic(outDir + "/run.json", ordered.dump(2) + "\n", error)) return 1;
    if (plots) {
        std::vector<PlotSeries> series{{first["settings"]["name"].get<std::string>(), rows[0]}};
        if (compare) series.push_back({first["compare"]["name"].get<std::string>(), rows[1]});
        if (!DrawEconomyPlots(series, days, outDir, error)) return 1;
    }
    return 0;
}

int EconomyMain(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(EconomyHelp().c_str(), stdout);
            return 0;
        }
    std::string error;
    if (!args.empty() && args[0] == "merge") {
        std::vector<std::string> dirs;
        std::string out;
        bool plots = true;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--out" && i + 1 < args.size())
                out = args[++i];
            else if (args[i] == "--no-plots")
                plots = false;
            else if (args[i].rfind("--", 0) == 0) {
                std::fprintf(stderr, "sizzlewick economy merge: unknown option %s\n", args[i].c_str());
                return 2;
            } else
                dirs.push_back(args[i]);
        }
        if (out.empty() || dirs.empty()) {
            std::fputs("sizzlewick economy merge: give the shard folders and --out DIR\n", stderr);
            return 2;
        }
        const int status = MergeEconomy(dirs, out, plots, &error);
        if (status) std::fprintf(stderr, "sizzlewick economy merge: %s\n", error.c_str());
        return status;
    }
    EconomyOptions o;
    if (!ParseEconomyArgs(args, &o, &error)) {
        std::fprintf(stderr, "sizzlewick economy: %s\n", error.c_str());
        return 2;
    }
    const int status = RunEconomy(o, &error);
    if (status) {
        std::fprintf(stderr, "sizzlewick economy: %s\n", error.c_str());
        return status;
    }
    if (!o.quiet) std::printf("sizzlewick economy: %s\n", fs::absolute(o.outDir).lexically_normal().c_str());
    return 0;
}

}  // namespace sizzle::player
