// LuaBehaviour: the script behaviour of a script panel. The panel's Lua module is the global
// named like the panel object ("TikoMainPanel"); the behaviour calls its "Awake"(panel) when it
// is attached, "Start"() before the first frame, "Update"() every frame and "OnClick" when a
// scene binds OnClick/OnClickEvent. It holds the panel's button handlers and shows and hides
// the panel by moving it off screen and back.
//
// When it is destroyed it drops every handler, unloads the panel's bundle once (the object name
// lower-cased with every "panel" removed, plus ".vexa3d"), frees memory and logs
// "~" + name + " was destroy!".
#pragma once
#include <functional>
#include <map>
#include <string>

#include "engine/math.h"
#include "engine/ui.h"
#include "scripting/framework_base.h"

namespace sizzle {

// Moves a panel off screen to the right of its creation position and back (LuaBehaviour and
// BasePanel alike).
void MovePanelOffScreen(engine::GameObject* go, engine::Vector3 initPosition);

class LuaBehaviour final : public View {
public:
    using ClickHandler = std::function<void(engine::GameObject*)>;
    enum class ClickResult { Added, Ignored, NoButton, Duplicate };

    const char* TypeName() const override { return "LuaBehaviour"; }

    // Registers `luafunc` under the name of `go` and makes a click on go's button call it with
    // `go`. Ignored when either is missing; NoButton and Duplicate (name already registered)
    // add nothing and are errors for the calling script.
    ClickResult AddClick(engine::GameObject* go, ClickHandler luafunc);
    void RemoveClick(engine::GameObject* go);
    void ClearClick();
    bool HasClick(const std::string& name) const { return buttons.contains(name); }
    size_t ClickCount() const { return buttons.size(); }

    void OnClick();
    void OnClickEvent(engine::GameObject* go);

    void OpenUI();
    void CloseUI();
    bool IsOpen = false;
    engine::Vector3 InitPosition;

    // The bundle a panel object's behaviour unloads: "TikoMainPanel" -> "tikomain.vexa3d".
    static std::string BundleOf(const std::string& objectName);

    // The panel module's own answer (<name>.NextDueIn: real seconds until its Update has work);
    // every frame when it gives none and has an Update, never without an Update.
    double NextUpdateDue() const override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct Entry {
        ClickHandler fn;
        engine::Ref<engine::Button> button;
        int listener = 0;
    };
    void Release(Entry& e);
    std::map<std::string, Entry> buttons;
};

// A light panel component placed on templates: the same show and hide moves without a script.
class BasePanel final : public engine::Component {
public:
    bool IsOpen = false;
    engine::Vector3 InitPosition;
    int SiblingIndex = 0;

    void OpenUI();
    void CloseUI();
    SIZZLE_FIELDS(BasePanel, IsOpen)

protected:
    void Awake() override;
};

}  // namespace sizzle
