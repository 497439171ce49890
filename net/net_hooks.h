// NetHooks: what the server clients need from parts of the game that sit above them (the boot
// continuation, the message box and the lost-connection prompt, the loading bar, analytics,
// floating tips, the synced state, device queries). One set per World; the owning
// parts fill their entries in when they start, tests set them directly. An entry that is not set
// is skipped (or gives the default named beside it), so the clients run on their own.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Component;
}

namespace sizzle {

struct NetHooks {
    // The current World's set (an empty set that is thrown away when no World is current).
    static NetHooks& Current();

    // --- boot and prompts ---
    // Continues the boot after the version check (AppFacade.StartUp).
    std::function<void()> StartUp;
    // The common message box: content, title, confirm and close callbacks, then open it.
    std::function<void(const std::string& des, const std::string& title, std::function<void()> onConfirm,
                       std::function<void()> onClose)>
        ShowMessageBox;
    // The lost-connection prompt (CommonMsgBox.LostConnect): logs the client out, tells the
    // scripts, cleans the map and offers a retry.
    std::function<void()> LostConnect;
    // The loading bar (LoadPanel.ChangeProgress).
    std::function<void(float startProgress, float maxProgress, const std::string& log, bool isOver)>
        ChangeProgress;
    // Opens an address in the system browser.
    std::function<void(const std::string& url)> OpenURL;

    // --- game services ---
    // Sends an analytics event (GameTool.SendEvent with an empty value).
    std::function<void(const std::string& name)> SendEvent;
    // A floating tip on the effects overlay (EffectPanel.ShowTips).
    std::function<void(const std::string& text)> ShowTips;
    // Hands a server answer's data (JSON text) to the synced state (GameMapMgrExtension.SyncServerData).
    std::function<void(const std::string& jsonData)> SyncServerData;
    // The "login" list of the "refresh" section of the server configuration (ConfigsManager).
    std::function<std::vector<int64_t>()> RefreshLoginTimes;
    // The synced state's user id and avatar address; none while no game map exists.
    std::function<std::optional<std::string>()> UserID;
    std::function<std::optional<std::string>()> HeadImgPath;
    // Host of the request wait routines (the main application component on "GameManager");
    // without one the routines run on the World itself.
    std::function<engine::Component*()> MainBehaviour;

    // --- device queries (native bridge and platform) ---
    // NativeTool.GetUDID: the build's device-id prefix and the unique device identifier.
    // Default: the prefix followed by "headless".
    std::function<std::string()> GetUDID;
    // The app's package name from the native bridge. Default: "".
    std::function<std::string()> GetPackageName;
    // The device's name and operating system description. Default: "".
    std::function<std::string()> DeviceName;
    std::function<std::string()> OperatingSystem;
    // Name of the system-language value. Default: "ChineseSimplified".
    std::function<std::string()> SystemLanguage;
    // Identifier queries of the native bridge; "" when the bridge has none.
    std::function<std::string()> GetOAID;
    std::function<std::string()> GetIMEI;
    std::function<std::string()> GetMac;
    std::function<std::string()> GetAndroidID;

    // --- callers with the defaults applied ---
    std::string UDID() const;
    std::string PackageName() const;
    std::string Device() const;
    std::string OS() const;
    std::string Language() const;
    void PromptLostConnect() const;
};

// Calls `fn` when it is set.
template <class Fn, class... Args>
void CallHook(const Fn& fn, Args&&... args) {
    if (fn) fn(std::forward<Args>(args)...);
}

}  // namespace sizzle
