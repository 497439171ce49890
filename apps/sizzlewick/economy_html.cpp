// index.html of an economy run: one page a browser opens from the output folder, with the plots
// beside it, a table per day (one column group per series) and the settings compared.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

#include "apps/sizzlewick/economy_output.h"

namespace sizzle::player {

using Json = nlohmann::ordered_json;

namespace {

// Works in one pass over the input, so the ampersand of an entity it has just added is never
// escaped again: a<b becomes a&lt;b. Both quote marks are covered too, which makes the result fit
// for an attribute value as well as for element text.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Figure(double v) {
    char buf[32];
    if (std::fabs(v) >= 100 || v == std::floor(v))
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Text for one cell of the settings table, not yet escaped. A string comes out without JSON
// quotes; a null, which is what a series lacking the key hands in, falls through to dump and reads
// null.
std::string Value(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? "yes" : "no";
    if (v.is_number()) return Figure(v.get<double>());
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

// "player.sessions_per_day" -> value, for each key of the settings as run.json has them.
std::vector<std::pair<std::string, Json>> Flatten(const Json& settings) {
    std::vector<std::pair<std::string, Json>> out;
    // With no series the caller passes a null value, which ends here as an empty list and so as a
    // table without rows.
    if (!settings.is_object()) return out;
    for (const auto& [section, values] : settings.items()) {
        // The settings' name is a plain string beside the sections; it is passed over here and
        // gets no row in the table.
        if (!values.is_object()) continue;
        for (const auto& [key, v] : values.items()) out.emplace_back(section + "." + key, v);
    }
    return out;
}

// Walks down the nested objects one key at a time and gives 0 when a step is missing or the end is
// not a number, so a gap in a summary shows as 0 in the page.
double At(const Json& j, std::initializer_list<const char*> path) {
    const Json* p = &j;
    for (const char* k : path) {
        // The key has to be tested first: the const operator[] of the JSON library has no defined
        // result for a missing key.
        if (!p->is_object() || !p->contains(k)) return 0;
        p = &(*p)[k];
    }
    return p->is_number() ? p->get<double>() : 0;
}

}  // namespace

// No two results are equal. Brackets are dropped from the labels themselves, so a name with an
// added number cannot match a plain one, and the numbers differ by position.
std::vector<std::string> SeriesLabels(const std::vector<PlotSeries>& series) {
    std::vector<std::string> labels;
    std::set<std::string> taken;
    for (size_t i = 0; i < series.size(); ++i) {
        std::string label;
        // Read as unsigned char because isalnum is undefined for negative values, which the bytes
        // of non-ASCII text can be where char is signed.
        for (unsigned char c : series[i].label)
            if (std::isalnum(c) || c == ' ' || c == '_' || c == '-' || c == '.')
                label += static_cast<char>(c);
        // A label with nothing left becomes "settings". The cut to 40 characters comes before the
        // duplicate test, so two long names that differ only after the cut are still told apart.
        label = label.empty() ? std::string("settings") : label.substr(0, 40);
        // The number is the 1-based place in the list: two series called economy become economy
        // and economy (2). It is added after the cut, so such a name may be longer than 40.
        if (!taken.insert(label).second) taken.insert(label += " (" + std::to_string(i + 1) + ")");
        labels.push_back(label);
    }
    return labels;
}

// Builds the whole page as one string. The labels, the summaries and the series share one index,
// and each summary is computed here from the series' rows, so the page needs no summary.json to be
// read.
std::string EconomyHtml(const std::vector<PlotSeries>& series, const PlotRun& run) {
    const auto labels = SeriesLabels(series);
    std::vector<Json> summaries;
    for (const PlotSeries& s : series) summaries.push_back(EconomySummary(s.rows, run.days, run.players));
    std::string h;
    h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    h += "<title>Sizzlewick economy: " + std::to_string(run.players) + " players, " +
         std::to_string(run.days) + " days</title>\n";
    h += "<style>\nbody{font-family:sans-serif;margin:24px;color:#222;max-width:1700px}\n"
         "table{border-collapse:collapse;margin:12px 0 28px}\n"
         "th,td{border:1px solid #bbb;padding:4px 10px;text-align:right}\n"
         "th{background:#eef2f7}td.key,th.key{text-align:left}\n"
         "td.differs{font-weight:bold;background:#fff4d6}\nimg{max-width:100%;border:1px solid "
         "#ddd;margin:8px 0}\n"
         "</style>\n</head>\n<body>\n";
    h += "<h1>Sizzlewick economy</h1>\n<p>" + std::to_string(run.players) + " players" +
         (series.size() > 1 ? " per series" : "") + ", " + std::to_string(run.days) + " game days, seed " +
         std::to_string(run.seed) + "; " + std::to_string(series.size()) + " series: ";
    for (size_t i = 0; i < labels.size(); ++i)
        h += (i ? ", " : "") + std::string("<b>") + Escape(labels[i]) + "</b>";
    h += ". Money is in red-packet points; daily figures are each day's change, the mean over the "
         "players; balances and levels are at the day's end.</p>\n";

    h += "<h2>Per day</h2>\n<table>\n<tr><th>day</th><th class=\"key\">series</th><th>chips (median)</th>"
         "<th>money (median)</th><th>chips earned</th><th>chips on upgrades</th><th>customers</th>"
         "<th>adverts</th><th>level (median)</th></tr>\n";
    for (int d = 0; d < run.days; ++d) {
        for (size_t i = 0; i < summaries.size(); ++i) {
            const Json& sum = summaries[i];
            // The conditional yields a copy, which the reference keeps alive for the rest of this
            // row. An empty object makes each At below return 0.
            const Json& day =
                sum["per_day"].size() > static_cast<size_t>(d) ? sum["per_day"][d] : Json::object();
            h += "<tr>";
            // Only the first series writes the day cell, which spans the rows of all of them: with
            // three series, rowspan is 3 and the next two rows start at the series name.
            if (i == 0)
                h += "<td rowspan=\"" + std::to_string(summaries.size()) + "\">" + std::to_string(d + 1) +
                     "</td>";
            h += "<td class=\"key\">" + Escape(labels[i]) + "</td>";
            // Adds up the mean chips of each source. Those means are already rounded to
            // hundredths, so the sum can be off by a few hundredths from the mean of the players'
            // totals.
            double earned = 0;
            if (day.contains("income"))
                for (const auto& [source, v] : day["income"].items()) earned += At(v, {"chips", "mean"});
            // These values must stay in the order of the column headings written above the loop.
            for (double v :
                 {At(day, {"balance_at_end", "chips", "p50"}), At(day, {"balance_at_end", "money", "p50"}),
                  earned, At(day, {"spent_chips", "mean"}), At(day, {"customers", "mean"}),
                  At(day, {"adverts", "total", "mean"}), At(day, {"level_at_end", "p50"})})
                h += "<td>" + Figure(v) + "</td>";
            h += "</tr>\n";
        }
    }
    h += "</table>\n";

    h += "<h2>Settings compared</h2>\n<table>\n<tr><th class=\"key\">setting</th>";
    for (const auto& l : labels) h += "<th>" + Escape(l) + "</th>";
    h += "</tr>\n";
    // The first series decides which settings get a row and is what the others are compared with.
    // A key found only in a later series is not listed.
    const auto base = Flatten(series.empty() ? Json() : series[0].settings);
    for (const auto& [key, first] : base) {
        h += "<tr><td class=\"key\">" + Escape(key) + "</td>";
        for (const PlotSeries& s : series) {
            Json v;
            // Looked up by name, not by position, so the order of keys may differ between series.
            // Without a match v stays null, which differs from the first value and is highlighted.
            for (const auto& [k, value] : Flatten(s.settings))
                if (k == key) v = value;
            h += std::string("<td") + (v != first ? " class=\"differs\"" : "") + ">" + Escape(Value(v)) +
                 "</td>";
        }
        h += "</tr>\n";
    }
    h += "</table>\n";

    h += "<h2>Plots</h2>\n";
    // The names must match the files DrawEconomySummary draws. They are relative, so the page
    // finds its plots only while it lies in the same folder.
    for (const auto& [file, alt] : std::vector<std::pair<const char*, const char*>>{
             {"balances.png", "balances by hour"},
             {"income.png", "faucets, drains and net flow per day"},
             {"adverts.png", "adverts watched per day"},
             {"levels.png", "share of players at each shop level"}})
        h += std::string("<p><img src=\"") + file + "\" alt=\"" + alt + "\"></p>\n";
    // The compare folders named here follow EconomySeriesDir; change both together.
    h += "<p>The numbers behind them: players.csv (one row per player per game hour, counts cumulative "
         "since the install), summary.json and run.json" +
         std::string(series.size() > 1 ? "; each compared series in compare-1/, compare-2/, ..." : "") +
         ".</p>\n</body>\n</html>\n";
    return h;
}

}  // namespace sizzle::player
