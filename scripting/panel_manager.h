// PanelManager ("PanelManager"): creates and closes the script panels. A panel `name` is the
// template name + "Panel" from the bundle `name` lower-cased + ".vexa3d", placed under the main
// canvas (the object tagged "MainCanvas") and driven by the Lua module named like the object.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle.h"
#include "scripting/framework_base.h"
#include "scripting/mesh_renderer.h"

namespace sizzle {

class PanelManager final : public Manager {
public:
    using PanelCallback = std::function<void(engine::GameObject*)>;

    const char* TypeName() const override { return "PanelManager"; }

    // The main canvas, looked up again on each use while the scene has none.
    engine::Transform* Parent();

    // Loads and places the panel, attaches its script behaviour (its module's "Awake" runs
    // then) and calls `func` with the panel object. Nothing when the canvas already has the
    // panel, or the bundle or template cannot be loaded. False (with `error`) when there is no
    // main canvas: nothing is created.
    bool CreatePanel(const std::string& name, PanelCallback func = {}, std::string* error = nullptr);
    // Destroys the canvas child name + "Panel", if there is one.
    void ClosePanel(const std::string& name);

    // The materials of every mesh renderer under the last panel made and their shader names,
    // index for index: the last shader re-binding pass.
    std::vector<std::shared_ptr<Material>> thisMaterial;
    std::vector<std::string> shaders;

private:
    // Collects the materials under the new panel with their shader names, then gives each the
    // World's shader of that name.
    void RebindShaders(engine::GameObject* panel);
    void OnPanelLoaded(const std::string& name, const std::string& templateName,
                       const engine::AssetList& objs, const PanelCallback& func);
    engine::Ref<engine::Transform> parent;
};

}  // namespace sizzle
