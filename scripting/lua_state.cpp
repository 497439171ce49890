/*
 * Builds, serves and tears down the Lua state of a World. Script code is found through one loader,
 * whether it is asked for by C++ or by the scripts' own require. Calls by name have two routes:
 * CallNamed looks plain names up with cached keys and calls at once, and hands whatever it cannot
 * settle to CallTarget, which does the lookup inside a protected Lua call. The name cache, the
 * helper references and the call thread belong to one open state, so Open and Close reset them.
 * Entry points that may run Lua make the World current first.
 */
#include "scripting/lua_state.h"

#include <cstring>
#include <filesystem>
#include <lua.hpp>
#include <optional>

#include "base/hooks.h"
#include "engine/log.h"
#include "engine/world.h"
#include "lua/binding.h"
#include "scripting/compiled_chunks.h"
#include "scripting/missing_modules.h"

namespace sizzle {
namespace {

// Present while the World that owns the state is alive: the World drops its service table
// before deleting the services, so a missing marker tells a LuaState it is going with its World.
struct LuaWorldMarker {};

// Makes a World current for the length of a block. When it is already current nothing is entered,
// so entry points can nest cheaply, as DoFile does around LoadFile.
class WorldScope {
public:
    explicit WorldScope(engine::World& w) {
        if (engine::World::Current() != &w) scope_.emplace(w);
    }

private:
    std::optional<engine::World::Scope> scope_;
};

// One C module: the name scripts require, its file below the module folder, and the open function
// in that file. Two entries may share a file, as cjson and cjson.safe do.
struct CModule {
    const char* name;
    const char* file;
    const char* symbol;
};
// The protocol-buffer modules and sproto of the original set are not available here: their
// names answer a clear error (scripting/missing_modules.h).
constexpr CModule kCModules[] = {
    {"cjson", "cjson.so", "luaopen_cjson"},
    {"cjson.safe", "cjson.so", "luaopen_cjson_safe"},
    {"lpeg", "lpeg.so", "luaopen_lpeg"},
    {"socket.core", "socket/core.so", "luaopen_socket_core"},
};

// Tried in this order by ModuleFolder; the first one holding cjson.so serves all the modules.
constexpr const char* kModuleFolders[] = {
    "/usr/lib/x86_64-linux-gnu/lua/5.1",
    "/usr/lib/aarch64-linux-gnu/lua/5.1",
    "/usr/local/lib/lua/5.1",
    "/usr/lib/lua/5.1",
};

// Opens the C modules through package.loadlib, which keeps the library handles for the state.
int OpenCModules(lua_State* L) {
    const std::string& folder = LuaState::ModuleFolder();
    for (const CModule& m : kCModules) {
        std::string path = folder + "/" + m.file;
        lua_getglobal(L, "package");
        lua_getfield(L, -1, "loadlib");
        lua_pushstring(L, path.c_str());
        lua_pushstring(L, m.symbol);
        // Two results are asked for so both outcomes have the same shape: the open function and
        // nil, or nil and the error text. That is why the test below looks at -2 and the message
        // is read at -1.
        lua_call(L, 2, 2);
        if (lua_isnil(L, -2)) {
            engine::LogError(std::string("Lua: module ") + m.name +
                             " could not be opened: " + lua::ErrorText(L, -1));
            lua_settop(L, 0);
            continue;
        }
        // Drops the nil above the open function, which is then called with the module's name, as
        // require would do.
        lua_pop(L, 1);
        lua_pushstring(L, m.name);
        lua_call(L, 1, 1);
        // An open function that returns nothing still has to count as loaded, so true is stored,
        // following require's own rule.
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_pushboolean(L, 1);
        }
        // The stack is package, result: -2 is package. Storing the result in package.loaded lets a
        // later require answer from there without asking the searchers.
        lua_getfield(L, -2, "loaded");
        lua_pushvalue(L, -2);
        lua_setfield(L, -2, m.name);
        lua_settop(L, 0);
    }
    PreloadMissingModules(L);
    return 0;
}

// package.loaders entry: finds a module through the state's loader.
int Searcher(lua_State* L) {
    auto* loader = static_cast<LuaLoader*>(lua_touserdata(L, lua_upvalueindex(1)));
    const char* name = luaL_checkstring(L, 1);
    auto script = loader->Find(name);
    if (!script) {
        // Returning a string tells require that this searcher found nothing; require joins such
        // strings into its own "module not found" message.
        lua_pushfstring(L, "\n\tno script '%s' among the registered chunks and search paths", name);
        return 1;
    }
    // The "@" marks the chunk name as a file name: a path of Logic/Game appears as Logic/Game.lua
    // in error messages and tracebacks.
    std::string chunk = "@" + script->path + ".lua";
    std::string error;
    // A script that is found but does not compile raises an error here, so require reports the
    // real cause and not a missing module.
    if (!LoadSharedChunk(L, script->text, chunk, &error)) {
        lua_pushlstring(L, error.data(), error.size());
        return lua_error(L);
    }
    return 1;
}

// Replaces the global print: joins the arguments with tabs into one log entry, so print(1, nil)
// logs "1", a tab and "nil".
int Print(lua_State* L) {
    int n = lua_gettop(L);
    std::string line;
    // The global is looked up on each print, so a script's own tostring is honoured; that is also
    // why its result is checked below.
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        if (!s) return luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1) line += '\t';
        line.append(s, len);
        lua_pop(L, 1);
    }
    engine::LogInfo(line);
    return 0;
}

