// The economy's plots, drawn by gnuplot: data files and one script written beside each other
// under outDir/plot/, then `gnuplot plots.gp` run as a program of its own in that folder (no
// shell, no path of ours inside the script: it names only its own files, relative to it).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

// DrawEconomyPlots stops at the size of this array, which is what lets Script index it by series
// number without a check. A further entry would admit another series, but the income and adverts
// plots would give it the same point shape as the second.
const char* const kColours[] = {"#1f77b4", "#e4572e"};

// Only letters, digits and a few marks reach the script's titles.
std::string SafeLabel(const std::string& s) {
    // Labels end up inside single-quoted gnuplot strings, so a quote or line break in one would
    // end the string early and break the script. For example, "it's 50%" comes out as "its 50".
    // The loop variable is unsigned because std::isalnum is undefined for negative char values,
    // which bytes of UTF-8 text can be.
    std::string out;
    for (unsigned char c : s)
        if (std::isalnum(c) || c == ' ' || c == '_' || c == '-' || c == '.') out += static_cast<char>(c);
    // A label with nothing left falls back to a fixed word, so the legend entry is never blank.
    // Long ones are cut to 40 characters.
    return out.empty() ? std::string("settings") : out.substr(0, 40);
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

// Means per player per day of the day's income by source (chips, then money) and its adverts.
std::string DailyData(const std::vector<HourRow>& rows, int days, bool adverts) {
    // Rows are cumulative, so a day's figure is the difference between the last row of that day
    // and the last row of the day before. Day 3 is list[71] minus list[47].
    const auto byPlayer = ByPlayer(rows);
    std::string out = adverts ? "# day total boosts guests clean_table red_packets lucky_video\n"
                              : "# day chips by source, money by source\n";
    for (int d = 1; d <= days; ++d) {
        std::vector<double> sums(adverts ? 6 : 2 * kSourceCount, 0.0);
        int n = 0;
        for (const auto& [player, list] : byPlayer) {
            // A player without all the hours of the day is left out of both the sum and the
            // divisor. With 60 rows, a player counts for days 1 and 2 but not for day 3, which
            // needs 72.
            if (static_cast<int>(list.size()) < d * 24) continue;
            // Day 1 has no row before it, so it is measured against a row of zeros, which is the
            // state before the install.
            const HourRow zero;
            const HourRow& e = *list[d * 24 - 1];
            const HourRow& s = d > 1 ? *list[(d - 1) * 24 - 1] : zero;
            ++n;
            if (adverts) {
                auto a = [&](int k) { return static_cast<double>(e.adverts[k] - s.adverts[k]); };
                // The indices are positions in kAdvertKinds, and each of the twelve is used
                // exactly once, so the total below covers every advert. Reordering that array
                // without changing these lines would move adverts into the wrong group without any
                // error.
                const double boosts = a(0) + a(1) + a(2) + a(11), guests = a(3) + a(4) + a(5) + a(8),
                             clean = a(7), red = a(9) + a(10), lucky = a(6);
                // The total comes first, then the groups in the order Script titles them; both
                // places must change together.
                const double parts[] = {
                    boosts + guests + clean + red + lucky, boosts, guests, clean, red, lucky};
                for (int k = 0; k < 6; ++k) sums[k] += parts[k];
            } else {
                for (int k = 0; k < kSourceCount; ++k) {
                    sums[k] += static_cast<double>(e.chipsBy[k] - s.chipsBy[k]);
                    sums[kSourceCount + k] += static_cast<double>(e.moneyBy[k] - s.moneyBy[k]);
                }
            }
        }
        out += std::to_string(d);
        // A day that no player finished is written as zeros, which avoids dividing by zero and
        // keeps one line for each day.
        for (double v : sums) out.append(" ").append(Num(n ? v / n : 0));
        out += "\n";
    }
    return out;
}

std::string LevelsData(const std::vector<HourRow>& rows) {
    const auto byPlayer = ByPlayer(rows);
    // Starting at 1 means level 1 is tried even when no row has a level above 0. That is also the
    // only case in which the list of times below stays empty and the level is skipped.
    int top = 1;
    for (const HourRow& r : rows) top = std::max(top, r.level);
    std::string out = "# level hours_p10 hours_p50 hours_p90 share_reached\n";
    for (int level = 1; level <= top; ++level) {
        std::vector<double> hours;
        // The first row at or above the level counts, so a level passed between two samples still
        // gets a time. A player at level 3 in hour 30 and level 5 in hour 31 reaches both 4 and 5
        // at 31/24, about 1.29 days.
        for (const auto& [player, list] : byPlayer)
            for (const HourRow* r : list)
                if (r->level >= level) {
                    hours.push_back(r->hour / 24.0);
                    break;
                }
        if (hours.empty()) continue;
        out += std::to_string(level);
        for (double p : {10.0, 50.0, 90.0}) out.append(" ").append(Num(Percentile(hours, p)));
        // The percentiles cover only the players who reached the level, while the share is taken
        // over all of them: 3 of 4 players gives 0.75.
        out.append(" ")
            .append(Num(static_cast<double>(hours.size()) / std::max<size_t>(1, byPlayer.size())))
            .append("\n");
    }
    return out;
}

// gnuplot settings stay in force until changed, so each plot inherits what the earlier ones set
// and the blocks cannot be reordered freely. The data files are named relative to the plot folder,
// and the "../" outputs put the pictures one level up, in the output folder.
std::string Script(const std::vector<std::string>& labels, int days) {
    std::string s;
    s += "set terminal png truecolor size 1100,700 font ',11'\n";
    s += "set grid\nset key top left\nset style fill transparent solid 0.25 noborder\n";
    s += "set xrange [0:" + std::to_string(days) + "]\n";
    // Balances: median and the 10-90 % band, chips above, money (red-packet points) below.
    s += "set output '../balances.png'\nset multiplot layout 2,1 title 'Balances as the server holds them "
         "(median, 10-90 % of players)'\n";
    for (int panel = 0; panel < 2; ++panel) {
        // This is the column of the 10th percentile: 2 for chips, 5 for money. The median is the
        // next column and the 90th percentile the one after, as BalancesData writes them.
        const int c = panel == 0 ? 2 : 5;
        s += std::string("set ylabel '") + (panel == 0 ? "chips" : "money (red-packet points)") + "'\n";
        s += panel == 1 ? "set xlabel 'game day'\n" : "unset xlabel\n";
        s += "plot ";
        for (size_t i = 0; i < labels.size(); ++i) {
            const std::string f = "'balances_" + std::to_string(i) + ".dat'";
            // All curves of a panel belong to one plot command, so they are joined by commas and
            // the line break comes only after the last.
            if (i) s += ", ";
            s += f + " using ($1/24):" + std::to_string(c) + ":" + std::to_string(c + 2) +
                 " with filledcurves lc rgb '" + kColours[i] + "' title '" + labels[i] + " 10-90 %', " + f +
                 " using ($1/24):" + std::to_string(c + 1) + " with lines lw 2 lc rgb '" + kColours[i] +
                 "' title '" + labels[i] + " median'";
        }
        s += "\n";
    }
    s += "unset multiplot\n";
    // Daily values sit on whole numbers, so the range gets half a day on each side: 7 days give
    // [0.5:7.5], and the first and last points stay clear of the frame.
    s += "set xrange [0.5:" + std::to_string(days) + ".5]\nset xtics 1\nset key outside right top\n";
    // Income by source per day (mean per player).
    const char* sources[] = {"customers",      "offline income", "adverts",
                             "special guests", "red packets",    "other"};
    s += "set output '../income.png'\nset multiplot layout 2,1 title 'Income by source per day (mean per "
         "player)'\n";
    for (int panel = 0; panel < 2; ++panel) {
        s += std::string("set ylabel '") + (panel == 0 ? "chips" : "money (red-packet points)") + "'\n";
        s += panel == 1 ? "set xlabel 'game day'\n" : "unset xlabel\n";
        s += "plot ";
        bool first = true;
        for (size_t i = 0; i < labels.size(); ++i)
            for (int k = 0; k < kSourceCount; ++k) {
                if (!first) s += ", ";
                first = false;
                // Column 1 is the day, chips fill columns 2 to 7 and money 8 to 13. Red packets (k
                // = 4) in the money panel are therefore 2 + 6 + 4 = 12.
                const int col = 2 + panel * kSourceCount + k;
                // Colour stands for the source, while point shape and dash stand for the series,
                // so the same source can be compared across two series.
                s += "'income_" + std::to_string(i) + ".dat' using 1:" + std::to_string(col) +
                     " with linespoints lw 2 pt " + (i ? "6" : "7") + " lc " + std::to_string(k + 1) +
                     " dt " + std::to_string(i + 1) + " title '" + sources[k] +
                     (labels.size() > 1 ? " (" + labels[i] + ")" : "") + "'";
            }
        s += "\n";
    }
    s += "unset multiplot\n";
    // Adverts watched per day (mean per player), by what they were for.
    const char* groups[] = {"all", "boosts", "special guests", "clean table", "red packets", "lucky video"};
    s += "set output '../adverts.png'\nset title 'Rewarded adverts watched per day (mean per player)'\n";
    s += "set xlabel 'game day'\nset ylabel 'adverts'\nplot ";
    for (size_t i = 0; i < labels.size(); ++i)
        for (int k = 0; k < 6; ++k) {
            if (i || k) s += ", ";
            s += "'adverts_" + std::to_string(i) + ".dat' using 1:" + std::to_string(k + 2) +
                 " with linespoints lw 2 pt " + (i ? "6" : "7") + " lc " + std::to_string(k + 1) + " dt " +
                 std::to_string(i + 1) + " title '" + groups[k] +
                 (labels.size() > 1 ? " (" + labels[i] + ")" : "") + "'";
        }
    s += "\n";
    // Time to each shop level.
    s += "set output '../levels.png'\nset title 'Time to each shop level (median and 10-90 % of the players "
         "who reached it)'\n";
    // The day range and the one-day tick step are still set from the plots before and would crop
    // or crowd the levels, so both go back to automatic.
    s +=
        "set xlabel 'shop level'\nset ylabel 'game days since the install'\nset autoscale x\nset xtics auto\n"
        "set yrange [0:*]\nset key top left\nplot ";
    for (size_t i = 0; i < labels.size(); ++i) {
        const std::string f = "'levels_" + std::to_string(i) + ".dat'";
        if (i) s += ", ";
        // The second series is shifted right by 0.15 of a level so that its error bars do not
        // cover the first. Columns 3:2:4 are the median as the point, then the low and high ends
        // of the bar.
        s += f + " using ($1+" + Num(0.15 * static_cast<double>(i)) +
             "):3:2:4 with yerrorbars lw 2 lc rgb '" + kColours[i] + "' title '" + labels[i] + " 10-90 %', " +
             f + " using ($1+" + Num(0.15 * static_cast<double>(i)) +
             "):3 with linespoints lw 2 pt 7 lc rgb '" + kColours[i] + "' title '" + labels[i] + " median'";
    }
    s += "\n";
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

bool DrawEconomyPlots(const std::vector<PlotSeries>& series, int days, const std::string& outDir,
                      std::string* error) {
    const std::string dir = (fs::path(outDir) / "plot").string();
    std::vector<std::string> labels;
    for (size_t i = 0; i < series.size() && i < std::size(kColours); ++i) {
        const std::string n = std::to_string(i);
        const auto& rows = series[i].rows;
        // Players not installed yet count with nothing: the band is over every player.
        if (!engine::WriteFileAtomic(dir + "/balances_" + n + ".dat", BalancesData(rows), error) ||
            !engine::WriteFileAtomic(dir + "/income_" + n + ".dat", DailyData(rows, days, false), error) ||
            !engine::WriteFileAtomic(dir + "/adverts_" + n + ".dat", DailyData(rows, days, true), error) ||
            !engine::WriteFileAtomic(dir + "/levels_" + n + ".dat", LevelsData(rows), error))
            return false;
        labels.push_back(SafeLabel(series[i].label));
    }
    // Equal labels would make the two series indistinguishable in the legends. The suffix is added
    // after SafeLabel, which would have removed its parentheses.
    if (labels.size() == 2 && labels[0] == labels[1]) labels[1] += " (compare)";
    if (!engine::WriteFileAtomic(dir + "/plots.gp", Script(labels, days), error)) return false;
    return RunGnuplot(dir, error);
}

}  // namespace sizzle::player
