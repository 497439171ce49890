// Every test World of this binary opens its Lua states with the script bindings, as the boot's
// hooks do in the game.
#include "base/hooks.h"
#include "bindings/register_all.h"
#include "tests/support/test_world.h"

namespace {

const bool kInstalled = [] {
    sizzle::testing::TestWorld::SetUp() = [](engine::World& w) {
        w.Get<sizzle::Hooks>().OpenBindings = [](lua_State* L) { sizzle::bindings::RegisterAll(L); };
    };
    return true;
}();

}  // namespace
