// Frame loop, lifecycle, destruction, routines, timers, singletons and World isolation.
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <thread>

#include "engine/singleton.h"
#include "engine/world.h"

using namespace engine;
using sizzle::testing::TestWorld;

namespace {

// Null unless an EventLog is alive, in which case callbacks are appended to its list. It is a
// plain global without a lock, so components that log must stay on one thread.
std::vector<std::string>* gEvents = nullptr;

// Writes each lifecycle callback as "tag:callback". Awake and OnEnable run inside AddComponent()
// on an active object, before a test can change tagName, so those first entries carry the default
// "p".
class Probe : public Component {
public:
    std::string tagName = "p";
    int updates = 0;
    void Awake() override { Log("Awake"); }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override { Log("Start"); }
    void Update() override {
        ++updates;
        Log("Update");
    }
    void LateUpdate() override { Log("LateUpdate"); }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }

private:
    void Log(const char* what) {
        if (gEvents) gEvents->push_back(tagName + ":" + what);
    }
};

// Declare it after the TestWorld. It is then destroyed first and clears gEvents, so callbacks
// during the World's teardown find null rather than a dead vector.
struct EventLog {
    std::vector<std::string> events;
    EventLog() { gEvents = &events; }
    ~EventLog() { gEvents = nullptr; }
    std::string Join() const {
        std::string s;
        // Every entry is followed by a space, the last one included, which is why the expected
        // strings end in one.
        for (auto& e : events) s += e + " ";
        return s;
    }
};

}  // namespace

TEST(World, LifecycleOrderAcrossFrames) {
    TestWorld w;
    EventLog log;
    auto* go = GameObject::Create("a");
    auto* p = go->AddComponent<Probe>();
    EXPECT_EQ(log.Join(), "p:Awake p:OnEnable ");
    log.events.clear();
    w.Frame();
    EXPECT_EQ(log.Join(), "p:Start p:Update p:LateUpdate ");
    log.events.clear();
    go->SetActive(false);
    w.Frame();
    EXPECT_EQ(log.Join(), "p:OnDisable ") << "inactive objects run no per-frame step";
    log.events.clear();
    go->SetActive(true);
    w.Frame();
    EXPECT_EQ(log.Join(), "p:OnEnable p:Update p:LateUpdate ") << "Start runs once";
    log.events.clear();

    // Ref follows the object's life: it still converts to true after Destroy() and reads as null
    // once the frame has removed the object. The raw pointer p would give no such sign.
    Ref<Probe> ref = p;
    Destroy(go);
    EXPECT_TRUE(ref) << "destruction waits for the end of the frame";
    EXPECT_TRUE(log.events.empty());
    w.Frame();
    EXPECT_EQ(log.Join(), "p:OnDisable p:OnDestroy ") << "an object marked for destruction acts no more";
    EXPECT_FALSE(ref);
    EXPECT_EQ(ref.get(), nullptr);
}

TEST(World, DestroyedObjectIsSkippedAndChildrenGoToo) {
    TestWorld w;
    EventLog log;
    auto* parent = GameObject::Create("parent");
    auto* child = GameObject::Create("child", parent->transform());
    auto* pc = child->AddComponent<Probe>();
    // Renamed after AddComponent(), so Awake was logged under "p". The log is cleared before the
    // part that matters, where the entries start with "c".
    pc->tagName = "c";
    w.Frame();
    log.events.clear();
    Ref<GameObject> childRef = child;
    Destroy(parent);
    EXPECT_EQ(GameObject::Find("parent/child"), nullptr) << "queries skip objects being destroyed";
    w.Frame();
    EXPECT_FALSE(childRef);
    EXPECT_EQ(log.Join(), "c:OnDisable c:OnDestroy ");
    // Only the parent was passed to Destroy(), so a count of zero shows that the child was removed
    // with it.
    EXPECT_EQ(w->ObjectCount(), 0u);
}

