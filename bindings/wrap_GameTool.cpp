// GameTool: the game's shared utilities. ScreenWidth and ScreenHeight are read-only (the main
// camera's view in world units: headless_camera.h), bShowCloseADTips read-write. A script function
// stands for the action of the delayed calls; it does nothing once the script state is gone.
// IsAndroidAPILevelEnough() without an argument checks the device's operating system, and
// DelayActionForLua(nil, delay) skips the call.
#include <nlohmann/json.hpp>

#include "base/game_tool.h"
#include "base/hooks.h"
#include "bindings/headless_camera.h"
#include "bindings/static_new.h"
#include "engine/armature.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "lua/binding.h"
#include "sdk/native_tool.h"

namespace sizzle::bindings {
namespace {

using Json = nlohmann::ordered_json;

// Here the script function is mandatory. Callers that accept nil, such as DelayActionForLua, have
// to test for it before they come here.
std::function<void()> CheckAction(lua_State* L, int idx) {
    return lua::check<lua::LuaFunction>(L, idx).Action<>();
}

// A nil rect is passed on as a null pointer, so the case of no rect is decided in GameTool and not
// here. The size is mandatory.
int w_SetRectTransformSize(lua_State* L) {
    GameTool::SetRectTransformSize(lua::opt<engine::RectTransform*>(L, 1, nullptr),
                                   lua::check<engine::Vector2>(L, 2));
    return 0;
}
int w_EncryptString(lua_State* L) {
    return lua::push(L, GameTool::EncryptString(lua::check<std::string_view>(L, 1)));
}
int w_SHA1_Encrypt(lua_State* L) {
    return lua::push(L, GameTool::SHA1_Encrypt(lua::check<std::string_view>(L, 1)));
}
int w_Base64Decode(lua_State* L) {
    return lua::push(L, GameTool::Base64Decode(lua::check<std::string_view>(L, 1)));
}
int w_Base64Encode(lua_State* L) {
    return lua::push(L, GameTool::Base64Encode(lua::check<std::string_view>(L, 1)));
}
int w_GetTimestamp(lua_State* L) {
    return lua::push(L, GameTool::GetTimestamp());
}
int w_GetTimestampInt(lua_State* L) {
    return lua::push(L, GameTool::GetTimestampInt());
}
// The stamp is read as a 64-bit integer and comes first, the format text second.
int w_GetTimestampFormat(lua_State* L) {
    return lua::push(
        L, GameTool::GetTimestampFormat(lua::check<int64_t>(L, 1), lua::check<std::string_view>(L, 2)));
}
int w_GetDayStartStamp(lua_State* L) {
    return lua::push(L, GameTool::GetDayStartStamp(lua::check<int64_t>(L, 1)));
}
// Scripts have no routine runner of their own: the wait is started on the World at once.
int w_DelayToInvoke(lua_State* L) {
    // Both arguments are read before the World is looked up, so they are checked even when nothing
    // can be scheduled.
    auto action = CheckAction(L, 1);
    float delay = lua::check<float>(L, 2);
    // DelayToInvoke only builds the routine; StartRoutine is what sets it going. With no current
    // World the action is dropped: it is neither run at once nor kept for later, and the script
    // gets no sign of it.
    if (auto* w = engine::World::Current())
        w->StartRoutine(GameTool::DelayToInvoke(std::move(action), delay));
    return 0;
}
// Both arguments may be nil: a missing armature becomes a null pointer and a missing clip name an
// empty one, and GameTool gets them in that form.
int w_GetClipLength(lua_State* L) {
    return lua::push(L, GameTool::GetClipLength(lua::opt<engine::ArmatureComponent*>(L, 1, nullptr),
                                                lua::opt<std::string_view>(L, 2, "")));
}
int w_Polar(lua_State* L) {
    return lua::push(L, GameTool::Polar(lua::check<float>(L, 1), lua::check<float>(L, 2),
                                        lua::check<float>(L, 3), lua::check<float>(L, 4)));
}
// The event name is mandatory. SendEvent("x") sends the second text as an empty string.
int w_SendEvent(lua_State* L) {
    GameTool::SendEvent(lua::check<std::string>(L, 1), lua::opt<std::string>(L, 2, ""));
    return 0;
}
int w_SendAfPurchase(lua_State* L) {
    GameTool::SendAfPurchase(lua::check<std::string>(L, 1));
    return 0;
}
int w_ShowADCloseTips(lua_State*) {
    GameTool::ShowADCloseTips();
    return 0;
}
int w_GetFitScale(lua_State* L) {
    return lua::push(L, GameTool::GetFitScale());
}
int w_GetAppsFlyerId(lua_State* L) {
    return lua::push(L, GameTool::GetAppsFlyerId());
}
int w_GetRandomString(lua_State* L) {
    return lua::push(L, GameTool::GetRandomString(lua::check<int>(L, 1), lua::check<int>(L, 2)));
}
int w_FormatStr(lua_State* L) {
    return lua::push(L, GameTool::FormatStr(lua::check<std::string_view>(L, 1), lua::check<int>(L, 2)));
}
// Current() returns a variant, and the generic lambda pushes whichever alternative it holds, so
// the Lua type of the result can differ between calls. A new alternative needs a matching
// lua::push overload, and std::visit requires the same return type from each of them.
int w_Current(lua_State* L) {
    return std::visit([L](const auto& v) { return lua::push(L, v); }, GameTool::Current());
}
int w_HasAppsFlayerID(lua_State* L) {
    return lua::push(L, GameTool::HasAppsFlayerID());
}
int w_IsAndroidAPILevelEnough(lua_State* L) {
    // Nil and a missing argument are treated alike, so a script can pass on a variable that may be
    // unset and still get the check of the device itself.
    if (lua_isnoneornil(L, 1))
        return lua::push(L, GameTool::IsAndroidAPILevelEnough(NativeTool::OperatingSystem()));
    return lua::push(L, GameTool::IsAndroidAPILevelEnough(lua::check<std::string_view>(L, 1)));
}
// With a device model, the check of that model; without, the model is asked of the device.
int w_IsSpecialNotchInScreen(lua_State* L) {
    if (lua_isnoneornil(L, 1)) return lua::push(L, GameTool::IsSpecialNotchInScreen());
    return lua::push(L, GameTool::IsSpecialNotchInScreen(lua::check<std::string_view>(L, 1)));
}
// Takes an int, while the SimplifyNumber pair takes a double and so also accepts amounts beyond
// the int range and fractions.
int w_IntToString(lua_State* L) {
    return lua::push(L, GameTool::IntToString(lua::check<int>(L, 1)));
}
int w_SimplifyNumber(lua_State* L) {
    return lua::push(L, GameTool::SimplifyNumber(lua::check<double>(L, 1)));
}
int w_SimplifyNumber_New(lua_State* L) {
    return lua::push(L, GameTool::SimplifyNumber_New(lua::check<double>(L, 1)));
}
// The amount as decimal digits; a number is written as its integer digits first.
int w_Numdispose(lua_State* L) {
    // lua_type reports the real type, so the text "1500" isn't mistaken for a number and goes
    // through unchanged. The number 1500 is read as a 64-bit integer and becomes "1500", with no
    // decimal point or exponent that could reach Numdispose.
    if (lua_type(L, 1) == LUA_TNUMBER)
        return lua::push(L, GameTool::Numdispose(std::to_string(lua::check<int64_t>(L, 1))));
    return lua::push(L, GameTool::Numdispose(lua::check<std::string_view>(L, 1)));
}
int w_PauseGame(lua_State*) {
    GameTool::PauseGame();
    return 0;
}
int w_RestartGame(lua_State*) {
    GameTool::RestartGame();
    return 0;
}
// The button may be nil and is then passed on as a null pointer; the number after it is mandatory.
int w_PreventMultipleClicks(lua_State* L) {
    GameTool::PreventMultipleClicks(lua::opt<engine::Button*>(L, 1, nullptr), lua::check<float>(L, 2));
    return 0;
}
// Lua numbers are doubles, but both values are narrowed to float before they are compared. Large
// neighbours can therefore merge: 16777217 has no float of its own and becomes 16777216, so those
// two arrive as the same value.
int w_IsFloatEqual(lua_State* L) {
    return lua::push(L, GameTool::IsFloatEqual(lua::check<float>(L, 1), lua::check<float>(L, 2)));
}
// The data as a table, or as a JSON text (a text that is not JSON has no keys).
int w_JsonHasKey(lua_State* L) {
    Json data;
    // Testing the real type keeps a number from being taken for JSON text, as Lua would otherwise
    // convert it to a string. A number goes to the branch that converts a Lua value.
    if (lua_type(L, 1) == LUA_TSTRING) {
        // Text that fails to parse answers false straight away, before the key in argument 2 is
        // even read.
        if (!JsonTool::TryParse(lua::check<std::string_view>(L, 1), data)) return lua::push(L, false);
    } else {
        data = lua::check<Json>(L, 1);
    }
    return lua::push(L, GameTool::JsonHasKey(data, lua::check<std::string_view>(L, 2)));
}
// Takes the same arguments as DelayAction, a mandatory function and then the delay; the two differ
// only in the GameTool call they end in.
int w_DelayNoUpdateAction(lua_State* L) {
    GameTool::DelayNoUpdateAction(CheckAction(L, 1), lua::check<float>(L, 2));
    return 0;
}
int w_DelayAction(lua_State* L) {
    GameTool::DelayAction(CheckAction(L, 1), lua::check<float>(L, 2));
    return 0;
}
int w_DelayActionForLua(lua_State* L) {
    // Nil becomes an empty std::function, since CheckAction insists on a function. The call still
    // goes to GameTool, and the delay stays mandatory even when there is nothing to run.
    std::function<void()> action = lua_isnoneornil(L, 1) ? std::function<void()>() : CheckAction(L, 1);
    GameTool::DelayActionForLua(std::move(action), lua::check<float>(L, 2));
    return 0;
}

int w_get_bShowCloseADTips(lua_State* L) {
    return lua::push(L, GameTool::bShowCloseADTips());
}
// A static property has no receiver, so the new value sits at index 1, not at index 2 as in the
// setters of object properties.
int w_set_bShowCloseADTips(lua_State* L) {
    GameTool::bShowCloseADTips(lua::check<bool>(L, 1));
    return 0;
}
// Without a main camera the answer is 0, and so is the width, so a script that divides by either
// must be sure a camera exists. The camera is asked on each read, so a changed view shows up at
// once.
int w_ScreenHeight(lua_State* L) {
    auto camera = HeadlessCamera::Main();
    return lua::push(L, camera ? camera->ViewHeight() : 0.0f);
}
int w_ScreenWidth(lua_State* L) {
    auto camera = HeadlessCamera::Main();
    return lua::push(L, camera ? camera->ViewWidth() : 0.0f);
}

constexpr char kName[] = "GameTool";
// Each row ties a script name to its wrapper. The odd spellings, such as HasAppsFlayerID, are part
// of what scripts call and must stay as they are.
const lua::Method kFunctions[] = {
    {"New", NewOfStatic<kName>},
    {"SetRectTransformSize", w_SetRectTransformSize},
    {"EncryptString", w_EncryptString},
    {"SHA1_Encrypt", w_SHA1_Encrypt},
    {"Base64Decode", w_Base64Decode},
    {"Base64Encode", w_Base64Encode},
    {"GetTimestamp", w_GetTimestamp},
    {"GetTimestampInt", w_GetTimestampInt},
    {"GetTimestampFormat", w_GetTimestampFormat},
    {"GetDayStartStamp", w_GetDayStartStamp},
    {"DelayToInvoke", w_DelayToInvoke},
    {"GetClipLength", w_GetClipLength},
    {"Polar", w_Polar},
    {"SendEvent", w_SendEvent},
    {"SendAfPurchase", w_SendAfPurchase},
    {"ShowADCloseTips", w_ShowADCloseTips},
    {"GetFitScale", w_GetFitScale},
    {"GetAppsFlyerId", w_GetAppsFlyerId},
    {"GetRandomString", w_GetRandomString},
    {"FormatStr", w_FormatStr},
    {"Current", w_Current},
    {"HasAppsFlayerID", w_HasAppsFlayerID},
    {"IsAndroidAPILevelEnough", w_IsAndroidAPILevelEnough},
    {"IsSpecialNotchInScreen", w_IsSpecialNotchInScreen},
    {"IntToString", w_IntToString},
    {"SimplifyNumber", w_SimplifyNumber},
    {"SimplifyNumber_New", w_SimplifyNumber_New},
    {"Numdispose", w_Numdispose},
    {"PauseGame", w_PauseGame},
    {"RestartGame", w_RestartGame},
    {"PreventMultipleClicks", w_PreventMultipleClicks},
    {"IsFloatEqual", w_IsFloatEqual},
    {"JsonHasKey", w_JsonHasKey},
    {"DelayNoUpdateAction", w_DelayNoUpdateAction},
    {"DelayAction", w_DelayAction},
    {"DelayActionForLua", w_DelayActionForLua},
};
// These are read and assigned like plain fields of GameTool, without parentheses. The two screen
// sizes have no setter.
const lua::Property kStatics[] = {
    {"bShowCloseADTips", w_get_bShowCloseADTips, w_set_bShowCloseADTips},
    {"ScreenHeight", w_ScreenHeight, nullptr},
    {"ScreenWidth", w_ScreenWidth, nullptr},
};

}  // namespace

// GameTool is registered through ClassBuilder with functions and static properties only, so no
// wrapper here expects an object as its first argument.
void wrap_GameTool(lua_State* L) {
    lua::ClassBuilder(L, "GameTool").Functions(kFunctions).StaticProperties(kStatics).Register();
}

}  // namespace sizzle::bindings
