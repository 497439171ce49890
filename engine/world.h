// engine::World: one running game client. Owns the scene, time, random numbers, services
// (the instance of each manager), timers, routines, the log sink and the platform edges.
// World::Current() is the world of this thread (set by World::Scope); there is no process-wide
// mutable state outside a World.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/log.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/random.h"
#include "engine/routine.h"
#include "engine/time_due.h"

namespace engine {

class PrefStore;
class Vault;
class WebClient;
namespace native {
class Bridge;
}

enum class Platform { Android, IOS, Editor, Desktop };

struct WorldOptions {
    uint64_t seed = 1;
    bool virtualClock = true;  // headless: time moves only by Step(dt)
    // Device files live under dataRoot ("persistent", "cache"); empty = in-memory preferences and a
    // private temporary folder.
    std::string dataRoot;
    // The installed package's content folder (what the game reads as its streaming assets).
    std::string packageDir;
    Platform platform = Platform::Android;
    bool isEditor = false;
    int screenWidth = 1080;
    int screenHeight = 1920;
    // Unix seconds the wall clock starts at in a virtual-clock world (0 = the real time now).
    double startUnixTime = 0;
    std::string timeZone = "Asia/Shanghai";
    bool echoLog = false;
    bool captureLog = false;
};

struct TimeState {
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    double time = 0;  // scaled seconds since start
    double unscaledTime = 0;
    double realtimeSinceStartup = 0;
    int64_t frameCount = 0;
    // The frames of the last Step: 1, or how many frames of stepDeltaTime a longer frame stood
    // for (StepFrames). A float that counts by the frame time takes stepDeltaTime that many times
    // to land where the frames one by one would have.
    int64_t stepFrames = 1;
    float stepDeltaTime = 0;
};

// The game clock stood still through the last frame and stands still now: per-frame work that
// follows only the game clock has had its frame at the stopped clock, and more frames before the
// clock runs again bring it nothing (what its NextUpdateDue can answer on).
inline bool GameClockHeld(const TimeState& t) {
    return t.timeScale == 0 && t.deltaTime == 0;
}

// Static accessors of the current World's time, in the engine's usual vocabulary.
struct Time {
    static float deltaTime();
    static float unscaledDeltaTime();
    static float timeScale();
    static void timeScale(float s);
    static float time();
    static float unscaledTime();
    static float realtimeSinceStartup();
    static int frameCount();
};

struct PointerState {
    bool down = false;  // pressed this frame
    bool held = false;
    bool up = false;  // released this frame
    Vector2 position;
};

struct Input {
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);
    static Vector2 mousePosition();
};

struct Screen {
    static int width();
    static int height();
};

struct Application {
    static Platform platform();
    static bool isEditor();
    static std::string persistentDataPath();
    static std::string temporaryCachePath();
    static std::string streamingAssetsPath();
    static std::string dataPath();
    static void Quit();
};

// Cancellable handle of a delayed call or repeating timer.
struct TimerEntry;
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::weak_ptr<TimerEntry> e) : e_(std::move(e)) {}
    void Cancel();
    bool active() const;

private:
    std::weak_ptr<TimerEntry> e_;
};

enum class Clock { Scaled, Real };

enum class Stage { Inbound, Tweens, EndOfFrame };

namespace detail {
// A fixed slot per service type, handed out on first use (the same for every World of the process).
size_t NextServiceIndex();
template <class T>
size_t ServiceIndexOf() {
    static const size_t index = NextServiceIndex();
    return index;
}
}  // namespace detail

