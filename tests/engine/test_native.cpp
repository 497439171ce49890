// Native bridge: calls by class name, and inbound messages delivered next frame on the main thread.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "engine/native.h"
#include "engine/world.h"
#include "tests/support/test_world.h"

using namespace engine;
using namespace engine::native;
using sizzle::testing::TestWorld;

namespace {

// Tests both directions of the bridge. Outbound calls go by class name to a registered JavaClass,
// here one that echoes an argument, throws, or returns an empty value, and the results, log lines
// and optional call record are compared. Inbound messages wait from SendMessage until a later
// Frame, when the Receiver's handler stores the text along with the frame and thread it ran on.
// Tests therefore send, check that nothing came, step a frame and check again.
class EchoClass : public JavaClass {
public:
    Value CallStatic(const std::string& method, const std::vector<Value>& args) override {
        if (method == "boom") throw std::runtime_error("native side failed");
        // Echoes the second argument, so {1, "pkg"} gives "ret:pkg"; at() throws when fewer than
        // two arguments are passed.
        if (method == "callRetStr") return "ret:" + ToString(args.at(1));
        return std::monostate{};
    }
};

// Records every "Native_Callback" it receives, with the frame and thread.
class Receiver : public Component {
public:
    struct Got {
        std::string text;
        int64_t frame;
        std::thread::id thread;
    };
    std::vector<Got> got;
    // Runs inside the handler, after the message is stored, so a test can send again in the middle
    // of a delivery.
    std::function<void()> onReceive;
    void Awake() override {
        OnMessage("Native_Callback", [this](const std::any& a) {
            // The payload must arrive as exactly std::string, since any_cast throws
            // std::bad_any_cast for another type.
            got.push_back(
                {std::any_cast<std::string>(a), world()->time().frameCount, std::this_thread::get_id()});
            if (onReceive) onReceive();
        });
    }
};

}  // namespace

TEST(Native, CallsReachTheClassByNameAndAreRecorded) {
    TestWorld w;
    Bridge& b = w->native();
    b.RegisterClass("com.zr.base.ZRLibraryAndroidVexa", std::make_shared<EchoClass>());
    b.CallStatic("com.zr.base.ZRLibraryAndroidVexa", "callRetStr", {0, std::string("before")});
    EXPECT_TRUE(b.calls().empty()) << "nothing is kept until a test asks";
    b.RecordCalls(true);
    EXPECT_EQ(
        ToString(b.CallStatic("com.zr.base.ZRLibraryAndroidVexa", "callRetStr", {1, std::string("pkg")})),
        "ret:pkg");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(b.CallStatic("com.other.Missing", "x", {})));
    EXPECT_TRUE(w.LogHas("no class com.other.Missing"));
    EXPECT_TRUE(
        std::holds_alternative<std::monostate>(b.CallStatic("com.zr.base.ZRLibraryAndroidVexa", "boom", {})));
    EXPECT_TRUE(w.LogHas("native side failed"));

    // The three are the "pkg" call, the missing class and "boom"; the "before" call came too early
    // to count.
    ASSERT_EQ(b.calls().size(), 3u) << "unknown classes and failures are recorded too";
    EXPECT_EQ(b.calls()[0].method, "callRetStr");
    EXPECT_EQ(ToString(b.calls()[0].args[0]), "1");
    EXPECT_EQ(b.calls()[1].className, "com.other.Missing");
    b.ClearCalls();
    EXPECT_TRUE(b.calls().empty());
    b.RecordCalls(false);
    b.CallStatic("com.other.Missing", "x", {});
    EXPECT_TRUE(b.calls().empty()) << "recording stops when asked";
}

TEST(Native, InboundMessagesArriveNextFrameOnTheMainThreadAtTheNamedObjectOnly) {
    TestWorld w;
    auto* target = GameObject::Create("_ZRLibraryVexa_")->AddComponent<Receiver>();
    auto* other = GameObject::Create("SomethingElse")->AddComponent<Receiver>();
    // Shares the target's name, so only its inactive state can keep the message from it.
    auto* asleep = GameObject::Create("_ZRLibraryVexa_");
    auto* sleeper = asleep->AddComponent<Receiver>();
    asleep->SetActive(false);
    w.Frame();

    // From the SDK's own thread.
    std::thread sdk(
        [&] { w->native().SendMessage("_ZRLibraryVexa_", "Native_Callback", "0#$#auth-code#$#133"); });
    // Joining first makes sure the message was sent before the checks and the frame below.
    sdk.join();
    w->native().SendMessage("NoSuchObject", "Native_Callback", "secret-code");
    EXPECT_TRUE(target->got.empty()) << "nothing is delivered between frames";

    // A message sent while one is handled waits for the frame after.
    target->onReceive = [&] {
        target->onReceive = nullptr;
        w->native().SendMessage("_ZRLibraryVexa_", "Native_Callback", "second");
    };
    // Taken before stepping, because the handler should see the count already advanced by one.
    int64_t frame = w->time().frameCount + 1;
    w.Frame();
    ASSERT_EQ(target->got.size(), 1u);
    EXPECT_EQ(target->got[0].text, "0#$#auth-code#$#133");
    EXPECT_EQ(target->got[0].frame, frame);
    EXPECT_EQ(target->got[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(other->got.empty());
    EXPECT_TRUE(sleeper->got.empty()) << "inactive objects receive nothing";
    EXPECT_TRUE(w.LogHas("object NoSuchObject dropped"));
    // The drop is logged with the object's name, but the payload must not appear on any line.
    for (auto& line : w->log().Lines())
        EXPECT_EQ(line.find("secret-code"), std::string::npos) << "message text logged";

    w.Frame();
    ASSERT_EQ(target->got.size(), 2u);
    EXPECT_EQ(target->got[1].text, "second");
    EXPECT_EQ(target->got[1].frame, frame + 1);
    w.Frame();
    EXPECT_EQ(target->got.size(), 2u) << "delivered once";
}

TEST(Native, ValueToString) {
    // -9000000000 does not fit in 32 bits, and 0.1 must not print as 0.10000000000000001.
    const std::pair<Value, std::string> cases[] = {
        {std::monostate{}, ""},  {42, "42"},   {int64_t{-9000000000}, "-9000000000"},
        {true, "true"},          {2.5, "2.5"}, {0.1, "0.1"},
        {std::string("Y"), "Y"},
    };
    for (auto& [v, s] : cases) EXPECT_EQ(ToString(v), s);
}
