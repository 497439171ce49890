// The commands of `sizzlewick` once their options are parsed (cli.cpp): each runs, prints its
// table and returns the exit status (0 success, 1 the run failed with one line on stderr).
#pragma once
#include <string>
#include <vector>

#include "apps/sizzlewick/economy.h"
#include "apps/sizzlewick/options.h"
#include "apps/sizzlewick/swarm.h"
#include "apps/sizzlewick/view.h"

namespace sizzle::player {

class Session;

int RunPlay(const PlayOptions& options);
// Whether a play that ran counts as failed: "" when not, else one line naming what the server did
// not pay or refused without --server-fault asking for it, or the thresholds that did not hold.
// `thresholdLines` gets the thresholds' summary.
std::string PlayVerdict(const PlayOptions& options, const Session& session, std::string* thresholdLines);
int RunSwarmCommand(const SwarmOptions& options);
int RunViewCommand(const ViewOptions& options);
int RunEconomyCommand(const EconomyOptions& options);
int RunEconomyMerge(const std::vector<std::string>& dirs, const std::string& out, bool plots);

}  // namespace sizzle::player
