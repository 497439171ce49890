// Phone facilities the game reaches outside the native bridge: the local-notification facility
// (channels, scheduled repeating notifications), the crash-reporting agent, the engine's unique
// device identifier and its asynchronous advertising-identifier request. One set per World; the simulated
// phone fills it, and a World without a phone has none of them (the callers then skip the work).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class World;
}

namespace platform {

// --- local notifications ---
enum class Importance { None = 0, Low = 2, Default = 3, High = 4 };

struct NotificationChannel {
    std::string id;
    std::string name;
    std::string description;
    Importance importance = Importance::Default;
    bool canBypassDnd = false;
    bool canShowBadge = false;
    bool enableLights = false;
    bool enableVibration = false;
    std::vector<long long> vibrationPattern;
    int lockScreenVisibility = 0;  // 0 private
};

struct Notification {
    std::string title;
    std::string text;
    std::string smallIcon;
    std::string largeIcon;
    double fireTime = 0;        // Unix seconds (fractions kept)
    double repeatInterval = 0;  // seconds; 0 = once
    std::string group;
};

struct ReceivedNotification {
    int id = 0;
    std::string title, text, channel;
};

class LocalNotifications {
public:
    virtual ~LocalNotifications() = default;
    // Cancels every pending and every shown notification of the app.
    virtual void CancelAllNotifications() = 0;
    virtual void RegisterNotificationChannel(const NotificationChannel& channel) = 0;
    // Schedules under an explicit id, replacing an earlier notification with that id.
    virtual void SendNotificationWithExplicitID(const Notification& n, const std::string& channel,
                                                int id) = 0;
    // Called on the main thread for each notification received while the app runs.
    virtual void OnNotificationReceived(std::function<void(const ReceivedNotification&)> callback) = 0;
};

// --- crash reporting ---
class CrashAgent {
public:
    virtual ~CrashAgent() = default;
    virtual void ConfigDebugMode(bool on) = 0;
    virtual void InitWithAppId(const std::string& appId) = 0;
    // Catches fatal signals and uncaught exceptions and writes a report file.
    virtual void EnableExceptionHandler() = 0;
};

// --- the World's set ---
struct Device {
    std::shared_ptr<LocalNotifications> notifications;
    std::shared_ptr<CrashAgent> crashAgent;
    // The engine's unique device identifier; "" when the platform has none.
    std::string deviceUniqueIdentifier;
    // What the engine reports about the device ("" when the platform does not say): the device's
    // name, the operating system's description, the name of the system-language value.
    std::string deviceName;
    std::string operatingSystem;
    std::string systemLanguage;
    // Asks for the advertising identifier; the answer (id, tracking enabled, error text) comes
    // later on the main thread, or never. Empty: the platform has no such request.
    using AdvertisingIdCallback =
        std::function<void(const std::string& id, bool trackingEnabled, const std::string& error)>;
    std::function<void(AdvertisingIdCallback)> requestAdvertisingIdentifier;

    // The World's set (created empty on first use).
    static Device& Of(engine::World& w);
    // The current World's set; nullptr when no World is current.
    static Device* Current();
};

}  // namespace platform
