-- TikoMainPanel: the main screen over the restaurant: the three balances, the boost buttons and
-- the retry button of rewards whose advert did not play to the end (OpenCacheADBtn).
local F = require("Common.Functions")
local PanelBase = require("Common.PanelBase")

local M = PanelBase.New("TikoMainPanel")

M.cachedAds = M.cachedAds or {}  -- advert types offered again, oldest first
M.autoServerLeft = M.autoServerLeft or 0

local function ReportReward(reportType)
    return function(network, id, revenue, custom)
        local mgr = F.Http()
        if mgr then mgr:ReportAdInfo(reportType, network, id, revenue, custom) end
    end
end

-- How each offered-again reward is asked for once more.
M.RETRY = {
    [1004] = function() F.Facade("RequestUseADProps", 1004) end,
    [1005] = function() F.Facade("RequestUseADProps", 1005) end,
    [1006] = function() F.Facade("RequestUseADProps", 1006) end,
    [1015] = function() F.Facade("PlayRewardAD", 1015, "观看完整视频,可获得惊喜红包", ReportReward(9)) end,
    [1016] = function() F.Facade("PlayRewardAD", 1016, "观看完整视频,可获得超级红包", ReportReward(11)) end,
}

local function Money(v)
    return GameTool.SimplifyNumber(v)
end

function M.ShowBalance(b)
    M.SetText("txt_chips", GameTool.SimplifyNumber(b.chips))
    M.SetText("txt_money", Money(b.money))
    M.SetText("txt_gold", GameTool.SimplifyNumber(b.gold))
end

-- What a boost button says once the server's daily count of it is used up.
M.LIMIT_TEXT = "今日已达上限"
M.autoLimitReached = M.autoLimitReached or false
M.doubleLimitReached = M.doubleLimitReached or false

-- A daily counter of the synced state (what is left today) is used up; an absent one is unknown.
local function UsedUp(player, key)
    return type(player) == "table" and type(player[key]) == "number" and player[key] <= 0
end

function M.ShowPlayer(player)
    if type(player) == "table" and type(player.level) == "number" then
        M.SetText("txt_level", string.format("Lv.%d", player.level))
    end
    if type(player) == "table" then
        M.autoLimitReached = UsedUp(player, "daily_auto")
        M.doubleLimitReached = UsedUp(player, "daily_double")
        M.SetText("btn_double/Text", M.doubleLimitReached and M.LIMIT_TEXT or "双倍收益")
        M.ShowAutoServer(M.autoServerLeft)
    end
end

function M.ShowAutoServer(secondsLeft)
    M.autoServerLeft = secondsLeft
    if secondsLeft > 0 then
        M.SetText("txt_auto_server", string.format("%02d:%02d", math.floor(secondsLeft / 60), secondsLeft % 60))
    elseif M.autoLimitReached then
        M.SetText("txt_auto_server", M.LIMIT_TEXT)
    else
        M.SetText("txt_auto_server", "自动服务")
    end
end

local function RefreshCacheBtn()
    local btn = M.Find("btn_cache_ad")
    if btn then btn:SetActive(#M.cachedAds > 0) end
end

function M.OpenCacheADBtn(adType)
    adType = tonumber(adType)
    if not adType or not M.RETRY[adType] then
        F.LogError("没有可重试的广告类型: " .. tostring(adType))
        return
    end
    for _, t in ipairs(M.cachedAds) do
        if t == adType then return RefreshCacheBtn() end
    end
    table.insert(M.cachedAds, adType)
    RefreshCacheBtn()
end

-- Asks again for the oldest offered-again reward.
function M.RetryCachedAd()
    local adType = table.remove(M.cachedAds, 1)
    RefreshCacheBtn()
    if adType then M.RETRY[adType]() end
    return adType
end

function M.OnAwake()
    M.Bind("btn_ad_customer", function() F.Facade("RequestAdCustomer") end)
    M.Bind("btn_auto_server", function() F.Facade("BeginAutoServer") end)
    M.Bind("btn_double", function() F.Facade("BeginDoubleReward") end)
    M.Bind("btn_income", function() F.Facade("RequestIncom", true, function() end) end)
    M.Bind("btn_invite", function() F.Facade("ShowInvite") end)
    M.Bind("btn_cache_ad", function() M.RetryCachedAd() end)
    if Game then
        M.ShowBalance(Game.balance)
        M.ShowPlayer(Game.player)
    end
    RefreshCacheBtn()
end

return M
