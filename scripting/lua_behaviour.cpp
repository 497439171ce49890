/*
 * Ties a panel object to the Lua module of the same name and to its button handlers. Lifecycle
 * calls and scene clicks are forwarded by object name, while AddClick keeps one entry per button
 * name in `buttons` and hooks a listener to the button that looks the entry up on each click.
 * Opening and closing move the panel between InitPosition, recorded in Awake, and a spot off
 * screen. OnDestroy releases the handlers before it unloads the bundle and collects garbage.
 */
#include "scripting/lua_behaviour.h"

#include "engine/log.h"
#include "engine/world.h"
#include "events/script_host.h"
#include "scripting/lua_state.h"
#include "scripting/resource_manager.h"

namespace sizzle {

void MovePanelOffScreen(engine::GameObject* go, engine::Vector3 initPosition) {
    // Measured from the creation position, not the current one, so closing twice does not push the
    // panel further. With x at 0 and a 1920 wide screen it lands at 2920.
    go->transform()->position({initPosition.x + static_cast<float>(engine::Screen::width()) + 1000.0f,
                               initPosition.y, initPosition.z});
}

std::string LuaBehaviour::BundleOf(const std::string& objectName) {
    std::string name;
    for (char c : objectName) name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // The search restarts from the beginning after each removal, so a "panel" formed by joining
    // the remains goes too: "papanelnel" becomes "panel" and then "".
    for (size_t at; (at = name.find("panel")) != std::string::npos;) name.erase(at, 5);
    return name + ".vexa3d";
}

void LuaBehaviour::Awake() {
    // Recorded before the script's Awake runs, because that script may already open or close the
    // panel, and both use InitPosition.
    InitPosition = transform()->position();
    Util::CallMethod(gameObject()->name(), "Awake", gameObject());
}

void LuaBehaviour::Start() {
    Util::CallMethod(gameObject()->name(), "Start");
}

double LuaBehaviour::NextUpdateDue() const {
    engine::World* w = world();
    LuaState* state = w ? w->Find<LuaState>() : nullptr;
    if (!state || !state->IsOpen()) return engine::kNeverDue;
    const std::string& name = gameObject()->name();
    double in = 0;
    // A number from NextDueIn decides: 0.5 means half a second from now, zero or less means at
    // once. Only when there is no such number does the presence of Update decide.
    if (state->CallForNumber(name + ".NextDueIn", &in))
        return in > 0 ? w->time().unscaledTime + in : engine::kDueNow;
    return state->HasFunction(name + ".Update") ? engine::kDueNow : engine::kNeverDue;
}

void LuaBehaviour::Update() {
    Util::CallMethod(gameObject()->name(), "Update");
}

void LuaBehaviour::OnClick() {
    Util::CallMethod(gameObject()->name(), "OnClick");
}

void LuaBehaviour::OnClickEvent(engine::GameObject* go) {
    Util::CallMethod(gameObject()->name(), "OnClick", go);
}

void LuaBehaviour::OnDestroy() {
    // Handlers go first, so that whatever only they kept alive can be collected by the GC call
    // below.
    ClearClick();
    const std::string name = gameObject()->name();
    if (ResourceManager* res = ResourceManager::Instance()) res->UnloadAssetBundle(BundleOf(name), false);
    if (LuaState* lua = world()->Find<LuaState>()) lua->GC();
    engine::LogInfo("~" + name + " was destroy!");
}

LuaBehaviour::ClickResult LuaBehaviour::AddClick(engine::GameObject* go, ClickHandler luafunc) {
    if (!go || !luafunc) return ClickResult::Ignored;
    // The name is the key, not the object: a second button that is also called "Close" is reported
    // as a duplicate.
    if (buttons.contains(go->name())) return ClickResult::Duplicate;
    auto* button = go->GetComponent<engine::Button>();
    if (!button) return ClickResult::NoButton;
    Entry e;
    e.fn = std::move(luafunc);
    e.button = button;
    // The listener belongs to the button and may outlive this behaviour or the target, so it holds
    // Refs and checks the behaviour before use.
    engine::Ref<LuaBehaviour> self(this);
    engine::Ref<engine::GameObject> target(go);
    const std::string name = go->name();
    e.listener = button->onClick.AddListener([self, target, name] {
        LuaBehaviour* b = self.get();
        if (!b) return;
        // The entry is looked up at click time by the name it was registered under, so a removed
        // handler is not called.
        auto it = b->buttons.find(name);
        if (it == b->buttons.end()) return;
        ClickHandler fn = it->second.fn;  // the handler may remove itself while it runs
        if (fn) fn(target.get());
    });
    buttons.emplace(name, std::move(e));
    return ClickResult::Added;
}

void LuaBehaviour::Release(Entry& e) {
    // The button may have been destroyed before the panel; then only the handler is left to drop.
    if (engine::Button* b = e.button.get()) b->onClick.RemoveListener(e.listener);
    e.fn = nullptr;
}

void LuaBehaviour::RemoveClick(engine::GameObject* go) {
    if (!go) return;
    // Finds the entry only while the object still has the name it had in AddClick.
    auto it = buttons.find(go->name());
    if (it == buttons.end()) return;
    Release(it->second);
    buttons.erase(it);
}

void LuaBehaviour::ClearClick() {
    for (auto& [name, e] : buttons) Release(e);
    buttons.clear();
}

void LuaBehaviour::CloseUI() {
    MovePanelOffScreen(gameObject(), InitPosition);
    IsOpen = false;
}

void LuaBehaviour::OpenUI() {
    // A panel may have been deactivated as well as moved away, so moving it back alone would not
    // show it.
    if (!gameObject()->activeSelf()) gameObject()->SetActive(true);
    transform()->position(InitPosition);
    IsOpen = true;
}

void BasePanel::Awake() {
    InitPosition = transform()->position();
    SiblingIndex = transform()->GetSiblingIndex();
}

void BasePanel::CloseUI() {
    MovePanelOffScreen(gameObject(), InitPosition);
    IsOpen = false;
}

void BasePanel::OpenUI() {
    transform()->position(InitPosition);
    IsOpen = true;
}

}  // namespace sizzle
