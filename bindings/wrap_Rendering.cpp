// Textures, shaders, materials and renderers for scripts. Texture2D is the engine's picture
// (Texture2D.New(width, height), pixels, PNG in and out as Lua strings); the headless build draws
// nothing, so Shader, Material and Renderer are records of what a script set: Shader.Find(name)
// gives a shader of that name, Material.New(shader) a material with a colour and named values,
// Renderer.New() a renderer with enabled, sorting and material.
#include <map>

#include "bindings/fields.h"
#include "engine/sprite.h"

namespace sizzle::bindings {

struct HeadlessShader {
    std::string name;
};

// The shader may be null. values holds whatever scripts stored by name; it is not tied to the
// shader in any way.
struct HeadlessMaterial {
    std::string name;
    std::shared_ptr<HeadlessShader> shader;
    engine::Color color{1, 1, 1, 1};
    int renderQueue = 3000;
    std::map<std::string, float> values;
};

struct HeadlessRenderer {
    bool enabled = true;
    int sortingOrder = 0;
    std::string sortingLayerName = "Default";
    std::shared_ptr<HeadlessMaterial> material;
};

namespace {

using engine::Texture2D;

// ---- Texture2D ----
int t_New(lua_State* L) {
    const int w = lua::check<int>(L, 1), h = lua::check<int>(L, 2);
    // Each side is limited as well as the total, and a side of 0 is allowed. The product is
    // computed in 64 bits because it can outgrow an int: 50000 x 50000 is 2500000000, above the
    // 32-bit limit of 2147483647.
    if (w < 0 || h < 0 || w > Texture2D::kMaxSide || h > Texture2D::kMaxSide ||
        static_cast<int64_t>(w) * h > Texture2D::kMaxPixels)
        return luaL_error(L, "Texture2D.New: a %d x %d picture is not allowed", w, h);
    // An optional third string is passed to Create, empty when left out.
    return lua::push(L, Texture2D::Create(w, h, lua::opt<std::string>(L, 3, "")));
}
Texture2D* Tex(lua_State* L) {
    return lua::check<Texture2D*>(L, 1);
}
int t_width(lua_State* L) {
    return lua::push(L, Tex(L)->width());
}
int t_height(lua_State* L) {
    return lua::push(L, Tex(L)->height());
}
int t_GetPixel(lua_State* L) {
    Texture2D* t = Tex(L);
    return lua::push(L, t->GetPixel(lua::check<int>(L, 2), lua::check<int>(L, 3)));
}
int t_SetPixel(lua_State* L) {
    Texture2D* t = Tex(L);
    t->SetPixel(lua::check<int>(L, 2), lua::check<int>(L, 3), lua::check<engine::Color>(L, 4));
    return 0;
}
int t_Apply(lua_State* L) {
    Tex(L)->Apply();
    return 0;
}
int t_EncodeToPNG(lua_State* L) {
    const std::vector<uint8_t> png = Tex(L)->EncodeToPNG();
    // The length is given explicitly because PNG data contains zero bytes, where a plain C string
    // would end.
    return lua::push(L, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}
int t_LoadImage(lua_State* L) {
    Texture2D* t = Tex(L);
    // The view refers to the Lua string's own bytes, which stay on the stack during the call. The
    // script receives LoadImage's result.
    return lua::push(L, t->LoadImage(lua::check<std::string_view>(L, 2)));
}
const lua::Method kTextureMethods[] = {
    {"GetPixel", t_GetPixel},       {"SetPixel", t_SetPixel},   {"Apply", t_Apply},
    {"EncodeToPNG", t_EncodeToPNG}, {"LoadImage", t_LoadImage},
};
const lua::Property kTextureProperties[] = {
    SIZZLE_FIELD(Texture2D, name),
    {"width", t_width, nullptr},
    {"height", t_height, nullptr},
};
const lua::Method kTextureFunctions[] = {{"New", t_New}};

// ---- Shader ----
int s_Find(lua_State* L) {
    // Nothing is looked up: each call makes a new object, so any name succeeds and two calls with
    // the same name give two separate shaders.
    return lua::push(L, std::make_shared<HeadlessShader>(HeadlessShader{lua::check<std::string>(L, 1)}));
}
const lua::Property kShaderProperties[] = {SIZZLE_FIELD_RO(HeadlessShader, name)};
const lua::Method kShaderFunctions[] = {{"Find", s_Find}};

// ---- Material ----
int m_New(lua_State* L) {
    auto m = std::make_shared<HeadlessMaterial>();
    // A material can be made without a shader; its name then stays empty.
    m->shader = lua::opt<std::shared_ptr<HeadlessShader>>(L, 1, nullptr);
    if (m->shader) m->name = m->shader->name;
    return lua::push(L, m);
}
HeadlessMaterial* Mat(lua_State* L) {
    return lua::check<HeadlessMaterial*>(L, 1);
}
int m_get_shader(lua_State* L) {
    return lua::push(L, Mat(L)->shader);
}
int m_set_shader(lua_State* L) {
    HeadlessMaterial* m = Mat(L);
    // Nil removes the shader. The material's name is left alone: only m_New copies it from the
    // shader.
    m->shader = lua::opt<std::shared_ptr<HeadlessShader>>(L, 2, nullptr);
    return 0;
}
int m_SetFloat(lua_State* L) {
    HeadlessMaterial* m = Mat(L);
    // Adds the value, or replaces the one already stored under that name.
    m->values[lua::check<std::string>(L, 2)] = lua::check<float>(L, 3);
    return 0;
}
int m_GetFloat(lua_State* L) {
    HeadlessMaterial* m = Mat(L);
    // Uses find because operator[] would insert a 0 for an unknown name, and HasProperty would
    // then report it as present.
    auto it = m->values.find(lua::check<std::string>(L, 2));
    return lua::push(L, it == m->values.end() ? 0.0f : it->second);
}
int m_HasProperty(lua_State* L) {
    HeadlessMaterial* m = Mat(L);
    // True only for names a script has stored on this material, even if the stored value is 0.
    return lua::push(L, m->values.count(lua::check<std::string>(L, 2)) > 0);
}
// The Int names reuse the float functions and the same map, so SetInt("a", 3) followed by
// GetFloat("a") gives 3.0. Whole numbers stay exact up to 16777216; 16777217 is stored as
// 16777216.
const lua::Method kMaterialMethods[] = {
    {"SetFloat", m_SetFloat}, {"GetFloat", m_GetFloat},       {"SetInt", m_SetFloat},
    {"GetInt", m_GetFloat},   {"HasProperty", m_HasProperty},
};
const lua::Property kMaterialProperties[] = {
    SIZZLE_FIELD(HeadlessMaterial, name),
    SIZZLE_FIELD(HeadlessMaterial, color),
    SIZZLE_FIELD(HeadlessMaterial, renderQueue),
    {"shader", m_get_shader, m_set_shader},
};
const lua::Method kMaterialFunctions[] = {{"New", m_New}};

// ---- Renderer ----
int r_New(lua_State* L) {
    return lua::push(L, std::make_shared<HeadlessRenderer>());
}
HeadlessRenderer* Ren(lua_State* L) {
    return lua::check<HeadlessRenderer*>(L, 1);
}
int r_get_material(lua_State* L) {
    return lua::push(L, Ren(L)->material);
}
int r_set_material(lua_State* L) {
    HeadlessRenderer* r = Ren(L);
    // Nil takes the material off the renderer. Otherwise the pointer is shared, not the contents
    // copied.
    r->material = lua::opt<std::shared_ptr<HeadlessMaterial>>(L, 2, nullptr);
    return 0;
}
// material and sharedMaterial are two names for the same pointer. Reading material makes no
// private copy, so changing it affects every renderer that uses it.
const lua::Property kRendererProperties[] = {
    SIZZLE_FIELD(HeadlessRenderer, enabled),
    SIZZLE_FIELD(HeadlessRenderer, sortingOrder),
    SIZZLE_FIELD(HeadlessRenderer, sortingLayerName),
    {"material", r_get_material, r_set_material},
    {"sharedMaterial", r_get_material, r_set_material},
};
const lua::Method kRendererFunctions[] = {{"New", r_New}};

}  // namespace

void wrap_Rendering(lua_State* L) {
    lua::Class<Texture2D>(L, "Texture2D")
        .Methods(kTextureMethods)
        .Properties(kTextureProperties)
        .Functions(kTextureFunctions)
        .Register();
    lua::Class<HeadlessShader>(L, "Shader")
        .Properties(kShaderProperties)
        .Functions(kShaderFunctions)
        .Register();
    lua::Class<HeadlessMaterial>(L, "Material")
        .Methods(kMaterialMethods)
        .Properties(kMaterialProperties)
        .Functions(kMaterialFunctions)
        .Register();
    // Has no Methods table, because a renderer's whole state is reached through properties.
    lua::Class<HeadlessRenderer>(L, "Renderer")
        .Properties(kRendererProperties)
        .Functions(kRendererFunctions)
        .Register();
}

}  // namespace sizzle::bindings