// Installs the loader as the only searcher after package.preload; no C modules from folders.
int InstallLoader(lua_State* L) {
    auto* loader = static_cast<LuaLoader*>(lua_touserdata(L, 1));
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    int n = static_cast<int>(lua_objlen(L, -1));
    // Clears from the end down to slot 2 and keeps slot 1, the package.preload searcher. With four
    // searchers, slots 4, 3 and 2 are emptied, then Searcher takes slot 2.
    for (int i = n; i >= 2; --i) {
        lua_pushnil(L);
        lua_rawseti(L, -2, i);
    }
    // The closure holds a bare pointer to the LuaState's loader_ member. It stays valid because
    // the destructor closes the Lua state in its body, before the members are destroyed.
    lua_pushlightuserdata(L, loader);
    lua_pushcclosure(L, Searcher, 1);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 1);
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "cpath");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
    lua_pushcfunction(L, Print);
    lua_setglobal(L, "print");
    return 0;
}

// Walks a dotted name from the globals (metamethods apply, so inherited functions are found).
// Leaves the value on the stack; false (nothing pushed) when a step is not indexable.
bool PushDotted(lua_State* L, const char* name, size_t len) {
    // Each round replaces the container on the stack by the value found in it. "Game.OnInitOK"
    // reads "Game" from the globals, then continues at offset 5 and reads "OnInitOK" from that.
    // The last value may be nil and still gives true, so callers test what they got.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (true) {
        if (!lua_istable(L, -1) && !lua_isuserdata(L, -1)) {
            lua_pop(L, 1);
            return false;
        }
        const char* dot = static_cast<const char*>(memchr(name + start, '.', len - start));
        size_t end = dot ? static_cast<size_t>(dot - name) : len;
        lua_pushlstring(L, name + start, end - start);
        lua_gettable(L, -2);
        lua_remove(L, -2);
        if (!dot) return true;
        start = end + 1;
    }
}

// True for a function or for a value whose metatable has a __call field. The stack is left as it
// was.
bool Callable(lua_State* L, int idx) {
    if (lua_isfunction(L, idx)) return true;
    if (!lua_getmetatable(L, idx)) return false;
    lua_getfield(L, -1, "__call");
    bool ok = !lua_isnil(L, -1);
    lua_pop(L, 2);
    return ok;
}

