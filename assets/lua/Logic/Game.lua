-- Game: the script side of the game. The system calls these functions by name:
--   RefreshBalance()             a balance was stored: re-read all three into Game.balance
--   PropClientCache(text)        the client's decoration cache was stored
--   SyncPlayerData(text)         a server message with game state was merged (the customer
--                                cache is stored then)
--   SyncBalanceData(text)        a server message without game state
--   SyncCachedServerTime(t)      the app went to the background at server time t (the customer
--                                cache is stored then)
--   OpenSpecialCustomerUI(id, auto)  a special character was tapped: its panel opens
--   OpenCleanTableUI(tableId)    a table's clean button: the cleaning panel opens
--   LostConnect()                the connection is lost (the map is cleaned right after)
--   OnInitOK()                   the scripts are loaded: the loading bar completes and the
--                                login screen follows
-- and the shop's purchase, which a player's tap asks for:
--   BuyUpgrade(kind, id, done)   the next level of a dish ("menu"), a chef ("cook") or a
--                                decoration ("decorate", the tables among them)
-- The boot runs this file with DoFile; running it again keeps the state it has.
local F = require("Common.Functions")
require("Common.PanelBase")
require("HttpServer.HttpLogin")
require("View.TikoMainPanel")
require("View.TikoSpecialCharacterWinePanel")
require("View.TikoSpecialCharacterRichManPanel")
require("View.TikoSpecialCharacterHappyLionPanel")
require("View.TikoLuckyHongBaoPanel")
require("View.TikoCleanTablePanel")

Game = Game or {}

Game.balance = Game.balance or {chips = 0, money = 0, gold = 0}  -- as last read from GameData
Game.serverBalance = Game.serverBalance  -- the last "balance" a message carried
Game.player = Game.player  -- "game_info" of the last synced message
Game.userId = Game.userId
Game.loginDays = Game.loginDays
Game.wechat = Game.wechat
Game.propCache = Game.propCache  -- decorate_status of the client's decoration cache
Game.cachedServerTime = Game.cachedServerTime or 0
Game.initialized = Game.initialized or false
Game.started = Game.started or false  -- the restaurant runs

-- The panel of each special character, by role id.
Game.SPECIAL_PANELS = {
    [1] = "TikoSpecialCharacterWine",
    [2] = "TikoSpecialCharacterRichMan",
    [3] = "TikoSpecialCharacterHappyLion",
}
Game.CLEAN_TABLE_PANEL = "TikoCleanTable"
-- Panels that only live while the game plays; a lost connection hides them.
Game.TRANSIENT_PANELS = {
    "TikoSpecialCharacterWinePanel",
    "TikoSpecialCharacterRichManPanel",
    "TikoSpecialCharacterHappyLionPanel",
    "TikoLuckyHongBaoPanel",
    "TikoCleanTablePanel",
}

local function MainPanel()
    return rawget(_G, "TikoMainPanel")
end

function Game.RefreshBalance()
    local b = Game.balance
    b.chips, b.money, b.gold = GameData.Chips, GameData.Money, GameData.Gold
    local panel = MainPanel()
    if panel and panel.ShowBalance then panel.ShowBalance(b) end
end

function Game.PropClientCache(text)
    local cache, err = F.Decode(text)
    if not cache or type(cache.decorate_status) ~= "table" then
        F.LogError("装饰缓存数据错误: " .. tostring(err or text))
        return
    end
    Game.propCache = cache.decorate_status
end

-- The members every server message may carry.
local function TakeMessage(msg)
    local id = msg.user_id
    if type(id) == "number" then
        Game.userId = string.format("%d", id)
    elseif type(id) == "string" then
        Game.userId = id
    end
    if type(msg.login_days) == "number" then Game.loginDays = msg.login_days end
    if type(msg.wechat_info) == "table" then Game.wechat = msg.wechat_info end
    if type(msg.balance) == "table" then
        Game.serverBalance = {
            chips = F.Number(msg.balance, "chips"),
            money = F.Number(msg.balance, "money"),
            gold = F.Number(msg.balance, "bring_coins"),
        }
    end
end

