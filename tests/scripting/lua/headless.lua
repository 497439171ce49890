-- The engine kinds a headless build stands in for: enough of each that a script using it runs.
local T = {}

function T.the_main_camera_views_the_screen()
  local cam = Camera.main
  assert(cam ~= nil and cam.pixelWidth == 1080 and cam.pixelHeight == 1920)
  assert(Screen.width == 1080 and Screen.height == 1920)
  assert(cam.orthographic and math.abs(cam.orthographicSize - 9.6) < 1e-5)
  assert(math.abs(GameTool.ScreenHeight - 19.2) < 1e-4, GameTool.ScreenHeight)
  assert(math.abs(GameTool.ScreenWidth - 10.8) < 1e-4, GameTool.ScreenWidth)
  cam.orthographicSize = 5
  assert(math.abs(GameTool.ScreenHeight - 10) < 1e-5 and math.abs(GameTool.ScreenWidth - 5.625) < 1e-5)
  local centre = cam:ScreenToWorldPoint(Vector3.New(540, 960, 0))
  assert(math.abs(centre.x) < 1e-5 and math.abs(centre.y) < 1e-5)
  local corner = cam:WorldToScreenPoint(cam:ScreenToWorldPoint(Vector3.New(1080, 0, 0)))
  assert(math.abs(corner.x - 1080) < 1e-3 and math.abs(corner.y) < 1e-3)
  assert(not pcall(function() cam.orthographicSize = 0 end))
  assert(not pcall(function() Camera.main = nil end))
end

function T.game_tool_edge_calls_run()
  GameTool.DelayActionForLua(nil, 0.1)  -- skipped, not an error
  local ran = false
  GameTool.DelayActionForLua(function() ran = true end, 0.1)
  TestHost.Run(0.2)
  assert(ran)
  assert(GameTool.IsAndroidAPILevelEnough() == true, "no API level named")
end

function T.input_has_a_pointer_and_no_keyboard()
  assert(Input.GetKeyDown(KeyCode.Escape) == false and Input.GetKey(KeyCode.A) == false)
  assert(KeyCode.Escape == 27 and KeyCode.Space == 32 and KeyCode.A == 97 and KeyCode.Alpha0 == 48)
  assert(Input.GetMouseButton(0) == false and Input.touchCount == 0)
  assert(Input.mousePosition.z == 0)
  assert(type(SystemInformation.operatingSystem) == "string" and SystemInformation.processorCount > 0)
end

function T.textures_materials_and_renderers_keep_what_scripts_set()
  local tex = Texture2D.New(2, 2, "dot")
  tex:SetPixel(1, 0, Color.New(1, 0, 0, 1))
  tex:Apply()
  local copy = Texture2D.New(1, 1)
  assert(copy:LoadImage(tex:EncodeToPNG()))
  assert(copy.width == 2 and copy.height == 2 and copy:GetPixel(1, 0).r == 1 and copy:GetPixel(0, 0).r == 0)
  assert(not copy:LoadImage("not a png"))
  assert(not pcall(Texture2D.New, 100000, 100000), "oversized")
  local mat = Material.New(Shader.Find("UI/Default"))
  assert(mat.shader.name == "UI/Default")
  mat:SetFloat("_Alpha", 0.5)
  assert(mat:GetFloat("_Alpha") == 0.5 and mat:HasProperty("_Alpha") and mat:GetFloat("_Other") == 0)
  local r = Renderer.New()
  r.material = mat
  r.sortingOrder = 4
  assert(r.material.shader.name == "UI/Default" and r.enabled and r.sortingOrder == 4)
end

function T.loading_answers_and_refuses_paths_outside_the_game()
  assert(Resources.Load("anything") == nil)
  local op = Resources.UnloadUnusedAssets()
  assert(op.isDone and op.progress == 1)
  assert(AssetBundle.LoadFromFile("../../../etc/passwd") == nil)
  assert(TestHost.LogHas("outside the game's folders"))
  -- nothing listens on port 1 of the loopback address: the download ends with an error
  local d = WebDownload.Get("http://127.0.0.1:1/files.txt")
  assert(not d.isDone and d.error == nil)
  for _ = 1, 300 do
    if d.isDone then break end
    TestHost.Frame()
  end
  assert(d.isDone and d.error ~= nil and d.text == "", tostring(d.error))
end

function T.the_tween_library_shows_its_tweener()
  assert(Sizzlewick.Tweening.Tweener.__name == "Sizzlewick.Tweening.Tweener")
  local go = GameObject.New("mover")
  local t = go.transform:TweenMoveX(3, 1)
  assert(t ~= nil)
  TestHost.Run(1.1)
  assert(math.abs(go.transform.position.x - 3) < 1e-4)
end

function T.audio_sources_play_their_clips()
  local go = GameObject.New("speaker")
  local src = go:AddComponent("AudioSource")
  local clip = AudioClip.New("a002", 0.5)
  assert(src.clip == nil and not src.isPlaying)
  src.clip = clip
  src.volume = 0.25
  src.loop = false
  src:Play()
  assert(src.isPlaying and src.clip.name == "a002" and src.volume == 0.25)
  TestHost.Run(0.6)
  assert(not src.isPlaying, "a half-second clip has ended")
  src:PlayOneShot(clip)
  assert(src.isPlaying)
  src:Stop()
  AudioSource.PlayClipAtPoint(clip, Vector3.New(0, 0, 0))
  AudioListener.volume = 0.5
  assert(AudioListener.volume == 0.5)
  assert(not pcall(AudioClip.New, "x", -1))
  assert(not pcall(function() src.isPlaying = true end))
end

function T.scene_records_keep_what_scripts_set()
  local ps = ParticleSystem.New()
  ps.loop = false
  ps.duration = 1
  ps:Play()
  assert(ps.isPlaying)
  TestHost.Run(1.1)
  assert(ps.isStopped, "a one-shot system ends after its duration")
  ps.loop = true
  ps:Play()
  TestHost.Run(3)
  assert(ps.isPlaying)
  ps:Stop()
  assert(not ps.isPlaying)
  local an = Animator.New()
  an:SetBool("open", true)
  an:SetFloat("speed", 2.5)
  an:Play("idle")
  assert(an:GetBool("open") and an:GetFloat("speed") == 2.5 and not an:GetBool("missing"))
  assert(an:IsPlaying("idle") and an.state == "idle")
  local light = Light.New()
  light.intensity = 0.5
  assert(light.intensity == 0.5 and light.enabled)
  local rt = RenderTexture.New(64, 32)
  assert(rt.width == 64 and not rt:IsCreated() and rt:Create() and rt:IsCreated())
  assert(not pcall(RenderTexture.New, 0, 10))
  QualitySettings.vSyncCount = 1
  QualitySettings.SetQualityLevel(3)
  assert(QualitySettings.vSyncCount == 1 and QualitySettings.GetQualityLevel() == 3)
  RenderSettings.fog = true
  assert(RenderSettings.fog)
  local body = Rigidbody.New()
  body.mass = 2
  body:AddForce(Vector3.New(4, 0, 0))
  assert(body.velocity.x == 2)
  assert(not pcall(function() body.mass = 0 end))
  local walker = CharacterController.New()
  walker:Move(Vector3.New(1, 2, 0))
  assert(walker.position.y == 2 and walker.isGrounded)
  assert(Collider.New().enabled)
end

return T
