// Plain records as JSON by field name: the engine's record serialiser. A record lists its fields
// once with SIZZLE_RECORD(Type, fields...); ToJson writes them as an object in that order and
// FromJson maps the members of a JSON object back onto the fields by name.
//
// Writing: bool, numbers and strings as themselves; enums as ints; lists as arrays; nested
// records as objects; Vector2/Vector3/Vector3Int as {"x","y"[,"z"]} and Color as {"r","g","b","a"}.
// A float is written with the shortest digits that read back as the same float (0.1f → 0.1).
// A float that is not finite is written as null. Strings are written as given; dump the result
// with an error handler (nlohmann's error_handler_t::replace) when they may hold broken UTF-8.
//
// Reading (the same rules hold for nested records, vector/colour members and list elements):
// - an absent member, or a null one, leaves the field as it is;
// - a member of the wrong type leaves the field as it is; reading goes on and the mismatch is
//   described in `error` ("natural_customer[2].id: expected a number, got string");
// - numbers convert between integer and floating fields. A fraction read into an integer field
//   is truncated toward zero (2.9 → 2, -2.9 → -2), like a cast. A number beyond the field's range
//   is clamped to the range (1e20 → INT_MAX into an int, 1e300 → FLT_MAX into a float);
// - strings are never read as numbers or booleans, numbers never as strings or booleans;
// - a list member that is an array replaces the whole list: its elements start from their
//   defaults and then read their element;
// - object and template references (Ref<T>, TemplateRef) are not record data: they are left
//   alone unless JsonFieldHooks deal in them (templates do).
//
// FromJson gives false only when the value is not a JSON object (nothing is mapped then);
// member mismatches are reported in `error` (joined with "; ") and the call still gives true.
// FromJsonText also gives false when the text is not JSON at all.
#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/reflect.h"

namespace engine {

// What to do with fields the record serialiser does not own. Templates use this to write
// references as paths and to resolve paths back into references.
class JsonFieldHooks {
public:
    virtual ~JsonFieldHooks() = default;
    // The JSON value of a reference field; false leaves the member out.
    virtual bool WriteRef(const RefBase& /*ref*/, nlohmann::ordered_json& /*out*/) const { return false; }
    virtual bool WriteTemplateRef(const TemplateRef& /*ref*/, nlohmann::ordered_json& /*out*/) const {
        return false;
    }
    // Reads a present, non-null member into the field; false (and `why`) when it cannot be used.
    virtual bool ReadRef(const nlohmann::ordered_json& /*in*/, RefBase& /*ref*/, std::string& /*why*/) {
        return true;
    }
    virtual bool ReadTemplateRef(const nlohmann::ordered_json& /*in*/, TemplateRef& /*ref*/,
                                 std::string& /*why*/) {
        return true;
    }
};

// The type-erased entry points: `reflect(obj, visitor)` visits the fields of `obj`. Components go
// through these with their virtual Reflect; records through the templates below.
using ReflectFn = void (*)(void* obj, FieldVisitor& v);

template <class T>
void ReflectThunk(void* obj, FieldVisitor& v) {
    static_cast<T*>(obj)->Reflect(v);
}

nlohmann::ordered_json WriteFields(void* obj, ReflectFn reflect, const JsonFieldHooks* hooks = nullptr);
bool ReadFields(const nlohmann::ordered_json& json, void* obj, ReflectFn reflect,
                std::string* error = nullptr, JsonFieldHooks* hooks = nullptr);
bool ReadFieldsText(std::string_view text, void* obj, ReflectFn reflect, std::string* error = nullptr,
                    JsonFieldHooks* hooks = nullptr);
// Compact JSON text of the fields (broken UTF-8 in strings is replaced, never thrown).
std::string WriteFieldsText(void* obj, ReflectFn reflect);

// The record as a JSON object, fields in declaration order.
template <class T, class J = nlohmann::ordered_json>
requires Reflectable<T> J ToJson(T& rec) {
    return WriteFields(&rec, &ReflectThunk<T>);
}
template <class T, class J = nlohmann::ordered_json>
requires Reflectable<T> J ToJson(const T& rec) {
    T copy(rec);  // Reflect visits through non-const references
    return WriteFields(&copy, &ReflectThunk<T>);
}

// Compact JSON text of the record.
template <class T>
requires Reflectable<T> std::string ToJsonText(const T& rec) {
    T copy(rec);
    return WriteFieldsText(&copy, &ReflectThunk<T>);
}

// Maps the members of `json` onto `rec` (rules above).
template <class T>
requires Reflectable<T>
bool FromJson(const nlohmann::ordered_json& json, T& rec, std::string* error = nullptr) {
    return ReadFields(json, &rec, &ReflectThunk<T>, error);
}

// Parses `text` and maps it onto `rec`; false (and `error`) when the text is not JSON or not an
// object, and then `rec` is left untouched.
template <class T>
requires Reflectable<T>
bool FromJsonText(std::string_view text, T& rec, std::string* error = nullptr) {
    return ReadFieldsText(text, &rec, &ReflectThunk<T>, error);
}

}  // namespace engine
