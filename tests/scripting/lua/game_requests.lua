-- Requests made by scripts against the devserver: HttpModule.APIRequest with its own completion
-- function, and HttpAPIManager:CreateRequest with the client's envelope handling and error policy.
if not GameTest then return {} end
require("game_support")
local S = GameSupport
local cjson = require("cjson")
local T = {}

local function Mgr()
    local mgr = HttpAPIManager.Instance
    S.ok(mgr ~= nil, "client exists")
    return mgr
end

-- Sends `req` and waits for its success or failure function; the outcome.
local function Await(req, timeout)
    local out = {}
    req:AddSuccessedHandler(function(data, text) out.done, out.data, out.text = true, data, text end)
    req:AddFailedHandler(function(code, text) out.done, out.code, out.text = true, code, text end)
    req:Send(timeout or 10)
    GameTest.RunUntil(function() return out.done end)
    return out
end

-- A messaging-app login made directly, the token stored; the login data.
local function Login(code)
    local req = Mgr():CreateRequest("user/wx_login", "post"):SetUseAuth(false):AddParam("code", code)
    local out = Await(req)
    S.ok(out.data and out.data.token, "logged in")
    GameData.PlayerAuth = out.data.token
    return out.data
end

function T.ScriptMadeRequestGetsTheRawAnswer()
    local got
    local req = HttpModule.APIRequest.New("configs", "get", function(api, status, text, r)
        got = {api = api, status = status, text = text, request = r}
    end)
    req:AddDefaultParam()
    req:Send(10)
    S.ok(GameTest.RunUntil(function() return got ~= nil end), "completion called")
    S.eq(got.api, "configs", "api")
    S.eq(got.status, 200, "status")
    S.ok(got.request == req, "the same request")
    local envelope = cjson.decode(got.text)
    S.eq(envelope.code, 0, "signed and accepted")
    S.eq(type(envelope.data.refresh.login), "table", "configuration")
end

function T.ScriptMadeRequestReportsTheLastFailedAttemptOnce()
    GameTest.SetFault("status500", 2, "configs")
    local calls, status = 0, nil
    local req = HttpModule.APIRequest.New("configs", "get", function(_, s) calls = calls + 1; status = s end)
    req:SetRetryTime(1)
    req:Send(5)
    S.ok(GameTest.RunUntil(function() return calls > 0 end), "completion called")
    GameTest.Run(0.5)
    S.eq(calls, 1, "one completion")
    S.eq(status, 500, "status")
    S.eq(GameTest.RequestCount("configs"), 2, "two attempts")
end

function T.CreateRequestHandsDataAsTableAndExactText()
    local out = Await(Mgr():CreateRequest("configs", "get"))
    S.ok(out.data, "success")
    S.eq(string.sub(out.text, 1, 11), '{"refresh":', "members in the server's order")
    S.eq(cjson.decode(out.text).refresh.login[1], out.data.refresh.login[1], "the same data")
    S.ok(GameTest.LogHas(">>>>>请求完成"), "the client's answer log")
end

function T.ServerRefusalReachesTheFailureFunctionWithTheEnvelope()
    Login("lua-req-1")
    local req = Mgr():CreateRequest("game/collect", "post"):AddParam("collect_info", "not a list")
    local out = Await(req)
    S.eq(out.data, nil, "no success")
    S.eq(out.code, 1001, "code")
    S.eq(cjson.decode(out.text).code, 1001, "envelope text")
    S.eq(GameTest.LostConnectCount(), 0, "no prompt")
end

function T.InvalidTokenShowsThePromptAndSkipsTheFailureFunction()
    S.ok(GameTest.Boot(), "boot")
    GameData.PlayerAuth = "stale-token"
    local req = Mgr():CreateRequest("game/collect", "post"):AddParam("collect_info", "[]")
    local out = {}
    req:AddFailedHandler(function() out.failed = true end)
    req:Send(10)
    S.ok(GameTest.RunUntil(function() return GameTest.LostConnectCount() > 0 end), "prompt shown")
    GameTest.Run(0.2)
    S.eq(out.failed, nil, "failure function not called")
    S.eq(GameData.PlayerAuth, "", "token cleared")
end

function T.RetriesFollowSetRetryTime()
    GameTest.SetFault("status500", 2, "configs")
    local out = Await(Mgr():CreateRequest("configs", "get"):SetUseAuth(false))
    S.ok(out.data, "third attempt answered")
    S.eq(GameTest.RequestCount("configs"), 3, "attempts")

    GameTest.SetFault("status500", 1, "configs")
    out = Await(Mgr():CreateRequest("configs", "get"):SetRetryTime(0))
    S.eq(out.code, 1000, "the failed attempt is reported")
    S.eq(GameTest.RequestCount("configs"), 4, "no retry")
    S.eq(GameTest.LostConnectCount(), 1, "an answer that is not JSON prompts")
end

function T.EndpointOperationsWriteTheServersBalances()
    S.ok(GameTest.Boot(), "boot")
    local login = Login("lua-req-2")
    local req = Mgr():SyncCustomerCache("[]")
    local done = false
    req:AddSuccessedHandler(function() done = true end)
    S.ok(GameTest.RunUntil(function() return done end), "collect answered")
    local server = GameTest.ServerBalances(string.format("%d", login.user_id))
    S.eq(Game.balance.chips, server.chips, "chips shown")
    S.eq(Game.balance.gold, server.gold, "gold shown")
end

function T.ExecHandlersRunTheScriptFunctions()
    local req = HttpModule.APIRequest.New("configs", "get")
    local got = {}
    req:AddSuccessedHandler(function(data, text) got.data, got.text = data, text end)
    req:AddSuccessedHandlerObject(function(obj) got.obj = obj end)
    req:AddFailedHandler(function(code, text) got.code, got.failText = code, text end)
    req:ExecSuccessHandler({items = {1, 2}})
    req:ExecSuccessHandlerObject({kind = "bill"})
    req:ExecFailedHandler(1202, "not enough chips")
    S.eq(got.data.items[2], 2, "data")
    S.eq(got.text, '{"items":[1,2]}', "data text")
    S.eq(got.obj.kind, "bill", "object")
    S.eq(got.code, 1202, "code")
    S.eq(got.failText, "not enough chips", "text")
    req:ExecSuccessHandler({name = "\255broken"})
    S.eq(got.data.name, "\255broken", "bytes handed on as they are")
    S.ok(JsonCheck.IsJson(got.text), "text of data that is not UTF-8 is still JSON: " .. got.text)
end

function T.RequestArgumentsAreChecked()
    local req = HttpModule.APIRequest.New("configs", "get")
    S.ok(req:AddParam("order", 7) == req, "whole numbers are parameters")
    S.raises(function() req:AddParam("revenue", 0.25) end, "whole 32-bit integer")
    S.raises(function() req:AddParam("big", 2 ^ 40) end, "integer")
    S.raises(function() req:AddSuccessedHandler("not a function") end, "function")
    S.raises(function() Mgr():RequestMessageSuccess("{not json") end, "not a JSON text")
end

return T
