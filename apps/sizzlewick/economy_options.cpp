// The economy's settings files: the player model and the server's amounts, from TOML.
#include <toml++/toml.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "apps/sizzlewick/economy.h"
#include "apps/sizzlewick/economy_output.h"

namespace sizzle::player {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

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

}  // namespace

// The model's keys, as the settings file and the flags name them.
bool SetPlayerModelKey(PlayerModel* m, const std::string& key, double v, std::string* error) {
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

Json EconomySettingsJson(const EconomySettings& s) {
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
                const bool ok = name == "player"
                                    ? SetPlayerModelKey(&s.model, std::string(key.str()), v, &why)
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

<<<<<<< HEAD
=======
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
  --compare FILE...     further settings files (a sweep): the same players (same seeds) are
                        played again with each; the k-th file's CSV and summary go to
                        DIR/compare-k/ and every plot draws one series per file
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

Files in DIR:
  players.csv   one row per player per game hour (hour 1 = the end of day 1's first hour, UTC+8),
                whole numbers. Balances (chips, money in red-packet points, gold) and the shop
                level are at the end of the hour; every other column counts since the install
                (cumulative): a day's figure is its last hour minus the hour 24 earlier.
                Columns: player, hour, day, installed (0/1), chips, money, gold, level,
                login_days, customers (collected), guests (special guests), sessions,
                spent_chips (on upgrades), income_<source>_<chips|money|gold> for the sources
                customers, offline, adverts, guests, red_packets, other, and adverts_<kind>
                (rewarded adverts paid) for customers, auto_service, double_income, god_money,
                publicity, royal_wine, lucky_video, clean_table, makeup, lucky_red_packet,
                super_red_packet, double_offline
  summary.json  percentiles across players per day, hours to each shop level
  run.json      what ran (days, players, seed, the settings of every series)
  balances.png, income.png (faucets, drains, net flow), adverts.png, levels.png (share of players
                at each level by day): gnuplot's cairo terminal, data and script in DIR/plot/
  index.html    the plots, a table per day and the settings compared, for a browser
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
            // One or more settings files: every word up to the next option.
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
                *error = "--compare wants one or more settings files";
                return false;
            }
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
                o->compareFiles.push_back(args[++i]);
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
            if (!SetPlayerModelKey(&probe, ModelFlags().at(a), d, error)) {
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

>>>>>>> designer
}  // namespace sizzle::player
