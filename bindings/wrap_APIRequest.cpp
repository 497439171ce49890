// HttpModule.APIRequest: one game-server request, made by a script with
// HttpModule.APIRequest.New(path, method [, done]) or by HttpAPIManager:CreateRequest(path, method).
//
// Script functions as callbacks:
//   done(api, status, text, request)  completion of a request the script made itself
//   AddSuccessedHandler(fn)           fn(data, dataText) with the answer's "data" as a table and
//                                     as its exact JSON text (key order and empty arrays kept,
//                                     for handing on to operations that take JSON text); returns
//                                     the request
//   AddSuccessedHandlerObject(fn)     fn(object) with what ExecSuccessHandlerObject was given
//   AddFailedHandler(fn)              fn(code, text), after the system's failure callbacks
// A function whose script state has closed is not called.
#include <any>
#include <cmath>
#include <nlohmann/json.hpp>

#include "lua/binding.h"
#include "net/api_request.h"

namespace sizzle::bindings {
namespace {

using HttpModule::APIRequest;
using Json = nlohmann::ordered_json;
using RequestPtr = std::shared_ptr<APIRequest>;

RequestPtr Self(lua_State* L) {
    return lua::check<RequestPtr>(L, 1);
}
int PushSelf(lua_State* L) {
    lua_pushvalue(L, 1);
    return 1;
}
std::function<bool()> AliveOf(const lua::LuaFunction& fn) {
    return [fn] { return fn.Valid(); };
}

int w_New(lua_State* L) {
    std::string path = lua::check<std::string>(L, 1);
    std::string method = lua::check<std::string>(L, 2);
    APIRequest::LuaHandler done;
    if (!lua_isnoneornil(L, 3)) {
        auto fn = lua::check<lua::LuaFunction>(L, 3);
        done.call = [fn](const std::string& api, int32_t status, const std::string& text, APIRequest& req) {
            fn.Call(api, status, text, req.shared_from_this());
        };
        done.alive = AliveOf(fn);
    }
    return lua::push(L, std::make_shared<APIRequest>(std::move(path), std::move(method), std::move(done)));
}

int w_AddDefaultParam(lua_State* L) {
    Self(L)->AddDefaultParam();
    return 0;
}
int w_Clear(lua_State* L) {
    Self(L)->Clear();
    return 0;
}
int w_SetHeader(lua_State* L) {
    Self(L)->SetHeader(lua::check<std::string>(L, 2), lua::check<std::string>(L, 3));
    return PushSelf(L);
}
// A text is stored as it is; a whole number is the 32-bit integer form (its decimal text).
int w_AddParam(lua_State* L) {
    RequestPtr req = Self(L);
    std::string name = lua::check<std::string>(L, 2);
    if (lua_type(L, 3) == LUA_TNUMBER) {
        double d = lua_tonumber(L, 3);
        if (!std::isfinite(d) || d != std::floor(d))
            return luaL_argerror(L, 3, "a number parameter must be a whole 32-bit integer");
        req->AddParam(name, lua::check<int32_t>(L, 3));
    } else {
        req->AddParam(name, lua::check<std::string>(L, 3));
    }
    return PushSelf(L);
}
int w_SetUseAuth(lua_State* L) {
    Self(L)->SetUseAuth(lua::check<bool>(L, 2));
    return PushSelf(L);
}
int w_SetRetryTime(lua_State* L) {
    Self(L)->SetRetryTime(lua::check<int>(L, 2));
    return PushSelf(L);
}
int w_AddSuccessedHandler(lua_State* L) {
    auto fn = lua::check<lua::LuaFunction>(L, 2);
    Self(L)->AddSuccessedHandler(APIRequest::SuccessHandler([fn](const Json& data) {
        fn.Call(data, data.dump(-1, ' ', false, Json::error_handler_t::replace));
    }));
    return PushSelf(L);
}
// The object of ExecSuccessHandlerObject as scripts see it: JSON values and texts as themselves.
int PushHandedObject(lua_State* L, const std::any& obj) {
    if (const auto* j = std::any_cast<Json>(&obj)) return lua::push(L, *j);
    if (const auto* s = std::any_cast<std::string>(&obj)) return lua::push(L, *s);
    return lua::push(L, nullptr);
}
int w_AddSuccessedHandlerObject(lua_State* L) {
    auto fn = lua::check<lua::LuaFunction>(L, 2);
    Self(L)->AddSuccessedHandlerObject([fn](const std::any& obj) {
        lua_State* S = fn.PushFunction();
        if (!S) return;
        PushHandedObject(S, obj);
        lua::PCall(S, 1, 0);
    });
    return PushSelf(L);
}
int w_AddFailedHandler(lua_State* L) {
    auto fn = lua::check<lua::LuaFunction>(L, 2);
    APIRequest::LuaFailedHandler h;
    h.call = [fn](int64_t code, const std::string& text) { fn.Call(code, text); };
    h.alive = AliveOf(fn);
    Self(L)->AddFailedHandler(std::move(h));
    return 0;
}
int w_ExecSuccessHandler(lua_State* L) {
    RequestPtr req = Self(L);
    req->ExecSuccessHandler(lua::opt<Json>(L, 2, Json()));
    return 0;
}
int w_ExecSuccessHandlerObject(lua_State* L) {
    RequestPtr req = Self(L);
    req->ExecSuccessHandlerObject(lua_isnoneornil(L, 2) ? std::any() : std::any(lua::check<Json>(L, 2)));
    return 0;
}
int w_ExecSuccessHandlerStr(lua_State* L) {
    RequestPtr req = Self(L);
    req->ExecSuccessHandlerStr(lua::check<std::string>(L, 2));
    return 0;
}
int w_ExecFailedHandler(lua_State* L) {
    RequestPtr req = Self(L);
    req->ExecFailedHandler(lua::check<int64_t>(L, 2), lua::opt<std::string>(L, 3, ""));
    return 0;
}
int w_Send(lua_State* L) {
    RequestPtr req = Self(L);
    req->Send(lua::opt<int>(L, 2, 5));
    return 0;
}

const lua::Method kMethods[] = {
    {"AddDefaultParam", w_AddDefaultParam},
    {"Clear", w_Clear},
    {"SetHeader", w_SetHeader},
    {"AddParam", w_AddParam},
    {"SetUseAuth", w_SetUseAuth},
    {"AddSuccessedHandler", w_AddSuccessedHandler},
    {"AddSuccessedHandlerObject", w_AddSuccessedHandlerObject},
    {"AddFailedHandler", w_AddFailedHandler},
    {"ExecSuccessHandler", w_ExecSuccessHandler},
    {"ExecSuccessHandlerObject", w_ExecSuccessHandlerObject},
    {"ExecSuccessHandlerStr", w_ExecSuccessHandlerStr},
    {"ExecFailedHandler", w_ExecFailedHandler},
    {"SetRetryTime", w_SetRetryTime},
    {"Send", w_Send},
};
const lua::Method kFunctions[] = {{"New", w_New}};

}  // namespace

void wrap_APIRequest(lua_State* L) {
    lua::Class<APIRequest>(L, "HttpModule.APIRequest").Methods(kMethods).Functions(kFunctions).Register();
}

}  // namespace sizzle::bindings
