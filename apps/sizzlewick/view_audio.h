// The window's sound: what the game plays (the World's AudioLog) heard through SDL audio. Each clip
// sounds as the pack tool's placeholder tone of its name and length (the same bytes the package
// holds for a clip with no recording); a source that starts its clip again replaces what it
// played, one-shots sound over it. A mixer of its own runs on SDL's audio thread.
#pragma once
#include <SDL2/SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class World;
}

namespace sizzle::player {

class WindowSound {
public:
    WindowSound() = default;
    WindowSound(const WindowSound&) = delete;
    WindowSound& operator=(const WindowSound&) = delete;
    ~WindowSound();

    // Opens the default output device. False (and `why`) when there is none: the game runs on
    // silently.
    bool Open(std::string* why);
    bool open() const { return device_ != 0; }

    // Starts what the game began playing since the last call (plays of frames after the last seen).
    void Follow(engine::World& w);

    void muted(bool on);
    bool muted() const { return muted_; }
    // Clips started through the device since it opened (muted ones too).
    int started() const { return started_; }

private:
    struct Voice {
        std::shared_ptr<const std::vector<int16_t>> pcm;
        size_t at = 0;
        bool loop = false;
        float volume = 1;
        std::string source;  // "" for one-shots
    };
    void Start(const std::string& clip, double seconds, bool loop, float volume, const std::string& source);
    std::shared_ptr<const std::vector<int16_t>> Tone(const std::string& clip, double seconds);
    static void Mix(void* self, Uint8* stream, int len);

    SDL_AudioDeviceID device_ = 0;
    bool sdl_ = false;
    bool muted_ = false;
    int started_ = 0;
    int64_t lastFrame_ = -1;
    std::map<std::string, std::shared_ptr<const std::vector<int16_t>>> tones_;
    std::vector<Voice> voices_;  // touched under the device's lock
};

}  // namespace sizzle::player
