// Answers to the older game server client: its envelope check and error codes, the clock, and
// the readers of login and configuration data behind a successful answer.
#include <nlohmann/json.hpp>

#include "engine/object.h"
#include "fuzz/fuzz_support.h"
#include "net/api_manager.h"

using sizzle::APIManager;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static APIManager* mgr = [] {
        sizzle::fuzz::FuzzWorld();
        return engine::GameObject::Create("APIManager")->AddComponent<APIManager>();
    }();
    const std::string text(sizzle::fuzz::Text(data, size));
    for (int64_t status : {200, 500}) {
        auto req = mgr->CreateRequest("user/guest", "post");
        int outcomes = 0;
        req->AddSuccessedHandler([&](const APIManager::Json& d) {
            ++outcomes;
            if (mgr->playerData) mgr->playerData->LoginData(d);
            if (mgr->configMgr) mgr->configMgr->Init(d);
        });
        req->AddFailedHandler([&](int64_t, const std::string&) { ++outcomes; });
        mgr->HandleAnswer(status, text, *req);
        // An answer leaves the open list and ends in at most one outcome.
        if (outcomes > 1 || !mgr->listAPIRequest.empty()) __builtin_trap();
        (void)mgr->GetServerTime();
    }
    return 0;
}
