// The scripts' Uri: Sizzlewick.Uri.New on any text (an address or a clear error), every property
// of a parsed one, its AbsoluteUri parsed again to itself, and the escapes: EscapeDataString
// leaves only unreserved characters and escapes, and UnescapeDataString gives the text back.
#include <cstdio>
#include <cstdlib>
#include <lua.hpp>

#include "fuzz/fuzz_support.h"
#include "lua/runtime.h"

namespace sizzle::bindings {
// The runtime's small kinds (Uri among them), as the full registration binds them.
void wrap_Runtime(lua_State* L);
}  // namespace sizzle::bindings

namespace {

constexpr const char* kCheck = R"(
local U = Sizzlewick.Uri
return function(s)
    local e = U.EscapeDataString(s)
    if e:find("[^A-Za-z0-9%-%._~%%]") then error("an escaped text keeps a reserved byte: " .. e) end
    if U.UnescapeDataString(e) ~= s then error("an escaped text does not unescape to itself") end
    U.UnescapeDataString(s)
    local ok, u = pcall(U.New, s)
    if not ok then
        if not tostring(u):find("invalid address: ", 1, true) then error("an unclear refusal: " .. tostring(u)) end
        return
    end
    local _ = u.Scheme .. u.UserInfo .. u.Host .. u.Port .. u.AbsolutePath .. u.Query .. u.Fragment
    local text = u.AbsoluteUri
    local again, v = pcall(U.New, text)
    if not again then error("the address of a parsed Uri does not parse: " .. text .. ": " .. tostring(v)) end
    if v.AbsoluteUri ~= text then error("the address changes when parsed again: " .. text) end
end
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static lua_State* L = [] {
        engine::World& w = sizzle::fuzz::FuzzWorld();
        lua_State* s = luaL_newstate();
        luaL_openlibs(s);
        sizzle::lua::Attach(s, &w);
        sizzle::bindings::wrap_Runtime(s);
        std::string error;
        if (!sizzle::lua::LoadChunk(s, kCheck, "uri_check", &error) || !sizzle::lua::PCall(s, 0, 1, &error)) {
            std::fprintf(stderr, "uri check: %s\n", error.c_str());
            std::abort();
        }
        lua_setglobal(s, "uri_check");
        // Closed at exit, so the leak check at the end of a run sees the state's memory freed.
        static lua_State* closing = s;
        std::atexit([] {
            sizzle::lua::Detach(closing);
            lua_close(closing);
        });
        return s;
    }();
    lua_getglobal(L, "uri_check");
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    std::string error;
    if (!sizzle::lua::PCall(L, 1, 0, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        __builtin_trap();
    }
    lua_settop(L, 0);
    // The parsed addresses are the collector's; collected here so the leak check sees none.
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
