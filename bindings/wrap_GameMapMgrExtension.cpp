// GameMapMgrExtension: the game start, the map shortcuts and the advert-rewarded actions. Every
// operation is static. A script function given as a callback may be nil (nothing is called then);
// once its script state is gone a callback does nothing.
#include <string>

#include "bindings/static_new.h"
#include "game/game_map_mgr_extension.h"
#include "lua/binding.h"

namespace sizzle::bindings {
namespace {

using Ext = GameMapMgrExtension;

// Reads a mandatory string argument by its absolute stack index, so the wrappers below can
// evaluate several of these in one call without the order mattering.
std::string Text(lua_State* L, int idx) {
    return lua::check<std::string>(L, idx);
}
// Nil and a missing argument both come back as an empty string, so the C++ side can't tell an
// omitted text from one passed as "".
std::string OptText(lua_State* L, int idx) {
    return lua::opt<std::string>(L, idx, "");
}
int32_t Int(lua_State* L, int idx) {
    return lua::check<int32_t>(L, idx);
}

// A script function argument (nil or absent: none).
template <class... Args>
std::function<void(Args...)> OptAction(lua_State* L, int idx) {
    // The function is tested before it is wrapped: without one, the result is an empty
    // std::function. Calling an empty std::function throws std::bad_function_call, so whoever
    // receives the result has to test it first. Args fixes what the script function is given: none
    // for OptAction<>, one boolean for OptAction<bool>.
    auto fn = lua::opt<lua::LuaFunction>(L, idx);
    if (!fn) return {};
    return fn.Action<Args...>();
}

int w_InitGameMap(lua_State* L) {
    Ext::InitGameMap(Text(L, 1), Text(L, 2));
    return 0;
}
int w_SyncServerData(lua_State* L) {
    Ext::SyncServerData(Text(L, 1));
    return 0;
}
int w_MoveFreeCustomer(lua_State* L) {
    Ext::MoveFreeCustomer(Int(L, 1));
    return 0;
}
int w_InitADSDK(lua_State* L) {
    Ext::InitADSDK(Text(L, 1), Text(L, 2), Text(L, 3));
    return 0;
}
int w_RequestAdCustomer(lua_State*) {
    Ext::RequestAdCustomer();
    return 0;
}
int w_BeginAutoServer(lua_State*) {
    Ext::BeginAutoServer();
    return 0;
}
int w_BeginDoubleReward(lua_State*) {
    Ext::BeginDoubleReward();
    return 0;
}
// No value is returned to the script; its function is the only channel back and is called without
// arguments.
int w_LuckyVideoAD(lua_State* L) {
    Ext::LuckyVideoAD(OptAction<>(L, 1));
    return 0;
}
int w_RequestUseADProps(lua_State* L) {
    Ext::RequestUseADProps(Int(L, 1));
    return 0;
}
int w_RequestCleanTable(lua_State* L) {
    Ext::RequestCleanTable(Int(L, 1));
    return 0;
}
// The flag is mandatory, the function in second place is not. When given, it receives one boolean.
int w_RequestIncom(lua_State* L) {
    Ext::RequestIncom(lua::check<bool>(L, 1), OptAction<bool>(L, 2));
    return 0;
}
// Only the number is mandatory. PlayRewardAD(3, nil, f) passes on 3, an empty text and a callback
// that hands f four strings; PlayRewardAD(3) passes an empty callback instead.
int w_PlayRewardAD(lua_State* L) {
    Ext::PlayRewardAD(
        Int(L, 1), OptText(L, 2),
        OptAction<const std::string&, const std::string&, const std::string&, const std::string&>(L, 3));
    return 0;
}
int w_PlayInterAd(lua_State* L) {
    Ext::PlayInterAd(Int(L, 1));
    return 0;
}
int w_PlayHalfAd(lua_State* L) {
    Ext::PlayHalfAd(Int(L, 1));
    return 0;
}
int w_UseProp(lua_State* L) {
    Ext::UseProp(Int(L, 1), Int(L, 2));
    return 0;
}
int w_ContactUs(lua_State* L) {
    Ext::ContactUs(Text(L, 1));
    return 0;
}
// lua::push leaves the value on the stack and gives the result count that Lua expects back from a
// C function; wrappers with nothing to hand over return 0.
int w_IsAutoOpenCleanTable(lua_State* L) {
    return lua::push(L, Ext::IsAutoOpenCleanTable());
}
int w_SpecialRoleLeave(lua_State*) {
    Ext::SpecialRoleLeave();
    return 0;
}
int w_GetQueueRoleAmount(lua_State* L) {
    return lua::push(L, Ext::GetQueueRoleAmount());
}
int w_ShowInvite(lua_State*) {
    Ext::ShowInvite();
    return 0;
}
int w_ShowInviteTips(lua_State*) {
    Ext::ShowInviteTips();
    return 0;
}
int w_LostConnect(lua_State*) {
    Ext::LostConnect();
    return 0;
}
int w_GetCustomerCache(lua_State* L) {
    return lua::push(L, Ext::GetCustomerCache());
}
int w_ShowTips(lua_State* L) {
    Ext::ShowTips(Text(L, 1));
    return 0;
}
// The three texts may be left out from the end: ShowImageTips(2, "a") arrives as 2, "a", "", "".
int w_ShowImageTips(lua_State* L) {
    Ext::ShowImageTips(Int(L, 1), OptText(L, 2), OptText(L, 3), OptText(L, 4));
    return 0;
}
int w_PlayFlyBalance(lua_State* L) {
    Ext::PlayFlyBalance(Int(L, 1), Int(L, 2));
    return 0;
}

// A named array is needed because a string literal can't be a template argument of NewOfStatic.
constexpr char kName[] = "GameMapMgrExtension";
// The strings are the names scripts use, so renaming one breaks its callers even though the C++
// still compiles. A wrapper without a row here can't be reached from Lua.
const lua::Method kFunctions[] = {
    {"New", NewOfStatic<kName>},
    {"InitGameMap", w_InitGameMap},
    {"SyncServerData", w_SyncServerData},
    {"MoveFreeCustomer", w_MoveFreeCustomer},
    {"GetCustomerCache", w_GetCustomerCache},
    {"InitADSDK", w_InitADSDK},
    {"RequestAdCustomer", w_RequestAdCustomer},
    {"BeginAutoServer", w_BeginAutoServer},
    {"BeginDoubleReward", w_BeginDoubleReward},
    {"LuckyVideoAD", w_LuckyVideoAD},
    {"RequestUseADProps", w_RequestUseADProps},
    {"RequestCleanTable", w_RequestCleanTable},
    {"RequestIncom", w_RequestIncom},
    {"PlayRewardAD", w_PlayRewardAD},
    {"PlayInterAd", w_PlayInterAd},
    {"PlayHalfAd", w_PlayHalfAd},
    {"UseProp", w_UseProp},
    {"ContactUs", w_ContactUs},
    {"IsAutoOpenCleanTable", w_IsAutoOpenCleanTable},
    {"SpecialRoleLeave", w_SpecialRoleLeave},
    {"GetQueueRoleAmount", w_GetQueueRoleAmount},
    {"ShowInvite", w_ShowInvite},
    {"ShowInviteTips", w_ShowInviteTips},
    {"LostConnect", w_LostConnect},
    {"ShowTips", w_ShowTips},
    {"ShowImageTips", w_ShowImageTips},
    {"PlayFlyBalance", w_PlayFlyBalance},
};

}  // namespace

void wrap_GameMapMgrExtension(lua_State* L) {
    lua::ClassBuilder(L, "GameMapMgrExtension").Functions(kFunctions).Register();
}

}  // namespace sizzle::bindings
