// The game server's invite records: the referral information (friends, codes, redeem chances and
// small-task claims) as the controller takes it in, the redeem and cash histories, and the server
// dates they show.
#include <nlohmann/json.hpp>

#include "base/json_tool.h"
#include "engine/json_record.h"
#include "engine/object.h"
#include "fuzz/fuzz_support.h"
#include "invite/invite_controller.h"

using sizzle::InviteController;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static InviteController* ctrl = [] {
        sizzle::fuzz::FuzzWorld();
        return engine::GameObject::Create("InviteController")->AddComponent<InviteController>();
    }();
    nlohmann::ordered_json json;
    if (!sizzle::JsonTool::TryParse(std::string(sizzle::fuzz::Text(data, size)), json)) return 0;
    if (auto record = sizzle::InviteInfoBean::ParamBean(json)) {
        ctrl->OnFetchInfo(record);
        // Every friend is sorted into exactly one of the two lists.
        const auto& invite = ctrl->data->custom_invite;
        if (ctrl->invite_success.size() + ctrl->invite_ing.size() !=
            invite.invites.size() + invite.invites_not_register.size())
            __builtin_trap();
    }
    sizzle::InviteRHistoryBean redeem;
    engine::FromJson(json, redeem);
    for (const auto& r : redeem.custom_invite_redeem_history) {
        (void)InviteController::ConvertUtcTime2LocalTime(r.created_at);
        (void)InviteController::ConvertUtcTime2LocalTime(r.updated_at);
    }
    sizzle::InviteCHistoryBean cash;
    engine::FromJson(json, cash);
    for (const auto& c : cash.custom_invite_cash_history)
        (void)InviteController::ConvertUtcTime2LocalTime(c.created_at);
    (void)ctrl->GetOneUserName();
    return 0;
}
