// Audio without a sound device: clips have a name and a length, sources "play" them on the
// unscaled clock (sound keeps going at time scale 0), and the World's AudioLog records every start
// so that tests and bots can see what was heard.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/records.h"
#include "engine/reflect.h"

namespace engine {

class AudioClip {
public:
    static std::shared_ptr<AudioClip> Create(std::string name, float lengthSeconds, int frequency = 44100,
                                             int channels = 2);
    std::string name;
    float length = 0;  // seconds
    int frequency = 44100;
    int channels = 2;
    int samples() const { return static_cast<int>(length * static_cast<float>(frequency)); }
};

// The World's clips by name (what AudioSource.clipName in templates resolves through).
class AudioClipLibrary {
public:
    void Add(std::shared_ptr<AudioClip> clip);  // replaces a clip of the same name
    std::shared_ptr<AudioClip> Find(std::string_view name) const;

private:
    std::vector<std::shared_ptr<AudioClip>> clips_;
};

enum class AudioPlayKind { Play, OneShot, AtPoint };

struct AudioPlayRecord {
    std::string clip;
    AudioPlayKind kind = AudioPlayKind::Play;
    bool loop = false;
    float volume = 1;     // source volume times the one-shot scale
    bool mute = false;    // the source was muted when it started
    bool audible = true;  // not muted, not paused, volume and master volume above 0
    double time = 0;      // unscaled seconds
    int64_t frame = 0;
    std::string source;  // path of the playing object ("" for PlayClipAtPoint)
    Vector3 position;
};

class AudioLog {
public:
    // The most recent kKept plays or more are kept; the counts by clip cover every play.
    static constexpr size_t kKept = 1024;
    struct Counts {
        size_t played = 0;
        size_t audible = 0;
    };
    void Record(AudioPlayRecord r);
    const std::vector<AudioPlayRecord>& plays() const { return plays_; }
    // Starts of `clip` among the kept records.
    size_t Count(std::string_view clip) const;
    // Starts by clip since the log began (or was cleared), the dropped records included.
    const std::map<std::string, Counts, std::less<>>& counts() const { return counts_; }
    const AudioPlayRecord* Last(std::string_view clip = {}) const;
    void Clear() {
        plays_.clear();
        counts_.clear();
    }

private:
    std::vector<AudioPlayRecord> plays_;
    std::map<std::string, Counts, std::less<>> counts_;
};

// Master volume and pause of the World's sound.
class AudioListener : public Component {
public:
    static float volume();
    static void volume(float v);
    static bool pause();
    static void pause(bool on);
    const char* TypeName() const override { return "AudioListener"; }
};

class AudioSource : public Component {
public:
    std::string clipName;
    bool loop = false;
    float volume = 1;
    float pitch = 1;
    bool mute = false;
    bool playOnAwake = true;  // plays its clip whenever it is enabled
    float spatialBlend = 0;

    AudioClip* clip() const;
    std::shared_ptr<AudioClip> clipPtr() const;
    void clip(std::shared_ptr<AudioClip> c);

    // Starts the source's clip from the beginning (nothing without a clip or while disabled).
    void Play();
    // Plays `c` once over whatever the source plays; does not change the source's clip.
    void PlayOneShot(std::shared_ptr<AudioClip> c, float volumeScale = 1);
    void Stop();
    void Pause();
    void UnPause();
    // The clip is still sounding: looping, or its length (over pitch) has not passed yet; one-shots
    // count too.
    bool isPlaying() const;
    // Seconds into the clip.
    float time() const;
    // Plays a clip once at a world position, without a source.
    static void PlayClipAtPoint(std::shared_ptr<AudioClip> c, Vector3 position, float volume = 1);

    SIZZLE_FIELDS(AudioSource, clipName, loop, volume, pitch, mute, playOnAwake, spatialBlend)

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    double Now() const;
    double Length(const AudioClip& c) const;
    void Log(const AudioClip& c, AudioPlayKind kind, float vol);
    mutable std::shared_ptr<AudioClip> clip_;
    mutable std::string resolvedFor_;
    bool playing_ = false;
    bool paused_ = false;
    double startedAt_ = 0;
    double pausedAt_ = 0;
    double oneShotsEnd_ = 0;
};

}  // namespace engine
