-- Helpers of the game script tests (loaded with require("game_support"); it holds no tests of
-- its own). Sets the global GameSupport:
--   eq(actual, expected [, what]), ok(cond [, what]), raises(fn, pattern)
--   Recorder(names)       a table of functions that record their calls: r.calls[name] = {{args}, ...}
--   FakeFacade()          GameMapMgrExtension as a recorder of every operation the scripts use
--   FakePanels(children)  LuaHelper.GetPanelManager() giving a panel manager that makes the panel
--                         object (with the listed child objects, Text ones for "txt_" names),
--                         calls its module's Awake and then the creation function
--   FakeLoadPanel()       KPanel.StaticUI.LoadPanel as a recorder
--   Login(code)           a messaging-app login through HttpLogin up to InitGameMap; the login data
if not GameTest then return {} end
local cjson = require("cjson")

GameSupport = {}
local S = GameSupport

function S.eq(actual, expected, what)
    if actual ~= expected then
        error(string.format("%s: expected %s, got %s", what or "value", tostring(expected), tostring(actual)), 2)
    end
end

function S.ok(cond, what)
    if not cond then error((what or "condition") .. " does not hold", 2) end
end

function S.raises(fn, pattern)
    local ok, err = pcall(fn)
    if ok then error("expected an error matching '" .. pattern .. "'", 2) end
    if not string.find(tostring(err), pattern, 1, true) then
        error("error '" .. tostring(err) .. "' does not mention '" .. pattern .. "'", 2)
    end
end

function S.Recorder(names)
    local r = {calls = {}}
    for _, name in ipairs(names) do
        r.calls[name] = {}
        r[name] = function(...) table.insert(r.calls[name], {...}) end
    end
    function r.count(name) return #r.calls[name] end
    function r.last(name) return r.calls[name][#r.calls[name]] end
    return r
end

function S.FakeFacade()
    local r = S.Recorder({
        "InitGameMap", "RequestUseADProps", "SpecialRoleLeave", "RequestCleanTable", "PlayRewardAD",
        "RequestAdCustomer", "BeginAutoServer", "BeginDoubleReward", "RequestIncom", "ShowInvite",
        "PlayFlyBalance",
    })
    GameMapMgrExtension = r
    return r
end

function S.FakeLoadPanel()
    local r = S.Recorder({"ChangeProgress", "LoginFailed", "CloseLoadPanel"})
    r.instance = r  -- a panel is in the scene
    KPanel = {StaticUI = {LoadPanel = r}}
    return r
end

function S.FakePanels(children)
    local pm = {created = {}, objects = {}}
    function pm:CreatePanel(name, fn)
        table.insert(self.created, name)
        local panel = GameObject.New(name .. "Panel")
        for _, child in ipairs((children or {})[name] or {}) do
            local go = GameObject.New(child, panel.transform)
            if string.sub(child, 1, 4) == "txt_" then go:AddComponent("Text") end
        end
        self.objects[name] = panel
        local module = rawget(_G, name .. "Panel")
        if module and module.Awake then module.Awake(panel) end
        if fn then fn(panel) end
    end
    function pm.count(name)
        local n = 0
        for _, c in ipairs(pm.created) do if c == name then n = n + 1 end end
        return n
    end
    LuaHelper = {GetPanelManager = function() return pm end}
    return pm
end

function S.Text(panel, child)
    local t = panel.transform:Find(child)
    return t and t.gameObject:GetComponent("Text").text
end

-- Boots the scripts (once per world) and logs in with `code`; the facade recorder and the
-- login data decoded from the text handed to InitGameMap.
function S.Login(code, facade)
    facade = facade or S.FakeFacade()
    if not Game then S.ok(GameTest.Boot(), "boot") end
    local before = facade.count("InitGameMap")
    S.ok(HttpLogin.WXLogin(code), "login sent")
    S.ok(GameTest.RunUntil(function() return facade.count("InitGameMap") > before end), "InitGameMap reached")
    return cjson.decode(facade.last("InitGameMap")[1]), facade
end

return {}
