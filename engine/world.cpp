/*
 * Runs one World: its clocks, frame phases, timers, routines, scene objects and services. Step and
 * StepFrames advance the clocks and then call RunFrame, which runs the phases in a fixed order. A
 * component passes from RegisterComponent through ActivateComponent to the start queue, and
 * RunStarts then puts it in the call lists that RunCallList walks. Destruction has two steps:
 * MarkDestroy flags and queues, and RunDestroy later calls the callbacks and frees. The static
 * accessors at the end read the World that a Scope has made current on the calling thread. Posted
 * work is guarded by a mutex; the scene, timer and routine lists have no lock.
 */
#include "engine/world.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unordered_set>

#include "engine/routine_task.h"

namespace fs = std::filesystem;

namespace engine {

// The World's list owns the entry and a TimerHandle only observes it, so dropping a handle does
// not stop its timer. `due` is a reading of the entry's own clock.
struct TimerEntry {
    double due = 0;
    double interval = 0;  // > 0: repeating
    Clock clock = Clock::Scaled;
    std::function<void()> fn;
    // Also set on a one-shot timer just before it fires, so the sweep in RunTimers has a single
    // condition to test.
    bool cancelled = false;
};

// Only flags the entry, which makes it legal from inside the timer's own callback: the function
// being run is not destroyed under itself.
void TimerHandle::Cancel() {
    if (auto e = e_.lock()) e->cancelled = true;
}
// Already false inside a one-shot's callback; a repeating timer stays active there unless it is
// cancelled.
bool TimerHandle::active() const {
    auto e = e_.lock();
    return e && !e->cancelled;
}

namespace {
// One value per thread, so Worlds stepped on different threads do not disturb each other's
// accessors.
thread_local World* tCurrent = nullptr;
// Shared by the whole process, so an index handed out here is not given twice, whichever thread
// asks.
std::atomic<size_t> gServiceTypes{0};
}  // namespace

size_t detail::NextServiceIndex() {
    return gServiceTypes.fetch_add(1);
}

World* World::Current() {
    return tCurrent;
}
// Scopes nest: each one remembers the World it replaced and puts it back, so one World can be
// stepped from inside another's callback.
World::Scope::Scope(World& w) : prev_(tCurrent) {
    tCurrent = &w;
}
World::Scope::~Scope() {
    tCurrent = prev_;
}

World::World(WorldOptions options) : options_(std::move(options)), random_(options_.seed) {
    Scope scope(*this);
    log_.set_echo(options_.echoLog);
    log_.set_capture(options_.captureLog);
    realStart_ = lastReal_ = std::chrono::steady_clock::now();
    double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A positive startUnixTime fixes the starting date; zero or less takes the machine's clock.
    wallStart_ = options_.startUnixTime > 0 ? options_.startUnixTime : now;
    std::string root = options_.dataRoot;
    if (root.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "sizzlewick-world-XXXXXX").string();
        // mkdtemp replaces the X's inside tmpl itself, hence the writable string. ownedTempDir_ is
        // set only here, so the destructor never deletes a data root that the caller supplied.
        if (char* d = mkdtemp(tmpl.data())) ownedTempDir_ = root = d;
    }
    persistentPath_ = (fs::path(root) / "persistent").string();
    cachePath_ = (fs::path(root) / "cache").string();
    std::error_code ec;
    fs::create_directories(persistentPath_, ec);
    fs::create_directories(cachePath_, ec);
}

World::~World() {
    Scope scope(*this);
    // Routines still waiting end with the World: their coroutine frames are released here.
    auto releaseTasks = [this] {
        std::vector<std::shared_ptr<RoutineTask>> tasks;
        // Swapped out first, because destroying a frame runs the destructors of its locals, and
        // these may reach tasks_ while the loop is walking.
        tasks.swap(tasks_);
        for (auto& t : tasks) {
            t->done = true;
            if (t->root) {
                t->root.destroy();
                t->root = nullptr;
            }
        }
    };
    releaseTasks();
    for (auto& o : objects_) MarkDestroy(o.get());
    RunDestroy();
    // A second pass, for routines that OnDisable or OnDestroy started during RunDestroy.
    releaseTasks();
    timers_.clear();
    objects_.clear();
    // Services go in reverse order of creation.
    std::vector<ServiceEntry> order;
    // Indexes are handed out per process, so this World's table can have empty slots.
    for (auto& e : services_)
        if (e.ptr) order.push_back(e);
    std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.order > b.order; });
    // Emptied before the deleters run, so the table holds no pointer to a service that is already
    // gone.
    services_.clear();
    for (auto& e : order) e.del(e.ptr);
    if (!ownedTempDir_.empty()) {
        std::error_code ec;
        fs::remove_all(ownedTempDir_, ec);
    }
}

