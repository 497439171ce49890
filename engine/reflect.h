// Field reflection: a component or record describes its fields once with SIZZLE_FIELDS /
// SIZZLE_RECORD; loaders, savers, reference resolvers and debug dumps are FieldVisitors.
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/math.h"

namespace engine {

class RefBase;
class TemplateRef;
class FieldVisitor;

// Type-erased access to a list field (std::vector<T> of any visitable T).
class ListAccess {
public:
    virtual ~ListAccess() = default;
    virtual size_t size() const = 0;
    virtual void resize(size_t n) = 0;
    virtual void VisitElement(FieldVisitor& v, size_t index) = 0;
};

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;
    virtual void Field(const char* name, bool& v) = 0;
    virtual void Field(const char* name, int& v) = 0;
    virtual void Field(const char* name, int64_t& v) = 0;
    virtual void Field(const char* name, float& v) = 0;
    virtual void Field(const char* name, double& v) = 0;
    virtual void Field(const char* name, std::string& v) = 0;
    virtual void Field(const char* name, Vector2& v) = 0;
    virtual void Field(const char* name, Vector3& v) = 0;
    virtual void Field(const char* name, Vector3Int& v) = 0;
    virtual void Field(const char* name, Color& v) = 0;
    // Object/component references and template references; visitors that do not deal in them
    // (record JSON) leave them alone.
    virtual void Field(const char* /*name*/, RefBase& /*v*/) {}
    virtual void Field(const char* /*name*/, TemplateRef& /*v*/) {}
    virtual void List(const char* name, ListAccess& list) = 0;
    // A nested record (a struct with its own Reflect). Default: visit its fields in place.
    virtual void BeginRecord(const char* /*name*/) {}
    virtual void EndRecord() {}
};

template <class T>
concept Reflectable = requires(T& t, FieldVisitor& v) {
    t.Reflect(v);
};

template <class T>
void VisitField(FieldVisitor& v, const char* name, T& value);

template <class T>
class VectorAccess final : public ListAccess {
public:
    explicit VectorAccess(std::vector<T>& vec) : vec_(vec) {}
    size_t size() const override { return vec_.size(); }
    void resize(size_t n) override { vec_.resize(n); }
    void VisitElement(FieldVisitor& v, size_t index) override {
        if constexpr (std::is_same_v<T, bool>) {
            bool b = vec_[index];
            VisitField(v, "", b);
            vec_[index] = b;
        } else {
            VisitField(v, "", vec_[index]);
        }
    }

private:
    std::vector<T>& vec_;
};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
void VisitField(FieldVisitor& v, const char* name, T& value) {
    if constexpr (std::is_enum_v<T>) {
        int i = static_cast<int>(value);
        v.Field(name, i);
        value = static_cast<T>(i);
    } else if constexpr (IsVector<T>::value) {
        VectorAccess<typename T::value_type> access(value);
        v.List(name, access);
    } else if constexpr (Reflectable<T> && !std::is_base_of_v<RefBase, T>) {
        v.BeginRecord(name);
        value.Reflect(v);
        v.EndRecord();
    } else if constexpr (std::is_same_v<T, long> || std::is_same_v<T, long long>) {
        int64_t x = value;
        v.Field(name, x);
        value = static_cast<T>(x);
    } else {
        v.Field(name, value);
    }
}

}  // namespace engine

// --- macro plumbing: apply a macro to each argument (up to 63) ---
#define SIZZLE_PP_EXPAND(x) x
#define SIZZLE_PP_EVAL0(...) __VA_ARGS__
#define SIZZLE_PP_EVAL1(...) SIZZLE_PP_EVAL0(SIZZLE_PP_EVAL0(SIZZLE_PP_EVAL0(__VA_ARGS__)))
#define SIZZLE_PP_EVAL2(...) SIZZLE_PP_EVAL1(SIZZLE_PP_EVAL1(SIZZLE_PP_EVAL1(__VA_ARGS__)))
#define SIZZLE_PP_EVAL3(...) SIZZLE_PP_EVAL2(SIZZLE_PP_EVAL2(SIZZLE_PP_EVAL2(__VA_ARGS__)))
#define SIZZLE_PP_EVAL(...) SIZZLE_PP_EVAL3(SIZZLE_PP_EVAL3(SIZZLE_PP_EVAL3(__VA_ARGS__)))
#define SIZZLE_PP_EMPTY()
#define SIZZLE_PP_DEFER(id) id SIZZLE_PP_EMPTY()
#define SIZZLE_PP_FOR_EACH(m, first, ...) \
    m(first) __VA_OPT__(SIZZLE_PP_DEFER(SIZZLE_PP_FOR_EACH_AGAIN)()(m, __VA_ARGS__))
#define SIZZLE_PP_FOR_EACH_AGAIN() SIZZLE_PP_FOR_EACH
#define SIZZLE_VISIT_ONE(f) ::engine::VisitField(sizzle_visitor_, #f, f);

// Inside a component class: describes its fields (declaration order) for loading and dumps.
#define SIZZLE_FIELDS(Type, ...)                                                      \
public:                                                                               \
    const char* TypeName() const override {                                           \
        return #Type;                                                                 \
    }                                                                                 \
    void Reflect(::engine::FieldVisitor& sizzle_visitor_) override {                  \
        (void)sizzle_visitor_;                                                        \
        __VA_OPT__(SIZZLE_PP_EVAL(SIZZLE_PP_FOR_EACH(SIZZLE_VISIT_ONE, __VA_ARGS__))) \
    }

// The same for a component whose base class has fields of its own (visited first).
#define SIZZLE_DERIVED_FIELDS(Type, BaseType, ...)                                    \
public:                                                                               \
    const char* TypeName() const override {                                           \
        return #Type;                                                                 \
    }                                                                                 \
    void Reflect(::engine::FieldVisitor& sizzle_visitor_) override {                  \
        BaseType::Reflect(sizzle_visitor_);                                           \
        __VA_OPT__(SIZZLE_PP_EVAL(SIZZLE_PP_FOR_EACH(SIZZLE_VISIT_ONE, __VA_ARGS__))) \
    }

// Inside a plain record struct: its fields in declaration order (JSON by field name).
#define SIZZLE_RECORD(Type, ...)                                                      \
    void Reflect(::engine::FieldVisitor& sizzle_visitor_) {                           \
        (void)sizzle_visitor_;                                                        \
        __VA_OPT__(SIZZLE_PP_EVAL(SIZZLE_PP_FOR_EACH(SIZZLE_VISIT_ONE, __VA_ARGS__))) \
    }
