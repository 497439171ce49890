// The game server client's handling of an answer: the structural check, the envelope ("code",
// "data", "time", "event", "tag", "notification"), the error-code policy, and the readers of
// balance and message data behind a successful answer.
#include <nlohmann/json.hpp>

#include "engine/object.h"
#include "fuzz/fuzz_support.h"
#include "net/http_api_manager.h"

using sizzle::HttpAPIManager;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HttpAPIManager* mgr = [] {
        sizzle::fuzz::FuzzWorld();
        return engine::GameObject::Create("HttpAPIManager")->AddComponent<HttpAPIManager>();
    }();
    const std::string text(sizzle::fuzz::Text(data, size));
    const size_t open = mgr->OpenRequests().size();
    for (int64_t status : {200, 500}) {
        mgr->HttpState(3);
        auto req = mgr->CreateRequest("game/collect", HttpAPIManager::method_post);
        req->AddSuccessedHandler([](const HttpAPIManager::Json& d) {
            mgr->SyncGameInfo(d);
            mgr->RequestMessageSuccess(d);
        });
        req->AddFailedHandler([](int64_t, const std::string&) {});
        mgr->HandleAnswer(status, text, *req);
    }
    // Whatever the answer, no request stays open for it.
    if (mgr->OpenRequests().size() != open) __builtin_trap();
    return 0;
}
