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

// The range is tested before the name, so an unknown key with the value 2000 is reported as out of
// range. A refused value leaves the tuning as it was.
bool SetTuningKey(devserver::economy::Tuning* t, const std::string& key, double v, std::string* error) {
    if (v < 0 || v > 1000) {
        *error = key + " wants a number from 0 to 1000";
        return false;
    }
    // The names here must match those EconomySettingsJson writes. advert_customers is a whole
    // number: the cast drops the fraction, so 2.9 becomes 2.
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
    // Writes the reason only on failure and hands the verdict back, so each branch can return
    // before it assigns and a refused value never reaches the model. The conditions say what must
    // hold, which makes a NaN fail them.
    auto need = [&](bool ok, const char* what) {
        if (!ok) *error = key + " wants " + what;
        return ok;
    };
    if (key == "sessions_per_day") {
        if (!need(v >= 1 && v <= 48, "a number from 1 to 48")) return false;
        m->sessionsPerDay = v;
    } else if (key == "session_minutes") {
        // The limit applies to the mean. PlanSessions multiplies it by 0.5 to 1.5 and raises
        // anything shorter to half a minute.
        if (!need(v > 0 && v <= 240, "minutes above 0, at most 240")) return false;
        m->sessionMinutes = v;
    } else if (key == "day_starts") {
        // Each end of the day is checked by itself, since keys arrive one at a time;
        // LoadEconomySettings compares the two once a file is read.
        if (!need(v >= 0 && v < 24, "an hour from 0 to 24")) return false;
        m->dayStarts = v;
    } else if (key == "day_ends") {
        if (!need(v > 0 && v <= 24, "an hour from 0 to 24")) return false;
        m->dayEnds = v;
    } else if (key == "advert_acceptance") {
        // The player model draws a number from 0 up to 1 and accepts when it is below this value,
        // so 0 turns every advert down.
        if (!need(v >= 0 && v <= 1, "a chance from 0 to 1")) return false;
        m->advertAcceptance = v;
    } else if (key == "reaction_seconds") {
        if (!need(v >= 0.1 && v <= 600, "seconds from 0.1 to 600")) return false;
        m->reactionSeconds = v;
    } else if (key == "boost_every") {
        if (!need(v >= 1, "seconds of 1 or more")) return false;
        m->boostEvery = v;
    } else if (key == "upgrades") {
        // Booleans arrive as numbers: 0 is off and anything else is on.
        m->upgrades = v != 0;
    } else {
        *error = "unknown player setting " + key;
        return false;
    }
    return true;
}

// Sections and keys are spelled as in the settings file, and the page joins them into names such
// as player.day_starts. upgrades stays a boolean here, which is why the page can show it as yes or
// no.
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

// Reads into a local copy and moves it to out at the very end, so a failure leaves the caller's
// settings untouched. Keys the file leaves out keep the defaults of the structs.
bool LoadEconomySettings(const std::string& file, EconomySettings* out, std::string* error) {
    EconomySettings s;
    s.name = fs::path(file).stem().string();
    try {
        // Throws a parse_error for bad syntax and also for a file that cannot be opened; the
        // handler below turns both into the error text.
        const toml::table t = toml::parse_file(file);
        for (const auto& [section, node] : t) {
            const std::string name(section.str());
            const toml::table* table = node.as_table();
            // A key written outside any section is no table, so it ends up here as well and is
            // reported as an unknown section.
            if (!table || (name != "player" && name != "server")) {
                *error = file + ": unknown section " + name + " (player, server)";
                return false;
            }
            for (const auto& [key, value] : *table) {
                double v = 0;
                // The is_boolean test lets only a real true or false become 1 or 0. A number goes
                // on to the next branch and keeps its value, so 5 stays 5.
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
    // Checked after the loop because the two keys can come in either order, or one may be a
    // default: a file with only day_starts = 23 fails against the default day_ends of 23.
    if (s.model.dayEnds <= s.model.dayStarts) {
        *error = file + ": day_ends must come after day_starts";
        return false;
    }
    *out = std::move(s);
    return true;
}

}  // namespace sizzle::player
