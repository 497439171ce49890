// Tweens for scripts, under Sizzlewick.Tweening: Tween (every tween), Tweener (a tween of values) and
// Sequence (both built on Tween), the Tweens statics and the enumerations Ease, LoopType and
// RotateMode. The Tween* makers sit on the classes they move (Transform, RectTransform, Graphic,
// CanvasGroup, Image). Chained settings return the tween itself.
#include "bindings/tween_bindings.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "lua/binding.h"

namespace sizzle::bindings {
namespace {

using engine::Sequence;
using engine::Tween;

// Index 1 holds the receiver of a colon call, borrowed here as a raw pointer; a method's own
// arguments therefore start at index 2.
Tween* Self(lua_State* L) {
    return lua::check<Tween*>(L, 1);
}
// Drops everything above the receiver and returns that same stack slot, so a chain such as
// t:SetDelay(1):SetLoops(2) goes on with the value the script already holds instead of pushing a
// new one.
int Itself(lua_State* L) {
    lua_settop(L, 1);
    return 1;
}

// The number is range-checked before the cast, so only 0 to kEaseCount - 1 reach the engine as an
// Ease. Those are the numbers wrap_Tween publishes as the Ease constants.
int t_SetEase(lua_State* L) {
    int ease = lua::check<int>(L, 2);
    if (ease < 0 || ease >= engine::kEaseCount) return luaL_argerror(L, 2, "unknown ease");
    Self(L)->SetEase(static_cast<engine::Ease>(ease));
    return Itself(L);
}
int t_SetDelay(lua_State* L) {
    Self(L)->SetDelay(lua::check<float>(L, 2));
    return Itself(L);
}
// The optional third argument picks the loop type: left out it is 0 (Restart), and only 0 and 1
// (Yoyo) pass, the two constants registered under LoopType. It is tested before SetLoops runs, so
// a bad type leaves the tween as it was.
int t_SetLoops(lua_State* L) {
    int type = lua::opt<int>(L, 3, 0);
    if (type != 0 && type != 1) return luaL_argerror(L, 3, "unknown loop type");
    Self(L)->SetLoops(lua::check<int>(L, 2), static_cast<engine::LoopType>(type));
    return Itself(L);
}
int t_SetUpdate(lua_State* L) {
    Self(L)->SetUpdate(lua::check<bool>(L, 2));
    return Itself(L);
}
int t_SetRelative(lua_State* L) {
    Self(L)->SetRelative(lua::opt<bool>(L, 2, true));
    return Itself(L);
}
int t_SetAutoKill(lua_State* L) {
    Self(L)->SetAutoKill(lua::opt<bool>(L, 2, true));
    return Itself(L);
}
int t_SetLink(lua_State* L) {
    Self(L)->SetLink(lua::check<engine::Object*>(L, 2));
    return Itself(L);
}
int t_From(lua_State* L) {
    Self(L)->From();
    return Itself(L);
}
// The callback setters: a script function, or nil to clear.
template <engine::TweenPtr (Tween::*Set)(engine::TweenCallback)>
int t_Callback(lua_State* L) {
    Tween* t = Self(L);
    // With nil or no argument fn is empty, and the setter then gets an empty TweenCallback. Set is
    // a template argument, so each setter listed in kTweenMethods gets its own plain C function
    // with no captured state, which is what a Lua method table can hold.
    auto fn = lua::opt<lua::LuaFunction>(L, 2);
    (t->*Set)(fn ? engine::TweenCallback(fn.Action<>()) : engine::TweenCallback());
    return Itself(L);
}
int t_Pause(lua_State* L) {
    Self(L)->Pause();
    return Itself(L);
}
int t_Play(lua_State* L) {
    Self(L)->Play();
    return Itself(L);
}
// Returns nothing, unlike the settings, so Kill ends a chain; Complete and Restart do the same. An
// omitted flag is passed on as false.
int t_Kill(lua_State* L) {
    Self(L)->Kill(lua::opt<bool>(L, 2, false));
    return 0;
}
int t_Complete(lua_State* L) {
    Self(L)->Complete();
    return 0;
}
int t_Restart(lua_State* L) {
    Self(L)->Restart();
    return 0;
}
int t_IsActive(lua_State* L) {
    return lua::push(L, Self(L)->IsActive());
}
int t_IsPlaying(lua_State* L) {
    return lua::push(L, Self(L)->IsPlaying());
}
int t_IsComplete(lua_State* L) {
    return lua::push(L, Self(L)->IsComplete());
}
int t_Duration(lua_State* L) {
    return lua::push(L, Self(L)->Duration(lua::opt<bool>(L, 2, true)));
}
int t_Elapsed(lua_State* L) {
    return lua::push(L, Self(L)->Elapsed());
}
int t_CompletedLoops(lua_State* L) {
    return lua::push(L, Self(L)->CompletedLoops());
}

const lua::Method kTweenMethods[] = {
    {"SetEase", t_SetEase},
    {"SetDelay", t_SetDelay},
    {"SetLoops", t_SetLoops},
    {"SetUpdate", t_SetUpdate},
    {"SetRelative", t_SetRelative},
    {"SetAutoKill", t_SetAutoKill},
    {"SetLink", t_SetLink},
    {"From", t_From},
    {"OnStart", t_Callback<&Tween::OnStart>},
    {"OnUpdate", t_Callback<&Tween::OnUpdate>},
    {"OnStepComplete", t_Callback<&Tween::OnStepComplete>},
    {"OnComplete", t_Callback<&Tween::OnComplete>},
    {"Pause", t_Pause},
    {"Play", t_Play},
    {"Kill", t_Kill},
    {"Complete", t_Complete},
    {"Restart", t_Restart},
    {"IsActive", t_IsActive},
    {"IsPlaying", t_IsPlaying},
    {"IsComplete", t_IsComplete},
    {"Duration", t_Duration},
    {"Elapsed", t_Elapsed},
    {"CompletedLoops", t_CompletedLoops},
};

Sequence* Seq(lua_State* L) {
    return lua::check<Sequence*>(L, 1);
}
// Gives the shared pointer, where Self and Seq give a raw one, because Append, Join, Insert and
// Prepend are handed a TweenPtr.
engine::TweenPtr Step(lua_State* L, int idx) {
    return lua::check<std::shared_ptr<Tween>>(L, idx);
}

int s_Append(lua_State* L) {
    Seq(L)->Append(Step(L, 2));
    return Itself(L);
}
int s_Join(lua_State* L) {
    Seq(L)->Join(Step(L, 2));
    return Itself(L);
}
// The time comes before the tween: in seq:Insert(0.5, t) the 0.5 is at index 2 and t at index 3.
int s_Insert(lua_State* L) {
    Seq(L)->Insert(lua::check<float>(L, 2), Step(L, 3));
    return Itself(L);
}
int s_Prepend(lua_State* L) {
    Seq(L)->Prepend(Step(L, 2));
    return Itself(L);
}
int s_AppendInterval(lua_State* L) {
    Seq(L)->AppendInterval(lua::check<float>(L, 2));
    return Itself(L);
}
int s_PrependInterval(lua_State* L) {
    Seq(L)->PrependInterval(lua::check<float>(L, 2));
    return Itself(L);
}
// The function is read with check, not with the opt that lets t_Callback take nil.
int s_AppendCallback(lua_State* L) {
    Seq(L)->AppendCallback(lua::check<lua::LuaFunction>(L, 2).Action<>());
    return Itself(L);
}
int s_InsertCallback(lua_State* L) {
    Seq(L)->InsertCallback(lua::check<float>(L, 2), lua::check<lua::LuaFunction>(L, 3).Action<>());
    return Itself(L);
}

const lua::Method kSequenceMethods[] = {
    {"Append", s_Append},
    {"Join", s_Join},
    {"Insert", s_Insert},
    {"Prepend", s_Prepend},
    {"AppendInterval", s_AppendInterval},
    {"PrependInterval", s_PrependInterval},
    {"AppendCallback", s_AppendCallback},
    {"InsertCallback", s_InsertCallback},
};

int d_Sequence(lua_State* L) {
    return PushTween(L, engine::Tweens::Sequence());
}
int d_Kill(lua_State* L) {
    return lua::push(
        L, engine::Tweens::Kill(lua::opt<engine::Object*>(L, 1, nullptr), lua::opt<bool>(L, 2, false)));
}
int d_KillAll(lua_State* L) {
    engine::Tweens::KillAll(lua::opt<bool>(L, 1, false));
    return 0;
}
// Tweens.To(getter, setter, endValue, duration): getter() gives the number, setter(x) takes it.
int d_To(lua_State* L) {
    auto get = lua::check<lua::LuaFunction>(L, 1);
    auto set = lua::check<lua::LuaFunction>(L, 2);
    float to = lua::check<float>(L, 3);
    float duration = lua::check<float>(L, 4);
    // The tween calls this later, outside the script call that made it, so the lambda keeps its
    // own copy of the function and runs on the state PushFunction returns, not on L.
    auto getter = [get]() -> float {
        lua_State* S = get.PushFunction();
        if (!S) return 0;
        // Stays 0 when the call fails; a result that is not a number also reads as 0 through
        // lua_tonumber. Only a successful call leaves a result to pop here.
        float v = 0;
        if (lua::PCall(S, 0, 1)) {
            v = static_cast<float>(lua_tonumber(S, -1));
            lua_pop(S, 1);
        }
        return v;
    };
    return PushTween(L, engine::Tweens::To(getter, set.Action<float>(), to, duration));
}
int d_ActiveCount(lua_State* L) {
    return lua::push(L, engine::Tweens::ActiveCount());
}

const lua::Method kTweenStatics[] = {
    {"Sequence", d_Sequence},       {"Kill", d_Kill}, {"KillAll", d_KillAll}, {"To", d_To},
    {"ActiveCount", d_ActiveCount},
};

}  // namespace

// Without a target this answers 0 and leaves the engine alone, while d_Kill passes the null on to
// Tweens::Kill.
int KillTweens(lua_State* L) {
    auto* target = lua::opt<engine::Object*>(L, 1, nullptr);
    return lua::push(L, target ? engine::Tweens::Kill(target, lua::opt<bool>(L, 2, false)) : 0);
}

// A TweenPtr hides what it points at, so the cast picks out sequences and pushes them under their
// own type, which carries Append, Join and the rest. Anything else is pushed as a Tween.
int PushTween(lua_State* L, const engine::TweenPtr& t) {
    if (auto s = std::dynamic_pointer_cast<Sequence>(t)) return lua::push(L, s);
    return lua::push(L, t);
}

void wrap_Tween(lua_State* L) {
    lua::ClassBuilder ease(L, "Sizzlewick.Tweening.Ease");
    for (int i = 0; i < engine::kEaseCount; ++i)
        ease.Constant(engine::EaseName(static_cast<engine::Ease>(i)), i);
    ease.Register();
    lua::ClassBuilder(L, "Sizzlewick.Tweening.LoopType")
        .Constant("Restart", 0)
        .Constant("Yoyo", 1)
        .Register();
    lua::ClassBuilder(L, "Sizzlewick.Tweening.RotateMode")
        .Constant("Fast", 0)
        .Constant("FastBeyond360", 1)
        .Register();
    lua::Class<Tween>(L, "Sizzlewick.Tweening.Tween").Methods(kTweenMethods).Register();
    // Base refers to Tween by the name registered just above, so the strings have to change
    // together.
    lua::Class<engine::Tweener>(L, "Sizzlewick.Tweening.Tweener")
        .Base<Tween>("Sizzlewick.Tweening.Tween")
        .Register();
    lua::Class<Sequence>(L, "Sizzlewick.Tweening.Sequence")
        .Base<Tween>("Sizzlewick.Tweening.Tween")
        .Methods(kSequenceMethods)
        .Register();
    lua::ClassBuilder(L, "Sizzlewick.Tweening.Tweens").Functions(kTweenStatics).Register();
}

}  // namespace sizzle::bindings
