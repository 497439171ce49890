// The crash-reporting agent: once its handler is enabled, a fatal signal (SIGSEGV, SIGABRT,
// SIGFPE, SIGILL, SIGBUS) or an uncaught C++ exception writes a report file under
// "<data folder>/bugly/" — app id, signal or exception text, and a backtrace — before the process
// dies the way it would have without the agent (the earlier handler runs next).
//
// Signal handlers belong to the process, not to a World: the last agent enabled decides the
// report folder and app id. The handler itself only uses async-signal-safe calls.
#pragma once
#include <string>

#include "platform/device.h"

namespace platform {

class FileCrashAgent final : public CrashAgent {
public:
    // `dataFolder`: the World's persistent data folder. `installHandlers` false keeps the agent
    // from touching the process's handlers (it then only records what it was asked).
    FileCrashAgent(std::string dataFolder, bool installHandlers);

    void ConfigDebugMode(bool on) override { debugMode_ = on; }
    void InitWithAppId(const std::string& appId) override { appId_ = appId; }
    void EnableExceptionHandler() override;

    bool debugMode() const { return debugMode_; }
    const std::string& appId() const { return appId_; }
    bool handlerEnabled() const { return enabled_; }
    // The folder reports are written to.
    std::string reportFolder() const { return dataFolder_ + "/bugly"; }

private:
    std::string dataFolder_;
    bool install_;
    bool debugMode_ = true;
    bool enabled_ = false;
    std::string appId_;
};

}  // namespace platform
