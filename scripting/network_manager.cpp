/*
 * Relays lifecycle calls and socket events to the Lua "Network" module: AddEvent fills a queue,
 * and Update empties it in order through CallMethod.
 */
#include "scripting/network_manager.h"

#include "engine/log.h"

namespace sizzle {

void NetworkManager::OnInit() {
    CallMethod("Start");
}

void NetworkManager::Unload() {
    events_.clear();
    CallMethod("Unload");
}

void NetworkManager::CallMethod(const std::string& function, const std::vector<ScriptArg>& args) {
    // With no script host running the call is dropped silently, and a queued event sent by Update
    // is lost with it.
    if (ScriptHost* host = CurrentScriptHost()) host->Call(kModule, function, args);
}

void NetworkManager::AddEvent(int id, std::string bytes) {
    events_.emplace_back(id, std::move(bytes));
}

void NetworkManager::SendConnect() {
    engine::LogWarning(kNoSocket);
}

void NetworkManager::SendMessage(const std::string&) {
    engine::LogWarning(kNoSocket);
}

void NetworkManager::Update() {
    // Events queued while these run wait for the next frame.
    auto batch = std::move(events_);
    // A moved-from deque has unspecified contents, so it is emptied explicitly before handlers can
    // queue more.
    events_.clear();
    for (auto& [id, bytes] : batch) CallMethod("OnSocket", {static_cast<int64_t>(id), std::move(bytes)});
}

}  // namespace sizzle