TEST(World, InactiveParentKeepsChildAsleepUntilActivated) {
    TestWorld w;
    EventLog log;
    auto* parent = GameObject::Create("parent");
    // The parent is switched off before the child exists, so AddComponent() below has to hold back
    // Awake as well as OnEnable.
    parent->SetActive(false);
    auto* child = GameObject::Create("child", parent->transform());
    child->AddComponent<Probe>();
    w.Frame();
    EXPECT_TRUE(log.events.empty());
    EXPECT_FALSE(child->activeInHierarchy());
    parent->SetActive(true);
    // No frame runs after SetActive(true): the delayed Awake and OnEnable happen inside that call.
    EXPECT_EQ(log.Join(), "p:Awake p:OnEnable ");
}

// A component that changes others from its Update: what the frame loop's lists must survive.
class Toggler : public Component {
public:
    std::function<void()> onUpdate;
    void Update() override {
        if (gEvents) gEvents->push_back("t:Update");
        if (onUpdate) onUpdate();
    }
};

TEST(World, UpdateListFollowsChangesMadeDuringTheFrame) {
    TestWorld w;
    EventLog log;
    auto* a = GameObject::Create("a")->AddComponent<Probe>();
    auto* t = GameObject::Create("t")->AddComponent<Toggler>();
    auto* b = GameObject::Create("b")->AddComponent<Probe>();
    auto* c = GameObject::Create("c")->AddComponent<Probe>();
    a->tagName = "a";
    b->tagName = "b";
    c->tagName = "c";
    // A bare Component shares the scene with the others and must leave no trace in the expected
    // order.
    auto* plain = GameObject::Create("plain")->AddComponent<Component>();  // no callbacks of its own
    w.Frame();
    log.events.clear();

    // Turned off before its turn: not called; turned back on before its turn: called once, in
    // creation order; a component made now waits for the next frame's Start.
    t->onUpdate = [&] {
        // b has not had its turn yet, so it loses both Update and LateUpdate in this frame. a has
        // already been updated, so switching it off and on must not give it a second Update,
        // though it keeps its LateUpdate.
        b->set_enabled(false);
        c->gameObject()->SetActive(false);
        c->gameObject()->SetActive(true);
        a->set_enabled(false);
        a->set_enabled(true);
        auto* d = GameObject::Create("d")->AddComponent<Probe>();
        d->tagName = "d";
        t->onUpdate = nullptr;
    };
    w.Frame();
    EXPECT_EQ(
        log.Join(),
        "a:Update t:Update b:OnDisable c:OnDisable c:OnEnable a:OnDisable a:OnEnable p:Awake p:OnEnable "
        "c:Update a:LateUpdate c:LateUpdate ");
    log.events.clear();
    // d gets its Start ahead of all the Updates, then takes its turn last, as the newest. a and c
    // are back in creation order in spite of the toggling, and b stays out because it is still
    // disabled.
    w.Frame();
    EXPECT_EQ(log.Join(),
              "d:Start a:Update t:Update c:Update d:Update a:LateUpdate c:LateUpdate d:LateUpdate ");
    (void)plain;
}

TEST(World, StartComesOnceBeforeTheFirstUpdateWhateverTheToggling) {
    TestWorld w;
    EventLog log;
    auto* go = GameObject::Create("a");
    auto* p = go->AddComponent<Probe>();
    p->set_enabled(false);  // disabled before its first frame: no Start yet
    w.Frame();
    w.Frame();
    EXPECT_EQ(log.Join(), "p:Awake p:OnEnable p:OnDisable ");
    log.events.clear();
    go->SetActive(false);
    // Two switches are involved, the component's own and its object's. Callbacks need both, so
    // turning on this one alone does nothing while the object is inactive.
    p->set_enabled(true);
    w.Frame();
    EXPECT_TRUE(log.events.empty()) << "enabled on an inactive object: still nothing";
    go->SetActive(true);
    w.Frame();
    // Start was held back through every earlier frame and comes in the first frame that finds both
    // switches on. Awake is not repeated.
    EXPECT_EQ(log.Join(), "p:OnEnable p:Start p:Update p:LateUpdate ");
    log.events.clear();
    go->SetActive(false);
    go->SetActive(true);
    w.Frame();
    EXPECT_EQ(log.Join(), "p:OnDisable p:OnEnable p:Update p:LateUpdate ") << "Start runs once";
}

