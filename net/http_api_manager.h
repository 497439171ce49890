// HttpAPIManager: the client of the game server. It creates every request of the game with the
// default parameters, keeps the open requests, reads the server's envelope, applies the error-code
// policy (maintenance, invalid token, missing account and broken answers all end in the
// lost-connection prompt), keeps the server clock, renews the login at the server's day
// boundaries, collects server messages on return to the foreground and writes the balances that
// answers carry into the player data store.
//
// A framework manager: a component added once at boot (registered as "HttpAPIManager"); its work
// starts when it is created, with the version check. Answers are read only through JsonTool.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/object.h"
#include "engine/world.h"
#include "net/api_request.h"

namespace sizzle {

class HttpAPIManager : public engine::Component {
public:
    using Json = nlohmann::ordered_json;
    using APIRequest = HttpModule::APIRequest;
    using RequestPtr = std::shared_ptr<APIRequest>;

    static constexpr const char* method_post = "post";
    static constexpr const char* method_get = "get";
    static constexpr const char* str_balance = "balance";
    static constexpr const char* str_balance_chips = "chips";
    static constexpr const char* str_balance_money = "money";
    static constexpr const char* str_balance_gold = "bring_coins";
    static constexpr const char* str_Data = "data";

    // Endpoint paths.
    static constexpr const char* api_upgrade_check = "upgrade/check";
    static constexpr const char* api_passday_login = "user/auto_login_passday";
    static constexpr const char* api_collect = "game/collect";
    static constexpr const char* api_customer = "game/customer";
    static constexpr const char* api_ad_other = "ad/other";
    static constexpr const char* api_income = "game/income";
    static constexpr const char* api_ad_inter = "ad/inter";
    static constexpr const char* api_ad_screen = "ad/screen";
    static constexpr const char* api_message_list = "message/list";
    static constexpr const char* api_message_mark = "message/mark";
    static constexpr const char* api_ali_security = "ali/security";
    static constexpr const char* api_invite_info = "custom_invite/info";
    static constexpr const char* api_invite_redeem = "custom_invite/redeem";
    static constexpr const char* api_invite_redeem_history = "custom_invite/redeem_history";
    static constexpr const char* api_invite_cash_history = "custom_invite/cash_history";

    // The code failure callbacks get when the answer was not an interpretable envelope.
    static constexpr int kNoEnvelopeCode = 1000;
    // The server's code for a signature it refused: it did not look at the request.
    static constexpr int kBadSignatureCode = 1002;
    // The server's code for a timestamp outside its window: it did not look at the request.
    static constexpr int kClockRefusedCode = 1003;
    // Whether a failure with this code is the server's word on a request (paid or refused for
    // good). No envelope, a refused signature and a refused timestamp are not: the server did
    // not look at the request, so a collection or a reward is kept to be sent again.
    static bool Settles(int64_t code);
    static constexpr int kRequestTimeout = 10;
    static constexpr int kMessageTimeout = 5;
    static constexpr double kRefreshInterval = 5;
    // The cap on an answer's size, a setting (bytes; 0 = none), set on the World's web client.
    static constexpr const char* kMaxAnswerBytesKey = "max_answer_bytes";
    static constexpr int64_t kDefaultMaxAnswerBytes = 16 << 20;
    // Real seconds before the version check is asked again after it failed.
    static constexpr float kUpgradeRetrySeconds = 5;

    HttpAPIManager();
    ~HttpAPIManager() override;

    // The registered instance of the current World (nullptr when none).
    static HttpAPIManager* Instance();
    // What the simulation asks of the client, called directly (the simulation sits above net):
    // the server clock (the game clock while no client exists) and the report of a collected
    // money pile (logged and dropped while no client exists).
    static int64_t ServerTime();
    static void CollectPile(const std::string& collectInfo);
    // "Server data arrived": raised with the data (JSON text) of every answer that carries game
    // state, after the client took its balances from it. One event per World; the synced state
    // (the map manager's) subscribes.
    static engine::Event<const std::string&>& ServerDataArrived();

    // Runs at creation: device info, upgrade info, state 0, the version check.
    void Init();
    // A request for the path and verb whose completion is the answer handling below, with the
    // four default parameters, kept in the open-request list and returned unsent.
    RequestPtr CreateRequest(const std::string& path, const std::string& method);
    std::string GetDeviceInfo() const;
    std::string GetUpgradeInfo() const;
    const std::string& TimeZone() const { return timezone; }
    const std::string& Language() const { return language; }
    bool NeedUpgrade() const { return bNeedUpgrade; }
    const std::string& UpgradeWebURL() const { return upgradeWebURL; }
    void UpgradeWebURL(std::string url) { upgradeWebURL = std::move(url); }
    void HttpState(int value) { state = value; }

    // --- server clock ---
    void SetServerTime(int64_t t);
    int64_t GetServerTime() const;

    // --- answers ---
    // The completion callback of every request made by CreateRequest.
    void HandleAnswer(int64_t status, const std::string& text, APIRequest& request);
    void SuccessDefaultAction(const std::string& text);
    void RequestSuccess(APIRequest& request, const Json& envelope, const std::string& text);
    void RequestFailure(APIRequest& request, int64_t code, const Json& envelope);

    // --- day boundaries, balances, messages ---
    void MonitorRefresh();
    // State 3 and the day-boundary check every 5 seconds from now on (the first one at once).
    void RepeatMonitorRefresh();
    void AddLoginParams(APIRequest& request);
    void SyncGameInfo(const Json& data);
    void RequestMessageSuccess(const Json& data);

