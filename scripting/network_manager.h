// NetworkManager ("NetworkManager"): the framework's socket manager. The boot never adds it and
// this build has no socket client, so it is a manager scripts may add and call without effect on
// the game: OnInit calls the scripts' "Network.Start", Unload "Network.Unload", CallMethod(name,
// args) the global "Network.<name>"; events queued with AddEvent reach "Network.OnSocket"(id,
// bytes) on the next frame, in order. SendConnect and SendMessage log that there is no socket
// connection and send nothing.
#pragma once
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "events/script_host.h"
#include "scripting/framework_base.h"

namespace sizzle {

class NetworkManager final : public Manager {
public:
    static constexpr const char* kModule = "Network";
    static constexpr const char* kNoSocket = "NetworkManager: this build has no socket connection";

    const char* TypeName() const override { return "NetworkManager"; }

    void OnInit();
    void Unload();
    void CallMethod(const std::string& function, const std::vector<ScriptArg>& args = {});
    void AddEvent(int id, std::string bytes);
    void SendConnect();
    void SendMessage(const std::string& bytes);
    size_t Pending() const { return events_.size(); }
    // Queued socket events go to the scripts in the next frame.
    double NextUpdateDue() const override { return events_.empty() ? engine::kNeverDue : engine::kDueNow; }

protected:
    void Update() override;

private:
    std::deque<std::pair<int, std::string>> events_;
};

}  // namespace sizzle
