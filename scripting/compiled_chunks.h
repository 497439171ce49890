// Compiled script chunks shared by every Lua state of the process. Many clients in one process
// load the same script texts: each text is compiled once, and every later load of the same text
// under the same chunk name loads the compiled bytes instead of parsing again. The bytes are the
// interpreter's own dump of the function compiled from that text (debug information kept), so
// the loaded function, its line numbers and its error messages are those of the text.
#pragma once
#include <string>
#include <string_view>

struct lua_State;

namespace sizzle {

// Pushes the function of the chunk `text` named `chunkName` ("@Logic/Game.lua"), as
// luaL_loadbufferx in text mode does: a binary chunk is refused; on a syntax error (or any other
// refusal) nothing is pushed, `error` gets the interpreter's message and the result is false.
// Logs nothing.
bool LoadSharedChunk(lua_State* L, std::string_view text, const std::string& chunkName, std::string* error);

// How many distinct chunks the process has compiled and kept.
size_t SharedChunkCount();

}  // namespace sizzle
