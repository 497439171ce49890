// The engine log: one sink per World. Lines can be echoed to stderr, captured for tests, and
// observed by listeners. Everything goes through the switch `enabled` (the game sets it from its
// debug flag at boot).
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

class LogSink {
public:
    void Write(LogLevel level, std::string_view text);
    bool enabled() const { return enabled_; }
    void set_enabled(bool on) { enabled_ = on; }
    void set_echo(bool on) { echo_ = on; }
    void set_capture(bool on) { capture_ = on; }
    // Captured lines (only while capture is on). Copies, so the download thread may keep writing.
    std::vector<std::string> Lines() const;
    std::vector<std::string> Errors() const;
    void ClearCaptured();
    // True when some captured line contains `needle`.
    bool Contains(std::string_view needle) const;
    size_t Count(std::string_view needle) const;
    using Listener = std::function<void(LogLevel, const std::string&)>;
    void AddListener(Listener l);

private:
    mutable std::mutex mu_;
    bool enabled_ = true;
    bool echo_ = false;
    bool capture_ = false;
    std::vector<std::string> lines_;
    std::vector<std::string> errors_;
    std::vector<Listener> listeners_;
};

// Writes to the current World's sink (nothing when no World is current).
void LogInfo(std::string_view text);
void LogWarning(std::string_view text);
void LogError(std::string_view text);

}  // namespace engine

namespace sizzle {
// The game's log gate: lines reach the engine log only while EnableLog is on.
class Debuger {
public:
    static bool EnableLog();
    static void EnableLog(bool on);
    static void Log(std::string_view text);
    static void LogError(std::string_view text);
};
}  // namespace sizzle
