-- Main.lua: the first script of the boot. The boot calls Main() right after running this file,
-- then runs "Logic/Game", "Logic/Why" and "KScripts/KMain" and calls Game.OnInitOK.
-- Main loads what the system may call before the game scripts are in: the shared helpers and
-- the login (HttpLogin answers the SDK's login result at any time).
function Main()
    local F = require("Common.Functions")
    require("Common.PanelBase")
    require("HttpServer.HttpLogin")
    F.Log("Main")
end
