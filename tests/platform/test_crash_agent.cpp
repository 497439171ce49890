// The crash agent's real handlers, exercised in forked children: a fatal signal or an uncaught
// exception writes one report under the data folder and the child still dies of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

#include "engine/files.h"
#include "platform/crash_agent.h"
#include "tests/support/test_world.h"

using platform::FileCrashAgent;
using sizzle::testing::TempDir;

namespace {

// Under AddressSanitizer its own handler runs after ours and ends the child with an exit code.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Outcome {
    int signal = 0;     // the signal the child died of, 0 if it exited
    bool died = false;  // killed by a signal, or (sanitized) exited with a failure
    std::vector<std::string> reports;
    std::string first;
};

// Runs `crash` in a child with an agent on `folder`; gives how the child ended and the reports.
Outcome CrashChild(const std::string& folder, bool install, const std::function<void()>& crash) {
    pid_t pid = fork();
    if (pid == 0) {
        FileCrashAgent agent(folder, install);
        agent.ConfigDebugMode(false);
        agent.InitWithAppId("0a1b2c3d4e");
        agent.EnableExceptionHandler();
        crash();
        _exit(0);
    }
    Outcome o;
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    o.died = WIFSIGNALED(status) || (kSanitized && WIFEXITED(status) && WEXITSTATUS(status) != 0);
    o.reports = engine::ListFiles(folder + "/bugly");
    if (!o.reports.empty()) o.first = engine::ReadFile(folder + "/bugly/" + o.reports[0]).value_or("");
    return o;
}

// An address the compiler cannot see is null, so the store really faults. UBSan's null check is
// off here: it would otherwise end the child itself (halt_on_error) before the signal is raised.
volatile uintptr_t g_nowhere = 0;
__attribute__((no_sanitize("null"))) void Segfault() {
    volatile int* p = reinterpret_cast<volatile int*>(g_nowhere);
    *p = 1;
}

void Uncaught() noexcept(false) {
    throw std::runtime_error("grill on fire");
}

}  // namespace

TEST(CrashAgent, AFatalSignalWritesOneReportAndStillKills) {
    struct Case {
        const char* name;
        std::function<void()> crash;
        int signal;
        const char* line;
    };
    const Case cases[] = {
        {"segv", Segfault, SIGSEGV, "signal: 11 (SIGSEGV)"},
        {"abort", [] { abort(); }, SIGABRT, "signal: 6 (SIGABRT)"},
        {"fpe", [] { raise(SIGFPE); }, SIGFPE, "(SIGFPE)"},
    };
    for (auto& c : cases) {
        TempDir dir;
        Outcome o = CrashChild(dir.path(), true, c.crash);
        EXPECT_TRUE(o.died) << c.name;
        if (!kSanitized) {
            EXPECT_EQ(o.signal, c.signal) << c.name;
        }
        ASSERT_EQ(o.reports.size(), 1u) << c.name;
        EXPECT_EQ(o.reports[0].rfind("crash-", 0), 0u) << o.reports[0];
        EXPECT_NE(o.first.find("app id: 0a1b2c3d4e"), std::string::npos) << o.first;
        EXPECT_NE(o.first.find(c.line), std::string::npos) << o.first;
        EXPECT_NE(o.first.find("backtrace:"), std::string::npos);
    }
}

TEST(CrashAgent, AnUncaughtExceptionIsReportedOnce) {
    TempDir dir;
    Outcome o = CrashChild(dir.path(), true, [] {
        std::function<void()> f = Uncaught;
        [&]() noexcept { f(); }();
    });
    EXPECT_TRUE(o.died);
    if (!kSanitized) {
        EXPECT_EQ(o.signal, SIGABRT);
    }
    ASSERT_EQ(o.reports.size(), 1u) << "the abort that follows is not a second report";
    EXPECT_NE(o.first.find("uncaught exception: grill on fire"), std::string::npos) << o.first;
}

TEST(CrashAgent, WithoutHandlersNothingIsWrittenAndNormalExitsLeaveNoReport) {
    TempDir off, clean;
    Outcome o = CrashChild(off.path(), false, Segfault);
    EXPECT_TRUE(o.died);
    if (!kSanitized) {
        EXPECT_EQ(o.signal, SIGSEGV);
    }
    EXPECT_TRUE(o.reports.empty());
    Outcome fine = CrashChild(clean.path(), true, [] {});
    EXPECT_FALSE(fine.died);
    EXPECT_TRUE(fine.reports.empty());
}
