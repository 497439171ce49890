// The native-call bridge: the game calls static methods of "Java classes" by name with int,
// string or object arguments; simulated classes register themselves under their class names.
// Native code answers by SendMessage(objectName, method, text), delivered on the main thread at
// the start of the next frame to the scene object of that name.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace engine {
class World;
namespace native {

// An argument or result of a native call.
using Value = std::variant<std::monostate, int, int64_t, bool, double, std::string>;

class JavaClass {
public:
    virtual ~JavaClass() = default;
    // Calls a static method; returns its result (std::monostate for void).
    virtual Value CallStatic(const std::string& method, const std::vector<Value>& args) = 0;
};

class Bridge {
public:
    // Hooks inbound delivery into `w`'s frame loop (Inbound stage).
    explicit Bridge(World& w);
    ~Bridge();
    void RegisterClass(const std::string& className, std::shared_ptr<JavaClass> cls);
    JavaClass* FindClass(const std::string& className) const;
    // Unknown class or method: logs and returns monostate.
    Value CallStatic(const std::string& className, const std::string& method, const std::vector<Value>& args);
    // Thread-safe: queued, delivered next frame via GameObject::SendMessage(method, std::string).
    void SendMessage(std::string objectName, std::string method, std::string text);
    // The calls made (class, method, args), kept only after a test asks with RecordCalls(true):
    // a long run makes millions of calls, so nothing is kept by default.
    struct Call {
        std::string className, method;
        std::vector<Value> args;
    };
    void RecordCalls(bool on) {
        recording_ = on;
        calls_.clear();
    }
    const std::vector<Call>& calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

private:
    void Deliver();
    World& world_;
    // The frame-loop hook registered by the constructor delivers only while this is alive.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::vector<std::pair<std::string, std::shared_ptr<JavaClass>>> classes_;
    bool recording_ = false;
    std::vector<Call> calls_;
    std::mutex mu_;
    std::vector<std::tuple<std::string, std::string, std::string>> inbound_;
};

std::string ToString(const Value& v);

}  // namespace native
}  // namespace engine
