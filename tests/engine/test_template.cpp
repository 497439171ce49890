// Templates and scenes as JSON: independent instances with in-template references, lifecycle
// after every field is set, scene paths, live clones, dumps, and broken data of every kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/registry.h"
#include "engine/template.h"
#include "engine/world.h"
#include "tests/support/test_world.h"

using namespace engine;
using sizzle::testing::TempDir;
using sizzle::testing::TestWorld;
using Json = nlohmann::ordered_json;

namespace {

// Tests how JSON templates and scenes become live objects, and how live objects are cloned or
// written back as JSON. Text enters a World's TemplateLibrary through Add or LoadFolder;
// Instantiate then builds the objects, fills fields, resolves reference paths and finally wakes
// the components. TplHand and TplBody report their lifecycle calls through Note to the EventLog
// that is alive, so a test can compare the order as one string. Both types must be registered by
// name before any template using them is instantiated.
std::vector<std::string>* gEvents = nullptr;
// Does nothing while no EventLog exists, so tests that ignore the order need no setup.
void Note(const std::string& e) {
    if (gEvents) gEvents->push_back(e);
}

// The target for component references. Its grip defaults to 1, so the 3 or 9 seen in the tests
// must have come from a template or a clone.
class TplHand : public Component {
public:
    int grip = 1;
    void Awake() override { Note("Awake:" + gameObject()->name()); }

    SIZZLE_FIELDS(TplHand, grip)
};

// Has a field of each kind the tests load: number, text, component reference, object reference,
// list of references, template reference and vector. Awake copies what it finds into separate
// members, so a test can later tell whether the fields were filled before it ran.
class TplBody : public Component {
public:
    int hp = 0;
    std::string label;
    Ref<TplHand> hand;
    Ref<GameObject> self;
    Ref<GameObject> outside;
    std::vector<Ref<GameObject>> seats;
    TemplateRef next;
    Vector3 offset;

    // What Awake saw.
    bool awoken = false;
    // No test sets hp or grip to -1, so this value means that Awake has not run or, for the grip,
    // that hand was empty.
    int hpAtAwake = -1;
    int gripAtAwake = -1;
    bool selfAtAwake = false;

    void Awake() override {
        awoken = true;
        hpAtAwake = hp;
        // Reads through the reference on purpose: this gives the right grip only if the other
        // object was built and filled before Awake.
        gripAtAwake = hand ? hand->grip : -1;
        selfAtAwake = self.get() == gameObject();
        Note("Awake:" + gameObject()->name());
    }
    void OnEnable() override { Note("OnEnable:" + gameObject()->name()); }
    void Start() override { Note("Start:" + gameObject()->name()); }

    // The names listed here are the keys used under "fields" in the JSON. The records made by
    // Awake are left out because they are observations and not data.
    SIZZLE_FIELDS(TplBody, hp, label, hand, self, outside, seats, next, offset)
};

// The value itself is of no interest; initialising it runs the registrations before main, and so
// before the first test.
const bool kRegistered = [] {
    ComponentRegistry::Register<TplHand>("TplHand");
    ComponentRegistry::Register<TplBody>("TplBody");
    return true;
}();

// Collects events for as long as it lives. The destructor clears the global pointer so that Note
// cannot write into a destroyed list. Keep to one at a time, since a second would take over and
// leave none installed when it ends.
struct EventLog {
    std::vector<std::string> events;
    EventLog() { gEvents = &events; }
    ~EventLog() { gEvents = nullptr; }
    // Puts a space after each event, including the last, which is why the expected strings end in
    // one.
    std::string Join() const {
        std::string s;
        for (auto& e : events) s += e + " ";
        return s;
    }
};

// In references, "#" is the template's own root, "#/Arm/Hand" a path below it, and "[1]" the
// second of several children with the same name. The hand field names an object but receives that
// object's TplHand. The offset gives only x, to show that y and z keep their defaults.
const char* kCustomer = R"({
  "name": "customer",
  "objects": {
    "name": "Customer", "tag": "Player", "layer": 5,
    "transform": {"localPosition": {"x": 1, "y": 2, "z": 0}, "localScale": {"x": 2, "y": 2, "z": 1}},
    "components": [
      {"type": "TplBody", "fields": {
        "hp": 7, "label": "vip", "hand": "#/Arm/Hand", "self": "#",
        "seats": ["#/Seat", "#/Seat[1]"], "next": "chef", "offset": {"x": 0.5}}}
    ],
    "children": [
      {"name": "Arm", "children": [
        {"name": "Hand", "components": [{"type": "TplHand", "fields": {"grip": 3}}]}]},
      {"name": "Seat"},
      {"name": "Seat", "active": false, "components": [{"type": "TplHand"}]}
    ]
  }
})";

