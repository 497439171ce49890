// KPanel.StaticUI.LoadPanel: the loading and login screen. Static: ChangeProgress(start, max, log
// [, isOver]), LoginFailed(log), CloseLoadPanel(), LostConnect(), RetryConnect() and `instance`
// (read-write). On the instance: LoadFinish(), WXLogin(), and read-write loadingPanel,
// processPanel, progressImg, txt_log, btn_service, btn_policy, btn_wxlogin (nil clears one). The
// bar's value and the progress routine are not visible.
#include <string>

#include "bindings/fields.h"
#include "engine/ui.h"
#include "lua/binding.h"
#include "ui/load_panel.h"

namespace sizzle::bindings {
namespace {

LoadPanel* Self(lua_State* L) {
    return lua::check<LoadPanel*>(L, 1);
}

#define SIZZLE_REF(T, f) SIZZLE_REF_FIELD(LoadPanel, T, f)

int w_ChangeProgress(lua_State* L) {
    LoadPanel::ChangeProgress(lua::check<float>(L, 1), lua::check<float>(L, 2), lua::check<std::string>(L, 3),
                              lua::opt<bool>(L, 4, false));
    return 0;
}
int w_LoginFailed(lua_State* L) {
    LoadPanel::LoginFailed(lua::opt<std::string>(L, 1, ""));
    return 0;
}
int w_CloseLoadPanel(lua_State*) {
    LoadPanel::CloseLoadPanel();
    return 0;
}
int w_LostConnect(lua_State*) {
    LoadPanel::LostConnect();
    return 0;
}
int w_RetryConnect(lua_State*) {
    LoadPanel::RetryConnect();
    return 0;
}
int w_LoadFinish(lua_State* L) {
    Self(L)->LoadFinish();
    return 0;
}
int w_WXLogin(lua_State* L) {
    Self(L)->WXLogin();
    return 0;
}

const lua::Method kFunctions[] = {
    {"ChangeProgress", w_ChangeProgress}, {"LoginFailed", w_LoginFailed},
    {"CloseLoadPanel", w_CloseLoadPanel}, {"LostConnect", w_LostConnect},
    {"RetryConnect", w_RetryConnect},
};
const lua::Property kStatics[] = {SIZZLE_INSTANCE(LoadPanel)};
const lua::Method kMethods[] = {{"LoadFinish", w_LoadFinish}, {"WXLogin", w_WXLogin}};
const lua::Property kProperties[] = {
    SIZZLE_REF(engine::GameObject, loadingPanel), SIZZLE_REF(engine::GameObject, processPanel),
    SIZZLE_REF(engine::Image, progressImg),       SIZZLE_REF(engine::Text, txt_log),
    SIZZLE_REF(engine::Button, btn_service),      SIZZLE_REF(engine::Button, btn_policy),
    SIZZLE_REF(engine::Button, btn_wxlogin),
};

#undef SIZZLE_REF

}  // namespace

void wrap_LoadPanel(lua_State* L) {
    lua::Class<LoadPanel>(L, "KPanel.StaticUI.LoadPanel")
        .Base("Component")
        .Functions(kFunctions)
        .StaticProperties(kStatics)
        .Methods(kMethods)
        .Properties(kProperties)
        .Register();
}

}  // namespace sizzle::bindings