double World::WallClock() const {
    // The date follows simulated time: with startUnixTime 1000 and 1.5 seconds stepped, this gives
    // 1001.5 however long the run really took.
    if (options_.virtualClock) return wallStart_ + time_.realtimeSinceStartup;
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void World::AddService(size_t index, void* p, void (*del)(void*)) {
    // Grows to fit the index and leaves null entries for the services this World has not created.
    if (index >= services_.size()) services_.resize(index + 1);
    services_[index] = ServiceEntry{p, del, serviceOrder_++};
}
void World::RemoveService(size_t index) {
    if (index >= services_.size() || !services_[index].ptr) return;
    ServiceEntry e = services_[index];
    // The slot is blanked before the deleter runs, so a nested RemoveService of the same index
    // returns at the check above.
    services_[index] = ServiceEntry{};
    e.del(e.ptr);
}

void World::AddSystem(Stage stage, std::function<void()> fn, std::function<double()> due) {
    systems_[stage].push_back(std::move(fn));
    // Kept for NextDueTime. A system added without a due function counts as due at once, so it
    // asks for a frame every time.
    systemDues_.push_back(std::move(due));
}
void World::RunSystems(Stage stage) {
    auto it = systems_.find(stage);
    if (it == systems_.end()) return;
    for (size_t i = 0; i < it->second.size(); ++i) it->second[i]();
}

// May be called from any thread. The function runs at the start of the next frame to begin, on the
// thread that steps the World.
void World::Post(std::function<void()> fn) {
    std::lock_guard lock(postMu_);
    posted_.push_back(std::move(fn));
}

// Queued rather than applied: RunFrame takes one change per frame, so a quick tap is not lost
// between two frames.
void World::PointerDown(Vector2 pos) {
    pendingPointer_.push_back({true, pos});
}
void World::PointerUp(Vector2 pos) {
    pendingPointer_.push_back({false, pos});
}

// ---------------------------------------------------------------- frames

void World::Step(float dt) {
    Scope scope(*this);
    auto nowReal = std::chrono::steady_clock::now();
    if (options_.virtualClock) {
        // A negative dt means "choose for me": a sixtieth of a second on the virtual clock, the
        // measured time since the last step on the real one.
        if (dt < 0) dt = 1.0f / 60.0f;
        time_.realtimeSinceStartup += dt;
    } else {
        float measured = std::chrono::duration<float>(nowReal - lastReal_).count();
        if (dt < 0) dt = measured;
        // Follows the machine's clock even when the caller passed its own dt, so it can drift
        // apart from unscaledTime.
        time_.realtimeSinceStartup = std::chrono::duration<double>(nowReal - realStart_).count();
    }
    lastReal_ = nowReal;
    time_.unscaledDeltaTime = dt;
    // timeScale touches only the game clock: with dt 0.02 and timeScale 0.5, time grows by 0.01
    // and unscaledTime by 0.02.
    time_.deltaTime = dt * time_.timeScale;
    time_.time += time_.deltaTime;
    time_.unscaledTime += dt;
    time_.stepFrames = 1;
    time_.stepDeltaTime = dt;
    ++time_.frameCount;
    RunFrame();
}

void World::StepFrames(int64_t frames, float dt) {
    // Needs the virtual clock, since real time cannot be skipped. Writing !(dt > 0) refuses NaN as
    // well as zero and negative lengths.
    if (!options_.virtualClock || frames < 1 || !(dt > 0)) return;
    Scope scope(*this);
    lastReal_ = std::chrono::steady_clock::now();
    // A double sums whole frames of one float length exactly, so n frames at once and one by one
    // give the same clock readings (the game clock's frames add dt * timeScale each).
    const double n = static_cast<double>(frames);
    // Rounded to float before it is multiplied, as Step rounds its deltaTime; n * dt * timeScale
    // worked out in double could end on another sum.
    const float scaled = dt * time_.timeScale;
    time_.realtimeSinceStartup += n * dt;
    time_.unscaledDeltaTime = static_cast<float>(n * dt);
    time_.deltaTime = static_cast<float>(n * scaled);
    time_.time += n * scaled;
    time_.unscaledTime += n * dt;
    time_.stepFrames = frames;
    time_.stepDeltaTime = dt;
    // Counts one frame however many it covers: 30 frames of 0.02 give a deltaTime of about 0.6,
    // stepFrames 30 and one run of each phase.
    ++time_.frameCount;
    RunFrame();
}

// Gives the earliest unscaledTime at which something needs a frame, or kNeverDue when nothing
// does. With now at 10, a real-clock timer due at 12 and a routine due at 11, it returns 11 and
// `why` reads "routine". The scan stops at the first source that is already due, so `why` names
// that one and not necessarily the earliest.
double World::NextDueTime(std::string* why) {
    const double now = time_.unscaledTime;
    double best = kNeverDue;
    std::string_view source = "nothing";
    // Keeps the earliest answer; true once it is due by the next frame (no later answer matters).
    auto take = [&](double due, std::string_view name) {
        if (due < best) {
            best = due;
            source = name;
        }
        return best <= now;
    };
    auto answer = [&] {
        if (why) *why = std::string(source);
        return best;
    };
    {
        // Other threads may be adding to posted_ at this moment.
        std::lock_guard lock(postMu_);
        if (!posted_.empty() && take(kDueNow, "posted work")) return answer();
    }
    if (!pendingPointer_.empty() && take(kDueNow, "input")) return answer();
    if (!pendingStart_.empty() && take(kDueNow, "Start")) return answer();
    if (!destroyQueue_.empty() && take(kDueNow, "destruction")) return answer();
    for (const CallList* list : {&updates_, &lateUpdates_})
        for (const Component* c : list->items) {
            // The same test as in RunCallList: a component that would not be called must not ask
            // for a frame.
            if (c->destroying() || !c->isActiveAndEnabled()) continue;
            if (take(c->NextUpdateDue(), c->TypeName())) return answer();
        }
    for (const auto& due : systemDues_)
        if (take(due ? due() : kDueNow, "engine system")) return answer();
    for (const auto& e : timers_) {
        if (e->cancelled) continue;
        // Scaled timers are kept in game time, so their due time is converted before it can be
        // compared with the others on the unscaled clock.
        const double due =
            e->clock == Clock::Real ? e->due : DueOnDeviceClock(e->due, time_.time, now, time_.timeScale);
        if (take(due, "timer")) return answer();
    }
    for (const auto& t : tasks_) {
        if (t->done || t->cancelled || !t->waiting) continue;
        double due = t->due;
        // RunRoutines looks at these waits in every frame, so they are due by the next one.
        if (t->phase == WaitPhase::EndOfFrame) due = kDueNow;
        if (t->hasHost) {
            const Component* h = t->host.get();
            // RunRoutines cancels such a routine when it next reaches it, and that takes a frame.
            if (!h || h->destroying() || !h->gameObject()->activeInHierarchy()) due = kDueNow;  // stops
        }
        // kDueNow is a marker and not a game-clock reading, so it is left unconverted.
        if (t->dueScaled && due > kDueNow) due = DueOnDeviceClock(due, time_.time, now, time_.timeScale);
        if (take(due, "routine")) return answer();
    }
    return answer();
}

// The order is a contract. Starts come before updates, so a component gets Start before its first
// Update. Scaled timers and routines follow Update, end-of-frame routines follow LateUpdate, and
// destruction comes last, so objects destroyed during a frame stay in memory until it ends.
void World::RunFrame() {
    // Inbound: work posted from other threads, then engine systems (native messages).
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(postMu_);
        // Taken under the lock but run outside it: a posted function may call Post without
        // deadlock, and what it posts waits for the next frame.
        work.swap(posted_);
    }
    for (auto& fn : work) fn();
    RunSystems(Stage::Inbound);

    // Input: at most one press and one release change per frame.
    pointer_.down = pointer_.up = false;
    if (!pendingPointer_.empty()) {
        // A press and release queued together are spread over two frames: `down` and `held` in the
        // first, `up` in the second.
        auto [isDown, pos] = pendingPointer_.front();
        pendingPointer_.erase(pendingPointer_.begin());
        pointer_.position = pos;
        if (isDown) {
            pointer_.down = true;
            pointer_.held = true;
        } else {
            pointer_.up = true;
            pointer_.held = false;
        }
    }

    RunStarts();
    RunCallList(updates_, false);
    RunTimers(Clock::Scaled);
    RunRoutines(WaitPhase::Scaled);
    RunTimers(Clock::Real);
    RunRoutines(WaitPhase::Unscaled);
    RunSystems(Stage::Tweens);
    RunCallList(lateUpdates_, true);
    RunRoutines(WaitPhase::EndOfFrame);
    RunSystems(Stage::EndOfFrame);
    RunDestroy();
}

