// KPanel.StaticUI.EffectPanel: the effects overlay. Static: ShowTips(content),
// ShowImageTips(type, content [, yuanbao [, hongbao]]) and `instance` (read-write). On the instance
// (`KPanel.StaticUI.EffectPanel.instance:PlayChipsFlyEffect(fn, from, amount)`): the three flights,
// the three floating texts, PlayLevelUPEffect(level), OnClickLevelUP(), and every field
// read-write (nil clears a reference; a list is written as an array).
//
// ImgTipsType: the image tip's pictures as numbers (ImgTipsType.money is 1).
#include <string>
#include <vector>

#include "bindings/fields.h"
#include "engine/armature.h"
#include "engine/ui.h"
#include "lua/binding.h"
#include "ui/effect_panel.h"
#include "ui/img_tips_type.h"

namespace sizzle::bindings {
namespace {

using engine::Ref;

EffectPanel* Self(lua_State* L) {
    return lua::check<EffectPanel*>(L, 1);
}

#define SIZZLE_REF(T, f) SIZZLE_REF_FIELD(EffectPanel, T, f)

// A list of flying pictures, written as an array of FlyImageEffect components.
template <std::vector<Ref<FlyImageEffect>> EffectPanel::*M>
int GetFlyList(lua_State* L) {
    return lua::push(L, Self(L)->*M);
}
template <std::vector<Ref<FlyImageEffect>> EffectPanel::*M>
int SetFlyList(lua_State* L) {
    EffectPanel* p = Self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    std::vector<Ref<FlyImageEffect>> list;
    const int n = static_cast<int>(lua_objlen(L, 2));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, i);
        list.emplace_back(lua::check<FlyImageEffect*>(L, -1));
        lua_pop(L, 1);
    }
    p->*M = std::move(list);
    return 0;
}
// clang-format off
#define SIZZLE_FLY_LIST(f) {#f, &GetFlyList<&EffectPanel::f>, &SetFlyList<&EffectPanel::f>}
// clang-format on

int w_get_tips_imgs(lua_State* L) {
    return lua::push(L, Self(L)->tips_imgs);
}
int w_set_tips_imgs(lua_State* L) {
    EffectPanel* p = Self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    std::vector<std::string> names;
    const int n = static_cast<int>(lua_objlen(L, 2));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, i);
        names.push_back(lua::check<std::string>(L, -1));
        lua_pop(L, 1);
    }
    p->tips_imgs = std::move(names);
    return 0;
}

// ---- static side

int w_ShowTips(lua_State* L) {
    EffectPanel::ShowTips(lua::check<std::string>(L, 1));
    return 0;
}
int w_ShowImageTips(lua_State* L) {
    EffectPanel::ShowImageTips(lua::check<int>(L, 1), lua::check<std::string>(L, 2),
                               lua::opt<std::string>(L, 3, ""), lua::opt<std::string>(L, 4, ""));
    return 0;
}

// ---- instance side

// The flights' (callback, from, amount): callback and from may be nil; `from` is a transform or
// its object; the amount a text or a number.
struct Flight {
    std::function<void()> callback;
    engine::Transform* from = nullptr;
    std::string amount;
};
Flight CheckFlight(lua_State* L) {
    Flight f;
    if (auto fn = lua::opt<lua::LuaFunction>(L, 2)) f.callback = fn.Action<>();
    if (lua::is<engine::GameObject>(L, 3))
        f.from = lua::check<engine::GameObject*>(L, 3)->transform();
    else
        f.from = lua::opt<engine::Transform*>(L, 3, nullptr);
    f.amount = lua::check<std::string>(L, 4);
    return f;
}
int w_PlayChipsFlyEffect(lua_State* L) {
    EffectPanel* p = Self(L);
    Flight f = CheckFlight(L);
    p->PlayChipsFlyEffect(std::move(f.callback), f.from, f.amount);
    return 0;
}
int w_PlayMoneyFlyEffect(lua_State* L) {
    EffectPanel* p = Self(L);
    Flight f = CheckFlight(L);
    p->PlayMoneyFlyEffect(std::move(f.callback), f.from, f.amount);
    return 0;
}
int w_PlayYuanbaoFlyEffect(lua_State* L) {
    EffectPanel* p = Self(L);
    Flight f = CheckFlight(L);
    p->PlayYuanbaoFlyEffect(std::move(f.callback), f.from, f.amount);
    return 0;
}
int w_PlayFloatText_Chips(lua_State* L) {
    Self(L)->PlayFloatText_Chips();
    return 0;
}
int w_PlayFloatText_Money(lua_State* L) {
    Self(L)->PlayFloatText_Money();
    return 0;
}
int w_PlayFloatText_Yuanbao(lua_State* L) {
    Self(L)->PlayFloatText_Yuanbao();
    return 0;
}
int w_PlayLevelUPEffect(lua_State* L) {
    EffectPanel* p = Self(L);
    p->PlayLevelUPEffect(lua::check<int>(L, 2));
    return 0;
}
int w_OnClickLevelUP(lua_State* L) {
    Self(L)->OnClickLevelUP();
    return 0;
}

