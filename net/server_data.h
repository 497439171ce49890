// Data holders of the legacy account client: the account's login data with its player id and its
// install attribution (organic or not), the raw server configuration, and a cash bill.
#pragma once
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "net/api_request.h"

namespace sizzle {

class ServerPlayerData {
public:
    using Json = nlohmann::ordered_json;
    static constexpr const char* NONE = "NONE";
    static constexpr const char* ORGANIC = "Organic";
    static constexpr const char* NONORGANIC = "Non-organic";

    ServerPlayerData();
    ~ServerPlayerData();

    // The login answer's data; writing it also reads the player id from "user_id".
    const Json& LoginData() const;
    void LoginData(const Json& data);
    int32_t PlayerID() const { return player_id; }
    const std::string& Organic() const { return organic; }
    const std::string& Media_source() const { return media_source; }
    void Media_source(std::string v) { media_source = std::move(v); }

    // Records one attribution report: `type` 1 is the attribution provider's SDK, anything else
    // the game server. The provider's value decides; the server's is only logged.
    void SetOrganic(int type, const std::string& value, const std::string* source = nullptr);
    // True for "Organic", "NONE" or an empty result.
    bool IsOrganicLimitRate() const;

    std::unique_ptr<Json> loginData;
    int32_t player_id = 0;
    std::string organic = NONE;
    std::string media_source;
    std::string AppsFlyerOrganic;
    std::string ServerOrganic;
};

class ServerConfigData {
public:
    using Json = nlohmann::ordered_json;
    ServerConfigData();
    ~ServerConfigData();
    void Init(const Json& json);
    std::unique_ptr<Json> config;  // as received
    std::vector<std::string> mHyperStates;
};

struct DepositBill {
    std::string ClientSecret;
    HttpModule::BillState state = HttpModule::BillState::Init;
};

}  // namespace sizzle
