// Sprite: a picture made from a texture (read-only for scripts; images hold them).
#include "bindings/fields.h"
#include "engine/sprite.h"

namespace sizzle::bindings {
namespace {

using engine::Sprite;

const lua::Property kProperties[] = {
    SIZZLE_FIELD_RO(Sprite, name),
    SIZZLE_FIELD_RO(Sprite, rect),
    SIZZLE_FIELD_RO(Sprite, pivot),
    SIZZLE_FIELD_RO(Sprite, pixelsPerUnit),
};

}  // namespace

void wrap_Sprite(lua_State* L) {
    lua::Class<Sprite>(L, "Sprite").Properties(kProperties).Register();
}

}  // namespace sizzle::bindings
