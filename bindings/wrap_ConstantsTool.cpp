// ConstantsTool: the build's flags, addresses and keys. Only IsIgnoreAD may be written (for the
// current run); the flags and fields are read-only values, the rest are read operations.
// The game server's signing key and the update key are not exposed.
#include "base/constants_tool.h"
#include "bindings/static_new.h"
#include "lua/binding.h"

namespace sizzle::bindings {
namespace {

#define CONSTANTS_TEXT(Name)                                                            \
    {                                                                                   \
#Name, [](lua_State * L) -> int { return lua::push(L, ConstantsTool::Name()); } \
    }
#define CONSTANTS_VALUE(Name)                                                                    \
    {                                                                                            \
#Name, [](lua_State * L) -> int { return lua::push(L, ConstantsTool::Name()); }, nullptr \
    }

int w_StoreIPAddress(lua_State* L) {
    return lua::push(L, ConstantsTool::StoreIPAddress(lua::opt<bool>(L, 1, false)));
}
int w_get_IsIgnoreAD(lua_State* L) {
    return lua::push(L, ConstantsTool::IsIgnoreAD());
}
int w_set_IsIgnoreAD(lua_State* L) {
    ConstantsTool::IsIgnoreAD(lua::check<bool>(L, 1));
    return 0;
}

constexpr char kName[] = "ConstantsTool";
const lua::Method kFunctions[] = {
    {"New", NewOfStatic<kName>},
    CONSTANTS_TEXT(GetVersionCode),
    CONSTANTS_TEXT(GetMediaSource),
    CONSTANTS_TEXT(GeneralBaseUrl),
    CONSTANTS_TEXT(GenaralAppKey),
    CONSTANTS_TEXT(GenaralSecretKey),
    CONSTANTS_TEXT(ServerURL),
    CONSTANTS_TEXT(PrivacyServiceUrl),
    CONSTANTS_TEXT(PrivacyPolicyUrl),
    CONSTANTS_TEXT(BuglyAppId),
    CONSTANTS_TEXT(UmengAppKey),
    CONSTANTS_TEXT(AppsFlyerDevKey),
    CONSTANTS_TEXT(AppleID),
    CONSTANTS_TEXT(OneSignalKey),
    {"StoreIPAddress", w_StoreIPAddress},
    CONSTANTS_TEXT(GDPR_PrivacyPolicyUrl),
    CONSTANTS_TEXT(IronsourceKey),
    CONSTANTS_TEXT(ZornCouponKey),
    CONSTANTS_TEXT(AdjoeHashKey),
};

const lua::Property kStatics[] = {
    CONSTANTS_VALUE(IsTest),
    CONSTANTS_VALUE(IsDebug),
    {"IsIgnoreAD", w_get_IsIgnoreAD, w_set_IsIgnoreAD},
    CONSTANTS_VALUE(PackageNameKey),
    CONSTANTS_VALUE(general_base_url_android),
    CONSTANTS_VALUE(general_base_url_ios),
    CONSTANTS_VALUE(general_base_app_key),
    CONSTANTS_VALUE(general_base_secret_key),
    CONSTANTS_VALUE(server_url_release),
    CONSTANTS_VALUE(server_url_debug),
    CONSTANTS_VALUE(bugly_app_key_android),
    CONSTANTS_VALUE(bugly_app_key_ios),
    CONSTANTS_VALUE(privacy_service_url_android),
    CONSTANTS_VALUE(privacy_service_url_ios),
    CONSTANTS_VALUE(privacy_policy_url_android),
    CONSTANTS_VALUE(privacy_policy_url_ios),
    CONSTANTS_VALUE(umeng_app_key_android),
    CONSTANTS_VALUE(umeng_app_key_ios),
};

#undef CONSTANTS_TEXT
#undef CONSTANTS_VALUE

}  // namespace

void wrap_ConstantsTool(lua_State* L) {
    lua::ClassBuilder(L, "ConstantsTool").Functions(kFunctions).StaticProperties(kStatics).Register();
}

}  // namespace sizzle::bindings