// Pushes the function at dotted name 1, then field 2 of it when that is a string (the named-call
// form "module", "function" needs no joined string). False when a step is missing.
bool PushTarget(lua_State* L) {
    size_t len = 0;
    const char* name = lua_tolstring(L, 1, &len);
    if (!PushDotted(L, name, len)) return false;
    if (lua_type(L, 2) == LUA_TSTRING) {
        // On a false return some values may remain on the stack. Both callers push their boolean
        // on top and return just that, so the leftovers are dropped with the frame.
        if (!lua_istable(L, -1) && !lua_isuserdata(L, -1)) return false;
        lua_pushvalue(L, 2);
        lua_gettable(L, -2);
        lua_remove(L, -2);
    }
    return Callable(L, -1);
}

// (name, field or nil, args...) -> found: calls the target with the arguments, results dropped.
int CallDotted(lua_State* L) {
    // The name and field slots are both required, with nil for no field. For ("Game", nil, 7) the
    // top is 3, so nargs is 1; the function is then inserted at slot 3 and the 7 moves up to slot
    // 4.
    int nargs = lua_gettop(L) - 2;
    if (!PushTarget(L)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_insert(L, 3);
    lua_call(L, nargs, 0);
    lua_pushboolean(L, 1);
    return 1;
}

// Same lookup as CallDotted without the call. An __index metamethod may still run script code
// here, which is why HasTarget runs it protected.
int HasDotted(lua_State* L) {
    lua_pushboolean(L, PushTarget(L));
    return 1;
}

// Run once by Open with the call thread as its argument. The real coroutine.running is kept in a
// local, so other coroutines still get their own thread.
constexpr const char kHideCallThread[] = R"lua(
local callThread = ...
local running = coroutine.running
coroutine.running = function()
    local co = running()
    if co == callThread then return nil end
    return co
end
)lua";

int RegisterBindings(lua_State* L) {
    Hooks::Current().OpenBindings(L);
    return 0;
}

}  // namespace

const std::string& LuaState::ModuleFolder() {
    // Searched once per process and then remembered. The error_code overload keeps an unreadable
    // folder from throwing; it merely counts as not found.
    static const std::string folder = [] {
        std::error_code ec;
        for (const char* f : kModuleFolders)
            if (std::filesystem::exists(std::string(f) + "/cjson.so", ec)) return std::string(f);
        return std::string();
    }();
    return folder;
}

LuaState::LuaState(engine::World& world) : world_(world), self_(std::make_shared<LuaState*>(this)) {
    // The marker has to exist before the destructor can draw conclusions from its absence.
    world_.Get<LuaWorldMarker>();
    Open();
}

// Unlike Close, this never puts itself off. Clearing *self_ first makes a Close still waiting in
// the World's queue do nothing.
LuaState::~LuaState() {
    *self_ = nullptr;
    // StopHost enters the World and uses its script host slot, so it runs only while the World
    // still has its services.
    if (host_ && world_.Find<LuaWorldMarker>()) StopHost();
    host_.reset();  // the World is going: its host slot goes with it
    closePending_ = false;
    if (L_) {
        lua::Detach(L_);
        lua_close(L_);
        L_ = nullptr;
    }
}

