// Templates ("prefabs") and scenes as JSON data. A template is a tree of objects with components
// and their fields; references to other objects of the same template are by path. Instantiating
// clones the tree under a parent, resolves the in-template references, then wakes the components.
#pragma once
#include <memory>
#include <string>
#include <string_view>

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
    void name(std::string n) { name_ = std::move(n); data_.reset(); }
    bool empty() const { return name_.empty(); }
    const TemplateData* data() const;   // nullptr when no such template is loaded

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

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Clones a template under `parent` (scene root when nullptr); nullptr if it cannot be built.
GameObject* Instantiate(const TemplateRef& t, Transform* parent = nullptr);
GameObject* Instantiate(std::string_view templateName, Transform* parent = nullptr);
// Clones a live object (with its children and component fields) under `parent`.
GameObject* Instantiate(GameObject* original, Transform* parent = nullptr);
// Builds a scene (a template whose roots become scene roots); returns the first root.
GameObject* LoadScene(std::string_view json, std::string* error = nullptr);

// Writes an object tree as template JSON (debug dumps, tests).
std::string DumpObject(const GameObject* go);

}  // namespace engine
