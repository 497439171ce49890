// The framework operations scripts reach through the managers the boot adds: timer events, the
// worker thread's work items (answered on the main thread, paths kept inside the game's folders),
// the socket manager that this build never connects, views taking messages, the state the script
// host hands out; and the GameTool and SystemInformation answers that come from the phone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/game_tool.h"
#include "base/hooks.h"
#include "base/settings.h"
#include "boot/game_hooks.h"
#include "engine/files.h"
#include "engine/world.h"
#include "platform/device.h"
#include "scripting/app_facade.h"
#include "scripting/app_view.h"
#include "scripting/lua_manager.h"
#include "scripting/lua_state.h"
#include "scripting/network_manager.h"
#include "scripting/thread_manager.h"
#include "scripting/timer_manager.h"
#include "tests/lua/lua_test_support.h"
#include "tests/support/test_world.h"

namespace sizzle {
namespace {

namespace fs = std::filesystem;
using testing::RunLua;
using testing::TempDir;
using testing::TestWorld;
using testing::TestWorldOptions;

// Keeps the World's data under the test's own temporary directory, so a test can look on disk for
// files that were written or should not have been.
TestWorldOptions InFolder(const TempDir& dir) {
    TestWorldOptions o;
    o.dataRoot = dir.path();
    return o;
}

// A World with the boot's hooks and the script host, timer, thread and socket managers.
class FrameworkBindings : public ::testing::Test {
protected:
    // The World is built from the folder's path, which works because dir is declared before w:
    // members are initialised in declaration order, whatever this list says. Swapping the two
    // would read a folder that is not built yet.
    FrameworkBindings() : w(InFolder(dir)) {}
    void SetUp() override {
        Settings::Current().SetString("AppName", "Sizzlewick");
        InstallGameHooks(w.world());
        AppFacade* f = AppFacade::Instance();
        f->AddManager<LuaManager>(ManagerName::Lua);
        timer = f->AddManager<TimerManager>(ManagerName::Timer);
        f->AddManager<ThreadManager>(ManagerName::Thread);
        f->AddManager<NetworkManager>(ManagerName::Network);
        state = &w->Get<LuaState>();
        // A failed ASSERT returns from SetUp and gtest then skips the test body, so the tests can
        // use state without checking it again.
        ASSERT_TRUE(state->IsOpen());
        state->StartHost();
        // These names are set without local, so they stay globals and the later chunks of each
        // test can use timers, worker and net directly. RunLua answers an empty string on success
        // and the error text otherwise.
        ASSERT_EQ(RunLua(*state, R"(
            host = GameObject.Find("GameManager")
            timers = host:GetComponent("TimerManager")
            worker = host:GetComponent("ThreadManager")
            net = host:GetComponent("NetworkManager")
            assert(timers and worker and net)
        )"),
                  "");
        w.Frame();
    }
    // Steps frames until the Lua expression holds; the worker runs on real time.
    bool StepUntil(const std::string& expr) {
        // The limit is ten seconds of real time, so an answer that never comes fails the test
        // instead of hanging it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            // An expression that gives no boolean counts as not true yet. The check comes before
            // the frame, so a condition that already holds returns without stepping.
            if (testing::CheckExpr<bool>(state->L(), expr).value_or(false)) return true;
            w.Frame();
            // Frames can pass faster than real time; the short sleep gives the worker thread a
            // chance to run between them.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Must stay above w: it has to exist before the World is built, and it is destroyed after the
    // World, which may still use the folder while shutting down.
    TempDir dir;
    TestWorld w;
    TimerManager* timer = nullptr;
    LuaState* state = nullptr;
};

// The game's own code and the scripts see one main camera view (19.2 units for 1920 pixels).
TEST_F(FrameworkBindings, GameToolSeesTheScriptsMainCameraView) {
    // The width follows the screen's proportion of 9 to 16: 19.2 * 0.5625 = 10.8.
    EXPECT_FLOAT_EQ(GameTool::ScreenHeight(), 19.2f);
    EXPECT_FLOAT_EQ(GameTool::ScreenWidth(), 10.8f);
    // The size is half the view's height, so 5 makes it 10 units high and 10 * 0.5625 = 5.625
    // wide. The new values show that GameTool reads the camera at each call and keeps no old
    // answer.
    ASSERT_EQ(RunLua(*state, "Camera.main.orthographicSize = 5"), "");
    EXPECT_FLOAT_EQ(GameTool::ScreenHeight(), 10.0f);
    EXPECT_NEAR(GameTool::ScreenWidth(), 5.625f, 1e-5);
}

TEST_F(FrameworkBindings, TimerEventsTickUntilStoppedOrRemoved) {
    ASSERT_EQ(RunLua(*state, R"(
        calls = {}
        info = Sizzlewick.TimerInfo.New("Shop", function(i) calls[#calls + 1] = i.tick end)
        timers.Interval = 0.5
        timers:StartTimer(0.5)
        timers:AddTimerEvent(info)
        timers:AddTimerEvent(info)  -- once only
    )"),
              "");
    // Ticks fall at 0.5 and 1.0 seconds, and the extra 0.05 keeps the second one clear of
    // rounding. Had the second AddTimerEvent counted, there would be four calls, not two.
    w.Run(1.05);
    EXPECT_EQ(RunLua(*state, "assert(#calls == 2 and calls[2] == 2 and info.tick == 2, #calls)"), "");
    ASSERT_EQ(RunLua(*state, "timers:StopTimerEvent(info) assert(info.stop)"), "");
    w.Run(1.0);
    EXPECT_EQ(RunLua(*state, "assert(#calls == 2, 'stopped')"), "");
    // A stopped event keeps its place in the manager, so resuming needs no second AddTimerEvent;
    // one interval then brings the third call.
    ASSERT_EQ(RunLua(*state, "timers:ResumeTimerEvent(info)"), "");
    w.Run(0.5);
    EXPECT_EQ(RunLua(*state, "assert(#calls == 3, 'resumed')"), "");
    ASSERT_EQ(RunLua(*state, "timers:RemoveTimerEvent(info) assert(info.delete)"), "");
    w.Run(1.0);
    EXPECT_EQ(RunLua(*state, "assert(#calls == 3, 'removed')"), "");
    // Silence alone would also fit a stopped event; the count shows that removal takes the entry
    // out of the manager.
    EXPECT_EQ(timer->EventCount(), 0u);
    EXPECT_NE(RunLua(*state, "info.tick = 9").find("read-only"), std::string::npos);
}

TEST_F(FrameworkBindings, WorkItemsAnswerOnTheMainThreadAndStayInsideTheDataFolder) {
    // File names are appended to this string directly, both here and in the script, so it has to
    // end with a separator.
    const std::string data = *AppPaths::DataPath();
    ASSERT_TRUE(engine::WriteFileAtomic(data + "in.txt", "payload"));
    testing::SetGlobal(state->L(), "data", data);
    // The three items differ in one thing each: a good copy, a target that climbs out of the
    // folder, and a source outside it. The last assert runs in the same chunk, before any frame,
    // so it fails if AddEvent ever calls back directly.
    ASSERT_EQ(RunLua(*state, R"(
        answers = {}
        worker:AddEvent({Key = "UpdateExtract", evParams = {data .. "in.txt", "copy/out.txt"}}, function(d)
          answers.copy = d
        end)
        worker:AddEvent({Key = "UpdateExtract", evParams = {data .. "in.txt", "../../escaped.txt"}}, function(d)
          answers.escape = d
        end)
        worker:AddEvent({Key = "UpdateExtract", evParams = {"/etc/hostname", "stolen.txt"}}, function(d)
          answers.steal = d
        end)
        assert(next(answers) == nil, "answers come on a later frame")
    )"),
              "");
    // Waits for all three answers together, so the test does not depend on their order.
    ASSERT_TRUE(StepUntil("answers.copy ~= nil and answers.escape ~= nil and answers.steal ~= nil"));
    EXPECT_EQ(RunLua(*state, R"(
        assert(answers.copy.ok and answers.copy.evName == "UpdateExtract", answers.copy.error)
        assert(not answers.escape.ok and answers.escape.error:find("outside"))
        assert(not answers.steal.ok and answers.steal.error:find("outside"))
    )"),
              "");
    EXPECT_EQ(engine::ReadFile(data + "copy/out.txt").value_or(""), "payload");
    // A refusal in the answer does not prove that nothing was written, so the disk is checked too.
    EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "escaped.txt"));
    EXPECT_FALSE(fs::exists(data + "stolen.txt"));
    // A malformed item is a Lua error at the AddEvent call itself, unlike a refused path, which
    // comes back as an answer with ok false.
    EXPECT_NE(
        RunLua(*state, "worker:AddEvent({Key = 'UpdateExtract', evParams = 'x'})").find("list of strings"),
        std::string::npos);
}

TEST_F(FrameworkBindings, TheSocketManagerCallsTheNetworkScriptAndSendsNothing) {
    // OnInit and CallMethod reach the Network table at once, which accounts for the two entries in
    // seen before the frame. AddEvent only queues, and the following frame passes the id and the
    // buffer's bytes to OnSocket, giving "101:hi".
    ASSERT_EQ(RunLua(*state, R"(
        seen = {}
        Network = {
          Start = function() seen[#seen + 1] = "start" end,
          OnSocket = function(id, bytes) seen[#seen + 1] = id .. ":" .. Sizzlewick.ByteBuffer.New(bytes):ReadString() end,
          Hello = function(a, b) seen[#seen + 1] = a .. b end,
        }
        net:OnInit()
        net:CallMethod("Hello", "x", "y")
        local b = Sizzlewick.ByteBuffer.New()
        b:WriteString("hi")
        net:AddEvent(101, b)
        assert(#seen == 2, "socket events wait for the next frame")
        net:SendConnect()
        net:SendMessage(b)
    )"),
              "");
    w.Frame();
    EXPECT_EQ(RunLua(*state, "assert(table.concat(seen, ',') == 'start,xy,101:hi', table.concat(seen, ','))"),
              "");
    // One log line for SendConnect and one for SendMessage; neither raises a script error.
    EXPECT_EQ(w.LogCount(NetworkManager::kNoSocket), 2u);
}

TEST_F(FrameworkBindings, ViewsTakeMessagesAndTheHostHandsOutItsState) {
    engine::GameObject* go = engine::GameObject::Create("GlobalGenerator");
    auto* view = go->AddComponent<AppView>();
    // OnMessage takes either a name and a body or one table with Name and Body. The state handed
    // out is the one running this chunk, which is why handedOut shows up as a global right after
    // DoString.
    ASSERT_EQ(RunLua(*state, R"(
        local view = GameObject.Find("GlobalGenerator"):GetComponent("AppView")
        view:OnMessage("UpdateMessage", "from a script")
        view:OnMessage({Name = "UpdateMessage", Body = "as a table"})
        local s = Sizzlewick.LuaManager.instance:GetLuaState()
        assert(s.IsOpen)
        assert(s:DoString("handedOut = 42"))
        assert(handedOut == 42)
        assert(s:CallFunction("tostring", 1))
    )"),
              "");
    EXPECT_EQ(view->lastMessage(), "as a table");
    // Guards the index below: size() is unsigned, so subtracting 2 from a shorter list would wrap
    // around. Counting from the end leaves room for messages that arrived earlier.
    ASSERT_GE(view->messages().size(), 2u);
    EXPECT_EQ(view->messages()[view->messages().size() - 2], "from a script");
}

TEST_F(FrameworkBindings, DeviceAnswersComeFromThePhone) {
    platform::Device& device = platform::Device::Of(*engine::World::Current());
    // API levels 21 and 22 are too low and 31 is enough. The second entry has text after the
    // number, which must not upset the parsing.
    for (auto [os, enough] : {std::pair{"Android OS 5.0 / API-21", false},
                              {"Android OS 5.1 / API-22 (LMY47)", false},
                              {"Android OS 12 / API-31", true}}) {
        // Changed on a running World, so both answers must be read from the device at each call.
        device.operatingSystem = os;
        EXPECT_EQ(testing::CheckExpr<bool>(state->L(), "GameTool.IsAndroidAPILevelEnough()"), enough) << os;
        EXPECT_EQ(testing::CheckExpr<std::string>(state->L(), "SystemInformation.operatingSystem"), os);
    }
    // The device still reports API-31 from the last pass, which would be enough; the false shows
    // that a given argument is judged in place of the phone's own text.
    EXPECT_EQ(testing::CheckExpr<bool>(state->L(), "GameTool.IsAndroidAPILevelEnough('API-22')"), false);
}

// Code inside a named call runs outside any script coroutine: coroutine.wait there is refused as
// it is at the top level, and a coroutine it starts waits and wakes.
TEST(ScriptCoroutines, NamedCallsRunOutsideAnyCoroutine) {
    TestWorld w;
    auto& s = w->Get<LuaState>();
    // Wait catches the refusal with pcall and keeps it in a global, since the test reads it in a
    // later chunk.
    ASSERT_EQ(RunLua(s, R"lua(
        Game = {}
        function Game.Wait() local ok, err = pcall(coroutine.wait, 1) refusal = err end
        function Game.StartWaiting()
            coroutine.start(function() coroutine.wait(0.1) waited = true end)
        end
    )lua"),
              "");
    s.StartHost();
    Util::CallMethod("Game", "Wait");
    Util::CallMethod("Game", "StartWaiting");
    // Twice the 0.1 second wait, so the coroutine has time to wake before the check.
    w->RunFor(0.2, 60);
    EXPECT_EQ(RunLua(s, R"lua(
        assert(refusal and refusal:find("coroutine.wait called outside a coroutine", 1, true), tostring(refusal))
        assert(waited, "the coroutine woke")
    )lua"),
              "");
}

}  // namespace
}  // namespace sizzle
