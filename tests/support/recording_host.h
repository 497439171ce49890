// A script host for tests: records every named call and answers HasFunction from a list.
#pragma once
#include <string>
#include <vector>

#include "events/script_host.h"

namespace sizzle::testing {

// Construction installs the object as the current script host, so script calls made by the code
// under test land in Call, which appends them to one list in call order. Count and Last then
// search that list by dotted name.
class RecordingScriptHost : public ScriptHost {
public:
    struct Entry {
        std::string module, function;
        std::vector<ScriptArg> args;
        std::string name() const { return module + "." + function; }
    };
    RecordingScriptHost() { SetScriptHost(this); }
    ~RecordingScriptHost() override {
        // A host created later may have taken the slot, and clearing it regardless would uninstall
        // that one.
        if (CurrentScriptHost() == this) SetScriptHost(nullptr);
    }
    void Call(const std::string& module, const std::string& function,
              const std::vector<ScriptArg>& args) override {
        calls.push_back({module, function, args});
    }
    bool HasFunction(const std::string&, const std::string&) override { return true; }
    size_t Count(const std::string& dotted) const {
        size_t n = 0;
        for (auto& c : calls) n += c.name() == dotted;
        return n;
    }
    // The pointer goes into calls, so a later Call or Clear can invalidate it.
    const Entry* Last(const std::string& dotted) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->name() == dotted) return &*it;
        return nullptr;
    }
    void Clear() { calls.clear(); }
    std::vector<Entry> calls;
};

}  // namespace sizzle::testing
