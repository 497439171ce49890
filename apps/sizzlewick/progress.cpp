/*
 * Writes the state of a run to stderr, either as a bar that overwrites its own line or as separate
 * lines. The constructor settles the mode once, and barShown_ records whether the cursor still
 * stands at the end of an unfinished bar, which Note and Done must close before other output
 * follows.
 */
#include "apps/sizzlewick/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace sizzle::player {

namespace {
constexpr int kBarWidth = 30;
constexpr auto kRedraw = std::chrono::milliseconds(100);
}  // namespace

Progress::Progress(int mode) {
    switch (mode) {
        case 0:
            mode_ = Mode::None;
            break;
        case 1:
            mode_ = Mode::Bar;
            break;
        case 2:
            mode_ = Mode::Lines;
            break;
        default:
            mode_ = isatty(STDERR_FILENO) ? Mode::Bar : Mode::Lines;
            break;
    }
}

void Progress::Note(const std::string& text) {
    if (mode_ == Mode::None) return;
    if (barShown_) {
        std::fputs("\n", stderr);
        // With the flag cleared, the next Update redraws at once and Done adds no blank line.
        barShown_ = false;
    }
    std::fprintf(stderr, "sizzlewick: %s\n", text.c_str());
}

void Progress::Update(double fraction, const std::string& status) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (mode_ == Mode::Lines) {
        const int tenth = static_cast<int>(fraction * 10);
        // 0.37 gives tenth 3 and prints 30%; further calls stay silent until 0.4. The initial -1
        // lets 0% through.
        if (tenth == lastTenth_) return;
        lastTenth_ = tenth;
        std::fprintf(stderr, "sizzlewick: %3d%% %s\n", tenth * 10, status.c_str());
        return;
    }
    if (mode_ != Mode::Bar) return;
    const auto now = std::chrono::steady_clock::now();
    // A finished run skips the time limit, so the bar cannot stop short of 100%.
    if (barShown_ && now - lastDraw_ < kRedraw && fraction < 1.0) return;
    lastDraw_ = now;
    Draw(fraction, status);
}

void Progress::Draw(double fraction, const std::string& status) {
    const int filled = static_cast<int>(fraction * kBarWidth + 0.5);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '.');
    std::fprintf(stderr, "\r\033[Kplaying [%s] %3d%% %s", bar.c_str(), static_cast<int>(fraction * 100 + 0.5),
                 status.c_str());
    std::fflush(stderr);
    barShown_ = true;
}

void Progress::Done() {
    if (mode_ == Mode::Bar && barShown_) std::fputs("\n", stderr);
    barShown_ = false;
}

}  // namespace sizzle::player
