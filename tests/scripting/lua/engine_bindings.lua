-- Engine classes as scripts see them: objects, transforms, time, screen, application, log gate.
local T = {}

local function expect_error(fn, needle)
  local ok, err = pcall(fn)
  assert(not ok, "expected an error containing '" .. needle .. "'")
  assert(tostring(err):find(needle, 1, true), "error '" .. tostring(err) .. "' lacks '" .. needle .. "'")
end

function T.game_object_properties_and_identity()
  local go = GameObject.New("crate")
  assert(go.name == "crate")
  go.name = "barrel"
  assert(GameObject.Find("barrel") == go, "one object, one handle")
  assert(tostring(go) == "barrel (GameObject)", tostring(go))
  assert(go.activeSelf == true)
  go:SetActive(false)
  assert(go.activeSelf == false and go.activeInHierarchy == false)
  go.tag = "Player"
  assert(go:CompareTag("Player"))
  assert(GameObject.FindWithTag("Player") == nil, "inactive objects are not found")
  go:SetActive(true)
  assert(GameObject.FindWithTag("Player") == go)
  assert(go.gameObject == go and go.transform.gameObject == go)
end

function T.read_only_and_unknown_properties_raise_errors_naming_them()
  local go = GameObject.New("a")
  expect_error(function() go.activeSelf = false end, "property 'activeSelf' of GameObject is read-only")
  expect_error(function() go.transform = nil end, "'transform'")
  expect_error(function() go.nosuch = 1 end, "GameObject has no property 'nosuch'")
  expect_error(function() Time.frameCount = 3 end, "property 'frameCount' of Time is read-only")
  expect_error(function() Screen.width = 3 end, "read-only")
  expect_error(function() go:SetActive(1) end, "boolean expected")
end

function T.destroyed_object_reads_as_absent()
  local go = GameObject.New("doomed")
  local tr = go.transform
  assert(not IsNull(go))
  Object.Destroy(go)
  assert(go.name == "doomed", "destruction waits for the end of the frame")
  TestHost.Frame()
  assert(IsNull(go) and IsNull(tr) and IsNull(nil))
  assert(go.name == nil and tr.position == nil, "properties of a destroyed object read nil")
  assert(GameObject.Find("doomed") == nil)
  expect_error(function() go:SetActive(true) end, "destroyed GameObject")
  expect_error(function() go.name = "x" end, "destroyed")
  assert(tostring(go) == "destroyed GameObject")
  Object.Destroy(go)  -- destroying again does nothing
end

function T.transform_hierarchy_and_placement()
  local parent = GameObject.New("parent")
  local child = GameObject.New("child", parent.transform)
  local pt, ct = parent.transform, child.transform
  assert(ct.parent == pt and pt.childCount == 1 and pt:GetChild(0) == ct)
  assert(Transform.GetChild(pt, 0) == ct, "methods are reachable through the class table")
  assert(pt:Find("child") == ct and ct.root == pt)
  expect_error(function() pt:GetChild(1) end, "out of range")
  pt.position = Vector3.New(10, 0, 0)
  ct.localPosition = Vector3.New(1, 2, 3)
  assert(ct.position == Vector3.New(11, 2, 3), tostring(ct.position))
  -- SetParent keeps the world position by default
  ct:SetParent(nil)
  assert(ct.parent == nil and ct.position == Vector3.New(11, 2, 3))
  ct:SetParent(pt, false)
  assert(ct.localPosition == Vector3.New(11, 2, 3))
  local other = GameObject.New("other", pt)
  other.transform:SetAsFirstSibling()
  assert(other.transform:GetSiblingIndex() == 0 and ct:GetSiblingIndex() == 1)
  assert(ct:IsChildOf(pt))
  assert(ct:GetComponent("Transform") == ct, "component methods are inherited")
  assert(child:GetComponent(Transform) == ct, "a class table names a type too")
  assert(child:GetComponent("RectTransform") == nil)
end

function T.rect_transform_values()
  local ui = GameObject.New("panel", nil, true)
  local rt = ui.transform
  assert(ui:GetComponent("RectTransform") == rt and ui:GetComponent("Transform") == rt)
  rt.sizeDelta = Vector2.New(200, 50)
  rt.pivot = Vector2.New(0, 0)
  rt.anchoredPosition = Vector2.New(5, 6)
  assert(rt.sizeDelta == Vector2.New(200, 50) and rt.anchoredPosition.x == 5)
  local r = rt.rect
  assert(r.width == 200 and r.height == 50 and r.x == 0)
  assert(rt.localPosition == Vector3.New(5, 6, 0), "a rect transform is a transform")
  expect_error(function() rt.sizeDelta = {x = 1} end, "Vector2 expected")
end

function T.value_types()
  local a, b = Vector3.New(1, 2, 3), Vector3.one
  assert(a + b == Vector3.New(2, 3, 4) and a * 2 == Vector3.New(2, 4, 6) and 2 * a == a * 2)
  local z = Vector3.zero
  z.x = 5
  assert(Vector3.zero.x == 0, "constants are fresh copies")
  assert(tostring(Vector2.New(1, 2)) == "(1.00, 2.00)")
  assert(Color.white == Color.New(1, 1, 1, 1))
end

function T.time_screen_application()
  assert(Screen.width == 1080 and Screen.height == 1920)
  assert(Application.platform == RuntimePlatform.Android and Application.isMobilePlatform)
  assert(type(Application.persistentDataPath) == "string")
  local frames = Time.frameCount
  TestHost.Frame(0.25)
  assert(Time.frameCount == frames + 1)
  assert(math.abs(Time.deltaTime - 0.25) < 1e-6)
  Time.timeScale = 0.5
  TestHost.Frame(0.25)
  assert(math.abs(Time.deltaTime - 0.125) < 1e-6 and math.abs(Time.unscaledDeltaTime - 0.25) < 1e-6)
  expect_error(function() Time.timeScale = -1 end, "0 or more")
end

function T.debuger_gate_and_print()
  Debuger.Log(">>>>>hello")
  assert(TestHost.LogHas(">>>>>hello"))
  print("printed", 1, true)
  assert(TestHost.LogHas("printed\t1\ttrue"))
  Debuger.EnableLog = false
  Debuger.Log(">>>>>hidden")
  Debuger.EnableLog = true
  assert(not TestHost.LogHas(">>>>>hidden") and Debuger.EnableLog)
end

return T
