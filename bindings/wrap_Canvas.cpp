// Canvas: the root of a UI tree.
#include "bindings/fields.h"
#include "engine/ui.h"

namespace sizzle::bindings {
namespace {

using engine::Canvas;

const lua::Property kProperties[] = {
    SIZZLE_FIELD(Canvas, sortingOrder),
    SIZZLE_FIELD(Canvas, overrideSorting),
    SIZZLE_FIELD(Canvas, referencePixelsPerUnit),
    SIZZLE_FIELD(Canvas, scaleFactor),
};

}  // namespace

void wrap_Canvas(lua_State* L) {
    lua::Class<Canvas>(L, "Canvas").Base("Component").Properties(kProperties).Register();
}

}  // namespace sizzle::bindings
