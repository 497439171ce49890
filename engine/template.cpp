/*
 * Turns template and scene JSON into live object trees and back again. Text is parsed into a plain
 * tree of ObjectData and ComponentData whose fields stay as JSON, since they can be read only once
 * a live component exists. Build then works in two passes inside a load batch: it creates every
 * object and component, then fills in fields and resolves path references. Cloning a live object
 * takes the same route, by dumping it to that tree first. Parsed trees are shared between Worlds
 * through two process-wide, mutex-guarded caches, so they must stay unchanged after parsing.
 */
#include "engine/template.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/files.h"
#include "engine/json_record.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace engine {

using Json = nlohmann::ordered_json;

namespace {

// Deeper object trees are refused: every pass over a tree recurses once per level.
constexpr int kMaxDepth = 256;

// One component as written in the data. The fields remain raw JSON until Builder::Fill reads them
// into the live component, and the type name is not checked before Builder::Create tries to add
// it.
struct ComponentData {
    std::string type;
    bool enabled = true;
    Json fields = Json::object();
};

// One object with its subtree. The initial values here are what an object gets when its JSON
// leaves a member out or sets it to null.
struct ObjectData {
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    bool rect = false;                 // has a RectTransform
    Json transform = Json::object();   // "transform" fields
    Json rectFields = Json::object();  // "rect" fields (applied after "transform")
    std::vector<ComponentData> components;
    std::vector<ObjectData> children;
};

}  // namespace

// Declared outside the unnamed namespace because the header forward-declares it as
// engine::TemplateData and hands out pointers to it.
struct TemplateData {
    std::string name;
    std::vector<ObjectData> roots;
};

namespace {

// ---------------------------------------------------------------- paths

const std::vector<Transform*>* SiblingTransforms(const GameObject* go) {
    // A null result means the object is a scene root, whose siblings are found in the World's root
    // list instead.
    Transform* p = go->transform()->parent();
    return p ? &p->children() : nullptr;
}

// The object's path segment among its siblings: its name, or "Name[k]" after k namesakes.
std::string Segment(const GameObject* go) {
    // Counts namesakes that come before this object. With siblings A, B, A the first A gives k = 0
    // and is written "A"; the last gives k = 1 and is written "A[1]".
    int k = 0;
    if (const auto* sib = SiblingTransforms(go)) {
        for (Transform* t : *sib) {
            if (t->gameObject() == go) break;
            if (t->gameObject()->name() == go->name()) ++k;
        }
    } else if (World* w = go->world()) {
        for (GameObject* r : w->roots()) {
            if (r == go) break;
            if (r->name() == go->name()) ++k;
        }
    }
    return k == 0 ? go->name() : go->name() + "[" + std::to_string(k) + "]";
}

// Picks the object a segment names among `candidates`: an exact name first, then "Name[k]".
template <class Range, class Get>
GameObject* MatchSegment(const Range& candidates, Get get, std::string_view seg) {
    // The exact pass runs first, so an object literally named "Slot[1]" is found under that name
    // before the brackets are read as an index. Among duplicates it returns the earliest, which is
    // what a segment without an index stands for.
    for (auto& c : candidates)
        if (get(c)->name() == seg) return get(c);
    if (seg.empty() || seg.back() != ']') return nullptr;
    auto open = seg.rfind('[');
    // Demands at least one character between the brackets: "A[]" has open = 1 and size 3, so 3 > 2
    // rejects it, while "A[1]" has size 4 and 3 > 3 lets it pass.
    if (open == std::string_view::npos || open + 2 > seg.size() - 1) return nullptr;
    std::string_view digits = seg.substr(open + 1, seg.size() - open - 2);
    // Nine digits at most keep k below one billion, so the sum below cannot overflow an int.
    if (digits.empty() || digits.size() > 9) return nullptr;
    int k = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return nullptr;
        k = k * 10 + (ch - '0');
    }
    std::string_view name = seg.substr(0, open);
    // k is decremented only on a name match, because && stops early otherwise. For "A[1]" the
    // first A sees 1 and lowers it to 0, and the second A sees 0 and is returned. "A[0]" finds the
    // first A.
    for (auto& c : candidates)
        if (get(c)->name() == name && k-- == 0) return get(c);
    return nullptr;
}

// ---------------------------------------------------------------- parsing

const char* TypeOf(const Json& j) {
    return j.type_name();
}

