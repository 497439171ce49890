// The advert side of the facade: the rewarded actions with their checks, funnel events, reward
// requests and reward display; the interstitials with their pacing; the advert SDK start-up.
//
// A reward callback runs when the video has paid out (or inside the request in a development
// build): it applies the local effect at once, then asks the game server for the reward with the
// four advert texts the advert manager handed over. The answer's balances are the API client's
// business; the success handlers here only show what was paid.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "base/game_tool.h"
#include "base/json_tool.h"
#include "engine/per_world.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "events/script_host.h"
#include "game/game_map_mgr_extension.h"
#include "net/http_api_manager.h"
#include "sdk/ad_manager.h"
#include "sdk/analytics.h"
#include "sdk/sdk_manager.h"
#include "sdk/zr_utils.h"
#include "simulation/map_manager.h"
#include "simulation/sync_manager.h"
#include "simulation/table_manager.h"
#include "storage/game_data.h"

namespace sizzle {

namespace {

using Json = nlohmann::ordered_json;
using RequestPtr = HttpAPIManager::RequestPtr;

// Request types of the reward requests ("game/customer", "ad/other").
constexpr int kReqAdCustomer = 1;
constexpr int kReqAutoServer = 2;
constexpr int kReqDouble = 3;
constexpr int kReqGodMoney = 4;
// Types 1 and 5 go out through SendCustomer; the others go through SendReport.
constexpr int kReqPublicity = 5;
constexpr int kReqRoyalWine = 6;
constexpr int kReqLuckyVideo = 7;
constexpr int kReqCleanTable = 8;

// Kinds for PlayFlyBalance. The answers' reward_type uses the same numbers, which lets
// ShowCleanTableReward pass it on unchanged.
constexpr int kFlyMoney = 1;
constexpr int kFlyChips = 2;
constexpr int kFlyGold = 3;

constexpr const char* kDesCustomer = "观看完整视频,可招揽大量客人";
constexpr const char* kDesAutoServer = "观看完整视频,开启自动服务";
constexpr const char* kDesDouble = "观看完整视频,开启双倍收益";
constexpr const char* kDesLuckyVideo = "观看完整视频,累计一次幸运视频";
constexpr const char* kDesCleanTable = "观看完整视频,可清理桌子";
constexpr const char* kDesDoubleIncome = "观看完整视频,可获得双倍收益";
constexpr const char* kDesRoyalWine = "观看完整视频,可获得大量红包";
constexpr const char* kDesGodMoney = "观看完整视频,可获得大量金钱";

constexpr const char* kMainCustomers = "+15";

// The game server's answer code for a boost past its daily count, and what the player reads then.
constexpr int64_t kCodeDailyLimit = 1201;
constexpr const char* kTipDailyLimit = "今日次数已用完，请明天再来";
constexpr const char* kMainSeconds = "+600秒";

GameMapManager* Map() {
    return GameMapManager::Instance();
}

// Null without a facade or without its sync manager, so callers must test the result.
SyncManager* Sync() {
    GameMapManager* map = Map();
    return map ? map->mgr_syncData.get() : nullptr;
}

// Without a sync manager this is false, so missing state never blocks a customer video.
bool CustomerFull() {
    SyncManager* sync = Sync();
    return sync && sync->IsCustomerMax();
}

const PlayerData* Player() {
    SyncManager* sync = Sync();
    return sync ? sync->PlayerGameInfo() : nullptr;
}

void Event(const std::string& name) {
    GameTool::SendEvent(name);
}

void OpenCacheADBtn(int32_t type) {
    Util::CallMethod("TikoMainPanel", "OpenCacheADBtn", type);
}

// SendCustomer and SendReport return null when there is no API client. The handler is then dropped
// and no reward is displayed, while local effects already applied stay.
void OnSuccess(const RequestPtr& request, std::function<void(const Json&)> handler) {
    if (request) request->AddSuccessedHandler(std::move(handler));
}

// The four advert texts of a reward callback, in the order the advert manager gives them.
struct AdData {
    std::string name, id, revenue, extra;
};

RequestPtr SendCustomer(int type, const AdData& ad) {
    HttpAPIManager* api = HttpAPIManager::Instance();
    return api ? api->RequestAdCustomer(type, ad.name, ad.id, ad.revenue, ad.extra) : nullptr;
}

RequestPtr SendReport(int type, const AdData& ad) {
    HttpAPIManager* api = HttpAPIManager::Instance();
    return api ? api->ReportAdInfo(type, ad.name, ad.id, ad.revenue, ad.extra) : nullptr;
}

// A refused reward request: past the day's limit its own tip, otherwise the server's own words.
void OnRefusal(const RequestPtr& request) {
    if (!request) return;
    request->AddFailedHandler([](int64_t code, const std::string& text) {
        if (code == kCodeDailyLimit) return GameMapMgrExtension::ShowTips(kTipDailyLimit);
        // The failure carries the server's answer; its "msg" is what the server says.
        Json envelope;
        const std::string msg =
            JsonTool::TryParse(text, envelope) ? JsonTool::GetString(envelope, "msg") : std::string();
        if (!msg.empty()) GameMapMgrExtension::ShowTips(msg);
    });
}

// Whether the synced state says the day's count of a boost is used up; shows the limit tip then.
// Before the first synced state nothing is known and the server decides.
bool DailyLimitReached(int PlayerData::*counter) {
    const PlayerData* player = Player();
    if (!player || player->*counter > 0) return false;
    GameMapMgrExtension::ShowTips(kTipDailyLimit);
    return true;
}

// A reward callback that hands the advert texts to `fn`.
AdCallBack Reward(std::function<void(const AdData&)> fn) {
    // The AdData is a temporary that lives only for this call. A handler that runs with the later
    // answer must copy what it needs from it, never keep the reference.
    return [fn = std::move(fn)](const std::string& name, const std::string& id, const std::string& revenue,
                                const std::string& extra) {
        fn(AdData{name, id, revenue, extra});
    };
}

// Zero gives "+0", so a caller that wants an empty text for no reward tests the amount first, as
// GoldPaid does.
std::string Plus(int amount) {
    std::string text(1, '+');
    text += std::to_string(amount);
    return text;
}

// The gold paid on top of a reward: its text ("" when none) and its flight.
std::string GoldPaid(const Json& data) {
    const int coins = JsonTool::GetInt(data, "reward_bring_coins");
    if (coins <= 0) return "";
    // Building the text also starts the flight, so call this once per answer or the gold flies
    // twice.
    GameMapMgrExtension::PlayFlyBalance(kFlyGold, coins);
    return Plus(coins);
}

// The special characters' rewards by advert purpose.
struct SpecialRole {
    // One row drives the whole flow: type and description start the video, request picks the
    // server call, and tip and panel serve the display once the answer is in.
    ADType type;
    const char* description;
    int request;
    ImgTipsType tip;
    const char* panel;
};
// RequestUseADProps hands a pointer to one of these rows to a callback that may run much later, so
// the rows must keep static lifetime.
constexpr SpecialRole kRoyalWine{ADType::RoyalWinAD, kDesRoyalWine, kReqRoyalWine, ImgTipsType::money,
                                 "TikoSpecialCharacterWinePanel"};
constexpr SpecialRole kGodMoney{ADType::GodMoneyAD, kDesGodMoney, kReqGodMoney, ImgTipsType::chips,
                                "TikoSpecialCharacterRichManPanel"};
constexpr SpecialRole kPublicity{ADType::PublicityAD, kDesCustomer, kReqPublicity, ImgTipsType::customer,
                                 "TikoSpecialCharacterHappyLionPanel"};

// Accepts either the short ids 1 to 3 or the advert type's own value; for example, 2 and
// GodMoneyAD give the same row. Should one of these types ever take the value 1, 2 or 3, the
// duplicate case label stops the build.
const SpecialRole* FindSpecialRole(int32_t id) {
    switch (id) {
        case 1:
        case static_cast<int32_t>(ADType::RoyalWinAD):
            return &kRoyalWine;
        case 2:
        case static_cast<int32_t>(ADType::GodMoneyAD):
            return &kGodMoney;
        case 3:
        case static_cast<int32_t>(ADType::PublicityAD):
            return &kPublicity;
        default:
            return nullptr;
    }
}

// The next reward figure of a special character, read when its video pays out.
int NextFigure(ADType type) {
    // Without player data the figure is 0, and the reward tip then reads "+0".
    const PlayerData* pd = Player();
    if (!pd) return 0;
    switch (type) {
        case ADType::RoyalWinAD:
            return pd->next_royal_wine;
        case ADType::GodMoneyAD:
            return pd->next_god_money;
        case ADType::PublicityAD:
            return pd->next_publicity;
        default:
            return 0;
    }
}

// Both ends are included. The test is on numbers, so a new ADType value placed between two bounds
// joins that group without any change here.
bool InRange(int32_t v, ADType first, ADType last) {
    return v >= static_cast<int32_t>(first) && v <= static_cast<int32_t>(last);
}

}  // namespace

GameMapMgrExtension::Pacing& GameMapMgrExtension::pacing() {
    return engine::PerWorld<Pacing>();
}

// ---------------------------------------------------------------- reward display

void GameMapMgrExtension::ShowRewardDisplay(ImgTipsType kind, const std::string& mainContent,
                                            const Json& data) {
    std::string hongbao;
    const int type = JsonTool::GetInt(data, "reward_type");
    const int amount = JsonTool::GetInt(data, "reward_amount");
    // Only money fills the hongbao text. With reward_type 1, reward_amount 30 and
    // reward_bring_coins 5, money and gold both fly and the tip gets "+30" and "+5". With
    // reward_type 2 the hongbao text stays empty and only the gold flies.
    if (type == kFlyMoney && amount > 0) {
        PlayFlyBalance(kFlyMoney, amount);
        hongbao = Plus(amount);
    }
    const std::string yuanbao = GoldPaid(data);
    ShowImageTips(static_cast<int32_t>(kind), mainContent, yuanbao, hongbao);
}

void GameMapMgrExtension::ShowCleanTableReward(const Json& data) {
    std::string main;
    const int amount = JsonTool::GetInt(data, "reward_amount");
    if (amount > 0) {
        // Unlike ShowRewardDisplay, this accepts any reward_type: an amount of 20 with type 2
        // flies as chips and shows "+20" as the main text.
        PlayFlyBalance(JsonTool::GetInt(data, "reward_type"), amount);
        main = Plus(amount);
    }
    const std::string yuanbao = GoldPaid(data);
    ShowImageTips(static_cast<int32_t>(ImgTipsType::money), main, yuanbao, "");
}

void GameMapMgrExtension::ShowLuckyVideoReward(const Json& data, const Action& action) {
    const int amount = JsonTool::GetInt(data, "reward_amount");
    // Any type other than money flies as chips. The tip and the action below follow even when the
    // amount is zero.
    if (amount > 0)
        PlayFlyBalance(JsonTool::GetInt(data, "reward_type") == kFlyMoney ? kFlyMoney : kFlyChips, amount);
    ShowTips(kTipLuckyVideo);
    if (action) action();
}

// The main text comes from the figure captured at payout, while the gold comes from the answer. A
// type without a row shows nothing.
void GameMapMgrExtension::ShowSpecialReward(ADType type, int captured, const Json& data) {
    const SpecialRole* role = FindSpecialRole(static_cast<int32_t>(type));
    if (!role) return;
    const std::string yuanbao = GoldPaid(data);
    ShowImageTips(static_cast<int32_t>(role->tip), Plus(captured), yuanbao, "");
    // Only the royal wine reward flies its main amount; the other two show it in the tip alone.
    if (type == ADType::RoyalWinAD) PlayFlyBalance(kFlyMoney, captured);
    // RequestUseADProps gets here only from its success handler, so a failed request does not
    // close the panel through this path.
    Util::CallMethod(role->panel, "CloseUI");
}

// ---------------------------------------------------------------- boosts

void GameMapMgrExtension::RequestAdCustomer() {
    // Checked before the video starts, so nobody watches one for customers that would not fit.
    if (CustomerFull()) {
        ShowTips(kTipCustomerFull);
        return;
    }
    AdManager::PlayRewardVideo(ADType::CustomerAd, Reward([](const AdData& ad) {
                                   OnSuccess(SendCustomer(kReqAdCustomer, ad), [](const Json& data) {
                                       ShowRewardDisplay(ImgTipsType::customer, kMainCustomers, data);
                                   });
                                   // Counted at payout without waiting for the answer, so a failed
                                   // request still counts as a watched video.
                                   GameData::ADCustomerCount(GameData::ADCustomerCount() + 1);
                               }),
                               kDesCustomer);
}

// The automatic service and the double income are granted by the server, which keeps a daily
// count of each: the service starts on the map only when the server paid, a refusal shows why,
// and no video is offered once the synced state says the day's count is used up.
void GameMapMgrExtension::BeginAutoServer() {
    if (DailyLimitReached(&PlayerData::daily_auto)) return;
    AdManager::PlayRewardVideo(ADType::AutoServerAd, Reward([](const AdData& ad) {
                                   RequestPtr report = SendReport(kReqAutoServer, ad);
                                   OnSuccess(report, [](const Json& data) {
                                       if (GameMapManager* map = Map()) map->BeginAutoServer();
                                       ShowRewardDisplay(ImgTipsType::autoServer, kMainSeconds, data);
                                   });
                                   OnRefusal(report);
                               }),
                               kDesAutoServer);
}

void GameMapMgrExtension::BeginDoubleReward() {
    if (DailyLimitReached(&PlayerData::daily_double)) return;
    AdManager::PlayRewardVideo(ADType::DoubleAD, Reward([](const AdData& ad) {
                                   RequestPtr report = SendReport(kReqDouble, ad);
                                   OnSuccess(report, [](const Json& data) {
                                       ShowRewardDisplay(ImgTipsType::doubleIncome, kMainSeconds, data);
                                   });
                                   OnRefusal(report);
                               }),
                               kDesDouble);
}

void GameMapMgrExtension::LuckyVideoAD(Action action) {
    AdManager::PlayRewardVideo(
        ADType::LuckyVideoAD, Reward([action = std::move(action)](const AdData& ad) {
            RequestPtr report = SendReport(kReqLuckyVideo, ad);
            OnSuccess(report, [action](const Json& data) { ShowLuckyVideoReward(data, action); });
            OnRefusal(report);
        }),
        kDesLuckyVideo);
}

void GameMapMgrExtension::RequestCleanTable(int32_t tableID) {
    const bool started = AdManager::PlayRewardVideo(ADType::CleanTableAD, Reward([tableID](const AdData& ad) {
                                                        GameMapManager* map = Map();
                                                        if (map && map->mgr_table)
                                                            map->mgr_table->ClearTable(tableID);
                                                        ShowTips(kTipTableCleaned);
                                                        RequestPtr report = SendReport(kReqCleanTable, ad);
                                                        OnSuccess(report, ShowCleanTableReward);
                                                        OnRefusal(report);
                                                    }),
                                                    kDesCleanTable);
    Event(started ? EventReportManager::event_Clean_AD_watch : EventReportManager::event_Clean_AD_fail);
}

void GameMapMgrExtension::RequestIncom(bool isDouble, BoolAction func) {
    HttpAPIManager* api = HttpAPIManager::Instance();
    // Plain income needs no video: the request carries four empty advert texts, and func receives
    // false once the server accepts it.
    if (!isDouble) {
        if (api)
            OnSuccess(api->RequestIncome(false, "", "", "", ""), [func](const Json&) {
                if (func) func(false);
            });
        // Sent without waiting for the answer, and also when there is no API client.
        Event(EventReportManager::event_IdleIncome_award);
        return;
    }
    const bool started = AdManager::PlayRewardVideo(
        ADType::DoubleIncomAD, Reward([func](const AdData& ad) {
            // Fetched again because the video may outlast the client seen at the click. Without
            // one, func is not called.
            HttpAPIManager* now = HttpAPIManager::Instance();
            if (!now) return;
            OnSuccess(now->RequestIncome(true, ad.name, ad.id, ad.revenue, ad.extra), [func](const Json&) {
                // The argument tells func which kind was paid: true for doubled, false for plain.
                if (func) func(true);
            });
        }),
        kDesDoubleIncome);
    Event(started ? EventReportManager::event_IdleIncome_AD_watch
                  : EventReportManager::event_IdleIncome_AD_fail);
}

void GameMapMgrExtension::PlayRewardAD(int32_t adType, const std::string& adDes, AdCallBack func) {
    // The red packets the server counts per day: no video once the day's count is used up.
    int PlayerData::*counter =
        adType == static_cast<int32_t>(ADType::LuckyHongBaoAD)      ? &PlayerData::daily_lucky_red_bag
        : adType == static_cast<int32_t>(ADType::SurpriseHongBaoAD) ? &PlayerData::daily_makeup_difference
        : adType == static_cast<int32_t>(ADType::SuperHongBaoAD)    ? &PlayerData::daily_super_red_bag
                                                                    : nullptr;
    if (counter && DailyLimitReached(counter)) return;
    const bool started = AdManager::PlayRewardVideo(
        static_cast<ADType>(adType),
        [func](const std::string& name, const std::string& id, const std::string& revenue,
               const std::string& extra) {
            if (func) func(name, id, revenue, extra);
        },
        adDes);
    if (InRange(adType, ADType::ImmBuyAD, ADType::AddCurrencyAD))
        Event(started ? EventReportManager::event_Coin_AD_watch : EventReportManager::event_Coin_AD_fail);
    if (!started && InRange(adType, ADType::SurpriseHongBaoAD, ADType::SuperHongBaoAD))
        OpenCacheADBtn(adType);
}

// ---------------------------------------------------------------- special characters

void GameMapMgrExtension::RequestUseADProps(int32_t id) {
    const SpecialRole* role = FindSpecialRole(id);
    if (!role) {
        Event(EventReportManager::Numbered(EventReportManager::event_Star_AD_fail_, id));
        OpenCacheADBtn(static_cast<int32_t>(ADType::GodMoneyAD));
        return;
    }
    if (role->type == ADType::PublicityAD && CustomerFull()) {
        ShowTips(kTipCustomerFull);
        return;
    }
    // A special guest's video is not offered once the day's count of its reward is used up.
    int PlayerData::*counter = role->type == ADType::RoyalWinAD   ? &PlayerData::daily_royal_wine
                               : role->type == ADType::GodMoneyAD ? &PlayerData::daily_god_money
                                                                  : &PlayerData::daily_publicity;
    if (DailyLimitReached(counter)) return;
    const bool started = AdManager::PlayRewardVideo(
        role->type, Reward([role](const AdData& ad) {
            const int captured = NextFigure(role->type);
            const ADType type = role->type;
            RequestPtr request =
                type == ADType::PublicityAD ? SendCustomer(role->request, ad) : SendReport(role->request, ad);
            OnSuccess(request,
                      [type, captured](const Json& data) { ShowSpecialReward(type, captured, data); });
            OnRefusal(request);
        }),
        role->description);
    if (started) {
        Event(EventReportManager::Numbered(EventReportManager::event_Star_AD_watch_, id));
    } else {
        Event(EventReportManager::Numbered(EventReportManager::event_Star_AD_fail_, id));
        OpenCacheADBtn(static_cast<int32_t>(role->type));
    }
}

// ---------------------------------------------------------------- interstitials

void GameMapMgrExtension::PlayInterAd(int32_t type) {
    // This path does not touch the pacing counters; those steer only the half-screen adverts.
    AdManager::ShowInter(static_cast<ADType>(type));
}

void GameMapMgrExtension::PlayHalfAd(int32_t type) {
    Pacing& p = pacing();
    // Points at the counter shared by a whole group of types, so a refusal for one type raises the
    // value passed for the next type of that group.
    int32_t* counter = nullptr;
    if (InRange(type, ADType::HalfAD_LevelUp, ADType::HalfAD_Redeem))
        counter = &p.OpenSubPanel;
    else if (InRange(type, ADType::HalfAD_LevelUPReward, ADType::HalfAD_AchievementReward))
        counter = &p.GetReward;
    else if (type == static_cast<int32_t>(ADType::HalfAD_Buy)) {
        // This counter is only read here: the result neither resets nor raises BuyOrUpgrade.
        AdManager::TryShowHalfInter(ADType::HalfAD_Buy, p.BuyOrUpgrade, kHalfAdDelay);
        return;
    } else {
        return;  // 2007 and every other code: nothing is requested
    }
    // A shown advert sets the counter back to 0 and a refusal adds kHalfAdStep. Starting from 0,
    // two refusals make the third call pass twice kHalfAdStep.
    const bool shown = AdManager::TryShowHalfInter(static_cast<ADType>(type), *counter, kHalfAdDelay);
    *counter = shown ? 0 : *counter + kHalfAdStep;
}

// ---------------------------------------------------------------- advert SDK

void GameMapMgrExtension::InitADSDK(const std::string& viedo, const std::string& inter,
                                    const std::string& halfInter) {
    SyncManager* sync = Sync();
    // The user id is set before the SDK starts, so it is in place for the start-up; without a sync
    // manager it is empty.
    ZRUtils::SetUserID(sync ? sync->UserID() : std::string());
    SDKManager::InitADSDK(viedo, inter, halfInter);
}

}  // namespace sizzle
