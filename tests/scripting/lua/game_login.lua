-- The start of the game from the scripts: Game.OnInitOK, HttpLogin's messaging-app and
-- automatic logins against the devserver, the stored token, the configuration and InitGameMap.
if not GameTest then return {} end
require("game_support")
local S = GameSupport
local cjson = require("cjson")
local T = {}

local function UserId(data)
    return string.format("%d", data.user_id)
end

function T.WXLoginStoresTheTokenFetchesTheConfigurationAndStartsTheGame()
    local pm = S.FakePanels({TikoMain = {"txt_chips", "txt_money", "txt_gold"}})
    local login, facade = S.Login("wx-lua-1")
    local token = GameData.PlayerAuth
    S.ok(token ~= "", "token stored")
    S.eq(token, login.token, "the login's token")
    S.eq(GameTest.ServerUserOfToken(token), UserId(login), "the server knows the token")
    local args = facade.last("InitGameMap")
    S.eq(type(args[1]), "string", "login data as JSON text")
    S.eq(type(cjson.decode(args[2]).refresh.login), "table", "configuration text")
    S.eq(GameTest.RequestCount("user/wx_login"), 1, "one login")
    S.eq(GameTest.RequestCount("configs"), 1, "one configuration fetch")
    S.eq(Game.started, true, "game started")
    S.eq(Game.userId, UserId(login), "user id")
    S.eq(pm.count("TikoMain"), 1, "main panel opened")

    local server = GameTest.ServerBalances(UserId(login))
    S.eq(GameData.Chips, server.chips, "stored chips")
    S.eq(Game.balance.chips, server.chips, "shown chips")
    S.eq(S.Text(pm.objects.TikoMain, "txt_chips"), GameTool.SimplifyNumber(server.chips), "chips on the panel")
end

function T.AutoLoginUsesTheStoredTokenForTheSameAccount()
    local first = S.Login("wx-lua-2")
    Game.LostConnect()
    local facade = GameMapMgrExtension
    S.ok(HttpLogin.AutoLogin(), "automatic login sent")
    S.ok(GameTest.RunUntil(function() return facade.count("InitGameMap") == 2 end), "game started again")
    local again = cjson.decode(facade.last("InitGameMap")[1])
    S.eq(UserId(again), UserId(first), "same account")
    S.eq(GameTest.RequestCount("user/auto_login"), 1, "automatic login")
    S.eq(GameTest.RequestCount("user/wx_login"), 1, "no second messaging-app login")
end

function T.InitOkWithAStoredTokenLogsInWithoutALoadingPanel()
    local first = S.Login("wx-lua-3")
    local token = GameData.PlayerAuth
    -- A fresh start of the scripts on the same data.
    Game, HttpLogin = nil, nil
    package.loaded["Logic.Game"], package.loaded["HttpServer.HttpLogin"] = nil, nil
    local facade = S.FakeFacade()
    S.ok(GameTest.Boot(), "boot")
    S.ok(GameTest.RunUntil(function() return facade.count("InitGameMap") == 1 end), "started from the token")
    S.eq(GameData.PlayerAuth, token, "token kept")
    S.eq(UserId(cjson.decode(facade.last("InitGameMap")[1])), UserId(first), "same account")
end

function T.InitOkCompletesTheLoadingBarWithItsLoginState()
    local panel = S.FakeLoadPanel()
    GameData.PlayerAuth = "some-token"
    S.ok(GameTest.Boot(), "boot")
    S.eq(panel.count("ChangeProgress"), 1, "bar moved")
    local args = panel.last("ChangeProgress")
    S.eq(args[2], 1, "to the end")
    S.eq(args[4], true, "then the login state")
    GameTest.Run(0.5)
    S.eq(GameTest.RequestCount("user/auto_login"), 0, "the loading panel starts the login, not the scripts")
end

function T.LoginFailuresOfferTheLoginButtonAgain()
    local panel = S.FakeLoadPanel()
    S.FakeFacade()
    S.ok(GameTest.Boot(), "boot")
    S.eq(HttpLogin.WXLogin(""), false, "no code")
    S.eq(HttpLogin.WXLogin(nil), false, "no code at all")
    GameData.PlayerAuth = ""
    S.eq(HttpLogin.AutoLogin(), false, "no token")
    S.eq(panel.count("LoginFailed"), 3, "login button offered again")
    GameTest.Run(0.2)
    S.eq(GameTest.RequestCount("user/wx_login") + GameTest.RequestCount("user/auto_login"), 0, "nothing sent")
end

function T.AServerRefusalDuringLoginEndsInThePromptAndAllowsARetry()
    local facade = S.FakeFacade()
    S.ok(GameTest.Boot(), "boot")
    GameTest.SetFault("maintenance", 1, "user/wx_login")
    S.ok(HttpLogin.WXLogin("wx-lua-4"), "sent")
    S.ok(HttpLogin.WXLogin("wx-lua-4") == false, "a second login while one is on its way is ignored")
    S.ok(GameTest.RunUntil(function() return GameTest.LostConnectCount() == 1 end), "prompt")
    S.eq(facade.count("InitGameMap"), 0, "not started")
    S.eq(HttpLogin.busy, false, "Game.LostConnect ended the login")
    S.ok(HttpLogin.WXLogin("wx-lua-4"), "retry sent")
    S.ok(GameTest.RunUntil(function() return facade.count("InitGameMap") == 1 end), "started on retry")
    S.eq(GameTest.RequestCount("user/wx_login"), 2, "two logins reached the server")
end

function T.AStaleTokenIsDroppedByTheClient()
    local facade = S.FakeFacade()
    GameData.PlayerAuth = "stale-token"
    S.ok(GameTest.Boot(), "boot")
    S.ok(GameTest.RunUntil(function() return GameTest.LostConnectCount() == 1 end), "prompt")
    S.eq(GameData.PlayerAuth, "", "token cleared")
    S.eq(facade.count("InitGameMap"), 0, "not started")
end

function T.WithoutTheGameFacadeTheLoginStopsWithALogLine()
    S.ok(GameTest.Boot(), "boot")
    GameMapMgrExtension = nil
    S.ok(HttpLogin.WXLogin("wx-lua-5"), "sent")
    S.ok(GameTest.RunUntil(function() return GameTest.RequestCount("configs") == 1 and not HttpLogin.busy end), "done")
    S.ok(GameTest.LogHas("GameMapMgrExtension.InitGameMap 不可用"), "logged")
    S.eq(Game.started, false, "not started")
    S.ok(GameData.PlayerAuth ~= "", "the login itself stands")
end

return T
