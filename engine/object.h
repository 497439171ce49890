// Scene objects: GameObject, Component, Transform, RectTransform and Ref<T> handles.
// Objects belong to a World; destruction is deferred to the end of the frame, after which every
// Ref to the object reads as absent.
#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/math.h"
#include "engine/reflect.h"
#include "engine/time_due.h"

namespace engine {

class World;
class GameObject;
class Component;
class Transform;
struct Routine;
class RoutineHandle;

// Base of everything a Ref can point at. The liveness token is shared with every Ref; it is
// made the first time something asks for it (most of a scene's thousands of objects and
// components are never referred to), on the object's World's thread like every other use.
class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() {
        if (token_) *token_ = nullptr;
    }
    const std::shared_ptr<Object*>& token() const {
        if (!token_) token_ = std::make_shared<Object*>(const_cast<Object*>(this));
        return token_;
    }
    // Destroy has been asked for (the object is still there until the end of the frame).
    bool destroying() const { return destroying_; }

protected:
    friend class World;
    mutable std::shared_ptr<Object*> token_;
    bool destroying_ = false;
};

class RefBase {
public:
    virtual ~RefBase() = default;
    Object* object() const { return token_ ? *token_ : nullptr; }
    explicit operator bool() const { return object() != nullptr; }
    void reset() { token_.reset(); }
    // Points the handle at `go` itself (GameObject refs) or at its first component of the
    // handle's type. False when `go` has nothing of that type.
    virtual bool AssignFrom(GameObject* go) = 0;
    virtual bool IsGameObjectRef() const = 0;

protected:
    std::shared_ptr<Object*> token_;
};

