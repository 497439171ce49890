/*
 * Implements the scene tree: game objects own their components, transforms link parents to
 * children, and the World is told of changes that start or stop components. Changing an enabled
 * flag, an active flag or a parent updates the state here first, then notifies the World. World
 * placement is not cached; it is worked out from local values by walking up the parents. Destroy
 * only marks through the World, so pointers taken earlier in the frame stay usable.
 */
#include "engine/object.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace engine {

// ---------------------------------------------------------------- Component

Component::~Component() = default;

Transform* Component::transform() const {
    return gameObject_ ? gameObject_->transform() : nullptr;
}
World* Component::world() const {
    return gameObject_ ? gameObject_->world() : nullptr;
}

void Component::set_enabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    World* w = world();
    // While the world loads or the object is inactive, only the flag changes. A non-null world
    // also proves that gameObject_ is set.
    if (!w || w->loading() || !gameObject_->activeInHierarchy()) return;
    if (on)
        w->ActivateComponent(this);
    else
        w->DeactivateComponent(this);
}

RoutineHandle Component::StartCoroutine(Routine routine) {
    World* w = world();
    if (!w || destroying() || !gameObject_->activeInHierarchy()) {
        // Like the engine it stands in for: a routine cannot start on an inactive object.
        LogWarning(std::string("routine not started: ") + TypeName() + " on an inactive or destroyed object");
        return {};
    }
    return w->StartRoutine(std::move(routine), this);
}

void Component::StopCoroutine(const RoutineHandle& handle) {
    const_cast<RoutineHandle&>(handle).Stop();
}

void Component::StopAllCoroutines() {
    if (World* w = world()) w->StopRoutinesOf(this);
}

void Component::OnMessage(const std::string& name, MessageHandler handler) {
    // A component holds one handler per name; registering the name again replaces the earlier
    // handler.
    if (!messages_) messages_ = std::make_unique<std::unordered_map<std::string, MessageHandler>>();
    (*messages_)[name] = std::move(handler);
}

// ---------------------------------------------------------------- GameObject

GameObject* GameObject::Create(std::string name, Transform* parent, bool rectTransform) {
    // A parent fixes the world, so the current World matters only for an object made at the root.
    World* w = parent ? parent->world() : World::Current();
    if (!w) return nullptr;
    return w->NewObject(std::move(name), parent, rectTransform);
}

GameObject::~GameObject() = default;

RectTransform* GameObject::rectTransform() const {
    return dynamic_cast<RectTransform*>(transform_);
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    // The back pointer and the ownership are both in place before the World hears of the
    // component, so it can reach the object from there.
    raw->gameObject_ = this;
    components_.push_back(std::move(c));
    world_->RegisterComponent(raw);
}

Component* GameObject::AddComponent(std::string_view typeName) {
    auto c = ComponentRegistry::Create(typeName);
    if (!c) return nullptr;
    Component* raw = c.get();
    Attach(std::move(c));
    return raw;
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
    bool now = parentActive && activeSelf_;
    // Children depend on this object only through activeInHierarchy_, so if that stays the same
    // the whole subtree can be skipped. An object under an inactive parent keeps its own
    // activeSelf_ and comes back with the parent.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    bool notify = !world_->loading() && !destroying();
    if (now) {
        if (notify) {
            // Activation may run component code that adds components, which could reallocate
            // components_ during the loop, so a copy is walked.
            std::vector<Component*> comps;
            for (auto& c : components_) comps.push_back(c.get());
            for (Component* c : comps) world_->ActivateComponent(c);
        }
    } else if (notify) {
        for (auto& c : components_) world_->DeactivateComponent(c.get());
    }
    // Copied for the same reason: a callback may reparent a child and change children_.
    std::vector<Transform*> kids = transform_->children_;
    for (Transform* k : kids) k->gameObject()->UpdateActiveInHierarchy(now);
}

void GameObject::SetActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    Transform* p = transform_->parent();
    // Under an inactive parent this works out to false again, so switching on changes only
    // activeSelf_.
    UpdateActiveInHierarchy(p ? p->gameObject()->activeInHierarchy() : true);
}

