// Materials of scene objects and the shaders they draw with, without drawing. A shader is known
// by its name: the World's ShaderLibrary holds the one shader of each name the game uses. A
// material loaded with an object template carries a shader object of its own (the copy its asset
// bundle held); the panel manager re-binds it to the World's shader of the same name.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/json_record.h"
#include "engine/object.h"
#include "engine/reflect.h"

namespace sizzle {

struct Shader {
    std::string name;
};

struct Material {
    std::string name;
    std::shared_ptr<Shader> shader;
};

// The World's shaders by name (a World service: world.Get<ShaderLibrary>()).
class ShaderLibrary {
public:
    // The shader of that name in the current World, made on first use; nullptr for an empty name
    // or without a World.
    static std::shared_ptr<Shader> Find(const std::string& name);

private:
    std::unordered_map<std::string, std::shared_ptr<Shader>> shaders_;
};

// One material as scene data: its name and the name of its shader.
struct MaterialData {
    std::string name;
    std::string shader;
    SIZZLE_RECORD(MaterialData, name, shader)
};

// The materials an object draws with, made from the scene data, each with a shader object of its
// own (as a bundle's copy would be).
class MeshRenderer : public engine::Component {
public:
    std::vector<MaterialData> materialData;

    // The materials, made from materialData on first use (an object that never became active
    // has them too).
    const std::vector<std::shared_ptr<Material>>& sharedMaterials();

    SIZZLE_FIELDS(MeshRenderer, materialData)

private:
    std::vector<std::shared_ptr<Material>> materials_;
    bool made_ = false;
};

}  // namespace sizzle
