/*
 * Builds and tears down the World a test runs in, and the temporary folders it may use. The
 * constructor creates the World, makes it current, then runs the binary's shared hook, which can
 * therefore rely on a current World.
 */
#include "tests/support/test_world.h"

#include <cstdlib>
#include <filesystem>

namespace sizzle::testing {

TestWorld::TestWorld(TestWorldOptions o) {
    engine::WorldOptions wo;
    wo.seed = o.seed;
    wo.dataRoot = o.dataRoot;
    wo.packageDir = o.packageDir;
    wo.startUnixTime = o.startUnixTime;
    wo.virtualClock = true;
    wo.captureLog = true;
    wo.echoLog = o.echoLog || std::getenv("SIZZLE_TEST_ECHO") != nullptr;
    world_ = std::make_unique<engine::World>(wo);
    scope_ = std::make_unique<engine::World::Scope>(*world_);
    if (SetUp()) SetUp()(*world_);
}

std::function<void(engine::World&)>& TestWorld::SetUp() {
    static std::function<void(engine::World&)> setUp;
    return setUp;
}

TestWorld::~TestWorld() {
    // The scope refers to the World, so it has to end first.
    scope_.reset();
    world_.reset();
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sizzlewick-test-XXXXXX").string();
    // mkdtemp fills in the name in place; if it fails, the path stays empty and the destructor
    // removes nothing.
    if (char* d = mkdtemp(tmpl.data())) path_ = d;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace sizzle::testing
