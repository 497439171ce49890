// Templates ("prefabs") and scenes as JSON data. A template is a tree of objects with components
// and their fields; references to other objects of the same template are by path. Instantiating
// clones the tree under a parent, resolves the in-template references, then wakes the components.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reflect.h"

namespace engine {

class GameObject;
class Transform;
class World;
struct TemplateData;  // parsed template (owned by the World's TemplateLibrary)

// A field that names a template asset ("restaurant/customer"); resolved through the World's
// template library when first used.
class TemplateRef {
public:
    TemplateRef() = default;
    explicit TemplateRef(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    void name(std::string n) {
        name_ = std::move(n);
        data_.reset();
    }
    bool empty() const { return name_.empty(); }
    const TemplateData* data() const;  // nullptr when no such template is loaded

private:
    std::string name_;
    mutable std::shared_ptr<const TemplateData> data_;
};

// The World's templates by name, loaded from JSON files or text.
class TemplateLibrary {
public:
    explicit TemplateLibrary(World& w);
    ~TemplateLibrary();
    // Parses `json` and stores it under `name`; false and `error` on malformed data.
    bool Add(const std::string& name, std::string_view json, std::string* error = nullptr);
    // Loads every *.json below `folder`, named by relative path without extension.
    int LoadFolder(const std::string& folder, std::string* error = nullptr);
    std::shared_ptr<const TemplateData> Find(std::string_view name) const;
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    std::vector<std::string> Names() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Parses template JSON without storing it; nullptr and `error` on malformed data.
std::shared_ptr<const TemplateData> ParseTemplate(std::string_view json, std::string name = {},
                                                  std::string* error = nullptr);
// The name the template was added under (or its own "name" member).
const std::string& TemplateName(const TemplateData& t);

// Clones a template under `parent` (scene root when nullptr); nullptr if it cannot be built.
// The clone's root is named like the template's root object plus "(Clone)". Every field and
// reference is set before the first Awake/OnEnable of the clone runs.
GameObject* Instantiate(const TemplateRef& t, Transform* parent = nullptr);
GameObject* Instantiate(std::string_view templateName, Transform* parent = nullptr);
GameObject* Instantiate(const TemplateData& t, Transform* parent = nullptr);
// Clones a live object (with its children and component fields) under `parent`. References
// into the original's own tree point into the clone; references to other objects are kept.
// Components are recreated through the ComponentRegistry under their TypeName().
GameObject* Instantiate(GameObject* original, Transform* parent = nullptr);
// Builds a scene (a template whose roots become scene roots) in the current World, beside what
// is already there (World::ClearScene first for a scene change); returns the first root, or
// nullptr (and `error`) when the data is malformed or has no objects.
GameObject* LoadScene(std::string_view json, std::string* error = nullptr);

// Writes an object tree as template JSON (debug dumps, tests).
std::string DumpObject(const GameObject* go);

// Object paths: names from a root down, joined by "/". An object with k earlier siblings of the
// same name is written "Name[k]", so a path names one object even among duplicates.
// Path of `go` below `root` ("" for `root` itself); nullopt when `go` is not in its tree.
std::optional<std::string> PathBelow(const GameObject* root, const GameObject* go);
GameObject* FindBelow(const GameObject* root, std::string_view path);
// Path from the scene root, with a leading "/" ("/Canvas/Panel").
std::string ScenePath(const GameObject* go);
GameObject* FindScenePath(const World& w, std::string_view path);

}  // namespace engine