-- Stores the synced state's local customer cache (GameData.CustomerCacheData), which the synced
-- state reads back when it is made: the customers already on the map are known after a restart.
function Game.StoreCustomerCache()
    local facade = F.Class("GameMapMgrExtension")
    local get = facade and facade.GetCustomerCache
    if type(get) ~= "function" then return end
    local text = get()
    if type(text) ~= "string" or text == "" then return end
    F.Try("GameData.CustomerCacheData", function() GameData.CustomerCacheData = text end)
end

function Game.SyncPlayerData(text)
    local msg, err = F.Decode(text)
    if not msg then
        F.LogError("同步数据解析失败: " .. tostring(err))
        return
    end
    TakeMessage(msg)
    Game.StoreCustomerCache()
    local before = type(Game.player) == "table" and Game.player.level or nil
    if type(msg.game_info) == "table" then Game.player = msg.game_info end
    local after = type(Game.player) == "table" and Game.player.level or nil
    -- The shop rose a level (never on the first message): the level-up placement may show.
    if type(before) == "number" and type(after) == "number" and after > before then
        Game.RequestHalfAd(Game.HALF_AD_LEVEL_UP)
    end
    local panel = MainPanel()
    if panel and panel.ShowPlayer then panel.ShowPlayer(Game.player) end
end

function Game.SyncBalanceData(text)
    local msg, err = F.Decode(text)
    if not msg then
        F.LogError("余额数据解析失败: " .. tostring(err))
        return
    end
    TakeMessage(msg)
    Game.RefreshBalance()
end

function Game.SyncCachedServerTime(t)
    Game.cachedServerTime = tonumber(t) or 0
    Game.StoreCustomerCache()
end

-- The half-screen interstitial placements the scripts ask for, and how often each was asked.
Game.HALF_AD_LEVEL_UP = 2001
Game.HALF_AD_BUY = 2008
Game.halfAdsAsked = Game.halfAdsAsked or {}

function Game.RequestHalfAd(placement)
    Game.halfAdsAsked[placement] = (Game.halfAdsAsked[placement] or 0) + 1
    F.Facade("PlayHalfAd", placement)
end

Game.UPGRADE_KINDS = {menu = true, cook = true, decorate = true}

-- Buys the next level of one item of the shop with chips through the game server: "menu" (a
-- dish, id 1..), "cook" (a chef, id 1..; level 1 hires it) or "decorate" (a decoration, id
-- 1..). The answer's balances are stored and its game state merged (which plays the level-up
-- effect when the shop rose a level); a purchase may then show the buying placement.
-- `done(ok, detail)` (may be nil) follows: true with the answer's data, or false with the
-- refusal's code.
function Game.BuyUpgrade(kind, id, done)
    local function finish(ok, detail)
        if done then F.Try("BuyUpgrade done", done, ok, detail) end
    end
    if not Game.UPGRADE_KINDS[kind] or type(id) ~= "number" or id < 1 or id ~= math.floor(id) then
        F.LogError("无法购买: " .. tostring(kind) .. " " .. tostring(id))
        finish(false, -1)
        return false
    end
    local mgr = F.Http()
    if not mgr then
        F.LogError("没有服务器连接, 无法购买")
        finish(false, -1)
        return false
    end
    local req = mgr:CreateRequest("game/upgrade", "post")
    req:AddParam("kind", kind)
    req:AddParam("id", id)
    req:AddSuccessedHandler(function(data, text)
        if type(data) == "table" and type(data.balance) == "table" and next(data.balance) then
            GameData.Chips = F.Number(data.balance, "chips")
            GameData.Money = F.Number(data.balance, "money")
            GameData.Gold = F.Number(data.balance, "bring_coins")
        end
        F.Facade("SyncServerData", text)
        Game.RequestHalfAd(Game.HALF_AD_BUY)
        finish(true, data)
    end)
    req:AddFailedHandler(function(code, text)
        F.Log("购买失败: " .. tostring(code) .. " " .. tostring(text))
        finish(false, code)
    end)
    req:Send(10)
    return true
end

