// TikoRenderOrderController: keeps the children of a parent the scripts choose in draw order.
// `instance` (static) and `ItemsParent` are read-write; SetItemParent(rect) sets the parent of
// the current instance.
#include "engine/object.h"
#include "lua/binding.h"
#include "simulation/render_order.h"

namespace sizzle::bindings {
namespace {

int w_SetItemParent(lua_State* L) {
    TikoRenderOrderController::SetItemParent(lua::opt<engine::RectTransform*>(L, 1, nullptr));
    return 0;
}
int w_get_instance(lua_State* L) {
    return lua::push(L, TikoRenderOrderController::instance());
}
int w_set_instance(lua_State* L) {
    TikoRenderOrderController::instance(lua::opt<TikoRenderOrderController*>(L, 1, nullptr));
    return 0;
}
int w_get_ItemsParent(lua_State* L) {
    return lua::push(L, lua::check<TikoRenderOrderController*>(L, 1)->ItemsParent);
}
int w_set_ItemsParent(lua_State* L) {
    lua::check<TikoRenderOrderController*>(L, 1)->ItemsParent =
        lua::opt<engine::RectTransform*>(L, 2, nullptr);
    return 0;
}

const lua::Method kFunctions[] = {{"SetItemParent", w_SetItemParent}};
const lua::Property kStatics[] = {{"instance", w_get_instance, w_set_instance}};
const lua::Property kProperties[] = {{"ItemsParent", w_get_ItemsParent, w_set_ItemsParent}};

}  // namespace

void wrap_TikoRenderOrderController(lua_State* L) {
    lua::Class<TikoRenderOrderController>(L, "TikoRenderOrderController")
        .Base("Component")
        .Functions(kFunctions)
        .StaticProperties(kStatics)
        .Properties(kProperties)
        .Register();
}

}  // namespace sizzle::bindings
