-- The calls the system makes into the scripts, made the way the system makes them (named calls
-- through the script host): Game's functions, the panels they open and the panels' own calls.
if not GameTest then return {} end
require("game_support")
local S = GameSupport
local T = {}

local function Booted()
    local facade = S.FakeFacade()
    local pm = S.FakePanels({TikoMain = {"txt_auto_server", "btn_cache_ad"}})
    S.ok(GameTest.Boot(), "boot")
    return facade, pm
end

function T.EveryFunctionTheGameCallsIsDefined()
    Booted()
    local missing = Why.MissingFunctions()
    S.eq(#missing, 0, "missing: " .. table.concat(missing, ", "))
    S.eq(KMain.started, false, "KMain waits for its controller")
end

function T.SyncMessagesUpdateTheScriptsState()
    Booted()
    GameTest.CallMethod("Game", "SyncPlayerData",
        '{"user_id": 100007, "login_days": 2, "game_info": {"level": 3}, "balance": {"chips": 5, "money": 1.5, "bring_coins": 2}}')
    S.eq(Game.userId, "100007", "user")
    S.eq(Game.loginDays, 2, "login days")
    S.eq(Game.player.level, 3, "game state")
    S.eq(Game.serverBalance.gold, 2, "balance of the message")

    GameData.Chips = 40
    GameTest.CallMethod("Game", "SyncBalanceData", '{"balance": {"chips": 40, "money": 0, "bring_coins": 0}}')
    S.eq(Game.serverBalance.chips, 40, "balance message")
    S.eq(Game.balance.chips, 40, "balances re-read")

    GameTest.CallMethod("Game", "PropClientCache", '{"decorate_status": [1, 0, 2]}')
    S.eq(Game.propCache[3], 2, "decoration cache")
    GameTest.CallMethod("Game", "SyncCachedServerTime", 1767254400)
    S.eq(Game.cachedServerTime, 1767254400, "frozen server time")
end

function T.BrokenSyncMessagesChangeNothing()
    Booted()
    GameTest.CallMethod("Game", "SyncPlayerData", '{"game_info": {"level": 4}}')
    GameTest.CallMethod("Game", "PropClientCache", '{"decorate_status": [1]}')
    local broken = {'{"game_info": {"level": 9}', "not json", "5", '"text"', "", "[1, 2"}
    for _, text in ipairs(broken) do
        GameTest.CallMethod("Game", "SyncPlayerData", text)
        GameTest.CallMethod("Game", "SyncBalanceData", text)
        GameTest.CallMethod("Game", "PropClientCache", text)
    end
    GameTest.CallMethod("Game", "PropClientCache", '{"decorate_status": "many"}')
    GameTest.CallMethod("Game", "SyncPlayerData")
    S.eq(Game.player.level, 4, "game state kept")
    S.eq(#Game.propCache, 1, "decoration cache kept")
    S.ok(GameTest.LogCount("同步数据解析失败") >= #broken, "each logged")
    S.ok(not GameTest.LogHas("Lua error"), "no script error")
end

function T.SpecialCustomersOpenTheirPanels()
    local facade, pm = Booted()
    local cases = {
        {1, "TikoSpecialCharacterWine"}, {2, "TikoSpecialCharacterRichMan"}, {3, "TikoSpecialCharacterHappyLion"},
    }
    for _, c in ipairs(cases) do
        GameTest.CallMethod("Game", "OpenSpecialCustomerUI", c[1], true)
        S.eq(pm.count(c[2]), 1, c[2] .. " created")
        local panel = _G[c[2] .. "Panel"]
        S.eq(panel.isOpen, true, c[2] .. " open")
        S.eq(panel.isAuto, true, "auto flag")
        S.ok(panel.gameObject == pm.objects[c[2]], "Awake got the panel object")
        panel.OnClick(GameObject.New("btn_watch"))
        S.eq(facade.last("RequestUseADProps")[1], c[1], "reward asked for role " .. c[1])
        -- The facade closes the panel once the reward is confirmed; the character then leaves.
        GameTest.CallMethod(c[2] .. "Panel", "CloseUI")
        S.eq(panel.isOpen, false, "closed")
    end
    S.eq(facade.count("SpecialRoleLeave"), 3, "each character sent away")
    GameTest.CallMethod("TikoSpecialCharacterWinePanel", "CloseUI")
    S.eq(facade.count("SpecialRoleLeave"), 3, "a closed panel sends no one away")

    GameTest.CallMethod("Game", "OpenSpecialCustomerUI", 1, false)
    S.eq(pm.count("TikoSpecialCharacterWine"), 1, "an existing panel is shown again")
    S.eq(TikoSpecialCharacterWinePanel.isOpen, true, "shown")
    GameTest.CallMethod("Game", "OpenSpecialCustomerUI", 4, false)
    S.eq(#pm.created, 3, "no panel for an unknown role")
end

function T.CleanTablePanelCleansTheTableItWasOpenedFor()
    local facade, pm = Booted()
    GameTest.CallMethod("Game", "OpenCleanTableUI", 4)
    S.eq(pm.count("TikoCleanTable"), 1, "panel created")
    TikoCleanTablePanel.OnClick(GameObject.New("btn_watch"))
    S.eq(facade.last("RequestCleanTable")[1], 4, "table 4")
    S.eq(TikoCleanTablePanel.isOpen, false, "closed after the request")
    TikoCleanTablePanel.Watch()
    S.eq(facade.count("RequestCleanTable"), 1, "no table once closed")
    GameTest.CallMethod("Game", "OpenCleanTableUI", "four")
    S.eq(pm.count("TikoCleanTable"), 1, "a table id must be a number")
end

function T.MainPanelOffersFailedRewardsAgain()
    local facade, pm = Booted()
    GameTest.CallMethod("TikoMainPanel", "OpenCacheADBtn", 1004)
    GameTest.CallMethod("TikoMainPanel", "OpenCacheADBtn", 1004)
    GameTest.CallMethod("TikoMainPanel", "OpenCacheADBtn", 1016)
    GameTest.CallMethod("TikoMainPanel", "OpenCacheADBtn", 2001)
    S.eq(#TikoMainPanel.cachedAds, 2, "two rewards offered again")
    Game.OpenPanel("TikoMain")
    local btn = pm.objects.TikoMain.transform:Find("btn_cache_ad").gameObject
    S.eq(btn.activeSelf, true, "retry button shown")
    TikoMainPanel.OnClick(btn)
    S.eq(facade.last("RequestUseADProps")[1], 1004, "first retry")
    TikoMainPanel.OnClick(btn)
    local ad = facade.last("PlayRewardAD")
    S.eq(ad[1], 1016, "second retry")
    S.eq(type(ad[3]), "function", "with its reward function")
    S.eq(btn.activeSelf, false, "nothing left to retry")
end

function T.LuckyRedPacketOpensOnceAndPlaysItsAdvert()
    local facade, pm = Booted()
    GameTest.CallMethod("TikoLuckyHongBaoPanel", "OpenUI")
    GameTest.CallMethod("TikoLuckyHongBaoPanel", "OpenUI")
    S.eq(pm.count("TikoLuckyHongBao"), 1, "made once")
    S.eq(TikoLuckyHongBaoPanel.isOpen, true, "open")
    TikoLuckyHongBaoPanel.OnClick(GameObject.New("btn_watch"))
    S.eq(facade.last("PlayRewardAD")[1], 1013, "lucky red-packet advert")
    S.eq(TikoLuckyHongBaoPanel.isOpen, false, "closed")
end

function T.LostConnectHidesThePlayPanels()
    local facade, pm = Booted()
    GameTest.CallMethod("Game", "OpenSpecialCustomerUI", 2, false)
    GameTest.CallMethod("Game", "OpenCleanTableUI", 1)
    Game.started = true
    GameTest.CallMethod("Game", "LostConnect")
    S.eq(TikoSpecialCharacterRichManPanel.isOpen, false, "special panel hidden")
    S.eq(TikoCleanTablePanel.isOpen, false, "cleaning panel hidden")
    S.eq(facade.count("SpecialRoleLeave"), 0, "the map is cleaned anyway: no one sent away")
    S.eq(Game.started, false, "not playing")
end

function T.WithoutAPanelManagerPanelsDoNotOpen()
    S.FakeFacade()
    S.ok(GameTest.Boot(), "boot")
    LuaHelper = nil
    GameTest.CallMethod("Game", "OpenSpecialCustomerUI", 1, false)
    S.ok(GameTest.LogHas("没有界面管理器"), "logged")
    S.eq(TikoSpecialCharacterWinePanel.isOpen, false, "not open")
end

function T.KMainShowsTheAutomaticServiceTime()
    Booted()
    Game.OpenPanel("TikoMain")
    -- The service ends at a time of the server's clock, which the client keeps beside its own.
    local mgr = HttpAPIManager.Instance
    S.ok(mgr ~= nil, "the game server client")
    mgr:SetServerTime(GameTool.GetTimestamp() + 5000)
    GameData.AutoServerEndTime = mgr:GetServerTime() + 90
    GameTest.CallMethod("KMain", "Start")
    for _ = 1, 70 do GameTest.CallMethod("KMain", "Update"); GameTest.Frame() end
    S.eq(KMain.frames, 70, "frames")
    S.ok(TikoMainPanel.autoServerLeft > 0 and TikoMainPanel.autoServerLeft <= 90, "time left")
    local text = S.Text(TikoMainPanel.gameObject, "txt_auto_server")
    S.ok(text == "01:29" or text == "01:30", "shown as " .. tostring(text))
end

return T
