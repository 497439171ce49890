// Properties backed by a plain data member: SIZZLE_FIELD(Image, fillAmount) is a read-write
// property, SIZZLE_FIELD_RO a read-only one. The member's type must be one lua::push/check know.
// SIZZLE_REF_FIELD(LoadPanel, engine::Text, txt_log) is a read-write reference member: the object
// or nil; written with an object of the member's type or nil (nil clears it).
// SIZZLE_INSTANCE(LoadPanel) is the class's read-write static `instance` (nil clears it).
#pragma once
#include "engine/object.h"
#include "lua/binding.h"

namespace sizzle::bindings {

template <class C, class V, V C::*M>
int GetField(lua_State* L) {
    return lua::push(L, lua::check<C*>(L, 1)->*M);
}
template <class C, class V, V C::*M>
int SetField(lua_State* L) {
    lua::check<C*>(L, 1)->*M = lua::check<V>(L, 2);
    return 0;
}

template <class C, class T, engine::Ref<T> C::*M>
int GetRefField(lua_State* L) {
    return lua::push(L, lua::check<C*>(L, 1)->*M);
}
template <class C, class T, engine::Ref<T> C::*M>
int SetRefField(lua_State* L) {
    C* self = lua::check<C*>(L, 1);
    self->*M = lua::opt<T*>(L, 2, nullptr);
    return 0;
}

template <class C>
int GetInstance(lua_State* L) {
    return lua::push(L, C::instance());
}
template <class C>
int SetInstance(lua_State* L) {
    C::instance(lua::opt<C*>(L, 1, nullptr));
    return 0;
}

}  // namespace sizzle::bindings

#define SIZZLE_FIELD(C, f)                                                                                \
    {                                                                                                     \
#f, &::sizzle::bindings::GetField < C, decltype(C::f), &C::f>, &::sizzle::bindings::SetField < C, \
            decltype(C::f), &C::f>                                                                        \
    }
#define SIZZLE_FIELD_RO(C, f) \
    { #f, &::sizzle::bindings::GetField < C, decltype(C::f), &C::f>, nullptr }
// clang-format off
#define SIZZLE_REF_FIELD(C, T, f) \
    {#f, &::sizzle::bindings::GetRefField<C, T, &C::f>, &::sizzle::bindings::SetRefField<C, T, &C::f>}
#define SIZZLE_INSTANCE(C) {"instance", &::sizzle::bindings::GetInstance<C>, &::sizzle::bindings::SetInstance<C>}
// clang-format on
