// The command line of `sizzlewick`: its commands, their options and help texts (cli.cpp, one
// option table; a command's options may also come from a TOML file given with --config).
#pragma once
#include <string>
#include <vector>

#include "apps/sizzlewick/options.h"

namespace sizzle::player {

// The whole program: `sizzlewick COMMAND [options]`. Returns the exit status (0 success, 1 the
// run failed, 2 a wrong command line). Output goes to stdout, diagnostics to stderr.
int Main(const std::vector<std::string>& args);

// `play`'s options into `out` (its values are the defaults). False with `error` (one line) for an
// unknown option or a bad value.
bool ParsePlayArgs(const std::vector<std::string>& args, PlayOptions* out, std::string* error);

std::string MainHelp();
std::string PlayHelp();

}  // namespace sizzle::player