void LuaState::Open() {
    if (L_) return;
    WorldScope scope(world_);
    closePending_ = false;
    L_ = luaL_newstate();
    if (!L_) {
        engine::LogError("Lua: could not create a state");
        return;
    }
    rt_ = &lua::Attach(L_, &world_);
    // The order matters: the loader and the C modules need the package library that luaL_openlibs
    // creates. The first failing step skips the later ones; its error is logged and the state
    // remains open.
    if (lua_cpcall(
            L_,
            [](lua_State* L) {
                luaL_openlibs(L);
                return 0;
            },
            nullptr) != 0 ||
        lua_cpcall(L_, InstallLoader, &loader_) != 0 || lua_cpcall(L_, OpenCModules, nullptr) != 0 ||
        lua_cpcall(L_, RegisterBindings, nullptr) != 0) {
        lua::LogLuaError(lua::ErrorText(L_, -1));
    }
    lua_settop(L_, 0);
    // The cached keys are registry references of an earlier state and would name other values in
    // this one.
    targets_.clear();
    lastTarget_ = nullptr;
    // The helpers are held in the registry, so a general call fetches them by number and scripts
    // cannot replace them.
    lua_pushcfunction(L_, CallDotted);
    callDotted_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    lua_pushcfunction(L_, HasDotted);
    hasDotted_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    callDepth_ = 0;
    const int top = lua_gettop(L_);
    callThread_ = rt_ ? lua_newthread(L_) : nullptr;
    if (callThread_) {
        // Scripts never get hold of the call thread (resuming it would run its handler and empty
        // its stack): there, as on the main thread, coroutine.running() answers nil.
        if (luaL_loadbuffer(L_, kHideCallThread, sizeof kHideCallThread - 1, "=call thread") == 0) {
            lua_pushvalue(L_, -2);
            if (lua_pcall(L_, 1, 0, 0) != 0) lua::LogLuaError(lua::ErrorText(L_, -1));
        }
        // Leaves just the new thread on the main stack; luaL_ref then pops it and anchors it,
        // since an unreferenced thread would be collected.
        lua_settop(L_, top + 1);
        luaL_ref(L_, LUA_REGISTRYINDEX);  // kept for the state's life
        // Threads of one state share the registry. The handler becomes index 1 of the call thread,
        // the fixed position CallNamed passes to lua_pcall.
        lua_rawgeti(callThread_, LUA_REGISTRYINDEX, rt_->traceback);
        rt_->callThread = callThread_;
    }
}

void LuaState::Close() {
    if (!L_) return;
    lua::Runtime* rt = lua::GetRuntime(L_);
    if (rt && rt->depth() > 0) {
        // Closing the state under a running script would pull the stack from under it.
        if (!closePending_) {
            closePending_ = true;
            // The posted call holds a weak pointer, so it does not keep the LuaState alive and
            // does nothing if that is destroyed first. closePending_ keeps repeated requests down
            // to one post.
            world_.Post([self = std::weak_ptr<LuaState*>(self_)] {
                if (auto p = self.lock(); p && *p) (*p)->Close();
            });
        }
        return;
    }
    WorldScope scope(world_);
    // The host goes first so that no named call reaches a state being closed. Detach needs the
    // state still open, and lua_close may run finalizers, so the World stays current to the end.
    StopHost();
    closePending_ = false;
    targets_.clear();
    lastTarget_ = nullptr;
    callThread_ = nullptr;
    rt_ = nullptr;
    lua::Detach(L_);
    lua_close(L_);
    L_ = nullptr;
}

bool LuaState::DoString(std::string_view code, std::string_view chunkName, std::string* error) {
    if (!L_) return false;
    WorldScope scope(world_);
    std::string name = "=" + std::string(chunkName);
    if (!lua::LoadChunk(L_, code, name, error)) return false;
    return lua::PCall(L_, 0, 0, error);
}

// On success the caller owns the function left on the stack and has to call or pop it, as DoFile
// does through PCall.
bool LuaState::LoadFile(std::string_view name, std::string* error) {
    if (!L_) return false;
    WorldScope scope(world_);
    auto script = loader_.Find(name);
    if (!script) {
        std::string msg = "Lua script " + std::string(name) + " not found";
        engine::LogError(msg);
        if (error) *error = msg;
        return false;
    }
    const std::string chunk = "@" + script->path + ".lua";
    if (LoadSharedChunk(L_, script->text, chunk, nullptr)) return true;
    return lua::LoadChunk(L_, script->text, chunk, error);  // refused again, with its log line
}

bool LuaState::DoFile(std::string_view name, std::string* error) {
    if (!L_) return false;
    WorldScope scope(world_);
    if (!LoadFile(name, error)) return false;
    return lua::PCall(L_, 0, 0, error);
}

// Goes through the global require, so the module is found by package.preload or Searcher and an
// already loaded one is not run again.
bool LuaState::Require(std::string_view module) {
    if (!L_) return false;
    WorldScope scope(world_);
    lua_getglobal(L_, "require");
    lua_pushlstring(L_, module.data(), module.size());
    return lua::PCall(L_, 1, 0);
}

