// LuaManager ("LuaManager"): the script host of the boot. Made by the start-up command, it logs
// "KM00007" and brings up the World's Lua state (LuaState: the C modules and the engine
// bindings, among them the coroutine waits of wrap_Coroutine.cpp) and gives the framework's
// classes (AppConst, LuaHelper, PanelManager, …) their short global names.
//
// InitStart (boot step 10) adds the data folder's "lua" as a search path, reads the script
// bundles (scripts are then found in them by path), starts the named-call host (from here on
// Util::CallMethod reaches the scripts), runs "Main.lua", calls its global "Main" and attaches
// the per-frame looper (LuaLooper) that calls the scripts' global "Update"(deltaTime,
// unscaledDeltaTime) and "LateUpdate"() when they define them.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "events/script_host.h"
#include "scripting/framework_base.h"
#include "scripting/script_bundles.h"

struct lua_State;

namespace sizzle {

class LuaState;
class LuaLooper;

// Gives each framework class the state's bindings registered its short global name (LuaHelper for
// Sizzlewick.LuaHelper) where that name is free; calling it again changes nothing.
void RegisterFrameworkBindings(lua_State* L);

class LuaManager final : public Manager {
public:
    LuaManager();
    ~LuaManager() override;
    const char* TypeName() const override { return "LuaManager"; }

    // The World's script host manager (the last one made), or nullptr.
    static LuaManager* instance();

    LuaState* GetLuaState() const;
    void InitStart();
    // Runs a script by name ("Logic/Game", "Main.lua"); false when it is missing or fails
    // (logged).
    bool DoFile(const std::string& filename);
    // Calls a global function by dotted name; a missing one is logged and skipped.
    bool CallFunction(const std::string& funcName, const std::vector<ScriptArg>& args = {});
    void LuaGC();
    // Stops the looper and disposes of the Lua state.
    void Close();

    ScriptBundles& bundles() { return *bundles_; }
    bool started() const { return started_; }

    // Driven by the looper each frame.
    void Tick();
    void LateTick();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    LuaState* EnsureState();
    std::shared_ptr<ScriptBundles> bundles_;
    engine::Ref<LuaLooper> looper_;
    bool started_ = false;
};

// The per-frame driver of the scripts, on the manager's host object.
class LuaLooper final : public engine::Component {
public:
    const char* TypeName() const override { return "LuaLooper"; }
    engine::Ref<LuaManager> luaManager;

    // Every frame while the scripts define a global Update or LateUpdate; never otherwise.
    double NextUpdateDue() const override;

protected:
    void Update() override;
    void LateUpdate() override;
};

}  // namespace sizzle
