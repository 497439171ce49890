-- The panel of a special character: it offers the character's advert reward. The watch button
-- asks the game facade for it (RequestUseADProps with the character's id); the facade closes
-- the panel through its CloseUI once the reward is confirmed. Closing the panel, either way,
-- sends the character away (SpecialRoleLeave).
local F = require("Common.Functions")
local PanelBase = require("Common.PanelBase")

CharacterPanel = CharacterPanel or {}

function CharacterPanel.New(name, roleId, description)
    local M = PanelBase.New(name)
    M.roleId = roleId
    M.description = description

    function M.Setup(id, isAuto)
        M.isAuto = isAuto
        M.SetText("txt_des", M.description)
    end

    function M.OnAwake()
        M.Bind("btn_watch", function() F.Facade("RequestUseADProps", M.roleId) end)
        M.Bind("btn_close", function() M.CloseUI() end)
        M.SetText("txt_des", M.description)
    end

    function M.OnClose()
        F.Facade("SpecialRoleLeave")
    end

    return M
end

return CharacterPanel
