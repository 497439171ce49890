-- Why: answers "why does nothing happen when the game calls the scripts?". It lists the script
-- functions the game calls by name and the bound classes the scripts rely on, and reports the
-- ones that are missing (a missing function is skipped by the game with only a log line).
-- Game.OnInitOK runs Why.Report() once the first scripts are loaded.
local F = require("Common.Functions")

Why = Why or {}

Why.CALLED_BY_GAME = {
    "Main",
    "Game.RefreshBalance", "Game.PropClientCache", "Game.SyncPlayerData", "Game.SyncBalanceData",
    "Game.SyncCachedServerTime", "Game.OpenSpecialCustomerUI", "Game.OpenCleanTableUI",
    "Game.LostConnect", "Game.OnInitOK",
    "HttpLogin.WXLogin", "HttpLogin.AutoLogin",
    "KMain.Start", "KMain.Update",
    "TikoMainPanel.OpenCacheADBtn", "TikoLuckyHongBaoPanel.OpenUI",
    "TikoSpecialCharacterWinePanel.CloseUI", "TikoSpecialCharacterRichManPanel.CloseUI",
    "TikoSpecialCharacterHappyLionPanel.CloseUI",
}
-- Every script panel answers the calls of its behaviour.
Why.PANELS = {
    "TikoMainPanel", "TikoSpecialCharacterWinePanel", "TikoSpecialCharacterRichManPanel",
    "TikoSpecialCharacterHappyLionPanel", "TikoLuckyHongBaoPanel", "TikoCleanTablePanel",
}
Why.PANEL_CALLS = {"Awake", "Start", "Update", "OnClick"}
Why.BOUND = {
    "GameData", "GameTool", "ConstantsTool", "JsonCheck", "HttpAPIManager", "HttpModule.APIRequest",
    "GameMapMgrExtension", "KPanel.StaticUI.LoadPanel", "LuaHelper",
}

-- The script functions the game calls that are not defined.
function Why.MissingFunctions()
    local missing = {}
    local function check(name)
        if type(F.Class(name)) ~= "function" then missing[#missing + 1] = name end
    end
    for _, name in ipairs(Why.CALLED_BY_GAME) do check(name) end
    for _, panel in ipairs(Why.PANELS) do
        for _, call in ipairs(Why.PANEL_CALLS) do check(panel .. "." .. call) end
    end
    return missing
end

-- The bound classes that this build does not have.
function Why.MissingClasses()
    local missing = {}
    for _, name in ipairs(Why.BOUND) do
        if F.Class(name) == nil then missing[#missing + 1] = name end
    end
    return missing
end

-- Logs every missing function and class; the number of them.
function Why.Report()
    local functions, classes = Why.MissingFunctions(), Why.MissingClasses()
    for _, name in ipairs(functions) do F.LogError("缺少脚本函数: " .. name) end
    for _, name in ipairs(classes) do F.Log("未绑定的类: " .. name) end
    return #functions + #classes
end

return Why
