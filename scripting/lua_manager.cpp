/*
 * Owns the course of the World's Lua state from opening to closing. Awake opens it and registers
 * the class names, and InitStart then adds the script sources, starts the host, runs Main.lua and
 * attaches a LuaLooper. The looper passes each engine frame to Tick and LateTick, which call the
 * script's global Update and LateUpdate. Close undoes this in turn: looper, bundles, state,
 * loader. The state itself lives in the World and is looked up on each use, so calls made without
 * an open state do nothing.
 */
#include "scripting/lua_manager.h"

#include <lua.hpp>

#include "engine/log.h"
#include "engine/world.h"
#include "lua/binding.h"
#include "scripting/app_const.h"
#include "scripting/lua_state.h"

namespace sizzle {

namespace {

constexpr const char* kNamespace = "Sizzlewick";
// The framework's classes live under Sizzlewick; scripts also see each under its own name.
constexpr const char* kFrameworkClasses[] = {
    "Base",           "Manager",      "View",         "AppConst",        "Util",        "LuaManager",
    "GameManager",    "PanelManager", "LuaBehaviour", "TimerManager",    "LuaHelper",   "ThreadManager",
    "NetworkManager", "ByteBuffer",   "TimerInfo",    "ResourceManager", "SoundManager"};

struct Slots {
    engine::Ref<LuaManager> instance;
};

}  // namespace

// Copies each framework class from the namespace table to a global of the same name, unless that
// global exists. A second run therefore changes nothing, which lets EnsureState call it every
// time. The Lua stack ends at the height it started with.
void RegisterFrameworkBindings(lua_State* L) {
    if (!L) return;
    lua_getglobal(L, kNamespace);
    if (lua_istable(L, -1)) {
        for (const char* name : kFrameworkClasses) {
            lua_getfield(L, -1, name);
            if (!lua_isnil(L, -1)) {
                lua_getglobal(L, name);
                const bool taken = !lua_isnil(L, -1);
                lua_pop(L, 1);
                if (!taken) {
                    // lua_setglobal pops the class itself, so `continue` has to skip the lua_pop
                    // below; otherwise the namespace table would be popped and the next
                    // lua_getfield would fail.
                    lua_setglobal(L, name);
                    continue;
                }
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

// The bundles are shared because the provider added in InitStart keeps its own pointer to them.
LuaManager::LuaManager() : bundles_(std::make_shared<ScriptBundles>()) {}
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
    // Another manager may have taken the slot since; its entry is left alone.
    if (slot.get() == this) slot.reset();
}

LuaState* LuaManager::GetLuaState() const {
    return world() ? world()->Find<LuaState>() : nullptr;
}

// Can be called repeatedly: a state that is already open is kept, and only the class names are
// registered again. Gives nullptr when opening yields no Lua state.
LuaState* LuaManager::EnsureState() {
    LuaState& state = world()->Get<LuaState>();
    if (!state.IsOpen()) state.Open();
    lua_State* L = state.L();
    if (!L) return nullptr;
    RegisterFrameworkBindings(L);
    return &state;
}

void LuaManager::InitStart() {
    LuaState* state = EnsureState();
    if (!state) return;
    if (auto data = AppPaths::DataPath()) {
        // No separator is added, so the data path has to end in one: "/data/" gives "/data/lua".
        state->AddSearchPath(*data + "lua");
        bundles_->Clear();
        bundles_->Load(*data);
    }
    // Capturing the shared pointer by value keeps the bundles readable without touching the
    // manager. It is the same object as bundles_, so clearing that empties what the provider
    // finds.
    state->loader().AddProvider(
        [bundles = bundles_](const std::string& path) { return bundles->Read(path); });
    state->StartHost();
    started_ = true;
    // Search folder, bundles and provider have to be in place by now, since Main.lua and the
    // scripts it asks for are found through them.
    DoFile("Main.lua");
    CallFunction("Main");
    // Attached after Main has been called, so per-frame calls begin only then; the check keeps a
    // repeated InitStart from adding a second looper, which would tick twice a frame.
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
    // The looper goes before the state it drives. Resetting the reference lets a later InitStart
    // attach a new one.
    if (looper_) engine::Destroy(looper_.get());
    looper_.reset();
    started_ = false;
    bundles_->Clear();
    if (LuaState* state = GetLuaState()) {
        state->Close();
        // Drops the search folders, chunks and providers too, so a restart does not find scripts
        // through old sources.
        state->loader().Clear();
    }
}

void LuaManager::Tick() {
    LuaState* state = GetLuaState();
    if (state && state->IsOpen()) {
        // The script's Update receives the scaled frame time first and the unscaled one second.
        const ScriptArg args[] = {static_cast<double>(engine::Time::deltaTime()),
                                  static_cast<double>(engine::Time::unscaledDeltaTime())};
        state->CallNamed("Update", {}, args, 2, true);
    }
}

void LuaManager::LateTick() {
    LuaState* state = GetLuaState();
    if (state && state->IsOpen()) state->CallNamed("LateUpdate", {}, nullptr, 0, true);
}

double LuaLooper::NextUpdateDue() const {
    LuaManager* m = luaManager.get();
    LuaState* state = m ? m->GetLuaState() : nullptr;
    if (!state || !state->IsOpen()) return engine::kNeverDue;
    // Either function is enough, because the looper serves both; a script with only LateUpdate
    // still needs frames.
    return state->HasFunction("Update") || state->HasFunction("LateUpdate") ? engine::kDueNow
                                                                            : engine::kNeverDue;
}

void LuaLooper::Update() {
    if (LuaManager* m = luaManager.get()) m->Tick();
}

void LuaLooper::LateUpdate() {
    if (LuaManager* m = luaManager.get()) m->LateTick();
}

}  // namespace sizzle
