// Sizzlewick.NetworkManager: the socket manager (no socket in this build; see network_manager.h).
// AddEvent(id, buffer) takes a ByteBuffer or the bytes as a string; SendMessage(buffer) likewise.
#include "lua/binding.h"
#include "scripting/byte_buffer.h"
#include "scripting/network_manager.h"

namespace sizzle::bindings {
namespace {

// Forwards script calls to the network manager found at stack index 1. Message data may arrive in
// several Lua forms, and Bytes turns them into one std::string before the manager sees them.
NetworkManager* Self(lua_State* L) {
    return lua::check<NetworkManager*>(L, 1);
}

// Nil or a missing argument gives no bytes, a string is taken as it is, and anything else has to
// be a ByteBuffer.
std::string Bytes(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return {};
    // Compares the exact type because lua_isstring is also true for numbers; a number therefore
    // goes on to the ByteBuffer check.
    if (lua_type(L, idx) == LUA_TSTRING) return lua::check<std::string>(L, idx);
    return lua::check<ByteBuffer*>(L, idx)->ToBytes();
}

int w_OnInit(lua_State* L) {
    Self(L)->OnInit();
    return 0;
}
int w_Unload(lua_State* L) {
    Self(L)->Unload();
    return 0;
}
int w_CallMethod(lua_State* L) {
    NetworkManager* self = Self(L);
    // Everything after the method name is passed on, starting at index 3.
    self->CallMethod(lua::check<std::string>(L, 2), lua::ScriptArgs(L, 3));
    return 0;
}
int w_AddEvent(lua_State* L) {
    NetworkManager* self = Self(L);
    // The id is required but the data is not: AddEvent(7) sends id 7 with empty data.
    self->AddEvent(lua::check<int>(L, 2), Bytes(L, 3));
    return 0;
}
int w_SendConnect(lua_State* L) {
    Self(L)->SendConnect();
    return 0;
}
int w_SendMessage(lua_State* L) {
    NetworkManager* self = Self(L);
    self->SendMessage(Bytes(L, 2));
    return 0;
}

const lua::Method kMethods[] = {
    {"OnInit", w_OnInit},     {"Unload", w_Unload},           {"CallMethod", w_CallMethod},
    {"AddEvent", w_AddEvent}, {"SendConnect", w_SendConnect}, {"SendMessage", w_SendMessage},
};

}  // namespace

void wrap_NetworkManager(lua_State* L) {
    lua::Class<NetworkManager>(L, "Sizzlewick.NetworkManager")
        .Base("Sizzlewick.Manager")
        .Methods(kMethods)
        .Register();
}

}  // namespace sizzle::bindings
