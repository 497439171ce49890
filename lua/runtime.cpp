/*
 * Keeps a heap-allocated Runtime for a Lua state and gives C++ a protected way to load and call
 * Lua code. Attach stores the Runtime's pointer in the state's registry, GetRuntime reads it back,
 * and Detach clears the entry before deleting the object. PCall and LoadChunk use that Runtime to
 * make its World current, and on failure send the text from ErrorText to the engine log. AddClass
 * fills the lookup tables that FindClass and ClassOf read.
 */
#include "lua/runtime.h"

#include <exception>
#include <lua.hpp>
#include <optional>

#include "engine/log.h"
#include "engine/world.h"
#include "lua/classes.h"
#include "lua/handle.h"

namespace sizzle::lua {
namespace {

// Only the address is used: as a light userdata it makes a registry key that cannot clash with
// string or number keys.
const char kRuntimeKey = 0;

// Every C function of the state is called through this wrapper: a C++ exception that escapes a
// bound function becomes a Lua error instead of unwinding through the interpreter. Lua's own
// errors pass through untouched (they are not std::exceptions).
int WrapCFunction(lua_State* L, lua_CFunction f) {
    try {
        return f(L);
    } catch (const std::exception& e) {
        lua_pushfstring(L, "C++ exception: %s", e.what());
    }
    // Raised after the catch block has ended, so the exception object is already destroyed when
    // Lua leaves this frame; its text lives on in the Lua string.
    return lua_error(L);
}

int Traceback(lua_State* L) {
    std::string msg = ErrorText(L, 1);
    // Level 1 leaves this handler itself out of the trace.
    luaL_traceback(L, L, msg.c_str(), 1);
    return 1;
}

// Makes the state's World current for a call from C++ (log lines and scene queries of bound
// functions go to the World the state belongs to).
class EnterWorld {
public:
    explicit EnterWorld(Runtime* rt) {
        if (rt && rt->world() && engine::World::Current() != rt->world()) scope_.emplace(*rt->world());
    }

private:
    std::optional<engine::World::Scope> scope_;
};

}  // namespace

Runtime::Runtime(lua_State* L, engine::World* world)
    : L_(L), world_(world), life_(std::make_shared<StateLife>(StateLife{L, world, this})) {}

Runtime::~Runtime() = default;

ClassInfo& Runtime::AddClass(std::string name, std::type_index type) {
    auto info = std::make_unique<ClassInfo>();
    info->name = std::move(name);
    auto dot = info->name.rfind('.');
    // "KPanel.StaticUI.EffectPanel" has its last dot at index 15, so the short name is substr(16),
    // "EffectPanel".
    info->shortName = dot == std::string::npos ? info->name : info->name.substr(dot + 1);
    info->type = type;
    ClassInfo& ref = *info;
    classes_.push_back(std::move(info));
    byName_[ref.name] = &ref;
    if (type != typeid(void)) byType_[type] = &ref;
    // A new class can be a closer base for a type already resolved, or the first match for one
    // cached as nullptr, so earlier answers are dropped.
    dynamicCache_.clear();
    return ref;
}

const ClassInfo* Runtime::FindClass(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

const ClassInfo* Runtime::FindClass(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

// `o` must not be null, because typeid throws on a null object. Among matching bases the greatest
// depth wins, so depth 2 beats depth 0, and on a tie the class registered first stays. A nullptr
// result is cached too.
const ClassInfo* Runtime::ClassOf(const engine::Object* o) {
    std::type_index t = typeid(*o);
    if (auto it = dynamicCache_.find(t); it != dynamicCache_.end()) return it->second;
    const ClassInfo* best = nullptr;
    if (auto it = byType_.find(t); it != byType_.end() && it->second->engineObject) {
        best = it->second;
    } else {
        // An unregistered type shows as its most derived registered base.
        for (auto& c : classes_)
            if (c->engineObject && c->isInstance && c->isInstance(o) && (!best || c->depth > best->depth))
                best = c.get();
    }
    dynamicCache_[t] = best;
    return best;
}

Runtime& Attach(lua_State* L, engine::World* world) {
    auto* rt = new Runtime(L, world);
    lua_pushlightuserdata(L, const_cast<char*>(&kRuntimeKey));
    lua_pushlightuserdata(L, rt);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&WrapCFunction));
    luaJIT_setmode(L, -1, LUAJIT_MODE_WRAPCFUNC | LUAJIT_MODE_ON);
    lua_pop(L, 1);
    SetUpHandles(L, *rt);
    lua_pushcfunction(L, Traceback);
    // Kept as a reference so that PCall can push the handler without creating a closure each time.
    rt->traceback = luaL_ref(L, LUA_REGISTRYINDEX);
    return *rt;
}

void Detach(lua_State* L) {
    Runtime* rt = GetRuntime(L);
    if (!rt) return;
    // The entry goes first, so code that runs later in the state, such as finalizers during
    // lua_close, gets nullptr from GetRuntime and not a dangling pointer.
    lua_pushlightuserdata(L, const_cast<char*>(&kRuntimeKey));
    lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    delete rt;
}

Runtime* GetRuntime(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kRuntimeKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* rt = static_cast<Runtime*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return rt;
}

bool OutsideCoroutines(lua_State* L) {
    const bool main = lua_pushthread(L) == 1;
    lua_pop(L, 1);
    if (main) return true;
    Runtime* rt = GetRuntime(L);
    return rt && rt->callThread == L;
}

std::string ErrorText(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
        case LUA_TSTRING:
        case LUA_TNUMBER: {
            size_t n = 0;
            const char* s =
                lua_tolstring(L, idx, &n);  // a number is converted in place: fine for an error value
            return std::string(s, n);
        }
        case LUA_TNIL:
            return "nil";
        default:
            return std::string("(error object is a ") + luaL_typename(L, idx) + " value)";
    }
}

