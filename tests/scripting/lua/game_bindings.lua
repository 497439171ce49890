-- The game classes as scripts see them: values and their read/write rules, the record caches of
-- GameData with broken input, GameTool's texts, hashes and delays, JsonCheck, ConstantsTool.
if not GameTest then return {} end
require("game_support")
local S = GameSupport
local T = {}

function T.BalanceWritesStoreAndRefreshTheScriptsBalances()
    S.ok(GameTest.Boot(), "boot")
    local refreshed = 0
    local refresh = Game.RefreshBalance
    Game.RefreshBalance = function() refreshed = refreshed + 1; refresh() end
    GameData.Chips = 120
    GameData.Money = 3.5
    GameData.Gold = 7
    S.eq(refreshed, 3, "refreshes")
    S.eq(Game.balance.chips, 120, "chips")
    S.eq(Game.balance.money, 3.5, "money")
    S.eq(Game.balance.gold, 7, "gold")
    GameData.Money = 3.5
    S.eq(refreshed, 4, "the same value refreshes again")
end

function T.GameDataValuesRoundTrip()
    local cases = {
        {"ADCustomerCount", 3}, {"AutoServerEndTime", 1767229200}, {"Chips", -4}, {"CreateTime", 1767225600},
        {"Gold", 2.25}, {"IgnoreVersion", 12}, {"IsGDPR", true}, {"IsNotifyDidShow", true}, {"LoginDays", 6},
        {"MediaSource", "share"}, {"Money", 0.5}, {"Organic", "1"}, {"PassdayTime", 4102444800},
        {"PlayerAuth", "token-abc"}, {"PlayerIDFA", "idfa-1"}, {"PlayerPassword", "pw"}, {"PlayerUserName", "cook"},
        {"Sound", false}, {"TotalIncomeValue", 77}, {"UDID", "device-9"}, {"VersionCode", 57}, {"Vibration", true},
    }
    for _, c in ipairs(cases) do
        GameData[c[1]] = c[2]
        S.eq(GameData[c[1]], c[2], c[1])
    end
    -- The store holds the value, not a copy in the script state.
    S.eq(GameData.PlayerUserName, "cook", "read again")
end

function T.GameDataRefusesValuesOfTheWrongType()
    GameData.Chips = 9
    S.raises(function() GameData.Chips = "many" end, "number expected")
    S.raises(function() GameData.PlayerAuth = {} end, "string expected")
    S.eq(GameData.Chips, 9, "chips kept")
end

