// A World for tests: virtual clock, fixed seed, in-memory preferences (unless a data folder is
// given), captured log lines, and a scope that makes it the current World of this thread.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/world.h"

namespace sizzle::testing {

struct TestWorldOptions {
    uint64_t seed = 12345;
    std::string dataRoot{};  // empty: in-memory preferences, private temp folder
    std::string packageDir{};
    double startUnixTime = 1767225600;  // 2026-01-01 00:00:00 UTC
    bool echoLog = false;
};

class TestWorld {
public:
    // What a test binary does to every new test World, set once by the binary (for example the
    // script bindings of the tests that run Lua; they are a layer above the support).
    static std::function<void(engine::World&)>& SetUp();

    explicit TestWorld(TestWorldOptions o = {});
    ~TestWorld();
    engine::World& world() { return *world_; }
    engine::World* operator->() { return world_.get(); }
    // Steps `seconds` of virtual time at `fps`.
    void Run(double seconds, int fps = 60) { world_->RunFor(seconds, fps); }
    void Frame(float dt = 1.0f / 60.0f) { world_->Step(dt); }
    bool LogHas(const std::string& needle) const { return world_->log().Contains(needle); }
    size_t LogCount(const std::string& needle) const { return world_->log().Count(needle); }

private:
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<engine::World::Scope> scope_;
};

// A fresh empty folder under the system temp dir, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace sizzle::testing
