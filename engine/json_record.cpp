/*
 * Moves record fields to and from JSON through one visitor interface: a record's reflect function
 * announces its fields in turn, and Writer or Reader handles each call. Both keep a stack whose
 * top is the container the next field belongs to, so every push needs its matching pop.
 * WriteFields and ReadFields run the visitor, and the text variants add dumping or parsing around
 * them. Reading is tolerant: a field that cannot be used keeps its value and adds a message to the
 * shared error string, while only text that does not parse or a root that is not an object makes
 * the call fail.
 */
#include "engine/json_record.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace engine {

using Json = nlohmann::ordered_json;

namespace {

// The double whose shortest text is the float's shortest text, so 0.1f is written as 0.1 and
// not as 0.10000000149011612.
double FloatForJson(float f) {
    // Infinity and NaN have no JSON number form; they pass through unchanged and the library dumps
    // them as null.
    if (!std::isfinite(f)) return f;
    char buf[32];
    // One byte is held back because to_chars writes no terminator and strtod needs one.
    auto r = std::to_chars(buf, buf + sizeof buf - 1, f);
    if (r.ec != std::errc()) return f;
    *r.ptr = '\0';
    return std::strtod(buf, nullptr);
}

// A JSON number as an integer of type I: fractions truncate toward zero, out-of-range values
// clamp. nullopt for anything that is not a number.
template <class I>
std::optional<I> ToInteger(const Json& j) {
    constexpr I lo = std::numeric_limits<I>::min();
    constexpr I hi = std::numeric_limits<I>::max();
    // Must come before the signed test, since is_number_integer is also true for unsigned values.
    // Comparing as uint64_t keeps huge values from turning negative: 3000000000 read into an int
    // gives 2147483647.
    if (j.is_number_unsigned()) {
        uint64_t u = j.get<uint64_t>();
        return u > static_cast<uint64_t>(hi) ? hi : static_cast<I>(u);
    }
    if (j.is_number_integer()) {
        int64_t x = j.get<int64_t>();
        if (x < static_cast<int64_t>(lo)) return lo;
        if (x > static_cast<int64_t>(hi)) return hi;
        return static_cast<I>(x);
    }
    if (j.is_number_float()) {
        double d = j.get<double>();
        // NaN compares false with both bounds below and would otherwise reach the cast.
        if (std::isnan(d)) return std::nullopt;
        // static_cast<double>(hi) is hi or the next power of two above it; both bounds are exact.
        if (d >= static_cast<double>(hi)) return hi;
        // Both bounds are checked before the cast because converting an out-of-range double to an
        // integer is undefined.
        if (d <= static_cast<double>(lo)) return lo;
        return static_cast<I>(d);  // truncates toward zero
    }
    return std::nullopt;
}

template <class F>
std::optional<F> ToFloating(const Json& j) {
    // Accepts integers as well as fractions. Values beyond the finite range of F, infinities
    // included, end at its largest finite value with their sign kept.
    if (!j.is_number()) return std::nullopt;
    double d = j.get<double>();
    if (std::isnan(d)) return std::nullopt;
    constexpr double hi = static_cast<double>(std::numeric_limits<F>::max());
    if (d > hi) return static_cast<F>(hi);
    if (d < -hi) return static_cast<F>(-hi);
    return static_cast<F>(d);
}

// Builds the JSON tree in place. The stack holds pointers into the caller's root, which must
// outlive the writer.
class Writer final : public FieldVisitor {
public:
    Writer(Json& root, const JsonFieldHooks* hooks) : hooks_(hooks) { stack_.push_back(&root); }

    void Field(const char* name, bool& v) override { Put(name, v); }
    void Field(const char* name, int& v) override { Put(name, v); }
    void Field(const char* name, int64_t& v) override { Put(name, v); }
    void Field(const char* name, float& v) override { Put(name, FloatForJson(v)); }
    void Field(const char* name, double& v) override { Put(name, v); }
    void Field(const char* name, std::string& v) override { Put(name, v); }
    void Field(const char* name, Vector2& v) override {
        Json o = Json::object();
        o["x"] = FloatForJson(v.x);
        o["y"] = FloatForJson(v.y);
        Put(name, std::move(o));
    }
    void Field(const char* name, Vector3& v) override {
        Json o = Json::object();
        o["x"] = FloatForJson(v.x);
        o["y"] = FloatForJson(v.y);
        o["z"] = FloatForJson(v.z);
        Put(name, std::move(o));
    }
    void Field(const char* name, Vector3Int& v) override {
        // The library turns this list into an object because each element is a pair that starts
        // with a string.
        Put(name, Json{{"x", v.x}, {"y", v.y}, {"z", v.z}});
    }
    void Field(const char* name, Color& v) override {
        Json o = Json::object();
        o["r"] = FloatForJson(v.r);
        o["g"] = FloatForJson(v.g);
        o["b"] = FloatForJson(v.b);
        o["a"] = FloatForJson(v.a);
        Put(name, std::move(o));
    }
    void Field(const char* name, RefBase& v) override {
        Json out;
        // Without hooks, or when the hook declines, nothing is written, not even a null.
        if (hooks_ && hooks_->WriteRef(v, out)) Put(name, std::move(out));
    }
    void Field(const char* name, TemplateRef& v) override {
        Json out;
        if (hooks_ && hooks_->WriteTemplateRef(v, out)) Put(name, std::move(out));
    }
    void List(const char* name, ListAccess& list) override {
        // The empty array is placed in its parent first and then filled in place, so an empty list
        // is written as [].
        Json* arr = Open(name, Json::array());
        stack_.push_back(arr);
        for (size_t i = 0; i < list.size(); ++i) list.VisitElement(*this, i);
        stack_.pop_back();
    }
    void BeginRecord(const char* name) override { stack_.push_back(Open(name, Json::object())); }
    void EndRecord() override { stack_.pop_back(); }

private:
    void Put(const char* name, Json v) { Open(name, std::move(v)); }
    // Adds `v` to the current container (appended inside a list) and gives where it went. The
    // pointer stays valid while only the new value itself grows.
    Json* Open(const char* name, Json v) {
        Json& top = *stack_.back();
        // Inside a list the name is ignored. In an object a repeated name overwrites the earlier
        // value.
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        Json& slot = top[name];
        slot = std::move(v);
        return &slot;
    }

