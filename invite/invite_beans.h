// The referral records as the game server sends them: the player's invite record with its invited
// friends, the redeem history and the commission history. Fields are read by name from the
// answer's "data" (engine/json_record.h rules); the two maps of the record are filled by
// InviteInfoBean::ParamBean from their JSON objects.
#pragma once
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/reflect.h"

namespace sizzle {

// One invited friend.
struct InviteFriendsBean {
    std::string user_id;
    int progress = 0;  // activation progress reached
    int target = 0;    // activation progress needed
    std::string nickname;
    std::string headimgurl;
    int active = 0;                // 1: activated (a successful invite)
    int assist = 0;                // times the friend has cashed out
    float reward_money = 0;        // commission this friend brought, yuan
    float daily_reward_money = 0;  // of it today
    bool not_register = false;     // set by the client
    std::string created_at;        // UTC, as the server writes it
    SIZZLE_RECORD(InviteFriendsBean, user_id, progress, target, nickname, headimgurl, active, assist,
                  reward_money, daily_reward_money, not_register, created_at)
};

// The player's invite record.
struct CustomInviteBean {
    std::vector<InviteFriendsBean> invites;
    std::vector<InviteFriendsBean> invites_not_register;
    std::string invite_code;
    std::string invite_url;
    std::string invite_by;
    float invite_cash = 0;        // commission balance, yuan
    float invite_cash_today = 0;  // earned today, yuan
    int invite_success = 0;
    int task_claim_large = 0;
    // Redeem option key -> redemptions still allowed today; none when the answer has no such object.
    std::optional<std::map<std::string, int>> redeem_chance;
    // Small task key -> non-zero when claimed.
    std::map<std::string, int> task_claim_small;
    SIZZLE_RECORD(CustomInviteBean, invites, invites_not_register, invite_code, invite_url, invite_by,
                  invite_cash, invite_cash_today, invite_success, task_claim_large)
};

struct InviteInfoBean {
    CustomInviteBean custom_invite;
    SIZZLE_RECORD(InviteInfoBean, custom_invite)

    // The record in `json` (the "data" of "custom_invite/info" or "custom_invite/redeem"). Data that
    // does not map (not an object, or "custom_invite" not an object) gives none and logs
    // ">>>>>json转model失败: " with the text as an error.
    static std::shared_ptr<InviteInfoBean> ParamBean(const nlohmann::ordered_json& json);
};

// One redemption.
struct InviteRHistory {
    int cash_id = 0;
    int status = 0;  // 3 paid, 4 failed, otherwise under way
    float money = 0;
    std::string created_at;
    std::string updated_at;
    SIZZLE_RECORD(InviteRHistory, cash_id, status, money, created_at, updated_at)
};
struct InviteRHistoryBean {
    std::vector<InviteRHistory> custom_invite_redeem_history;
    SIZZLE_RECORD(InviteRHistoryBean, custom_invite_redeem_history)
};

// One commission entry.
struct InviteCHistory {
    std::string type;
    std::string guest;  // the friend's user id
    float amount = 0;
    std::string created_at;
    SIZZLE_RECORD(InviteCHistory, type, guest, amount, created_at)
};
struct InviteCHistoryBean {
    std::vector<InviteCHistory> custom_invite_cash_history;
    SIZZLE_RECORD(InviteCHistoryBean, custom_invite_cash_history)
};

}  // namespace sizzle