TemplateLibrary& Lib(TestWorld& w) {
    return w->Get<TemplateLibrary>();
}

// Returns null when no object lies at the path, so a failed lookup reaches the test as a failed
// comparison.
GameObject* Child(GameObject* go, std::string_view path) {
    Transform* t = go->transform()->Find(path);
    return t ? t->gameObject() : nullptr;
}

// Looks for part of a message, and only among the errors, so a plain log line with the same text
// does not count.
bool HasError(TestWorld& w, std::string_view needle) {
    for (auto& e : w->log().Errors())
        if (e.find(needle) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(Template, TwoInstancesAreIndependentCopies) {
    TestWorld w;
    std::string error;
    ASSERT_TRUE(Lib(w).Add("customer", kCustomer, &error)) << error;
    GameObject* a = Instantiate("customer");
    GameObject* b = Instantiate("customer");
    ASSERT_TRUE(a && b);
    ASSERT_NE(a, b);
    EXPECT_EQ(a->name(), "Customer(Clone)");
    EXPECT_EQ(a->tag(), "Player");
    EXPECT_EQ(a->layer(), 5);
    EXPECT_EQ(a->transform()->localPosition(), Vector3(1, 2, 0));
    EXPECT_EQ(a->transform()->localScale(), Vector3(2, 2, 1));

    // Both copies pass the same checks, and the references are compared with objects of the copy
    // being checked, so a reference into the other one would fail.
    for (GameObject* inst : {a, b}) {
        auto* body = inst->GetComponent<TplBody>();
        ASSERT_TRUE(body);
        EXPECT_EQ(body->hp, 7);
        EXPECT_EQ(body->label, "vip");
        EXPECT_EQ(body->offset, Vector3(0.5f, 0, 0));
        EXPECT_EQ(body->next.name(), "chef");
        ASSERT_TRUE(body->hand);
        EXPECT_EQ(body->hand->gameObject(), Child(inst, "Arm/Hand")) << "reference points into its own copy";
        EXPECT_EQ(body->hand->grip, 3);
        EXPECT_EQ(body->self.get(), inst);
        ASSERT_EQ(body->seats.size(), 2u);
        // Child 0 is Arm, so the two Seats are children 1 and 2.
        EXPECT_EQ(body->seats[0].get(), inst->transform()->GetChild(1)->gameObject());
        EXPECT_EQ(body->seats[1].get(), inst->transform()->GetChild(2)->gameObject()) << "second namesake";
        EXPECT_FALSE(body->seats[1]->activeSelf());
    }

    auto* bodyA = a->GetComponent<TplBody>();
    auto* bodyB = b->GetComponent<TplBody>();
    // Changed through the reference and not just on the component, to show that the two copies do
    // not share a hand either.
    bodyA->hand->grip = 40;
    bodyA->hp = 1;
    EXPECT_EQ(bodyB->hand->grip, 3);
    EXPECT_EQ(bodyB->hp, 7);

    Destroy(a);
    // Stepping a frame lets the destruction take full effect before the other copy is examined.
    w.Frame();
    EXPECT_TRUE(bodyB->hand) << "destroying one copy leaves the other's references alone";
    EXPECT_EQ(bodyB->hand->grip, 3);
    // The parsed template itself is untouched by what instances do.
    GameObject* c = Instantiate("customer");
    EXPECT_EQ(c->GetComponent<TplBody>()->hp, 7);
}

TEST(Template, AwakeRunsAfterEveryFieldAndReferenceIsSet) {
    TestWorld w;
    ASSERT_TRUE(Lib(w).Add("customer", kCustomer));
    GameObject* parent = GameObject::Create("Map");
    // Created just before Instantiate, so the log starts with the first event of the new copy.
    EventLog log;
    GameObject* a = Instantiate("customer", parent->transform());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->transform()->parent(), parent->transform());
    auto* body = a->GetComponent<TplBody>();
    EXPECT_TRUE(body->awoken);
    EXPECT_EQ(body->hpAtAwake, 7);
    EXPECT_EQ(body->gripAtAwake, 3) << "a child's component is filled before the parent wakes";
    EXPECT_TRUE(body->selfAtAwake);
    // The root wakes before Hand, yet it already saw Hand's grip of 3, so filling must be finished
    // for the whole tree before waking starts. TplHand reports Awake only, so its other calls do
    // not appear.
    EXPECT_EQ(log.Join(), "Awake:Customer(Clone) OnEnable:Customer(Clone) Awake:Hand ")
        << "the inactive Seat does not wake";
    // Cleared so that the next comparison sees only what the frame adds; Start waits for that
    // frame.
    log.events.clear();
    w.Frame();
    EXPECT_EQ(log.Join(), "Start:Customer(Clone) ");
    log.events.clear();
    // Child 2 is the second Seat, inactive in the template. Its Awake comes within SetActive, with
    // no frame in between.
    a->transform()->GetChild(2)->gameObject()->SetActive(true);
    EXPECT_EQ(log.Join(), "Awake:Seat ");
}

TEST(Template, DisabledComponentAndInactiveParentWaitForActivation) {
    TestWorld w;
    ASSERT_TRUE(Lib(w).Add("t", R"({"objects": {"name": "T", "components": [
        {"type": "TplBody", "enabled": false, "fields": {"hp": 2}}]}})"));
    EventLog log;
    GameObject* a = Instantiate("t");
    EXPECT_EQ(log.Join(), "Awake:T(Clone) ") << "Awake runs, OnEnable waits for enabled";
    EXPECT_FALSE(a->GetComponent<TplBody>()->enabled());

    // The copy made below it is active itself but has an inactive parent, which must be enough to
    // hold Awake back.
    GameObject* hidden = GameObject::Create("Hidden");
    hidden->SetActive(false);
    log.events.clear();
    GameObject* b = Instantiate("t", hidden->transform());
    EXPECT_EQ(log.Join(), "");
    // The fields are filled although nothing has woken, so waking later needs no further loading.
    EXPECT_EQ(b->GetComponent<TplBody>()->hp, 2);
    // Only Awake follows: the component is still disabled, so OnEnable keeps waiting.
    hidden->SetActive(true);
    EXPECT_EQ(log.Join(), "Awake:T(Clone) ");
}