template <class T>
class Ref final : public RefBase {
public:
    Ref() = default;
    Ref(T* p) {
        if (p) token_ = static_cast<const Object*>(p)->token();
    }  // NOLINT: implicit on purpose
    Ref& operator=(T* p) {
        token_ = p ? static_cast<const Object*>(p)->token() : nullptr;
        return *this;
    }
    T* get() const { return static_cast<T*>(object()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    operator T*() const { return get(); }  // NOLINT
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool AssignFrom(GameObject* go) override;
    bool IsGameObjectRef() const override { return std::is_same_v<T, GameObject>; }
};

using MessageHandler = std::function<void(const std::any&)>;

class Component : public Object {
public:
    ~Component() override;
    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    World* world() const;
    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    bool isActiveAndEnabled() const;

    virtual const char* TypeName() const { return "Component"; }
    virtual void Reflect(FieldVisitor&) {}

    // When this component's Update and LateUpdate next need to run, as a device time of its
    // World (engine/time_due.h). The World asks only components in its per-frame lists. The
    // default, kDueNow, says every frame may matter; a class answers later only where one longer
    // frame up to that time does what the frames in between would.
    virtual double NextUpdateDue() const { return kDueNow; }

    // Routines hosted by this component; all stop when it is disabled or destroyed.
    RoutineHandle StartCoroutine(Routine routine);
    void StopCoroutine(const RoutineHandle& handle);
    void StopAllCoroutines();

    // Registers a handler for GameObject::SendMessage(name, arg).
    void OnMessage(const std::string& name, MessageHandler handler);

    template <class T>
    T* GetComponent() const;

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The frame loop calls Update and LateUpdate only on components whose class overrides them:
    // the empty base versions mark the component as not overriding, and it leaves the World's
    // list of that callback. (An override therefore never calls these base versions.)
    virtual void Update() { noUpdate_ = true; }
    virtual void LateUpdate() { noLateUpdate_ = true; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class GameObject;
    friend class World;
    GameObject* gameObject_ = nullptr;
    uint64_t seq_ = 0;  // creation order in its World
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable delivered and not yet matched by OnDisable
    bool startQueued_ = false;    // waiting in the World's Start queue
    bool noUpdate_ = false, noLateUpdate_ = false;
    bool inUpdates_ = false, inLateUpdates_ = false;  // in the World's callback lists
    // Made by the first OnMessage: few components take messages, and a scene holds thousands.
    std::unique_ptr<std::unordered_map<std::string, MessageHandler>> messages_;
};

class Transform : public Component {
public:
    const char* TypeName() const override { return "Transform"; }
    void Reflect(FieldVisitor& v) override;

    // Hierarchy.
    Transform* parent() const { return parent_; }
    void SetParent(Transform* parent, bool worldPositionStays = false);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    // "a/b/c" relative to this transform.
    Transform* Find(std::string_view path) const;
    Transform* root() const;
    bool IsChildOf(const Transform* other) const;

    // Placement.
    Vector3 localPosition() const { return localPosition_; }
    void localPosition(Vector3 p) { localPosition_ = p; }
    Vector3 position() const;
    void position(Vector3 p);
    Vector3 localScale() const { return localScale_; }
    void localScale(Vector3 s) { localScale_ = s; }
    Vector3 lossyScale() const;
    // Rotation as Euler angles in degrees (2D games use z).
    Vector3 localEulerAngles() const { return localEuler_; }
    void localEulerAngles(Vector3 e) { localEuler_ = e; }
    Vector3 eulerAngles() const;
    void eulerAngles(Vector3 e);

protected:
    Vector3 localPosition_{0, 0, 0};
    Vector3 localScale_{1, 1, 1};
    Vector3 localEuler_{0, 0, 0};

private:
    friend class GameObject;
    friend class World;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

// UI placement: anchors, pivot, size. World position of a UI object is derived like any other
// transform from its local position, which mirrors the anchored position.
class RectTransform final : public Transform {
public:
    const char* TypeName() const override { return "RectTransform"; }
    void Reflect(FieldVisitor& v) override;
    Vector2 anchoredPosition() const { return {localPosition_.x, localPosition_.y}; }
    void anchoredPosition(Vector2 p) {
        localPosition_.x = p.x;
        localPosition_.y = p.y;
    }
    Vector2 sizeDelta() const { return sizeDelta_; }
    void sizeDelta(Vector2 s) { sizeDelta_ = s; }
    Vector2 pivot() const { return pivot_; }
    void pivot(Vector2 p) { pivot_ = p; }
    Vector2 anchorMin() const { return anchorMin_; }
    void anchorMin(Vector2 a) { anchorMin_ = a; }
    Vector2 anchorMax() const { return anchorMax_; }
    void anchorMax(Vector2 a) { anchorMax_ = a; }
    Vector2 offsetMin() const { return offsetMin_; }
    void offsetMin(Vector2 o) { offsetMin_ = o; }
    Vector2 offsetMax() const { return offsetMax_; }
    void offsetMax(Vector2 o) { offsetMax_ = o; }
    Rect rect() const {
        return {-pivot_.x * sizeDelta_.x, -pivot_.y * sizeDelta_.y, sizeDelta_.x, sizeDelta_.y};
    }

private:
    Vector2 sizeDelta_{100, 100};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 offsetMin_{0, 0};
    Vector2 offsetMax_{0, 0};
};

class GameObject final : public Object {
public:
    // Creates an object in the current World, under `parent` (or at the scene root).
    static GameObject* Create(std::string name, Transform* parent = nullptr, bool rectTransform = false);
    ~GameObject() override;

    World* world() const { return world_; }
    const std::string& name() const { return name_; }
    void name(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void tag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void layer(int l) { layer_ = l; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool on);

    Transform* transform() const { return transform_; }
    RectTransform* rectTransform() const;

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    // Adds a component by its registered type name (nullptr when unknown).
    Component* AddComponent(std::string_view typeName);

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> r;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying()) r.push_back(t);
        return r;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Calls every handler registered under `method` on this object's components.
    // Returns false when none was registered.
    bool SendMessage(const std::string& method, const std::any& arg = {});

    // Scene queries on the current World.
    static GameObject* Find(std::string_view nameOrPath);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

private:
    friend class World;
    friend class Transform;
    friend class Component;
    friend void DontDestroyOnLoad(GameObject*);
    GameObject() = default;
    void Attach(std::unique_ptr<Component> c);
    void UpdateActiveInHierarchy(bool parentActive);

    World* world_ = nullptr;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool persistent_ = false;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
};

// Destroys an object (with its children) or a component at the end of the frame; with a delay,
// after that many scaled seconds.
void Destroy(Object* o, float delaySeconds = 0);
inline void Destroy(const RefBase& r, float delaySeconds = 0) {
    Destroy(r.object(), delaySeconds);
}
// Keeps a root object alive across scene loads.
void DontDestroyOnLoad(GameObject* go);

inline bool Component::isActiveAndEnabled() const {
    return enabled_ && gameObject_ && gameObject_->activeInHierarchy();
}

template <class T>
T* Component::GetComponent() const {
    return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}

namespace detail {
template <class T>
void CollectInChildren(const Transform* t, bool includeInactive, std::vector<T*>& out, bool firstOnly) {
    const GameObject* go = t->gameObject();
    if (!includeInactive && !go->activeInHierarchy()) return;
    for (auto& c : go->components())
        if (auto* x = dynamic_cast<T*>(c.get()); x && !c->destroying()) {
            out.push_back(x);
            if (firstOnly) return;
        }
    for (Transform* ch : t->children()) {
        CollectInChildren(ch, includeInactive, out, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}
}  // namespace detail

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<T*> out;
    detail::CollectInChildren<T>(transform_, includeInactive, out, true);
    return out.empty() ? nullptr : out.front();
}
template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    detail::CollectInChildren<T>(transform_, includeInactive, out, false);
    return out;
}
template <class T>
T* GameObject::GetComponentInParent() const {
    for (Transform* t = transform_; t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
}

template <class T>
bool Ref<T>::AssignFrom(GameObject* go) {
    if (!go) {
        token_.reset();
        return false;
    }
    if constexpr (std::is_same_v<T, GameObject>) {
        token_ = go->token();
        return true;
    } else {
        T* c = go->GetComponent<T>();
        if (!c) {
            token_.reset();
            return false;
        }
        token_ = static_cast<const Object*>(c)->token();
        return true;
    }
}

// Short, unqualified type name of T ("CustomerController"), for logs.
std::string ShortTypeName(const std::type_info& t);
template <class T>
std::string TypeNameOf() {
    return ShortTypeName(typeid(T));
}

}  // namespace engine
