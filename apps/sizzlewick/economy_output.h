// The files of `sizzlewick economy`: players.csv (one row per player per game hour), its reading
// back (for merges), summary.json (percentiles across players per day) and the gnuplot plots.
#pragma once
#include <cstdint>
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

// The folder of series k: the settings file's in `dir`, the k-th --compare file's in dir/compare-k.
std::string EconomySeriesDir(const std::string& dir, size_t k);

// One labelled series of rows for the plots and the summary page: the settings file's, then one per
// --compare file, with the settings as run.json records them.
struct PlotSeries {
    std::string label;
    std::vector<HourRow> rows;
    nlohmann::ordered_json settings;
};
// The series' names as the plots and the page show them: letters, digits and a few marks of each
// label, a name that comes twice (a/economy.toml, b/economy.toml) with its place in the list added.
std::vector<std::string> SeriesLabels(const std::vector<PlotSeries>& series);
// What every plot's title says of the run.
struct PlotRun {
    int days = 1;
    int players = 0;  // per series
    uint64_t seed = 0;
};
// Draws balances.png, income.png, adverts.png and levels.png into `outDir` with gnuplot (pngcairo),
// run as a program of its own on a script and data files it writes under outDir/plot/, then writes
// outDir/index.html: the plots, a table per day and the settings compared. False with a reason when
// gnuplot is missing or fails.
bool DrawEconomySummary(const std::vector<PlotSeries>& series, const PlotRun& run, const std::string& outDir,
                        std::string* error);
// The page alone (index.html's text), for the plots in the same folder.
std::string EconomyHtml(const std::vector<PlotSeries>& series, const PlotRun& run);

}  // namespace sizzle::player
