// The notification center and the messenger.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "events/messenger.h"
#include "events/notification_center.h"
#include "tests/support/test_world.h"

using engine::Component;
using engine::GameObject;
using sizzle::Messenger;
using sizzle::Notification;
using sizzle::NotificationCenter;
using sizzle::NotificationExtansion;
using sizzle::testing::TestWorld;

namespace {

// An observer that records what reaches it under the names it handles.
class Listener : public Component {
public:
    // Each entry reads name, colon, payload, then "@" and the sender's object name when there is a
    // sender. A post without data gives "-", so the tests can tell a missing payload from an empty
    // string.
    std::vector<std::string> got;
    void Handle(const std::string& name) {
        // The handler receives a std::any that must hold a Notification, and the payload inside
        // must be exactly a std::string. Any other type makes std::any_cast throw
        // std::bad_any_cast, which is why the posts below wrap literals in std::string.
        OnMessage(name, [this](const std::any& a) {
            const auto& n = std::any_cast<const Notification&>(a);
            std::string data = n.data.has_value() ? std::any_cast<std::string>(n.data) : "-";
            got.push_back(n.name + ":" + data + (n.sender ? "@" + n.sender->gameObject()->name() : ""));
        });
    }
};

// Each listener gets a GameObject of its own, so tests can destroy one without touching the
// others. Handling a name here does not register the listener with the center; the test does that
// itself.
Listener* MakeListener(const std::string& name, std::initializer_list<std::string> handles) {
    auto* l = GameObject::Create(name)->AddComponent<Listener>();
    for (auto& h : handles) l->Handle(h);
    return l;
}

}  // namespace

TEST(NotificationCenter, DefaultCenterIsOnePersistentObjectPerWorld) {
    TestWorld w;
    NotificationCenter* c = NotificationCenter::DefaultCenter();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->gameObject()->name(), "Default Notification Center");
    EXPECT_EQ(NotificationCenter::DefaultCenter(), c);
    w->ClearScene();
    w.Frame();
    EXPECT_EQ(NotificationCenter::DefaultCenter(), c) << "kept across scene loads";
    // The second World becomes the current one while the first is still alive. Both centers
    // therefore exist at the comparison, and different pointers really mean different objects.
    TestWorld other;
    EXPECT_NE(NotificationCenter::DefaultCenter(), c);
}

TEST(NotificationCenter, DeliversByNameToEveryHandlingComponentOnce) {
    TestWorld w;
    NotificationCenter* c = NotificationCenter::DefaultCenter();
    // This listener handles nothing. It is here so that the recorded sender has an object name to
    // check.
    auto* sender = GameObject::Create("HttpAPIManager")->AddComponent<Listener>();
    auto* a = MakeListener("a", {"LoginBegin"});
    // The second listener is not registered with the center. It can only be reached through the
    // object it shares with the registered one.
    auto* second = a->gameObject()->AddComponent<Listener>();
    second->Handle("LoginBegin");
    auto* silent = MakeListener("silent", {});  // handles nothing: skipped without error

    // The list form registers the observer under both names, although it has no handler for
    // LoginEnd. The later LoginEnd post must then pass over it without recording anything.
    NotificationExtansion::AddObserver(a, std::vector<std::string>{"LoginBegin", "LoginEnd"});
    NotificationExtansion::AddObserver(a, "LoginBegin");  // already listed
    c->AddObserver(silent, "LoginBegin", sender);
    NotificationExtansion::PostNotification(sender, NotificationExtansion::MSGT_LoginBegin,
                                            std::string("go"));
    c->PostNotification(nullptr, "LoginEnd");

    EXPECT_EQ(a->got, (std::vector<std::string>{"LoginBegin:go@HttpAPIManager"}))
        << "once per post, no LoginEnd handler";
    EXPECT_EQ(second->got, a->got) << "every component of the observer's object with the operation";
    // The two entries are the first listener and the silent one. The repeated registration added
    // nothing, and the second listener was not registered itself.
    EXPECT_EQ(c->notifications["LoginBegin"].size(), 2u);

    // The observer is the only one under LoginEnd, so removing it empties that list. The call
    // after the check removes a name that has no list and must simply return.
    c->RemoveObserver(a, "LoginEnd");
    EXPECT_EQ(c->notifications.count("LoginEnd"), 0u) << "an emptied list is dropped";
    c->RemoveObserver(a, "NeverAdded");
}