// Lookup and call both happen inside CallDotted under PCall, so an error raised by an __index
// metamethod is caught as well. The two name slots add 2 to the argument count: one argument makes
// 3.
bool LuaState::CallTarget(std::string_view name, std::string_view field, const std::vector<ScriptArg>& args) {
    if (!L_) return false;
    WorldScope scope(world_);
    lua_State* L = L_;
    int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, callDotted_);
    lua_pushlstring(L, name.data(), name.size());
    if (field.empty())
        lua_pushnil(L);
    else
        lua_pushlstring(L, field.data(), field.size());
    for (auto& a : args) lua::push(L, a);
    if (!lua::PCall(L, static_cast<int>(args.size()) + 2, 1)) {
        if (L_) lua_settop(L, top);
        return false;
    }
    // False here means the lookup missed; a function that was found but failed has already
    // returned above.
    bool found = lua_toboolean(L, -1) != 0;
    lua_settop(L, top);
    if (!found) {
        std::string full(name);
        if (!field.empty()) full.append(".").append(field);
        engine::LogWarning("Lua function " + full + " not found; call skipped");
    }
    return found;
}

// Needs an open state. The reference pins the Lua string, so later calls fetch the key by number
// without building it from text again.
int LuaState::NameRef(std::string_view name) {
    lua_pushlstring(L_, name.data(), name.size());
    return luaL_ref(L_, LUA_REGISTRYINDEX);
}

namespace {
// Names are short: an inline comparison beats a call to memcmp.
inline bool SameText(const std::string& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}
}  // namespace

// Finds or makes the cache entry for a pair of names, and notes it as the last one used. Names
// that lead to no function get an entry too, since only the keys are cached: the function is
// looked up afresh on each call, so scripts may redefine it.
LuaState::NamedTarget& LuaState::FindTarget(std::string_view module, std::string_view function) {
    auto it = targets_.find(module);
    if (it == targets_.end())
        it = targets_.emplace(std::string(module), ModuleTargets{NameRef(module), {}}).first;
    ModuleTargets& m = it->second;
    for (auto& t : m.functions)
        if (SameText(t->function, function)) return *(lastTarget_ = t.get());
    // Entries are held by pointer so that lastTarget_ and returned references survive growth of
    // the vector.
    auto t = std::make_unique<NamedTarget>();
    t->module = std::string(module);
    t->function = std::string(function);
    t->moduleKey = m.key;
    // -2 is LUA_NOREF, which luaL_ref does not return, so it cannot be mistaken for a real key.
    t->functionKey = function.empty() ? -2 : NameRef(function);
    // Only the module name is split at dots. A dot in the function name is part of one key, here
    // as in PushTarget.
    t->dotted = module.find('.') != std::string_view::npos;
    m.functions.push_back(std::move(t));
    return *(lastTarget_ = m.functions.back().get());
}

bool LuaState::CallGeneral(std::string_view module, std::string_view function, const ScriptArg* args,
                           size_t count, bool quiet) {
    std::vector<ScriptArg> list(args, args + count);
    // CallTarget logs a miss, so a quiet call asks first and pays for a second lookup.
    if (quiet && !HasTarget(module, function)) return false;
    return CallTarget(module, function, list);
}

bool LuaState::Missed(lua_State* L, const NamedTarget& t, int top, bool quiet) {
    lua_settop(L, top);
    if (!quiet)
        engine::LogWarning("Lua function " + t.module + (t.function.empty() ? "" : ".") + t.function +
                           " not found; call skipped");
    return false;
}

bool LuaState::CallFailed(lua_State* L, int rc, int top) {
    // Lua does not run the message handler when memory runs out, hence the fixed text. The message
    // is copied before lua_settop, because the Lua string may be collected once it is off the
    // stack.
    std::string msg = rc == LUA_ERRMEM ? std::string("not enough memory") : lua::ErrorText(L, -1);
    lua_settop(L, top);
    lua::LogLuaError(msg);
    return false;
}

