// InviteController: the client-side model of the referral system. It fetches the player's invite
// record, the redeem history and the commission history from the game server, keeps the last
// answers, splits the invited friends into succeeded and in-progress lists, answers the panels'
// questions and sends redeem requests. A component of the scene, one per World: a new controller
// replaces any earlier one.
//
// Requests go through the game API client (HttpAPIManager) with success callbacks only, so their
// failures follow the client's error policy; an answer without the expected key changes nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/object.h"
#include "invite/invite_beans.h"
#include "net/api_request.h"
#include "simulation/configs_data.h"

namespace sizzle {

class InviteController : public engine::Component {
public:
    using RequestPtr = std::shared_ptr<HttpModule::APIRequest>;
    using InfoCallback = std::function<void(const std::shared_ptr<InviteInfoBean>&)>;

    static constexpr const char* str_custom_invite = "custom_invite";
    static constexpr const char* str_custom_invite_redeem_history = "custom_invite_redeem_history";
    static constexpr const char* str_custom_invite_cash_history = "custom_invite_cash_history";
    static constexpr const char* kInstallWxTip = "请先安装微信!";
    static constexpr size_t kNameCount = 107;

    // The current World's controller (nullptr when there is none).
    static InviteController* Instance();

    InviteConfigBean config;
    std::shared_ptr<InviteInfoBean> data;  // the last record; none before the first answer
    InfoCallback main_ui_callback;
    std::optional<InviteRHistoryBean> redeemHistory;
    std::optional<InviteCHistoryBean> cashHistory;
    std::vector<InviteFriendsBean> invite_success;
    std::vector<InviteFriendsBean> invite_ing;
    // Nicknames of the fabricated withdrawal notices (only their first characters ever show).
    std::vector<std::string> names;

    InviteController();

    // --- requests (each returns the request sent; nullptr without a game API client) ---
    // "custom_invite/info"; a record opens the invite tips panel, then is taken.
    RequestPtr TryShowInviteTips();
    // "custom_invite/info" with `callback` as the record callback from now on, then both histories.
    RequestPtr FetchInviteInfo(InfoCallback callback);
    // "custom_invite/redeem" of option `id`; `callback` gets the configured amount of that option.
    // `failed` hears a refusal: the server's answer code and its message ("msg", "" when none).
    RequestPtr InviteRedeem(int id, std::function<void(float)> callback,
                            std::function<void(int64_t, const std::string&)> failed = nullptr);
    RequestPtr InviteRHistory(std::function<void(const InviteRHistoryBean&)> callback = {});
    RequestPtr InviteCHistory(std::function<void(const InviteCHistoryBean&)> callback = {});
    // Task claims have no server operation: nothing is sent and the callback never runs.
    void InviteSmallTask(int id, std::function<void(float)> callback);
    void InviteLargeTask(std::function<void(float)> callback);

    // Stores the record, rebuilds both friend lists and hands the record to main_ui_callback.
    void OnFetchInfo(std::shared_ptr<InviteInfoBean> record);

    // --- queries (none sends anything; before the first record they give zeros and none) ---
    const std::shared_ptr<InviteInfoBean>& GetInviteData() const { return data; }
    // Copies the invite configuration of the running game map; without a map it stays as it is.
    void UpdateConfig();
    const InviteTaskBean* GetSmallTaskConfigByKey(const std::string& key) const;
    const InviteTaskBean& GetLargeTaskConfig() const { return config.large_task; }
    const std::optional<std::map<std::string, float>>& GetRedeemConfig() const { return config.redeem; }
    // The record's redeem chances; nullptr without a record or without chances in it.
    const std::map<std::string, int>* GetRedeemData() const;
    float GetInviteMoney() const;
    float GetTodayReward() const;
    int GetLargeTaskStatus() const;
    // (invite_success, large_task.target truncated, large_task.reward).
    std::tuple<int, int, float> GetLargeTaskProcess() const;
    const std::optional<InviteRHistoryBean>& GetInviteRHistories() const { return redeemHistory; }
    const std::optional<InviteCHistoryBean>& GetInviteCHistories() const { return cashHistory; }
    std::string GetInviteUrl() const;
    const InviteFriendsBean* GetFriendsNameByID(const std::string& id) const;
    float GetFriendsConfig() const { return config.cash_rate; }
    const std::vector<InviteFriendsBean>& GetInviteSuccessList() const { return invite_success; }
    const std::vector<InviteFriendsBean>& GetInviteIngList() const { return invite_ing; }

    // A server time (UTC) as "yyyy-MM-dd HH:mm:ss" in the World's time zone; "" for "".
    static std::string ConvertUtcTime2LocalTime(const std::string& text);
    // The first character of a random nickname followed by "xxx".
    std::string GetOneUserName() const;

    // --- sharing checks ---
    void SendImageInvite2Wx(int scene, const std::string& path);
    void SendTextInvite2Wx(int scene, const std::string& text);

    SIZZLE_FIELDS(InviteController)

protected:
    void Awake() override;
    void OnDestroy() override;
};

// The built-in nicknames.
const std::vector<std::string>& InviteNickNames();

}  // namespace sizzle
