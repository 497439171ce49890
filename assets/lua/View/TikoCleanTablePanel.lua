-- TikoCleanTablePanel: offers to clean a dirty table for an advert (Game.OpenCleanTableUI).
local F = require("Common.Functions")
local PanelBase = require("Common.PanelBase")

local M = PanelBase.New("TikoCleanTablePanel")

function M.Setup(tableId)
    M.tableId = tableId
end

function M.Watch()
    local id = M.tableId
    if not id then return false end
    M.CloseUI()
    return F.Facade("RequestCleanTable", id)
end

function M.OnAwake()
    M.Bind("btn_watch", function() M.Watch() end)
    M.Bind("btn_close", function() M.CloseUI() end)
end

function M.OnClose()
    M.tableId = nil
end

return M