-- Shows the panel `name` (module name + "Panel"): an existing one again, otherwise through the
-- panel manager. `onShown(module)` runs once it is there.
function Game.OpenPanel(name, onShown)
    local module = rawget(_G, name .. "Panel")
    if module and module.IsAlive and module.IsAlive() then
        module.Open()
        if onShown then onShown(module) end
        return true
    end
    local helper = F.Class("LuaHelper")
    local pm = helper and helper.GetPanelManager and helper.GetPanelManager()
    if not pm then
        F.LogError("没有界面管理器, 无法打开 " .. name)
        return false
    end
    return F.Try("CreatePanel " .. name, pm.CreatePanel, pm, name, function()
        if onShown and module then onShown(module) end
    end)
end

function Game.OpenSpecialCustomerUI(roleId, isAuto)
    local name = Game.SPECIAL_PANELS[roleId]
    if not name then
        F.LogError("未知的特殊角色: " .. tostring(roleId))
        return false
    end
    return Game.OpenPanel(name, function(panel) panel.Setup(roleId, isAuto == true) end)
end

function Game.OpenCleanTableUI(tableId)
    if type(tableId) ~= "number" then
        F.LogError("桌子编号错误: " .. tostring(tableId))
        return false
    end
    return Game.OpenPanel(Game.CLEAN_TABLE_PANEL, function(panel) panel.Setup(tableId) end)
end

function Game.LostConnect()
    Game.started = false
    HttpLogin.Reset()
    for _, name in ipairs(Game.TRANSIENT_PANELS) do
        local panel = rawget(_G, name)
        if panel and panel.isOpen then panel.Hide() end
    end
end

-- The test group whose advert units this player gets, and the groups tried after it.
Game.AD_GROUPS = {"A", "B", "C", "D", "E", "F", "X"}

-- The first advert unit id of `kind` ("video", "inter", "max_inter") in the configuration's
-- "ad_unit" section for `group` (any other group when that one has none); "-1" when none is given.
local function AdUnit(config, kind, group)
    local units = type(config) == "table" and type(config.ad_unit) == "table" and config.ad_unit[kind]
    local custom = type(units) == "table" and units.custom
    if type(custom) ~= "table" then return "-1" end
    local function first(g)
        local list = custom[g]
        if type(list) == "table" and type(list[1]) == "string" and list[1] ~= "" then return list[1] end
    end
    local id = group and first(group)
    if id then return id end
    for _, g in ipairs(Game.AD_GROUPS) do
        id = first(g)
        if id then return id end
    end
    return "-1"
end

-- Sets the advert SDK up once per account: the facade gives the SDK the user id, then starts it with
-- the configuration's rewarded, interstitial and half-screen units. It runs before any advert can be
-- asked for, since the restaurant's boosts appear only after the game start.
function Game.StartAdverts(configText)
    if Game.adUserId ~= nil and Game.adUserId == Game.userId then return end
    local ok, config = pcall(F.Decode, configText)
    if not ok then config = nil end
    local group = type(Game.player) == "table" and Game.player.abtest or nil
    if type(group) ~= "string" then group = nil end
    if F.Facade("InitADSDK", AdUnit(config, "video", group), AdUnit(config, "inter", group),
        AdUnit(config, "max_inter", group)) then
        Game.adUserId = Game.userId
    end
end

-- After InitGameMap: the restaurant runs, the advert SDK is set up, the main panel shows the
-- balances and the invite controller is asked for its pending tips.
function Game.OnGameStart(loginData, configText)
    Game.started = true
    if type(loginData) == "table" then TakeMessage(loginData) end
    Game.StartAdverts(configText)
    Game.RefreshBalance()
    Game.OpenPanel("TikoMain")
    F.Facade("ShowInviteTips")
end

function Game.OnInitOK()
    Game.initialized = true
    if Why then Why.Report() end
    -- The scene's KController drives KMain from now on (its countdown of the automatic service).
    local k = F.Class("KController")
    local controller = k and k.instance
    if controller and controller.isInitialized ~= 1 then controller:KStart() end
    local loadPanel = F.Class("KPanel.StaticUI.LoadPanel")
    if loadPanel and loadPanel.ChangeProgress and loadPanel.instance then
        -- The bar completes; the login screen follows, and with a stored token the automatic
        -- login (LoadPanel).
        loadPanel.ChangeProgress(0.8, 1, "加载完成", true)
    elseif GameData.PlayerAuth ~= "" then
        HttpLogin.AutoLogin()
    end
end

return Game
