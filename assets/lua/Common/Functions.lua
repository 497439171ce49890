-- Small helpers every script shares: log lines through the game's log gate, bound classes looked
-- up by dotted name (absent ones give nil instead of an error), safe JSON decoding and calls
-- into the game facade.
local cjson = require("cjson.safe")

Functions = Functions or {}
local F = Functions

function F.Log(text)
    if Debuger then Debuger.Log(">>>>>" .. tostring(text)) end
end

function F.LogError(text)
    if Debuger then Debuger.LogError(">>>>>" .. tostring(text)) end
end

-- The value at a dotted global name ("KPanel.StaticUI.LoadPanel"), or nil when any part of the
-- path is missing. Bound class tables answer nil for members they do not have.
function F.Class(dotted)
    local t = _G
    for part in string.gmatch(dotted, "[^%.]+") do
        if type(t) ~= "table" then return nil end
        t = rawget(t, part) or t[part]
        if t == nil then return nil end
    end
    return t
end

-- A JSON text as a table; nil and the reason when the text is not a JSON object or array.
function F.Decode(text)
    if type(text) ~= "string" then return nil, "not a text" end
    local value, err = cjson.decode(text)
    if type(value) ~= "table" then return nil, err or "not a JSON object or array" end
    return value
end

-- A number member of a decoded table (0 for anything else, cjson.null included).
function F.Number(t, key)
    local v = type(t) == "table" and t[key] or nil
    return type(v) == "number" and v or 0
end

-- Whether an engine object handle still has its object.
function F.Alive(obj)
    return obj ~= nil and not IsNull(obj)
end

-- Calls `fn` protected; a failure is logged with `what` and reported as false.
function F.Try(what, fn, ...)
    local ok, err = pcall(fn, ...)
    if not ok then F.LogError(what .. ": " .. tostring(err)) end
    return ok
end

-- Runs GameMapMgrExtension.op(...); false (logged) while the facade or the operation is missing.
function F.Facade(op, ...)
    local facade = F.Class("GameMapMgrExtension")
    local fn = facade and facade[op]
    if type(fn) ~= "function" then
        F.LogError("GameMapMgrExtension." .. op .. " 不可用")
        return false
    end
    return F.Try("GameMapMgrExtension." .. op, fn, ...)
end

-- The game server client, or nil before it exists.
function F.Http()
    local cls = F.Class("HttpAPIManager")
    return cls and cls.Instance
end

return F
