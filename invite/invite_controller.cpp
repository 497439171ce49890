/*
 * Turns the game server's referral answers into the state that the invite panels read. Requests
 * hold a checked reference to the controller and ignore an answer that lacks its expected key.
 * Info and redeem answers meet in OnFetchInfo, which replaces the record, rebuilds the friend
 * lists and then tells the registered callback, while the two history answers are stored on their
 * own. Redeem amounts and task targets come from a copied configuration, so UpdateConfig has to
 * run before a redeem answer can be matched to its amount.
 */
#include "invite/invite_controller.h"

#include <nlohmann/json.hpp>

#include "base/json_tool.h"
#include "engine/json_record.h"
#include "engine/log.h"
#include "engine/world.h"
#include "net/http_api_manager.h"
#include "sdk/zr_utils.h"
#include "simulation/configs_manager.h"
#include "simulation/map_manager.h"
#include "ui/effect_panel.h"
#include "ui/ui_manager.h"

namespace sizzle {

using Json = nlohmann::ordered_json;

namespace {

// Name -> tolerant integer of every member of the object `obj`.
std::map<std::string, int> IntMembers(const Json& obj) {
    std::map<std::string, int> out;
    for (auto it = obj.begin(); it != obj.end(); ++it) out[it.key()] = JsonTool::ToInt(it.value());
    return out;
}

void LogMapFailure(const Json& json) {
    // The replace handler matters: dump() with its default strict handler throws on invalid UTF-8,
    // and this text is logged precisely because the data was not as expected.
    Debuger::LogError(">>>>>json转model失败: " + json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Byte length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t Utf8Length(unsigned char lead) {
    // The ranges are tested from the top down, so each test only has to rule out what lies below
    // it. The lead byte 0xE7 of "王" fails the first test and gives 3; 0x41 gives 1, and so does a
    // continuation byte such as 0x8E.
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

// An absent or null "custom_invite" is not a failure: section stays null and the result is a
// record of defaults. Only a non-object at either level gives nullptr.
std::shared_ptr<InviteInfoBean> InviteInfoBean::ParamBean(const Json& json) {
    const Json* section = nullptr;
    if (json.is_object())
        if (auto it = json.find("custom_invite"); it != json.end() && !it->is_null()) section = &*it;
    if (!json.is_object() || (section && !section->is_object())) {
        LogMapFailure(json);
        return nullptr;
    }
    auto bean = std::make_shared<InviteInfoBean>();
    engine::FromJson(json, *bean);
    // The two maps are not in the SIZZLE_RECORD list of CustomInviteBean, so FromJson leaves them
    // alone and they are filled here. When "redeem_chance" is not an object the optional stays
    // unset, which GetRedeemData reports as nullptr, distinct from an empty map.
    if (section) {
        if (auto it = section->find("redeem_chance"); it != section->end() && it->is_object())
            bean->custom_invite.redeem_chance = IntMembers(*it);
        if (auto it = section->find("task_claim_small"); it != section->end() && it->is_object())
            bean->custom_invite.task_claim_small = IntMembers(*it);
    }
    return bean;
}

// ------------------------------------------------------------------ lifecycle

InviteController::InviteController() : names(InviteNickNames()) {}

InviteController* InviteController::Instance() {
    engine::World* w = engine::World::Current();
    return w ? w->Slot<engine::Ref<InviteController>>().get() : nullptr;
}

void InviteController::Awake() {
    auto& slot = world()->Slot<engine::Ref<InviteController>>();
    // The earlier controller is destroyed before the slot is overwritten, so one controller at
    // most stays registered in a World.
    if (slot && slot.get() != this) engine::Destroy(slot.get());
    slot = this;
}

void InviteController::OnDestroy() {
    auto& slot = world()->Slot<engine::Ref<InviteController>>();
    // Only the registered controller clears the slot. A replaced one may be torn down after its
    // successor has registered, and an unconditional reset would then unregister the successor.
    if (slot.get() == this) slot.reset();
}

// ------------------------------------------------------------------ requests

InviteController::RequestPtr InviteController::TryShowInviteTips() {
    HttpAPIManager* api = HttpAPIManager::Instance();
    if (!api) return nullptr;
    // The handler runs when the answer arrives, by which time the controller may be gone, so it
    // captures a reference to test instead of this.
    engine::Ref<InviteController> self(this);
    auto req = api->InviteInfo();
    req->AddSuccessedHandler([self](const Json& d) {
        InviteController* c = self.get();
        if (!c || !JsonTool::ContainsKey(d, str_custom_invite)) return;
        if (UIManager* ui = UIManager::instance()) ui->ShowInviteTips();
        if (auto record = InviteInfoBean::ParamBean(d)) c->OnFetchInfo(std::move(record));
    });
    return req;
}

InviteController::RequestPtr InviteController::FetchInviteInfo(InfoCallback callback) {
    // Set before the client check, so the callback is registered even when nullptr is returned. It
    // stays registered and also hears records that arrive through InviteRedeem and
    // TryShowInviteTips.
    main_ui_callback = std::move(callback);
    HttpAPIManager* api = HttpAPIManager::Instance();
    if (!api) return nullptr;
    engine::Ref<InviteController> self(this);
    auto req = api->InviteInfo();
    req->AddSuccessedHandler([self](const Json& d) {
        InviteController* c = self.get();
        if (!c || !JsonTool::ContainsKey(d, str_custom_invite)) return;
        if (auto record = InviteInfoBean::ParamBean(d)) c->OnFetchInfo(std::move(record));
    });
    InviteRHistory();
    InviteCHistory();
    return req;
}

InviteController::RequestPtr InviteController::InviteRedeem(
    int id, std::function<void(float)> callback, std::function<void(int64_t, const std::string&)> failed) {
    HttpAPIManager* api = HttpAPIManager::Instance();
    if (!api) return nullptr;
    engine::Ref<InviteController> self(this);
    auto req = api->InviteRedeem(id);
    req->AddSuccessedHandler([self, id, callback = std::move(callback)](const Json& d) {
        InviteController* c = self.get();
        if (!c || !JsonTool::ContainsKey(d, str_custom_invite)) return;
        // The record is taken first, so the balance and chances are already the new ones when the
        // callback runs.
        if (auto record = InviteInfoBean::ParamBean(d)) c->OnFetchInfo(std::move(record));
        if (!callback) return;
        // The amount shown is the configured one of the option, whatever the server paid.
        const auto& redeem = c->config.redeem;
        // Option keys are the decimal id: id 3 looks up "3". An option missing from config only
        // logs an error, and the callback is not called.
        if (redeem)
            if (auto it = redeem->find(std::to_string(id)); it != redeem->end()) return callback(it->second);
        Debuger::LogError(">>>>>提现选项未配置: " + std::to_string(id));
    });
    // Without a failed callback no handler is added. Text that does not parse as JSON still
    // reports its code, with an empty message.
    if (failed)
        req->AddFailedHandler([failed = std::move(failed)](int64_t code, const std::string& text) {
            // The failure carries the server's whole answer; its "msg" is what the server says.
            Json envelope;
            failed(code, JsonTool::TryParse(text, envelope) ? JsonTool::GetString(envelope, "msg") : "");
        });
    return req;
}

InviteController::RequestPtr InviteController::InviteRHistory(
    std::function<void(const InviteRHistoryBean&)> callback) {
    HttpAPIManager* api = HttpAPIManager::Instance();
    if (!api) return nullptr;
    engine::Ref<InviteController> self(this);
    auto req = api->InviteRedeemHistory();
    req->AddSuccessedHandler([self, callback = std::move(callback)](const Json& d) {
        InviteController* c = self.get();
        if (!c || !JsonTool::ContainsKey(d, str_custom_invite_redeem_history)) return;
        InviteRHistoryBean bean;
        engine::FromJson(d, bean);
        // The callback runs before the answer is stored, so GetInviteRHistories still gives the
        // previous history during the call. The bean is moved from right afterwards, so a callback
        // must copy what it wants to keep.
        if (callback) callback(bean);
        c->redeemHistory = std::move(bean);
    });
    return req;
}

InviteController::RequestPtr InviteController::InviteCHistory(
    std::function<void(const InviteCHistoryBean&)> callback) {
    HttpAPIManager* api = HttpAPIManager::Instance();
    if (!api) return nullptr;
    engine::Ref<InviteController> self(this);
    auto req = api->InviteCashHistory();
    req->AddSuccessedHandler([self, callback = std::move(callback)](const Json& d) {
        InviteController* c = self.get();
        if (!c || !JsonTool::ContainsKey(d, str_custom_invite_cash_history)) return;
        InviteCHistoryBean bean;
        engine::FromJson(d, bean);
        if (callback) callback(bean);
        c->cashHistory = std::move(bean);
    });
    return req;
}

void InviteController::InviteSmallTask(int, std::function<void(float)>) {}
void InviteController::InviteLargeTask(std::function<void(float)>) {}

// Both lists hold copies of the friends, so not_register has to be set before push_back. Invites
// with active 1, 0 and 1 plus one unregistered friend give two successes and two in progress. The
// callback comes last because its receiver may read the rebuilt lists.
void InviteController::OnFetchInfo(std::shared_ptr<InviteInfoBean> record) {
    if (!record) return;
    data = std::move(record);
    invite_success.clear();
    invite_ing.clear();
    for (InviteFriendsBean& f : data->custom_invite.invites) {
        if (f.active == 1) {
            invite_success.push_back(f);
        } else {
            f.not_register = false;
            invite_ing.push_back(f);
        }
    }
    for (InviteFriendsBean& f : data->custom_invite.invites_not_register) {
        // Friends of this list count as in progress whatever their active value is.
        f.not_register = true;
        invite_ing.push_back(f);
    }
    // A copy: the callback may hand the controller a new one.
    if (InfoCallback cb = main_ui_callback) cb(data);
}

// ------------------------------------------------------------------ queries

void InviteController::UpdateConfig() {
    GameMapManager* map = GameMapManager::Instance();
    if (!map || !map->mgr_configs) return;
    if (const InviteConfigBean* cfg = map->mgr_configs->GetInviteConfig()) config = *cfg;
}

// The pointer leads into config, so it should not be kept across UpdateConfig, which assigns the
// whole configuration anew.
const InviteTaskBean* InviteController::GetSmallTaskConfigByKey(const std::string& key) const {
    auto it = config.small_task.find(key);
    return it == config.small_task.end() ? nullptr : &it->second;
}

const std::map<std::string, int>* InviteController::GetRedeemData() const {
    if (!data || !data->custom_invite.redeem_chance) return nullptr;
    // Points into the current record; do not keep it past the next OnFetchInfo, which may release
    // that record.
    return &*data->custom_invite.redeem_chance;
}

float InviteController::GetInviteMoney() const {
    return data ? data->custom_invite.invite_cash : 0;
}
float InviteController::GetTodayReward() const {
    return data ? data->custom_invite.invite_cash_today : 0;
}
int InviteController::GetLargeTaskStatus() const {
    return data ? data->custom_invite.task_claim_large : 0;
}

std::tuple<int, int, float> InviteController::GetLargeTaskProcess() const {
    // The count comes from the record but the target and reward from config, so before the first
    // answer this is 0 with the configured target and reward.
    return {data ? data->custom_invite.invite_success : 0, static_cast<int>(config.large_task.target),
            config.large_task.reward};
}

std::string InviteController::GetInviteUrl() const {
    return data ? data->custom_invite.invite_url : std::string();
}

// Searches only the registered invites, not invites_not_register, and returns the first match. The
// pointer lives as long as the record.
const InviteFriendsBean* InviteController::GetFriendsNameByID(const std::string& id) const {
    if (!data) return nullptr;
    for (const InviteFriendsBean& f : data->custom_invite.invites)
        if (f.user_id == id) return &f;
    return nullptr;
}

std::string InviteController::GetOneUserName() const {
    if (names.empty()) return "xxx";
    engine::World* w = engine::World::Current();
    // The upper bound is exclusive, as the result is used directly as an index: 107 names give 0
    // to 106. Without a World the first name is taken.
    int i = w ? w->random().Range(0, static_cast<int>(names.size())) : 0;
    const std::string& name = names[static_cast<size_t>(i)];
    // Cuts by whole characters, since substr counts bytes: "王小明" keeps 3 bytes and gives "王xxx".
    // The min keeps the length within a name that ends early, and an empty name gives just "xxx".
    size_t n = name.empty() ? 0 : std::min(name.size(), Utf8Length(static_cast<unsigned char>(name[0])));
    return name.substr(0, n) + "xxx";
}

// ------------------------------------------------------------------ sharing checks

void InviteController::SendImageInvite2Wx(int, const std::string&) {
    engine::World* w = engine::World::Current();
    if (w && w->platform() == engine::Platform::Android && !ZRUtils::IsWxInstalled())
        EffectPanel::ShowTips(kInstallWxTip);
}

void InviteController::SendTextInvite2Wx(int, const std::string&) {
    if (!ZRUtils::IsWxInstalled()) EffectPanel::ShowTips(kInstallWxTip);
}

}  // namespace sizzle
