// sizzlewick: the player (see cli.cpp for its commands and flags).
#include <string>
#include <vector>

#include "apps/sizzlewick/cli.h"
#include "engine/sqlite_file.h"

int main(int argc, char** argv) {
    // Before any store opens: a swarm holds two small stores per client.
    engine::sqlite_file::SetAsideNoPageCache();
    std::vector<std::string> args(argv + 1, argv + argc);
    return sizzle::player::Main(args);
}