class World {
public:
    explicit World(WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World* Current();
    // Makes `w` the current World of this thread for the scope's lifetime.
    class Scope {
    public:
        explicit Scope(World& w);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        World* prev_;
    };

    // --- frames ---
    // Runs exactly one frame. On a virtual clock `dt` is the frame time; on a real clock dt < 0
    // measures the time since the last frame.
    void Step(float dt = -1);
    // Steps the virtual clock for `seconds` at `fps` frames per second (stops early on Quit).
    void RunFor(double seconds, int fps = 60);
    // Steps frames until pred() holds or `seconds` of frame time have passed; true when it held.
    bool RunUntil(const std::function<bool()>& pred, double seconds, int fps = 60);
    // The earliest device time (time().unscaledTime) at which a frame may change something, as
    // far as the World's sources tell (engine/time_due.h): queued work, input, Starts and
    // destruction pending, the per-frame callbacks of the listed components, the engine systems,
    // timers and routine waits. A time not after now (kDueNow) means the next frame. `why`, when
    // given, names the source that answered first with that time.
    double NextDueTime(std::string* why = nullptr);
    // Runs one longer frame in place of `frames` frames of `dt` on a virtual clock: the clocks
    // land where those frames would have taken them, deltaTime and unscaledDeltaTime are the
    // whole step, time().stepFrames says how many frames it stands for. frames < 1 runs nothing.
    void StepFrames(int64_t frames, float dt);
    const TimeState& time() const { return time_; }
    TimeState& time() { return time_; }
    bool quitRequested() const { return quit_; }
    void RequestQuit() { quit_ = true; }
    const WorldOptions& options() const { return options_; }

    // Unix seconds on the world's wall clock (virtual time moves it too).
    double WallClock() const;
    const std::string& timeZone() const { return options_.timeZone; }
    void SetTimeZone(std::string tz) { options_.timeZone = std::move(tz); }

    Random& random() { return random_; }
    LogSink& log() { return log_; }

    // --- facts ---
    Platform platform() const { return options_.platform; }
    void SetPlatform(Platform p) { options_.platform = p; }
    bool isEditor() const { return options_.isEditor; }
    const std::string& persistentDataPath() const { return persistentPath_; }
    const std::string& temporaryCachePath() const { return cachePath_; }
    const std::string& streamingAssetsPath() const { return options_.packageDir; }
    int screenWidth() const { return options_.screenWidth; }
    int screenHeight() const { return options_.screenHeight; }
    void SetScreenSize(int w, int h) {
        options_.screenWidth = w;
        options_.screenHeight = h;
    }

    // --- input (applied at the input stage of the next frame) ---
    void PointerDown(Vector2 pos);
    void PointerUp(Vector2 pos);
    const PointerState& pointer() const { return pointer_; }

    // --- main-thread work queue (thread-safe), drained at the start of each frame ---
    void Post(std::function<void()> fn);

    // --- services: one instance of each type per World ---
    template <class T>
    T& Get() {
        const size_t i = detail::ServiceIndexOf<T>();
        if (i < services_.size() && services_[i].ptr) return *static_cast<T*>(services_[i].ptr);
        T* p;
        if constexpr (std::is_constructible_v<T, World&>)
            p = new T(*this);
        else
            p = new T();
        AddService(i, p, [](void* q) { delete static_cast<T*>(q); });
        return *p;
    }
    template <class T>
    T* Find() const {
        const size_t i = detail::ServiceIndexOf<T>();
        return i < services_.size() ? static_cast<T*>(services_[i].ptr) : nullptr;
    }
    template <class T>
    T& Set(std::unique_ptr<T> s) {
        Remove<T>();
        T* p = s.release();
        AddService(detail::ServiceIndexOf<T>(), p, [](void* q) { delete static_cast<T*>(q); });
        return *p;
    }
    template <class T>
    void Remove() {
        RemoveService(detail::ServiceIndexOf<T>());
    }
    // A plain per-World value slot (e.g. "the instance" pointer of a singleton type).
    template <class T>
    T& Slot() {
        return Get<SlotBox<T>>().value;
    }

    // Frame-loop hooks for engine systems (tweens, native inbound messages, …). `due` answers
    // when the system next has work (NextDueTime); without one it has work every frame.
    void AddSystem(Stage stage, std::function<void()> fn, std::function<double()> due = {});

    // --- platform edges (defined beside their implementations) ---
    PrefStore& prefs();
    Vault& vault();
    WebClient& web();
    native::Bridge& native();

    // --- timers and routines ---
    TimerHandle Delay(double seconds, std::function<void()> fn, Clock clock = Clock::Scaled);
    TimerHandle Repeat(double interval, std::function<void()> fn, Clock clock = Clock::Scaled,
                       double firstDelay = -1);
    RoutineHandle StartRoutine(Routine r, Component* host = nullptr);
    void StopRoutinesOf(Component* host);
    size_t RunningRoutines() const;

    // --- scene ---
    const std::vector<GameObject*>& roots() const { return roots_; }
    size_t ObjectCount() const { return objects_.size(); }
    // Destroys every root that is not persistent (a scene load).
    void ClearScene();
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (auto& o : objects_) {
            if (o->destroying() || (!includeInactive && !o->activeInHierarchy())) continue;
            if (auto* c = o->GetComponent<T>()) return c;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> r;
        for (auto& o : objects_) {
            if (o->destroying() || (!includeInactive && !o->activeInHierarchy())) continue;
            for (auto* c : o->GetComponents<T>()) r.push_back(c);
        }
        return r;
    }
    GameObject* FindObject(std::string_view nameOrPath) const;
    // While a load batch is open, new components are not woken; EndLoad wakes the subtree.
    void BeginLoad() { ++loadDepth_; }
    void EndLoad(GameObject* root);
    bool loading() const { return loadDepth_ > 0; }

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;
    friend void Destroy(Object*, float);
    friend void DontDestroyOnLoad(GameObject*);
    template <class T>
    struct SlotBox {
        T value{};
    };
    struct ServiceEntry {
        void* ptr = nullptr;
        void (*del)(void*) = nullptr;
        uint64_t order = 0;
    };
    void AddService(size_t index, void* p, void (*del)(void*));
    void RemoveService(size_t index);

    // The components that get one per-frame callback: started, enabled and active, not being
    // destroyed, whose class overrides it; in creation order.
    struct CallList {
        std::vector<Component*> items;
        uint64_t version = 0;  // changes with every insertion and removal
    };
    void Enlist(Component* c);
    void Unlist(Component* c);
    static void Insert(CallList& list, Component* c);
    static void Erase(CallList& list, Component* c);
    void RunCallList(CallList& list, bool late);

    GameObject* NewObject(std::string name, Transform* parent, bool rect);
    void RegisterComponent(Component* c);
    void WakeSubtree(GameObject* go);
    void ActivateComponent(Component* c);
    void DeactivateComponent(Component* c);
    void MarkDestroy(Object* o);
    void RunDestroy();
    void RunStarts();
    void RunTimers(Clock clock);
    void RunRoutines(WaitPhase phase);
    void RunSystems(Stage stage);
    // The stages of one frame, the clocks already moved.
    void RunFrame();
    void RootChanged(GameObject* go, bool isRoot);

    WorldOptions options_;
    TimeState time_;
    Random random_;
    LogSink log_;
    bool quit_ = false;
    double wallStart_ = 0;
    std::chrono::steady_clock::time_point realStart_, lastReal_;
    std::string persistentPath_, cachePath_, ownedTempDir_;

    PointerState pointer_;
    std::vector<std::pair<bool, Vector2>> pendingPointer_;

    std::mutex postMu_;
    std::vector<std::function<void()>> posted_;

    std::vector<ServiceEntry> services_;  // by detail::ServiceIndexOf
    uint64_t serviceOrder_ = 0;
    std::map<Stage, std::vector<std::function<void()>>> systems_;
    std::vector<std::function<double()>> systemDues_;  // one per system; empty: every frame

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    uint64_t nextSeq_ = 0;
    CallList updates_, lateUpdates_;
    std::vector<Component*> pendingStart_;  // enabled since their last chance to start, in that order
    std::vector<Component*> starting_;      // the queue being started this frame
    std::vector<Object*> destroyQueue_;
    int loadDepth_ = 0;

    std::vector<std::shared_ptr<TimerEntry>> timers_;
    std::vector<std::shared_ptr<RoutineTask>> tasks_;
};

}  // namespace engine
