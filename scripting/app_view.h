// AppView: the development overlay that lists the boot's update messages. The start-up command
// attaches it to the object "GlobalGenerator" when the scene has one.
#pragma once
#include <deque>
#include <string>

#include "scripting/framework_base.h"

namespace sizzle {

class AppView final : public View {
public:
    static constexpr size_t kMaxLines = 200;

    const char* TypeName() const override { return "AppView"; }
    void OnMessage(const IMessage& message) override;

    // The update messages received (text of "UpdateMessage", paths of finished downloads,
    // download speeds), oldest first, at most kMaxLines.
    const std::deque<std::string>& messages() const { return messages_; }
    const std::string& lastMessage() const { return last_; }
    const std::string& lastSpeed() const { return speed_; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Add(std::string line);
    std::deque<std::string> messages_;
    std::string last_;
    std::string speed_;
};

}  // namespace sizzle
