// Registering a class for scripts: instance methods, properties {name, getter, setter} (read-only
// when the setter is null), static functions, static properties and constants, a base class, and
// a dotted name that nests the class in namespace tables ("KPanel.StaticUI.EffectPanel").
//
//   static int w_get_name(lua_State* L) { return lua::push(L, lua::check<GameObject*>(L, 1)->name()); }
//   static const lua::Method kMethods[] = {{"SetActive", w_SetActive}};
//   static const lua::Property kProperties[] = {{"name", w_get_name, w_set_name},
//                                               {"activeSelf", w_get_activeSelf, nullptr}};
//   lua::Class<GameObject>(L, "GameObject").Base("Object").Methods(kMethods)
//       .Properties(kProperties).Functions(kStatics).Register();
//
// Calling conventions of the C functions:
//   instance method / getter: self at 1, arguments from 2; setter: self at 1, value at 2
//   static function: arguments from 1; static getter: no arguments; static setter: value at 1
// Scripts see:
//   obj:Method(...), obj.prop, obj.prop = v   (unknown or read-only property: a Lua error naming it;
//                                             any property of a destroyed object reads nil)
//   Class.Function(...), Class.prop, Class.prop = v, Class.Method(obj, ...), Class.CONSTANT
// Bases must be registered first; the base's methods, properties and statics are inherited.
#pragma once
#include <lua.hpp>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/object.h"

namespace sizzle::lua {

struct ClassInfo;

struct Method {
    const char* name;
    lua_CFunction fn;
};

struct Property {
    const char* name;
    lua_CFunction get;
    lua_CFunction set;  // nullptr: read-only
};

class ClassBuilder {
public:
    // A class without C++ instances (static functions and values only: Time, Screen, GameData).
    ClassBuilder(lua_State* L, std::string name) : L_(L), name_(std::move(name)) {}

    ClassBuilder& Base(std::string name) {
        baseName_ = std::move(name);
        return *this;
    }
    ClassBuilder& Methods(std::span<const Method> m) {
        Append(methods_, m);
        return *this;
    }
    ClassBuilder& Properties(std::span<const Property> p) {
        Append(properties_, p);
        return *this;
    }
    ClassBuilder& Functions(std::span<const Method> f) {
        Append(functions_, f);
        return *this;
    }
    ClassBuilder& StaticProperties(std::span<const Property> p) {
        Append(staticProperties_, p);
        return *this;
    }
    ClassBuilder& Constant(std::string name, double value);
    ClassBuilder& Constant(std::string name, std::string value);

    // Places the class table at its dotted name and records the class; its members (methods,
    // properties, statics, metatables) are built when a script first uses the table or an object
    // of the class is handed to a script. False (and logged) when the name is taken by another
    // class or the base is unknown.
    bool Register();
    // Builds the members of a registered class now (its bases first), on the stack of `L`: the
    // thread that first uses the class, which may be a coroutine.
    void Build(lua_State* L, ClassInfo& info);

protected:
    struct Typed {
        std::type_index type = typeid(void);
        bool engineObject = false;
        bool (*isInstance)(const engine::Object*) = nullptr;
        void* (*toBase)(void*) = nullptr;
    };
    lua_State* L_;
    std::string name_;
    std::string baseName_;
    Typed typed_;

private:
    template <class T>
    static void Append(std::vector<T>& to, std::span<const T> from) {
        to.insert(to.end(), from.begin(), from.end());
    }
    struct ConstantValue {
        std::string name;
        bool isNumber;
        double number;
        std::string text;
    };
    std::vector<Method> methods_, functions_;
    std::vector<Property> properties_, staticProperties_;
    std::vector<ConstantValue> constants_;
};

// A class whose instances are C++ objects of type T: engine objects (GameObject, components) are
// handed to scripts as pointers, plain objects as std::shared_ptr<T>.
template <class T>
class Class : public ClassBuilder {
public:
    Class(lua_State* L, std::string name) : ClassBuilder(L, std::move(name)) {
        typed_.type = typeid(T);
        if constexpr (std::is_base_of_v<engine::Object, T>) {
            typed_.engineObject = true;
            typed_.isInstance = [](const engine::Object* o) { return dynamic_cast<const T*>(o) != nullptr; };
        }
    }
    // The base by its script name (engine classes: any registered base class).
    Class& Base(std::string name) {
        ClassBuilder::Base(std::move(name));
        return *this;
    }
    // A plain class's C++ base (registered under `name`), so a B* argument accepts a T.
    template <class B>
    Class& Base(std::string name) {
        static_assert(std::is_base_of_v<B, T>);
        typed_.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
        ClassBuilder::Base(std::move(name));
        return *this;
    }
};

// Pushes the table of a registered class, built (nil when unknown).
void PushClassTable(lua_State* L, std::string_view name);
// Builds a registered class's members if that has not happened yet.
void EnsureBuilt(lua_State* L, const ClassInfo* info);

}  // namespace sizzle::lua
