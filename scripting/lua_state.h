// The World's LuaJIT state (a World service: world.Get<LuaState>()).
//
// Opening it loads the standard libraries (LuaJIT's `bit` among them), the Lua C modules
// "cjson", "cjson.safe", "lpeg" and "socket.core" (Debian's builds, loaded from the system's Lua
// 5.1 C module folder) and every binding of bindings. `require` and DoFile find scripts
// through the state's LuaLoader only (registered chunks, providers, search folders); `print`
// writes to the engine log.
//
// Every entry point is protected: a Lua error is logged with its traceback and reported as
// false, never thrown. Use the state on the thread that steps its World.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "events/script_host.h"
#include "scripting/lua_loader.h"

struct lua_State;

namespace engine {
class World;
}

namespace sizzle {

class LuaScriptHost;
namespace lua {
class Runtime;
}

class LuaState {
public:
    explicit LuaState(engine::World& world);
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    engine::World& world() const { return world_; }
    lua_State* L() const { return L_; }  // nullptr while closed
    bool IsOpen() const { return L_ != nullptr; }
    // Opens a fresh state (after Close); does nothing while open.
    void Open();
    // Disposes of the state: handles to its functions go dead, the script host is removed.
    // Asked from inside a running script, it happens at the start of the next frame.
    void Close();

    LuaLoader& loader() { return loader_; }
    void AddSearchPath(std::string folder) { loader_.AddSearchPath(std::move(folder)); }
    void AddChunk(std::string_view name, std::string text) { loader_.AddChunk(name, std::move(text)); }

    // Runs source text. False on a syntax or runtime error (logged; message in `error`).
    bool DoString(std::string_view code, std::string_view chunkName = "DoString",
                  std::string* error = nullptr);
    // Runs the script found under `name` (every time it is asked). False when it is not found
    // or fails (logged).
    bool DoFile(std::string_view name, std::string* error = nullptr);
    // Loads the script found under `name` and leaves it on the stack as a function, not run.
    bool LoadFile(std::string_view name, std::string* error = nullptr);
    // require(module): runs it once, keeps its result in package.loaded.
    bool Require(std::string_view module);

    // Calls the global function at a dotted name ("Game.OnInitOK", "KPanel.X.Show") with `args`;
    // results are dropped. A missing function is logged ("Lua function X not found; call
    // skipped") and reported as false, like a failed call.
    bool CallFunction(std::string_view dotted, const std::vector<ScriptArg>& args = {});
    // The same for `module.function` (the module may be dotted itself).
    bool CallFunction(std::string_view module, std::string_view function, const std::vector<ScriptArg>& args);
    bool HasFunction(std::string_view dotted);
    // Calls the global function at a dotted name without arguments and reads its number result
    // into *out; false (out untouched) when there is no such function, it fails or answers no
    // number.
    bool CallForNumber(std::string_view dotted, double* out);
    // The named call of Util::CallMethod: `module.function`, or the global `module` when
    // `function` is empty, with the arguments in place. The two names are turned into Lua
    // strings once per state; a function found by plain lookup is called at once, anything else
    // (a callable table, a miss that a metatable may answer, a dotted module) takes the general
    // path of CallFunction. `quiet`: a missing function is skipped without a log line.
    bool CallNamed(std::string_view module, std::string_view function, const ScriptArg* args, size_t count,
                   bool quiet = false);
    // `name` or, when `field` is not empty, `name.field` is a function.
    bool HasTarget(std::string_view name, std::string_view field);

    // Full garbage collection.
    void GC();
    // Memory in use by the state, in bytes.
    size_t MemoryUsed() const;

    // The named-call host of the World (Util::CallMethod reaches the scripts once it runs).
    LuaScriptHost& StartHost();
    void StopHost();
    LuaScriptHost* host() const { return host_.get(); }

    // The folder the Lua C modules are loaded from (empty when none was found).
    static const std::string& ModuleFolder();

private:
    bool CallTarget(std::string_view name, std::string_view field, const std::vector<ScriptArg>& args);
    // One (module, function) pair asked for by a named call: the registry references of the two
    // names as Lua strings (function -2: the global `module` itself), made once per state.
    struct NamedTarget {
        std::string module, function;
        int moduleKey = -2;
        int functionKey = -2;
        bool dotted = false;  // a dotted module takes the general path
    };
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct ModuleTargets {
        int key = -2;
        std::vector<std::unique_ptr<NamedTarget>> functions;
    };
    NamedTarget& FindTarget(std::string_view module, std::string_view function);
    bool CallGeneral(std::string_view module, std::string_view function, const ScriptArg* args, size_t count,
                     bool quiet);
    bool CallFailed(lua_State* L, int rc, int top);
    bool Missed(lua_State* L, const NamedTarget& t, int top, bool quiet);
    int NameRef(std::string_view name);
    std::unordered_map<std::string, ModuleTargets, NameHash, std::equal_to<>> targets_;
    NamedTarget* lastTarget_ = nullptr;
    lua::Runtime* rt_ = nullptr;  // of the open state
    engine::World& world_;
    lua_State* L_ = nullptr;
    LuaLoader loader_;
    std::unique_ptr<LuaScriptHost> host_;
    std::shared_ptr<LuaState*> self_;
    bool closePending_ = false;
    // The thread named calls run on when no named call is running: its stack holds only the
    // traceback handler (index 1), so a call needs neither the stack's height nor the handler
    // pushed. A named call made from inside one runs on the state's main thread as before.
    lua_State* callThread_ = nullptr;
    int callDepth_ = 0;
    int callDotted_ = -2;  // registry refs of the protected helpers
    int hasDotted_ = -2;
};

// Implements the script contract on a LuaState: `module.function` looked up among the globals
// and called with the arguments; a missing function is logged and skipped.
class LuaScriptHost final : public ScriptHost {
public:
    explicit LuaScriptHost(LuaState& state) : state_(state) {}
    void Call(const std::string& module, const std::string& function,
              const std::vector<ScriptArg>& args) override;
    void CallArgs(std::string_view module, std::string_view function, const ScriptArg* args,
                  size_t count) override;
    bool HasFunction(const std::string& module, const std::string& function) override;
    LuaState& state() const { return state_; }

private:
    LuaState& state_;
};

}  // namespace sizzle