void World::RunFor(double seconds, int fps) {
    if (fps <= 0) fps = 60;
    // Rounds to the nearest whole frame: at 60 fps, 0.1 seconds is 6 frames and 0.005 seconds is
    // none.
    int64_t frames = static_cast<int64_t>(seconds * fps + 0.5);
    float dt = 1.0f / static_cast<float>(fps);
    for (int64_t i = 0; i < frames && !quit_; ++i) Step(dt);
}

bool World::RunUntil(const std::function<bool()>& pred, double seconds, int fps) {
    if (fps <= 0) fps = 60;
    int64_t frames = static_cast<int64_t>(seconds * fps + 0.5);
    float dt = 1.0f / static_cast<float>(fps);
    {
        // The predicate may use the static accessors, and Step's own Scope has ended by the time
        // it is called. This first test lets a condition that already holds return without a
        // frame.
        Scope scope(*this);
        if (pred()) return true;
    }
    for (int64_t i = 0; i < frames && !quit_; ++i) {
        Step(dt);
        Scope scope(*this);
        if (pred()) return true;
    }
    // Reached when the frames run out or when quitting ended the loop.
    return false;
}

// Starts the components queued when they were enabled (those enabled during these Starts wait
// for the next frame). One that was disabled again meanwhile is dropped: enabling it queues it anew.
void World::RunStarts() {
    if (pendingStart_.empty()) return;
    // starting_ is a member and not a local, so RunDestroy can blank entries in it.
    starting_.swap(pendingStart_);
    for (size_t i = 0; i < starting_.size(); ++i) {
        Component* c = starting_[i];
        if (!c) continue;  // destroyed during these Starts
        // Cleared before the checks below, or a dropped component could never be queued again.
        c->startQueued_ = false;
        if (c->started_ || c->destroying() || !c->isActiveAndEnabled()) continue;
        // Set before the call: if Start turns the component off and on again, ActivateComponent
        // lists it directly and does not queue a second Start.
        c->started_ = true;
        c->Start();
        // Start may have disabled its own component; ActivateComponent then lists it when it is
        // next enabled.
        if (c->enabledCalled_ && !c->destroying()) Enlist(c);
    }
    starting_.clear();
}

