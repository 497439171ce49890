#include "scripting/app_const.h"

#include <filesystem>

#include "base/constants_tool.h"
#include "engine/text.h"
#include "engine/world.h"

namespace sizzle {
namespace {
using engine::Lower;

struct ChangeableConsts {
    std::string userId;
    std::string socketAddress;
    int socketPort = 0;
};

ChangeableConsts* Changeable() {
    engine::World* w = engine::World::Current();
    return w ? &w->Slot<ChangeableConsts>() : nullptr;
}

// Refuses a name that could take a joined path elsewhere: "", "..", "a/b" and "C:" fail, while
// "game" passes.
bool PlainFolderName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0' || c == ':') return false;
    return true;
}

// Adds a slash only when one is missing: "/a" and "/a/" both give "/a/", but an empty path becomes
// "/", the root.
std::string WithSlash(std::string p) {
    if (p.empty() || p.back() != '/') p += '/';
    return p;
}

}  // namespace

std::string AppConst::AppName() {
    return ConstantsTool::AppName();
}
std::string AppConst::AppPrefix() {
    return AppName() + "_";
}
std::string AppConst::WebUrl() {
    return ConstantsTool::WebUrl();
}
std::string AppConst::FrameworkRoot() {
    return engine::Application::dataPath() + "/" + AppName();
}

std::string AppConst::UserId() {
    auto* c = Changeable();
    return c ? c->userId : std::string();
}
void AppConst::UserId(std::string v) {
    if (auto* c = Changeable()) c->userId = std::move(v);
}
std::string AppConst::SocketAddress() {
    auto* c = Changeable();
    return c ? c->socketAddress : std::string();
}
void AppConst::SocketAddress(std::string v) {
    if (auto* c = Changeable()) c->socketAddress = std::move(v);
}
int AppConst::SocketPort() {
    auto* c = Changeable();
    return c ? c->socketPort : 0;
}
void AppConst::SocketPort(int v) {
    if (auto* c = Changeable()) c->socketPort = v;
}

std::string LuaConst::scriptDir() {
    return AppConst::FrameworkRoot() + "/Lua";
}
std::string LuaConst::runtimeDir() {
    return AppConst::FrameworkRoot() + "/Runtime/Lua";
}
std::string LuaConst::downloadedScriptDir() {
    return engine::Application::persistentDataPath() + "/" + osFolder + "/Lua";
}
std::string LuaConst::debuggerDir() {
    return downloadedScriptDir() + "/mobdebug/";
}

std::optional<std::string> AppPaths::DataPath() {
    engine::World* w = engine::World::Current();
    if (!w) return std::nullopt;
    const std::string name = AppConst::AppName();
    if (!PlainFolderName(name)) return std::nullopt;
    if (w->isEditor()) {
        // parent_path drops the last part, so "/p/Assets/StreamingAssets" gives "/p/Assets"; with
        // a trailing slash it would drop only that slash.
        std::filesystem::path parent = std::filesystem::path(w->streamingAssetsPath()).parent_path();
        return WithSlash(parent.string()) + name + "/";
    }
    // Only this branch lower-cases: "Game" ends the path as "game/" here but as "Game/" in the
    // editor.
    return WithSlash(w->persistentDataPath()) + Lower(name) + "/";
}

std::string AppPaths::AppContentPath() {
    engine::World* w = engine::World::Current();
    return w ? WithSlash(w->streamingAssetsPath()) : std::string();
}

bool AppPaths::ContentThroughWeb() {
    engine::World* w = engine::World::Current();
    return w && w->platform() == engine::Platform::Android;
}

}  // namespace sizzle
