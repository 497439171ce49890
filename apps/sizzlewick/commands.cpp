/*
 * Runs each command on its parsed options, sends results to stdout and failures to stderr, and
 * hands back the exit status. The work is done by Session, Swarm, RunView and the economy
 * functions; the code here prints what they report. A play has one step more than the others:
 * after a run that ended with status 0, PlayVerdict can still make it a failure because of losses
 * or broken thresholds.
 */
#include "apps/sizzlewick/commands.h"

#include <cstdio>
#include <filesystem>

#include "apps/sizzlewick/report.h"
#include "apps/sizzlewick/session.h"

namespace sizzle::player {

int RunPlay(const PlayOptions& options) {
    Session session(options);
    const int status = session.Run();
    for (const std::string& notice : session.notices())
        std::fprintf(stderr, "sizzlewick play: note: %s\n", notice.c_str());
    // Without a report there is no table to print, so the failure line ends the command here. A
    // failed run that does have a report goes on: its table and file names come first, then its
    // failure line.
    if (status != 0 && session.report().is_null()) {
        std::fprintf(stderr, "sizzlewick play: %s\n", session.failure().c_str());
        return status;
    }
    std::fputs(ReportTable(session.report()).c_str(), stdout);
    if (!options.reportFile.empty()) std::printf("  %-22s %s\n", "report", options.reportFile.c_str());
    if (!options.snapshotFile.empty()) std::printf("  %-22s %s\n", "snapshot", options.snapshotFile.c_str());
    if (!options.framesDir.empty()) std::printf("  %-22s %s\n", "frames", options.framesDir.c_str());
    if (status != 0) {
        std::fprintf(stderr, "sizzlewick play: %s\n", session.failure().c_str());
        return status;
    }
    // PlayVerdict leaves this untouched when the options name no thresholds, so the fputs below
    // then prints nothing.
    std::string thresholds;
    const std::string why = PlayVerdict(options, session, &thresholds);
    std::fputs(thresholds.c_str(), stdout);
    if (!why.empty()) {
        std::fprintf(stderr, "sizzlewick play: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

std::string PlayVerdict(const PlayOptions& options, const Session& session, std::string* thresholdLines) {
    // A refusal, an unpaid pile or reward the run did not ask for is a failed run.
    const std::string lost = RunLosses(session.report(), !options.serverFaults.empty());
    // The thresholds are checked even when something was lost, so the caller gets their lines
    // either way. A loss wins in the returned text: with one unpaid pile and two broken
    // thresholds, the line names just the loss.
    if (!options.thresholds.empty()) {
        const auto results = CheckThresholds(options.thresholds, session.stats().Figures());
        if (thresholdLines) *thresholdLines = ThresholdLines(results);
        std::string broken;
        for (const auto& t : results)
            if (!t.held) broken += (broken.empty() ? "" : ", ") + t.text;
        if (lost.empty() && !broken.empty()) return "thresholds not held: " + broken;
    }
    if (!lost.empty()) return "the run lost what the server did not pay: " + lost;
    return "";
}

int RunSwarmCommand(const SwarmOptions& options) {
    // The options arrive const; the copy lets this command turn on stopOnSignals.
    SwarmOptions o = options;
    o.stopOnSignals = true;
    Swarm swarm(o);
    const int status = swarm.Run();
    // Does not look at `status`: a swarm that failed but has a report still gets its tables, with
    // the failure line after them.
    if (!swarm.report().is_null() && !swarm.report().empty()) {
        std::printf("sizzlewick swarm: %.1f s\n", swarm.report().value("wall_seconds", 0.0));
        std::fputs(SwarmTable(swarm.report()).c_str(), stdout);
        std::fputs(SwarmSummary(swarm.report()).c_str(), stdout);
        if (!o.reportFile.empty()) std::printf("  %-22s %s\n", "report", o.reportFile.c_str());
        if (!o.seriesFile.empty()) std::printf("  %-22s %s\n", "series", o.seriesFile.c_str());
    }
    if (status != 0) std::fprintf(stderr, "sizzlewick swarm: %s\n", swarm.failure().c_str());
    return status;
}

int RunViewCommand(const ViewOptions& options) {
    return RunView(options);
}

int RunEconomyCommand(const EconomyOptions& o) {
    std::string error;
    const int status = RunEconomy(o, &error);
    if (status) {
        std::fprintf(stderr, "sizzlewick economy: %s\n", error.c_str());
        return status;
    }
    if (!o.quiet)
        std::printf("sizzlewick economy: %s\n",
                    std::filesystem::absolute(o.outDir).lexically_normal().c_str());
    return 0;
}

int RunEconomyMerge(const std::vector<std::string>& dirs, const std::string& out, bool plots) {
    std::string error;
    const int status = MergeEconomy(dirs, out, plots, &error);
    if (status) std::fprintf(stderr, "sizzlewick economy merge: %s\n", error.c_str());
    return status;
}

}  // namespace sizzle::player