// Returns false in every case, so a parser can set the message and leave in one statement.
bool Fail(std::string& err, const std::string& where, const std::string& what) {
    err = where + ": " + what;
    return false;
}

// A null "enabled" or "fields" counts as absent and keeps the default, while a value of the wrong
// type is an error. `where` is the JSON path put in front of messages, such as
// "objects[0].components[2]".
bool ParseComponent(const Json& j, const std::string& where, ComponentData& out, std::string& err) {
    if (!j.is_object())
        return Fail(err, where, std::string("a component must be an object, got ") + TypeOf(j));
    auto type = j.find("type");
    if (type == j.end() || !type->is_string() || type->get_ref<const std::string&>().empty())
        return Fail(err, where, "\"type\" must be a component type name");
    out.type = type->get<std::string>();
    if (auto e = j.find("enabled"); e != j.end() && !e->is_null()) {
        if (!e->is_boolean()) return Fail(err, where, "\"enabled\" must be true or false");
        out.enabled = e->get<bool>();
    }
    if (auto f = j.find("fields"); f != j.end() && !f->is_null()) {
        if (!f->is_object()) return Fail(err, where, "\"fields\" must be an object");
        out.fields = *f;
    }
    return true;
}

// Fills `out` in place, recursing into children with depth + 1; roots start at depth 1. On failure
// `out` may be half filled, and Parse then drops the whole tree. Members with unknown names are
// ignored.
bool ParseObject(const Json& j, const std::string& where, int depth, ObjectData& out, std::string& err) {
    if (depth > kMaxDepth)
        return Fail(err, where, "objects nested more than " + std::to_string(kMaxDepth) + " deep");
    if (!j.is_object())
        return Fail(err, where, std::string("an object must be a JSON object, got ") + TypeOf(j));
    // Treats a null member like a missing one, so the checks below see only real values.
    auto member = [&](const char* key) -> const Json* {
        auto it = j.find(key);
        return it == j.end() || it->is_null() ? nullptr : &*it;
    };
    if (const Json* n = member("name")) {
        if (!n->is_string()) return Fail(err, where, "\"name\" must be a string");
        out.name = n->get<std::string>();
    }
    if (const Json* t = member("tag")) {
        if (!t->is_string()) return Fail(err, where, "\"tag\" must be a string");
        out.tag = t->get<std::string>();
    }
    if (const Json* l = member("layer")) {
        // An unsigned value too large for int64_t turns negative in the conversion and is caught
        // by the lower bound: 18446744073709551615 becomes -1. A number written as 3.0 is a float
        // and is refused.
        if (!l->is_number_integer() || l->get<int64_t>() < 0 || l->get<int64_t>() > 31)
            return Fail(err, where, "\"layer\" must be an integer from 0 to 31");
        out.layer = l->get<int>();
    }
    if (const Json* a = member("active")) {
        if (!a->is_boolean()) return Fail(err, where, "\"active\" must be true or false");
        out.active = a->get<bool>();
    }
    if (const Json* t = member("transform")) {
        if (!t->is_object()) return Fail(err, where, "\"transform\" must be an object");
        out.transform = *t;
    }
    if (const Json* r = member("rect")) {
        if (!r->is_object()) return Fail(err, where, "\"rect\" must be an object");
        // The presence of "rect" alone, even as an empty object, asks for a RectTransform.
        out.rect = true;
        out.rectFields = *r;
    }
    if (const Json* cs = member("components")) {
        if (!cs->is_array()) return Fail(err, where, "\"components\" must be an array");
        for (size_t i = 0; i < cs->size(); ++i) {
            ComponentData c;
            if (!ParseComponent((*cs)[i], where + ".components[" + std::to_string(i) + "]", c, err))
                return false;
            // Every object has exactly one transform: a transform entry sets its fields rather
            // than adding a second one.
            if (c.type == "Transform") {
                // Runs after the "transform" member was copied, so on a shared key the component
                // entry wins. Only its fields are used; its "enabled" value is dropped.
                out.transform.update(c.fields);
            } else if (c.type == "RectTransform") {
                out.rect = true;
                out.rectFields.update(c.fields);
            } else {
                out.components.push_back(std::move(c));
            }
        }
    }
    if (const Json* ch = member("children")) {
        if (!ch->is_array()) return Fail(err, where, "\"children\" must be an array");
        // Sized once before the recursion, so each child is parsed straight into its final place
        // and the reference passed down stays valid.
        out.children.resize(ch->size());
        for (size_t i = 0; i < ch->size(); ++i)
            if (!ParseObject((*ch)[i], where + ".children[" + std::to_string(i) + "]", depth + 1,
                             out.children[i], err))
                return false;
    }
    return true;
}

