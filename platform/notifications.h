// The simulated local-notification scheduler: keeps the registered channels and the scheduled
// notifications by id, the way the phone would hold them, and delivers one on request.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/device.h"

namespace platform {

class SimulatedNotifications final : public LocalNotifications {
public:
    struct Scheduled {
        Notification notification;
        std::string channel;
    };

    void CancelAllNotifications() override;
    void RegisterNotificationChannel(const NotificationChannel& channel) override;
    void SendNotificationWithExplicitID(const Notification& n, const std::string& channel, int id) override;
    void OnNotificationReceived(std::function<void(const ReceivedNotification&)> callback) override;

    const std::map<std::string, NotificationChannel>& channels() const { return channels_; }
    const std::map<int, Scheduled>& scheduled() const { return scheduled_; }
    int cancelAllCount() const { return cancelAll_; }
    size_t receivedCallbacks() const { return received_.size(); }
    // Shows the scheduled notification `id` as if it fired while the app runs; false when none.
    bool Fire(int id);

private:
    std::map<std::string, NotificationChannel> channels_;
    std::map<int, Scheduled> scheduled_;
    std::vector<std::function<void(const ReceivedNotification&)>> received_;
    int cancelAll_ = 0;
};

}  // namespace platform
