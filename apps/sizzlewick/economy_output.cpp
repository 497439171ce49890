/*
 * Turns the hourly rows of an economy run into CSV text, reads that text back, and reduces the
 * rows to figures per day. A row holds a player's balances at the end of a game hour beside
 * counters that only run on, so what happened in a day is the difference between two rows. Header,
 * Fields and ReadEconomyCsv share one column order that nothing checks at compile time: a new
 * column has to go into the same place in all three. EconomySummary finds an hour by its position,
 * so each player's rows must start at hour 1 and follow in order without gaps.
 */
#include "apps/sizzlewick/economy_output.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "apps/sizzlewick/stats.h"

namespace sizzle::player {

using Json = nlohmann::ordered_json;

namespace {

// Paired by index with the names below; Spread walks both arrays together.
constexpr double kPercentiles[] = {10, 25, 50, 75, 90};
constexpr const char* kPercentileNames[] = {"p10", "p25", "p50", "p75", "p90"};

std::vector<std::string> Header() {
    std::vector<std::string> h = {"player", "hour",     "day",        "installed",  "chips",
                                  "money",  "gold",     "level",      "login_days", "customers",
                                  "guests", "sessions", "spent_chips"};
    // All sources for chips come first, then all for money, then all for gold. Fields and the
    // reader go through the three arrays in the same order.
    for (const char* cur : {"chips", "money", "gold"})
        for (const char* s : kIncomeSources) h.push_back(std::string("income_") + s + "_" + cur);
    for (const char* k : kAdvertKinds) h.push_back(std::string("adverts_") + k);
    return h;
}

// The values of one row in the order of Header. The day comes from the 1-based hour: hour 24 gives
// 23 / 24 + 1 = 1 and hour 25 gives 2. Money is rounded to a whole number, so a row read back from
// the CSV has lost its fraction.
std::vector<int64_t> Fields(const HourRow& r) {
    std::vector<int64_t> f = {r.player,
                              r.hour,
                              (r.hour - 1) / 24 + 1,
                              r.installed ? 1 : 0,
                              r.chips,
                              static_cast<int64_t>(std::llround(r.money)),
                              r.gold,
                              r.level,
                              r.loginDays,
                              r.customers,
                              r.guests,
                              r.sessions,
                              r.spentChips};
    for (const auto* by : {&r.chipsBy, &r.moneyBy, &r.goldBy})
        for (int64_t v : *by) f.push_back(v);
    for (int v : r.adverts) f.push_back(v);
    return f;
}

// Takes a whole decimal number and nothing after it, so 12x is refused; out is set only on
// success.
bool ParseInt(const std::string& s, int64_t* out) {
    // Without this an empty cell would pass as 0, because strtoll then reads nothing and leaves
    // end at the terminator.
    if (s.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno when a value overflows but never clears it, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

// Percentiles and mean of one figure across players, as an object with the keys p10 to p90 and
// mean.
Json Spread(std::vector<double> values) {
    Json j = Json::object();
    for (size_t i = 0; i < std::size(kPercentiles); ++i)
        j[kPercentileNames[i]] = Percentile(values, kPercentiles[i]);
    double sum = 0;
    for (double v : values) sum += v;
    // Rounded to hundredths: a sum of 10 over 3 values gives 3.33. The empty case is split off to
    // avoid dividing zero by zero.
    j["mean"] = values.empty() ? 0.0 : std::round(sum / static_cast<double>(values.size()) * 100) / 100;
    return j;
}

// The rows of each player, by player number.
std::map<int, std::vector<const HourRow*>> ByPlayer(const std::vector<HourRow>& rows) {
    std::map<int, std::vector<const HourRow*>> m;
    // Keeps pointers into the caller's vector, in the order of its rows, so that vector must
    // outlive the map and must not grow while it is used.
    for (const HourRow& r : rows) m[r.player].push_back(&r);
    return m;
}

}  // namespace

// Series 0 lives in the folder itself, later ones in subfolders: k = 2 under out/economy gives
// out/economy/compare-2.
std::string EconomySeriesDir(const std::string& dir, size_t k) {
    return k == 0 ? dir : dir + "/compare-" + std::to_string(k);
}

std::string EconomyCsv(const std::vector<HourRow>& rows) {
    std::string out;
    const auto header = Header();
    for (size_t i = 0; i < header.size(); ++i) out += (i ? "," : "") + header[i];
    out += '\n';
    for (const HourRow& r : rows) {
        const auto f = Fields(r);
        // The comma goes before each field but the first. A trailing one would make the reader
        // refuse the line.
        for (size_t i = 0; i < f.size(); ++i) {
            if (i) out += ',';
            out += std::to_string(f[i]);
        }
        out += '\n';
    }
    return out;
}

// Appends to rows without clearing them, so several texts can be gathered in one vector. On
// failure the rows read before the bad line stay there.
bool ReadEconomyCsv(const std::string& text, std::vector<HourRow>* rows, std::string* error) {
    std::istringstream in(text);
    std::string line;
    const auto header = Header();
    std::string want;
    for (size_t i = 0; i < header.size(); ++i) want += (i ? "," : "") + header[i];
    // The whole line has to match, so a text with other columns, another order or carriage returns
    // at the line ends is refused before any value can land in the wrong field.
    if (!std::getline(in, line) || line != want) {
        *error = "line 1: not the header of players.csv";
        return false;
    }
    int number = 1;
    while (std::getline(in, line)) {
        ++number;
        std::vector<int64_t> f;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) {
            int64_t v = 0;
            if (!ParseInt(cell, &v)) {
                *error = "line " + std::to_string(number) + ": \"" + cell + "\" is not a whole number";
                return false;
            }
            f.push_back(v);
        }
        // getline yields no cell after a final comma, so a full row with one comma too many would
        // still pass the field count below.
        if (!line.empty() && line.back() == ',') {
            *error = "line " + std::to_string(number) + ": an empty last field";
            return false;
        }
        // Also refuses a blank line, which has 0 fields. The reads below rely on this count and do
        // no bounds check of their own.
        if (f.size() != header.size()) {
            *error = "line " + std::to_string(number) + ": " + std::to_string(f.size()) + " fields, not " +
                     std::to_string(header.size());
            return false;
        }
        HourRow r;
        // Steps through the cells in the order Fields wrote them; each read moves it on by one, so
        // the order of these statements matters.
        size_t i = 0;
        r.player = static_cast<int>(f[i++]);
        r.hour = static_cast<int>(f[i++]);
        // Not stored in the row, since it follows from the hour; it is kept only for the check at
        // the end.
        const int64_t day = f[i++];
        r.installed = f[i++] != 0;
        r.chips = f[i++];
        r.money = static_cast<double>(f[i++]);
        r.gold = f[i++];
        r.level = static_cast<int>(f[i++]);
        r.loginDays = static_cast<int>(f[i++]);
        r.customers = static_cast<int>(f[i++]);
        r.guests = static_cast<int>(f[i++]);
        r.sessions = static_cast<int>(f[i++]);
        r.spentChips = f[i++];
        for (auto* by : {&r.chipsBy, &r.moneyBy, &r.goldBy})
            for (int64_t& v : *by) v = f[i++];
        for (int& v : r.adverts) v = static_cast<int>(f[i++]);
        // The day must be the one Fields would derive: hour 30 needs day 2, because 29 / 24 + 1 =
        // 2.
        if (r.player < 0 || r.hour < 1 || day != (r.hour - 1) / 24 + 1) {
            *error = "line " + std::to_string(number) + ": player, hour and day do not fit together";
            return false;
        }
        rows->push_back(r);
    }
    return true;
}

// The players argument is only recorded. The statistics come from the players found in rows, and
// those without an installed game count too, with the figures their rows hold.
Json EconomySummary(const std::vector<HourRow>& rows, int days, int players) {
    const auto byPlayer = ByPlayer(rows);
    Json out = Json::object();
    out["players"] = players;
    out["days"] = days;
    out["percentiles"] = "nearest rank, across players; income and adverts are per day";
    Json perDay = Json::array();
    for (int d = 1; d <= days; ++d) {
        std::vector<double> chips, money, gold, level, customers, guests, sessions, spent, advertsTotal;
        std::vector<std::vector<double>> incomeChips(kSourceCount), incomeMoney(kSourceCount),
            incomeGold(kSourceCount), adverts(kAdvertCount);
        for (const auto& [player, list] : byPlayer) {
            // Day 2 has end 48 and start 24, so list[47] is the row of hour 48 and list[23] that
            // of hour 24, where the day before ended.
            const int end = d * 24, start = (d - 1) * 24;
            const HourRow* e = static_cast<int>(list.size()) >= end ? list[end - 1] : nullptr;
            // A player whose rows stop before the end of this day is left out of its figures, not
            // counted as zero.
            if (!e) continue;
            const HourRow zero;
            // The first day has no row before it, so a default row stands in as its starting
            // point.
            const HourRow* s = start > 0 && static_cast<int>(list.size()) >= start ? list[start - 1] : &zero;
            // Balances and the level are taken as they stand at the day's end. The counters after
            // them are differences: 130 customers at hour 24 and 210 at hour 48 give 80 for day 2.
            chips.push_back(static_cast<double>(e->chips));
            money.push_back(e->money);
            gold.push_back(static_cast<double>(e->gold));
            level.push_back(e->level);
            customers.push_back(e->customers - s->customers);
            guests.push_back(e->guests - s->guests);
            sessions.push_back(e->sessions - s->sessions);
            spent.push_back(static_cast<double>(e->spentChips - s->spentChips));
            // Summed for each player before the spread is taken, because the median of the totals
            // is not the sum of the medians of the kinds.
            int total = 0;
            for (int k = 0; k < kAdvertCount; ++k) {
                adverts[k].push_back(e->adverts[k] - s->adverts[k]);
                total += e->adverts[k] - s->adverts[k];
            }
            advertsTotal.push_back(total);
            for (int k = 0; k < kSourceCount; ++k) {
                incomeChips[k].push_back(static_cast<double>(e->chipsBy[k] - s->chipsBy[k]));
                incomeMoney[k].push_back(static_cast<double>(e->moneyBy[k] - s->moneyBy[k]));
                incomeGold[k].push_back(static_cast<double>(e->goldBy[k] - s->goldBy[k]));
            }
        }
        Json day = Json::object();
        day["day"] = d;
        day["balance_at_end"] =
            Json{{"chips", Spread(chips)}, {"money", Spread(money)}, {"gold", Spread(gold)}};
        day["level_at_end"] = Spread(level);
        day["customers"] = Spread(customers);
        day["special_guests"] = Spread(guests);
        day["sessions"] = Spread(sessions);
        day["spent_chips"] = Spread(spent);
        Json income = Json::object();
        for (int k = 0; k < kSourceCount; ++k)
            income[kIncomeSources[k]] = Json{{"chips", Spread(incomeChips[k])},
                                             {"money", Spread(incomeMoney[k])},
                                             {"gold", Spread(incomeGold[k])}};
        day["income"] = income;
        Json ads = Json::object();
        ads["total"] = Spread(advertsTotal);
        for (int k = 0; k < kAdvertCount; ++k) ads[kAdvertKinds[k]] = Spread(adverts[k]);
        day["adverts"] = ads;
        perDay.push_back(day);
    }
    out["per_day"] = perDay;

    // Hours until each shop level, among the players who reached it.
    int top = 0;
    // The highest level in any row bounds the loop below, so each level listed was reached by at
    // least one player.
    for (const HourRow& r : rows) top = std::max(top, r.level);
    Json levels = Json::object();
    for (int level = 2; level <= top; ++level) {
        std::vector<double> hours;
        for (const auto& [player, list] : byPlayer)
            for (const HourRow* r : list)
                if (r->level >= level) {
                    // Only a player's first row at or above the level counts. A jump from 2 to 4
                    // within hour 7 gives 7 for both 3 and 4. The hour is counted from the start
                    // of the first game day, not from the install.
                    hours.push_back(r->hour);
                    break;
                }
        Json j = Spread(hours);
        // The spread covers only the players who got this far, so their number is needed to judge
        // it.
        j["reached"] = static_cast<int>(hours.size());
        levels[std::to_string(level)] = j;
    }
    out["hours_to_level"] = levels;
    return out;
}

}  // namespace sizzle::player
