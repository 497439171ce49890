// The map facade: server data and map queries handed on to the map's managers, panel shortcuts,
// the support mail, the feedback calls, and the wiring of the outside calls the facade answers.
#include "game/game_map_mgr_extension.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/game_tool.h"
#include "base/hooks.h"
#include "base/settings.h"
#include "engine/json_record.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "invite/invite_controller.h"
#include "net/http_api_manager.h"
#include "sdk/native_tool.h"
#include "sdk/zr_utils.h"
#include "simulation/configs_manager.h"
#include "simulation/map_const.h"
#include "simulation/map_manager.h"
#include "simulation/role_manager.h"
#include "simulation/sync_manager.h"
#include "simulation/table_manager.h"
#include "ui/common_msg_box.h"
#include "ui/effect_panel.h"
#include "ui/ui_manager.h"

namespace sizzle {

namespace {

// Both ends of these ranges are valid: type 0 and type 15 pass, and so do level 1 and level 10.
constexpr int kPropTypeMin = 0;
constexpr int kPropTypeMax = 15;
constexpr int kPropLevelMin = 1;
constexpr int kPropLevelMax = 10;

// Returns null while there is no map or the map holds no synced state, so each caller tests the
// result. The pointer is borrowed from the map; fetch it again for each call instead of storing
// it.
SyncManager* Sync() {
    GameMapManager* map = GameMapManager::Instance();
    return map ? map->mgr_syncData.get() : nullptr;
}

// Spelled-out ASCII ranges keep the answer independent of the locale, and every byte from 0x80 up
// fails.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}
bool IsReserved(unsigned char c) {
    // '%' is left out of this set on purpose: whether it may stay depends on the two characters
    // after it, which AbsoluteUri checks.
    return std::string_view(":/?#[]@!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}
bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The absolute URI form of a text: characters a URI may carry stay (the URI's own delimiters
// included, and escapes already present); every other byte, spaces, line breaks and the UTF-8
// bytes of non-ASCII characters among them, becomes %XX.
std::string AbsoluteUri(std::string_view text) {
    std::string out;
    // Worst case: every byte turns into three characters, so the appends below never need to
    // reallocate.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        // The unsigned value matters for the %02X below: a negative char would be widened with its
        // sign and print as eight hex digits instead of two.
        const auto c = static_cast<unsigned char>(text[i]);
        // A '%' stays only when two hex digits follow, so "%41" passes unchanged while "5%"
        // becomes "5%25". The length test comes first and keeps both look-aheads inside the text.
        if (IsUnreserved(c) || IsReserved(c) ||
            (c == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2]))) {
            out += static_cast<char>(c);
            continue;
        }
        // Room for '%', two hex digits and the terminating zero. The byte 0xE8 gives "%E8", a
        // space "%20".
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", c);
        out += buf;
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- feedback

void GameMapMgrExtension::ShowTips(const std::string& content) {
    Hooks::Current().ShowTips(content);
}

void GameMapMgrExtension::ShowImageTips(int32_t type, const std::string& mainContent,
                                        const std::string& yuanbao, const std::string& hongbao) {
    Hooks::Current().ShowImageTips(type, mainContent, yuanbao, hongbao);
}

void GameMapMgrExtension::PlayFlyBalance(int32_t type, int32_t amount) {
    // Other types are dropped here, so callers can pass on a reward type straight from a server
    // answer.
    if (type < 1 || type > 3) return;
    Hooks::Current().FlyBalance(type, nullptr, amount);
}

// ---------------------------------------------------------------- server data and map queries

void GameMapMgrExtension::SyncServerData(const std::string& jsonData) {
    // Without a synced state the data is dropped, not queued for later.
    if (SyncManager* sync = Sync()) sync->SyncData(jsonData);
}

void GameMapMgrExtension::MoveFreeCustomer(int32_t id) {
    if (SyncManager* sync = Sync()) sync->MoveFreeCustomer(id);
}

std::string GameMapMgrExtension::GetCustomerCache() {
    const SyncManager* sync = Sync();
    return sync ? engine::ToJsonText(sync->customerCache) : std::string();
}

void GameMapMgrExtension::UseProp(int32_t id, int32_t level) {
    // The type is checked before the level, so when both are out of range only the type tip
    // appears.
    if (id < kPropTypeMin || id > kPropTypeMax) {
        ShowTips(kTipBadPropType);
        return;
    }
    if (level < kPropLevelMin || level > kPropLevelMax) {
        ShowTips(kTipBadPropLevel);
        return;
    }
    if (GameMapManager* map = GameMapManager::Instance()) map->UseProp(id, level);
}

bool GameMapMgrExtension::IsAutoOpenCleanTable() {
    GameMapManager* map = GameMapManager::Instance();
    return map && map->mgr_table && map->mgr_table->CanAutoCleanTable();
}

void GameMapMgrExtension::SpecialRoleLeave() {
    GameMapManager* map = GameMapManager::Instance();
    if (map && map->mgr_role) map->mgr_role->SpecialRoleLeave();
}

int32_t GameMapMgrExtension::GetQueueRoleAmount() {
    GameMapManager* map = GameMapManager::Instance();
    if (!map) return 0;
    // Counted as size_t to match the container sizes added below. A queue of 3 with 2 advert and 1
    // free customer gives 6.
    size_t amount = map->mgr_role ? static_cast<size_t>(map->mgr_role->QueueCustomerAmount()) : 0;
    // Without player data the result is the queue alone.
    if (const PlayerData* pd = map->mgr_syncData ? map->mgr_syncData->PlayerGameInfo() : nullptr)
        amount += pd->ad_customer.size() + pd->free_customer.size();
    return static_cast<int32_t>(amount);
}

void GameMapMgrExtension::ShowInvite() {
    if (UIManager* ui = UIManager::instance()) ui->ShowInvite();
}

void GameMapMgrExtension::ShowInviteTips() {
    if (InviteController* invite = InviteController::Instance()) invite->TryShowInviteTips();
}

void GameMapMgrExtension::LostConnect() {
    CommonMsgBox::LostConnect();
}

// ---------------------------------------------------------------- support mail

void GameMapMgrExtension::ContactUs(const std::string& versionStr) {
    SyncManager* sync = Sync();
    // The CR LF pairs separate the lines of the mail body and leave AbsoluteUri as %0D%0A. The
    // user number stays blank when there is no synced state.
    const std::string body =
        "设备:" + ZRUtils::GetDeviceInfo() + "\r\n系统:" + NativeTool::OperatingSystem() +
        "\r\n用户编号:" + (sync ? sync->UserID() : std::string()) + "\r\n版本号:" + versionStr;
    std::string address = Settings::Current().GetString(kSupportMailSetting);
    if (address.empty()) address = kSupportMailFallback;
    const std::string mail = "mailto:" + address + "?subject=" + kMailSubject + "&body=" + body;
    // Encoding runs once over the finished link. That works because AbsoluteUri keeps ':', '?',
    // '&' and '=', which hold the mailto link together, while the Chinese text and line breaks are
    // escaped.
    NativeTool::OpenURL(AbsoluteUri(mail));
}

}  // namespace sizzle
