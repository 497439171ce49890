// CommonMsgBox: the one modal dialog of the native code. A description, an optional title and a
// confirm and a close button whose callbacks can be replaced (they stay set after use). It also
// carries the connection-lost flow: log out, tell the scripts, clean the map, and offer a retry
// (confirm) or quitting (close). Reached through CommonMsgBox::instance() (set when the box is
// created); the static operations do nothing before that.
#pragma once
#include <functional>
#include <string>

#include "engine/object.h"
#include "engine/ui.h"

namespace sizzle {

class CommonMsgBox : public engine::Component {
public:
    static constexpr float kConfirmBlockSeconds = 1.5f;

    // The current World's box (nullptr before one was created).
    static CommonMsgBox* instance();
    // Replaces the current World's box (nullptr: none), as a script writing `instance` does.
    static void instance(CommonMsgBox* box);

    engine::Ref<engine::GameObject> panel_msgbox;  // the dialog
    engine::Ref<engine::Text> txt_title;
    engine::Ref<engine::Text> txt_des;
    engine::Ref<engine::Button> btn_close;
    engine::Ref<engine::Button> btn_confirm;
    std::function<void()> btn_close_callback;
    std::function<void()> btn_confirm_callback;

    // The description, and the title (its object hidden when `title` is empty).
    static void SetContent(const std::string& des, const std::string& title = "");
    static void SetConfirmCallBackAction(std::function<void()> action);
    static void SetCloseCallBackAction(std::function<void()> action);
    static void OpenPanel();
    // The connection-lost flow.
    static void LostConnect();

    void ClosePanel();
    // Close the dialog, then run the button's callback.
    void OnClickConfirm();
    void OnClickClose();

    SIZZLE_FIELDS(CommonMsgBox, panel_msgbox, txt_title, txt_des, btn_close, btn_confirm)

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace sizzle