bool LuaState::CallNamed(std::string_view module, std::string_view function, const ScriptArg* args,
                         size_t count, bool quiet) {
    lua_State* L = L_;
    lua::Runtime* rt = rt_;
    // With the state closed this ends in CallTarget, which returns false without a log line.
    if (!L || !rt) return CallGeneral(module, function, args, count, quiet);
    // Calls come in runs on one target (the game's notices, a panel's callbacks): the last one is
    // tried before the table.
    NamedTarget* t = lastTarget_;
    if (!t || !SameText(t->module, module) || !SameText(t->function, function))
        t = &FindTarget(module, function);
    if (t->dotted) return CallGeneral(module, function, args, count, quiet);
    if (engine::World::Current() != &world_) {
        engine::World::Scope scope(world_);
        // Calls itself once more with the World current, so the test above fails the second time
        // and the call proceeds.
        return CallNamed(module, function, args, count, quiet);
    }
    // Outside any named call the call thread holds only its handler; inside one the call goes on
    // the main thread above whatever it holds.
    const bool onThread = callDepth_ == 0 && callThread_;
    if (onThread) L = callThread_;
    // top is the height to restore. On the call thread it is 1, which keeps the handler; on the
    // main thread it is the height before the handler was pushed, so a height of 5 puts the
    // handler at 6, the module at 7 and the function at 8.
    const int top = onThread ? 1 : lua_gettop(L);
    if (!onThread) lua_rawgeti(L, LUA_REGISTRYINDEX, rt->traceback);  // top + 1
    // A nil found in a table without a metatable is a certain miss; other misses may be answered
    // by a metatable and take the general path.
    lua_rawgeti(L, LUA_REGISTRYINDEX, t->moduleKey);
    // Raw access runs no metamethod, so this lookup, made outside lua_pcall, runs no script code.
    lua_rawget(L, LUA_GLOBALSINDEX);  // the module (or the function)
    int type = lua_type(L, -1);
    if (t->functionKey != -2) {
        if (type != LUA_TTABLE) {
            // lua_getmetatable pushes the metatable when there is one; the lua_settop below
            // removes it before the general path starts over with the original names.
            if (type == LUA_TNIL && !lua_getmetatable(L, LUA_GLOBALSINDEX)) return Missed(L, *t, top, quiet);
            lua_settop(L, top);
            return CallGeneral(module, function, args, count, quiet);
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, t->functionKey);
        lua_rawget(L, -2);  // the function, above its module
        type = lua_type(L, -1);
        if (type != LUA_TFUNCTION) {
            // -2 is the module table, below the nil just read. An __index in its metatable could
            // still supply the function, as with inherited methods.
            if (type == LUA_TNIL && !lua_getmetatable(L, -2)) return Missed(L, *t, top, quiet);
            lua_settop(L, top);
            return CallGeneral(module, function, args, count, quiet);
        }
    } else if (type != LUA_TFUNCTION) {
        // No function name was given, so the global itself is the target. A callable table ends up
        // on the general path, where Callable accepts it.
        if (type == LUA_TNIL && !lua_getmetatable(L, LUA_GLOBALSINDEX)) return Missed(L, *t, top, quiet);
        lua_settop(L, top);
        return CallGeneral(module, function, args, count, quiet);
    }
    // Lua numbers are doubles here, so integers are exact up to 2^53 in magnitude.
    for (size_t i = 0; i < count; ++i) {
        // Numbers are most of the arguments: pushed here without the general visit.
        if (const int64_t* n = std::get_if<int64_t>(&args[i]))
            lua_pushnumber(L, static_cast<lua_Number>(*n));
        else if (const double* d = std::get_if<double>(&args[i]))
            lua_pushnumber(L, *d);
        else
            lua::push(L, args[i]);
    }
    // Close puts itself off while the runtime's depth is above zero, so L and rt remain usable
    // after the call. callDepth_ sends named calls made by the running script to the main thread,
    // leaving the call thread's stack alone.
    rt->Enter();
    ++callDepth_;
    const int rc = lua_pcall(L, static_cast<int>(count), 0, onThread ? 1 : top + 1);
    --callDepth_;
    rt->Leave();
    if (rc != 0) return CallFailed(L, rc, top);
    // Also removes the module table, which lay under the function and is not taken by lua_pcall.
    lua_settop(L, top);
    return true;
}

