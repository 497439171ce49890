// CommonMsgBox: the modal message box. Static: SetContent(des [, title]),
// SetConfirmCallBackAction(fn), SetCloseCallBackAction(fn) (nil: no callback), OpenPanel(),
// LostConnect() and `instance` (read-write). On the instance: ClosePanel(), OnClickConfirm(),
// OnClickClose(), and read-write panel_msgbox, txt_title, txt_des, btn_close, btn_confirm (nil
// clears one). A script callback stays set until replaced, like a native one.
#include <string>

#include "bindings/fields.h"
#include "engine/ui.h"
#include "lua/binding.h"
#include "ui/common_msg_box.h"

namespace sizzle::bindings {
namespace {

// Connects scripts to the message box on two levels: class functions set the text and callbacks
// and open the box, while instance methods close it or act as its buttons. Script functions are
// turned into native callbacks on the way in, so the box handles them like its own. The references
// to its UI parts are properties, so a script can supply or replace them.
CommonMsgBox* Self(lua_State* L) {
    return lua::check<CommonMsgBox*>(L, 1);
}

// Fills in the owning class, so that the table below names just the type and the field; it is
// undefined again after its last use.
#define SIZZLE_REF(T, f) SIZZLE_REF_FIELD(CommonMsgBox, T, f)

// Nil or no argument gives an empty std::function. The two setters pass that on as well, which is
// how a script removes an earlier callback.
std::function<void()> OptAction(lua_State* L, int idx) {
    auto fn = lua::opt<lua::LuaFunction>(L, idx);
    if (!fn) return {};
    return fn.Action<>();
}

// An omitted title is passed on as an empty text.
int w_SetContent(lua_State* L) {
    CommonMsgBox::SetContent(lua::check<std::string>(L, 1), lua::opt<std::string>(L, 2, ""));
    return 0;
}
int w_SetConfirmCallBackAction(lua_State* L) {
    CommonMsgBox::SetConfirmCallBackAction(OptAction(L, 1));
    return 0;
}
int w_SetCloseCallBackAction(lua_State* L) {
    CommonMsgBox::SetCloseCallBackAction(OptAction(L, 1));
    return 0;
}
int w_OpenPanel(lua_State*) {
    CommonMsgBox::OpenPanel();
    return 0;
}
int w_LostConnect(lua_State*) {
    CommonMsgBox::LostConnect();
    return 0;
}
int w_ClosePanel(lua_State* L) {
    Self(L)->ClosePanel();
    return 0;
}
int w_OnClickConfirm(lua_State* L) {
    Self(L)->OnClickConfirm();
    return 0;
}
int w_OnClickClose(lua_State* L) {
    Self(L)->OnClickClose();
    return 0;
}

// These are called with a dot, so their arguments start at 1; the entries of kMethods expect the
// box itself there.
const lua::Method kFunctions[] = {
    {"SetContent", w_SetContent},
    {"SetConfirmCallBackAction", w_SetConfirmCallBackAction},
    {"SetCloseCallBackAction", w_SetCloseCallBackAction},
    {"OpenPanel", w_OpenPanel},
    {"LostConnect", w_LostConnect},
};
const lua::Property kStatics[] = {SIZZLE_INSTANCE(CommonMsgBox)};
const lua::Method kMethods[] = {
    {"ClosePanel", w_ClosePanel}, {"OnClickConfirm", w_OnClickConfirm}, {"OnClickClose", w_OnClickClose}};
const lua::Property kProperties[] = {
    SIZZLE_REF(engine::GameObject, panel_msgbox),
    SIZZLE_REF(engine::Text, txt_title),
    SIZZLE_REF(engine::Text, txt_des),
    SIZZLE_REF(engine::Button, btn_close),
    SIZZLE_REF(engine::Button, btn_confirm),
};

#undef SIZZLE_REF

}  // namespace

void wrap_CommonMsgBox(lua_State* L) {
    lua::Class<CommonMsgBox>(L, "CommonMsgBox")
        .Base("Component")
        .Functions(kFunctions)
        .StaticProperties(kStatics)
        .Methods(kMethods)
        .Properties(kProperties)
        .Register();
}

}  // namespace sizzle::bindings