// Parses a whole document, or returns null with a message in `error` when the caller gave one. A
// non-empty `name` argument takes precedence over the document's own "name", which serves as the
// fallback.
std::shared_ptr<TemplateData> Parse(std::string_view text, std::string name, std::string* error) {
    // Captures `name` by reference, so messages raised after the document's own name has been
    // adopted show that name.
    auto fail = [&](const std::string& why) -> std::shared_ptr<TemplateData> {
        if (error) *error = "template '" + name + "': " + why;
        return nullptr;
    };
    Json j;
    // The library reports malformed text by throwing; catching it here turns bad input into a null
    // result like the other errors.
    try {
        j = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        return fail(std::string("not JSON: ") + e.what());
    }
    if (!j.is_object()) return fail(std::string("expected a JSON object, got ") + TypeOf(j));
    auto data = std::make_shared<TemplateData>();
    if (auto n = j.find("name"); n != j.end() && !n->is_null()) {
        if (!n->is_string()) return fail("\"name\" must be a string");
        if (name.empty()) name = n->get<std::string>();
    }
    data->name = name;
    auto objects = j.find("objects");
    if (objects == j.end() || objects->is_null()) return fail("no \"objects\"");
    std::string err;
    // "objects" may be a list or a single object. An empty list parses successfully with no roots;
    // it is InstantiateData and LoadScene that refuse it.
    if (objects->is_array()) {
        data->roots.resize(objects->size());
        for (size_t i = 0; i < objects->size(); ++i)
            if (!ParseObject((*objects)[i], "objects[" + std::to_string(i) + "]", 1, data->roots[i], err))
                return fail(err);
    } else {
        // Whatever is not an array lands here, and ParseObject reports it if it is not an object
        // either.
        data->roots.resize(1);
        if (!ParseObject(*objects, "objects", 1, data->roots[0], err)) return fail(err);
    }
    return data;
}

Json ComponentToJson(const ComponentData& c) {
    Json j = Json::object();
    j["type"] = c.type;
    j["enabled"] = c.enabled;
    j["fields"] = c.fields;
    return j;
}

// The inverse of ParseObject. It writes either "rect" or "transform", matching DumpTree, which
// fills just the one that fits the object's transform.
Json ObjectToJson(const ObjectData& d) {
    Json j = Json::object();
    j["name"] = d.name;
    j["tag"] = d.tag;
    j["layer"] = d.layer;
    j["active"] = d.active;
    if (d.rect)
        j["rect"] = d.rectFields;
    else
        j["transform"] = d.transform;
    Json comps = Json::array();
    for (auto& c : d.components) comps.push_back(ComponentToJson(c));
    j["components"] = std::move(comps);
    Json kids = Json::array();
    for (auto& ch : d.children) kids.push_back(ObjectToJson(ch));
    j["children"] = std::move(kids);
    return j;
}

// ---------------------------------------------------------------- dumping live objects

class DumpHooks final : public JsonFieldHooks {
public:
    // Writes references as paths relative to `root`, in the form BuildHooks reads back. The root
    // is held as a plain pointer and has to outlive the hooks.
    explicit DumpHooks(const GameObject* root) : root_(root) {}
    bool WriteRef(const RefBase& ref, Json& out) const override {
        // A reference to a component is written as the path of its object; the component's type is
        // not recorded, because on reading AssignFrom selects by the type of the field.
        Object* o = ref.object();
        const GameObject* target = dynamic_cast<const GameObject*>(o);
        if (!target)
            if (auto* c = dynamic_cast<const Component*>(o)) target = c->gameObject();
        if (!target) {
            out = nullptr;
        } else if (auto rel = PathBelow(root_, target)) {
            // The root itself becomes "#" and an object below it "#/Panel/Icon". This form follows
            // the tree into a clone, whereas the scene path used for outside objects keeps
            // pointing at the same place in the scene.
            out = rel->empty() ? std::string("#") : "#/" + *rel;
        } else {
            out = ScenePath(target);
        }
        return true;
    }
    bool WriteTemplateRef(const TemplateRef& ref, Json& out) const override {
        out = ref.name();
        return true;
    }

private:
    const GameObject* root_;
};

