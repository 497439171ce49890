-- TikoLuckyHongBaoPanel: the lucky red packet picked up from the ground. OpenUI() is called by
-- the game when the packet is picked up: it opens the panel (making it the first time). The
-- watch button plays the lucky red-packet advert; its reward is reported to the game server,
-- whose answer stores the new balances.
local F = require("Common.Functions")
local PanelBase = require("Common.PanelBase")

local M = PanelBase.New("TikoLuckyHongBaoPanel")

M.LUCKY_AD = 1013  -- LuckyHongBaoAD
M.REPORT_TYPE = 10  -- lucky red packet

function M.OpenUI()
    if M.IsAlive() then
        M.Open()
        return true
    end
    if Game and Game.OpenPanel then return Game.OpenPanel("TikoLuckyHongBao") end
    return false
end

local function OnReward(network, id, revenue, custom)
    local mgr = F.Http()
    if not mgr then return end
    local req = mgr:ReportAdInfo(M.REPORT_TYPE, network, id, revenue, custom)
    req:AddSuccessedHandler(function(data)
        local amount = F.Number(data, "reward_amount")
        if amount > 0 then F.Facade("PlayFlyBalance", F.Number(data, "reward_type"), amount) end
    end)
end

function M.Watch()
    M.CloseUI()
    return F.Facade("PlayRewardAD", M.LUCKY_AD, "观看完整视频,可获得幸运红包", OnReward)
end

function M.OnAwake()
    M.Bind("btn_watch", function() M.Watch() end)
    M.Bind("btn_close", function() M.CloseUI() end)
end

return M
