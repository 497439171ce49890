// Debuger: the game's log gate (lines reach the engine log only while EnableLog is on).
#include "engine/log.h"
#include "lua/binding.h"

namespace sizzle::bindings {
namespace {

int w_Log(lua_State* L) {
    Debuger::Log(lua::check<std::string_view>(L, 1));
    return 0;
}
int w_LogError(lua_State* L) {
    Debuger::LogError(lua::check<std::string_view>(L, 1));
    return 0;
}
int w_get_EnableLog(lua_State* L) {
    return lua::push(L, Debuger::EnableLog());
}
int w_set_EnableLog(lua_State* L) {
    Debuger::EnableLog(lua::check<bool>(L, 1));
    return 0;
}

const lua::Method kFunctions[] = {{"Log", w_Log}, {"LogError", w_LogError}};
const lua::Property kStatics[] = {{"EnableLog", w_get_EnableLog, w_set_EnableLog}};

}  // namespace

void wrap_Debuger(lua_State* L) {
    lua::ClassBuilder(L, "Debuger").Functions(kFunctions).StaticProperties(kStatics).Register();
}

}  // namespace sizzle::bindings
