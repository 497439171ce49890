// CustomScrollRect (after ScrollRect): the nested scroll view's drag and scroll handlers. Scripts
// pass the pointer event as a table: position, pressPosition, delta, scrollDelta (Vector2
// values, zero when absent) and button (0 when absent); `used` is written back into it.
#include "bindings/fields.h"
#include "engine/ui.h"
#include "ui/custom_scroll_rect.h"

namespace sizzle::bindings {
namespace {

using engine::PointerEventData;

engine::Vector2 FieldVector(lua_State* L, int table, const char* name) {
    lua_getfield(L, table, name);
    engine::Vector2 v = lua_isnil(L, -1) ? engine::Vector2{} : lua::check<engine::Vector2>(L, lua_gettop(L));
    lua_pop(L, 1);
    return v;
}

PointerEventData CheckEvent(lua_State* L, int idx) {
    luaL_checktype(L, idx, LUA_TTABLE);
    PointerEventData e;
    e.position = FieldVector(L, idx, "position");
    e.pressPosition = FieldVector(L, idx, "pressPosition");
    e.delta = FieldVector(L, idx, "delta");
    e.scrollDelta = FieldVector(L, idx, "scrollDelta");
    lua_getfield(L, idx, "button");
    e.button = lua::opt<int>(L, lua_gettop(L), 0);
    lua_pop(L, 1);
    e.dragging = true;
    return e;
}

template <void (CustomScrollRect::*Handler)(PointerEventData&)>
int w_Handle(lua_State* L) {
    CustomScrollRect* self = lua::check<CustomScrollRect*>(L, 1);
    PointerEventData e = CheckEvent(L, 2);
    (self->*Handler)(e);
    lua_pushboolean(L, e.used ? 1 : 0);
    lua_setfield(L, 2, "used");
    return 0;
}

const lua::Method kMethods[] = {
    {"OnBeginDrag", w_Handle<&CustomScrollRect::OnBeginDrag>},
    {"OnDrag", w_Handle<&CustomScrollRect::OnDrag>},
    {"OnEndDrag", w_Handle<&CustomScrollRect::OnEndDrag>},
    {"OnScroll", w_Handle<&CustomScrollRect::OnScroll>},
};

}  // namespace

void wrap_CustomScrollRect(lua_State* L) {
    lua::Class<CustomScrollRect>(L, "CustomScrollRect").Base("ScrollRect").Methods(kMethods).Register();
}

}  // namespace sizzle::bindings
