// New() for a "create" class that has only static members (GameData, GameTool, Util, …): an
// object whose reads and writes go to the class, so obj.Chips, obj.Chips = 3 and
// obj.IntToString(1000) act as they do on the class itself.
//
//   constexpr char kName[] = "GameTool";
//   const lua::Method kFunctions[] = {{"New", NewOfStatic<kName>}, …};
#pragma once
#include "lua/binding.h"

namespace sizzle::bindings {

template <const char* Name>
int NewOfStatic(lua_State* L) {
    lua_newtable(L);
    lua_createtable(L, 0, 2);
    lua::PushClassTable(L, Name);
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, "__index");
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    return 1;
}

}  // namespace sizzle::bindings
