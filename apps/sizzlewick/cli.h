// The command line of `sizzlewick`: subcommands, their flags and help texts.
#pragma once
#include <string>
#include <vector>

#include "apps/sizzlewick/options.h"

namespace sizzle::player {

// The whole program: `sizzlewick COMMAND [flags]`. Returns the exit status (0 success, 1 the run
// failed, 2 a wrong command line). Output goes to stdout, diagnostics to stderr.
int Main(const std::vector<std::string>& args);

// `play`'s flags into options. False with `error` (one line) for an unknown flag or a bad value.
bool ParsePlayArgs(const std::vector<std::string>& args, PlayOptions* out, std::string* error);

std::string MainHelp();
std::string PlayHelp();

}  // namespace sizzle::player
