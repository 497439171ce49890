// Shared by the wrap files that hand tweens to scripts (the DO* makers on transforms and UI).
#pragma once
#include "engine/tween.h"
#include "lua/binding.h"

namespace sizzle::bindings {

// Pushes a tween as its script class (Sizzlewick.Tweening.Sequence or Sizzlewick.Tweening.Tween).
int PushTween(lua_State* L, const engine::TweenPtr& t);

// KillTweens(target [, complete]) for any engine object: kills its tweens, returns how many.
int KillTweens(lua_State* L);

}  // namespace sizzle::bindings
