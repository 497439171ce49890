/*
 * Posts login, device, configuration and advertising reports to the general server. Each method
 * gathers its parameters from the platform hooks, the stored game data and its arguments, then
 * passes them to CommonServerClient with a full address. The answer comes back through a lambda
 * that holds only the caller's callback, so it does not depend on this component still existing.
 * Login and device share ToResult for reading the answer, the configuration call uses
 * ToConfigData, and the two ad reports give their caller no result.
 */
#include "net/common_server_api.h"

#include <nlohmann/json.hpp>

#include "base/constants_tool.h"
#include "base/game_tool.h"
#include "base/hooks.h"
#include "base/json_tool.h"
#include "engine/log.h"
#include "engine/world.h"
#include "storage/game_data.h"

namespace sizzle {

namespace {

using Json = nlohmann::ordered_json;

// A missing user id becomes an empty text, so "user_id" is still set in the parameters.
std::string UserIdText() {
    return Hooks::Current().UserID().value_or("");
}

}  // namespace

// The instance is kept per World: first the stored slot, then a component already in the scene,
// and only then a new host object. It returns null when no World is current, so callers must
// check.
CommonServerAPI* CommonServerAPI::Instance() {
    engine::World* w = engine::World::Current();
    if (!w) return nullptr;
    auto& slot = w->Slot<engine::Ref<CommonServerAPI>>();
    if (!slot) slot = w->FindObjectOfType<CommonServerAPI>(true);
    if (!slot) {
        engine::GameObject* host = engine::GameObject::Create(kHostName);
        // Keeps the host through scene changes, so the stored reference stays usable after a load.
        engine::DontDestroyOnLoad(host);
        slot = host->AddComponent<CommonServerAPI>();
    }
    return slot.get();
}

// The two parts are joined as they are, so the slash between them must come from one of them.
std::string CommonServerAPI::Url(const char* path) {
    return ConstantsTool::GeneralBaseUrl() + path;
}

// Passes on two different statuses: the transfer's, and the one inside the answer. Status 200 with
// {"status":1,"info":"ok"} gives complete(200, 1, "ok"); without a JSON object the second is 0 and
// the text is the client's message.
void CommonServerAPI::ToResult(const Complete& complete, int64_t status, const std::string& message,
                               const Json* object) {
    if (!complete) return;
    if (!object) return complete(status, 0, message);
    complete(status, JsonTool::GetInt(*object, "status"), JsonTool::GetString(*object, "info"));
}

// If "data" is absent or not an object, the map stays empty while "info" and "status" are still
// read. Member values are all turned into text, whatever their JSON type.
CommonServerData CommonServerAPI::ToConfigData(const Json& object) {
    CommonServerData d;
    d.info = JsonTool::GetString(object, "info");
    d.status = JsonTool::GetInt(object, "status");
    if (auto it = object.find("data"); it != object.end() && it->is_object())
        for (auto m = it->begin(); m != it->end(); ++m) d.data[m.key()] = JsonTool::ToString(m.value());
    return d;
}

// The callback is captured by value, so it remains valid when the answer arrives after this method
// has returned.
void CommonServerAPI::login(Complete complete) {
    const Hooks& hooks = Hooks::Current();
    CommonParams p;
    p["oaid"] = hooks.GetOAID();
    p["af_id"] = hooks.GetUDID();
    p["bundle_id"] = hooks.GetPackageName();
    p["idfa"] = GameData::PlayerIDFA();
    p["version"] = ConstantsTool::GetVersionCode();
    p["timestamp"] = GameTool::GetTimestamp();
    p["user_id"] = UserIdText();
    CommonServerClient::Instance()->Post(
        Url(CommonServerDefine::admin_login), std::move(p),
        [complete](int64_t status, const std::string& message, const std::string*, const Json* object) {
            ToResult(complete, status, message, object);
        });
}

void CommonServerAPI::device(Complete complete) {
    const Hooks& hooks = Hooks::Current();
    // Read once, so that "af_id" and "udid" below carry the same value.
    const std::string udid = hooks.GetUDID();
    CommonParams p;
    p["af_id"] = udid;
    p["bundle_id"] = hooks.GetPackageName();
    p["idfa"] = GameData::PlayerIDFA();
    p["version"] = ConstantsTool::GetVersionCode();
    p["timestamp"] = GameTool::GetTimestamp();
    p["imei"] = hooks.GetIMEI();
    p["udid"] = udid;
    p["oaid"] = hooks.GetOAID();
    p["mac"] = hooks.GetMac();
    p["user_id"] = UserIdText();
    p["android_id"] = hooks.GetAndroidID();
    p["media_source"] = ConstantsTool::GetMediaSource();
    CommonServerClient::Instance()->Post(
        Url(CommonServerDefine::admin_device), std::move(p),
        [complete](int64_t status, const std::string& message, const std::string*, const Json* object) {
            ToResult(complete, status, message, object);
        });
}

void CommonServerAPI::commonServerConfig(ConfigComplete complete) {
    CommonParams p;
    p["af_id"] = std::string();
    p["bundle_id"] = Hooks::Current().GetPackageName();
    p["key"] = std::string(kConfigKey);
    CommonServerClient::Instance()->Post(
        Url(CommonServerDefine::admin_getcommonconfig), std::move(p),
        [complete](int64_t status, const std::string&, const std::string*, const Json* object) {
            if (!complete) return;
            // A null data pointer tells the caller that no JSON object arrived; an answer with
            // status 0 still comes with data.
            if (!object) return complete(status, 0, nullptr);
            CommonServerData data = ToConfigData(*object);
            // `data` is a local, so the pointer holds only during this call; a callback that needs
            // the values later must copy them.
            complete(status, data.status, &data);
        });
}

// Shared by both ad reports, which therefore differ only in address and callback. `ad_id` travels
// under the name "network_id", and `revenue` is passed on as the text it came in, without a number
// check.
CommonParams CommonServerAPI::AdParams(const std::string& type, const std::string& ad_id,
                                       const std::string& ad_source, const std::string& revenue) {
    const Hooks& hooks = Hooks::Current();
    CommonParams p;
    p["af_id"] = hooks.GetUDID();
    p["bundle_id"] = hooks.GetPackageName();
    p["network_id"] = ad_id;
    p["ad_source"] = ad_source;
    p["type"] = type;
    p["revenue"] = revenue;
    p["timestamp"] = GameTool::GetTimestamp();
    return p;
}

// Fire and forget: with a null callback, neither success nor failure is reported back.
void CommonServerAPI::adWordthUpload(const std::string& type, const std::string& ad_id,
                                     const std::string& ad_source, const std::string& revenue) {
    CommonServerClient::Instance()->Post(Url(CommonServerDefine::admin_ad_worth),
                                         AdParams(type, ad_id, ad_source, revenue), nullptr);
}

void CommonServerAPI::adClickUpLoad(const std::string& type, const std::string& ad_id,
                                    const std::string& ad_source, const std::string& revenue) {
    CommonServerClient::Instance()->Post(
        Url(CommonServerDefine::admin_ad_click), AdParams(type, ad_id, ad_source, revenue),
        [](int64_t, const std::string&, const std::string* text, const Json*) {
            // The answer is only logged; a null text is logged as empty rather than dereferenced.
            engine::LogInfo("广告点击返回:" + (text ? *text : std::string()));
        });
}

}  // namespace sizzle
