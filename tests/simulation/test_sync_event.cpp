// The change-notice list: order, removal, and changes made while it is being raised.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/event.h"

using engine::Event;

TEST(SyncEvent, SubscribersRunInOrderAndLeaveByHandle) {
    Event<int> e;
    std::vector<std::string> seen;
    auto a = e += [&](int v) { seen.push_back("a" + std::to_string(v)); };
    e += [&](int v) { seen.push_back("b" + std::to_string(v)); };
    e.Invoke(1);
    e -= a;
    e -= a;      // twice: ignored
    e -= 12345;  // unknown: ignored
    e(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1", "b2"}));
    EXPECT_EQ(e.Add(nullptr), 0u) << "an empty callback is not subscribed";
    EXPECT_EQ(e.size(), 1u);
}

TEST(SyncEvent, ChangesDuringARaise) {
    Event<> e;
    std::vector<std::string> seen;
    Event<>::Handle second = 0;
    e += [&] {
        seen.push_back("first");
        e -= second;  // its owner is going away: it must not be called any more
        e += [&] { seen.push_back("late"); };
    };
    second = e += [&] { seen.push_back("second"); };
    e.Invoke();
    EXPECT_EQ(seen, std::vector<std::string>{"first"}) << "added during the raise: waits for the next";
    seen.clear();
    e.Clear();
    e.Invoke();
    EXPECT_TRUE(seen.empty());
}

TEST(SyncEvent, SubscriberMayRemoveItselfWhileRunning) {
    Event<> e;
    int calls = 0;
    Event<>::Handle self = 0;
    self = e += [&] {
        ++calls;
        e -= self;
    };
    e.Invoke();
    e.Invoke();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(e.empty());
}