TEST(Template, ScenePathsResolveAgainstTheScene) {
    TestWorld w;
    std::string error;
    // Returns the first root object. A path that starts with "/" is resolved from the scene's
    // roots, unlike "#", which stays within the object's own tree.
    GameObject* first = LoadScene(R"({"name": "main", "objects": [
        {"name": "Canvas", "tag": "MainCanvas", "rect": {"sizeDelta": {"x": 1080, "y": 1920}},
         "children": [{"name": "Panel"}, {"name": "Panel"}]},
        {"name": "Hud", "components": [
            {"type": "RectTransform", "fields": {"sizeDelta": {"x": 5, "y": 6}}},
            {"type": "TplBody", "fields": {"outside": "/Canvas/Panel[1]", "self": "#", "hand": "/Hud"}}]}
    ]})",
                                  &error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->name(), "Canvas") << "scene roots keep their names";
    ASSERT_EQ(w->roots().size(), 2u);
    ASSERT_TRUE(first->rectTransform());
    EXPECT_EQ(first->rectTransform()->sizeDelta(), Vector2(1080, 1920));
    GameObject* hud = w->roots()[1];
    ASSERT_TRUE(hud->rectTransform());
    EXPECT_EQ(hud->rectTransform()->sizeDelta(), Vector2(5, 6)) << "a transform entry sets the one transform";
    // The two are the rect transform and TplBody; a second transform here would mean the entry was
    // added as a component instead of applied.
    EXPECT_EQ(hud->components().size(), 2u);
    auto* body = hud->GetComponent<TplBody>();
    EXPECT_EQ(body->outside.get(), first->transform()->GetChild(1)->gameObject());
    EXPECT_EQ(body->self.get(), hud);
    // The path leads to a real object that lacks the wanted component, so the field stays empty
    // and an error is logged, but the scene still loads.
    EXPECT_FALSE(body->hand) << "Hud has no TplHand";
    EXPECT_TRUE(HasError(w, "\"/Hud\" has no component of the field's type"));

    ASSERT_TRUE(Lib(w).Add("item", R"({"objects": {"name": "Item", "components": [
        {"type": "TplBody", "fields": {"outside": "/Canvas/Panel"}}]}})"));
    GameObject* item = Instantiate("item", first->transform()->GetChild(1));
    // The item's parent is the second Panel while its path names the first, so the place of
    // instantiation does not affect a scene path.
    EXPECT_EQ(item->GetComponent<TplBody>()->outside.get(), first->transform()->GetChild(0)->gameObject());
}