// Copies a live tree into `out`, which should be freshly constructed since components and children
// are appended. `hooks` stays bound to the top object through the recursion, so "#" paths start
// there at every level.
void DumpTree(const GameObject* go, const DumpHooks& hooks, ObjectData& out) {
    out.name = go->name();
    out.tag = go->tag();
    out.layer = go->layer();
    out.active = go->activeSelf();
    Transform* t = go->transform();
    // Chooses which of the two field sets receives the transform's values, and later makes Create
    // build the same kind of transform.
    out.rect = dynamic_cast<RectTransform*>(t) != nullptr;
    (out.rect ? out.rectFields : out.transform) = WriteFields(t, &ReflectThunk<Transform>);
    for (auto& c : go->components()) {
        // The transform is in the component list too, but its fields were stored above. Keeping it
        // here would make a rebuild try to add a second one.
        if (dynamic_cast<Transform*>(c.get())) continue;
        ComponentData cd;
        cd.type = c->TypeName();
        cd.enabled = c->enabled();
        cd.fields = WriteFields(c.get(), &ReflectThunk<Component>, &hooks);
        out.components.push_back(std::move(cd));
    }
    for (Transform* ch : t->children()) {
        // The reference to back() survives the call below, because the recursion grows the child's
        // own list and not this one.
        out.children.emplace_back();
        DumpTree(ch->gameObject(), hooks, out.children.back());
    }
}

// ---------------------------------------------------------------- building

// Resolves reference paths of one built tree: "#" paths inside it, "/" paths in the scene.
class BuildHooks final : public JsonFieldHooks {
public:
    BuildHooks(const World& w, const GameObject* root) : world_(w), root_(root) {}
    // Returns false with the reason in `why` when a path cannot be resolved. The Builder logs such
    // a reason and goes on, so a broken reference does not stop the build.
    bool ReadRef(const Json& in, RefBase& ref, std::string& why) override {
        if (!in.is_string()) {
            why = std::string("expected an object path, got ") + in.type_name();
            return false;
        }
        const std::string& path = in.get_ref<const std::string&>();
        // An empty path is a valid way to say "no object": it clears the reference and succeeds.
        if (path.empty()) {
            ref.reset();
            return true;
        }
        GameObject* target = nullptr;
        if (path == "#")
            target = const_cast<GameObject*>(root_);
        else if (path.starts_with("#/"))
            target = FindBelow(root_, std::string_view(path).substr(2));
        else if (path.starts_with("/"))
            target = FindScenePath(world_, path);
        else {
            ref.reset();
            why = "reference \"" + path + "\" is neither \"#...\" nor \"/...\"";
            return false;
        }
        if (!target) {
            ref.reset();
            why = "broken reference: no object at \"" + path + "\"";
            return false;
        }
        // The path names an object, while the field may want one of its components; a failure here
        // means the object exists but has nothing that fits the field.
        if (!ref.AssignFrom(target)) {
            why = "broken reference: \"" + path + "\" has no component of the field's type";
            return false;
        }
        return true;
    }
    bool ReadTemplateRef(const Json& in, TemplateRef& ref, std::string& why) override {
        if (!in.is_string()) {
            why = std::string("expected a template name, got ") + in.type_name();
            return false;
        }
        // Only the name is stored. TemplateRef::data looks the template up on first use, so it may
        // be loaded after this object is built, and a template may name itself without endless
        // recursion.
        ref.name(in.get<std::string>());
        return true;
    }

private:
    const World& world_;
    const GameObject* root_;
};

// Builds trees in two passes: Create for every root first, then Fill once. It keeps pointers into
// the ObjectData and a reference to the name, so both must outlive it and the data must not be
// moved in between.
class Builder {
public:
    Builder(World& w, const std::string& templateName) : w_(w), name_(templateName) {}