TEST(World, FindByNamePathAndTag) {
    TestWorld w;
    auto* root = GameObject::Create("Canvas");
    auto* a = GameObject::Create("Panel", root->transform());
    auto* b = GameObject::Create("Button", a->transform());
    b->tag("MainCanvas");
    // A bare name matches at any depth, whereas a path is followed from parent to child. A search
    // from a transform is relative to it, so "Panel/Button" leaves out Canvas itself.
    EXPECT_EQ(GameObject::Find("Button"), b);
    EXPECT_EQ(GameObject::Find("Canvas/Panel/Button"), b);
    EXPECT_EQ(GameObject::Find("/Canvas/Panel"), a);
    EXPECT_EQ(GameObject::Find("Canvas/Nope"), nullptr);
    EXPECT_EQ(GameObject::FindWithTag("MainCanvas"), b);
    EXPECT_EQ(root->transform()->Find("Panel/Button"), b->transform());
    // Only the panel is switched off. The button's own switch is untouched, but an inactive
    // ancestor is enough to hide it from the search.
    a->SetActive(false);
    EXPECT_EQ(GameObject::Find("Button"), nullptr) << "name search finds active objects only";
}

TEST(World, SendMessageReachesRegisteredHandlers) {
    TestWorld w;
    auto* go = GameObject::Create("hub");
    auto* p1 = go->AddComponent<Probe>();
    auto* p2 = go->AddComponent<Probe>();
    std::string got;
    p1->OnMessage("Notify", [&](const std::any& a) { got += std::any_cast<std::string>(a); });
    p2->OnMessage("Notify", [&](const std::any& a) { got += "+" + std::any_cast<std::string>(a); });
    // The argument must be a std::string, because any_cast needs the exact type stored and a bare
    // literal would be held as const char*. Handlers run in the order they were added, giving "x"
    // and then "+x".
    EXPECT_TRUE(go->SendMessage("Notify", std::string("x")));
    EXPECT_EQ(got, "x+x");
    EXPECT_FALSE(go->SendMessage("Missing"));
}

namespace {
class Host : public Component {};

// The coroutine keeps only a reference to out, so the vector must outlive it. Each entry is
// written just after a wait ends, which makes out.back() show how far the routine has got.
Routine Steps(std::vector<std::string>& out) {
    out.push_back("begin");
    co_await NextFrame();
    out.push_back("frame");
    co_await Seconds(1.0f);
    out.push_back("scaled");
    co_await RealSeconds(1.0f);
    out.push_back("real");
}

Routine Child(std::vector<std::string>& out) {
    out.push_back("child");
    co_await NextFrame();
    out.push_back("child-end");
}

Routine Parent(std::vector<std::string>& out) {
    co_await Child(out);
    out.push_back("parent-end");
}
}  // namespace

TEST(Routines, RunToFirstWaitThenResumeOnFrames) {
    TestWorld w;
    auto* host = GameObject::Create("h")->AddComponent<Host>();
    std::vector<std::string> out;
    host->StartCoroutine(Steps(out));
    // StartCoroutine() runs the body up to its first co_await before it returns, so "begin" is
    // there without any frame.
    EXPECT_EQ(out, std::vector<std::string>{"begin"});
    w.Frame(0.1f);
    EXPECT_EQ(out.back(), "frame");
    // The one-second wait starts when "frame" is written. After 0.5 s it is still pending, and the
    // next 0.6 s bring the total to 1.1 s, just past its end.
    w.Run(0.5, 10);
    EXPECT_EQ(out.back(), "frame");
    w.Run(0.6, 10);
    EXPECT_EQ(out.back(), "scaled");
    w.Run(1.1, 10);
    EXPECT_EQ(out.back(), "real");
    EXPECT_EQ(w->RunningRoutines(), 0u);
}

TEST(Routines, NestedRoutineResumesParent) {
    TestWorld w;
    auto* host = GameObject::Create("h")->AddComponent<Host>();
    std::vector<std::string> out;
    host->StartCoroutine(Parent(out));
    // Child runs to its NextFrame() as soon as Parent awaits it. The two frames leave room for
    // Child to end and for Parent to carry on after it.
    w.Frame();
    w.Frame();
    EXPECT_EQ(out, (std::vector<std::string>{"child", "child-end", "parent-end"}));
}