TEST(Template, BrokenPartsAreLoggedAndTheRestIsBuilt) {
    TestWorld w;
    // Add accepts this because its structure is valid; unknown types, wrong values and dead
    // references come to light only when an instance is built.
    ASSERT_TRUE(Lib(w).Add("broken", R"({"objects": {"name": "B", "components": [
        {"type": "NoSuchComponent", "fields": {"x": 1}},
        {"type": "TplBody", "fields": {"hp": "lots", "label": "kept", "hand": "#/Missing",
                                        "self": 5, "outside": "Canvas/Panel", "seats": ["#", "#/Nope"]}}],
      "children": [{"name": "Kid", "transform": {"localPosition": "here"}}]}})"));
    GameObject* b = Instantiate("broken");
    ASSERT_TRUE(b) << "the load goes on";
    ASSERT_EQ(b->components().size(), 2u) << "transform and the known component";
    auto* body = b->GetComponent<TplBody>();
    // A value of the wrong type leaves the member at its default, here 0.
    EXPECT_EQ(body->hp, 0);
    EXPECT_EQ(body->label, "kept");
    EXPECT_FALSE(body->hand);
    EXPECT_FALSE(body->self);
    EXPECT_FALSE(body->outside);
    // A broken entry keeps its place as an empty reference, so the entries after it do not move to
    // other indices.
    ASSERT_EQ(body->seats.size(), 2u);
    EXPECT_EQ(body->seats[0].get(), b);
    EXPECT_FALSE(body->seats[1]);
    EXPECT_TRUE(body->awoken);
    // Each message leads back to the source by naming the template, object, field or list index at
    // fault.
    for (const char* needle :
         {"template 'broken': #: unknown component type 'NoSuchComponent' left out",
          "hp: expected a number, got string", "hand: broken reference: no object at \"#/Missing\"",
          "self: expected an object path, got number", "outside: reference \"Canvas/Panel\" is neither",
          "seats[1]: broken reference: no object at \"#/Nope\"",
          "template 'broken': #/Kid: transform: localPosition: expected an object, got string"})
        EXPECT_TRUE(HasError(w, needle)) << needle;

    EXPECT_EQ(Instantiate("not-loaded"), nullptr);
    EXPECT_TRUE(HasError(w, "template 'not-loaded' is not loaded"));
}

