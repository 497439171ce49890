-- Waiting for time and frames in scripts.
local T = {}

function T.wait_follows_scaled_time_and_waitreal_does_not()
  local log = {}
  coroutine.start(function(tag)
    log[#log + 1] = tag
    coroutine.wait(1)
    log[#log + 1] = "scaled"
  end, "started")
  coroutine.start(function()
    coroutine.waitreal(1)
    log[#log + 1] = "real"
  end)
  assert(#log == 1 and log[1] == "started", "start runs up to the first wait")
  Time.timeScale = 0
  TestHost.Run(1.5)
  assert(#log == 2 and log[2] == "real", "scaled waits freeze at time scale 0")
  Time.timeScale = 1
  TestHost.Run(1.1)
  assert(log[3] == "scaled")
end

function T.step_counts_frames_and_stop_ends_a_coroutine()
  local frames, stopped = 0, false
  local co = coroutine.start(function()
    while true do
      coroutine.step()
      frames = frames + 1
    end
  end)
  local later = coroutine.start(function()
    coroutine.step(3)
    stopped = true
  end)
  TestHost.Frame(); TestHost.Frame()
  assert(frames == 2, frames)
  coroutine.stop(co)
  TestHost.Frame(); TestHost.Frame()
  assert(frames == 2 and stopped, "three frames later")
  assert(type(later) == "thread")
end

-- The runner brings the state up through the script host manager, as the boot does; a second
-- copy of these functions loaded by the manager once left coroutine.stop unable to stop a
-- coroutine waiting in waitreal.
function T.stop_ends_a_coroutine_in_every_kind_of_wait()
  assert(Sizzlewick.LuaManager.instance ~= nil, "the script host manager is up")
  local woke = {}
  for _, name in ipairs({"wait", "waitreal", "step"}) do
    local wait = coroutine[name]
    local co = coroutine.start(function()
      wait(0.5)
      woke[#woke + 1] = name
    end)
    coroutine.stop(co)
  end
  local kept = coroutine.start(function()
    coroutine.waitreal(0.5)
    woke[#woke + 1] = "kept"
  end)
  TestHost.Run(1)
  assert(#woke == 1 and woke[1] == "kept", table.concat(woke, ","))
  assert(coroutine.status(kept) == "dead")
end

function T.errors_inside_coroutines_are_logged()
  coroutine.start(function()
    coroutine.wait(0.1)
    error("late failure")
  end)
  TestHost.Run(0.2)
  assert(TestHost.LogHas("late failure") and TestHost.LogHas("stack traceback"))
  local ok, err = pcall(coroutine.wait, 1)
  assert(not ok and err:find("outside a coroutine", 1, true))
end

return T
