/*
 * Writes a report file when a fatal signal arrives or std::terminate runs, then passes the crash
 * on to the earlier handler. EnableExceptionHandler copies the folder and app id into static
 * buffers, and the handlers read only those, not the agent. The app id must therefore be set
 * before enabling; a later change is not seen until the agent is enabled again.
 */
#include "platform/crash_agent.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <exception>

#include "engine/files.h"

namespace platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS};

// Process-wide, as the handlers are: fixed buffers the handler can read without allocating.
char g_folder[2048];
char g_appId[256];
// Indexed by signal number; holds what was in place before Install.
struct sigaction g_previous[NSIG];
bool g_installed = false;
std::terminate_handler g_previousTerminate = nullptr;
char g_altStack[64 * 1024];

void Put(int fd, const char* s) {
    size_t n = strlen(s);
    while (n > 0) {
        // write may take fewer bytes than asked, so the loop sends the rest.
        ssize_t w = write(fd, s, n);
        if (w <= 0) return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

// Decimal text of `v` into `buf` (at least 24 bytes), signal-safe.
const char* Num(long long v, char* buf) {
    char tmp[24];
    int i = 0;
    bool neg = v < 0;
    // Negated as unsigned, because -v would overflow for the smallest long long.
    unsigned long long u =
        neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    // Digits come out lowest first, so 405 is stored as "504" and turned round below. The do loop
    // makes 0 give "0".
    do {
        tmp[i++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    int j = 0;
    if (neg) buf[j++] = '-';
    while (i) buf[j++] = tmp[--i];
    buf[j] = 0;
    return buf;
}

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGBUS:
            return "SIGBUS";
        default:
            return "signal";
    }
}

// One report file: "<folder>/crash-<unix seconds>-<pid>.txt". `sig` 0 = an uncaught exception.
void WriteReport(int sig, const char* what) {
    char path[2200], a[24], b[24];
    // strncat needs a terminated string to append to. The folder takes at most 2047 characters,
    // leaving 152 for the file name.
    path[0] = 0;
    strncat(path, g_folder, sizeof path - 1);
    strncat(path, "/crash-", sizeof path - strlen(path) - 1);
    strncat(path, Num(static_cast<long long>(time(nullptr)), a), sizeof path - strlen(path) - 1);
    strncat(path, "-", sizeof path - strlen(path) - 1);
    strncat(path, Num(static_cast<long long>(getpid()), b), sizeof path - strlen(path) - 1);
    strncat(path, ".txt", sizeof path - strlen(path) - 1);
    // Readable by the owner only. A second report from this process within the same second
    // replaces the first.
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    Put(fd, "Sizzlewick crash report\napp id: ");
    Put(fd, g_appId);
    Put(fd, "\npid: ");
    // `b` still holds the pid text made for the path.
    Put(fd, b);
    if (sig) {
        Put(fd, "\nsignal: ");
        Put(fd, Num(sig, a));
        Put(fd, " (");
        Put(fd, SignalName(sig));
        Put(fd, ")");
    } else {
        Put(fd, "\nuncaught exception: ");
        Put(fd, what ? what : "");
    }
    Put(fd, "\nbacktrace:\n");
    void* frames[64];
    int n = backtrace(frames, 64);
    // Writes straight to the descriptor, whereas backtrace_symbols would allocate.
    backtrace_symbols_fd(frames, n, fd);
    close(fd);
}

void OnSignal(int sig, siginfo_t*, void*) {
    WriteReport(sig, nullptr);
    // Hand the signal on: the earlier handler (or the default action) runs once this returns.
    struct sigaction prev = g_previous[sig];
    // An ignored signal would let the process carry on after the report, so the default action
    // takes its place.
    if (prev.sa_handler == SIG_IGN) prev.sa_handler = SIG_DFL;
    sigaction(sig, &prev, nullptr);
    // The signal is blocked while its own handler runs, so this one stays pending until the
    // return.
    raise(sig);
}

void OnTerminate() {
    const char* what = "unknown";
    std::string text;
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            // Copied, since the exception may be destroyed when `e` goes out of scope, before the
            // report is written.
            text = x.what();
            what = text.c_str();
        } catch (...) {
            what = "an exception of unknown type";
        }
    }
    WriteReport(0, what);
    // The abort that follows is this same crash: no second report.
    sigaction(SIGABRT, &g_previous[SIGABRT], nullptr);
    if (g_previousTerminate) g_previousTerminate();
    // Reached when there is no earlier handler or it returned; a terminate handler must not
    // return.
    std::abort();
}

void Install() {
    // A second pass would save OnSignal as its own predecessor, and the signal would keep coming
    // back to it.
    if (g_installed) return;
    g_installed = true;
    // Load the unwinder now: its first use may allocate, which a handler must not.
    void* warm[4];
    backtrace(warm, 4);
    // A stack of its own, so a stack overflow can still be reported.
    stack_t ss{};
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof g_altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = OnSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) sigaction(sig, &sa, &g_previous[sig]);
    g_previousTerminate = std::set_terminate(OnTerminate);
}

void CopyInto(char* dst, size_t size, const std::string& s) {
    // Cuts long text to leave room for the terminator: 300 bytes into g_appId keep 255.
    size_t n = std::min(size - 1, s.size());
    memcpy(dst, s.data(), n);
    dst[n] = 0;
}

}  // namespace

FileCrashAgent::FileCrashAgent(std::string dataFolder, bool installHandlers)
    : dataFolder_(std::move(dataFolder)), install_(installHandlers) {}

void FileCrashAgent::EnableExceptionHandler() {
    enabled_ = true;
    if (!install_) return;
    // Created now, because WriteReport only opens a file and gives up if the folder is missing.
    engine::EnsureDir(reportFolder());
    CopyInto(g_folder, sizeof g_folder, reportFolder());
    CopyInto(g_appId, sizeof g_appId, appId_);
    Install();
}

}  // namespace platform