TEST(Template, MalformedDataFailsTheLoadWithAClearError) {
    // Builds 300 objects nested inside each other. The text is well-formed JSON, so only the depth
    // limit of 256 can refuse it.
    std::string deep = R"({"objects": )";
    for (int i = 0; i < 300; ++i) deep += R"({"name": "n", "children": [)";
    deep += "{}";
    for (int i = 0; i < 300; ++i) deep += "]}";
    deep += "}";
    // Holds a text to refuse and a fragment its error must contain; a fragment is enough because
    // most messages also give the position of the fault.
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"{", "not JSON"},
        {"", "not JSON"},
        {"[]", "expected a JSON object, got array"},
        {R"({"name": "x"})", "no \"objects\""},
        {R"({"objects": 5})", "objects: an object must be a JSON object, got number"},
        {R"({"objects": {"name": 5}})", "objects: \"name\" must be a string"},
        {R"({"objects": {"components": {}}})", "\"components\" must be an array"},
        {R"({"objects": {"components": [{"fields": {}}]}})", "objects.components[0]: \"type\" must be"},
        {R"({"objects": {"components": [{"type": "TplHand", "fields": []}]}})",
         "\"fields\" must be an object"},
        {R"({"objects": {"components": [{"type": "TplHand", "enabled": "no"}]}})", "\"enabled\" must be"},
        {R"({"objects": {"children": [{"name": "a"}, 3]}})", "objects.children[1]: an object must be"},
        {R"({"objects": {"layer": 99}})", "\"layer\" must be an integer from 0 to 31"},
        {R"({"objects": {"active": 1}})", "\"active\" must be true or false"},
        {R"({"objects": {"rect": []}})", "\"rect\" must be an object"},
        {deep, "nested more than 256 deep"},
    };
    TestWorld w;
    // A good template is stored under the same name first, so each failing Add below has something
    // it could wrongly overwrite.
    ASSERT_TRUE(Lib(w).Add("t", R"({"objects": {"name": "Good"}})"));
    for (auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Lib(w).Add("t", c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // rfind starting at position 0 can match only at the very beginning, so this checks the
        // prefix and not just its presence.
        EXPECT_EQ(error.rfind("template 't': ", 0), 0u) << error;
    }
    EXPECT_EQ(Instantiate("t")->name(), "Good(Clone)") << "a failed load keeps the previous template";

    std::string error;
    EXPECT_EQ(LoadScene("{\"objects\": [", &error), nullptr);
    EXPECT_NE(error.find("not JSON"), std::string::npos);
    // Valid JSON without a single root leaves no first object to return, so it counts as a failure
    // too.
    EXPECT_EQ(LoadScene(R"({"name": "empty", "objects": []})", &error), nullptr);
    // The whole text is compared, which also shows that the earlier "not JSON" message was
    // replaced and not added to.
    EXPECT_EQ(error, "scene 'empty' has no objects");
}

TEST(Template, EveryTruncationOfATemplateIsRefused) {
    TestWorld w;
    // Parsing and dumping gives compact text that ends in its closing brace. With trailing
    // whitespace, the longest cuts would still be complete documents and would load.
    const std::string text = Json::parse(kCustomer).dump();
    // Starts at the empty text and stops one byte short of the whole.
    for (size_t n = 0; n < text.size(); ++n)
        EXPECT_FALSE(Lib(w).Add("t", std::string_view(text).substr(0, n))) << n;
    EXPECT_TRUE(Lib(w).Add("t", text));
}

TEST(Template, LiveCloneCopiesCurrentStateAndRemapsInternalReferences) {
    TestWorld w;
    GameObject* outside = GameObject::Create("Outside");
    // The next line needs a rect transform, which the last argument asks for.
    GameObject* root = GameObject::Create("Table", nullptr, true);
    root->rectTransform()->sizeDelta({30, 40});
    GameObject* seatA = GameObject::Create("Seat", root->transform());
    GameObject* seatB = GameObject::Create("Seat", root->transform());
    auto* hand = seatB->AddComponent<TplHand>();
    hand->grip = 9;
    auto* body = root->AddComponent<TplBody>();
    body->hp = 12;
    body->hand = hand;
    body->self = root;
    body->outside = outside;
    // Mixes references into the tree with one that leaves it, because cloning has to treat the two
    // differently within one list.
    body->seats = {seatA, seatB, outside};
    body->next = TemplateRef("chef");
    body->set_enabled(false);
    seatA->SetActive(false);

    // The original objects were set up before this, so only the clone's events are collected.
    EventLog log;
    GameObject* parent = GameObject::Create("Map");
    GameObject* clone = Instantiate(root, parent->transform());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->name(), "Table(Clone)");
    EXPECT_EQ(clone->transform()->parent(), parent->transform());
    ASSERT_TRUE(clone->rectTransform());
    EXPECT_EQ(clone->rectTransform()->sizeDelta(), Vector2(30, 40));
    auto* cb = clone->GetComponent<TplBody>();
    ASSERT_TRUE(cb);
    EXPECT_NE(cb, body);
    EXPECT_EQ(cb->hp, 12);
    EXPECT_FALSE(cb->enabled());
    EXPECT_EQ(cb->next.name(), "chef");
    // Both values were in place when the clone woke, so copying and redirecting references come
    // before Awake, as they do for a template.
    EXPECT_EQ(cb->hpAtAwake, 12);
    EXPECT_EQ(cb->gripAtAwake, 9);
    GameObject* cSeatA = clone->transform()->GetChild(0)->gameObject();
    GameObject* cSeatB = clone->transform()->GetChild(1)->gameObject();
    EXPECT_FALSE(cSeatA->activeSelf());
    EXPECT_EQ(cb->hand->gameObject(), cSeatB) << "internal reference points into the clone";
    EXPECT_EQ(cb->self.get(), clone);
    EXPECT_EQ(cb->outside.get(), outside) << "a reference out of the tree keeps its target";
    ASSERT_EQ(cb->seats.size(), 3u);
    EXPECT_EQ(cb->seats[0].get(), cSeatA);
    EXPECT_EQ(cb->seats[1].get(), cSeatB);
    EXPECT_EQ(cb->seats[2].get(), outside);
    EXPECT_EQ(body->hand.get(), hand) << "the original is untouched";
    // Only the root gets the "(Clone)" suffix. Its disabled component wakes without OnEnable, and
    // of the two Seats only the second has a component that reports.
    EXPECT_EQ(log.Join(), "Awake:Table(Clone) Awake:Seat ");
}