bool LuaState::CallFunction(std::string_view dotted, const std::vector<ScriptArg>& args) {
    return CallTarget(dotted, {}, args);
}

bool LuaState::CallFunction(std::string_view module, std::string_view function,
                            const std::vector<ScriptArg>& args) {
    return CallTarget(module, function, args);
}

bool LuaState::HasTarget(std::string_view name, std::string_view field) {
    if (!L_) return false;
    WorldScope scope(world_);
    int top = lua_gettop(L_);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, hasDotted_);
    lua_pushlstring(L_, name.data(), name.size());
    if (field.empty())
        lua_pushnil(L_);
    else
        lua_pushlstring(L_, field.data(), field.size());
    // A lookup that raises an error counts as no such function.
    bool has = lua::PCall(L_, 2, 1) && lua_toboolean(L_, -1) != 0;
    lua_settop(L_, top);
    return has;
}

bool LuaState::HasFunction(std::string_view dotted) {
    return HasTarget(dotted, {});
}

// Stricter than the other calls: each step has to be a table and the target a plain function, so
// userdata and callable tables give false.
bool LuaState::CallForNumber(std::string_view dotted, double* out) {
    if (!L_ || dotted.empty()) return false;
    WorldScope scope(world_);
    lua_State* L = L_;
    const int top = lua_gettop(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    // For "A.B" the first part is taken at 0 with the dot at 1, the second at 2 with the end, 3,
    // standing in for a dot; at then becomes 4 and the loop stops.
    for (size_t at = 0; at <= dotted.size();) {
        size_t dot = dotted.find('.', at);
        if (dot == std::string_view::npos) dot = dotted.size();
        if (!lua_istable(L, -1)) {
            lua_settop(L, top);
            return false;
        }
        const std::string part(dotted.substr(at, dot - at));
        lua_getfield(L, -1, part.c_str());
        lua_remove(L, -2);
        at = dot + 1;
    }
    // lua_type is compared, since lua_isnumber would also accept a string such as "5".
    const bool ok = lua_isfunction(L, -1) && lua::PCall(L, 0, 1) && lua_type(L, -1) == LUA_TNUMBER;
    if (ok) *out = lua_tonumber(L, -1);
    lua_settop(L, top);
    return ok;
}

void LuaState::GC() {
    if (L_) lua_gc(L_, LUA_GCCOLLECT, 0);
}

size_t LuaState::MemoryUsed() const {
    if (!L_) return 0;
    // Lua reports whole kilobytes and the remainder separately: 300 and 512 give 300 * 1024 + 512
    // = 307712 bytes.
    return static_cast<size_t>(lua_gc(L_, LUA_GCCOUNT, 0)) * 1024 +
           static_cast<size_t>(lua_gc(L_, LUA_GCCOUNTB, 0));
}

// Repeated calls reuse the same host and register it again, which takes the slot back if another
// host was set meanwhile.
LuaScriptHost& LuaState::StartHost() {
    if (!host_) host_ = std::make_unique<LuaScriptHost>(*this);
    WorldScope scope(world_);
    SetScriptHost(host_.get());
    return *host_;
}

void LuaState::StopHost() {
    if (!host_) return;
    WorldScope scope(world_);
    // The slot is cleared only while it still holds this host; one set later by someone else is
    // left in place.
    if (CurrentScriptHost() == host_.get()) SetScriptHost(nullptr);
    host_.reset();
}

void LuaScriptHost::Call(const std::string& module, const std::string& function,
                         const std::vector<ScriptArg>& args) {
    // The result is dropped: a miss or a failure shows only in the log, because quiet keeps its
    // default of false.
    state_.CallNamed(module, function, args.data(), args.size());
}

void LuaScriptHost::CallArgs(std::string_view module, std::string_view function, const ScriptArg* args,
                             size_t count) {
    state_.CallNamed(module, function, args, count);
}

bool LuaScriptHost::HasFunction(const std::string& module, const std::string& function) {
    return state_.HasTarget(module, function);
}

}  // namespace sizzle
