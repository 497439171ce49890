// LoadPanel: the start-up screen. A progress bar with a status line that the boot and the scripts
// move forward; when it is complete the screen turns into the login screen with the
// messaging-app login button and the privacy links, and logs in automatically when a login token
// is stored. Reached through LoadPanel::instance() (set when the panel starts); the static
// operations do nothing before that.
#pragma once
#include <string>

#include "engine/object.h"
#include "engine/routine.h"
#include "engine/ui.h"

namespace sizzle {

class LoadPanel : public engine::Component {
public:
    // The bar fills at this rate per second of game time.
    static constexpr float kFillPerSecond = 0.2f;

    // The current World's panel (nullptr before one has started).
    static LoadPanel* instance();
    // Replaces the current World's panel (nullptr: none), as a script writing `instance` does.
    static void instance(LoadPanel* panel);
    // The running progress routine of the current World.
    static engine::RoutineHandle& progressRoutine();

    engine::Ref<engine::GameObject> loadingPanel;  // the whole loading and login screen
    engine::Ref<engine::GameObject> processPanel;  // the progress bar group
    engine::Ref<engine::Image> progressImg;        // drawn by its fill amount
    engine::Ref<engine::Text> txt_log;             // the status line
    engine::Ref<engine::Button> btn_service;
    engine::Ref<engine::Button> btn_policy;
    engine::Ref<engine::Button> btn_wxlogin;
    float tempProgress = 0;  // the bar's current value

    // Shows `log` and runs the bar from its current value towards `maxProgress` (a lower target
    // moves it back at once); with `isOver` the login screen follows 1 s after the bar arrives.
    // `startProgress` is not used.
    static void ChangeProgress(float startProgress, float maxProgress, const std::string& log, bool isOver);
    // Clears the stored login token, shows `log` and offers the login button again.
    static void LoginFailed(const std::string& log);
    static void CloseLoadPanel();
    // The login screen again (after a lost connection).
    static void LostConnect();
    // Logs in again.
    static void RetryConnect();

    // The login screen; logs in at once when a token is stored.
    void LoadFinish();
    // With a stored token the automatic login through the scripts, otherwise the messaging-app
    // login through the SDK (or a tip when the app is missing).
    void WXLogin();

    SIZZLE_FIELDS(LoadPanel, loadingPanel, processPanel, progressImg, txt_log, btn_service, btn_policy,
                  btn_wxlogin, tempProgress)

protected:
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine Progress(float maxProgress, bool isOver);
    void SetLog(const std::string& log);
    void SetFill(float value);
};

}  // namespace sizzle
