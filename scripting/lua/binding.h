// Everything a wrap_<Class>.cpp file needs: value conversion (push/check/opt), object handles,
// script function handles and class registration. See scripting/bindings/README.md.
#pragma once
#include "scripting/lua/classes.h"
#include "scripting/lua/function.h"
#include "scripting/lua/runtime.h"
#include "scripting/lua/stack.h"

namespace sizzle::lua {
// Arguments from stack index `from` on as named-call arguments: booleans, numbers, texts and
// scene objects; anything else becomes nil.
std::vector<ScriptArg> ScriptArgs(lua_State* L, int from);
}  // namespace sizzle::lua
