#include "scripting/lua_manager.h"

#include <lua.hpp>

#include "engine/log.h"
#include "engine/world.h"
#include "scripting/app_const.h"
#include "scripting/lua/binding.h"
#include "scripting/lua_state.h"

namespace sizzle {

namespace bindings {
void wrap_Framework(lua_State* L);
void wrap_AppConst(lua_State* L);
void wrap_Util(lua_State* L);
void wrap_LuaManager(lua_State* L);
void wrap_GameManager(lua_State* L);
void wrap_PanelManager(lua_State* L);
void wrap_LuaBehaviour(lua_State* L);
void wrap_BasePanel(lua_State* L);
void wrap_TimerManager(lua_State* L);
void wrap_KController(lua_State* L);
void wrap_LuaHelper(lua_State* L);
}  // namespace bindings

namespace {

constexpr const char* kNamespace = "Sizzlewick";
// The framework's classes live under Sizzlewick; scripts also see each under its own name.
constexpr const char* kFrameworkClasses[] = {"Base",         "Manager",      "View",        "AppConst",
                                             "Util",         "LuaManager",   "GameManager", "PanelManager",
                                             "LuaBehaviour", "TimerManager", "LuaHelper"};

// The wait functions. The chunk gets the error logger and returns the per-frame tick.
constexpr const char* kScheduler = R"LUA(
local logerror = ...
local create, resume, running, yield = coroutine.create, coroutine.resume, coroutine.running, coroutine.yield
local waits, order = {}, {}

local function run(co, ...)
    local ok, err = resume(co, ...)
    if not ok then logerror("Lua error: " .. debug.traceback(co, tostring(err))) end
end

local function park(co, w)
    if waits[co] == nil then order[#order + 1] = co end
    waits[co] = w
    return yield()
end

function coroutine.start(f, ...)
    local co = create(f)
    run(co, ...)
    return co
end

function coroutine.wait(t, co)
    return park(co or running(), {time = Time.time + (t or 0)})
end

function coroutine.step(n, co)
    return park(co or running(), {frame = Time.frameCount + (n or 1)})
end

function coroutine.stop(co)
    waits[co] = nil
end

return function()
    local now, frame = Time.time, Time.frameCount
    local list = order
    order = {}
    for i = 1, #list do
        local co = list[i]
        local w = waits[co]
        if w then
            if (w.time and now >= w.time) or (w.frame and frame >= w.frame) then
                waits[co] = nil
                run(co)
            elseif waits[co] == w then
                order[#order + 1] = co
            end
        end
    end
end
)LUA";

int LogErrorFn(lua_State* L) {
    engine::LogError(lua::check<std::string_view>(L, 1));
    return 0;
}

struct Slots {
    engine::Ref<LuaManager> instance;
};

}  // namespace

void RegisterFrameworkBindings(lua_State* L) {
    if (!L) return;
    lua::PushClassTable(L, "Sizzlewick.LuaHelper");
    const bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    // The state's bindings normally hold these already; only their short names are added then.
    if (!present) {
        bindings::wrap_Framework(L);
        bindings::wrap_AppConst(L);
        bindings::wrap_Util(L);
        bindings::wrap_LuaManager(L);
        bindings::wrap_GameManager(L);
        bindings::wrap_PanelManager(L);
        bindings::wrap_LuaBehaviour(L);
        bindings::wrap_BasePanel(L);
        bindings::wrap_TimerManager(L);
        bindings::wrap_KController(L);
        bindings::wrap_LuaHelper(L);
    }
    lua_getglobal(L, kNamespace);
    if (lua_istable(L, -1)) {
        for (const char* name : kFrameworkClasses) {
            lua_getfield(L, -1, name);
            if (!lua_isnil(L, -1)) {
                lua_getglobal(L, name);
                const bool taken = !lua_isnil(L, -1);
                lua_pop(L, 1);
                if (!taken) {
                    lua_setglobal(L, name);
                    continue;
                }
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

struct LuaManager::Scheduler {
    lua::LuaFunction tick;
};

LuaManager::LuaManager()
    : bundles_(std::make_shared<ScriptBundles>()), scheduler_(std::make_unique<Scheduler>()) {}
LuaManager::~LuaManager() = default;

LuaManager* LuaManager::instance() {
    engine::World* w = engine::World::Current();
    return w ? w->Slot<Slots>().instance.get() : nullptr;
}

void LuaManager::Awake() {
    world()->Slot<Slots>().instance = this;
    engine::LogInfo("KM00007");
    EnsureState();
}

void LuaManager::OnDestroy() {
    Close();
    auto& slot = world()->Slot<Slots>().instance;
    if (slot.get() == this) slot.reset();
}

LuaState* LuaManager::GetLuaState() const {
    return world() ? world()->Find<LuaState>() : nullptr;
}

LuaState* LuaManager::EnsureState() {
    LuaState& state = world()->Get<LuaState>();
    if (!state.IsOpen()) state.Open();
    lua_State* L = state.L();
    if (!L) return nullptr;
    RegisterFrameworkBindings(L);
    if (!scheduler_->tick.Valid()) {
        std::string error;
        if (lua::LoadChunk(L, kScheduler, "=LuaManager", &error)) {
            lua_pushcfunction(L, LogErrorFn);
            if (lua::PCall(L, 1, 1, &error)) {
                scheduler_->tick = lua::LuaFunction(L, -1);
                lua_pop(L, 1);
            }
        }
    }
    return &state;
}

void LuaManager::InitStart() {
    LuaState* state = EnsureState();
    if (!state) return;
    if (auto data = AppPaths::DataPath()) {
        state->AddSearchPath(*data + "lua");
        bundles_->Clear();
        bundles_->Load(*data);
    }
    state->loader().AddProvider(
        [bundles = bundles_](const std::string& path) { return bundles->Read(path); });
    state->StartHost();
    started_ = true;
    DoFile("Main.lua");
    CallFunction("Main");
    if (!looper_) {
        looper_ = gameObject()->AddComponent<LuaLooper>();
        looper_->luaManager = this;
    }
}

bool LuaManager::DoFile(const std::string& filename) {
    LuaState* state = GetLuaState();
    return state && state->IsOpen() && state->DoFile(filename);
}

bool LuaManager::CallFunction(const std::string& funcName, const std::vector<ScriptArg>& args) {
    LuaState* state = GetLuaState();
    return state && state->IsOpen() && state->CallFunction(funcName, args);
}

void LuaManager::LuaGC() {
    if (LuaState* state = GetLuaState()) state->GC();
}

void LuaManager::Close() {
    if (looper_) engine::Destroy(looper_.get());
    looper_.reset();
    scheduler_->tick.Reset();
    started_ = false;
    bundles_->Clear();
    if (LuaState* state = GetLuaState()) {
        state->Close();
        state->loader().Clear();
    }
}

void LuaManager::Tick() {
    if (scheduler_->tick.Valid()) scheduler_->tick.Call();
    LuaState* state = GetLuaState();
    if (state && state->IsOpen()) {
        const ScriptArg args[] = {static_cast<double>(engine::Time::deltaTime()),
                                  static_cast<double>(engine::Time::unscaledDeltaTime())};
        state->CallNamed("Update", {}, args, 2, true);
    }
}

void LuaManager::LateTick() {
    LuaState* state = GetLuaState();
    if (state && state->IsOpen()) state->CallNamed("LateUpdate", {}, nullptr, 0, true);
}

void LuaLooper::Update() {
    if (LuaManager* m = luaManager.get()) m->Tick();
}

void LuaLooper::LateUpdate() {
    if (LuaManager* m = luaManager.get()) m->LateTick();
}

}  // namespace sizzle