    // --- life of the connection ---
    void Logout();
    void ClearAllRequest();
    void AppEnter();
    void AppLeave();

    // --- endpoints (each sent at once and returned) ---
    RequestPtr UpgradeCheck();
    RequestPtr PassDayLogin();
    RequestPtr SyncCustomerCache(const std::string& collect_info);
    RequestPtr RequestAdCustomer(int type, const std::string& network_name, const std::string& network_id,
                                 const std::string& revenue, const std::string& network_extra_id);
    RequestPtr ReportAdInfo(int type, const std::string& network_name, const std::string& network_id,
                            const std::string& revenue, const std::string& network_extra_id);
    RequestPtr RequestIncome(bool isDouble, const std::string& network_name, const std::string& network_id,
                             const std::string& revenue, const std::string& network_extra_id);
    RequestPtr ReportAdWorth_Inter(const std::string& type, const std::string& network_name,
                                   const std::string& network_id, const std::string& revenue);
    RequestPtr ReportAdWorth_Splash(const std::string& type, const std::string& network_name,
                                    const std::string& network_id, const std::string& revenue);
    RequestPtr GetMessage();
    RequestPtr MarkMessage(const std::string& message_id);
    RequestPtr SendAliSecurity(const std::string& token);
    RequestPtr InviteInfo();
    RequestPtr InviteRedeem(int order);
    RequestPtr InviteRedeemHistory();
    RequestPtr InviteCashHistory();

    // --- read access for the game and tests ---
    int State() const { return state; }
    int64_t TimeDt() const { return timeDt; }
    int64_t CachedServerTime() const { return cachedServerTime; }
    bool PassDayLoginInFlight() const { return bPassDayLogin; }
    // Collections the server has not settled (no answer, a broken one, a refused signature), kept
    // over a logout and sent after the next login (the game map's start), or by the next
    // 5-second check while logged in.
    std::vector<std::string> HeldCollects() const;
    // Reward requests of watched adverts without a settled answer, kept over a logout and sent
    // once more after the next login (or by the next 5-second check while logged in), as the
    // same signed request (the server answers a repeat
    // of a request it applied with its first answer). Their addresses, in the order kept.
    std::vector<std::string> HeldRewards() const;
    const std::vector<RequestPtr>& OpenRequests() const { return listAPIRequest; }
    // The last answer that was not a success, named by its cause (the server's code and "msg",
    // or the shape of an answer that is no envelope): "path: cause"; "" when none.
    const std::string& LastRefusal() const { return lastRefusal; }
    const std::map<std::string, int64_t>& RefreshTimes() const { return refreshTimes; }

    const char* TypeName() const override { return "HttpAPIManager"; }

    // The collection queue moves when a collection ends or waits to be sent: an answer that
    // arrives makes it due.
    double NextUpdateDue() const override;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    RequestPtr SendAdReport(const char* path, int type, const std::string& network_name,
                            const std::string& network_id, const std::string& revenue,
                            const std::string& network_extra_id);
    RequestPtr SendAdWorth(const char* path, const std::string& type, const std::string& network_name,
                           const std::string& network_id, const std::string& revenue);
    void RemoveRequest(const APIRequest& request);
    void BuildDeviceInfo();
    void BuildUpgradeInfo();
    void OnPassDayLogin(const Json& data, int64_t now);

    // Fields in the order of the client's description.
    std::unique_ptr<Json> deviceInfo;
    std::unique_ptr<Json> upgradeInfo;  // none unless a stored balance is non-zero
    std::string timezone = "Asian/Shanghai";
    std::string language;
    bool bNeedUpgrade = false;
    int64_t timeDt = 0;
    int64_t cachedServerTime = 0;
    int state = static_cast<int>(HttpModule::APIState::Init);
    std::vector<RequestPtr> listAPIRequest;
    std::string upgradeWebURL;
    bool bPassDayLogin = false;
    std::map<std::string, int64_t> refreshTimes;
    engine::TimerHandle refreshTimer;
    bool upgradeAnswered = false;
    std::string lastRefusal;
    // `parsed`: the answer as JsonTool::TryParse read it (nullptr: not JSON).
    void NoteRefusal(const APIRequest& request, int64_t status, const std::string& text, const Json* parsed);
    engine::TimerHandle upgradeRetry;
    // Collections go out one at a time: each answer carries the whole game state, so two in
    // flight could land in either order and the older state would overwrite the newer one.
    // A lost connection keeps every collection the server has not paid: a tapped pile's coins
    // have already flown, so dropping its request would lose the takings.
    // Held requests belong to the account that made them (the synced user id when they were
    // made): after an account switch they are dropped, never sent to the new account.
    struct Collect {
        RequestPtr request;
        std::string info;
        std::optional<std::string> owner;
    };
    Collect collectInFlight;
    std::deque<Collect> collectQueue;
    std::vector<Collect> heldCollects;
    void SendCollect(Collect c);
    void SendHeldCollects();
    void HoldCollect(Collect c);
    struct Reward {
        RequestPtr request;
        std::optional<std::string> owner;
        bool resent = false;
    };
    std::vector<Reward> rewardsOpen;
    std::vector<Reward> heldRewards;
    // Tracks a reward request from now until the server settles it.
    void TrackReward(const RequestPtr& request);
    // The reward request ended without a settled answer: kept for the next login, or dropped
    // after its one re-send.
    void HoldReward(const APIRequest* request);
    void SendHeldRewards();
    static std::optional<std::string> CurrentAccount();
};

}  // namespace sizzle
