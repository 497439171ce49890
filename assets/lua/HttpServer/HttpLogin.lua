-- HttpLogin: the login to the game server and the start of the game.
--
--   HttpLogin.WXLogin(code)  a messaging-app login code from the SDK: "user/wx_login"
--   HttpLogin.AutoLogin()    the stored login token: "user/auto_login"
--
-- Both go through HttpAPIManager:CreateRequest, so the client's envelope handling and error
-- policy apply. A successful login stores the token (GameData.PlayerAuth) and the balances,
-- fetches "configs" and then starts the restaurant with
-- GameMapMgrExtension.InitGameMap(login data text, configuration text). A failure that reaches
-- the scripts turns the loading panel back to its login button (LoadPanel.LoginFailed); the
-- failures the client handles itself end in the lost-connection prompt, which calls
-- Game.LostConnect and so HttpLogin.Reset.
local F = require("Common.Functions")

HttpLogin = HttpLogin or {}
local H = HttpLogin

H.busy = H.busy or false  -- a login or the configuration request is on its way
H.loginData = H.loginData  -- the last login's data (table) and its exact JSON text
H.loginText = H.loginText
H.configText = H.configText

function H.Reset()
    H.busy = false
end

local function LoadPanel()
    return F.Class("KPanel.StaticUI.LoadPanel")
end

-- The login did not happen: the token is dropped and the login button offered again.
local function Fail(text)
    H.busy = false
    F.LogError("登录失败: " .. text)
    local panel = LoadPanel()
    if panel and panel.LoginFailed then
        panel.LoginFailed(text)
    else
        GameData.PlayerAuth = ""
    end
end

local function AddLoginParams(req, mgr)
    req:AddParam("timezone", mgr.TimeZone)
    req:AddParam("language", mgr.Language)
    req:AddParam("device_info", mgr:GetDeviceInfo())
end

local function StartGame()
    H.busy = false
    if not F.Facade("InitGameMap", H.loginText, H.configText) then return end
    if Game and Game.OnGameStart then Game.OnGameStart(H.loginData, H.configText) end
end

local function FetchConfigs(mgr)
    local req = mgr:CreateRequest("configs", "get")
    req:AddSuccessedHandler(function(_, text)
        H.configText = text
        StartGame()
    end)
    req:AddFailedHandler(function(code)
        Fail("获取配置失败(" .. tostring(code) .. ")")
    end)
    req:Send(10)
end

local function OnLogin(mgr, data, text)
    local token = type(data) == "table" and data.token or nil
    if type(token) ~= "string" or token == "" then
        Fail("登录返回数据错误")
        return
    end
    GameData.PlayerAuth = token
    mgr.HttpState = 2
    H.loginData, H.loginText = data, text
    local balance = data.balance
    if type(balance) == "table" then
        GameData.Chips = F.Number(balance, "chips")
        GameData.Money = F.Number(balance, "money")
        GameData.Gold = F.Number(balance, "bring_coins")
    end
    FetchConfigs(mgr)
end

local function Login(path, params, useAuth)
    if H.busy then
        F.Log("登录进行中, 忽略 " .. path)
        return false
    end
    local mgr = F.Http()
    if not mgr then
        Fail("服务器连接未就绪")
        return false
    end
    H.busy = true
    local req = mgr:CreateRequest(path, "post")
    req:SetUseAuth(useAuth)
    for _, p in ipairs(params) do req:AddParam(p[1], p[2]) end
    AddLoginParams(req, mgr)
    req:AddSuccessedHandler(function(data, text) OnLogin(mgr, data, text) end)
    req:AddFailedHandler(function(code)
        Fail("登录失败(" .. tostring(code) .. ")")
    end)
    req:Send(10)
    return true
end

function H.WXLogin(code)
    if type(code) ~= "string" or code == "" then
        Fail("微信授权失败")
        return false
    end
    return Login("user/wx_login", {{"code", code}}, false)
end

function H.AutoLogin()
    if GameData.PlayerAuth == "" then
        Fail("登录已失效, 请重新登录")
        return false
    end
    return Login("user/auto_login", {}, true)
end

return H
