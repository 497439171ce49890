/*
 * Checks that PerWorld hands out one value per World, chosen by the World that a Scope has made
 * current. Two Worlds store different numbers and are read again later, one of them from a second
 * thread. With no World current, access still yields a usable object but logs an error and forgets
 * what was written.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/per_world.h"
#include "engine/world.h"

namespace {

struct Pending {
    int callbacks = 0;
};

TEST(PerWorld, OneValuePerWorldKeptForItsLifetime) {
    engine::World a, b;
    {
        engine::World::Scope scope(a);
        engine::PerWorld<Pending>().callbacks = 3;
        EXPECT_EQ(&engine::PerWorld<Pending>(), &a.Get<Pending>());
    }
    {
        engine::World::Scope scope(b);
        EXPECT_EQ(engine::PerWorld<Pending>().callbacks, 0) << "another World sees its own value";
        engine::PerWorld<Pending>().callbacks = 5;
    }
    // A World on another thread sees only its own value.
    std::thread t([&] {
        engine::World::Scope scope(a);
        EXPECT_EQ(engine::PerWorld<Pending>().callbacks, 3);
    });
    t.join();
    engine::World::Scope scope(b);
    EXPECT_EQ(engine::PerWorld<Pending>().callbacks, 5);
}

TEST(PerWorld, NoWorldIsALoggedErrorAndKeepsNothing) {
    // The rest of the test means nothing if a World is still current.
    ASSERT_EQ(engine::World::Current(), nullptr);
    // Capture starts before the first access, so that its error is caught too.
    testing::internal::CaptureStderr();
    engine::PerWorld<Pending>().callbacks = 7;
    const int seen = engine::PerWorld<Pending>().callbacks;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen, 0) << "a value stored with no World current must not survive to act later";
    EXPECT_NE(err.find("[error] per-World state"), std::string::npos) << err;
    EXPECT_NE(err.find("Pending"), std::string::npos) << "the error names the type: " << err;
}

}  // namespace
