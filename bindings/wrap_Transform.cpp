// Transform: hierarchy and placement. SetParent keeps the world position unless told otherwise,
// as scripts written for the engine expect.
#include "bindings/tween_bindings.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "lua/binding.h"

namespace sizzle::bindings {
namespace {

using engine::Transform;
using engine::Vector3;

Transform* Self(lua_State* L) {
    return lua::check<Transform*>(L, 1);
}

// A read-write value property backed by an overloaded getter/setter pair of Transform.
#define SIZZLE_VALUE_PROPERTY(name)               \
    int w_get_##name(lua_State* L) {              \
        return lua::push(L, Self(L)->name());     \
    }                                             \
    int w_set_##name(lua_State* L) {              \
        Self(L)->name(lua::check<Vector3>(L, 2)); \
        return 0;                                 \
    }
SIZZLE_VALUE_PROPERTY(localPosition)
SIZZLE_VALUE_PROPERTY(position)
SIZZLE_VALUE_PROPERTY(localScale)
SIZZLE_VALUE_PROPERTY(localEulerAngles)
SIZZLE_VALUE_PROPERTY(eulerAngles)
#undef SIZZLE_VALUE_PROPERTY

int w_get_lossyScale(lua_State* L) {
    return lua::push(L, Self(L)->lossyScale());
}
int w_get_parent(lua_State* L) {
    return lua::push(L, Self(L)->parent());
}
int w_set_parent(lua_State* L) {
    Self(L)->SetParent(lua::opt<Transform*>(L, 2, nullptr), true);
    return 0;
}
int w_get_childCount(lua_State* L) {
    return lua::push(L, Self(L)->childCount());
}
int w_get_root(lua_State* L) {
    return lua::push(L, Self(L)->root());
}

int w_SetParent(lua_State* L) {
    Self(L)->SetParent(lua::opt<Transform*>(L, 2, nullptr), lua::opt<bool>(L, 3, true));
    return 0;
}
int w_GetChild(lua_State* L) {
    Transform* t = Self(L);
    int i = lua::check<int>(L, 2);
    if (i < 0 || i >= t->childCount()) return luaL_argerror(L, 2, "child index out of range");
    return lua::push(L, t->GetChild(i));
}
int w_Find(lua_State* L) {
    return lua::push(L, Self(L)->Find(lua::check<std::string_view>(L, 2)));
}
int w_GetSiblingIndex(lua_State* L) {
    return lua::push(L, Self(L)->GetSiblingIndex());
}
int w_SetSiblingIndex(lua_State* L) {
    Self(L)->SetSiblingIndex(lua::check<int>(L, 2));
    return 0;
}
int w_SetAsLastSibling(lua_State* L) {
    Self(L)->SetAsLastSibling();
    return 0;
}
int w_SetAsFirstSibling(lua_State* L) {
    Self(L)->SetAsFirstSibling();
    return 0;
}
int w_IsChildOf(lua_State* L) {
    return lua::push(L, Self(L)->IsChildOf(lua::check<Transform*>(L, 2)));
}

// Tween makers: transform:TweenMove(to, duration) and friends.
int w_TweenMove(lua_State* L) {
    return PushTween(L, engine::Tweens::Move(Self(L), lua::check<Vector3>(L, 2), lua::check<float>(L, 3)));
}
int w_TweenMoveX(lua_State* L) {
    return PushTween(L, engine::Tweens::MoveX(Self(L), lua::check<float>(L, 2), lua::check<float>(L, 3)));
}
int w_TweenMoveY(lua_State* L) {
    return PushTween(L, engine::Tweens::MoveY(Self(L), lua::check<float>(L, 2), lua::check<float>(L, 3)));
}
int w_TweenLocalMove(lua_State* L) {
    return PushTween(L,
                     engine::Tweens::LocalMove(Self(L), lua::check<Vector3>(L, 2), lua::check<float>(L, 3)));
}
int w_TweenLocalMoveX(lua_State* L) {
    return PushTween(L,
                     engine::Tweens::LocalMoveX(Self(L), lua::check<float>(L, 2), lua::check<float>(L, 3)));
}
int w_TweenLocalMoveY(lua_State* L) {
    return PushTween(L,
                     engine::Tweens::LocalMoveY(Self(L), lua::check<float>(L, 2), lua::check<float>(L, 3)));
}
// TweenScale(number or Vector3, duration)
int w_TweenScale(lua_State* L) {
    Transform* t = Self(L);
    float duration = lua::check<float>(L, 3);
    if (lua_type(L, 2) == LUA_TNUMBER)
        return PushTween(L, engine::Tweens::Scale(t, lua::check<float>(L, 2), duration));
    return PushTween(L, engine::Tweens::Scale(t, lua::check<Vector3>(L, 2), duration));
}
engine::RotateMode CheckRotateMode(lua_State* L, int idx) {
    int mode = lua::opt<int>(L, idx, 0);
    if (mode != 0 && mode != 1) luaL_argerror(L, idx, "unknown rotate mode");
    return static_cast<engine::RotateMode>(mode);
}
int w_TweenRotate(lua_State* L) {
    return PushTween(L, engine::Tweens::Rotate(Self(L), lua::check<Vector3>(L, 2), lua::check<float>(L, 3),
                                               CheckRotateMode(L, 4)));
}
int w_TweenLocalRotate(lua_State* L) {
    return PushTween(L, engine::Tweens::LocalRotate(Self(L), lua::check<Vector3>(L, 2),
                                                    lua::check<float>(L, 3), CheckRotateMode(L, 4)));
}

const lua::Method kMethods[] = {
    {"TweenMove", w_TweenMove},
    {"TweenMoveX", w_TweenMoveX},
    {"TweenMoveY", w_TweenMoveY},
    {"TweenLocalMove", w_TweenLocalMove},
    {"TweenLocalMoveX", w_TweenLocalMoveX},
    {"TweenLocalMoveY", w_TweenLocalMoveY},
    {"TweenScale", w_TweenScale},
    {"TweenRotate", w_TweenRotate},
    {"TweenLocalRotate", w_TweenLocalRotate},
    {"KillTweens", KillTweens},
    {"SetParent", w_SetParent},
    {"GetChild", w_GetChild},
    {"Find", w_Find},
    {"GetSiblingIndex", w_GetSiblingIndex},
    {"SetSiblingIndex", w_SetSiblingIndex},
    {"SetAsLastSibling", w_SetAsLastSibling},
    {"SetAsFirstSibling", w_SetAsFirstSibling},
    {"IsChildOf", w_IsChildOf},
};
const lua::Property kProperties[] = {
    {"localPosition", w_get_localPosition, w_set_localPosition},
    {"position", w_get_position, w_set_position},
    {"localScale", w_get_localScale, w_set_localScale},
    {"localEulerAngles", w_get_localEulerAngles, w_set_localEulerAngles},
    {"eulerAngles", w_get_eulerAngles, w_set_eulerAngles},
    {"lossyScale", w_get_lossyScale, nullptr},
    {"parent", w_get_parent, w_set_parent},
    {"childCount", w_get_childCount, nullptr},
    {"root", w_get_root, nullptr},
};

}  // namespace

void wrap_Transform(lua_State* L) {
    lua::Class<Transform>(L, "Transform")
        .Base("Component")
        .Methods(kMethods)
        .Properties(kProperties)
        .Register();
}

}  // namespace sizzle::bindings
