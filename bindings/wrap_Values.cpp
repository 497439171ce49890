// Value types: Vector2, Vector3 and Color are plain Lua tables ({x=, y=, z=} / {r=, g=, b=, a=})
// with a shared metatable for arithmetic, comparison and printing. C++ values pushed to scripts
// get the same metatable (registry "sizzle.Vector2", "sizzle.Vector3", "sizzle.Color").
#include "lua/binding.h"

namespace sizzle::bindings {
namespace {

// Each class table is at once metatable, method table and the global scripts use, so v:Magnitude()
// and Vector2.New(1, 2) find their functions in one place. Names missing there go on to constants,
// which gives nil for unknown ones. Multiplication takes the number on either side, division only
// on the right. Lerp does not clamp t: from x = 0 to 10 with t = 1.5 gives 15. Color.New(1, 0, 0)
// gets alpha 1, but clear keeps its 0, since 0 counts as true in Lua. The lua delimiter is needed
// because the format strings contain a parenthesis followed by a quote.
constexpr const char kValuesScript[] = R"lua(
local function class(fields)
  local c = {}
  c.__index = c
  c.__name = fields
  return c
end

local V2, V3, C = class("Vector2"), class("Vector3"), class("Color")

local function v2(x, y) return setmetatable({x = x or 0, y = y or 0}, V2) end
local function v3(x, y, z) return setmetatable({x = x or 0, y = y or 0, z = z or 0}, V3) end
local function color(r, g, b, a) return setmetatable({r = r or 0, g = g or 0, b = b or 0, a = a or 1}, C) end

V2.New = function(x, y) return v2(x, y) end
V2.__add = function(a, b) return v2(a.x + b.x, a.y + b.y) end
V2.__sub = function(a, b) return v2(a.x - b.x, a.y - b.y) end
V2.__unm = function(a) return v2(-a.x, -a.y) end
V2.__mul = function(a, b)
  if type(a) == "number" then return v2(a * b.x, a * b.y) end
  return v2(a.x * b, a.y * b)
end
V2.__div = function(a, s) return v2(a.x / s, a.y / s) end
V2.__eq = function(a, b) return a.x == b.x and a.y == b.y end
V2.__tostring = function(a) return string.format("(%.2f, %.2f)", a.x, a.y) end
V2.Magnitude = function(a) return math.sqrt(a.x * a.x + a.y * a.y) end
V2.Distance = function(a, b) return V2.Magnitude(a - b) end
V2.Lerp = function(a, b, t) return v2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t) end
V2.Clone = function(a) return v2(a.x, a.y) end

V3.New = function(x, y, z) return v3(x, y, z) end
V3.__add = function(a, b) return v3(a.x + b.x, a.y + b.y, a.z + b.z) end
V3.__sub = function(a, b) return v3(a.x - b.x, a.y - b.y, a.z - b.z) end
V3.__unm = function(a) return v3(-a.x, -a.y, -a.z) end
V3.__mul = function(a, b)
  if type(a) == "number" then return v3(a * b.x, a * b.y, a * b.z) end
  return v3(a.x * b, a.y * b, a.z * b)
end
V3.__div = function(a, s) return v3(a.x / s, a.y / s, a.z / s) end
V3.__eq = function(a, b) return a.x == b.x and a.y == b.y and a.z == b.z end
V3.__tostring = function(a) return string.format("(%.2f, %.2f, %.2f)", a.x, a.y, a.z) end
V3.Magnitude = function(a) return math.sqrt(a.x * a.x + a.y * a.y + a.z * a.z) end
V3.Distance = function(a, b) return V3.Magnitude(a - b) end
V3.Lerp = function(a, b, t) return v3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t) end
V3.Clone = function(a) return v3(a.x, a.y, a.z) end

C.New = function(r, g, b, a) return color(r, g, b, a) end
C.__eq = function(a, b) return a.r == b.r and a.g == b.g and a.b == b.b and a.a == b.a end
C.__tostring = function(c) return string.format("RGBA(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a) end

-- Named constants are made fresh on each read, so a script changing one changes only its copy.
local function constants(cls, list)
  setmetatable(cls, {__index = function(_, k) local f = list[k]; return f and f() end})
end
constants(V2, {zero = function() return v2(0, 0) end, one = function() return v2(1, 1) end,
               up = function() return v2(0, 1) end, right = function() return v2(1, 0) end})
constants(V3, {zero = function() return v3(0, 0, 0) end, one = function() return v3(1, 1, 1) end,
               up = function() return v3(0, 1, 0) end, right = function() return v3(1, 0, 0) end,
               forward = function() return v3(0, 0, 1) end})
constants(C, {white = function() return color(1, 1, 1, 1) end, black = function() return color(0, 0, 0, 1) end,
              clear = function() return color(0, 0, 0, 0) end, red = function() return color(1, 0, 0, 1) end,
              green = function() return color(0, 1, 0, 1) end, blue = function() return color(0, 0, 1, 1) end})

Vector2, Vector3, Color = V2, V3, C
return V2, V3, C
)lua";

}  // namespace

// Runs the script once for this Lua state and keeps its three tables in the registry, where C++
// finds the metatables even if a script later assigns something else to the global Vector2,
// Vector3 or Color.
void wrap_Values(lua_State* L) {
    int top = lua_gettop(L);
    // The three requested results match the chunk's final return. If loading or running fails, the
    // registry entries are not set here and no error is raised.
    if (lua::LoadChunk(L, kValuesScript, "=values") && lua::PCall(L, 0, 3)) {
        // The results lie in return order with Color on top, and each lua_setfield pops one, so
        // the names run backwards. Another order would store a class under the wrong name.
        lua_setfield(L, LUA_REGISTRYINDEX, "sizzle.Color");
        lua_setfield(L, LUA_REGISTRYINDEX, "sizzle.Vector3");
        lua_setfield(L, LUA_REGISTRYINDEX, "sizzle.Vector2");
    }
    // Brings the stack back to its height on entry, which also discards anything a failed load or
    // call left behind.
    lua_settop(L, top);
}

}  // namespace sizzle::bindings
