#include "ui/common_msg_box.h"

#include "base/game_tool.h"
#include "engine/world.h"
#include "events/script_host.h"
#include "net/http_api_manager.h"
#include "simulation/map_manager.h"
#include "storage/game_data.h"
#include "ui/load_panel.h"

namespace sizzle {

namespace {
engine::Ref<CommonMsgBox>* Slot() {
    engine::World* w = engine::World::Current();
    return w ? &w->Slot<engine::Ref<CommonMsgBox>>() : nullptr;
}
}  // namespace

CommonMsgBox* CommonMsgBox::instance() {
    auto* slot = Slot();
    return slot ? slot->get() : nullptr;
}

void CommonMsgBox::instance(CommonMsgBox* box) {
    if (auto* slot = Slot()) *slot = box;
}

void CommonMsgBox::Awake() {
    if (auto* slot = Slot()) *slot = this;
    // The listeners hold a Ref and test it on each click, so a click after the box is gone does
    // nothing.
    engine::Ref<CommonMsgBox> self = this;
    if (btn_close)
        btn_close->onClick.AddListener([self] {
            if (self) self->OnClickClose();
        });
    if (btn_confirm)
        btn_confirm->onClick.AddListener([self] {
            if (self) self->OnClickConfirm();
        });
    ClosePanel();
}

void CommonMsgBox::OnDestroy() {
    // Cleared only while the slot still names this box; a newer box that took the slot must stay
    // reachable.
    if (auto* slot = Slot(); slot && slot->get() == this) slot->reset();
}

void CommonMsgBox::SetContent(const std::string& des, const std::string& title) {
    CommonMsgBox* box = instance();
    if (!box) return;
    if (box->txt_des) box->txt_des->text = des;
    if (box->txt_title) {
        box->txt_title->text = title;
        box->txt_title->gameObject()->SetActive(!title.empty());
    }
}

void CommonMsgBox::SetConfirmCallBackAction(std::function<void()> action) {
    if (CommonMsgBox* box = instance()) box->btn_confirm_callback = std::move(action);
}

void CommonMsgBox::SetCloseCallBackAction(std::function<void()> action) {
    if (CommonMsgBox* box = instance()) box->btn_close_callback = std::move(action);
}

void CommonMsgBox::OpenPanel() {
    if (CommonMsgBox* box = instance(); box && box->panel_msgbox) box->panel_msgbox->SetActive(true);
}

void CommonMsgBox::ClosePanel() {
    if (panel_msgbox) panel_msgbox->SetActive(false);
}

void CommonMsgBox::OnClickConfirm() {
    // Hidden before the callback runs, so a callback that opens the dialog again leaves it
    // visible.
    ClosePanel();
    // Copied: the callback may replace itself.
    if (auto cb = btn_confirm_callback) cb();
}

void CommonMsgBox::OnClickClose() {
    ClosePanel();
    if (auto cb = btn_close_callback) cb();
}

void CommonMsgBox::LostConnect() {
    // Logging out, telling the scripts and cleaning the map do not depend on a box, so they happen
    // even when there is no dialog to show.
    if (HttpAPIManager* api = HttpAPIManager::Instance()) api->Logout();
    Util::CallMethod("Game", "LostConnect");
    if (GameMapManager* map = GameMapManager::Instance()) map->CleanGame();
    SetContent("服务器已断开, 请重试!", "服务器已断开");
    SetCloseCallBackAction([] { engine::Application::Quit(); });
    SetConfirmCallBackAction([] {
        // Looked up at click time: the lambda captures nothing, and the box may have been replaced
        // since.
        if (CommonMsgBox* box = instance())
            GameTool::PreventMultipleClicks(box->btn_confirm.get(), kConfirmBlockSeconds);
        LoadPanel::LostConnect();
        // With a stored token the login screen has just started the automatic login itself; a
        // second attempt here would log in twice.
        if (GameData::PlayerAuth().empty()) LoadPanel::RetryConnect();
    });
    OpenPanel();
}

}  // namespace sizzle
