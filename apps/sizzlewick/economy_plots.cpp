// The economy's plots, drawn by gnuplot's cairo terminal: data files and one script written beside
// each other under outDir/plot/, then `gnuplot plots.gp` run as a program of its own in that folder
// (no shell, no path of ours inside the script: it names only its own files, relative to it).
//
// Every series (the settings file, then each --compare file) has its own colour, point type and
// dash; every title gives the number of players and the seed; daily figures are drawn with points.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "apps/sizzlewick/economy_output.h"
#include "apps/sizzlewick/stats.h"
#include "engine/files.h"

namespace sizzle::player {

namespace fs = std::filesystem;

namespace {

// Series colours (a qualitative set that stays apart in print and for most colour-blind readers);
// past the eighth the colours come round again with another dash and point type.
const char* const kSeriesColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                      "#ff7f0e", "#17becf", "#8c564b", "#e377c2"};
const int kPointTypes[] = {7, 5, 9, 11, 13, 15, 4, 6};
// Income sources (stacked) and the advert groups: colours of their own, apart from the series'.
const char* const kSourceColours[] = {"#4e79a7", "#f28e2b", "#59a14f", "#edc948", "#e15759", "#bab0ac"};
const char* const kSourceNames[] = {"customers",      "offline income", "adverts",
                                    "special guests", "red packets",    "other"};
const char* const kAdvertGroups[] = {"boosts", "special guests", "clean table", "red packets", "lucky video"};
constexpr int kGroupCount = 5;

std::string Colour(size_t i) {
    return kSeriesColours[i % std::size(kSeriesColours)];
}
std::string Style(size_t i) {
    return "lc rgb '" + Colour(i) + "' dt " + std::to_string(i / std::size(kSeriesColours) + 1) + " pt " +
           std::to_string(kPointTypes[i % std::size(kPointTypes)]);
}

// Six significant digits are kept, so 1234567 is written as 1.23457e+06, a form gnuplot reads as a
// number.
std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// The map holds pointers into `rows`, so the vector must outlive it and must not grow meanwhile.
// The ordered map also makes the hours come out ascending, which the lines and filled bands drawn
// from them need.
std::map<int, std::vector<const HourRow*>> ByHour(const std::vector<HourRow>& rows) {
    std::map<int, std::vector<const HourRow*>> m;
    for (const HourRow& r : rows) m[r.hour].push_back(&r);
    return m;
}

// Each list keeps the order the rows had in the input. DailyData finds a day by position and
// LevelsData stops at the first match, so both rely on a player's rows being in hour order without
// gaps.
std::map<int, std::vector<const HourRow*>> ByPlayer(const std::vector<HourRow>& rows) {
    std::map<int, std::vector<const HourRow*>> m;
    for (const HourRow& r : rows) m[r.player].push_back(&r);
    return m;
}

std::string BalancesData(const std::vector<HourRow>& rows) {
    std::string out = "# hour chips_p10 chips_p50 chips_p90 money_p10 money_p50 money_p90\n";
    for (const auto& [hour, list] : ByHour(rows)) {
        // The percentiles of an hour are taken over the players that have a row for it, so a
        // player whose run ended early drops out of the later hours.
        std::vector<double> chips, money;
        for (const HourRow* r : list) {
            chips.push_back(static_cast<double>(r->chips));
            money.push_back(r->money);
        }
        out += std::to_string(hour);
        for (auto* v : {&chips, &money})
            for (double p : {10.0, 50.0, 90.0}) out.append(" ").append(Num(Percentile(*v, p)));
        out += "\n";
    }
    return out;
}

// The day's change of each player (end of the day minus end of the day before), meaned over the
// players who have the whole day.
template <typename Fn>
std::vector<std::vector<double>> DailyMeans(const std::vector<HourRow>& rows, int days, size_t width, Fn fn) {
    const auto byPlayer = ByPlayer(rows);
    std::vector<std::vector<double>> out;
    for (int d = 1; d <= days; ++d) {
        std::vector<double> sums(width, 0.0);
        int n = 0;
        const HourRow zero;
        for (const auto& [player, list] : byPlayer) {
            if (static_cast<int>(list.size()) < d * 24) continue;
            const HourRow& e = *list[d * 24 - 1];
            const HourRow& s = d > 1 ? *list[(d - 1) * 24 - 1] : zero;
            ++n;
            const std::vector<double> v = fn(e, s);
            for (size_t k = 0; k < width; ++k) sums[k] += v[k];
        }
        for (double& v : sums) v = n ? v / n : 0;
        out.push_back(sums);
    }
    return out;
}

// Per day: the chips sources stacked (running sums), the upgrades bought (a negative bar), the net
// chips flow; then the money sources stacked and the net money flow.
std::string FlowData(const std::vector<HourRow>& rows, int days) {
    const auto means = DailyMeans(rows, days, 2 * kSourceCount + 1, [](const HourRow& e, const HourRow& s) {
        std::vector<double> v;
        for (int k = 0; k < kSourceCount; ++k) v.push_back(static_cast<double>(e.chipsBy[k] - s.chipsBy[k]));
        for (int k = 0; k < kSourceCount; ++k) v.push_back(static_cast<double>(e.moneyBy[k] - s.moneyBy[k]));
        v.push_back(static_cast<double>(e.spentChips - s.spentChips));
        return v;
    });
    std::string out =
        "# day chips_stacked(customers offline adverts guests red_packets other) upgrades_spent "
        "chips_net money_stacked(...) money_net\n";
    for (int d = 1; d <= days; ++d) {
        const auto& m = means[d - 1];
        out += std::to_string(d);
        double sum = 0;
        for (int k = 0; k < kSourceCount; ++k) out.append(" ").append(Num(sum += m[k]));
        const double spent = m[2 * kSourceCount];
        out.append(" ").append(Num(-spent)).append(" ").append(Num(sum - spent));
        sum = 0;
        for (int k = 0; k < kSourceCount; ++k) out.append(" ").append(Num(sum += m[kSourceCount + k]));
        out.append(" ").append(Num(sum)).append("\n");
    }
    return out;
}

// Per day: adverts watched by group, stacked (running sums; the last is the total).
std::string AdvertsData(const std::vector<HourRow>& rows, int days) {
    const auto means = DailyMeans(rows, days, kGroupCount, [](const HourRow& e, const HourRow& s) {
        auto a = [&](int k) { return static_cast<double>(e.adverts[k] - s.adverts[k]); };
        return std::vector<double>{a(0) + a(1) + a(2) + a(11), a(3) + a(4) + a(5) + a(8), a(7), a(9) + a(10),
                                   a(6)};
    });
    std::string out = "# day boosts +special_guests +clean_table +red_packets +lucky_video (running sums)\n";
    for (int d = 1; d <= days; ++d) {
        out += std::to_string(d);
        double sum = 0;
        for (double v : means[d - 1]) out.append(" ").append(Num(sum += v));
        out += "\n";
    }
    return out;
}

// The share of players at each shop level at the end of each day: one block per day (a grid for
// gnuplot's image style), levels 1 to the highest any series reached.
std::string LevelsData(const std::vector<HourRow>& rows, int days, int top) {
    const auto byPlayer = ByPlayer(rows);
    std::string out = "# day level share_of_players_at_that_level\n";
    for (int d = 1; d <= days; ++d) {
        std::map<int, int> at;
        int n = 0;
        for (const auto& [player, list] : byPlayer) {
            if (static_cast<int>(list.size()) < d * 24) continue;
            ++n;
            ++at[std::max(1, list[d * 24 - 1]->level)];
        }
        for (int level = 1; level <= top; ++level)
            out += std::to_string(d) + " " + std::to_string(level) + " " +
                   Num(n ? static_cast<double>(at[level]) / n : 0) + "\n";
        out += "\n";
    }
    return out;
}

struct Layout {
    std::vector<std::string> labels;
    int days = 1;
    std::string about;  // "n = 100 players, seed 1"
    int topLevel = 1;
};

// A daily plot: x from half a day before the first to half after the last, a tic per day.
std::string DailyAxis(int days) {
    const int step = days <= 14 ? 1 : days <= 60 ? 7 : 30;
    return "set xrange [0.4:" + std::to_string(days) + ".6]\nset xtics " + std::to_string(step) +
           "\nset xlabel 'game day'\n";
}

std::string With(int days) {
    return days <= 31 ? "linespoints" : "lines";
}

// The start of a picture's script: its file, its size and font, and a grid of `rows` × `cols`
// panels under one title.
std::string Page(const std::string& file, int width, int height, int font, size_t rows, int cols,
                 const std::string& title) {
    return "set output '../" + file + "'\nset terminal pngcairo size " + std::to_string(width) + "," +
           std::to_string(height) + " font 'Sans," + std::to_string(font) +
           "' linewidth 1.5 noenhanced\nset multiplot layout " + std::to_string(rows) + "," +
           std::to_string(cols) + " title \"" + title + "\" font 'Sans,15'\n";
}

std::string BalancesScript(const Layout& l) {
    std::string s =
        Page("balances.png", 1400, 900, 13, 2, 1,
             "Balances as the server holds them: median and 10-90 % of players (" + l.about + ")");
    s += "set key outside right top\nset xrange [0:" + std::to_string(l.days) + "]\nset xtics " +
         (l.days <= 14 ? "1" : "auto") + "\nset style fill transparent solid 0.18 noborder\n";
    for (int panel = 0; panel < 2; ++panel) {
        const int c = panel == 0 ? 2 : 5;
        s += std::string("set ylabel '") + (panel == 0 ? "chips" : "money (red-packet points)") + "'\n";
        s += panel == 1 ? "set xlabel 'game day'\n" : "unset xlabel\n";
        s += "plot ";
        for (size_t i = 0; i < l.labels.size(); ++i) {
            const std::string f = "'balances_" + std::to_string(i) + ".dat'";
            if (i) s += ", ";
            s += f + " using ($1/24):" + std::to_string(c) + ":" + std::to_string(c + 2) +
                 " with filledcurves fc rgb '" + Colour(i) + "' notitle, " + f +
                 " using ($1/24):" + std::to_string(c + 1) + " with linespoints pi 12 ps 1.3 lw 2.5 " +
                 Style(i) + " title '" + l.labels[i] + "'";
        }
        s += "\n";
    }
    return s + "unset multiplot\nset style fill solid 1\n";
}

// One panel of stacked daily bars: columns first..first+count-1 of `file` are running sums, drawn
// from the top down so each bar shows its own part.
std::string StackedBars(const std::string& file, int first, int count, const char* const* names,
                        const char* const* colours, bool keys) {
    std::string s;
    for (int k = count - 1; k >= 0; --k) {
        if (k != count - 1) s += ", ";
        s += file + " using 1:" + std::to_string(first + k) + " with boxes fc rgb '" + colours[k] + "' " +
             (keys ? std::string("title '") + names[k] + "'" : std::string("notitle"));
    }
    return s;
}

std::string IncomeScript(const Layout& l) {
    const size_t n = l.labels.size();
    std::string s = Page("income.png", 1600, static_cast<int>(420 * (n + 1)), 12, n + 1, 2,
                         "Faucets and drains per day, mean per player (" + l.about + ")");
    s += DailyAxis(l.days) +
         "set key outside right top\nset boxwidth 0.7\nset style fill solid 0.9 border "
         "rgb '#404040'\nset xzeroaxis lt -1\n";
    // The net flows of every series side by side.
    for (int money = 0; money < 2; ++money) {
        s += std::string("set title 'Net ") + (money ? "money" : "chips") + " flow (income" +
             (money ? "" : " minus upgrades") + ")'\nset ylabel '" +
             (money ? "money (red-packet points)" : "chips") + " per day'\nplot ";
        for (size_t i = 0; i < n; ++i) {
            if (i) s += ", ";
            s += "'flow_" + std::to_string(i) + ".dat' using 1:" + std::to_string(money ? 16 : 9) + " with " +
                 With(l.days) + " lw 2.5 ps 1.6 " + Style(i) + " title '" + l.labels[i] + "'";
        }
        s += "\n";
    }
    // Each series: its sources stacked, the upgrades bought below zero, the net flow on top.
    for (size_t i = 0; i < n; ++i) {
        const std::string f = "'flow_" + std::to_string(i) + ".dat'";
        const bool keys = i == 0;
        s += "set title '" + l.labels[i] +
             ": chips by source, upgrades bought'\nset ylabel 'chips per day'\nset autoscale y\n";
        s += "plot " + StackedBars(f, 2, kSourceCount, kSourceNames, kSourceColours, keys) + ", " + f +
             " using 1:8 with boxes fc rgb '#555555' " + (keys ? "title 'upgrades bought'" : "notitle") +
             ", " + f + " using 1:9 with linespoints lw 2.5 ps 1.6 lc rgb 'black' pt 7 " +
             (keys ? "title 'net flow'" : "notitle") + "\n";
        s += "set title '" + l.labels[i] +
             ": money by source'\nset ylabel 'money (red-packet points) per day'\nset yrange [0:*]\n";
        s += "plot " + StackedBars(f, 10, kSourceCount, kSourceNames, kSourceColours, false) + "\n";
    }
    return s + "unset multiplot\nunset title\n";
}

std::string AdvertsScript(const Layout& l) {
    const size_t n = l.labels.size();
    std::string s = Page("adverts.png", 1400, static_cast<int>(380 * (n + 1)), 12, n + 1, 1,
                         "Rewarded adverts watched per day, mean per player (" + l.about + ")");
    s += DailyAxis(l.days) +
         "set key outside right top\nset boxwidth 0.7\nset style fill solid 0.9 border "
         "rgb '#404040'\nset ylabel 'adverts per day'\nset yrange [0:*]\n";
    s += "set title 'All adverts'\nplot ";
    for (size_t i = 0; i < n; ++i) {
        if (i) s += ", ";
        s += "'adverts_" + std::to_string(i) + ".dat' using 1:" + std::to_string(1 + kGroupCount) + " with " +
             With(l.days) + " lw 2.5 ps 1.6 " + Style(i) + " title '" + l.labels[i] + "'";
    }
    s += "\n";
    for (size_t i = 0; i < n; ++i) {
        s += "set title '" + l.labels[i] + ": by what they were for'\nplot " +
             StackedBars("'adverts_" + std::to_string(i) + ".dat'", 2, kGroupCount, kAdvertGroups,
                         kSourceColours, i == 0) +
             "\n";
    }
    return s + "unset multiplot\nunset title\nset yrange [*:*]\n";
}

std::string LevelsScript(const Layout& l) {
    const size_t n = l.labels.size();
    const int rowsOfPanels = static_cast<int>(n);
    std::string s =
        Page("levels.png", 1400, std::clamp(160 + 14 * l.topLevel, 420, 900) * rowsOfPanels + 60, 12, n, 1,
             "Share of players at each shop level at the end of each day (" + l.about + ")");
    s += "unset key\nset xrange [0.5:" + std::to_string(l.days) + ".5]\nset xtics " +
         (l.days <= 14 ? "1" : "auto") + "\nset yrange [0.5:" + std::to_string(l.topLevel) +
         ".5]\nset ytics " + (l.topLevel <= 30 ? "1" : "5") +
         "\nset xlabel 'game day'\nset ylabel 'shop level'\nset cbrange [0:1]\n"
         "set cbtics ('0%%' 0, '25%%' 0.25, '50%%' 0.5, '75%%' 0.75, '100%%' 1)\n"
         "set palette defined (0 '#ffffff', 0.02 '#e8f0fa', 1 '#08306b')\n";
    const bool labels = l.days * l.topLevel <= 400 && l.topLevel <= 40;
    for (size_t i = 0; i < n; ++i) {
        const std::string f = "'levels_" + std::to_string(i) + ".dat'";
        s += "set title '" + l.labels[i] + "'\nplot " + f + " using 1:2:3 with image";
        // The share written in each reached cell, dark on light cells and white on dark ones.
        if (labels)
            for (const auto& [test, colour] :
                 {std::pair{"$3 > 0 && $3 < 0.5", "#202020"}, std::pair{"$3 >= 0.5", "#ffffff"}})
                s += ", " + f + " using 1:2:(" + test +
                     " ? sprintf('%.0f', 100*$3).'%' : '') with labels font " + "'Sans,10' tc rgb '" +
                     colour + "'";
        s += "\n";
    }
    return s + "unset multiplot\n";
}

std::string Script(const Layout& l) {
    std::string s = "set encoding utf8\nset grid\n";
    s += BalancesScript(l);
    s += IncomeScript(l);
    s += AdvertsScript(l);
    s += LevelsScript(l);
    return s;
}

// Runs `gnuplot plots.gp` in `dir`; its messages go to dir/gnuplot.log.
bool RunGnuplot(const std::string& dir, std::string* error) {
    const std::string log = dir + "/gnuplot.log";
    const pid_t pid = fork();
    if (pid < 0) {
        *error = "cannot start gnuplot";
        return false;
    }
    if (pid == 0) {
        // The child leaves through _exit on every failure, so it does not flush output buffers
        // copied from the parent or run the parent's exit handlers a second time.
        if (chdir(dir.c_str()) != 0) _exit(126);
        // The name is relative because the child has already changed folder; a relative `dir` put
        // in front of it would no longer resolve.
        const int fd = open("gnuplot.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        // execlp looks gnuplot up in PATH and returns only on failure, so the exit with 127 below
        // is how the parent learns that it could not be run.
        execlp("gnuplot", "gnuplot", "plots.gp", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so it is repeated until the exit
    // status is there.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        *error = "gnuplot is not installed (Debian package gnuplot-nox)";
    else
        *error = "gnuplot failed; see " + log + ": " + engine::ReadFile(log).value_or("");
    return false;
}

}  // namespace

bool DrawEconomySummary(const std::vector<PlotSeries>& series, const PlotRun& run, const std::string& outDir,
                        std::string* error) {
    const std::string dir = (fs::path(outDir) / "plot").string();
    Layout l;
    l.days = run.days;
    l.about = "n = " + std::to_string(run.players) + " players" + (series.size() > 1 ? " per series" : "") +
              ", seed " + std::to_string(run.seed);
    for (const PlotSeries& s : series)
        for (const HourRow& r : s.rows) l.topLevel = std::max(l.topLevel, r.level);
    l.labels = SeriesLabels(series);
    for (size_t i = 0; i < series.size(); ++i) {
        const std::string n = std::to_string(i);
        const auto& rows = series[i].rows;
        // Players not installed yet count with nothing: the band is over every player.
        if (!engine::WriteFileAtomic(dir + "/balances_" + n + ".dat", BalancesData(rows), error) ||
            !engine::WriteFileAtomic(dir + "/flow_" + n + ".dat", FlowData(rows, run.days), error) ||
            !engine::WriteFileAtomic(dir + "/adverts_" + n + ".dat", AdvertsData(rows, run.days), error) ||
            !engine::WriteFileAtomic(dir + "/levels_" + n + ".dat", LevelsData(rows, run.days, l.topLevel),
                                     error))
            return false;
    }
    if (!engine::WriteFileAtomic(dir + "/plots.gp", Script(l), error)) return false;
    if (!RunGnuplot(dir, error)) return false;
    return engine::WriteFileAtomic((fs::path(outDir) / "index.html").string(), EconomyHtml(series, run),
                                   error);
}

}  // namespace sizzle::player
