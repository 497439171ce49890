// Shared by the wrap files that hand tweens to scripts (the DO* makers on transforms and UI).
#pragma once
#include "engine/tween.h"
#include "scripting/lua/binding.h"

namespace sizzle::bindings {

// Pushes a tween as its script class (DG.Tweening.Sequence or DG.Tweening.Tween).
int PushTween(lua_State* L, const engine::TweenPtr& t);

// DOKill(target [, complete]) for any engine object: kills its tweens, returns how many.
int DOKill(lua_State* L);

}  // namespace sizzle::bindings
