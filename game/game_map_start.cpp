// The game start: from the login and configuration replies to a restaurant in play, and the
// device risk-control token that follows it to the game server.
#include <string>

#include "base/game_tool.h"
#include "engine/log.h"
#include "engine/per_world.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/game_map_mgr_extension.h"
#include "net/common_server_api.h"
#include "net/http_api_manager.h"
#include "sdk/analytics.h"
#include "sdk/zr_utils.h"
#include "simulation/configs_manager.h"
#include "simulation/map_manager.h"
#include "simulation/sync_manager.h"
#include "storage/local_data_tool.h"
#include "ui/load_panel.h"

namespace sizzle {

namespace {

constexpr const char* kDeviceFlagSuffix = "Device";

// The pending ask for the risk token of the current World: one at a time, however often the game
// starts while the SDK has none.
struct RiskTokenState {
    engine::TimerHandle retry;
};

engine::TimerHandle& RiskTokenRetry() {
    return engine::PerWorld<RiskTokenState>().retry;
}

std::string ResultLine(const char* prefix, int64_t code, const std::string& info) {
    return prefix + std::to_string(code) + "-" + info;
}

}  // namespace

void GameMapMgrExtension::InitGameMap(const std::string& jsonLogin, const std::string& jsonCfg) {
    GameMapManager* map = GameMapManager::Instance();
    if (!map || !map->mgr_syncData || !map->mgr_configs) {
        Debuger::LogError(">>>>>InitGameMap: the scene has no game map");
        return;
    }

    // 1-3: the synced state, the configuration, the map.
    map->mgr_syncData->InitData(jsonLogin);
    map->mgr_configs->InitData(jsonCfg);
    map->InitGame();

    // 4: the game server client's day-boundary refresh.
    HttpAPIManager* api = HttpAPIManager::Instance();
    if (api) api->RepeatMonitorRefresh();

    // 5-6: the general back-end; the start does not wait for either answer.
    CommonServerAPI* general = CommonServerAPI::Instance();
    const std::string deviceFlag = map->mgr_syncData->UserID() + kDeviceFlagSuffix;
    if (!LocalDataTool::GetBool(deviceFlag)) {
        LocalDataTool::SetBool(deviceFlag, true);
        if (general)
            general->device([](int64_t code, int32_t, const std::string& info) {
                Debuger::Log(ResultLine("设备上传返回", code, info));
            });
    }
    if (general)
        general->login([](int64_t code, int32_t, const std::string& info) {
            Debuger::Log(ResultLine("通用后台登陆返回:", code, info));
        });

    // 7-10.
    SendAliSecurity();
    LoadPanel::CloseLoadPanel();
    EventReportManager::GameEnter();
    map->GamePlay();
}

void GameMapMgrExtension::SendAliSecurity() {
    engine::TimerHandle& retry = RiskTokenRetry();
    retry.Cancel();
    const std::string token = ZRUtils::GetAliSecurity();
    if (token.empty()) {
        retry = GameTool::DelayNoUpdateAction([] { SendAliSecurity(); }, kRiskTokenRetry);
        return;
    }
    if (HttpAPIManager* api = HttpAPIManager::Instance()) api->SendAliSecurity(token);
}

}  // namespace sizzle
