// Sizzlewick.ResourceManager (after Sizzlewick.Manager): Initialize, LoadPrefab, LoadAudioClip,
// UnloadAssetBundle. Loaded assets reach scripts as `Asset` values (name, kind, text, unloaded; a template
// asset can Instantiate). A script function handed to a load is called once with the array of assets, then
// released.
#include "bindings/fields.h"
#include "engine/bundle.h"
#include "engine/object.h"
#include "engine/template.h"
#include "scripting/resource_manager.h"

namespace sizzle::bindings {
namespace {

using engine::Asset;

// Moves calls from Lua to the engine's resource manager and loaded assets back to Lua. The manager
// wrappers take the manager from stack slot 1 through Self, read the remaining arguments from slot
// 2 up, and turn an optional script function into a std::function the manager can call. Loaded
// assets return through that function as shared Asset handles, whose own methods and properties
// start from Item. wrap_ResourceManager publishes both method tables.
ResourceManager* Self(lua_State* L) {
    return lua::check<ResourceManager*>(L, 1);
}

// Asset names: one name or an array of names.
std::vector<std::string> CheckNames(lua_State* L, int idx) {
    std::vector<std::string> names;
    if (lua_type(L, idx) == LUA_TSTRING) {
        names.push_back(lua::check<std::string>(L, idx));
        return names;
    }
    // A number is refused here too, although Lua could convert it to text, because the test above
    // asks for the actual type.
    luaL_checktype(L, idx, LUA_TTABLE);
    const int n = static_cast<int>(lua_objlen(L, idx));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, idx, i);
        // The index in the message counts from 1, as the script's own array does.
        if (lua_type(L, -1) != LUA_TSTRING) luaL_error(L, "asset name %d is not a string", i);
        // The text is copied before the pop, since Lua guarantees the pointer only while the
        // string stays on the stack.
        names.emplace_back(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    return names;
}

// Without a script function the result is an empty std::function, not a wrapper around nothing.
std::function<void(const engine::AssetList&)> CallWithAssets(const lua::LuaFunction& fn) {
    if (!fn) return {};
    // fn is captured by value because the binding's own copy is gone once the C call returns.
    return [fn](const engine::AssetList& assets) { fn.Call(assets); };
}

int w_Initialize(lua_State* L) {
    ResourceManager* rm = Self(L);
    const std::string name = lua::check<std::string>(L, 2);
    auto fn = lua::opt<lua::LuaFunction>(L, 3);
    // Both branches are spelled as std::function, since a lambda and an empty function share no
    // common type.
    rm->Initialize(name, fn ? std::function<void()>([fn] { fn.Call(); }) : std::function<void()>());
    return 0;
}

int w_LoadPrefab(lua_State* L) {
    ResourceManager* rm = Self(L);
    const std::string abName = lua::check<std::string>(L, 2);
    auto names = CheckNames(L, 3);
    auto fn = lua::opt<lua::LuaFunction>(L, 4);
    rm->LoadPrefab(abName, names, ScriptAssetsFunc{CallWithAssets(fn)});
    return 0;
}

int w_LoadAudioClip(lua_State* L) {
    ResourceManager* rm = Self(L);
    const std::string abName = lua::check<std::string>(L, 2);
    const std::string assetName = lua::check<std::string>(L, 3);
    rm->LoadAudioClip(abName, assetName, CallWithAssets(lua::opt<lua::LuaFunction>(L, 4)));
    return 0;
}

int w_UnloadAssetBundle(lua_State* L) {
    ResourceManager* rm = Self(L);
    // Without a third argument the flag passed on is false.
    rm->UnloadAssetBundle(lua::check<std::string>(L, 2), lua::opt<bool>(L, 3, false));
    return 0;
}

const lua::Method kMethods[] = {
    {"Initialize", w_Initialize},
    {"LoadPrefab", w_LoadPrefab},
    {"LoadAudioClip", w_LoadAudioClip},
    {"UnloadAssetBundle", w_UnloadAssetBundle},
};

// ---- Asset

std::shared_ptr<Asset> Item(lua_State* L) {
    // Returns a shared owner, so the asset outlives the call that is using it.
    return lua::check<std::shared_ptr<Asset>>(L, 1);
}

int w_asset_kind(lua_State* L) {
    return lua::push(L, engine::AssetKindName(Item(L)->kind));
}

// asset:Instantiate([parent]) for a template asset: the new object, named like the template.
int w_asset_Instantiate(lua_State* L) {
    auto a = Item(L);
    if (!a->prefab) return luaL_error(L, "asset '%s' is not an object template", a->name.c_str());
    engine::Transform* parent = lua::opt<engine::Transform*>(L, 2);
    return lua::push(L, engine::Instantiate(*a->prefab, parent));
}

const lua::Method kAssetMethods[] = {{"Instantiate", w_asset_Instantiate}};
// kind has its own getter because the field is an enumerator and scripts get its name.
const lua::Property kAssetProperties[] = {
    SIZZLE_FIELD_RO(Asset, name),
    {"kind", w_asset_kind, nullptr},
    SIZZLE_FIELD_RO(Asset, text),
    SIZZLE_FIELD_RO(Asset, unloaded),
};

}  // namespace

// Neither class is given a New function here.
void wrap_ResourceManager(lua_State* L) {
    lua::Class<Asset>(L, "Asset").Methods(kAssetMethods).Properties(kAssetProperties).Register();
    lua::Class<ResourceManager>(L, "Sizzlewick.ResourceManager")
        .Base("Sizzlewick.Manager")
        .Methods(kMethods)
        .Register();
}

}  // namespace sizzle::bindings
