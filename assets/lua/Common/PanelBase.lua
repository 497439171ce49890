-- The module of a script panel. The panel object is named like its module ("TikoMainPanel"),
-- and its script behaviour calls the module's Awake(panel), Start(), Update() and
-- OnClick([button]). PanelBase.New(name) makes that module as the global `name`, with:
--   Open() / Hide()      show or hide the panel (through its behaviour, which keeps the object
--                        and its state; without a behaviour by activating the object)
--   OpenUI() / CloseUI() the same as named calls; CloseUI also runs the module's OnClose
--   Bind(child, fn)      a click on the button object `child` of the panel calls fn(button)
--   Find, SetText        children by path
-- A module fills in OnAwake, OnStart, OnUpdate, OnOpen and OnClose as it needs.
local F = require("Common.Functions")

PanelBase = PanelBase or {}

function PanelBase.New(name)
    local M = rawget(_G, name) or {}
    M.name = name
    M.isOpen = M.isOpen or false
    M.clicks = M.clicks or {}

    function M.IsAlive()
        return F.Alive(M.gameObject)
    end

    function M.Find(path)
        if not M.IsAlive() then return nil end
        local t = M.gameObject.transform:Find(path)
        return t and t.gameObject or nil
    end

    function M.SetText(path, text)
        local go = M.Find(path)
        local label = go and go:GetComponent("Text")
        if label then label.text = tostring(text) end
    end

    function M.Bind(child, fn)
        M.clicks[child] = fn
        local go = M.Find(child)
        if go and M.behaviour then
            F.Try(name .. " AddClick " .. child, M.behaviour.AddClick, M.behaviour, go, M.OnClick)
        end
    end

    function M.Awake(panel)
        M.gameObject = panel
        M.behaviour = nil
        if F.Alive(panel) then
            local ok, behaviour = pcall(panel.GetComponent, panel, "LuaBehaviour")
            if ok then M.behaviour = behaviour end
        end
        M.clicks = {}
        M.isOpen = true
        if M.OnAwake then M.OnAwake(panel) end
    end

    function M.Start()
        if M.OnStart then M.OnStart() end
    end

    function M.Update()
        if M.isOpen and M.OnUpdate then M.OnUpdate() end
    end

    -- Real seconds until Update has work: none without an OnUpdate or while closed.
    function M.NextDueIn()
        if M.isOpen and M.OnUpdate then return 0 end
        return math.huge
    end

    function M.OnClick(button)
        local key = F.Alive(button) and button.name or nil
        local fn = key and M.clicks[key]
        if fn then fn(button) end
    end

    function M.Open()
        if M.behaviour and F.Alive(M.behaviour) then
            M.behaviour:OpenUI()
        elseif M.IsAlive() then
            M.gameObject:SetActive(true)
        end
        M.isOpen = true
        if M.OnOpen then M.OnOpen() end
    end

    function M.Hide()
        if M.behaviour and F.Alive(M.behaviour) then
            M.behaviour:CloseUI()
        elseif M.IsAlive() then
            M.gameObject:SetActive(false)
        end
        M.isOpen = false
    end

    M.OpenUI = M.Open

    function M.CloseUI()
        local wasOpen = M.isOpen
        M.Hide()
        if wasOpen and M.OnClose then M.OnClose() end
    end

    _G[name] = M
    return M
end

return PanelBase
