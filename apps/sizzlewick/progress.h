// The progress display of a play session on stderr: a bar redrawn in place on a terminal, plain
// lines (one per tenth of the run) otherwise.
#pragma once
#include <chrono>
#include <string>

namespace sizzle::player {

class Progress {
public:
    enum class Mode { None, Bar, Lines };
    // `mode` -1: a bar when stderr is a terminal, lines otherwise; 0 none; 1 bar; 2 lines.
    explicit Progress(int mode);

    // A step of the start ("booting", "logging in"): its own line.
    void Note(const std::string& text);
    // `fraction` of the play done, with a short status ("41 served, 12 piles").
    void Update(double fraction, const std::string& status);
    // Ends the bar's line.
    void Done();
    Mode mode() const { return mode_; }

private:
    void Draw(double fraction, const std::string& status);

    Mode mode_;
    int lastTenth_ = -1;
    bool barShown_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace sizzle::player