TEST(Template, DumpReadsBackAsTheSameTree) {
    TestWorld w;
    ASSERT_TRUE(Lib(w).Add("customer", kCustomer));
    GameObject* a = Instantiate("customer");
    // Differs from the template's 7, so the dump has to come from the live object and not from the
    // template it was made of.
    a->GetComponent<TplBody>()->hp = 55;
    std::string dump = DumpObject(a);
    std::string error;
    ASSERT_TRUE(Lib(w).Add("dumped", dump, &error)) << error << "\n" << dump;
    GameObject* b = Instantiate("dumped");
    // The dump kept the name "Customer(Clone)", and instantiating it adds the suffix once more.
    EXPECT_EQ(b->name(), "Customer(Clone)(Clone)");
    auto ja = Json::parse(dump)["objects"];
    auto jb = Json::parse(DumpObject(b))["objects"];
    EXPECT_EQ(ja["name"], "Customer(Clone)");
    // The names differ by that extra suffix, so they are removed before the rest is compared as a
    // whole.
    ja.erase("name");
    jb.erase("name");
    EXPECT_EQ(ja, jb);
    auto fields = ja["components"][0]["fields"];
    EXPECT_EQ(fields["hp"], 55);
    // A live reference is turned back into the path form that the loader reads.
    EXPECT_EQ(fields["hand"], "#/Arm/Hand");
    EXPECT_EQ(fields["self"], "#");
    EXPECT_EQ(fields["seats"], Json::parse(R"(["#/Seat", "#/Seat[1]"])"));
    // A reference that was never set is written as null, not left out.
    EXPECT_EQ(fields["outside"], nullptr);
    EXPECT_EQ(ja["transform"]["localPosition"], Json::parse(R"({"x":1,"y":2,"z":0})"));
}

TEST(Template, PathsNameOneObjectAmongNamesakes) {
    TestWorld w;
    GameObject* r0 = GameObject::Create("Root");
    GameObject* r1 = GameObject::Create("Root");
    GameObject* a = GameObject::Create("a", r1->transform());
    GameObject* a1 = GameObject::Create("a", r1->transform());
    GameObject* b = GameObject::Create("b", r0->transform());
    // Its name looks like the path of a second "b", although there is only one object called "b".
    GameObject* odd = GameObject::Create("b[1]", r0->transform());
    GameObject* deep = GameObject::Create("leaf", a1->transform());
    // The below path is null for an object outside r1 and empty for r1 itself; the two cases must
    // not be confused.
    struct Case {
        GameObject* go;
        const char* scene;
        const char* below;  // below r1
    } cases[] = {
        {r0, "/Root", nullptr},
        {r1, "/Root[1]", ""},
        {a, "/Root[1]/a", "a"},
        {a1, "/Root[1]/a[1]", "a[1]"},
        {deep, "/Root[1]/a[1]/leaf", "a[1]/leaf"},
    };
    for (auto& c : cases) {
        // Each path is checked in both directions, from object to path and from path back to the
        // same object.
        EXPECT_EQ(ScenePath(c.go), c.scene);
        EXPECT_EQ(FindScenePath(w.world(), c.scene), c.go) << c.scene;
        auto below = PathBelow(r1, c.go);
        if (!c.below) {
            EXPECT_FALSE(below.has_value());
            // There is no path to look up for this object, so the checks below do not apply.
            continue;
        }
        ASSERT_TRUE(below.has_value());
        EXPECT_EQ(*below, c.below);
        EXPECT_EQ(FindBelow(r1, c.below), c.go) << c.below;
    }
    // An object literally named like an indexed path is found by its exact name first.
    EXPECT_EQ(ScenePath(odd), "/Root/b[1]");
    EXPECT_EQ(FindBelow(r0, "b[1]"), odd);
    EXPECT_EQ(FindBelow(r0, "b"), b);
    // r1 has two children named "a", so the highest valid index is 1.
    EXPECT_EQ(FindBelow(r1, "a[2]"), nullptr);
    // Covers a missing leading slash, an empty or unknown name, and indices that are too large,
    // not numeric, empty or negative.
    for (const char* bad : {"", "Root", "/", "/Nope", "/Root[9]", "/Root[x]", "/Root[]", "/Root[-1]"})
        EXPECT_EQ(FindScenePath(w.world(), bad), nullptr) << bad;
}

TEST(Template, LibraryIsPerWorldAndLoadsFolders) {
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(dir.path()) / "restaurant");
    auto write = [&](const std::string& rel, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the folder is loaded.
        std::ofstream(fs::path(dir.path()) / rel) << text;
    };
    write("restaurant/customer.json", kCustomer);
    write("chef.json", R"({"objects": {"name": "Chef"}})");
    write("bad.json", R"({"objects": )");
    write("notes.txt", "not a template");

    TestWorld w;
    std::string error;
    // Counts loaded templates only: the text file is passed over, and the bad file is reported
    // without stopping the rest.
    EXPECT_EQ(Lib(w).LoadFolder(dir.path(), &error), 2);
    EXPECT_NE(error.find("bad.json"), std::string::npos) << error;
    // A template's name is its path below the folder without ".json", so the subfolder is part of
    // it.
    EXPECT_EQ(Lib(w).Names(), (std::vector<std::string>{"chef", "restaurant/customer"}));

    GameObject* a = Instantiate("restaurant/customer");
    ASSERT_TRUE(a);
    // The field holds just the name "chef", which leads to the template loaded beside it.
    const TemplateRef& next = a->GetComponent<TplBody>()->next;
    ASSERT_TRUE(next.data());
    EXPECT_EQ(TemplateName(*next.data()), "chef");
    EXPECT_EQ(Instantiate(next)->name(), "Chef(Clone)");

    {
        TestWorld other;  // current on this thread while it lives
        // Made while the other World is current, so its name is looked up in a library that has no
        // such template.
        TemplateRef ref("chef");
        EXPECT_EQ(ref.data(), nullptr) << "another World does not see this World's templates";
        EXPECT_EQ(Instantiate("chef"), nullptr);
    }
    EXPECT_EQ(Lib(w).LoadFolder(dir.path() + "/missing", &error), 0);
}

TEST(TemplateLibrary, WorldsShareWhatTheSameTextParsedToAndNewTextParsesAnew) {
    const std::string one = R"({"objects": {"name": "One"}})";
    const std::string two = R"({"objects": {"name": "Two"}})";
    // Declared outside the block so that it keeps the parsed data alive after World a is gone. The
    // pointer comparison below is then meaningful, since the address cannot have been reused.
    std::shared_ptr<const TemplateData> first;
    {
        TestWorld a;
        ASSERT_TRUE(Lib(a).Add("shared/t", one));
        first = Lib(a).Find("shared/t");
    }
    TestWorld b;
    ASSERT_TRUE(Lib(b).Add("shared/t", one));
    EXPECT_EQ(Lib(b).Find("shared/t"), first) << "the same name and text: the parsed template is shared";
    // Same name, different text: sharing must depend on the content as well as on the name.
    ASSERT_TRUE(Lib(b).Add("shared/t", two));
    GameObject* go = Instantiate("shared/t");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->name(), "Two(Clone)") << "other text under the same name is parsed, not taken from before";
    EXPECT_FALSE(Lib(b).Add("shared/bad", "{not json")) << "a broken text still fails";
}
