// The contract between the system and its script layer: named calls into global script
// functions (`module.function`). The World's host is installed by the script manager when the
// script state starts; before that, named calls do nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/object.h"

namespace sizzle {

// One argument of a named call: nil, boolean, integer, number, text or an engine object.
using ScriptArg =
    std::variant<std::monostate, bool, int64_t, double, std::string, engine::Ref<engine::GameObject>>;

class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // Calls the global `module.function`; a missing function is logged and skipped.
    virtual void Call(const std::string& module, const std::string& function,
                      const std::vector<ScriptArg>& args) = 0;
    // True when the global `module.function` exists.
    virtual bool HasFunction(const std::string& module, const std::string& function) = 0;
    // The same call with the arguments in place (no list built); by default it hands them to Call.
    virtual void CallArgs(std::string_view module, std::string_view function, const ScriptArg* args,
                          size_t count) {
        Call(std::string(module), std::string(function), std::vector<ScriptArg>(args, args + count));
    }
};

// The World's current host (nullptr before the script state starts).
ScriptHost* CurrentScriptHost();
void SetScriptHost(ScriptHost* host);

namespace detail {
inline ScriptArg ToScriptArg(bool v) {
    return v;
}
inline ScriptArg ToScriptArg(std::string v) {
    return v;
}
inline ScriptArg ToScriptArg(const char* v) {
    return std::string(v);
}
inline ScriptArg ToScriptArg(double v) {
    return v;
}
inline ScriptArg ToScriptArg(float v) {
    return static_cast<double>(v);
}
inline ScriptArg ToScriptArg(engine::GameObject* v) {
    return engine::Ref<engine::GameObject>(v);
}
inline ScriptArg ToScriptArg(const ScriptArg& v) {
    return v;
}
template <class T>
requires std::is_integral_v<T> ScriptArg ToScriptArg(T v) {
    return static_cast<int64_t>(v);
}
}  // namespace detail

struct Util {
    // The one way the system calls a script function. Results are never used.
    template <class... Args>
    static void CallMethod(std::string_view module, std::string_view function, Args&&... args) {
        ScriptHost* host = CurrentScriptHost();
        if (!host) return;
        if constexpr (sizeof...(Args) == 0) {
            host->CallArgs(module, function, nullptr, 0);
        } else {
            const ScriptArg list[] = {detail::ToScriptArg(std::forward<Args>(args))...};
            host->CallArgs(module, function, list, sizeof...(Args));
        }
    }
};

}  // namespace sizzle