const lua::Method kFunctions[] = {{"ShowTips", w_ShowTips}, {"ShowImageTips", w_ShowImageTips}};
const lua::Property kStatics[] = {SIZZLE_INSTANCE(EffectPanel)};
const lua::Method kMethods[] = {
    {"PlayChipsFlyEffect", w_PlayChipsFlyEffect},     {"PlayMoneyFlyEffect", w_PlayMoneyFlyEffect},
    {"PlayYuanbaoFlyEffect", w_PlayYuanbaoFlyEffect}, {"PlayFloatText_Chips", w_PlayFloatText_Chips},
    {"PlayFloatText_Money", w_PlayFloatText_Money},   {"PlayFloatText_Yuanbao", w_PlayFloatText_Yuanbao},
    {"PlayLevelUPEffect", w_PlayLevelUPEffect},       {"OnClickLevelUP", w_OnClickLevelUP},
};
const lua::Property kProperties[] = {
    SIZZLE_REF(AlphaInAndOutEffect, effect_tips),
    SIZZLE_REF(engine::Text, txt_tips),
    SIZZLE_REF(AlphaInAndOutEffect, panel_img_tips),
    SIZZLE_REF(engine::Image, img_img_tips),
    SIZZLE_REF(engine::Text, txt_img_tips),
    SIZZLE_REF(engine::Text, txt_tips_hongbao_amount),
    SIZZLE_REF(engine::Text, txt_tips_yuanbao_amount),
    {"tips_imgs", w_get_tips_imgs, w_set_tips_imgs},
    SIZZLE_REF(engine::GameObject, obj_hongbao),
    SIZZLE_REF(engine::GameObject, obj_yuanbao),
    SIZZLE_FLY_LIST(list_flyImageEffects_chips),
    SIZZLE_FLY_LIST(list_flyImageEffects_money),
    SIZZLE_FLY_LIST(list_flyImageEffects_yuanbao),
    SIZZLE_REF(engine::Transform, fly_begin),
    SIZZLE_REF(engine::Transform, fly_end_chips),
    SIZZLE_REF(engine::Transform, fly_end_money),
    SIZZLE_REF(engine::Transform, fly_end_yuanbao),
    SIZZLE_REF(FloatTextEffect, float_chips),
    SIZZLE_REF(FloatTextEffect, float_money),
    SIZZLE_REF(FloatTextEffect, float_yuanbao),
    SIZZLE_REF(engine::Button, panel_levelUP),
    SIZZLE_REF(engine::Text, txt_old_level),
    SIZZLE_REF(engine::Text, txt_new_level),
    SIZZLE_REF(engine::SkeletonGraphic, skeletonAnimation),
};

#undef SIZZLE_REF
#undef SIZZLE_FLY_LIST

}  // namespace

void wrap_EffectPanel(lua_State* L) {
    lua::ClassBuilder(L, "ImgTipsType")
        .Constant("customer", static_cast<int>(ImgTipsType::customer))
        .Constant("money", static_cast<int>(ImgTipsType::money))
        .Constant("chips", static_cast<int>(ImgTipsType::chips))
        .Constant("yuanbao", static_cast<int>(ImgTipsType::yuanbao))
        .Constant("autoServer", static_cast<int>(ImgTipsType::autoServer))
        .Constant("doubleIncome", static_cast<int>(ImgTipsType::doubleIncome))
        .Register();
    lua::Class<EffectPanel>(L, "KPanel.StaticUI.EffectPanel")
        .Base("Component")
        .Functions(kFunctions)
        .StaticProperties(kStatics)
        .Methods(kMethods)
        .Properties(kProperties)
        .Register();
}

}  // namespace sizzle::bindings