void LogLuaError(std::string_view message) {
    std::string line = "Lua error: ";
    line += message;
    engine::LogError(line);
}

bool PCall(lua_State* L, int nargs, int nresults, std::string* error) {
    Runtime* rt = GetRuntime(L);
    EnterWorld scope(rt);
    // Index of the function itself: with 5 values on the stack and 2 arguments it is 3. The
    // handler is inserted there, the function moves to 4, and removing index 3 afterwards shifts
    // the results or the error value down into place.
    int base = lua_gettop(L) - nargs;
    if (rt)
        lua_rawgeti(L, LUA_REGISTRYINDEX, rt->traceback);
    else
        lua_pushcfunction(L, Traceback);
    lua_insert(L, base);
    if (rt) ++rt->depth_;
    int rc = lua_pcall(L, nargs, nresults, base);
    // Reached after a Lua error as well, since lua_pcall returns its code here. `rt` is used again
    // at this point, so the Runtime must not be detached during the call.
    if (rt) --rt->depth_;
    lua_remove(L, base);
    if (rc == 0) return true;
    // Lua does not run the message handler for a memory error, so a fixed text is used here.
    std::string msg = rc == LUA_ERRMEM ? std::string("not enough memory") : ErrorText(L, -1);
    lua_pop(L, 1);
    LogLuaError(msg);
    if (error) *error = std::move(msg);
    return false;
}

bool LoadChunk(lua_State* L, std::string_view text, const std::string& chunkName, std::string* error) {
    EnterWorld scope(GetRuntime(L));
    std::string msg;
    // Precompiled chunks start with this signature byte. Testing it here puts the chunk name in
    // the message, while mode "t" below makes the loader itself accept text only. Empty text
    // passes on and loads as an empty function.
    if (!text.empty() && text[0] == LUA_SIGNATURE[0]) {
        msg = "attempt to load a binary chunk: " + chunkName;
    } else {
        if (luaL_loadbufferx(L, text.data(), text.size(), chunkName.c_str(), "t") == 0) return true;
        msg = ErrorText(L, -1);
        lua_pop(L, 1);
    }
    LogLuaError(msg);
    if (error) *error = std::move(msg);
    return false;
}

}  // namespace sizzle::lua