function T.RecordCachesReadAsTablesAndTakeTablesOrJsonText()
    S.eq(GameData.OrderCache, nil, "no order cache yet")
    GameData.OrderCache = '{"list_order":[{"menu_id":1,"customer_id":5,"isCompleted":true}]}'
    local orders = GameData.OrderCache.list_order
    S.eq(#orders, 1, "orders")
    S.eq(orders[1].customer_id, 5, "customer")
    S.eq(orders[1].chef_id, -1, "default of an absent member")
    S.eq(orders[1].isCompleted, true, "flag")

    GameData.CustomerCacheData = {
        customers = {{status = 0, menu_id = 2, customer_id = 9, way = 1, reward = 3, bring_coins = 0}},
        freeCustomers = {},
    }
    local cache = GameData.CustomerCacheData
    S.eq(cache.customers[1].customer_id, 9, "cached customer")
    S.eq(next(cache.freeCustomers), nil, "empty list")
end

function T.EmptyPropCacheIsAnEmptyListForTheScripts()
    S.ok(GameTest.Boot(), "boot")
    GameData.PropCacheData = {decorate_status = {1, 0, 2}}
    S.eq(#Game.propCache, 3, "three levels handed to Game.PropClientCache")
    GameData.PropCacheData = {decorate_status = {}}
    S.eq(type(Game.propCache), "table", "an empty table is an empty list")
    S.eq(#Game.propCache, 0, "no levels")
end

function T.OrderCacheIsClearedByNilAndTakesBackWhatItGave()
    GameData.OrderCache = nil
    S.eq(GameData.OrderCache, nil, "nothing stored: nil")
    GameData.OrderCache = GameData.OrderCache
    S.eq(GameData.OrderCache, nil, "writing back the nil just read keeps none")
    GameData.OrderCache = '{"list_order":[{"menu_id":3,"customer_id":5,"chef_id":2,"way":1,' ..
        '"reward":7,"bring_coins":1,"isShow":true,"isCompleted":false}]}'
    local read = GameData.OrderCache
    GameData.OrderCache = read
    local again = GameData.OrderCache.list_order[1]
    for key, value in pairs(read.list_order[1]) do S.eq(again[key], value, key) end
    GameData.OrderCache = {list_order = {}}
    GameData.OrderCache = GameData.OrderCache
    S.eq(#GameData.OrderCache.list_order, 0, "an empty list goes back as an empty list")
    GameData.OrderCache = nil
    S.eq(GameData.OrderCache, nil, "cleared")
end

function T.BrokenCacheValuesAreRefusedAndNothingIsStored()
    GameData.OrderCache = {list_order = {{customer_id = 1}}}
    local broken = {
        {"not json", "not a JSON object text"},
        {"[1, 2]", "not a JSON object text"},
        {'{"list_order": "many"}', "list_order"},
        {{list_order = {{customer_id = "five"}}}, "customer_id"},
        {5, "table or JSON text"},
        {{1, 2, 3}, "named members"},
    }
    for _, c in ipairs(broken) do
        S.raises(function() GameData.OrderCache = c[1] end, c[2])
    end
    S.eq(GameData.OrderCache.list_order[1].customer_id, 1, "order cache kept")
    S.raises(function() GameData.CustomerCacheData = '{"customers": {"a": 1}}' end, "customers")
end

function T.GameToolTextsAndHashes()
    local cases = {
        {GameTool.EncryptString("abc"), "900150983cd24fb0d6963f7d28e17f72"},
        {GameTool.SHA1_Encrypt("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {GameTool.Base64Decode(GameTool.Base64Encode("烧烤摊")), "烧烤摊"},
        {GameTool.Base64Decode("@@not base64@@"), ""},
        {GameTool.IntToString(1234567), "1,234,567"},
        {GameTool.IntToString(-999), "-999"},
        {GameTool.FormatStr("barbecue", 3), "bar..."},
        {GameTool.JsonHasKey('{"a": 1}', "a"), true},
        {GameTool.JsonHasKey({b = 2}, "b"), true},
        {GameTool.JsonHasKey("{broken", "a"), false},
        {GameTool.IsFloatEqual(0.1, 0.1), true},
    }
    for i, c in ipairs(cases) do S.eq(c[1], c[2], "case " .. i) end
    local now = GameTool.GetTimestamp()
    S.eq(GameTool.GetTimestampInt(), now, "int stamp")
    local dayStart = GameTool.GetDayStartStamp(now)
    S.ok(dayStart <= now and now - dayStart < 86400, "day start within a day")
    S.eq(#GameTool.GetRandomString(4, 4), 4, "random text length")
end

function T.GameToolDelaysFollowTheirClocks()
    local scaled, real, invoked = 0, 0, 0
    GameTool.DelayNoUpdateAction(function() scaled = scaled + 1 end, 1)
    GameTool.DelayAction(function() real = real + 1 end, 1)
    GameTool.DelayToInvoke(function() invoked = invoked + 1 end, 1)
    GameTool.PauseGame()
    GameTest.Run(2)
    S.eq(scaled, 0, "game-time delay waits while paused")
    S.eq(invoked, 0, "game-time routine waits while paused")
    S.eq(real, 1, "real-time delay runs while paused")
    GameTool.RestartGame()
    GameTest.Run(1.1)
    S.eq(scaled, 1, "game-time delay after resuming")
    S.eq(invoked, 1, "routine after resuming")
    S.eq(real, 1, "real-time delay ran once")
end

function T.JsonCheckTakesOnlyObjectsAndArrays()
    local cases = {
        {"{}", true}, {" [1, 2] ", true}, {'{"a": {"b": [1]}}', true},
        {'{"a": 1', false}, {'"text"', false}, {"123", false}, {"", false}, {"{]", false},
        {"[1, 2] x", false}, {"<html></html>", false},
    }
    for _, c in ipairs(cases) do S.eq(JsonCheck.IsJson(c[1]), c[2], "IsJson(" .. c[1] .. ")") end
    S.eq(JsonCheck.IsJson(nil), false, "nil")
    S.eq(JsonCheck.IsJson({}), false, "a table is not a text")
end

function T.ConstantsToolReadsSettingsAndOnlyIgnoreAdIsWritable()
    local url = ConstantsTool.ServerURL()
    S.ok(string.find(url, "http://127.0.0.1:", 1, true) == 1, "server address " .. url)
    S.eq(ConstantsTool.GetMediaSource(), "share", "media source")
    GameData.VersionCode = 1
    S.eq(ConstantsTool.GetVersionCode(), "2", "version code never below 2")
    GameData.VersionCode = 57
    S.eq(ConstantsTool.GetVersionCode(), "57", "version code")
    S.eq(type(ConstantsTool.IsTest), "boolean", "flag")
    S.eq(ConstantsTool.AuthKey, nil, "the signing key is not visible")
    ConstantsTool.IsIgnoreAD = true
    S.eq(ConstantsTool.IsIgnoreAD, true, "IsIgnoreAD written")
end

function T.ReadOnlyValuesRefuseWrites()
    local mgr = HttpAPIManager.Instance
    S.ok(mgr ~= nil, "client exists")
    local cases = {
        {function() HttpAPIManager.Instance = false end, "property 'Instance' of HttpAPIManager is read-only"},
        {function() mgr.TimeZone = "UTC" end, "property 'TimeZone' of HttpAPIManager is read-only"},
        {function() mgr.Language = "en" end, "property 'Language' of HttpAPIManager is read-only"},
        {function() mgr.NeedUpgrade = true end, "property 'NeedUpgrade' of HttpAPIManager is read-only"},
        {function() GameTool.ScreenWidth = 1 end, "property 'ScreenWidth' of GameTool is read-only"},
        {function() GameTool.ScreenHeight = 1 end, "property 'ScreenHeight' of GameTool is read-only"},
        {function() ConstantsTool.IsTest = true end, "property 'IsTest' of ConstantsTool is read-only"},
        {function() ConstantsTool.server_url_release = "x" end, "read-only"},
        {function() return mgr.HttpState end, "write-only"},
    }
    for _, c in ipairs(cases) do S.raises(c[1], c[2]) end
    S.eq(mgr.TimeZone, "Asian/Shanghai", "time zone")
    mgr.HttpState = 2
    mgr.UpgradeWebURL = "http://127.0.0.1:9/HotUpdate/1/"
    S.eq(mgr.UpgradeWebURL, "http://127.0.0.1:9/HotUpdate/1/", "UpgradeWebURL written")
    GameTool.bShowCloseADTips = true
    S.eq(GameTool.bShowCloseADTips, true, "bShowCloseADTips written")
end

return T