    const JsonFieldHooks* hooks_;
    // The containers from the root down to the current one. An ordered_json object keeps its
    // members in a vector, so adding a member can move its siblings; a child's pointer must be
    // popped before its parent gains another member.
    std::vector<Json*> stack_;
};

// The counterpart of Writer. Its frames point into the JSON being read, which must outlive the
// reader, and also carry the path used in error messages.
class Reader final : public FieldVisitor {
public:
    Reader(const Json& root, std::string* error, JsonFieldHooks* hooks) : error_(error), hooks_(hooks) {
        stack_.push_back(Frame{&root, "", false, 0});
    }

    void Field(const char* name, bool& v) override {
        const Json* j = Source(name);
        if (!j) return;
        if (j->is_boolean())
            v = j->get<bool>();
        else
            Mismatch(name, "true or false", *j);
    }
    void Field(const char* name, int& v) override { Integer(name, v); }
    void Field(const char* name, int64_t& v) override { Integer(name, v); }
    void Field(const char* name, float& v) override { Floating(name, v); }
    void Field(const char* name, double& v) override { Floating(name, v); }
    void Field(const char* name, std::string& v) override {
        const Json* j = Source(name);
        if (!j) return;
        if (j->is_string())
            v = j->get<std::string>();
        else
            Mismatch(name, "a string", *j);
    }
    void Field(const char* name, Vector2& v) override {
        // Enter pushes a frame only when it returns true, so the early return must not pop.
        // Members are read one by one: {"x": 1} read into (5, 7) gives (1, 7).
        if (!Enter(name)) return;
        Floating("x", v.x);
        Floating("y", v.y);
        stack_.pop_back();
    }
    void Field(const char* name, Vector3& v) override {
        if (!Enter(name)) return;
        Floating("x", v.x);
        Floating("y", v.y);
        Floating("z", v.z);
        stack_.pop_back();
    }
    void Field(const char* name, Vector3Int& v) override {
        if (!Enter(name)) return;
        Integer("x", v.x);
        Integer("y", v.y);
        Integer("z", v.z);
        stack_.pop_back();
    }
    void Field(const char* name, Color& v) override {
        if (!Enter(name)) return;
        Floating("r", v.r);
        Floating("g", v.g);
        Floating("b", v.b);
        Floating("a", v.a);
        stack_.pop_back();
    }
    void Field(const char* name, RefBase& v) override {
        const Json* j = Source(name);
        // Without hooks a reference is passed over silently, whatever the member holds.
        if (!j || !hooks_) return;
        std::string why;
        if (!hooks_->ReadRef(*j, v, why)) Report(name, why);
    }
    void Field(const char* name, TemplateRef& v) override {
        const Json* j = Source(name);
        if (!j || !hooks_) return;
        std::string why;
        if (!hooks_->ReadTemplateRef(*j, v, why)) Report(name, why);
    }
    void List(const char* name, ListAccess& list) override {
        const Json* j = Source(name);
        if (!j) return;
        if (!j->is_array()) {
            Mismatch(name, "an array", *j);
            return;
        }
        // Emptying the list first drops the old elements; resizing straight to the new size could
        // keep their values where the JSON leaves members out.
        list.resize(0);
        list.resize(j->size());
        // Label runs before the push, so it still describes the list's position within its parent.
        stack_.push_back(Frame{j, Label(name), true, 0});
        for (size_t i = 0; i < j->size(); ++i) {
            // Source and Label read the index from the top frame, so it is set before each visit.
            // The frame is fetched anew every time because nested pushes can reallocate the stack.
            stack_.back().index = i;
            list.VisitElement(*this, i);
        }
        stack_.pop_back();
    }
    void BeginRecord(const char* name) override {
        // A record that is absent or of the wrong type is still visited (its fields must be
        // walked), against an empty frame that yields nothing.
        if (!Enter(name)) stack_.push_back(Frame{nullptr, Label(name), false, 0});
    }
    // Can pop unconditionally, since BeginRecord pushes exactly one frame whether or not the
    // record was found.
    void EndRecord() override { stack_.pop_back(); }

private:
    struct Frame {
        const Json* node;   // object or array being read; nullptr = nothing to read here
        std::string label;  // path of this frame ("game_info.natural_customer")
        bool array;
        size_t index;  // current element of an array frame
    };