TEST(NotificationCenter, LogsEmptyNamesAndUnknownNames) {
    TestWorld w;
    NotificationCenter* c = NotificationCenter::DefaultCenter();
    auto* a = MakeListener("a", {"X"});
    // An empty name is logged and leaves no entry behind, so the whole table is still empty
    // afterwards.
    c->AddObserver(a, "");
    EXPECT_TRUE(w.LogHas("Null name specified for notification in AddObserver."));
    EXPECT_TRUE(c->notifications.empty());
    c->PostNotification(a, "");
    EXPECT_TRUE(w.LogHas("Null name sent to PostNotification."));
    // Nobody observes these two names. Each post must log its own name, with a payload or without
    // one.
    NotificationExtansion::PostNotification(nullptr, "UpgradeCheckBegin", std::string("Checking version..."));
    NotificationExtansion::PostNotification(nullptr, "UpgradeCheckEnd");
    EXPECT_TRUE(w.LogHas("Notify list not found in PostNotification.UpgradeCheckBegin"));
    EXPECT_TRUE(w.LogHas("Notify list not found in PostNotification.UpgradeCheckEnd"));
}

TEST(NotificationCenter, DestroyedObserversArePrunedAtTheNextPost) {
    TestWorld w;
    NotificationCenter* c = NotificationCenter::DefaultCenter();
    auto* stays = MakeListener("stays", {"Tick"});
    auto* goes = MakeListener("goes", {"Tick"});
    auto* comp = MakeListener("comp", {"Tick"});
    // The object to be destroyed is registered first, so the survivor sits between two dead
    // entries. Pruning must not skip it while the list shrinks.
    for (Component* o :
         {static_cast<Component*>(goes), static_cast<Component*>(stays), static_cast<Component*>(comp)})
        c->AddObserver(o, "Tick");
    engine::Destroy(goes->gameObject());
    engine::Destroy(comp);  // the component alone
    // The frame completes both destructions before the post, so the center meets observers that
    // are really gone.
    w.Frame();
    EXPECT_EQ(c->notifications["Tick"].size(), 3u) << "listed until the next post";
    // One post does both jobs: it delivers to the survivor and shrinks the list from three entries
    // to one.
    c->PostNotification(nullptr, "Tick", std::string("1"));
    EXPECT_EQ(stays->got, (std::vector<std::string>{"Tick:1"}));
    ASSERT_EQ(c->notifications["Tick"].size(), 1u);
    EXPECT_EQ(c->notifications["Tick"][0].get(), stays);
}

TEST(NotificationCenter, ObserversMayChangeTheListWhileNotified) {
    TestWorld w;
    NotificationCenter* c = NotificationCenter::DefaultCenter();
    auto* late = MakeListener("late", {"Go"});
    auto* first = GameObject::Create("first")->AddComponent<Listener>();
    int calls = 0;
    // While it is being notified, the callback removes its own registration, adds another observer
    // and destroys its own object. Delivery must not depend on the live list or on this observer
    // still existing.
    first->OnMessage("Go", [&](const std::any&) {
        ++calls;
        c->RemoveObserver(first, "Go");
        c->AddObserver(late, "Go");
        engine::Destroy(first->gameObject());
    });
    c->AddObserver(first, "Go");
    c->PostNotification(nullptr, "Go", std::string("x"));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(late->got.empty()) << "an observer added during a post waits for the next one";
    // The late observer was registered during the first post, so it receives only "y" from this
    // one.
    c->PostNotification(nullptr, "Go", std::string("y"));
    EXPECT_EQ(late->got, (std::vector<std::string>{"Go:y"}));
}

