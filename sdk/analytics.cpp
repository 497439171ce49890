/*
 * Sends funnel events through ZRUtils, turning a reported error into a log line, and keeps a
 * stored flag so that later starts do not repeat the first-start event.
 */
#include "sdk/analytics.h"

#include "base/game_tool.h"
#include "engine/log.h"
#include "sdk/zr_utils.h"
#include "storage/local_data_tool.h"

namespace sizzle {

void EventReportManager::Upload(const std::string& eventName) {
    std::string error;
    ZRUtils::SendEvent(eventName, &error);
    if (!error.empty()) Debuger::Log(">>>>>上传漏斗事件Exception:" + error);
}

std::string EventReportManager::Numbered(const char* prefix, long long number) {
    return prefix + std::to_string(number);
}

void EventReportManager::GameEnter() {
    GameTool::SendEvent(event_Game_enter);
    if (!LocalDataTool::GetBool(kGameEnterNewFlag)) {
        GameTool::SendEvent(event_Game_enter_new);
        // Set after the send, so a start cut off in between reports the event again.
        LocalDataTool::SetBool(kGameEnterNewFlag, true);
    }
}

}  // namespace sizzle
