// Scene singletons.
//  Singleton<T>: the first instance created becomes Instance(); asking earlier looks the component
//  up in the scene; a second instance destroys its own object; with _IsPersistent the object
//  survives scene loads and keeps its registration when destroyed (a destroyed instance still reads
//  as absent), otherwise destruction clears Instance().
//  BaseSingleton<T>: lives on the persistent object "GlobalSingleton", found or created on first
//  use; once any instance has been destroyed the type answers nothing.
#pragma once
#include <string>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"

namespace engine {

template <class T>
class Singleton : public Component {
public:
    static T* Instance() {
        World* w = World::Current();
        if (!w) return nullptr;
        auto& slot = w->Slot<Ref<T>>();
        if (!slot) slot = w->FindObjectOfType<T>(true);
        return slot.get();
    }

protected:
    bool _IsPersistent = false;

    void Awake() override {
        auto& slot = world()->template Slot<Ref<T>>();
        T* self = static_cast<T*>(this);
        if (slot && slot.get() != self) {
            Destroy(gameObject());
            return;
        }
        slot = self;
        if (_IsPersistent) DontDestroyOnLoad(gameObject());
        sizzle::Debuger::Log(">>>>>" + TypeNameOf<T>() + " Awake Completed!");
    }
    void OnDestroy() override {
        auto& slot = world()->template Slot<Ref<T>>();
        if (!_IsPersistent && slot.get() == static_cast<T*>(this)) slot.reset();
    }
};

template <class T>
class BaseSingleton : public Component {
public:
    static T* Instance() {
        World* w = World::Current();
        if (!w) return nullptr;
        auto& st = w->Slot<State>();
        if (st.destroyedOnce) return nullptr;
        if (st.instance) return st.instance.get();
        GameObject* holder = nullptr;
        for (GameObject* r : w->roots())
            if (r->name() == "GlobalSingleton" && !r->destroying()) {
                holder = r;
                break;
            }
        if (!holder) {
            holder = GameObject::Create("GlobalSingleton");
            DontDestroyOnLoad(holder);
        }
        T* existing = holder->GetComponent<T>();
        st.instance = existing ? existing : holder->AddComponent<T>();
        return st.instance.get();
    }

protected:
    void OnDestroy() override {
        auto& st = world()->template Slot<State>();
        st.destroyedOnce = true;
        st.instance.reset();
    }

private:
    struct State {
        Ref<T> instance;
        bool destroyedOnce = false;
    };
};

}  // namespace engine
