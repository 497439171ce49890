// Loading for scripts: AsynchronousOperation (isDone, progress), WebDownload (the engine's web
// request: WebDownload.Get(url), WebDownload.Post(url, body [, contentType]), started at once and
// done on a later frame, with text, error, responseCode and Abort), AssetBundle (a bundle file
// opened with AssetBundle.LoadFromFile(path), path inside the data folder or the package content;
// LoadAsset(name) gives an Asset, GetAllAssetNames, Contains, Unload(all)) and Resources (assets
// built into the program: this build has none, so Load gives nil; UnloadUnusedAssets gives a done
// operation).
#include "bindings/script_paths.h"
#include "engine/bundle.h"
#include "engine/log.h"
#include "engine/web.h"
#include "lua/binding.h"

namespace sizzle::bindings {

// Makes loading available to Lua by registering C++ types and function tables in the script state.
// Binding functions read their arguments from the Lua stack, call the engine and return what
// lua::push gives, or 0 when the script gets no value. Both operation types answer isDone and
// progress through virtual calls, so a script can poll a running web request and an already
// finished operation in the same way. Bundles are opened by path and then used as objects, while
// the Resources functions answer without calling the engine. wrap_Loading ties the tables to their
// script names.
class AsynchronousOperation {
public:
    virtual ~AsynchronousOperation() = default;
    virtual bool isDone() const { return true; }
    virtual float progress() const { return isDone() ? 1.0f : 0.0f; }
};

// Shares ownership of the request, so the request lives at least as long as this object. progress
// is not overridden: the base version calls the virtual isDone, so a download reports 0.0 until it
// is done and 1.0 after that, with no steps between.
class WebDownload final : public AsynchronousOperation {
public:
    // Send is called on the member because r has already been moved from and is empty here. Its
    // result is discarded, so a script learns the outcome from isDone and error.
    explicit WebDownload(std::shared_ptr<engine::WebRequest> r) : request(std::move(r)) {
        (void)request->Send();
    }
    bool isDone() const override { return request->isDone(); }
    std::shared_ptr<engine::WebRequest> request;
};

namespace {

// ---- AsynchronousOperation ----
AsynchronousOperation* Op(lua_State* L) {
    return lua::check<AsynchronousOperation*>(L, 1);
}
int o_isDone(lua_State* L) {
    return lua::push(L, Op(L)->isDone());
}
int o_progress(lua_State* L) {
    return lua::push(L, Op(L)->progress());
}
// The third entry is the setter; nullptr there leaves the property without one.
const lua::Property kOpProperties[] = {{"isDone", o_isDone, nullptr}, {"progress", o_progress, nullptr}};

// ---- WebDownload ----
int d_Get(lua_State* L) {
    return lua::push(L,
                     std::make_shared<WebDownload>(engine::WebRequest::Get(lua::check<std::string>(L, 1))));
}
int d_Post(lua_State* L) {
    std::string url = lua::check<std::string>(L, 1);
    std::string body = lua::check<std::string>(L, 2);
    // Without a third argument the body is declared as form data, so a script that posts something
    // else, such as JSON, has to pass the type itself.
    std::string type = lua::opt<std::string>(L, 3, "application/x-www-form-urlencoded");
    return lua::push(L, std::make_shared<WebDownload>(engine::WebRequest::Post(url, body, type)));
}
// The reference points into the download at stack index 1, so use it within the call and do not
// store it.
engine::WebRequest& Req(lua_State* L) {
    return *lua::check<WebDownload*>(L, 1)->request;
}
int d_text(lua_State* L) {
    return lua::push(L, Req(L).text());
}
int d_error(lua_State* L) {
    const engine::WebRequest& r = Req(L);
    // Gives nil while the request is running and after a clean success. A request that finished
    // with Success but has an HTTP error status goes on to the message below.
    if (!r.isDone() || (r.result() == engine::WebResult::Success && !r.isHttpError()))
        return lua::push(L, nullptr);
    // The request's own text comes first; if it is empty the status code stands in, so code 404
    // without text gives "HTTP 404".
    return lua::push(L, r.error().empty() ? "HTTP " + std::to_string(r.responseCode()) : r.error());
}
int d_responseCode(lua_State* L) {
    return lua::push(L, Req(L).responseCode());
}
int d_url(lua_State* L) {
    return lua::push(L, Req(L).url);
}
int d_Abort(lua_State* L) {
    Req(L).Abort();
    return 0;
}
const lua::Method kDownloadMethods[] = {{"Abort", d_Abort}};
// bytes and text can share one getter because a Lua string holds arbitrary bytes, zeros included.
const lua::Property kDownloadProperties[] = {
    {"text", d_text, nullptr},   {"bytes", d_text, nullptr},
    {"error", d_error, nullptr}, {"responseCode", d_responseCode, nullptr},
    {"url", d_url, nullptr},
};
// These are called on the class with no object in front, so the url is at index 1.
const lua::Method kDownloadFunctions[] = {{"Get", d_Get}, {"Post", d_Post}};

// ---- AssetBundle ----
int b_LoadFromFile(lua_State* L) {
    const std::string path = lua::check<std::string>(L, 1);
    // The content folder is asked only when InsideData gives nothing, so a path that both would
    // accept is taken from the data folder.
    auto inside = InsideData(path);
    if (!inside) inside = InsideFolder(AppPaths::AppContentPath(), path);
    if (!inside) {
        // A refused path is logged and answered with nil, not raised as a Lua error, so the
        // calling script has to test the result.
        engine::LogError("AssetBundle.LoadFromFile: " + path + " is outside the game's folders");
        return lua::push(L, nullptr);
    }
    std::string error;
    auto bundle = engine::AssetBundle::LoadFromFile(*inside, &error);
    if (!bundle) engine::LogError("AssetBundle.LoadFromFile: " + error);
    return lua::push(L, bundle);
}
engine::AssetBundle* Bundle(lua_State* L) {
    return lua::check<engine::AssetBundle*>(L, 1);
}
int b_name(lua_State* L) {
    return lua::push(L, Bundle(L)->name());
}
int b_LoadAsset(lua_State* L) {
    engine::AssetBundle* b = Bundle(L);
    return lua::push(L, b->LoadAsset(lua::check<std::string_view>(L, 2)));
}
int b_GetAllAssetNames(lua_State* L) {
    return lua::push(L, Bundle(L)->GetAllAssetNames());
}
int b_Contains(lua_State* L) {
    engine::AssetBundle* b = Bundle(L);
    return lua::push(L, b->Contains(lua::check<std::string_view>(L, 2)));
}
int b_Unload(lua_State* L) {
    engine::AssetBundle* b = Bundle(L);
    // Unload() without an argument passes false.
    b->Unload(lua::opt<bool>(L, 2, false));
    return 0;
}
const lua::Method kBundleMethods[] = {
    {"LoadAsset", b_LoadAsset},
    {"GetAllAssetNames", b_GetAllAssetNames},
    {"Contains", b_Contains},
    {"Unload", b_Unload},
};
const lua::Property kBundleProperties[] = {{"name", b_name, nullptr}};
const lua::Method kBundleFunctions[] = {{"LoadFromFile", b_LoadFromFile}};

// ---- Resources ----
int r_Load(lua_State* L) {
    (void)lua::check<std::string_view>(L, 1);
    // The name is checked although it is not used, so the argument rule is the same as for a real
    // lookup.
    return lua::push(L, nullptr);
}
int r_UnloadUnusedAssets(lua_State* L) {
    // A plain base object is done from the start, with progress 1.0, so a script that waits on it
    // goes on at once.
    return lua::push(L, std::make_shared<AsynchronousOperation>());
}
const lua::Method kResourcesFunctions[] = {{"Load", r_Load}, {"UnloadUnusedAssets", r_UnloadUnusedAssets}};

}  // namespace

void wrap_Loading(lua_State* L) {
    // Registered before WebDownload, which names it as its base; the two name strings have to stay
    // the same.
    lua::Class<AsynchronousOperation>(L, "AsynchronousOperation").Properties(kOpProperties).Register();
    lua::Class<WebDownload>(L, "WebDownload")
        .Base<AsynchronousOperation>("AsynchronousOperation")
        .Methods(kDownloadMethods)
        .Properties(kDownloadProperties)
        .Functions(kDownloadFunctions)
        .Register();
    lua::Class<engine::AssetBundle>(L, "AssetBundle")
        .Methods(kBundleMethods)
        .Properties(kBundleProperties)
        .Functions(kBundleFunctions)
        .Register();
    // Resources has no C++ object behind it, so it is built from a name and functions alone.
    lua::ClassBuilder(L, "Resources").Functions(kResourcesFunctions).Register();
}

}  // namespace sizzle::bindings
