// JsonCheck: IsJson(text), the structural test that decides whether an answer is interpretable.
#include "base/json_tool.h"
#include "lua/binding.h"

namespace sizzle::bindings {
namespace {

int w_IsJson(lua_State* L) {
    // Anything but a text (nil included) is not a JSON text.
    if (lua_type(L, 1) != LUA_TSTRING) return lua::push(L, false);
    return lua::push(L, JsonCheck::IsJson(lua::check<std::string_view>(L, 1)));
}

const lua::Method kFunctions[] = {{"IsJson", w_IsJson}};

}  // namespace

void wrap_JsonCheck(lua_State* L) {
    lua::ClassBuilder(L, "JsonCheck").Functions(kFunctions).Register();
}

}  // namespace sizzle::bindings
