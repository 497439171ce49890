/*
 * Links game code with simulated Java classes in both directions. A call out runs at once on the
 * caller's thread, and a missing class or a thrown exception becomes a logged error and an empty
 * value. A message coming back is queued under mu_ until the Inbound hook hands the whole queue to
 * the scene's objects.
 */
#include "engine/native.h"

#include <charconv>
#include <exception>

#include "engine/log.h"
#include "engine/world.h"

namespace engine {

namespace native {

Bridge::Bridge(World& w) : world_(w) {
    // The hooks can outlive the bridge, so they hold only a weak pointer; once the bridge is gone,
    // lock() fails and `this` is never touched.
    std::weak_ptr<int> alive = alive_;
    w.AddSystem(
        Stage::Inbound,
        [this, alive] {
            if (alive.lock()) Deliver();
        },
        [this, alive] {
            if (!alive.lock()) return kNeverDue;
            std::lock_guard lock(mu_);
            return inbound_.empty() ? kNeverDue : kDueNow;  // a message waits for the next frame
        });
}

Bridge::~Bridge() = default;

void Bridge::RegisterClass(const std::string& className, std::shared_ptr<JavaClass> cls) {
    // A name has at most one entry: registering it again replaces the class in place and drops the
    // bridge's share of the old one.
    for (auto& [name, existing] : classes_) {
        if (name == className) {
            existing = std::move(cls);
            return;
        }
    }
    classes_.emplace_back(className, std::move(cls));
}

JavaClass* Bridge::FindClass(const std::string& className) const {
    for (auto& [name, cls] : classes_)
        if (name == className) return cls.get();
    return nullptr;
}

Value Bridge::CallStatic(const std::string& className, const std::string& method,
                         const std::vector<Value>& args) {
    // Recorded before the lookup, so calls that find no class or throw are kept too.
    if (recording_) calls_.push_back({className, method, args});
    JavaClass* cls = FindClass(className);
    if (!cls) {
        world_.log().Write(LogLevel::Error, "native: no class " + className + " for the call " + method);
        return std::monostate{};
    }
    try {
        return cls->CallStatic(method, args);
    } catch (const std::exception& e) {
        world_.log().Write(LogLevel::Error, "native: " + className + "." + method + " failed: " + e.what());
    } catch (...) {
        world_.log().Write(LogLevel::Error, "native: " + className + "." + method + " failed");
    }
    return std::monostate{};
}

void Bridge::SendMessage(std::string objectName, std::string method, std::string text) {
    std::lock_guard lock(mu_);
    inbound_.emplace_back(std::move(objectName), std::move(method), std::move(text));
}

void Bridge::Deliver() {
    std::vector<std::tuple<std::string, std::string, std::string>> batch;
    {
        std::lock_guard lock(mu_);
        // The swap empties the queue and lets the lock go before handlers run; a handler that
        // called SendMessage with mu_ still held would deadlock.
        batch.swap(inbound_);
    }
    // Messages sent while these are handled wait for the next frame.
    for (auto& [name, method, text] : batch) {
        GameObject* go = world_.FindObject(name);
        // The text is not logged: it can carry login codes.
        if (!go) {
            world_.log().Write(LogLevel::Error, "native: message " + method + " for object " + name +
                                                    " dropped: no such active object");
            continue;
        }
        // The text arrives inside the std::any as a std::string, so a handler must cast to exactly
        // that type.
        if (!go->SendMessage(method, std::move(text)))
            world_.log().Write(LogLevel::Error,
                               "native: message " + method + " for object " + name + " has no receiver");
    }
}

std::string ToString(const Value& v) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(int i) const { return std::to_string(i); }
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(double d) const {
            char buf[64];
            // Without a precision, to_chars writes the shortest text that reads back as the same
            // double: 0.1 gives "0.1" and 2.0 gives "2". It adds no terminator, so r.ptr marks the
            // end.
            auto r = std::to_chars(buf, buf + sizeof buf, d);
            return std::string(buf, r.ptr);
        }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, v);
}

}  // namespace native

native::Bridge& World::native() {
    return Get<native::Bridge>();
}

}  // namespace engine
