/*
 * Takes the start-up screen from a filling bar to the login controls. The current World holds one
 * panel reference and one handle for the bar's routine, and the static operations reach the panel
 * through that reference. Start publishes the panel and begins a first run to 0.1; a later
 * ChangeProgress stops the run in progress and starts another from the value the bar has reached.
 * A run with isOver ends in LoadFinish, which shows the login button and, when a token is stored,
 * goes straight on to WXLogin.
 */
#include "ui/load_panel.h"

#include "base/constants_tool.h"
#include "base/hooks.h"
#include "engine/per_world.h"
#include "engine/world.h"
#include "events/script_host.h"
#include "sdk/native_tool.h"
#include "sdk/zr_utils.h"
#include "storage/game_data.h"
#include "ui/effect_panel.h"

namespace sizzle {

namespace {
struct LoadPanelState {
    engine::Ref<LoadPanel> instance;
    engine::RoutineHandle progressRoutine;
};

// Null when no World is current, so callers test the result before using it.
LoadPanelState* State() {
    engine::World* w = engine::World::Current();
    return w ? &w->Get<LoadPanelState>() : nullptr;
}

void OpenURL(const std::string& url) {
    NativeTool::OpenURL(url);
}
}  // namespace

LoadPanel* LoadPanel::instance() {
    auto* s = State();
    return s ? s->instance.get() : nullptr;
}

void LoadPanel::instance(LoadPanel* panel) {
    if (auto* s = State()) s->instance = panel;
}

engine::RoutineHandle& LoadPanel::progressRoutine() {
    return engine::PerWorld<LoadPanelState>().progressRoutine;
}

void LoadPanel::Start() {
    // Must come before ChangeProgress, which finds the panel through instance() and would
    // otherwise return without starting the bar.
    if (auto* s = State()) s->instance = this;
    tempProgress = 0;
    ChangeProgress(0, 0.1f, "启动游戏", false);
    if (btn_service)
        btn_service->onClick.AddListener([] { OpenURL(ConstantsTool::privacy_service_url_android()); });
    if (btn_policy)
        btn_policy->onClick.AddListener([] { OpenURL(ConstantsTool::privacy_policy_url_android()); });
    if (btn_wxlogin) {
        engine::Ref<LoadPanel> self = this;
        btn_wxlogin->onClick.AddListener([self] {
            if (self) self->WXLogin();
        });
        btn_wxlogin->gameObject()->SetActive(false);
    }
}

void LoadPanel::OnDestroy() {
    auto* s = State();
    // A panel that has already been replaced leaves the state alone, so its destruction does not
    // stop the newer panel's bar.
    if (s && s->instance.get() == this) {
        s->progressRoutine.Stop();
        s->instance.reset();
    }
}

void LoadPanel::SetLog(const std::string& log) {
    if (txt_log) txt_log->text = log;
}

void LoadPanel::SetFill(float value) {
    if (progressImg) progressImg->fillAmount = value;
}

// ---------------------------------------------------------------- progress

void LoadPanel::ChangeProgress(float /*startProgress*/, float maxProgress, const std::string& log,
                               bool isOver) {
    LoadPanel* p = instance();
    if (!p) return;
    engine::RoutineHandle& running = progressRoutine();
    // Two live runs would both add to tempProgress and fill the bar at double speed. A stopped run
    // with isOver does not reach LoadFinish.
    running.Stop();
    p->SetLog(log);
    running = p->StartCoroutine(p->Progress(maxProgress, isOver));
}

engine::Routine LoadPanel::Progress(float maxProgress, bool isOver) {
    // At 0.2 per second, going from 0.1 to 0.5 takes about 2 s.
    while (tempProgress < maxProgress) {
        co_await engine::EndOfFrame();
        tempProgress += engine::Time::deltaTime() * kFillPerSecond;
        SetFill(tempProgress);
    }
    // Cuts off the last frame's overshoot.
    tempProgress = maxProgress;
    SetFill(maxProgress);
    if (isOver) {
        co_await engine::Seconds(1);
        LoadFinish();
    }
}

// ---------------------------------------------------------------- login

void LoadPanel::LoadFinish() {
    if (loadingPanel) loadingPanel->SetActive(true);
    if (processPanel) processPanel->SetActive(false);
    if (btn_wxlogin) {
        btn_wxlogin->gameObject()->SetActive(true);
        btn_wxlogin->interactable = true;
    }
    SetLog("使用微信账号快捷登录");
    if (!GameData::PlayerAuth().empty()) WXLogin();
}

void LoadPanel::WXLogin() {
    if (btn_wxlogin) btn_wxlogin->interactable = false;
    if (GameData::PlayerAuth().empty()) {
        if (ZRUtils::IsWxInstalled())
            ZRUtils::WxLogin();
        else
            EffectPanel::ShowTips("请先安装微信客户端");
        return;
    }
    SetLog("自动登录中");
    if (btn_wxlogin) btn_wxlogin->gameObject()->SetActive(false);
    Util::CallMethod("HttpLogin", "AutoLogin");
}

void LoadPanel::LoginFailed(const std::string& log) {
    // Cleared before the panel check, so the token is dropped even without a panel, and the next
    // WXLogin takes the SDK branch instead of AutoLogin.
    GameData::PlayerAuth("");
    LoadPanel* p = instance();
    if (!p) return;
    p->SetLog(log);
    if (p->btn_wxlogin) {
        p->btn_wxlogin->interactable = true;
        p->btn_wxlogin->gameObject()->SetActive(true);
    }
}

void LoadPanel::CloseLoadPanel() {
    if (LoadPanel* p = instance(); p && p->loadingPanel) p->loadingPanel->SetActive(false);
}

void LoadPanel::LostConnect() {
    // The stored token is kept, so LoadFinish logs in again at once if there is one.
    if (LoadPanel* p = instance()) p->LoadFinish();
}

void LoadPanel::RetryConnect() {
    if (LoadPanel* p = instance()) p->WXLogin();
}

}  // namespace sizzle
