// The files of `sizzlewick economy`: players.csv (one row per player per game hour), its reading
// back (for merges), summary.json (percentiles across players per day) and the gnuplot plots.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/sizzlewick/economy_player.h"

namespace sizzle::player {

// The CSV text of `rows` (header first), rows in the order given.
std::string EconomyCsv(const std::vector<HourRow>& rows);
// Reads what EconomyCsv wrote. False with the line and reason for anything else.
bool ReadEconomyCsv(const std::string& text, std::vector<HourRow>* rows, std::string* error);

// Percentiles across the players per day (rows sorted by player, then hour).
nlohmann::ordered_json EconomySummary(const std::vector<HourRow>& rows, int days, int players);

// The settings as run.json records them.
nlohmann::ordered_json EconomySettingsJson(const EconomySettings& settings);

// One labelled series of rows for the plots (the settings file and, with --compare, the second).
struct PlotSeries {
    std::string label;
    std::vector<HourRow> rows;
};
// Draws balances.png, income.png, adverts.png and levels.png into `outDir` with gnuplot, run as a
// program of its own on a script and data files it writes under outDir/plot/. False with a
// reason when gnuplot is missing or fails.
bool DrawEconomyPlots(const std::vector<PlotSeries>& series, int days, const std::string& outDir,
                      std::string* error);

}  // namespace sizzle::player
