// The application facade: single-shot commands, the managers in their order, the registry and
// the message views; the boot continuation it puts in the net hooks.
#include <gtest/gtest.h>

#include "base/hooks.h"
#include "base/settings.h"
#include "boot/boot.h"
#include "boot/game_hooks.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "events/script_host.h"
#include "scripting/app_facade.h"
#include "scripting/framework_base.h"
#include "scripting/lua_manager.h"
#include "scripting/lua_state.h"
#include "scripting/panel_manager.h"
#include "scripting/timer_manager.h"
#include "tests/lua/lua_test_support.h"
#include "tests/support/test_world.h"

namespace sizzle {
namespace {

using testing::TestWorld;

// Type names in the order the components were added, or an empty list when there is no such
// object. Components already marked for destruction are left out, so a replaced manager is not
// counted twice.
std::vector<std::string> HostComponents() {
    std::vector<std::string> names;
    engine::GameObject* host = engine::GameObject::Find("GameManager");
    if (host)
        for (auto& c : host->components())
            if (!c->destroying()) names.push_back(c->TypeName());
    return names;
}

// Compares the full component list, so a second run of StartUp would show as duplicates, and a
// changed order fails as well.
TEST(AppFacade, StartUpAddsTheManagersInOrderOnce) {
    TestWorld w;
    AppFacade* f = AppFacade::Instance();
    f->StartUp();
    f->StartUp();  // removed after the first: nothing
    EXPECT_FALSE(f->HasCommand("StartUp"));
    EXPECT_TRUE(f->HasCommand("UpgradeCheck"));
    // Transform leads the list because the object has it before any manager is added.
    const std::vector<std::string> expected = {"Transform",     "LuaManager",        "PanelManager",
                                               "SoundManager",  "TimerManager",      "ResourceManager",
                                               "ThreadManager", "ObjectPoolManager", "GameManager"};
    EXPECT_EQ(HostComponents(), expected);
    // These are registry names and not type names: the TimerManager component is registered as
    // "TimeManager".
    for (const char* name : {"LuaManager", "PanelManager", "SoundManager", "TimeManager", "ResourceManager",
                             "ThreadManager", "ObjectPoolManager", "GameManager"})
        EXPECT_NE(f->GetManager(name), nullptr) << name;
    EXPECT_EQ(f->GetManager("NetworkManager"), nullptr) << "no socket network manager is ever added";
    EXPECT_EQ(f->GetManager("HttpAPIManager"), nullptr) << "only the version check adds the API client";
}

// A name holds one manager at a time. Adding under a taken name returns the present one, and the
// name is free again once that one is destroyed.
TEST(AppFacade, ManagerRegistryKeepsThePresentOne) {
    TestWorld w;
    AppFacade* f = AppFacade::Instance();
    auto* first = f->AddManager<TimerManager>("TimeManager");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(f->AddManager<TimerManager>("TimeManager"), first);
    EXPECT_EQ(HostComponents().size(), 2u) << "Transform and one timer manager";
    // The typed lookup checks the actual type and returns null on a mismatch, so a wrong cast
    // cannot slip through.
    EXPECT_EQ(f->GetManager<PanelManager>("TimeManager"), nullptr) << "another type reads as absent";
    EXPECT_EQ(f->GetManager("Nothing"), nullptr);
    // After the next frame `first` no longer points to a live manager, so the remaining checks go
    // by name.
    engine::Destroy(first);
    w.Frame();
    EXPECT_EQ(f->GetManager("TimeManager"), nullptr) << "a destroyed manager is gone";
    EXPECT_NE(f->AddManager<TimerManager>("TimeManager"), nullptr) << "the name can be used again";
    EXPECT_EQ(HostComponents().size(), 2u);
}

TEST(AppFacade, ManagersLiveOnTheSceneObjectGameManager) {
    TestWorld w;
    // Created before the facade is used, so the facade has to find this object and not make a
    // second one of the same name.
    engine::GameObject* scene = engine::GameObject::Create("GameManager");
    AppFacade* f = AppFacade::Instance();
    EXPECT_EQ(f->AppGameManager(), scene);
    EXPECT_EQ(f->AddManager<TimerManager>("TimeManager")->gameObject(), scene);
}

// Opens View's registration calls to the test and records what arrives, in order.
class Listener final : public View {
public:
    void Listen(const std::vector<std::string>& names) { RegisterMessage(names); }
    void Stop(const std::vector<std::string>& names) { RemoveMessage(names); }
    // Stored as "Name=Body", so one string comparison covers both the message and its content.
    void OnMessage(const IMessage& m) override { got.push_back(m.Name + "=" + m.Body); }
    std::vector<std::string> got;
};

// Commands are registered by type and the test holds no instance, so the count has to be static.
class CountingCommand final : public ControllerCommand {
public:
    // Shared by the whole process, hence the reset before use in the test.
    static inline int runs = 0;
    void Execute(const IMessage&) override { ++runs; }
};

// A name with a registered command goes to that command alone. Only without one do the views that
// listen for it get the message, and with neither it is dropped.
TEST(AppFacade, MessagesGoToCommandsElseToTheirViews) {
    TestWorld w;
    AppFacade* f = AppFacade::Instance();
    auto* view = engine::GameObject::Create("V")->AddComponent<Listener>();
    view->Listen({"UpdateMessage", "Other"});
    f->SendMessageCommand("UpdateMessage", "hello");
    f->SendMessageCommand("Unheard", "x");
    // Removes one name and leaves the other, so "y" must not arrive while "UpdateMessage" is still
    // registered to the view.
    view->Stop({"Other"});
    f->SendMessageCommand("Other", "y");
    CountingCommand::runs = 0;
    // From here the command takes the name over from the view, which is still listening.
    f->RegisterCommand<CountingCommand>("UpdateMessage");
    f->SendMessageCommand("UpdateMessage", "to the command");
    f->SendMessageCommand("UpdateMessage", "again");  // ordinary commands stay registered
    // One entry out of five sends so far: "x" had no listener, "y" came after Stop, and the last
    // two went to the command.
    EXPECT_EQ(view->got, std::vector<std::string>{"UpdateMessage=hello"});
    EXPECT_EQ(CountingCommand::runs, 2);
    // With the command gone the name falls back to the views, so the last send really tests that a
    // destroyed view has left the list.
    f->RemoveCommand("UpdateMessage");
    engine::Destroy(view->gameObject());
    w.Frame();
    f->SendMessageCommand("UpdateMessage", "after the view is gone");  // no crash, nobody hears it
}

TEST(AppFacade, TheVersionCheckContinuesThroughTheStartUpHook) {
    TestWorld w;
    // A new World starts with this hook empty, so the one called below can only come from
    // InstallGameHooks.
    ASSERT_FALSE(Hooks::Current().StartUp);
    InstallGameHooks(w.world());
    ASSERT_TRUE(Hooks::Current().StartUp);
    // Stands in for the version check, which continues the boot through this same hook.
    Hooks::Current().StartUp();
    EXPECT_NE(AppFacade::Instance()->GetManager("GameManager"), nullptr);
    EXPECT_FALSE(AppFacade::Instance()->HasCommand("StartUp"));
}

// Util.CallMethod depends on StartHost having run and not on whether the Lua function exists.
TEST(AppFacade, NamedCallsDoNothingBeforeTheScriptsStart) {
    TestWorld w;
    AppFacade::Instance()->AddManager<LuaManager>("LuaManager");
    LuaState* state = w->Find<LuaState>();
    ASSERT_NE(state, nullptr);
    // Game is defined before the first call, so that call cannot be ignored merely because the
    // table is missing.
    ASSERT_EQ(
        testing::RunLua(*state,
                        "Game = {calls = 0}; function Game.RefreshBalance() Game.calls = Game.calls + 1 end"),
        "");
    Util::CallMethod("Game", "RefreshBalance");
    // The early call is dropped and not queued: after StartHost and one more call the count is 1,
    // not 2.
    EXPECT_EQ(testing::CheckExpr<int>(state->L(), "Game.calls"), 0);
    state->StartHost();
    Util::CallMethod("Game", "RefreshBalance");
    EXPECT_EQ(testing::CheckExpr<int>(state->L(), "Game.calls"), 1);
}

TEST(AppFacade, FrameworkClassesAreVisibleUnderTheirNamespaceAndByName) {
    TestWorld w;
    AppFacade::Instance()->AddManager<LuaManager>("LuaManager");
    AppFacade::Instance()->AddManager<PanelManager>("PanelManager");
    LuaState* state = w->Find<LuaState>();
    // Returns a manager because one was added above. The network manager was not, so its getter
    // gives nil and raises no error.
    EXPECT_EQ(testing::CheckExpr<bool>(state->L(), "LuaHelper.GetPanelManager() ~= nil"), true);
    EXPECT_EQ(testing::CheckExpr<bool>(state->L(), "LuaHelper.GetNetManager() == nil"), true);
    // Equality in Lua means that both names refer to the same class table, so a change made
    // through one is seen through the other.
    EXPECT_EQ(testing::CheckExpr<bool>(state->L(), "Sizzlewick.PanelManager == PanelManager"), true);
    EXPECT_EQ(testing::CheckExpr<std::string>(state->L(), "AppConst.ExtName"), ".vexa3d");
    EXPECT_EQ(testing::CheckExpr<std::string>(state->L(), "Util.md5('abc')"),
              "900150983cd24fb0d6963f7d28e17f72");
    // The boot's bindings go in once, also when the manager is made again on the same state.
    engine::Destroy(AppFacade::Instance()->GetManager("LuaManager"));
    w.Frame();
    AppFacade::Instance()->AddManager<LuaManager>("LuaManager");
    // The state is looked up again after the manager has been replaced, and the namespace must
    // still be filled.
    EXPECT_EQ(testing::CheckExpr<bool>(w->Find<LuaState>()->L(), "Sizzlewick.LuaHelper ~= nil"), true);
}

TEST(AppFacade, ScriptWaitsResumeOnGameTimeAndFrames) {
    TestWorld w;
    AppFacade::Instance()->AddManager<LuaManager>("LuaManager");
    auto* lua = LuaManager::instance();
    LuaState* state = lua->GetLuaState();
    // The "boom" body runs inside coroutine.start, since its error is in the log before any frame
    // has passed. The stopped coroutine is still waiting when it is stopped, so "never" must not
    // appear.
    ASSERT_EQ(testing::RunLua(*state, R"(
        log = {}
        coroutine.start(function() coroutine.wait(0.5); log[#log + 1] = "half" end)
        coroutine.start(function() coroutine.step(2); log[#log + 1] = "two frames" end)
        local stopped = coroutine.start(function() coroutine.wait(0.1); log[#log + 1] = "never" end)
        coroutine.stop(stopped)
        coroutine.start(function() error("boom") end)
    )"),
              "");
    EXPECT_TRUE(w.LogHas("boom")) << "an error inside a coroutine is logged, not thrown";
    // Each round advances the World and then lets the manager resume what is due. Three rounds
    // satisfy the two-frame step but do not reach half a second.
    for (int i = 0; i < 3; ++i) {
        w.Frame();
        lua->Tick();
    }
    EXPECT_EQ(testing::CheckExpr<std::string>(state->L(), "table.concat(log, ',')"), "two frames");
    for (int i = 0; i < 30; ++i) {
        w.Frame();
        lua->Tick();
    }
    // Enough game time has now passed for the 0.5 s wait, and so for the 0.1 s one too. That
    // "never" is still absent shows that the stop held.
    EXPECT_EQ(testing::CheckExpr<std::string>(state->L(), "table.concat(log, ',')"), "two frames,half");
}

}  // namespace
}  // namespace sizzle
