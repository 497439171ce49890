// HttpAPIManager: the game server client, reached as HttpAPIManager.Instance (read-only; nil
// before the client exists). Instance operations are called on it
// (HttpAPIManager.Instance:CreateRequest("configs", "get")); every endpoint operation sends at
// once and returns its request. UpgradeWebURL is read-write, TimeZone, Language and NeedUpgrade
// read-only, HttpState write-only.
#include <nlohmann/json.hpp>

#include "base/json_tool.h"
#include "lua/binding.h"
#include "net/http_api_manager.h"

namespace sizzle::bindings {
namespace {

using Json = nlohmann::ordered_json;

// Every instance operation starts here. Instance can be nil early on, so a script that may run
// before the client exists has to test it before calling anything on it.
HttpAPIManager* Self(lua_State* L) {
    return lua::check<HttpAPIManager*>(L, 1);
}
std::string Text(lua_State* L, int idx) {
    return lua::check<std::string>(L, idx);
}
std::string OptText(lua_State* L, int idx) {
    return lua::opt<std::string>(L, idx, "");
}

// The pointer is fetched on each read and not cached, so a script that reads Instance again later
// sees the client once it exists.
int w_get_Instance(lua_State* L) {
    return lua::push(L, HttpAPIManager::Instance());
}

int w_GetDeviceInfo(lua_State* L) {
    return lua::push(L, Self(L)->GetDeviceInfo());
}
int w_GetUpgradeInfo(lua_State* L) {
    return lua::push(L, Self(L)->GetUpgradeInfo());
}
// The client is argument 1, so the time is at index 2. It is read as a 64-bit integer.
int w_SetServerTime(lua_State* L) {
    Self(L)->SetServerTime(lua::check<int64_t>(L, 2));
    return 0;
}
int w_GetServerTime(lua_State* L) {
    return lua::push(L, Self(L)->GetServerTime());
}
// Both texts are mandatory, and the new request is returned to the script.
int w_CreateRequest(lua_State* L) {
    return lua::push(L, Self(L)->CreateRequest(Text(L, 2), Text(L, 3)));
}
int w_SuccessDefaultAction(lua_State* L) {
    Self(L)->SuccessDefaultAction(Text(L, 2));
    return 0;
}
int w_UpgradeCheck(lua_State* L) {
    return lua::push(L, Self(L)->UpgradeCheck());
}
int w_MonitorRefresh(lua_State* L) {
    Self(L)->MonitorRefresh();
    return 0;
}
int w_RepeatMonitorRefresh(lua_State* L) {
    Self(L)->RepeatMonitorRefresh();
    return 0;
}
int w_PassDayLogin(lua_State* L) {
    return lua::push(L, Self(L)->PassDayLogin());
}
int w_SyncCustomerCache(lua_State* L) {
    return lua::push(L, Self(L)->SyncCustomerCache(Text(L, 2)));
}
// Index 1 is the client, so the number is at 2 and the four optional texts at 3 to 6. A call with
// only the number 2 passes on 2 and four empty strings.
int w_RequestAdCustomer(lua_State* L) {
    return lua::push(L, Self(L)->RequestAdCustomer(lua::check<int>(L, 2), OptText(L, 3), OptText(L, 4),
                                                   OptText(L, 5), OptText(L, 6)));
}
int w_ReportAdInfo(lua_State* L) {
    return lua::push(L, Self(L)->ReportAdInfo(lua::check<int>(L, 2), OptText(L, 3), OptText(L, 4),
                                              OptText(L, 5), OptText(L, 6)));
}
// Laid out like RequestAdCustomer, but a boolean takes the place of the leading number.
int w_RequestIncome(lua_State* L) {
    return lua::push(L, Self(L)->RequestIncome(lua::check<bool>(L, 2), OptText(L, 3), OptText(L, 4),
                                               OptText(L, 5), OptText(L, 6)));
}
// The advert type as its decimal text; a number is taken as that integer.
std::string TypeText(lua_State* L, int idx) {
    // The real Lua type decides: the number 3 becomes "3", and the text "3" passes through
    // untouched. Numbers are read as 32-bit integers here, unlike the message ids in MarkMessage.
    if (lua_type(L, idx) == LUA_TNUMBER) return std::to_string(lua::check<int32_t>(L, idx));
    return Text(L, idx);
}
// The type may be a number or a text and is mandatory; the three texts after it fall back to empty
// strings. ReportAdWorth_Splash reads its arguments the same way.
int w_ReportAdWorth_Inter(lua_State* L) {
    return lua::push(
        L, Self(L)->ReportAdWorth_Inter(TypeText(L, 2), OptText(L, 3), OptText(L, 4), OptText(L, 5)));
}
int w_ReportAdWorth_Splash(lua_State* L) {
    return lua::push(
        L, Self(L)->ReportAdWorth_Splash(TypeText(L, 2), OptText(L, 3), OptText(L, 4), OptText(L, 5)));
}
int w_Logout(lua_State* L) {
    Self(L)->Logout();
    return 0;
}
int w_ClearAllRequest(lua_State* L) {
    Self(L)->ClearAllRequest();
    return 0;
}
int w_AppEnter(lua_State* L) {
    Self(L)->AppEnter();
    return 0;
}
int w_AppLeave(lua_State* L) {
    Self(L)->AppLeave();
    return 0;
}
int w_GetMessage(lua_State* L) {
    return lua::push(L, Self(L)->GetMessage());
}
// The message list as a table or as its JSON text; a text that is not JSON is refused.
int w_RequestMessageSuccess(lua_State* L) {
    HttpAPIManager* mgr = Self(L);
    Json data;
    if (lua_type(L, 2) == LUA_TSTRING) {
        // Unparsable text raises a Lua error naming argument 2, so RequestMessageSuccess is never
        // reached with half-read data. GameTool's JsonHasKey answers false in the same situation.
        if (!JsonTool::TryParse(lua::check<std::string_view>(L, 2), data))
            return luaL_argerror(L, 2, "not a JSON text");
    } else {
        // Nil or a missing argument becomes a JSON null, which is still passed on, so
        // RequestMessageSuccess has to cope with null as well as with a list.
        data = lua::opt<Json>(L, 2, Json());
    }
    mgr->RequestMessageSuccess(data);
    return 0;
}
int w_MarkMessage(lua_State* L) {
    // Ids are read as 64-bit integers, so one above the 32-bit range keeps all its digits:
    // 5000000000 becomes "5000000000". An id given as text is used as it is.
    std::string id = lua_type(L, 2) == LUA_TNUMBER ? std::to_string(lua::check<int64_t>(L, 2)) : Text(L, 2);
    return lua::push(L, Self(L)->MarkMessage(id));
}
int w_SendAliSecurity(lua_State* L) {
    return lua::push(L, Self(L)->SendAliSecurity(Text(L, 2)));
}

int w_get_UpgradeWebURL(lua_State* L) {
    return lua::push(L, Self(L)->UpgradeWebURL());
}
int w_set_UpgradeWebURL(lua_State* L) {
    Self(L)->UpgradeWebURL(Text(L, 2));
    return 0;
}
int w_get_Language(lua_State* L) {
    return lua::push(L, Self(L)->Language());
}
int w_get_NeedUpgrade(lua_State* L) {
    return lua::push(L, Self(L)->NeedUpgrade());
}
int w_get_TimeZone(lua_State* L) {
    return lua::push(L, Self(L)->TimeZone());
}
// A getter that raises an error gives the script a clear message, where a silent nil could pass
// for a real state. luaL_error doesn't return; the return only satisfies the function's signature.
int w_get_HttpState(lua_State* L) {
    return luaL_error(L, "property 'HttpState' of HttpAPIManager is write-only");
}
int w_set_HttpState(lua_State* L) {
    Self(L)->HttpState(lua::check<int>(L, 2));
    return 0;
}

// These need the client in front, as in HttpAPIManager.Instance:Logout(). Called with a dot, the
// first argument would be taken for the client.
const lua::Method kMethods[] = {
    {"GetDeviceInfo", w_GetDeviceInfo},
    {"GetUpgradeInfo", w_GetUpgradeInfo},
    {"SetServerTime", w_SetServerTime},
    {"GetServerTime", w_GetServerTime},
    {"CreateRequest", w_CreateRequest},
    {"SuccessDefaultAction", w_SuccessDefaultAction},
    {"UpgradeCheck", w_UpgradeCheck},
    {"MonitorRefresh", w_MonitorRefresh},
    {"RepeatMonitorRefresh", w_RepeatMonitorRefresh},
    {"PassDayLogin", w_PassDayLogin},
    {"SyncCustomerCache", w_SyncCustomerCache},
    {"RequestAdCustomer", w_RequestAdCustomer},
    {"ReportAdInfo", w_ReportAdInfo},
    {"RequestIncome", w_RequestIncome},
    {"ReportAdWorth_Inter", w_ReportAdWorth_Inter},
    {"ReportAdWorth_Splash", w_ReportAdWorth_Splash},
    {"Logout", w_Logout},
    {"ClearAllRequest", w_ClearAllRequest},
    {"AppEnter", w_AppEnter},
    {"AppLeave", w_AppLeave},
    {"GetMessage", w_GetMessage},
    {"RequestMessageSuccess", w_RequestMessageSuccess},
    {"MarkMessage", w_MarkMessage},
    {"SendAliSecurity", w_SendAliSecurity},
};
// A null setter marks a property as read-only. HttpState is the reverse case and fills its getter
// slot with the function that raises the error.
const lua::Property kProperties[] = {
    {"UpgradeWebURL", w_get_UpgradeWebURL, w_set_UpgradeWebURL},
    {"Language", w_get_Language, nullptr},
    {"NeedUpgrade", w_get_NeedUpgrade, nullptr},
    {"TimeZone", w_get_TimeZone, nullptr},
    {"HttpState", w_get_HttpState, w_set_HttpState},
};
// Instance belongs to the class and not to an object, so it sits in its own table; the null setter
// keeps scripts from replacing the client.
const lua::Property kStatics[] = {{"Instance", w_get_Instance, nullptr}};

}  // namespace

// The client is registered with Component as its base, with its instance members and the static
// Instance kept apart.
void wrap_HttpAPIManager(lua_State* L) {
    lua::Class<HttpAPIManager>(L, "HttpAPIManager")
        .Base("Component")
        .Methods(kMethods)
        .Properties(kProperties)
        .StaticProperties(kStatics)
        .Register();
}

}  // namespace sizzle::bindings
