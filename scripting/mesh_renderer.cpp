/*
 * Keeps one shared shader per name in each World, and builds a renderer's materials once, each
 * with a private shader object or none.
 */
#include "scripting/mesh_renderer.h"

#include "engine/world.h"

namespace sizzle {

std::shared_ptr<Shader> ShaderLibrary::Find(const std::string& name) {
    engine::World* w = engine::World::Current();
    if (!w || name.empty()) return nullptr;
    auto& slot = w->Get<ShaderLibrary>().shaders_[name];
    if (!slot) slot = std::make_shared<Shader>(Shader{name});
    return slot;
}

const std::vector<std::shared_ptr<Material>>& MeshRenderer::sharedMaterials() {
    if (made_) return materials_;
    // Set before the loop, so shader swaps made on these materials survive later calls.
    made_ = true;
    for (const MaterialData& d : materialData)
        materials_.push_back(std::make_shared<Material>(
            Material{d.name, d.shader.empty() ? nullptr : std::make_shared<Shader>(Shader{d.shader})}));
    return materials_;
}

}  // namespace sizzle
