// LuaFunction: a script function held by C++ (a callback handed to a bound operation).
// It keeps the function alive in the state's registry and knows when the state is gone:
// calling it after its state closed does nothing and reports false. Copies share one reference.
// Use it on the thread that runs the state (the main thread).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "lua/runtime.h"
#include "lua/stack.h"

namespace sizzle::lua {

class LuaFunction {
public:
    LuaFunction() = default;
    // Refers to the function at `idx` (an empty handle when the value is not a function).
    LuaFunction(lua_State* L, int idx);

    // The state is open and a function is held.
    bool Valid() const;
    explicit operator bool() const { return Valid(); }
    void Reset() { ref_.reset(); }
    // Same script function (two handles made from the same value).
    bool SameAs(const LuaFunction& other) const;

    // Calls the function with `args`; results are dropped. False when the state is gone or the
    // call raised an error (logged with its traceback).
    template <class... Args>
    bool Call(Args&&... args) const {
        lua_State* L = PushFunction();
        if (!L) return false;
        int n = push_all(L, std::forward<Args>(args)...);
        return PCall(L, n, 0);
    }

    // A C++ callback that calls this function (and does nothing once the state is gone).
    template <class... Args>
    std::function<void(Args...)> Action() const {
        return [f = *this](Args... args) { f.Call(args...); };
    }

    // Pushes the function onto its state's main stack and returns that state;
    // nullptr (nothing pushed) when the state or the function is gone.
    lua_State* PushFunction() const;

private:
    struct Slot {
        std::weak_ptr<StateLife> life;
        int ref = -2;
        ~Slot();
    };
    std::shared_ptr<Slot> ref_;
};

}  // namespace sizzle::lua
