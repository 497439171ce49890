// sizzlewick: the player (see cli.cpp for its commands and flags).
#include <string>
#include <vector>

#include "apps/sizzlewick/cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return sizzle::player::Main(args);
}
