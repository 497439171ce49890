// The messenger: a string-keyed callback bus for game code, one per World.
//
// A callback is a member function bound to an engine object (a component or game object) and
// takes zero to six parameters. Send calls, in registration order, every callback of the key whose
// parameter count equals the argument count and whose parameter types equal the arguments' exact
// types (an int parameter does not take a long or a float); others are skipped silently. A
// callback that is not bound to an object (a plain function) is kept but never called, and one
// whose object has been destroyed is skipped. Post queues the send on the World's main-thread
// work queue, so it runs at the start of a later frame.
#pragma once
#include <any>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/object.h"

namespace sizzle {

class MessengerCallback {
public:
    virtual ~MessengerCallback() = default;
    // Bound to an object that still exists.
    virtual bool Bound() const = 0;
    // Parameter count and exact types equal the arguments'.
    virtual bool Accepts(const std::vector<std::any>& args) const = 0;
    virtual void Invoke(std::vector<std::any>& args) const = 0;
    virtual bool Same(const MessengerCallback& other) const = 0;
};

namespace detail {

template <class... A>
bool ExactTypes(const std::vector<std::any>& args) {
    if (args.size() != sizeof...(A)) return false;
    size_t i = 0;
    return ((args[i++].type() == typeid(std::decay_t<A>)) && ...);
}

template <class C, class... A>
class MemberCallback final : public MessengerCallback {
public:
    MemberCallback(C* target, void (C::*method)(A...))
        : token_(static_cast<const engine::Object*>(target)->token()), target_(target), method_(method) {}
    bool Bound() const override {
        auto t = token_.lock();
        return t && *t;
    }
    bool Accepts(const std::vector<std::any>& args) const override { return ExactTypes<A...>(args); }
    void Invoke(std::vector<std::any>& args) const override { Call(args, std::index_sequence_for<A...>{}); }
    bool Same(const MessengerCallback& other) const override {
        auto* o = dynamic_cast<const MemberCallback*>(&other);
        return o && o->target_ == target_ && o->method_ == method_;
    }

private:
    template <size_t... I>
    void Call(std::vector<std::any>& args, std::index_sequence<I...>) const {
        (target_->*method_)(*std::any_cast<std::decay_t<A>>(&args[I])...);
    }
    std::weak_ptr<engine::Object*> token_;
    C* target_;
    void (C::*method_)(A...);
};

template <class... A>
class FreeCallback final : public MessengerCallback {
public:
    explicit FreeCallback(void (*fn)(A...)) : fn_(fn) {}
    bool Bound() const override { return false; }
    bool Accepts(const std::vector<std::any>& args) const override { return ExactTypes<A...>(args); }
    void Invoke(std::vector<std::any>&) const override {}
    bool Same(const MessengerCallback& other) const override {
        auto* o = dynamic_cast<const FreeCallback*>(&other);
        return o && o->fn_ == fn_;
    }

private:
    void (*fn_)(A...);
};

}  // namespace detail

class Messenger {
public:
    using Callbacks = std::vector<std::shared_ptr<MessengerCallback>>;

    template <class C, class... A>
    static void Register(const std::string& key, C* target, void (C::*method)(A...)) {
        static_assert(std::is_base_of_v<engine::Object, C>,
                      "messenger callbacks are bound to engine objects");
        static_assert(sizeof...(A) <= 6, "a messenger callback takes at most six arguments");
        if (!target) return;
        RegisterCallback(key, std::make_shared<detail::MemberCallback<C, A...>>(target, method));
    }
    template <class... A>
    static void Register(const std::string& key, void (*fn)(A...)) {
        static_assert(sizeof...(A) <= 6, "a messenger callback takes at most six arguments");
        RegisterCallback(key, std::make_shared<detail::FreeCallback<A...>>(fn));
    }
    template <class C, class... A>
    static void UnRegister(const std::string& key, C* target, void (C::*method)(A...)) {
        if (!target) return;
        UnRegisterCallback(key, detail::MemberCallback<C, A...>(target, method));
    }
    template <class... A>
    static void UnRegister(const std::string& key, void (*fn)(A...)) {
        UnRegisterCallback(key, detail::FreeCallback<A...>(fn));
    }
    static void UnRegister(const std::string& key);
    static void UnRegisterAll();

    template <class... Args>
    static void Send(const std::string& key, Args&&... args) {
        SendArgs(key, std::vector<std::any>{std::any(std::decay_t<Args>(std::forward<Args>(args)))...});
    }
    template <class... Args>
    static void Post(const std::string& key, Args&&... args) {
        PostArgs(key, std::vector<std::any>{std::any(std::decay_t<Args>(std::forward<Args>(args)))...});
    }
    static void SendArgs(const std::string& key, std::vector<std::any> args);
    static void PostArgs(const std::string& key, std::vector<std::any> args);

    // The current World's registrations by key (empty without a World).
    static const std::map<std::string, Callbacks>& events();

private:
    static void RegisterCallback(const std::string& key, std::shared_ptr<MessengerCallback> cb);
    static void UnRegisterCallback(const std::string& key, const MessengerCallback& cb);
};

}  // namespace sizzle