void World::Insert(CallList& list, Component* c) {
    // Ordered by seq_, the order of registration, so one that is enabled late still takes its
    // original place.
    auto it = std::lower_bound(list.items.begin(), list.items.end(), c->seq_,
                               [](const Component* a, uint64_t seq) { return a->seq_ < seq; });
    list.items.insert(it, c);
    // Tells a walk in progress in RunCallList that its index may be stale.
    ++list.version;
}

void World::Erase(CallList& list, Component* c) {
    auto it = std::lower_bound(list.items.begin(), list.items.end(), c->seq_,
                               [](const Component* a, uint64_t seq) { return a->seq_ < seq; });
    // Does nothing for a component that is not listed, and leaves the version alone so a running
    // walk need not search again.
    if (it != list.items.end() && *it == c) {
        list.items.erase(it);
        ++list.version;
    }
}

void World::Enlist(Component* c) {
    if (!c->started_) return;
    // The inUpdates_ flag mirrors membership of the list and prevents a second entry, which would
    // mean two calls per frame.
    if (!c->noUpdate_ && !c->inUpdates_) {
        c->inUpdates_ = true;
        Insert(updates_, c);
    }
    if (!c->noLateUpdate_ && !c->inLateUpdates_) {
        c->inLateUpdates_ = true;
        Insert(lateUpdates_, c);
    }
}

void World::Unlist(Component* c) {
    if (c->inUpdates_) {
        c->inUpdates_ = false;
        Erase(updates_, c);
    }
    if (c->inLateUpdates_) {
        c->inLateUpdates_ = false;
        Erase(lateUpdates_, c);
    }
}