bool GameObject::SendMessage(const std::string& method, const std::any& arg) {
    bool any = false;
    std::vector<Component*> comps;
    for (auto& c : components_) comps.push_back(c.get());
    for (Component* c : comps) {
        if (!c->messages_) continue;
        auto it = c->messages_->find(method);
        // Components marked for destruction get no messages, even if an earlier handler in this
        // same loop marked them. Neither the enabled flag nor the active state is checked.
        if (it == c->messages_->end() || c->destroying()) continue;
        auto handler = it->second;  // the handler may replace itself
        handler(arg);
        any = true;
    }
    return any;
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
    World* w = World::Current();
    return w ? w->FindObject(nameOrPath) : nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    // The first match in creation order, as FindGameObjectsWithTag lists them, without the list.
    World* w = World::Current();
    if (!w) return nullptr;
    for (auto& o : w->objects_)
        if (!o->destroying() && o->activeInHierarchy() && o->tag_ == tag) return o.get();
    return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> r;
    World* w = World::Current();
    if (!w) return r;
    for (auto& o : w->objects_)
        if (!o->destroying() && o->activeInHierarchy() && o->tag_ == tag) r.push_back(o.get());
    return r;
}

void Destroy(Object* o, float delaySeconds) {
    if (!o) return;
    World* w = nullptr;
    if (auto* go = dynamic_cast<GameObject*>(o))
        w = go->world();
    else if (auto* c = dynamic_cast<Component*>(o)) {
        if (dynamic_cast<Transform*>(c)) return;  // a transform goes only with its object
        w = c->world();
    }
    if (!w) return;
    if (delaySeconds > 0) {
        // The timer holds the liveness token, not the object. If the object dies before the delay
        // ends, the token reads null and the timer does nothing.
        auto token = o->token();
        w->Delay(delaySeconds, [token] {
            if (*token) Destroy(*token, 0);
        });
        return;
    }
    w->MarkDestroy(o);
}

void DontDestroyOnLoad(GameObject* go) {
    if (!go) return;
    // The flag goes on the root of the tree, so passing a nested object marks its topmost
    // ancestor.
    Transform* root = go->transform()->root();
    root->gameObject()->persistent_ = true;
}

// ---------------------------------------------------------------- Transform

void Transform::Reflect(FieldVisitor& v) {
    VisitField(v, "localPosition", localPosition_);
    VisitField(v, "localScale", localScale_);
    VisitField(v, "localEulerAngles", localEuler_);
}

void RectTransform::Reflect(FieldVisitor& v) {
    // The base fields are visited first, so a rect carries the ordinary placement fields as well
    // as its own.
    Transform::Reflect(v);
    VisitField(v, "sizeDelta", sizeDelta_);
    VisitField(v, "pivot", pivot_);
    VisitField(v, "anchorMin", anchorMin_);
    VisitField(v, "anchorMax", anchorMax_);
    VisitField(v, "offsetMin", offsetMin_);
    VisitField(v, "offsetMax", offsetMax_);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_ || parent == this) return;
    if (parent && parent->IsChildOf(this)) return;  // would make a cycle
    // Must be read before relinking, because position() depends on parent_.
    Vector3 worldPos = position();
    GameObject* go = gameObject();
    World* w = go->world();
    // A transform is listed in one place, either its parent's children_ or the World's roots, so
    // it leaves the old list before joining the new one.
    if (parent_)
        std::erase(parent_->children_, this);
    else
        w->RootChanged(go, false);
    parent_ = parent;
    if (parent_)
        parent_->children_.push_back(this);
    else
        w->RootChanged(go, true);
    // With unit scales, an object at x 15 moved under a parent at x 10 gets local x 5. Without the
    // flag it keeps local x 15 and appears at 25. Only position is preserved, not rotation or
    // scale.
    if (worldPositionStays) position(worldPos);
    // The new parent may differ in active state, so the moved subtree is brought into line.
    go->UpdateActiveInHierarchy(parent_ ? parent_->gameObject()->activeInHierarchy() : true);
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

