// Hooks: the one way code reaches a part of the game that sits above it (the message box and the
// lost-connection prompt, the loading bar, the effects overlay, sound, the synced state, the account
// client, the phone's URL opener and device queries, the script bindings). Code that may include
// what it needs calls it directly instead. One set per World. The boot fills every entry
// (InstallGameHooks, checked by a test); a test fills the entries it watches or needs.
//
// One rule for every entry: a hook that is not set does nothing, and a query that is not set answers
// its type's empty value (false, 0, "", nullptr, an empty list, an empty optional). Defaults beyond
// that belong to whoever fills the hook, never to the caller.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct lua_State;

namespace engine {
class Component;
class Transform;
}  // namespace engine

namespace sizzle {

template <class Sig>
class Hook;

template <class R, class... A>
class Hook<R(A...)> {
public:
    Hook() = default;
    template <class F>
    requires std::is_constructible_v<std::function<R(A...)>, F> Hook(F&& f) : fn_(std::forward<F>(f)) {}
    template <class F>
    requires std::is_constructible_v<std::function<R(A...)>, F> Hook& operator=(F&& f) {
        fn_ = std::forward<F>(f);
        return *this;
    }
    Hook& operator=(std::nullptr_t) {
        fn_ = nullptr;
        return *this;
    }
    explicit operator bool() const { return static_cast<bool>(fn_); }
    R operator()(A... args) const {
        if (!fn_) return R();
        return fn_(std::forward<A>(args)...);
    }

private:
    std::function<R(A...)> fn_;
};

struct Hooks {
    // The current World's set (engine::PerWorld: no World current is a logged error).
    static Hooks& Current();

    // --- boot, prompts and panels ---
    // Continues the boot after the version check (AppFacade.StartUp).
    Hook<void()> StartUp;
    // The common message box: content, title, confirm and close callbacks, then open it.
    Hook<void(const std::string& des, const std::string& title, std::function<void()> onConfirm,
              std::function<void()> onClose)>
        ShowMessageBox;
    // The lost-connection prompt (CommonMsgBox.LostConnect): logs the client out, tells the
    // scripts, cleans the map and offers a retry.
    Hook<void()> LostConnect;
    // The loading bar (LoadPanel.ChangeProgress).
    Hook<void(float startProgress, float maxProgress, const std::string& log, bool isOver)> ChangeProgress;
    // Opens an address in the system browser.
    Hook<void(const std::string& url)> OpenURL;

    // --- the effects overlay ---
    Hook<void(const std::string& text)> ShowTips;
    Hook<void(int type, const std::string& content, const std::string& yuanbao, const std::string& hongbao)>
        ShowImageTips;
    // One balance flight from `from` (nullptr: the overlay's default start) to the counter:
    // kind 1 money, 2 chips, 3 gold.
    Hook<void(int kind, engine::Transform* from, int64_t amount)> FlyBalance;
    // The shop level-up celebration with the new level.
    Hook<void(int level)> PlayLevelUpEffect;

    // --- sound (the script sound manager) ---
    // Refreshes the playing audio after the sound switch of the player data store was written.
    Hook<void()> RefreshAudioPlay;
    Hook<void(std::string_view name)> PlaySfx;
    Hook<void(std::string_view name, bool canPlay)> PlayBacksound;

    // --- the synced state (answered by the simulation for the server clients) ---
    // The "login" list of the "refresh" section of the server configuration.
    Hook<std::vector<int64_t>()> RefreshLoginTimes;
    // The synced state's user id and avatar address; none while no game map exists.
    Hook<std::optional<std::string>()> UserID;
    Hook<std::optional<std::string>()> HeadImgPath;
    // The older account client's player id, which keys the cash-redemption entries of the player
    // data store; none without an account.
    Hook<std::optional<int>()> AccountPlayerID;
    // Sends an analytics event with an empty value.
    Hook<void(const std::string& name)> SendEvent;

    // --- device queries (native bridge and phone) ---
    Hook<std::string()> GetUDID;
    Hook<std::string()> GetPackageName;
    Hook<std::string()> DeviceName;
    Hook<std::string()> OperatingSystem;
    Hook<std::string()> SystemLanguage;
    Hook<std::string()> GetOAID;
    Hook<std::string()> GetIMEI;
    Hook<std::string()> GetMac;
    Hook<std::string()> GetAndroidID;
    // The main camera's view in world units (height, width); 0 without a main camera.
    Hook<float()> MainViewHeight;
    Hook<float()> MainViewWidth;

    // --- the script host ---
    // Registers every script-facing class in a new Lua state.
    Hook<void(lua_State* L)> OpenBindings;
};

}  // namespace sizzle
