// Headless records for engine kinds the restaurant never draws or simulates: Light, ParticleSystem,
// Animator, RenderTexture, Collider, Rigidbody, CharacterController (each made with New), and the
// static QualitySettings and RenderSettings (one set per World). They keep what a script sets and
// answer from it, so a script that uses them runs: a particle system plays until stopped (or for
// its duration when it does not loop), an animator remembers its parameters and the state it was
// told to play, a rigid body's AddForce changes its velocity by force / mass, a character
// controller's Move adds the motion to its position. Nothing collides.
#include <map>

#include "bindings/fields.h"
#include "engine/world.h"

namespace sizzle::bindings {

// Gives scripts plain records to set and read in place of drawn or simulated objects. New hands
// out a record with its default field values, and the property tables then expose the fields
// directly, apart from the few that need a check or a computed answer. Time enters in one place,
// where a particle system compares the current World's clock with its start. The quality and
// render settings are kept in a slot of the current World instead of in an object a script holds.
struct HeadlessLight {
    bool enabled = true;
    engine::Color color{1, 1, 1, 1};
    float intensity = 1;
    float range = 10;
};

// playing records that Play was called and is not cleared when the time runs out. The end of a
// one-shot system is worked out at each question, so changing loop, duration or playbackSpeed
// afterwards can change the answer.
struct HeadlessParticleSystem {
    bool loop = true;
    float duration = 5;
    float playbackSpeed = 1;
    bool playing = false;
    double startedAt = 0;
    bool isPlaying() const {
        if (!playing) return false;
        if (loop) return true;
        engine::World* w = engine::World::Current();
        // A faster playback shortens the run: duration 5 at speed 2 ends after 2.5 seconds. A
        // speed of zero or less counts as 1, which avoids dividing by zero. With no current World
        // a one-shot system reports that it is not playing.
        return w && w->time().time - startedAt < duration / (playbackSpeed > 0 ? playbackSpeed : 1);
    }
};

// values holds numbers, booleans and triggers alike under one set of names, so setting a trigger
// and a float of the same name writes the same entry.
struct HeadlessAnimator {
    bool enabled = true;
    float speed = 1;
    std::string state;
    std::map<std::string, double> values;
};

struct HeadlessCollider {
    bool enabled = true;
    bool isTrigger = false;
};

// mass stays above zero: it starts at 1, and scripts change it through b_set_mass, which checks
// it.
struct HeadlessRigidbody {
    float mass = 1;
    bool isKinematic = false;
    bool useGravity = true;
    engine::Vector3 velocity;
};

// isGrounded stays true, since Move leaves it alone and scripts can only read it.
struct HeadlessCharacterController {
    engine::Vector3 position;
    bool isGrounded = true;
};

struct HeadlessRenderTexture {
    int width = 0, height = 0, depth = 0;
    bool created = false;
};

namespace {

// One template serves the records that need no arguments; whatever a script passes is ignored.
template <class T>
int New(lua_State* L) {
    return lua::push(L, std::make_shared<T>());
}

// ---- ParticleSystem ----
HeadlessParticleSystem* Ps(lua_State* L) {
    return lua::check<HeadlessParticleSystem*>(L, 1);
}
// Calling Play again restarts the clock, so a one-shot system runs for its full duration from the
// latest call.
int p_Play(lua_State* L) {
    HeadlessParticleSystem* p = Ps(L);
    p->playing = true;
    engine::World* w = engine::World::Current();
    p->startedAt = w ? w->time().time : 0;
    return 0;
}
int p_Stop(lua_State* L) {
    Ps(L)->playing = false;
    return 0;
}
int p_isPlaying(lua_State* L) {
    return lua::push(L, Ps(L)->isPlaying());
}
// The exact opposite of isPlaying, so a one-shot system that has run out counts as stopped without
// a call to Stop.
int p_isStopped(lua_State* L) {
    return lua::push(L, !Ps(L)->isPlaying());
}
// Stop, Pause and Clear share one function. No elapsed time is kept, so Play after Pause starts
// from the beginning.
const lua::Method kParticleMethods[] = {
    {"Play", p_Play}, {"Stop", p_Stop}, {"Pause", p_Stop}, {"Clear", p_Stop}};
const lua::Property kParticleProperties[] = {
    SIZZLE_FIELD(HeadlessParticleSystem, loop),
    SIZZLE_FIELD(HeadlessParticleSystem, duration),
    SIZZLE_FIELD(HeadlessParticleSystem, playbackSpeed),
    {"isPlaying", p_isPlaying, nullptr},
    {"isStopped", p_isStopped, nullptr},
};

// ---- Animator ----
HeadlessAnimator* An(lua_State* L) {
    return lua::check<HeadlessAnimator*>(L, 1);
}
int a_Set(lua_State* L) {
    HeadlessAnimator* a = An(L);
    std::string name = lua::check<std::string>(L, 2);
    // Booleans are stored as 1 or 0 so that the bool, float and integer setters can share this
    // function. The right side is evaluated before the map is indexed, so a value that fails the
    // check creates no entry.
    a->values[name] = lua_isboolean(L, 3) ? (lua_toboolean(L, 3) ? 1 : 0) : lua::check<double>(L, 3);
    return 0;
}
// A name that was never set reads as 0, and find is used so that asking does not add it to the
// map.
double Value(lua_State* L) {
    HeadlessAnimator* a = An(L);
    auto it = a->values.find(lua::check<std::string>(L, 2));
    return it == a->values.end() ? 0 : it->second;
}
int a_GetNumber(lua_State* L) {
    return lua::push(L, Value(L));
}
// Any number other than 0 is true, so a float set to 0.5 reads as true here.
int a_GetBool(lua_State* L) {
    return lua::push(L, Value(L) != 0);
}
// The trigger is stored as 1 and stays set until it is reset or overwritten; nothing here consumes
// it.
int a_SetTrigger(lua_State* L) {
    HeadlessAnimator* a = An(L);
    a->values[lua::check<std::string>(L, 2)] = 1;
    return 0;
}
int a_ResetTrigger(lua_State* L) {
    HeadlessAnimator* a = An(L);
    // Erasing has the same effect for the getters as storing 0, because Value answers 0 for a
    // missing name.
    a->values.erase(lua::check<std::string>(L, 2));
    return 0;
}
int a_Play(lua_State* L) {
    HeadlessAnimator* a = An(L);
    a->state = lua::check<std::string>(L, 2);
    return 0;
}
// Compares with the last name given to Play. No time passes for a state, so the answer stays true
// until another one is played.
int a_IsPlaying(lua_State* L) {
    HeadlessAnimator* a = An(L);
    return lua::push(L, a->state == lua::check<std::string_view>(L, 2));
}
const lua::Method kAnimatorMethods[] = {
    {"SetBool", a_Set},
    {"SetFloat", a_Set},
    {"SetInteger", a_Set},
    {"GetBool", a_GetBool},
    {"GetFloat", a_GetNumber},
    {"GetInteger", a_GetNumber},
    {"SetTrigger", a_SetTrigger},
    {"ResetTrigger", a_ResetTrigger},
    {"Play", a_Play},
    {"IsPlaying", a_IsPlaying},
};
const lua::Property kAnimatorProperties[] = {
    SIZZLE_FIELD(HeadlessAnimator, enabled),
    SIZZLE_FIELD(HeadlessAnimator, speed),
    SIZZLE_FIELD_RO(HeadlessAnimator, state),
};

// ---- Rigidbody, CharacterController ----
int b_AddForce(lua_State* L) {
    auto* b = lua::check<HeadlessRigidbody*>(L, 1);
    const engine::Vector3 f = lua::check<engine::Vector3>(L, 2);
    // The force acts as a single push with no time step: force (0, 10, 0) on mass 2 adds (0, 5, 0)
    // to the velocity. A kinematic body ignores it.
    if (!b->isKinematic && b->mass > 0) b->velocity = b->velocity + f * (1.0f / b->mass);
    return 0;
}
int b_set_mass(lua_State* L) {
    auto* b = lua::check<HeadlessRigidbody*>(L, 1);
    const float m = lua::check<float>(L, 2);
    // Written as !(m > 0) so that NaN, which fails every comparison, is refused along with zero
    // and negative numbers.
    if (!(m > 0)) return luaL_argerror(L, 2, "a mass must be positive");
    b->mass = m;
    return 0;
}
int b_get_mass(lua_State* L) {
    return lua::push(L, lua::check<HeadlessRigidbody*>(L, 1)->mass);
}
int c_Move(lua_State* L) {
    auto* c = lua::check<HeadlessCharacterController*>(L, 1);
    c->position = c->position + lua::check<engine::Vector3>(L, 2);
    return 0;
}
const lua::Property kColliderProperties[] = {
    SIZZLE_FIELD(HeadlessCollider, enabled),
    SIZZLE_FIELD(HeadlessCollider, isTrigger),
};
const lua::Method kRigidbodyMethods[] = {{"AddForce", b_AddForce}};
// mass has its own setter because AddForce divides by it; the other fields take their values
// directly.
const lua::Property kRigidbodyProperties[] = {
    {"mass", b_get_mass, b_set_mass},
    SIZZLE_FIELD(HeadlessRigidbody, isKinematic),
    SIZZLE_FIELD(HeadlessRigidbody, useGravity),
    SIZZLE_FIELD(HeadlessRigidbody, velocity),
};
const lua::Method kControllerMethods[] = {{"Move", c_Move}};
const lua::Property kControllerProperties[] = {
    SIZZLE_FIELD(HeadlessCharacterController, position),
    SIZZLE_FIELD_RO(HeadlessCharacterController, isGrounded),
};

// ---- Light ----
const lua::Property kLightProperties[] = {
    SIZZLE_FIELD(HeadlessLight, enabled),
    SIZZLE_FIELD(HeadlessLight, color),
    SIZZLE_FIELD(HeadlessLight, intensity),
    SIZZLE_FIELD(HeadlessLight, range),
};

// ---- RenderTexture ----
int r_New(lua_State* L) {
    auto t = std::make_shared<HeadlessRenderTexture>();
    t->width = lua::check<int>(L, 1);
    t->height = lua::check<int>(L, 2);
    t->depth = lua::opt<int>(L, 3, 0);
    // Both sides must lie between 1 and 16384, so 16384 x 1 is accepted and 0 x 64 is an error.
    if (t->width <= 0 || t->height <= 0 || t->width > 16384 || t->height > 16384)
        return luaL_error(L, "RenderTexture.New: a %d x %d texture is not allowed", t->width, t->height);
    return lua::push(L, t);
}
HeadlessRenderTexture* Rt(lua_State* L) {
    return lua::check<HeadlessRenderTexture*>(L, 1);
}
// Always answers true, as there is no real texture whose creation could fail. r_Release turns the
// flag off again but keeps the size, so the texture can be created once more.
int r_Create(lua_State* L) {
    Rt(L)->created = true;
    return lua::push(L, true);
}
int r_Release(lua_State* L) {
    Rt(L)->created = false;
    return 0;
}
int r_IsCreated(lua_State* L) {
    return lua::push(L, Rt(L)->created);
}
const lua::Method kRenderTextureMethods[] = {
    {"Create", r_Create}, {"Release", r_Release}, {"IsCreated", r_IsCreated}};
const lua::Property kRenderTextureProperties[] = {
    SIZZLE_FIELD_RO(HeadlessRenderTexture, width),
    SIZZLE_FIELD_RO(HeadlessRenderTexture, height),
    SIZZLE_FIELD_RO(HeadlessRenderTexture, depth),
};

// ---- QualitySettings, RenderSettings (per World) ----
struct WorldSettings {
    int qualityLevel = 2;
    int vSyncCount = 0;
    int antiAliasing = 0;
    engine::Color ambientLight{0.2f, 0.2f, 0.2f, 1};
    bool fog = false;
};
// Returns a reference, so the setters change the World's own record and not a copy.
WorldSettings& Ws() {
    return engine::World::Current()->Slot<WorldSettings>();
}
// The field is a template argument, which gives every setting its own plain function pointer for
// the static property tables.
template <class V, V WorldSettings::*M>
int GetWs(lua_State* L) {
    return lua::push(L, Ws().*M);
}
template <class V, V WorldSettings::*M>
int SetWs(lua_State* L) {
    // The value is at index 1, not 2 as in b_set_mass, because a static property has no object in
    // front of it.
    Ws().*M = lua::check<V>(L, 1);
    return 0;
}
int q_GetQualityLevel(lua_State* L) {
    return lua::push(L, Ws().qualityLevel);
}
int q_SetQualityLevel(lua_State* L) {
    Ws().qualityLevel = lua::check<int>(L, 1);
    return 0;
}
const lua::Method kQualityFunctions[] = {{"GetQualityLevel", q_GetQualityLevel},
                                         {"SetQualityLevel", q_SetQualityLevel}};
const lua::Property kQualityStatics[] = {
    {"vSyncCount", GetWs<int, &WorldSettings::vSyncCount>, SetWs<int, &WorldSettings::vSyncCount>},
    {"antiAliasing", GetWs<int, &WorldSettings::antiAliasing>, SetWs<int, &WorldSettings::antiAliasing>},
};
const lua::Property kRenderStatics[] = {
    {"ambientLight", GetWs<engine::Color, &WorldSettings::ambientLight>,
     SetWs<engine::Color, &WorldSettings::ambientLight>},
    {"fog", GetWs<bool, &WorldSettings::fog>, SetWs<bool, &WorldSettings::fog>},
};

const lua::Method kNewLight[] = {{"New", New<HeadlessLight>}};
const lua::Method kNewParticles[] = {{"New", New<HeadlessParticleSystem>}};
const lua::Method kNewAnimator[] = {{"New", New<HeadlessAnimator>}};
const lua::Method kNewRenderTexture[] = {{"New", r_New}};
const lua::Method kNewCollider[] = {{"New", New<HeadlessCollider>}};
const lua::Method kNewRigidbody[] = {{"New", New<HeadlessRigidbody>}};
const lua::Method kNewController[] = {{"New", New<HeadlessCharacterController>}};

}  // namespace

void wrap_SceneRecords(lua_State* L) {
    lua::Class<HeadlessLight>(L, "Light").Properties(kLightProperties).Functions(kNewLight).Register();
    lua::Class<HeadlessParticleSystem>(L, "ParticleSystem")
        .Methods(kParticleMethods)
        .Properties(kParticleProperties)
        .Functions(kNewParticles)
        .Register();
    lua::Class<HeadlessAnimator>(L, "Animator")
        .Methods(kAnimatorMethods)
        .Properties(kAnimatorProperties)
        .Functions(kNewAnimator)
        .Register();
    lua::Class<HeadlessRenderTexture>(L, "RenderTexture")
        .Methods(kRenderTextureMethods)
        .Properties(kRenderTextureProperties)
        .Functions(kNewRenderTexture)
        .Register();
    lua::Class<HeadlessCollider>(L, "Collider")
        .Properties(kColliderProperties)
        .Functions(kNewCollider)
        .Register();
    lua::Class<HeadlessRigidbody>(L, "Rigidbody")
        .Methods(kRigidbodyMethods)
        .Properties(kRigidbodyProperties)
        .Functions(kNewRigidbody)
        .Register();
    lua::Class<HeadlessCharacterController>(L, "CharacterController")
        .Methods(kControllerMethods)
        .Properties(kControllerProperties)
        .Functions(kNewController)
        .Register();
    // Uses ClassBuilder without a C++ type because scripts never hold an object of these two;
    // everything is reached through the class name.
    lua::ClassBuilder(L, "QualitySettings")
        .Functions(kQualityFunctions)
        .StaticProperties(kQualityStatics)
        .Register();
    lua::ClassBuilder(L, "RenderSettings").StaticProperties(kRenderStatics).Register();
}

}  // namespace sizzle::bindings
