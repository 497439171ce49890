// The binding layer's per-state data: the World the state belongs to, the liveness token that
// LuaFunction handles watch, the classes registered in the state and the handle userdata of
// engine objects. Every lua_State* of a state (main or coroutine) reaches the same Runtime.
//
// Entry points from C++ into Lua go through PCall: a Lua error is logged with its traceback
// through the engine log and reported as `false`, never thrown. A C++ exception escaping a bound
// function becomes a Lua error with the exception's text.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

struct lua_State;

namespace engine {
class World;
class Object;
}  // namespace engine

namespace sizzle::lua {

class Runtime;
class ClassBuilder;

// A class visible to scripts. Engine classes (GameObject, components) are checked with
// dynamic_cast on the object; plain classes (owned by shared_ptr) walk `base` with `toBase`.
struct ClassInfo {
    std::string name;       // dotted, as scripts see it ("KPanel.StaticUI.EffectPanel")
    std::string shortName;  // last segment ("EffectPanel")
    std::type_index type = typeid(void);
    const ClassInfo* base = nullptr;
    bool engineObject = false;
    bool (*isInstance)(const engine::Object*) = nullptr;  // engine classes
    void* (*toBase)(void*) = nullptr;                     // plain classes: this* -> base*
    int depth = 0;                                        // number of registered bases
    int metatable = -2;                                   // registry refs (LUA_NOREF = -2)
    int classTable = -2;
};

// What a LuaFunction holds on to; expires when the state closes.
struct StateLife {
    lua_State* L = nullptr;
    engine::World* world = nullptr;
    Runtime* runtime = nullptr;
};

class Runtime {
public:
    Runtime(lua_State* L, engine::World* world);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    lua_State* state() const { return L_; }
    engine::World* world() const { return world_; }
    std::weak_ptr<StateLife> life() const { return life_; }

    // Classes. Type-less classes (static-only, like Time) are found by name only.
    ClassInfo& AddClass(std::string name, std::type_index type);
    const ClassInfo* FindClass(std::type_index type) const;
    const ClassInfo* FindClass(std::string_view name) const;
    // The most derived registered class of an engine object's dynamic type (nullptr when none).
    const ClassInfo* ClassOf(const engine::Object* o);

    // Depth of nested calls into the state (it is never closed while one runs). PCall counts
    // itself; code that resumes coroutines counts with Enter/Leave.
    int depth() const { return depth_; }
    void Enter() { ++depth_; }
    void Leave() { --depth_; }

    // Classes registered but not yet built: their tables exist and are placed at their names, and
    // a script's first use of one builds its members (see ClassBuilder::Register).
    std::unordered_map<const ClassInfo*, std::unique_ptr<ClassBuilder>> unbuilt;
    int unbuiltByTable = -2;    // registry ref: class table -> its ClassInfo (light userdata)
    int unbuiltMetatable = -2;  // the metatable of an unbuilt class table

    // Registry refs of the shared pieces of object handles (set up by Attach).
    int handleCache = -2;  // weak-valued table: object address -> its handle userdata
    int handleEq = -2;     // metamethods shared by every class metatable (Lua compares
                           // __eq handlers by identity, so they are made once per state)
    int handleToString = -2;
    int handleGc = -2;
    int traceback = -2;  // the message handler of PCall
    // Makers of the __index functions of class metatables, written in Lua so that the VM runs
    // a member lookup itself instead of calling into C for it (made on the first registration).
    int instanceIndexMaker = -2;
    int staticIndexMaker = -2;
    int handleAlive = -2;
    // The thread the script host runs named calls on (set by the state that makes it): like the
    // main thread, it runs no script coroutine.
    lua_State* callThread = nullptr;

private:
    friend bool PCall(lua_State*, int, int, std::string*);
    lua_State* L_;
    engine::World* world_;
    std::shared_ptr<StateLife> life_;
    std::vector<std::unique_ptr<ClassInfo>> classes_;
    std::unordered_map<std::type_index, const ClassInfo*> byType_;
    std::map<std::string, const ClassInfo*, std::less<>> byName_;
    std::unordered_map<std::type_index, const ClassInfo*> dynamicCache_;
    int depth_ = 0;
};

// Creates the Runtime of a fresh state: installs the exception wrapper for C functions, the
// handle tables and the error handler. Call once, right after luaL_newstate.
Runtime& Attach(lua_State* L, engine::World* world);
// Destroys the Runtime (before lua_close): LuaFunction handles expire from here on.
void Detach(lua_State* L);
// The Runtime of any thread of the state (nullptr when not attached).
Runtime* GetRuntime(lua_State* L);
// True when `L` is the main thread of its state or the thread named calls run on (code on either
// is not inside a script coroutine).
bool OutsideCoroutines(lua_State* L);

// Calls the function lying below `nargs` arguments on top of the stack, in protected mode with a
// traceback, with the state's World current. On success the `nresults` results replace function
// and arguments; on failure nothing is left, the error is logged ("Lua error: ...") and, when
// `error` is given, stored there. Never throws.
bool PCall(lua_State* L, int nargs, int nresults, std::string* error = nullptr);

// Loads a chunk of source text (binary chunks are refused) and pushes it as a function.
// On a syntax error logs it, stores it in `error` when given, pushes nothing and returns false.
bool LoadChunk(lua_State* L, std::string_view text, const std::string& chunkName,
               std::string* error = nullptr);

// Logs a Lua error through the current World's engine log.
void LogLuaError(std::string_view message);

// The message of an error value (strings as they are, anything else described).
std::string ErrorText(lua_State* L, int idx);

}  // namespace sizzle::lua
