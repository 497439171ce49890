-- UI elements, their events and tweens as scripts see them.
local T = {}

local function ui(name, parent)
  return GameObject.New(name, parent and parent.transform, true)
end

function T.button_listeners_are_added_called_and_removed()
  local go = ui("ok")
  local btn = go:AddComponent("Button")
  assert(btn and go:GetComponent(Button) == btn and go:GetComponent("Selectable") == btn)
  local clicks, other = 0, 0
  local function onClick() clicks = clicks + 1 end
  btn.onClick:AddListener(onClick)
  btn.onClick:AddListener(function() other = other + 1 end)
  assert(btn.onClick.listenerCount == 2)
  assert(btn:Click() and clicks == 1 and other == 1)
  btn.onClick:RemoveListener(onClick)  -- found again through a fresh event object
  btn:Click()
  assert(clicks == 1 and other == 2)
  btn.interactable = false
  assert(not btn:Click() and other == 2, "a non-interactable button takes no click")
  btn.interactable = true
  btn.onClick:RemoveAllListeners()
  btn:Click()
  assert(other == 2 and btn.onClick.listenerCount == 0)
end

function T.events_of_a_destroyed_owner_do_nothing()
  local go = ui("gone")
  local btn = go:AddComponent("Button")
  local ev = btn.onClick
  Object.Destroy(go)
  TestHost.Frame()
  ev:AddListener(function() end)
  ev:Invoke()
  assert(ev.listenerCount == 0)
end

function T.toggle_and_scroll_events_pass_their_values()
  local t = ui("t"):AddComponent("Toggle")
  local seen = {}
  t.onValueChanged:AddListener(function(on) seen[#seen + 1] = on end)
  t.isOn = true
  t.isOn = true  -- no change, no notice
  t:SetIsOnWithoutNotify(false)
  t.onValueChanged:Invoke(true)
  assert(#seen == 2 and seen[1] == true and seen[2] == true and t.isOn == false)
  local view = ui("view")
  local sr = view:AddComponent("ScrollRect")
  local content = ui("content", view)
  sr.content = content.transform
  assert(sr.content == content.transform)
  local got
  sr.onValueChanged:AddListener(function(v) got = v end)
  sr.onValueChanged:Invoke(Vector2.New(0.5, 1))
  assert(got.x == 0.5 and got.y == 1)
end

function T.graphics_images_texts_and_groups()
  local go = ui("label")
  local text = go:AddComponent("Text")
  text.text = "烤串 x3"
  text.fontSize = 30
  text.color = Color.New(1, 0, 0, 0.5)
  assert(text.text == "烤串 x3" and text.fontSize == 30 and text.color.a == 0.5)
  assert(text.rectTransform == go.transform)
  local img = ui("icon"):AddComponent("Image")
  img.fillAmount = 0.25
  img.spriteName = "coin"
  assert(img.fillAmount == 0.25 and img.sprite == nil and img.raycastTarget)
  local group = go:AddComponent("CanvasGroup")
  group.alpha = 0.5
  assert(math.abs(text:VisibleAlpha() - 0.25) < 1e-6)
  local ok, err = pcall(function() img.rectTransform = nil end)
  assert(not ok and err:find("read-only", 1, true))
end

function T.tweens_move_chain_and_call_back()
  local go = GameObject.New("mover")
  local tr = go.transform
  local done = 0
  local tw = tr:TweenLocalMove(Vector3.New(10, 0, 0), 1):SetEase(Sizzlewick.Tweening.Ease.Linear):OnComplete(function() done = done + 1 end)
  assert(tw:IsActive() and tw:Duration() == 1)
  TestHost.Run(0.5)
  assert(tr.localPosition.x > 3 and tr.localPosition.x < 7, tr.localPosition.x)
  TestHost.Run(0.6)
  assert(tr.localPosition.x == 10 and done == 1 and tw:IsComplete())

  local steps = {}
  local seq = Sizzlewick.Tweening.Tweens.Sequence()
  seq:Append(tr:TweenScale(2, 0.2)):AppendCallback(function() steps[#steps + 1] = "scaled" end)
     :AppendInterval(0.1):Append(tr:TweenMoveX(0, 0.2))
  assert(tostring(seq):find("^Sequence"))
  TestHost.Run(1)
  assert(steps[1] == "scaled" and tr.localScale == Vector3.one * 2 and tr.position.x == 0)

  local value = 0
  Sizzlewick.Tweening.Tweens.To(function() return value end, function(v) value = v end, 5, 0.5)
  TestHost.Run(0.6)
  assert(value == 5, value)

  local killed = tr:TweenMoveY(100, 1):OnComplete(function() done = 100 end)
  TestHost.Frame()
  assert(tr:KillTweens() >= 1 and not killed:IsActive())
  TestHost.Run(1.1)
  assert(done == 1, "a killed tween never completes")
  local ok, err = pcall(tw.SetEase, tw, 999)
  assert(not ok and err:find("unknown ease", 1, true))
end

function T.tween_callbacks_of_destroyed_targets_stay_silent()
  local go = GameObject.New("fading")
  local called = false
  go.transform:TweenMoveX(5, 0.5):OnComplete(function() called = true end)
  Object.Destroy(go)
  TestHost.Run(1)
  assert(not called)
end

return T