// Calls each listed component in creation order. The list may change under the calls: after a
// change the walk goes on with the first component created after the last one called, so a
// component is called at most once and one removed before its turn is not called.
void World::RunCallList(CallList& list, bool late) {
    std::vector<Component*>& items = list.items;
    uint64_t version = list.version;
    uint64_t lastSeq = 0;
    bool any = false;
    for (size_t i = 0;;) {
        if (list.version != version) {
            version = list.version;
            // Example: in a list numbered 2, 5, 9, component 5 removes 2 during its call. The old
            // index 2 would now be past the end and miss 9; searching for the first number above 5
            // gives index 1, which is 9.
            i = !any ? 0
                     : static_cast<size_t>(
                           std::upper_bound(items.begin(), items.end(), lastSeq,
                                            [](uint64_t seq, const Component* a) { return seq < a->seq_; }) -
                           items.begin());
        }
        if (i >= items.size()) break;
        Component* c = items[i++];
        lastSeq = c->seq_;
        any = true;
        if (c->destroying() || !c->isActiveAndEnabled()) continue;
        if (late) {
            c->LateUpdate();
            // The flag is read after the call, so it can be set during it. The second test covers
            // a component that the call has already taken off the list.
            if (c->noLateUpdate_ && c->inLateUpdates_) {
                c->inLateUpdates_ = false;
                Erase(list, c);
            }
        } else {
            c->Update();
            if (c->noUpdate_ && c->inUpdates_) {
                c->inUpdates_ = false;
                Erase(list, c);
            }
        }
    }
}

void World::RunTimers(Clock clock) {
    double now = clock == Clock::Scaled ? time_.time : time_.unscaledTime;
    // Fixed before the walk, so timers added by a callback wait for a later run.
    size_t n = timers_.size();
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        // Entries leave the list only after the walk, so the pointer outlives the call even when
        // the call adds timers (and the list moves) or cancels this one.
        TimerEntry* e = timers_[i].get();
        if (e->cancelled || e->clock != clock || e->due > now) continue;
        if (e->interval > 0) {
            // Counted from the planned time and not from now, so small delays do not add up. With
            // interval 1 and due 5, firing at 5.3 plans 6; if the next run comes only at 7.5, it
            // fires once and plans 8.5.
            e->due += e->interval;
            if (e->due <= now) e->due = now + e->interval;  // no burst after a long frame
        } else {
            e->cancelled = true;
        }
        e->fn();
        any = true;
    }
    // Cancelled entries of either clock leave here, but only after a run in which some timer
    // fired; until then they are skipped.
    if (any || n != timers_.size()) std::erase_if(timers_, [](auto& e) { return e->cancelled; });
}

TimerHandle World::Delay(double seconds, std::function<void()> fn, Clock clock) {
    auto e = std::make_shared<TimerEntry>();
    e->clock = clock;
    // Zero seconds means the next run of that clock's timers, which is still this frame when
    // called from Update.
    e->due = (clock == Clock::Scaled ? time_.time : time_.unscaledTime) + seconds;
    e->fn = std::move(fn);
    timers_.push_back(e);
    return TimerHandle(e);
}

TimerHandle World::Repeat(double interval, std::function<void()> fn, Clock clock, double firstDelay) {
    auto e = std::make_shared<TimerEntry>();
    e->clock = clock;
    // An interval of 0 marks a one-shot timer, so a zero or negative one becomes tiny instead; it
    // then fires once per frame.
    e->interval = interval > 0 ? interval : 1e-6;
    e->due = (clock == Clock::Scaled ? time_.time : time_.unscaledTime) +
             (firstDelay >= 0 ? firstDelay : interval);
    e->fn = std::move(fn);
    timers_.push_back(e);
    return TimerHandle(e);
}

// ---------------------------------------------------------------- routines

static void ResumeTask(RoutineTask* t) {
    RoutineTask*& cur = CurrentRoutineTask();
    // Saved and restored because a routine may start another one, which runs here nested inside
    // it.
    RoutineTask* prev = cur;
    cur = t;
    t->waiting = false;
    // Keeps RunRoutines from destroying the frame while it is executing.
    t->running = true;
    t->current.resume();
    t->running = false;
    cur = prev;
}

RoutineHandle World::StartRoutine(Routine r, Component* host) {
    if (!r.valid()) return {};
    auto t = std::make_shared<RoutineTask>();
    t->world = this;
    t->root = r.release();
    t->root.promise().task = t.get();
    t->current = t->root;
    if (host) {
        t->host = host;
        // Kept apart from the host reference, so that a host that has since gone can be told from
        // a routine that never had one.
        t->hasHost = true;
    }
    // Listed before its first resume, so StopRoutinesOf can find it even during that run.
    tasks_.push_back(t);
    Scope scope(*this);
    // Runs the routine up to its first wait before returning, so its opening part has taken effect
    // when the caller continues.
    ResumeTask(t.get());
    return RoutineHandle(t);
}