    // The member `name` of the current object, or the current element inside a list; nullptr
    // when there is nothing to read (absent or null).
    const Json* Source(const char* name) {
        const Frame& f = stack_.back();
        // Everything below an empty frame yields nothing either, so a nested record of the wrong
        // type is reported once and not again for each of its fields.
        if (!f.node) return nullptr;
        const Json* j = nullptr;
        if (f.array) {
            // The index is in range because List runs it only up to the size of this same array.
            j = &(*f.node)[f.index];
        } else {
            auto it = f.node->find(name);
            if (it == f.node->end()) return nullptr;
            j = &*it;
        }
        return j->is_null() ? nullptr : j;
    }
    // Pushes the object member `name`; false (and a report when present but not an object).
    bool Enter(const char* name) {
        const Json* j = Source(name);
        if (!j) return false;
        if (!j->is_object()) {
            Mismatch(name, "an object", *j);
            return false;
        }
        stack_.push_back(Frame{j, Label(name), false, 0});
        return true;
    }
    // The path of `name` seen from the current frame. For element 2 of the list "items",
    // BeginRecord stores "items[2]", and its field "id" becomes "items[2].id". The root's label is
    // empty, which avoids a leading dot.
    std::string Label(const char* name) const {
        const Frame& f = stack_.back();
        if (f.array) return f.label + "[" + std::to_string(f.index) + "]";
        if (f.label.empty()) return name;
        return f.label + "." + name;
    }
    template <class I>
    void Integer(const char* name, I& v) {
        const Json* j = Source(name);
        if (!j) return;
        // An empty result means the value is not a usable number; `v` is then left alone and the
        // mismatch reported.
        if (auto x = ToInteger<I>(*j))
            v = *x;
        else
            Mismatch(name, "a number", *j);
    }
    template <class F>
    void Floating(const char* name, F& v) {
        const Json* j = Source(name);
        if (!j) return;
        if (auto x = ToFloating<F>(*j))
            v = *x;
        else
            Mismatch(name, "a number", *j);
    }
    void Mismatch(const char* name, const char* expected, const Json& got) {
        Report(name, std::string("expected ") + expected + ", got " + got.type_name());
    }
    // Appends to whatever the string already holds, so one string can gather messages from several
    // reads. A null `error_` drops them.
    void Report(const char* name, const std::string& why) {
        if (!error_) return;
        if (!error_->empty()) *error_ += "; ";
        *error_ += Label(name) + ": " + why;
    }

    std::string* error_;
    JsonFieldHooks* hooks_;
    std::vector<Frame> stack_;
};

// Joins messages the way Reader::Report does, for failures that belong to no field.
void AddError(std::string* error, const std::string& text) {
    if (!error) return;
    if (!error->empty()) *error += "; ";
    *error += text;
}

}  // namespace

// `obj` must point to the type that `reflect` casts it to; nothing here can check that.
Json WriteFields(void* obj, ReflectFn reflect, const JsonFieldHooks* hooks) {
    Json root = Json::object();
    Writer w(root, hooks);
    reflect(obj, w);
    return root;
}

bool ReadFields(const Json& json, void* obj, ReflectFn reflect, std::string* error, JsonFieldHooks* hooks) {
    // Tested before `reflect` runs, so a refused value leaves the record untouched.
    if (!json.is_object()) {
        AddError(error, std::string("expected a JSON object, got ") + json.type_name());
        return false;
    }
    Reader r(json, error, hooks);
    reflect(obj, r);
    return true;
}

bool ReadFieldsText(std::string_view text, void* obj, ReflectFn reflect, std::string* error,
                    JsonFieldHooks* hooks) {
    Json json;
    try {
        // The parser throws on malformed text; catching it here turns that into a false return
        // with the parser's message.
        json = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        AddError(error, std::string("not JSON: ") + e.what());
        return false;
    }
    // Valid JSON that is not an object, such as [1], parses and is then turned down here.
    return ReadFields(json, obj, reflect, error, hooks);
}

std::string WriteFieldsText(void* obj, ReflectFn reflect) {
    // An indent of -1 puts everything on one line, and `false` keeps non-ASCII characters
    // unescaped. No hooks are passed, so reference fields are left out.
    return WriteFields(obj, reflect).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace engine
