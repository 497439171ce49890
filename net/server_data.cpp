#include "net/server_data.h"

#include <nlohmann/json.hpp>

#include "base/json_tool.h"
#include "engine/log.h"
#include "net/api_manager.h"

namespace sizzle {

ServerPlayerData::ServerPlayerData() : loginData(std::make_unique<Json>()) {}
// Defaulted here, where Json is complete; unique_ptr cannot delete a type that is only
// forward-declared.
ServerPlayerData::~ServerPlayerData() = default;

const ServerPlayerData::Json& ServerPlayerData::LoginData() const {
    return *loginData;
}

void ServerPlayerData::LoginData(const Json& data) {
    *loginData = data;
    player_id = JsonTool::GetInt(data, "user_id");
}

void ServerPlayerData::SetOrganic(int type, const std::string& value, const std::string* source) {
    if (organic.empty()) organic = NONE;
    if (type == 1)
        AppsFlyerOrganic = value;
    else
        ServerOrganic = value;
    if (source) media_source = *source;
    // A server report that comes first stops here, leaving `organic` undecided.
    if (AppsFlyerOrganic.empty()) return;
    Debuger::Log(">>>>>归因返回: AppsFlyer:" + AppsFlyerOrganic + " 服务器:" + ServerOrganic +
                 " 渠道:" + media_source);
    // Only the exact text "Non-organic" counts as such; any other provider value gives "Organic".
    organic = AppsFlyerOrganic == NONORGANIC ? NONORGANIC : ORGANIC;
    Debuger::Log(">>>>>归因完成: " + organic);
    if (APIManager* api = APIManager::Instance()) api->PostFlyerID();
}

bool ServerPlayerData::IsOrganicLimitRate() const {
    return organic == ORGANIC || organic == NONE || organic.empty();
}

ServerConfigData::ServerConfigData() : config(std::make_unique<Json>()) {}
ServerConfigData::~ServerConfigData() = default;

void ServerConfigData::Init(const Json& json) {
    *config = json;
}

}  // namespace sizzle