TEST(Routines, TimeScaleZeroFreezesScaledWaitsButNotRealOnes) {
    TestWorld w;
    auto* host = GameObject::Create("h")->AddComponent<Host>();
    bool scaled = false, real = false, scaledDelay = false, realDelay = false;
    // The flag is passed as a parameter, not captured. Parameters are kept in the coroutine's
    // frame, while captures live in the lambda object, which is gone at the end of this statement,
    // before the routine resumes.
    host->StartCoroutine([](bool& f) -> Routine {
        co_await Seconds(1);
        f = true;
    }(scaled));
    host->StartCoroutine([](bool& f) -> Routine {
        co_await RealSeconds(1);
        f = true;
    }(real));
    w->Delay(1, [&] { scaledDelay = true; });
    w->Delay(
        1, [&] { realDelay = true; }, Clock::Real);
    Time::timeScale(0);
    w.Run(3);
    EXPECT_FALSE(scaled);
    EXPECT_FALSE(scaledDelay);
    EXPECT_TRUE(real);
    EXPECT_TRUE(realDelay);
    EXPECT_EQ(Time::deltaTime(), 0.f);
    Time::timeScale(1);
    // The three seconds spent at scale 0 counted for nothing, so the scaled wait and the scaled
    // delay still need their full second. Running 1.1 s covers it.
    w.Run(1.1);
    EXPECT_TRUE(scaled);
    EXPECT_TRUE(scaledDelay);
}

TEST(Routines, StopWithHostAndOnDeactivation) {
    TestWorld w;
    auto* go = GameObject::Create("h");
    auto* host = go->AddComponent<Host>();
    int ticks = 0;
    auto body = [](int& n) -> Routine {
        for (;;) {
            ++n;
            co_await NextFrame();
        }
    };
    host->StartCoroutine(body(ticks));
    w.Frame();
    // One tick comes from the start, which runs to the first wait, and one from the frame.
    EXPECT_EQ(ticks, 2);
    go->SetActive(false);
    w.Frame();
    EXPECT_EQ(ticks, 2) << "an inactive host stops its routines";
    go->SetActive(true);
    w.Frame();
    // Deactivation ended the routine for good, so switching the object back on does not resume it.
    // A new one has to be started.
    EXPECT_EQ(ticks, 2);
    auto h2 = host->StartCoroutine(body(ticks));
    EXPECT_TRUE(h2.running());
    Destroy(go);
    w.Frame();
    w.Frame();
    EXPECT_FALSE(h2.running());
    EXPECT_EQ(w->RunningRoutines(), 0u);
}

TEST(Routines, ExceptionIsLoggedNotThrown) {
    TestWorld w;
    auto* host = GameObject::Create("h")->AddComponent<Host>();
    // The throw comes after a wait, so it happens inside w.Frame() and not in StartCoroutine().
    // The frame loop has to catch it, log it and drop the routine.
    host->StartCoroutine([]() -> Routine {
        co_await NextFrame();
        throw std::runtime_error("boom");
    }());
    EXPECT_NO_THROW(w.Frame());
    EXPECT_TRUE(w.LogHas("boom"));
    EXPECT_EQ(w->RunningRoutines(), 0u);
}

TEST(Timers, RepeatAndCancel) {
    TestWorld w;
    int n = 0;
    auto h = w->Repeat(1.0, [&] { ++n; });
    // The timer fires at 1, 2 and 3 seconds. The extra 0.05 s keeps the third firing away from the
    // edge, where rounding could push it past the end of the run.
    w.Run(3.05, 20);
    EXPECT_EQ(n, 3);
    h.Cancel();
    w.Run(2);
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(h.active());
}

namespace {
class Solo : public Singleton<Solo> {};
class PersistentSolo : public Singleton<PersistentSolo> {
public:
    // Set in the constructor so that the flag is already in place when Awake runs.
    PersistentSolo() { _IsPersistent = true; }
};
class Global : public BaseSingleton<Global> {};
}  // namespace

