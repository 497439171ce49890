/*
 * Passes each line through one on/off switch and out to stderr, the captured lists and the
 * listeners. The free functions and Debuger hold no state: they look up the current World on each
 * call and use its sink, so output follows whichever World is current. The sink's mutex guards its
 * lists and is released before listeners run.
 */
#include "engine/log.h"

#include <cstdio>

#include "engine/world.h"

namespace engine {

void LogSink::Write(LogLevel level, std::string_view text) {
    // Listeners are copied under the lock but called after it, because mu_ is not recursive and a
    // listener may itself log or add a listener. One added meanwhile first sees a later line.
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(mu_);
        if (!enabled_) return;
        if (echo_) {
            const char* tag = level == LogLevel::Error ? "E " : level == LogLevel::Warning ? "W " : "";
            // A string_view need not end in a zero byte, so the length is passed explicitly.
            std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(text.size()), text.data());
        }
        if (capture_) {
            lines_.emplace_back(text);
            if (level == LogLevel::Error) errors_.emplace_back(text);
        }
        listeners = listeners_;
    }
    std::string line(text);
    for (auto& l : listeners) l(level, line);
}

std::vector<std::string> LogSink::Lines() const {
    std::lock_guard lock(mu_);
    return lines_;
}
std::vector<std::string> LogSink::Errors() const {
    std::lock_guard lock(mu_);
    return errors_;
}
void LogSink::ClearCaptured() {
    std::lock_guard lock(mu_);
    lines_.clear();
    errors_.clear();
}
bool LogSink::Contains(std::string_view needle) const {
    return Count(needle) > 0;
}
// Counts lines, not occurrences: "na" in the single line "banana" gives 1. An empty needle matches
// every captured line.
size_t LogSink::Count(std::string_view needle) const {
    std::lock_guard lock(mu_);
    size_t n = 0;
    for (auto& l : lines_)
        if (l.find(needle) != std::string::npos) ++n;
    return n;
}
void LogSink::AddListener(Listener l) {
    std::lock_guard lock(mu_);
    listeners_.push_back(std::move(l));
}

static void Emit(LogLevel level, std::string_view text) {
    if (World* w = World::Current()) w->log().Write(level, text);
}
void LogInfo(std::string_view text) {
    Emit(LogLevel::Info, text);
}
void LogWarning(std::string_view text) {
    Emit(LogLevel::Warning, text);
}
void LogError(std::string_view text) {
    Emit(LogLevel::Error, text);
}

}  // namespace engine

namespace sizzle {
bool Debuger::EnableLog() {
    auto* w = engine::World::Current();
    return w && w->log().enabled();
}
void Debuger::EnableLog(bool on) {
    if (auto* w = engine::World::Current()) w->log().set_enabled(on);
}
void Debuger::Log(std::string_view text) {
    engine::LogInfo(text);
}
void Debuger::LogError(std::string_view text) {
    engine::LogError(text);
}
}  // namespace sizzle