TEST(EventKeys, EventAndTagMembers) {
    using J = nlohmann::ordered_json;
    // Only the presence of the key matters, not its value, so the null event in the next check
    // counts as existing.
    EXPECT_TRUE(sizzle::EventExtansion::IsExistEventData(J{{"event", "x"}}));
    EXPECT_TRUE(sizzle::EventExtansion::ParseEventData(J{{"event", nullptr}}));
    EXPECT_FALSE(sizzle::EventExtansion::IsExistEventData(J{{"tag", 1}}));
    EXPECT_TRUE(sizzle::TagExtansion::IsExistTagData(J{{"tag", 1}}));
    // An array that contains the text "tag" has no member of that name. The string and the null
    // value in the next checks are not objects either, and all of them must give false instead of
    // throwing.
    EXPECT_FALSE(sizzle::TagExtansion::ParseTagData(J::array({"tag"})));
    EXPECT_FALSE(sizzle::EventExtansion::IsExistEventData(J("event")));
    EXPECT_FALSE(sizzle::TagExtansion::IsExistTagData(J()));
}

// --- messenger ---

namespace {

// Its methods differ in parameter list and leave distinct labels, so the log shows which callbacks
// a send chose and in what order.
class Receiver : public Component {
public:
    std::vector<std::string> got;
    void None() { got.push_back("none"); }
    void Int(int v) { got.push_back("int " + std::to_string(v)); }
    // It has the same parameters as Int, which shows that one send reaches several matching
    // callbacks in the order they were registered.
    void IntAgain(int v) { got.push_back("again " + std::to_string(v)); }
    void Long(int64_t v) { got.push_back("long " + std::to_string(v)); }
    // The value is scaled by ten and truncated to keep the text free of decimals: 2.5 is recorded
    // as 25.
    void Float(float v) { got.push_back("float " + std::to_string(static_cast<int>(v * 10))); }
    void Text(const std::string& s) { got.push_back("text " + s); }
    void Pair(int a, const std::string& b) { got.push_back("pair " + std::to_string(a) + b); }
    void Six(int a, int b, int c, int d, int e, bool f) {
        got.push_back("six " + std::to_string(a + b + c + d + e) + (f ? "T" : "F"));
    }
    // It runs while "k" is being sent and changes that key's registrations, its own included. Int
    // is not registered when the test calls this, so the second removal also covers a missing
    // entry.
    void Unregister() {
        got.push_back("unregister");
        Messenger::UnRegister("k", this, &Receiver::Unregister);
        Messenger::UnRegister("k", this, &Receiver::Int);
    }
};

int gFreeCalls = 0;
void FreeFunction(int) {
    ++gFreeCalls;
}

}  // namespace

TEST(Messenger, CallsOnlyCallbacksWhoseParametersMatchExactly) {
    TestWorld w;
    auto* r = GameObject::Create("r")->AddComponent<Receiver>();
    Messenger::Register("k", r, &Receiver::None);
    Messenger::Register("k", r, &Receiver::Int);
    Messenger::Register("k", r, &Receiver::Int);  // already registered
    Messenger::Register("k", r, &Receiver::IntAgain);
    Messenger::Register("k", r, &Receiver::Long);
    Messenger::Register("k", r, &Receiver::Float);
    Messenger::Register("k", r, &Receiver::Text);
    Messenger::Register("k", r, &Receiver::Pair);
    Messenger::Register("k", r, &Receiver::Six);
    Messenger::Register("k", &FreeFunction);

    struct Case {
        std::function<void()> send;
        std::vector<std::string> expect;
    };
    // The argument types are deduced at the call, so 5 is an int and int64_t(5) is not. The order
    // of arguments counts too, and a sixth int does not stand in for the bool that Six takes.
    const Case cases[] = {
        {[] { Messenger::Send("k"); }, {"none"}},
        {[] { Messenger::Send("k", 5); }, {"int 5", "again 5"}},
        {[] { Messenger::Send("k", int64_t(5)); }, {"long 5"}},
        {[] { Messenger::Send("k", 2.5f); }, {"float 25"}},
        {[] { Messenger::Send("k", 2.5); }, {}},  // a double is not a float
        {[] { Messenger::Send("k", std::string("hi")); }, {"text hi"}},
        {[] { Messenger::Send("k", "hi"); }, {}},  // a character pointer is not a string
        {[] { Messenger::Send("k", 1, std::string("b")); }, {"pair 1b"}},
        {[] { Messenger::Send("k", std::string("b"), 1); }, {}},
        {[] { Messenger::Send("k", 1, 2, 3, 4, 5, true); }, {"six 15T"}},
        {[] { Messenger::Send("k", 1, 2, 3, 4, 5, 6); }, {}},
        {[] { Messenger::Send("nobody", 5); }, {}},
    };
    // The log is cleared before each send, so an empty expectation means that this send called
    // nothing.
    for (const Case& c : cases) {
        r->got.clear();
        c.send();
        EXPECT_EQ(r->got, c.expect);
    }
    EXPECT_EQ(gFreeCalls, 0) << "a plain function is not bound to an object and never runs";
    EXPECT_TRUE(w.LogHas("Messenger Send nobody"));
}

