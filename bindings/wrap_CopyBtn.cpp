// CopyBtn: the scripts' utility object (clipboard, web links, copies, picture download, the
// day-count panel, saved integers). Static functions; `theLoadingPanel` read-write on an
// instance, `CopyBtn.instance` the World's latest one.
//
// SetBundleInfo takes no table from scripts (they hold no native bundle table): it points the
// widget at the resource manager's live table again, whatever it is given.
#include "bindings/fields.h"
#include "engine/ui.h"
#include "scripting/resource_manager.h"
#include "ui/copy_btn.h"

namespace sizzle::bindings {
namespace {

using engine::GameObject;

CopyBtn* Self(lua_State* L) {
    return lua::check<CopyBtn*>(L, 1);
}

std::function<void()> OptAction(lua_State* L, int idx) {
    auto fn = lua::opt<lua::LuaFunction>(L, idx);
    if (!fn) return {};
    return [fn] { fn.Call(); };
}

// A parent given as a transform or as its object; nil for the scene root.
engine::Transform* OptParent(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return nullptr;
    if (lua::is<GameObject>(L, idx)) return lua::check<GameObject*>(L, idx)->transform();
    return lua::opt<engine::Transform*>(L, idx, nullptr);
}

// An array of images (a single image counts as one); dead handles are skipped.
std::vector<engine::Image*> CheckImages(lua_State* L, int idx) {
    std::vector<engine::Image*> images;
    if (lua::is<engine::Image>(L, idx)) {
        images.push_back(lua::check<engine::Image*>(L, idx));
        return images;
    }
    luaL_checktype(L, idx, LUA_TTABLE);
    const int n = static_cast<int>(lua_objlen(L, idx));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, idx, i);
        if (auto* image = lua::opt<engine::Image*>(L, -1, nullptr)) images.push_back(image);
        lua_pop(L, 1);
    }
    return images;
}

int w_SetBundleInfo(lua_State*) {
    if (ResourceManager* rm = ResourceManager::Instance()) CopyBtn::SetBundleInfo(rm->m_LoadedAssetBundles);
    return 0;
}
int w_SetShader(lua_State* L) {
    CopyBtn::SetShader(lua::opt<GameObject*>(L, 1, nullptr), lua::opt<std::string>(L, 2, ""));
    return 0;
}
int w_CopySomething(lua_State* L) {
    CopyBtn::CopySomething(lua::check<std::string>(L, 1));
    return 0;
}
int w_OpenWeb(lua_State* L) {
    CopyBtn::OpenWeb(lua::check<std::string>(L, 1));
    return 0;
}
int w_Generate(lua_State* L) {
    GameObject* original = lua::check<GameObject*>(L, 1);
    return lua::push(L, CopyBtn::Generate(original, OptParent(L, 2)));
}
int w_ChangeSprite(lua_State* L) {
    const std::string path = lua::check<std::string>(L, 1);
    CopyBtn::ChangeSprite(path, CheckImages(L, 2));
    return 0;
}
int w_SetCountDay(lua_State* L) {
    auto action = OptAction(L, 1);
    const int dayNum = lua::check<int>(L, 2);
    GameObject* panel = lua::opt<GameObject*>(L, 3, nullptr);
    GameObject* vfx = lua::opt<GameObject*>(L, 4, nullptr);
    return lua::push(L, CopyBtn::SetCountDay(std::move(action), dayNum, panel, vfx));
}
int w_SaveSystemHasKey(lua_State* L) {
    return lua::push(L, CopyBtn::SaveSystemHasKey(lua::check<std::string>(L, 1)));
}
int w_SaveSystemSaveKey(lua_State* L) {
    const std::string key = lua::check<std::string>(L, 1);
    CopyBtn::SaveSystemSaveKey(key, lua::check<int>(L, 2));
    return 0;
}
int w_SaveSystemReadKey(lua_State* L) {
    return lua::push(L, CopyBtn::SaveSystemReadKey(lua::check<std::string>(L, 1)));
}
int w_TestAction(lua_State* L) {
    CopyBtn::TestAction(OptAction(L, 1));
    return 0;
}

int w_get_theLoadingPanel(lua_State* L) {
    return lua::push(L, Self(L)->theLoadingPanel);
}
int w_set_theLoadingPanel(lua_State* L) {
    Self(L)->theLoadingPanel = lua::opt<GameObject*>(L, 2, nullptr);
    return 0;
}
int w_get_instance(lua_State* L) {
    return lua::push(L, CopyBtn::instance());
}

const lua::Method kFunctions[] = {
    {"SetBundleInfo", w_SetBundleInfo},
    {"SetShader", w_SetShader},
    {"CopySomething", w_CopySomething},
    {"OpenWeb", w_OpenWeb},
    {"Generate", w_Generate},
    {"ChangeSprite", w_ChangeSprite},
    {"SetCountDay", w_SetCountDay},
    {"SaveSystemHasKey", w_SaveSystemHasKey},
    {"SaveSystemSaveKey", w_SaveSystemSaveKey},
    {"SaveSystemReadKey", w_SaveSystemReadKey},
    {"TestAction", w_TestAction},
};
const lua::Property kProperties[] = {{"theLoadingPanel", w_get_theLoadingPanel, w_set_theLoadingPanel}};
const lua::Property kStatics[] = {{"instance", w_get_instance, nullptr}};

}  // namespace

void wrap_CopyBtn(lua_State* L) {
    lua::Class<CopyBtn>(L, "CopyBtn")
        .Base("Component")
        .Functions(kFunctions)
        .Properties(kProperties)
        .StaticProperties(kStatics)
        .Register();
}

}  // namespace sizzle::bindings
