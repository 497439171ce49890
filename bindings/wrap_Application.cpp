// Application: platform facts and paths (read-only), Quit(). RuntimePlatform names the platforms
// that Application.platform answers.
#include "engine/world.h"
#include "lua/binding.h"

namespace sizzle::bindings {
namespace {

using engine::Application;
using engine::Platform;

// Answers platform questions and storage paths by asking the engine on every read, and lets a
// script quit. Everything hangs on static tables, so no object is ever involved. The platform enum
// is published next to it as RuntimePlatform, which gives scripts named values to compare
// Application.platform with.
int w_platform(lua_State* L) {
    return lua::push(L, Application::platform());
}
int w_isEditor(lua_State* L) {
    return lua::push(L, Application::isEditor());
}
// Derived here from the platform: Android and IOS give true, while Editor and Desktop give false.
// A further mobile platform would have to be added to this test.
int w_isMobilePlatform(lua_State* L) {
    Platform p = Application::platform();
    return lua::push(L, p == Platform::Android || p == Platform::IOS);
}
int w_persistentDataPath(lua_State* L) {
    return lua::push(L, Application::persistentDataPath());
}
int w_temporaryCachePath(lua_State* L) {
    return lua::push(L, Application::temporaryCachePath());
}
int w_streamingAssetsPath(lua_State* L) {
    return lua::push(L, Application::streamingAssetsPath());
}
int w_dataPath(lua_State* L) {
    return lua::push(L, Application::dataPath());
}
int w_Quit(lua_State*) {
    Application::Quit();
    return 0;
}

const lua::Property kStatics[] = {
    {"platform", w_platform, nullptr},
    {"isEditor", w_isEditor, nullptr},
    {"isMobilePlatform", w_isMobilePlatform, nullptr},
    {"persistentDataPath", w_persistentDataPath, nullptr},
    {"temporaryCachePath", w_temporaryCachePath, nullptr},
    {"streamingAssetsPath", w_streamingAssetsPath, nullptr},
    {"dataPath", w_dataPath, nullptr},
};
const lua::Method kFunctions[] = {{"Quit", w_Quit}};

}  // namespace

// The constants are cast from the same enum that w_platform pushes, so renumbering the enum keeps
// both in step. A new enumerator needs its own line here before scripts can name it. Platform::IOS
// goes by the name IPhonePlayer in scripts.
void wrap_Application(lua_State* L) {
    lua::ClassBuilder(L, "RuntimePlatform")
        .Constant("Android", static_cast<double>(Platform::Android))
        .Constant("IPhonePlayer", static_cast<double>(Platform::IOS))
        .Constant("Editor", static_cast<double>(Platform::Editor))
        .Constant("Desktop", static_cast<double>(Platform::Desktop))
        .Register();
    lua::ClassBuilder(L, "Application").StaticProperties(kStatics).Functions(kFunctions).Register();
}

}  // namespace sizzle::bindings
