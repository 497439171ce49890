// Everything a wrap_<Class>.cpp file needs: value conversion (push/check/opt), object handles,
// script function handles and class registration. See bindings/README.md.
#pragma once
#include "lua/classes.h"
#include "lua/function.h"
#include "lua/runtime.h"
#include "lua/stack.h"

namespace sizzle::lua {
// Arguments from stack index `from` on as named-call arguments: booleans, numbers, texts and
// scene objects; anything else becomes nil.
std::vector<ScriptArg> ScriptArgs(lua_State* L, int from);
}  // namespace sizzle::lua