TEST(Singletons, FirstInstanceWinsAndSecondDestroysItsObject) {
    TestWorld w;
    auto* a = GameObject::Create("a")->AddComponent<Solo>();
    EXPECT_TRUE(w.LogHas(">>>>>Solo Awake Completed!"));
    auto* bObj = GameObject::Create("b");
    bObj->AddComponent<Solo>();
    // Checked before any frame: the second instance never takes over, not even while its object is
    // still waiting to be destroyed.
    EXPECT_EQ(Solo::Instance(), a);
    Ref<GameObject> bRef = bObj;
    w.Frame();
    EXPECT_FALSE(bRef) << "the second instance destroyed its own object";
    Destroy(a->gameObject());
    w.Frame();
    EXPECT_EQ(Solo::Instance(), nullptr);
}

TEST(Singletons, InstanceLooksUpSceneAndPersistentSurvivesSceneClear) {
    TestWorld w;
    auto* p = GameObject::Create("p")->AddComponent<PersistentSolo>();
    GameObject::Create("scene-thing");
    w->ClearScene();
    w.Frame();
    EXPECT_EQ(PersistentSolo::Instance(), p);
    EXPECT_EQ(GameObject::Find("scene-thing"), nullptr);
}

TEST(Singletons, BaseSingletonLivesOnGlobalObjectAndAnswersNothingAfterDestroy) {
    TestWorld w;
    // The test creates no object for it, so this first call has to make one. After the Destroy()
    // below, Instance() answers null instead of making another.
    Global* g = Global::Instance();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->gameObject()->name(), "GlobalSingleton");
    EXPECT_EQ(Global::Instance(), g);
    w->ClearScene();
    w.Frame();
    EXPECT_EQ(Global::Instance(), g);
    Destroy(g);
    w.Frame();
    EXPECT_EQ(Global::Instance(), nullptr);
}

TEST(World, TwoWorldsOnTwoThreadsDoNotShareInstances) {
    // Both Worlds stay alive until both threads have compared, so an address the allocator hands
    // out again after one World is gone cannot make the instances look distinct.
    Solo* made[2] = {nullptr, nullptr};
    std::latch created(2), compared(2);
    auto body = [&](int id, int* randomDraw) {
        WorldOptions o;
        o.seed = 7;
        World w(o);
        // The scope makes this World the current one for the thread. Static calls such as
        // GameObject::Create() and Solo::Instance() name no World and depend on it.
        World::Scope s(w);
        made[id] = GameObject::Create("s" + std::to_string(id))->AddComponent<Solo>();
        w.RunFor(0.5);
        *randomDraw = w.random().Range(0, 1000000);
        // Each thread writes only its own slot of made. Waiting here ensures that both slots are
        // filled, and visible to both threads, before either reads the other's.
        created.arrive_and_wait();
        EXPECT_EQ(Solo::Instance(), made[id]);
        EXPECT_NE(Solo::Instance(), made[1 - id]);
        EXPECT_EQ(GameObject::Find("s" + std::to_string(1 - id)), nullptr);
        compared.arrive_and_wait();
    };
    int ra = 0, rb = 0;
    std::thread t1(body, 0, &ra), t2(body, 1, &rb);
    t1.join();
    t2.join();
    EXPECT_EQ(ra, rb) << "same seed, same draws";
}

TEST(Random, RangeIsHalfOpenAndSeeded) {
    Random r(42), r2(42);
    bool sawLow = false;
    for (int i = 0; i < 1000; ++i) {
        int v = r.Range(3, 6);
        EXPECT_GE(v, 3);
        EXPECT_LT(v, 6);
        sawLow |= v == 3;
        // r2 is drawn once per round, in step with r. A skipped or extra draw on either side would
        // shift the two sequences against each other.
        EXPECT_EQ(v, r2.Range(3, 6));
    }
    EXPECT_TRUE(sawLow);
    // An empty range returns its lower bound, so callers need not guard against equal limits.
    EXPECT_EQ(r.Range(5, 5), 5);
}
