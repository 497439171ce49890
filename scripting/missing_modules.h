// The Lua C modules of the original module set that this build does not carry: the two
// protocol-buffer modules and sproto. Each name is preloaded with a loader that raises a clear
// error, so `require` says what is missing instead of listing every path it searched.
#pragma once

struct lua_State;

namespace sizzle {

// The module names that answer "module '<name>' is not available in this build".
inline constexpr const char* kModulesNotInThisBuild[] = {"pb", "protobuf.c", "sproto.core"};

// Puts the loaders into package.preload (a name already there is left alone).
void PreloadMissingModules(lua_State* L);

}  // namespace sizzle