    // Makes the object, its components and its children, but reads no component fields yet.
    // Callers pass a null `root` for the top of a tree; that object then becomes the root handed
    // down to its descendants.
    GameObject* Create(const ObjectData& d, Transform* parent, GameObject* root) {
        GameObject* go = GameObject::Create(d.name, parent, d.rect);
        if (!root) root = go;
        go->tag(d.tag);
        go->layer(d.layer);
        made_.push_back(Made{&d, go, root, {}});
        // The recursion below appends to made_ and may move its entries, so this one is reached by
        // index and not by a reference.
        size_t self = made_.size() - 1;
        for (const ComponentData& cd : d.components) {
            Component* c = go->AddComponent(cd.type);
            if (!c) Error(go, root, "unknown component type '" + cd.type + "' left out");
            // A null for an unknown type is stored as well, which keeps this list in step with the
            // data's components; without it Fill would read the following components from the
            // wrong entries.
            made_[self].components.push_back(c);
        }
        for (const ObjectData& ch : d.children) Create(ch, go->transform(), root);
        if (!d.active) go->SetActive(false);
        return go;
    }

    // Second pass: every object of the tree exists, so references can be resolved.
    void Fill() {
        for (Made& m : made_) {
            Transform* t = m.go->transform();
            std::string err;
            ReadFields(m.data->transform, t, &ReflectThunk<Transform>, &err);
            // Read after the plain transform fields, so where both set the same field the rect
            // value stays.
            if (m.data->rect) ReadFields(m.data->rectFields, t, &ReflectThunk<Transform>, &err);
            if (!err.empty()) Error(m.go, m.root, "transform: " + err);
            // Bound to the root of this object's own tree: in a scene with several roots, "#"
            // means a different object in each. A "/" path can reach the other roots, since all of
            // them were created before Fill began.
            BuildHooks hooks(w_, m.root);
            for (size_t i = 0; i < m.components.size(); ++i) {
                Component* c = m.components[i];
                if (!c) continue;
                const ComponentData& cd = m.data->components[i];
                c->set_enabled(cd.enabled);
                // The string is shared by all components of the object; clearing it keeps one
                // component's error from being logged again for the next.
                err.clear();
                ReadFields(cd.fields, c, &ReflectThunk<Component>, &err, &hooks);
                if (!err.empty()) Error(m.go, m.root, cd.type + ": " + err);
            }
        }
    }

private:
    // One created object with the data it came from and the root its "#" paths start at.
    struct Made {
        const ObjectData* data;
        GameObject* go;
        GameObject* root;
        std::vector<Component*> components;  // parallel to data->components; nullptr = unknown
    };
    // Logs a problem with the object's path in the template: "#" for the root, "#/Panel" for a
    // child. The build carries on afterwards.
    void Error(const GameObject* go, const GameObject* root, const std::string& what) {
        auto rel = PathBelow(root, go);
        std::string where = rel && !rel->empty() ? "#/" + *rel : "#";
        LogError("template '" + name_ + "': " + where + ": " + what);
    }

    World& w_;
    const std::string& name_;
    std::vector<Made> made_;
};

// The parent's World if there is a parent, else the current one. The result can be null, and
// callers check for it.
World* TargetWorld(Transform* parent) {
    if (parent && parent->gameObject()) return parent->world();
    return World::Current();
}

// Builds `roots` under `parent` in one load batch and wakes them once everything is set.
std::vector<GameObject*> Build(World& w, const std::string& name, const std::vector<ObjectData>& roots,
                               Transform* parent, const char* rootSuffix) {
    // Makes `w` the current World while the tree is built and woken, as the caller may be working
    // in another one.
    World::Scope scope(w);
    std::vector<GameObject*> made;
    Builder b(w, name);
    // Opened before the first object exists, so that components do not wake while their fields and
    // references are still unset.
    w.BeginLoad();
    for (const ObjectData& d : roots) {
        GameObject* go = b.Create(d, parent, nullptr);
        // Renaming comes before Fill, so a "/" path resolved there sees the root under its new
        // name. Paths starting with "#" leave out the root's name and are not affected.
        if (rootSuffix) go->name(go->name() + rootSuffix);
        made.push_back(go);
    }
    b.Fill();
    // EndLoad wakes one subtree when the batch closes; reopen it for each further root.
    for (size_t i = 0; i < made.size(); ++i) {
        // The first root is closed by the batch opened above. With three roots the calls run
        // Begin, End(0), Begin, End(1), Begin, End(2), which keeps them paired.
        if (i > 0) w.BeginLoad();
        w.EndLoad(made[i]);
    }
    // With no roots the loop closed nothing, so the batch has to be ended here.
    if (made.empty()) w.EndLoad(nullptr);
    return made;
}