TEST(Messenger, UnregisterDestroyedTargetsAndWorlds) {
    TestWorld w;
    auto* r = GameObject::Create("r")->AddComponent<Receiver>();
    auto* gone = GameObject::Create("gone")->AddComponent<Receiver>();
    Messenger::Register("k", r, &Receiver::Int);
    Messenger::Register("k", gone, &Receiver::Int);
    Messenger::Register("other", r, &Receiver::None);
    engine::Destroy(gone->gameObject());
    w.Frame();
    Messenger::Send("k", 1);  // the destroyed target is skipped, not called
    EXPECT_EQ(r->got, (std::vector<std::string>{"int 1"}));

    // After this the receiver has no callback left for "k". The next send must leave the log at
    // the single entry from before.
    Messenger::UnRegister("k", r, &Receiver::Int);
    Messenger::UnRegister("k", r, &Receiver::Long);  // never registered
    Messenger::Send("k", 1);
    EXPECT_EQ(r->got.size(), 1u);
    Messenger::Register("k", r, &Receiver::Int);
    Messenger::UnRegister("k", r, &Receiver::Int);
    Messenger::Register("k", r, &Receiver::Int);
    // Without a callback the whole key is dropped. The registration under "other" remains, which
    // gives UnRegisterAll something to clear.
    Messenger::UnRegister("k");
    EXPECT_EQ(Messenger::events().count("k"), 0u);
    Messenger::UnRegisterAll();
    EXPECT_TRUE(Messenger::events().empty());

    // The callback that unregisters itself comes first, so None is still waiting when the list
    // changes. The first send gives "unregister" and "none", the second only "none".
    Messenger::Register("k", r, &Receiver::Unregister);
    Messenger::Register("k", r, &Receiver::None);
    r->got.clear();
    Messenger::Send("k");
    Messenger::Send("k");
    EXPECT_EQ(r->got, (std::vector<std::string>{"unregister", "none", "none"}))
        << "a callback may unregister itself while the key is being sent";

    // None is still registered for "k" in the first World, so an empty table here proves the
    // separation.
    TestWorld other;
    EXPECT_TRUE(Messenger::events().empty()) << "registrations are per World";
}

TEST(Messenger, PostSendsOnALaterFrame) {
    TestWorld w;
    auto* r = GameObject::Create("r")->AddComponent<Receiver>();
    Messenger::Register("k", r, &Receiver::Text);
    // Post only queues the message. Neither the callback nor the send's log line may appear until
    // a frame has run.
    Messenger::Post("k", std::string("later"));
    EXPECT_TRUE(r->got.empty());
    EXPECT_FALSE(w.LogHas("Messenger Send k"));
    w.Frame();
    EXPECT_EQ(r->got, (std::vector<std::string>{"text later"}));
}
