// Sizzlewick.ByteBuffer (create): ByteBuffer.New() to write, ByteBuffer.New(bytes) to read the
// bytes of a Lua string. Reads past the end or of broken lengths are Lua errors.
#include "lua/binding.h"
#include "scripting/byte_buffer.h"

namespace sizzle::bindings {
namespace {

// Gives scripts a binary buffer whose typed reads and writes are stamped out from three small
// templates. Each table entry names a ByteBuffer member and its C++ type, and the template does
// the argument check, the call and the push. New decides whether the buffer starts empty or holds
// given bytes.
ByteBuffer* Self(lua_State* L) {
    return lua::check<ByteBuffer*>(L, 1);
}

// Only an absent or nil argument selects the empty buffer; New("") still goes through the
// constructor that takes bytes.
int w_New(lua_State* L) {
    if (lua_isnoneornil(L, 1)) return lua::push(L, std::make_shared<ByteBuffer>());
    return lua::push(L, std::make_shared<ByteBuffer>(lua::check<std::string>(L, 1)));
}

// The member pointer is a template argument, so each instance is a plain function without captured
// state, as the method table needs. Put<uint8_t, &ByteBuffer::WriteByte> checks argument 2 as
// uint8_t and passes it to WriteByte.
template <class T, void (ByteBuffer::*Write)(T)>
int Put(lua_State* L) {
    (Self(L)->*Write)(lua::check<T>(L, 2));
    return 0;
}
// The view does not own its bytes; the Lua argument stays on the stack for the length of this
// call.
template <void (ByteBuffer::*Write)(std::string_view)>
int PutText(lua_State* L) {
    (Self(L)->*Write)(lua::check<std::string_view>(L, 2));
    return 0;
}
template <class T, T (ByteBuffer::*Read)()>
int Get(lua_State* L) {
    return lua::push(L, (Self(L)->*Read)());
}

int w_Close(lua_State* L) {
    Self(L)->Close();
    return 0;
}
int w_ToBytes(lua_State* L) {
    return lua::push(L, Self(L)->ToBytes());
}
int w_Flush(lua_State* L) {
    Self(L)->Flush();
    return 0;
}

// The type named in an entry must match the member's signature exactly, or the entry does not
// compile.
const lua::Method kMethods[] = {
    {"Close", w_Close},
    {"WriteByte", Put<uint8_t, &ByteBuffer::WriteByte>},
    {"WriteInt", Put<int32_t, &ByteBuffer::WriteInt>},
    {"WriteShort", Put<int16_t, &ByteBuffer::WriteShort>},
    {"WriteLong", Put<int64_t, &ByteBuffer::WriteLong>},
    {"WriteFloat", Put<float, &ByteBuffer::WriteFloat>},
    {"WriteDouble", Put<double, &ByteBuffer::WriteDouble>},
    {"WriteString", PutText<&ByteBuffer::WriteString>},
    {"WriteBytes", PutText<&ByteBuffer::WriteBytes>},
    {"WriteBuffer", PutText<&ByteBuffer::WriteBuffer>},
    {"ReadByte", Get<uint8_t, &ByteBuffer::ReadByte>},
    {"ReadInt", Get<int32_t, &ByteBuffer::ReadInt>},
    {"ReadShort", Get<int16_t, &ByteBuffer::ReadShort>},
    {"ReadLong", Get<int64_t, &ByteBuffer::ReadLong>},
    {"ReadFloat", Get<float, &ByteBuffer::ReadFloat>},
    {"ReadDouble", Get<double, &ByteBuffer::ReadDouble>},
    {"ReadString", Get<std::string, &ByteBuffer::ReadString>},
    {"ReadBytes", Get<std::string, &ByteBuffer::ReadBytes>},
    {"ReadBuffer", Get<std::string, &ByteBuffer::ReadBuffer>},
    {"ToBytes", w_ToBytes},
    {"Flush", w_Flush},
};
const lua::Method kFunctions[] = {{"New", w_New}};

}  // namespace

void wrap_ByteBuffer(lua_State* L) {
    lua::Class<ByteBuffer>(L, "Sizzlewick.ByteBuffer").Methods(kMethods).Functions(kFunctions).Register();
}

}  // namespace sizzle::bindings