// Only flags the tasks, since the caller may itself be one of them; RunRoutines frees the frames
// later.
void World::StopRoutinesOf(Component* host) {
    for (auto& t : tasks_)
        if (t->hasHost && t->host.get() == host) t->cancelled = true;
}

size_t World::RunningRoutines() const {
    size_t n = 0;
    for (auto& t : tasks_) n += !t->done && !t->cancelled;
    return n;
}

void World::RunRoutines(WaitPhase phase) {
    // Routines started during the walk are left for a later one. One that is resumed here and then
    // waits on a later phase can run again in the same frame.
    size_t n = tasks_.size();
    for (size_t i = 0; i < n && i < tasks_.size(); ++i) {
        // Tasks are released only after the walk (below), so the pointer outlives the resume.
        RoutineTask* t = tasks_[i].get();
        if (t->done || t->cancelled || !t->waiting || t->phase != phase) continue;
        if (t->hasHost) {
            Component* h = t->host.get();
            // Only the host's object counts here: disabling the component alone does not stop its
            // routines, deactivating its object does.
            if (!h || h->destroying() || !h->gameObject()->activeInHierarchy()) {
                t->cancelled = true;
                continue;
            }
        }
        if (t->ready && t->ready()) ResumeTask(t);
    }
    // Finished and stopped tasks release their coroutine frames here, never while running.
    std::vector<std::shared_ptr<RoutineTask>> finished;
    std::erase_if(tasks_, [&](auto& t) {
        if ((t->done || t->cancelled) && !t->running) {
            // Moved out of tasks_ before the frames are destroyed, because destructors of their
            // locals may start or stop routines and change the list.
            finished.push_back(t);
            return true;
        }
        return false;
    });
    for (auto& t : finished) {
        t->done = true;
        if (t->root) {
            t->root.destroy();
            t->root = nullptr;
        }
    }
}

// ---------------------------------------------------------------- scene

GameObject* World::NewObject(std::string name, Transform* parent, bool rect) {
    auto go = std::unique_ptr<GameObject>(new GameObject());
    GameObject* raw = go.get();
    raw->world_ = this;
    raw->name_ = std::move(name);
    objects_.push_back(std::move(go));
    std::unique_ptr<Transform> t = rect ? std::make_unique<RectTransform>() : std::make_unique<Transform>();
    // A plain pointer into components_, which owns the transform.
    raw->transform_ = t.get();
    t->gameObject_ = raw;
    // Marked by hand so that ActivateComponent does not call Awake on it.
    t->awoken_ = true;
    raw->components_.push_back(std::move(t));
    if (parent) {
        raw->transform_->parent_ = parent;
        parent->children_.push_back(raw->transform_);
        // A child starts with its parent's state, so nothing wakes under an inactive parent.
        raw->activeInHierarchy_ = parent->gameObject()->activeInHierarchy();
    } else {
        roots_.push_back(raw);
    }
    return raw;
}

// Can be called repeatedly: a root is never listed twice, and removing one that is not listed does
// nothing.
void World::RootChanged(GameObject* go, bool isRoot) {
    auto it = std::find(roots_.begin(), roots_.end(), go);
    if (isRoot && it == roots_.end()) roots_.push_back(go);
    if (!isRoot && it != roots_.end()) roots_.erase(it);
}

void World::RegisterComponent(Component* c) {
    c->seq_ = ++nextSeq_;
    // During a load nothing wakes here; EndLoad wakes the tree when it is complete, so Awake can
    // find its siblings and children.
    if (!loading() && c->gameObject()->activeInHierarchy()) ActivateComponent(c);
}

void World::ActivateComponent(Component* c) {
    if (c->destroying()) return;
    // Awake runs once, and even for a disabled component, as long as its object is active.
    if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
    }
    // Everything is tested again because Awake may have disabled or destroyed the component or
    // deactivated its object.
    if (c->enabled_ && !c->enabledCalled_ && !c->destroying() && c->gameObject()->activeInHierarchy()) {
        c->enabledCalled_ = true;
        c->OnEnable();
        if (!c->enabledCalled_ || c->destroying()) return;  // OnEnable turned it off again
        if (c->started_) {
            Enlist(c);
        } else if (!c->startQueued_) {
            // Prevents a second entry when a component is turned off and on again before its
            // Start.
            c->startQueued_ = true;
            pendingStart_.push_back(c);
        }
    }
}