// Returns null without a log message when there is no World, and with one when the template does
// not have exactly one root. That count also guarantees that front() below has an element.
GameObject* InstantiateData(const TemplateData& t, Transform* parent) {
    World* w = TargetWorld(parent);
    if (!w) return nullptr;
    if (t.roots.size() != 1) {
        World::Scope scope(*w);
        LogError("template '" + t.name + "': cannot instantiate " + std::to_string(t.roots.size()) +
                 " root objects; a template has one");
        return nullptr;
    }
    return Build(*w, t.name, t.roots, parent, "(Clone)").front();
}

}  // namespace

// ---------------------------------------------------------------- TemplateRef and library

const TemplateData* TemplateRef::data() const {
    // A found template is kept, so later calls skip the lookup, and the shared pointer keeps it
    // alive even if the library replaces that name. A miss is not remembered: the next call
    // searches again. The search uses the World that is current at the time of the call.
    if (!data_ && !name_.empty()) {
        World* w = World::Current();
        if (auto* lib = w ? w->Find<TemplateLibrary>() : nullptr) data_ = lib->Find(name_);
    }
    return data_.get();
}

struct TemplateLibrary::Impl {
    // std::less<> lets Find look up a string_view without first building a std::string.
    std::map<std::string, std::shared_ptr<const TemplateData>, std::less<>> byName;
};

TemplateLibrary::TemplateLibrary(World&) : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl type, which the header
// only declares.
TemplateLibrary::~TemplateLibrary() = default;

namespace {
// Parsed templates are immutable, so the Worlds of a process share them: the same name and text
// parse once. The cache keeps what it parsed for the life of the process, up to a bound.
struct ParsedCache {
    // 64 MiB, counted in bytes of JSON text; the parsed trees take memory beyond that.
    static constexpr size_t kMaxTextBytes = size_t{64} << 20;
    struct Entry {
        std::string name, text;
        std::shared_ptr<const TemplateData> data;
    };
    // Guards both the map and the byte count below.
    std::mutex mu;
    // Keyed by hash alone, so different texts may share a key. Each entry keeps its full name and
    // text to tell them apart.
    std::unordered_multimap<size_t, Entry> byHash;
    size_t textBytes = 0;
};
ParsedCache& TheParsedCache() {
    static ParsedCache cache;
    return cache;
}
size_t HashOf(std::string_view name, std::string_view text) {
    return std::hash<std::string_view>{}(text)*31 + std::hash<std::string_view>{}(name);
}
}  // namespace

namespace {
// The parsed data of `json` under `name`: the shared copy when the same name and text were parsed
// before in this process, else parsed now (and kept while the cache has room).
std::shared_ptr<const TemplateData> CachedParse(const std::string& name, std::string_view json,
                                                std::string* error) {
    ParsedCache& cache = TheParsedCache();
    const size_t hash = HashOf(name, json);
    {
        // The lock covers just the search and is released before parsing, so a long parse does not
        // hold up other threads. Two threads may therefore parse the same text at once; both
        // results are equal in content, and later searches return one of them.
        std::lock_guard lock(cache.mu);
        auto [from, to] = cache.byHash.equal_range(hash);
        for (auto it = from; it != to; ++it)
            if (it->second.name == name && it->second.text == json) return it->second.data;
    }
    std::shared_ptr<const TemplateData> data = Parse(json, name, error);
    // Failures are not cached, so a malformed text is parsed again, with its error reported, on
    // every attempt.
    if (!data) return nullptr;
    std::lock_guard lock(cache.mu);
    // When the text no longer fits, the result is still returned but not kept. A smaller text may
    // still fit later.
    if (cache.textBytes + json.size() <= ParsedCache::kMaxTextBytes) {
        cache.textBytes += json.size();
        cache.byHash.emplace(hash, ParsedCache::Entry{name, std::string(json), data});
    }
    return data;
}
}  // namespace

// Replaces a template already stored under `name`. If parsing fails, the earlier one stays in
// place.
bool TemplateLibrary::Add(const std::string& name, std::string_view json, std::string* error) {
    std::shared_ptr<const TemplateData> data = CachedParse(name, json, error);
    if (!data) return false;
    impl_->byName[name] = std::move(data);
    return true;
}

