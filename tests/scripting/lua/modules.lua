-- The C modules and libraries the host opens.
local T = {}

function T.cjson_round_trip_and_null()
  local cjson = require "cjson"
  local t = cjson.decode('{"a":[1,2,null],"b":"x"}')
  assert(t.a[2] == 2 and t.a[3] == cjson.null and t.b == "x")
  assert(cjson.decode(cjson.encode({n = 5})).n == 5)
  assert(not pcall(cjson.decode, "{broken"), "cjson raises on broken text")
end

function T.cjson_safe_answers_nil_on_broken_text()
  local safe = require "cjson.safe"
  local v, err = safe.decode("{broken")
  assert(v == nil and type(err) == "string")
  assert(safe.decode("[1]")[1] == 1)
  assert(package.loaded["cjson.safe"] == safe)
end

function T.lpeg_matches()
  local lpeg = require "lpeg"
  local digits = lpeg.C(lpeg.R("09") ^ 1)
  assert(digits:match("123abc") == "123")
  assert(lpeg.match(lpeg.P("x"), "y") == nil)
end

function T.socket_core_and_bit()
  local core = require "socket.core"
  assert(type(core.gettime) == "function" and core.gettime() > 0)
  assert(bit.band(0xff, 0x0f) == 0x0f and bit.lshift(1, 4) == 16)
  assert(require("bit") == bit)
end

function T.require_finds_only_known_scripts()
  local ok, err = pcall(require, "no.such.module")
  assert(not ok and tostring(err):find("no script 'no.such.module'", 1, true), tostring(err))
  assert(package.cpath == "", "no C modules from folders")
end

return T