void World::DeactivateComponent(Component* c) {
    if (c->enabledCalled_) {
        // Cleared before the call, so a nested deactivation does not run OnDisable twice.
        c->enabledCalled_ = false;
        c->OnDisable();
    }
    Unlist(c);
}

void World::WakeSubtree(GameObject* go) {
    if (!go->activeInHierarchy() || go->destroying()) return;
    // Copy: Awake may add components or children.
    std::vector<Component*> comps;
    for (auto& c : go->components_) comps.push_back(c.get());
    // Parents wake before their children, and components in the order they were added.
    for (Component* c : comps) ActivateComponent(c);
    std::vector<Transform*> kids = go->transform_->children_;
    for (Transform* k : kids) WakeSubtree(k->gameObject());
}

void World::EndLoad(GameObject* root) {
    if (loadDepth_ > 0) --loadDepth_;
    // Loads can nest; only the end of the outermost one wakes objects, starting at the root it
    // passes.
    if (loadDepth_ == 0 && root) WakeSubtree(root);
}

GameObject* World::FindObject(std::string_view path) const {
    if (path.empty()) return nullptr;
    if (path.front() == '/') path.remove_prefix(1);
    auto slash = path.find('/');
    if (slash == std::string_view::npos) {
        // A bare name matches an active object at any depth, the first in creation order. A
        // leading slash makes no difference: "/A" searches as "A".
        for (auto& o : objects_)
            if (!o->destroying() && o->activeInHierarchy() && o->name() == path) return o.get();
        return nullptr;
    }
    // "A/B/C" looks for "B/C" under each root named "A" in turn, so a second root of that name is
    // tried when the first lacks the path. The root need not be active.
    std::string_view head = path.substr(0, slash), rest = path.substr(slash + 1);
    for (GameObject* r : roots_) {
        if (r->destroying() || r->name() != head) continue;
        if (Transform* t = r->transform()->Find(rest)) return t->gameObject();
    }
    return nullptr;
}

void World::ClearScene() {
    // Walks a copy, so changes to roots_ during the loop cannot upset it.
    for (GameObject* r : std::vector<GameObject*>(roots_))
        if (!r->persistent_) Destroy(r);
}

void World::MarkDestroy(Object* o) {
    // A repeated request, or one for a child whose parent is already marked, ends here, so nothing
    // is queued twice.
    if (!o || o->destroying_) return;
    o->destroying_ = true;
    // Only the object asked for is queued; its descendants are just flagged, and RunDestroy finds
    // them through it.
    destroyQueue_.push_back(o);
    if (auto* go = dynamic_cast<GameObject*>(o)) {
        for (auto& c : go->components_) c->destroying_ = true;
        for (Transform* ch : go->transform_->children_) {
            // Children go with their parent; mark them so queries skip them.
            std::vector<Transform*> stack{ch};
            while (!stack.empty()) {
                Transform* t = stack.back();
                stack.pop_back();
                t->gameObject()->destroying_ = true;
                for (auto& c : t->gameObject()->components_) c->destroying_ = true;
                for (Transform* k : t->children_) stack.push_back(k);
            }
        }
    }
}