namespace {

// Parsed template files, shared by every World of the process: a parsed template is never
// changed after its load, so many clients in one process hold one copy. Keyed by the file's
// path, size and modification time, so a changed file is parsed anew.
struct SharedTemplates {
    std::mutex mu;
    std::map<std::string, std::shared_ptr<const TemplateData>> byFile;
};

SharedTemplates& Shared() {
    static SharedTemplates* shared = new SharedTemplates();  // lives as long as the process
    return *shared;
}

// Loads one template file through the process-wide map. The template name is part of the key
// because it is stored inside the parsed data: one file loaded under two names needs two results.
std::shared_ptr<const TemplateData> SharedParse(const std::string& path, const std::string& name,
                                                std::string* error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    const auto time = ec ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(path, ec);
    std::string key;
    // The key stays empty if the size or the time cannot be read. The file is then loaded without
    // the cache, and ReadFile supplies the error if it cannot be opened.
    if (!ec)
        key = path + '\n' + name + '\n' + std::to_string(size) + '\n' +
              std::to_string(time.time_since_epoch().count());
    if (!key.empty()) {
        std::lock_guard lock(Shared().mu);
        if (auto it = Shared().byFile.find(key); it != Shared().byFile.end()) return it->second;
    }
    auto text = ReadFile(path, error);
    if (!text) return nullptr;
    std::shared_ptr<const TemplateData> data = Parse(*text, name, error);
    if (data && !key.empty()) {
        std::lock_guard lock(Shared().mu);
        // emplace keeps an entry that another thread stored in the meantime; this caller then goes
        // on with its own equal copy.
        Shared().byFile.emplace(key, data);
    }
    return data;
}

}  // namespace

// Returns how many templates were loaded. A bad file does not stop the rest: its message is
// appended to `error` on a new line, after whatever the string already holds. A count above zero
// can thus come with errors.
int TemplateLibrary::LoadFolder(const std::string& folder, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        if (error) *error = "no template folder " + folder;
        return 0;
    }
    int loaded = 0;
    for (const std::string& rel : ListFiles(folder)) {
        // The length test also skips a file named just ".json", which would give an empty name.
        // "restaurant/customer.json" becomes "restaurant/customer".
        if (rel.size() <= 5 || rel.compare(rel.size() - 5, 5, ".json") != 0) continue;
        std::string name = rel.substr(0, rel.size() - 5);
        std::string err;
        auto data = SharedParse(folder + "/" + rel, name, &err);
        // Noted before the move below, which leaves `data` null.
        bool ok = data != nullptr;
        if (ok) impl_->byName[name] = std::move(data);
        if (ok) {
            ++loaded;
        } else if (error) {
            if (!error->empty()) *error += "\n";
            *error += rel + ": " + err;
        }
    }
    return loaded;
}

std::shared_ptr<const TemplateData> TemplateLibrary::Find(std::string_view name) const {
    auto it = impl_->byName.find(name);
    return it == impl_->byName.end() ? nullptr : it->second;
}

// The names come out in sorted order, as the map keeps them.
std::vector<std::string> TemplateLibrary::Names() const {
    std::vector<std::string> r;
    for (auto& [k, v] : impl_->byName) r.push_back(k);
    return r;
}

std::shared_ptr<const TemplateData> ParseTemplate(std::string_view json, std::string name,
                                                  std::string* error) {
    // Goes past both caches, so each call parses anew and returns its own tree.
    return Parse(json, std::move(name), error);
}

const std::string& TemplateName(const TemplateData& t) {
    return t.name;
}

// ---------------------------------------------------------------- instantiation

GameObject* Instantiate(const TemplateData& t, Transform* parent) {
    return InstantiateData(t, parent);
}

GameObject* Instantiate(const TemplateRef& t, Transform* parent) {
    World* w = TargetWorld(parent);
    if (!w) return nullptr;
    // Switches to the target World before t.data() runs, so the template is looked up in the
    // library of the World that will hold the clone.
    World::Scope scope(*w);
    const TemplateData* d = t.data();
    if (!d) {
        LogError("template '" + t.name() + "' is not loaded");
        return nullptr;
    }
    return InstantiateData(*d, parent);
}

GameObject* Instantiate(std::string_view templateName, Transform* parent) {
    // The temporary reference resolves the name afresh on each call and holds the template alive
    // until the instantiation returns.
    return Instantiate(TemplateRef(std::string(templateName)), parent);
}

