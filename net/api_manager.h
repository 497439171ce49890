// APIManager: the older client of the game server, with accounts (guest, e-mail and automatic
// login, binding and verification), matches, game records, messages and cash requests. The game's
// own flows talk to the server through HttpAPIManager and send none of these requests; what the
// rest of the game uses is its account object (the player id that keys the cash-redemption
// entries of the player data store) and PostFlyerID, which sends nothing.
//
// A scene singleton: the first instance registers itself, a later one destroys its own object.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/singleton.h"
#include "net/api_request.h"
#include "net/server_data.h"

namespace sizzle {

class APIManager : public engine::Singleton<APIManager> {
public:
    using Json = nlohmann::ordered_json;
    using APIRequest = HttpModule::APIRequest;
    using RequestPtr = std::shared_ptr<APIRequest>;

    static constexpr int kTimeout = 10;
    static constexpr int kNoEnvelopeCode = 1000;

    APIManager();
    ~APIManager() override;

    // Fills the hook the account client answers: the player id that keys the cash-redemption
    // entries of the player data store. The boot calls it (InstallGameHooks).
    static void InstallHooks(engine::World& w);

    // A request under the game server's base address with "timestamp", kept in the open list.
    RequestPtr CreateRequest(const std::string& url, const std::string& method);
    void AddLoginParams(APIRequest& request);
    void Logout();
    void ClearAllRequest();

    // --- server clock ---
    void SetServerTime(int64_t time);
    int64_t GetServerTime() const;
    void AppLeave();
    void AppEnter();
    // Unix seconds of a local date-time text ("yyyy-MM-dd HH:mm:ss", "/" or "T" accepted);
    // 0 when the text is not such a date-time.
    static int64_t GetTimestamp(const std::string& time);
    bool IsLaterServerTime(const std::string& time) const;
    // "hh:mm:ss" until `time` (hours modulo 24), "" when nothing is left.
    std::string GetCountDown(const std::string& time) const;
    static std::string GetCountDownInt(int64_t timerCount);

    void PostFlyerID() {}

    // --- answers ---
    void HandleAnswer(int64_t status, const std::string& text, APIRequest& request);
    void RequestSuccess(APIRequest& request, const Json& envelope);
    void RequestFailure(APIRequest& request, int64_t api_code, const Json& data);
    void LoginSuccessful(const Json& data);

    // --- endpoints (each sent at once and returned) ---
    RequestPtr UserGuestLogin();
    RequestPtr UserAccountLogin(const std::string& email, const std::string& password);
    RequestPtr UserAutoLogin();
    RequestPtr UserBindEmail(const std::string& email, const std::string& password);
    RequestPtr UserGuestPassDayLogin();
    RequestPtr UserAutoPassDayLogin();
    RequestPtr UserGuideCommit();
    RequestPtr PostLoginReward();
    RequestPtr GetEmailVerify();
    RequestPtr PostEmailVerify();
    RequestPtr RequestChangeHead(int index);
    RequestPtr RequestChangeNick(const std::string& name);
    RequestPtr GetConfigs();
    RequestPtr GetGameRecorde();
    RequestPtr GetGameRecorde_Incomplete();
    RequestPtr RequestMatchBegin();
    RequestPtr RequestGetMatchResult();
    RequestPtr PostGameBegin();
    RequestPtr PostGiveUPGame(const std::string& game_id);
    RequestPtr GetMessage();
    RequestPtr MarkMessage(const std::string& message_id);
    RequestPtr StartPhoneVerify(const std::string& phone);
    RequestPtr SubmitCash(const std::string& cash_id, const std::string& phone, const std::string& code,
                          const std::string& address);
    RequestPtr GetCashHistory();
    RequestPtr VerifyEmail(const std::string& email);
    RequestPtr ResendVerifyEmail();
    struct AccountInfo {
        std::string country, province, city, address_line1, address_line2, postal_code, first_name, last_name,
            birthday;
    };
    RequestPtr VerifyAccount(const AccountInfo& info);
    RequestPtr PostAFOrganic(const std::string& is_organic, const std::string& organic_media_source);
    RequestPtr UpgradeCheck();

    // --- fields ---
    std::map<std::string, int64_t> refreshTimes;
    std::vector<RequestPtr> listAPIRequest;
    std::unique_ptr<Json> deviceInfo;
    std::unique_ptr<Json> upgradeInfo;
    std::string timezone = "Asian/Shanghai";
    std::string language;
    bool bNeedUpgrade = false;
    int64_t timeDt = 0;
    int64_t cachedServerTime = 0;
    int32_t state = 0;
    std::unique_ptr<ServerConfigData> configMgr;
    std::unique_ptr<ServerPlayerData> playerData;
    HttpModule::MatchState match_state = HttpModule::MatchState::Init;
    HttpModule::GameState game_state = HttpModule::GameState::Init;
    std::unique_ptr<DepositBill> depositBill;
    bool isPostIDFA = false;

    const char* TypeName() const override { return "APIManager"; }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    RequestPtr Post(const char* path);
    RequestPtr Get(const char* path);
    RequestPtr Send(RequestPtr request);
    RequestPtr LoginRequest(const char* path);
    void RemoveRequest(const APIRequest& request);
};

}  // namespace sizzle