void World::RunDestroy() {
    while (!destroyQueue_.empty()) {
        std::vector<Object*> queue;
        // Callbacks may mark more objects; these form a new batch, and the loop goes on until a
        // round adds nothing.
        queue.swap(destroyQueue_);
        std::unordered_set<Component*> gone;
        std::unordered_set<GameObject*> goneObjects;
        for (Object* o : queue) {
            if (auto* go = dynamic_cast<GameObject*>(o)) {
                if (goneObjects.count(go)) continue;  // went with its parent in this batch
                std::vector<GameObject*> subtree;
                std::vector<Transform*> stack{go->transform_};
                while (!stack.empty()) {
                    Transform* t = stack.back();
                    stack.pop_back();
                    subtree.push_back(t->gameObject());
                    // Pushed in reverse so that children come off the stack in their own order,
                    // each after its parent.
                    for (auto it = t->children_.rbegin(); it != t->children_.rend(); ++it)
                        stack.push_back(*it);
                }
                for (GameObject* g : subtree) {
                    for (auto& c : g->components_) {
                        DeactivateComponent(c.get());
                        // A component that never had Awake gets no OnDestroy. The callbacks of the
                        // whole subtree run before any of it is freed, so they can still reach one
                        // another.
                        if (c->awoken_) c->OnDestroy();
                        gone.insert(c.get());
                    }
                    goneObjects.insert(g);
                }
                if (Transform* p = go->transform_->parent_)
                    std::erase(p->children_, go->transform_);
                else
                    RootChanged(go, false);
            } else if (auto* c = dynamic_cast<Component*>(o)) {
                if (c->gameObject_->destroying_) continue;  // goes with its object
                DeactivateComponent(c);
                if (c->awoken_) c->OnDestroy();
                gone.insert(c);
                auto& comps = c->gameObject_->components_;
                auto it = std::find_if(comps.begin(), comps.end(), [c](auto& u) { return u.get() == c; });
                if (it != comps.end()) {
                    // Taken out of its owner's list first and freed at keep.reset(), after every
                    // list below has dropped the pointer.
                    std::unique_ptr<Component> keep = std::move(*it);
                    comps.erase(it);
                    Unlist(c);
                    std::erase(pendingStart_, c);
                    // Blanked and not erased, because RunStarts may be walking this list by index.
                    std::replace(starting_.begin(), starting_.end(), c, static_cast<Component*>(nullptr));
                    for (auto& t : tasks_)
                        if (t->hasHost && t->host.get() == c) t->cancelled = true;
                    // The component is about to be freed, and the clean-up after the loop must not
                    // touch it.
                    gone.erase(c);
                    keep.reset();
                }
            }
        }
        if (!gone.empty()) {
            for (Component* c : gone) Unlist(c);
            std::erase_if(pendingStart_, [&](Component* c) { return gone.count(c) > 0; });
            for (Component*& c : starting_)
                if (c && gone.count(c)) c = nullptr;
        }
        if (!goneObjects.empty()) {
            // Must come before the objects are released, while the hosts can still be compared
            // with those in `gone`.
            for (auto& t : tasks_)
                if (t->hasHost && (!t->host || gone.count(t->host.get()))) t->cancelled = true;
            std::erase_if(objects_, [&](auto& u) { return goneObjects.count(u.get()) > 0; });
        }
    }
}

// ---------------------------------------------------------------- static accessors

static World& Cur() {
    // Needs a current World on this thread, so the accessors below are for code that runs inside a
    // Scope, such as frame callbacks.
    return *World::Current();
}
float Time::deltaTime() {
    return Cur().time().deltaTime;
}
float Time::unscaledDeltaTime() {
    return Cur().time().unscaledDeltaTime;
}
float Time::timeScale() {
    return Cur().time().timeScale;
}
void Time::timeScale(float s) {
    // Negative values become 0, which stops the game clock while unscaled time, real-clock timers
    // and unscaled waits go on.
    Cur().time().timeScale = s < 0 ? 0 : s;
}
float Time::time() {
    // Narrowed from double: around 100000 seconds a float moves in steps of about 0.008, while the
    // World's timers keep the full value.
    return static_cast<float>(Cur().time().time);
}
float Time::unscaledTime() {
    return static_cast<float>(Cur().time().unscaledTime);
}
float Time::realtimeSinceStartup() {
    return static_cast<float>(Cur().time().realtimeSinceStartup);
}
int Time::frameCount() {
    return static_cast<int>(Cur().time().frameCount);
}

bool Input::GetMouseButtonDown(int b) {
    // Button 0 is the only one there is; `down` holds for the single frame that took the press.
    return b == 0 && Cur().pointer().down;
}
bool Input::GetMouseButton(int b) {
    return b == 0 && Cur().pointer().held;
}
bool Input::GetMouseButtonUp(int b) {
    return b == 0 && Cur().pointer().up;
}
Vector2 Input::mousePosition() {
    return Cur().pointer().position;
}

int Screen::width() {
    return Cur().screenWidth();
}
int Screen::height() {
    return Cur().screenHeight();
}

Platform Application::platform() {
    return Cur().platform();
}
bool Application::isEditor() {
    return Cur().isEditor();
}
std::string Application::persistentDataPath() {
    return Cur().persistentDataPath();
}
std::string Application::temporaryCachePath() {
    return Cur().temporaryCachePath();
}
std::string Application::streamingAssetsPath() {
    return Cur().streamingAssetsPath();
}
std::string Application::dataPath() {
    // The same folder as streamingAssetsPath; the two are not kept apart here.
    return Cur().streamingAssetsPath();
}
void Application::Quit() {
    // RunFor and RunUntil look at quit_ only between frames, so the frame in progress still runs
    // to its end.
    Cur().RequestQuit();
}

}  // namespace engine
