// Properties backed by a plain data member: SIZZLE_FIELD(Image, fillAmount) is a read-write
// property, SIZZLE_FIELD_RO a read-only one. The member's type must be one lua::push/check know.
#pragma once
#include "scripting/lua/binding.h"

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

}  // namespace sizzle::bindings

#define SIZZLE_FIELD(C, f)                                                                                \
    {                                                                                                     \
#f, &::sizzle::bindings::GetField < C, decltype(C::f), &C::f>, &::sizzle::bindings::SetField < C, \
            decltype(C::f), &C::f>                                                                        \
    }
#define SIZZLE_FIELD_RO(C, f) \
    { #f, &::sizzle::bindings::GetField < C, decltype(C::f), &C::f>, nullptr }
