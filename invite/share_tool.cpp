/*
 * Forwards clipboard, permission, gallery and chat app requests to static methods of a Java class
 * through the current World's native bridge. Away from Android the requests do nothing and the
 * permission counts as granted.
 */
#include "invite/share_tool.h"

#include <vector>

#include "base/game_tool.h"
#include "engine/native.h"
#include "engine/world.h"

namespace sizzle {

namespace {
engine::World* AndroidWorld() {
    engine::World* w = engine::World::Current();
    return w && w->platform() == engine::Platform::Android ? w : nullptr;
}

// Puts GameTool::Current() before the caller's arguments, so the Java methods take it as their
// first parameter. Without an Android World the result is an empty value.
engine::native::Value Call(const char* method, std::vector<engine::native::Value> args = {}) {
    engine::World* w = AndroidWorld();
    if (!w) return std::monostate{};
    args.insert(args.begin(), GameTool::Current());
    return w->native().CallStatic(ShareTool::kShareClass, method, args);
}
}  // namespace

void ShareTool::SetClipText(const std::string& text) {
    Call("setClipText", {text});
}

bool ShareTool::IsFilePermission() {
    // Tested first, because Call's empty result would otherwise read as a refusal.
    if (!AndroidWorld()) return true;
    engine::native::Value v = Call("isFilePermission");
    const std::string* s = std::get_if<std::string>(&v);
    return s && *s == "Y";
}

void ShareTool::ScanFile(const std::string& path) {
    Call("scanFile", {path});
}
void ShareTool::OpenQQ() {
    Call("jump2QQ");
}
void ShareTool::OpenWx() {
    Call("jump2Wx");
}

}  // namespace sizzle
