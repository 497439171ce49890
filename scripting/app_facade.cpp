/*
 * Routes named messages and keeps the table of managers for one World. A message goes first to the
 * command table, where a factory builds a command that runs once and is freed; only a name without
 * a command reaches the views. Views, managers and their host object are held as engine references
 * that can turn empty, so each use tests them first.
 */
#include "scripting/app_facade.h"

#include <algorithm>

#include "engine/world.h"
#include "scripting/app_const.h"
#include "scripting/framework_base.h"

namespace sizzle {

AppFacade::AppFacade(engine::World& world) : world_(world) {
    RegisterCommand<UpgradeCheckCommand>(NotiConst::UpgradeCheck);
    RegisterCommand<StartUpCommand>(NotiConst::StartUp);
}

AppFacade::~AppFacade() = default;

AppFacade* AppFacade::Instance() {
    engine::World* w = engine::World::Current();
    return w ? &w->Get<AppFacade>() : nullptr;
}

void AppFacade::UpgradeCheck() {
    SendMessageCommand(NotiConst::UpgradeCheck);
    // Sending has already taken the command out, so this matters only when something registered
    // the name again during the run.
    RemoveMultiCommand({NotiConst::UpgradeCheck});
}

void AppFacade::StartUp() {
    SendMessageCommand(NotiConst::StartUp);
    RemoveMultiCommand({NotiConst::StartUp});
}

void AppFacade::RegisterCommand(const std::string& name, CommandFactory factory) {
    commands_[name] = std::move(factory);
}

void AppFacade::RemoveCommand(const std::string& name) {
    commands_.erase(name);
}

void AppFacade::RemoveMultiCommand(const std::vector<std::string>& names) {
    for (auto& n : names) RemoveCommand(n);
}

bool AppFacade::HasCommand(const std::string& name) const {
    return commands_.contains(name);
}

void AppFacade::SendMessageCommand(const std::string& name, const std::string& body) {
    const IMessage message{name, body};
    if (auto it = commands_.find(name); it != commands_.end()) {
        // The single-shot commands are removed right after they are sent; taking the factory out
        // first keeps them single-shot also when the command sends itself again while it runs.
        CommandFactory factory = it->second;
        // Other commands keep their factory and can be sent repeatedly. Once a single-shot name is
        // erased, a later message of that name falls through to the views.
        const bool singleShot = name == NotiConst::UpgradeCheck || name == NotiConst::StartUp;
        if (singleShot) commands_.erase(it);
        // An empty factory, or one returning null, still counts as a command: nothing runs and the
        // views aren't told.
        if (auto command = factory ? factory() : nullptr) command->Execute(message);
        return;
    }
    auto it = views_.find(name);
    if (it == views_.end()) return;
    std::vector<engine::Ref<View>> listeners = it->second;  // a view may unregister while called
    // Working on the copy, a view that unregisters during the loop is still called if it is alive,
    // and one that registers waits for the next message.
    for (auto& v : listeners)
        if (View* view = v.get()) view->OnMessage(message);
}

void AppFacade::RegisterViewCommand(View* view, const std::vector<std::string>& names) {
    if (!view) return;
    for (auto& n : names) {
        auto& list = views_[n];
        // Clears out views that are gone, so the list doesn't grow as views come and go; the check
        // below keeps a view from getting one message twice.
        std::erase_if(list, [](const engine::Ref<View>& r) { return !r; });
        if (std::none_of(list.begin(), list.end(),
                         [&](const engine::Ref<View>& r) { return r.get() == view; }))
            list.emplace_back(view);
    }
}

void AppFacade::RemoveViewCommand(View* view, const std::vector<std::string>& names) {
    for (auto& n : names) {
        auto it = views_.find(n);
        if (it == views_.end()) continue;
        std::erase_if(it->second, [&](const engine::Ref<View>& r) { return !r || r.get() == view; });
        if (it->second.empty()) views_.erase(it);
    }
}

engine::GameObject* AppFacade::AppGameManager() {
    if (!host_) {
        // Find and Create take no World, so world_ is made current for them whichever World the
        // caller was in.
        engine::World::Scope scope(world_);
        host_ = engine::GameObject::Find(ManagerName::Game);
        if (!host_) host_ = engine::GameObject::Create(ManagerName::Game);
    }
    return host_.get();
}

engine::Component* AppFacade::GetManager(const std::string& name) const {
    auto it = managers_.find(name);
    return it == managers_.end() ? nullptr : it->second.get();
}

void AppFacade::RemoveManager(const std::string& name) {
    auto it = managers_.find(name);
    if (it == managers_.end()) return;
    // The component may be gone already; its entry is erased either way, which frees the name for
    // AddManager.
    if (engine::Component* c = it->second.get()) engine::Destroy(c);
    managers_.erase(it);
}

// Names come out in the map's sorted order, not the order of adding, and managers already gone are
// skipped.
std::vector<std::string> AppFacade::ManagerNames() const {
    std::vector<std::string> names;
    for (auto& [n, r] : managers_)
        if (r) names.push_back(n);
    return names;
}

}  // namespace sizzle
