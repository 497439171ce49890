/*
 * Creates script panels under the main canvas and destroys them by name. Creating is split in two:
 * the request checks the canvas and starts a bundle load, and the load's callback instantiates the
 * template, attaches the behaviour, swaps the shaders and then runs the caller's function.
 * Creating and closing share the cached canvas reference.
 */
#include "scripting/panel_manager.h"

#include "engine/log.h"
#include "engine/template.h"
#include "engine/text.h"
#include "engine/world.h"
#include "scripting/lua_behaviour.h"
#include "scripting/resource_manager.h"

namespace sizzle {
namespace {
using engine::Lower;
}  // namespace

engine::Transform* PanelManager::Parent() {
    if (!parent) {
        if (engine::GameObject* canvas = engine::GameObject::FindWithTag("MainCanvas"))
            parent = canvas->transform();
    }
    return parent.get();
}

// True means only that a canvas was found: the load may still be running, and func is not called
// when the panel already exists or there is no resource manager.
bool PanelManager::CreatePanel(const std::string& name, PanelCallback func, std::string* error) {
    engine::Transform* canvas = Parent();
    if (!canvas) {
        if (error) *error = "PanelManager: no object tagged \"MainCanvas\" to hold panel " + name;
        return false;
    }
    // For example, "Shop" gives the template "ShopPanel" in the bundle "shop.vexa3d".
    const std::string templateName = name + "Panel";
    const std::string abName = Lower(name) + ".vexa3d";
    if (canvas->Find(templateName)) return true;  // the panel exists already
    ResourceManager* res = GetResManager();
    if (!res) {
        engine::LogError("PanelManager: no resource manager to load " + abName);
        return true;
    }
    // The manager may be gone when the load finishes, so the callback goes through a checked Ref
    // instead of a bare this.
    engine::Ref<PanelManager> self(this);
    res->LoadPrefab(abName, templateName, [self, name, templateName, func](const engine::AssetList& objs) {
        if (PanelManager* pm = self.get()) pm->OnPanelLoaded(name, templateName, objs, func);
    });
    return true;
}

void PanelManager::OnPanelLoaded(const std::string& name, const std::string& templateName,
                                 const engine::AssetList& objs, const PanelCallback& func) {
    if (objs.empty() || !objs[0] || !objs[0]->prefab) return;
    engine::Transform* canvas = Parent();
    if (!canvas) return;
    engine::GameObject* go = engine::Instantiate(*objs[0]->prefab, canvas);
    if (!go) return;
    // Named before the behaviour is added, because the Lua module is chosen by object name; the
    // exists check and ClosePanel search for this name too.
    go->name(templateName);
    go->layer(0);  // "Default"
    go->transform()->localScale({1, 1, 1});
    go->transform()->localPosition({0, 0, 0});
    go->AddComponent<LuaBehaviour>();  // the module's "Awake" runs now

    RebindShaders(go);

    if (func) func(go);
    engine::LogWarning("CreatePanel::>> " + name + " " + templateName);
}

void PanelManager::RebindShaders(engine::GameObject* panel) {
    // The lists are emptied for each pass so that only this panel's materials are touched.
    thisMaterial.clear();
    shaders.clear();
    for (MeshRenderer* r : panel->GetComponentsInChildren<MeshRenderer>(true))
        for (const std::shared_ptr<Material>& m : r->sharedMaterials()) {
            if (!m) continue;
            thisMaterial.push_back(m);
            shaders.push_back(m->shader ? m->shader->name : std::string());
        }
    // A material without a shader was recorded as an empty name, for which Find returns nullptr,
    // so it stays without one.
    for (size_t i = 0; i < thisMaterial.size(); ++i)
        thisMaterial[i]->shader = ShaderLibrary::Find(shaders[i]);
}

void PanelManager::ClosePanel(const std::string& name) {
    engine::Transform* canvas = Parent();
    if (!canvas) return;
    if (engine::Transform* panel = canvas->Find(name + "Panel")) engine::Destroy(panel->gameObject());
}

}  // namespace sizzle
