-- KMain: the entry the KController drives. Start() once, then Update() every frame; about once a
-- second of real time it shows the automatic service's remaining time on the main panel.
KMain = KMain or {}

KMain.started = KMain.started or false
KMain.frames = KMain.frames or 0
KMain.sinceTick = 0

-- The automatic service ends at a time of the server's clock (the map grants it there).
local function ServerNow()
    local cls = rawget(_G, "HttpAPIManager")
    local mgr = cls and cls.Instance
    if mgr then return mgr:GetServerTime() end
    return GameTool.GetTimestamp()
end

local function Tick()
    local panel = rawget(_G, "TikoMainPanel")
    if not (panel and panel.ShowAutoServer and panel.IsAlive()) then return end
    local left = GameData.AutoServerEndTime - ServerNow()
    panel.ShowAutoServer(left > 0 and left or 0)
end

function KMain.Start()
    KMain.started = true
    KMain.frames = 0
    KMain.sinceTick = 0
end

-- Real seconds until Update next has work (the next tick), for a frame loop that runs straight to
-- the next thing due; more frames before then only count.
function KMain.NextDueIn()
    if not KMain.started then return math.huge end
    return 1 - KMain.sinceTick
end

function KMain.Update()
    if not KMain.started then return end
    KMain.frames = KMain.frames + 1
    KMain.sinceTick = KMain.sinceTick + Time.unscaledDeltaTime
    if KMain.sinceTick >= 1 then
        KMain.sinceTick = 0
        Tick()
    end
end

return KMain
