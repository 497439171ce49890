/*
 * Keeps one mutex-guarded map from type name to factory, which registration fills and creation,
 * lookup and listing read.
 */
#include "engine/registry.h"

#include <map>
#include <mutex>

#include "engine/object.h"

namespace engine {
namespace {
struct Table {
    std::mutex mu;
    std::map<std::string, ComponentRegistry::Factory, std::less<>> factories;
};
// Built on first use, so registering from another file's static initialiser also works.
Table& table() {
    static Table t;
    return t;
}
}  // namespace

void ComponentRegistry::Register(std::string name, Factory f) {
    auto& t = table();
    std::lock_guard lock(t.mu);
    // A name registered twice keeps the later factory.
    t.factories[std::move(name)] = std::move(f);
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view name) {
    auto& t = table();
    Factory f;
    {
        std::lock_guard lock(t.mu);
        auto it = t.factories.find(name);
        if (it == t.factories.end()) return nullptr;
        // The factory is copied out and run unlocked, because a constructor that used the registry
        // would otherwise deadlock on the mutex.
        f = it->second;
    }
    return f();
}

bool ComponentRegistry::Has(std::string_view name) {
    auto& t = table();
    std::lock_guard lock(t.mu);
    return t.factories.find(name) != t.factories.end();
}

std::vector<std::string> ComponentRegistry::Names() {
    auto& t = table();
    std::lock_guard lock(t.mu);
    std::vector<std::string> r;
    for (auto& [k, v] : t.factories) r.push_back(k);
    return r;
}

}  // namespace engine
