// AppFacade: the application facade of the script framework. One per World, made on first use.
// It maps command names to command types and manager names to manager components:
//  - a command is run by making a fresh instance of its registered type and calling Execute;
//    the boot's two commands ("UpgradeCheck", "StartUp") are single-shot: each is taken out of
//    the table when it is sent, so a second UpgradeCheck() or StartUp() does nothing;
//  - a manager is a component on the scene object "GameManager" (found by name the first time
//    it is needed, made when the scene has none) and lives for the run; adding a name that is
//    present returns the present manager and attaches nothing;
//  - a message without a command goes to the views registered for its name.
//
// Making the facade also fills the boot-continuation slot of the server clients (Hooks
// StartUp), so the version check's answer continues the boot through StartUp().
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"

namespace engine {
class World;
}

namespace sizzle {

class AppFacade;
class View;

// One message: its name and its text body ("" when it carries none).
struct IMessage {
    std::string Name;
    std::string Body;
};

// Base of the commands; does nothing.
class ControllerCommand {
public:
    virtual ~ControllerCommand() = default;
    virtual void Execute(const IMessage& message) { (void)message; }
};

// Adds the game server API client as "HttpAPIManager"; its creation sends the version check.
class UpgradeCheckCommand final : public ControllerCommand {
public:
    void Execute(const IMessage& message) override;
};

// Adds the managers in their fixed order (script host, script panels, sound, timer, resources,
// thread, object pool, game manager) after attaching the message view to "GlobalGenerator".
class StartUpCommand final : public ControllerCommand {
public:
    void Execute(const IMessage& message) override;
};

class AppFacade {
public:
    using CommandFactory = std::function<std::unique_ptr<ControllerCommand>()>;

    explicit AppFacade(engine::World& world);
    ~AppFacade();
    AppFacade(const AppFacade&) = delete;
    AppFacade& operator=(const AppFacade&) = delete;

    // The current World's facade (made on first use); nullptr when no World is current.
    static AppFacade* Instance();

    // Sends "UpgradeCheck" with no body and removes that command.
    void UpgradeCheck();
    // Sends "StartUp" and removes that command.
    void StartUp();

    // --- commands ---
    void RegisterCommand(const std::string& name, CommandFactory factory);
    template <class T>
    void RegisterCommand(const std::string& name) {
        RegisterCommand(name, [] { return std::unique_ptr<ControllerCommand>(new T()); });
    }
    void RemoveCommand(const std::string& name);
    void RemoveMultiCommand(const std::vector<std::string>& names);
    bool HasCommand(const std::string& name) const;
    // Runs the command registered under `name`; without one, hands the message to the views
    // registered for that name. Nothing when neither exists.
    void SendMessageCommand(const std::string& name, const std::string& body = {});

    // --- views ---
    void RegisterViewCommand(View* view, const std::vector<std::string>& names);
    void RemoveViewCommand(View* view, const std::vector<std::string>& names);

    // --- managers ---
    // The object the managers live on ("GameManager").
    engine::GameObject* AppGameManager();
    template <class T>
    T* AddManager(const std::string& name) {
        if (engine::Component* present = GetManager(name)) return dynamic_cast<T*>(present);
        engine::GameObject* host = AppGameManager();
        if (!host) return nullptr;
        T* made = host->AddComponent<T>();
        managers_[name] = engine::Ref<engine::Component>(made);
        return made;
    }
    // The manager under `name` (nullptr when absent, gone or of another type).
    template <class T>
    T* GetManager(const std::string& name) const {
        return dynamic_cast<T*>(GetManager(name));
    }
    engine::Component* GetManager(const std::string& name) const;
    void RemoveManager(const std::string& name);
    std::vector<std::string> ManagerNames() const;

private:
    engine::World& world_;
    std::map<std::string, CommandFactory> commands_;
    std::map<std::string, std::vector<engine::Ref<View>>> views_;
    std::map<std::string, engine::Ref<engine::Component>> managers_;
    engine::Ref<engine::GameObject> host_;
};

}  // namespace sizzle