static std::vector<Transform*>* Siblings(Transform* t) {
    // Points at the parent's own list so that it can be reordered in place; a root gets null, and
    // SetSiblingIndex then does nothing.
    if (t->parent()) return const_cast<std::vector<Transform*>*>(&t->parent()->children());
    return nullptr;
}

int Transform::GetSiblingIndex() const {
    if (!parent_) {
        auto& roots = gameObject()->world()->roots();
        auto it = std::find(roots.begin(), roots.end(), gameObject());
        return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
    }
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    auto* s = Siblings(this);
    if (!s) return;
    // Removed first, so the index counts the remaining siblings: in A, B, C, moving A to 2 leaves
    // B, C and inserts at the end, giving B, C, A.
    std::erase(*s, this);
    index = std::clamp(index, 0, static_cast<int>(s->size()));
    s->insert(s->begin() + index, this);
}

void Transform::SetAsLastSibling() {
    // Any index past the end is clamped to the last place.
    SetSiblingIndex(1 << 30);
}
void Transform::SetAsFirstSibling() {
    SetSiblingIndex(0);
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped, so "a//b" and "/a/b" mean "a/b", and an empty path returns this
        // transform.
        if (part.empty()) continue;
        const Transform* next = nullptr;
        // Takes the first live child of that name, inactive ones included, and never goes back to
        // try a later namesake if the rest of the path fails.
        for (Transform* c : cur->children_)
            if (!c->gameObject()->destroying() && c->gameObject()->name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<Transform*>(cur);
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    for (Transform* p = parent_; p; p = p->parent_) {
        // Scales multiply per axis up the chain, so 2 under 3 gives 6; rotation is not considered.
        s.x *= p->localScale_.x;
        s.y *= p->localScale_.y;
        s.z *= p->localScale_.z;
    }
    return s;
}

Vector3 Transform::position() const {
    if (!parent_) return localPosition_;
    Vector3 pp = parent_->position();
    Vector3 ps = parent_->lossyScale();
    // A local x of 3 under a parent at 10 with scale 2 lands at 16. Parent rotation does not move
    // children.
    return {pp.x + localPosition_.x * ps.x, pp.y + localPosition_.y * ps.y, pp.z + localPosition_.z * ps.z};
}

void Transform::position(Vector3 p) {
    if (!parent_) {
        localPosition_ = p;
        return;
    }
    Vector3 pp = parent_->position();
    Vector3 ps = parent_->lossyScale();
    // Undoes the getter's sum: (16 - 10) / 2 gives 3 again. On an axis where the parent's scale is
    // zero the local value becomes 0, not an infinity.
    auto div = [](float a, float b) { return b == 0 ? 0.f : a / b; };
    localPosition_ = {div(p.x - pp.x, ps.x), div(p.y - pp.y, ps.y), div(p.z - pp.z, ps.z)};
}

Vector3 Transform::eulerAngles() const {
    Vector3 e = localEuler_;
    // Angles add per axis without wrapping, so 200 under 200 reads 400.
    for (Transform* p = parent_; p; p = p->parent_) e += p->localEuler_;
    return e;
}

void Transform::eulerAngles(Vector3 e) {
    Vector3 pe = parent_ ? parent_->eulerAngles() : Vector3{};
    localEuler_ = e - pe;
}

std::string ShortTypeName(const std::type_info& t) {
    int status = 0;
    // The demangled text is allocated with malloc, hence the free below, which also accepts null.
    // On failure the raw name is used.
    char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string s = status == 0 && d ? d : t.name();
    std::free(d);
    // The last "::" is sought only before the template arguments, so "a::Box<b::Item>" gives
    // "Box<b::Item>", not "Item>".
    auto tpl = s.find('<');
    std::string head = tpl == std::string::npos ? s : s.substr(0, tpl);
    auto colon = head.rfind("::");
    if (colon != std::string::npos) s = s.substr(colon + 2);
    return s;
}

}  // namespace engine
