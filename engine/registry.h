// Component types by name, for templates and scenes. Registration fills a process-wide table of
// constant factories (each library registers its types once, before any World loads data).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Component;

class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;
    static void Register(std::string name, Factory f);
    template <class T>
    static void Register(std::string name) {
        Register(std::move(name), [] { return std::unique_ptr<Component>(new T()); });
    }
    // Registers T under `name` unless a type is registered there already (libraries call their
    // registration functions more than once, and a test may have put its own type in place).
    template <class T>
    static void RegisterIfAbsent(const char* name) {
        if (!Has(name)) Register<T>(name);
    }
    static std::unique_ptr<Component> Create(std::string_view name);
    static bool Has(std::string_view name);
    static std::vector<std::string> Names();
};

// Registers the engine's own component types (UI, tile map, audio, animation…). Idempotent.
void RegisterEngineComponents();

}  // namespace engine