// Clones by dumping the original to data and building that. Without a parent the clone becomes a
// root in the original's World, not in the current one.
GameObject* Instantiate(GameObject* original, Transform* parent) {
    if (!original || !original->world()) return nullptr;
    World* w = parent ? TargetWorld(parent) : original->world();
    if (!w) return nullptr;
    std::vector<ObjectData> roots(1);
    {
        // The original is read with its own World current; the block ends that scope before Build
        // opens one for the target.
        World::Scope scope(*original->world());
        DumpHooks hooks(original);
        // The snapshot is complete before anything is created, so `parent` may lie inside the
        // original's own tree without the clone copying itself.
        DumpTree(original, hooks, roots[0]);
    }
    return Build(*w, original->name(), roots, parent, "(Clone)").front();
}

// Unlike Instantiate, this accepts several roots and keeps their names without a suffix. The empty
// name given to CachedParse lets the scene's own "name" member apply.
GameObject* LoadScene(std::string_view json, std::string* error) {
    World* w = World::Current();
    if (!w) {
        if (error) *error = "no current World";
        return nullptr;
    }
    // Every World of a process builds its scene from the same few texts: each parses once.
    auto data = CachedParse("", json, error);
    if (!data) return nullptr;
    if (data->roots.empty()) {
        if (error) *error = "scene '" + data->name + "' has no objects";
        return nullptr;
    }
    return Build(*w, data->name, data->roots, nullptr, nullptr).front();
}

std::string DumpObject(const GameObject* go) {
    if (!go) return "null";
    ObjectData d;
    DumpHooks hooks(go);
    DumpTree(go, hooks, d);
    Json j = Json::object();
    j["name"] = go->name();
    // Written as a single object and not as a list; Parse accepts both forms, so the output can be
    // loaded again.
    j["objects"] = ObjectToJson(d);
    // Indents by two spaces, and puts a replacement character in place of invalid UTF-8, which
    // would otherwise make dump throw.
    return j.dump(2, ' ', false, Json::error_handler_t::replace);
}

// ---------------------------------------------------------------- paths

std::optional<std::string> PathBelow(const GameObject* root, const GameObject* go) {
    if (!root || !go) return std::nullopt;
    std::vector<std::string> segs;
    // Walks up from `go`, collecting segments from the bottom. For Icon in Panel below the root
    // they are "Icon", "Panel", which the reversed loop joins to "Panel/Icon". The parent check in
    // the body must come before the step, which dereferences that parent.
    for (const GameObject* cur = go; cur != root; cur = cur->transform()->parent()->gameObject()) {
        if (!cur->transform()->parent()) return std::nullopt;
        segs.push_back(Segment(cur));
    }
    std::string path;
    for (auto it = segs.rbegin(); it != segs.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += *it;
    }
    return path;
}

GameObject* FindBelow(const GameObject* root, std::string_view path) {
    if (!root) return nullptr;
    const GameObject* cur = root;
    // Takes one segment per round and descends. An empty path returns the root itself, and empty
    // segments are skipped, so "a//b" finds the same object as "a/b".
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view seg = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (seg.empty()) continue;
        cur = MatchSegment(
            cur->transform()->children(), [](Transform* t) { return t->gameObject(); }, seg);
        if (!cur) return nullptr;
    }
    return const_cast<GameObject*>(cur);
}

std::string ScenePath(const GameObject* go) {
    if (!go) return {};
    const GameObject* root = go->transform()->root()->gameObject();
    // The root was reached by following this object's own parents, so PathBelow has a value and
    // the dereference holds.
    std::string rel = *PathBelow(root, go);
    return "/" + Segment(root) + (rel.empty() ? "" : "/" + rel);
}

GameObject* FindScenePath(const World& w, std::string_view path) {
    if (!path.starts_with('/')) return nullptr;
    path.remove_prefix(1);
    auto slash = path.find('/');
    // Splits "/Canvas/Panel" into the root segment "Canvas" and the rest "Panel". The first part
    // is matched among the World's roots and the remainder is left to FindBelow. A lone "/" names
    // no root and gives null.
    std::string_view head = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (head.empty()) return nullptr;
    GameObject* root = MatchSegment(
        w.roots(), [](GameObject* g) { return g; }, head);
    return root ? FindBelow(root, rest) : nullptr;
}

}  // namespace engine
