// Game-state messages of the server (the login data and every later hand-over): parsing, the
// merge with the stored customer cache, the draws and the decoration levels that follow.
#include "engine/prefs.h"
#include "fuzz/fuzz_support.h"
#include "simulation/sync_manager.h"

using sizzle::SyncManager;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::World& w = sizzle::fuzz::FuzzWorld();
    w.prefs().DeleteAll();
    // Two messages: the login data, then a later one.
    std::vector<std::string> parts = sizzle::fuzz::Parts(data, size, 2);
    SyncManager s;
    s.InitData(parts[0]);
    s.SyncData(parts[1].empty() ? parts[0] : parts[1]);
    for (int i = 0; i < 4 && s.GetNotOrganicCustomer(); ++i) {
    }
    for (int i = 0; i < 4 && s.GetOrganicCustomer(); ++i) {
    }
    s.IsCustomerMax();
    s.IsCreatPublicityRole();
    s.GetHeadImgPath();
    for (int prop = 0; prop < 8; ++prop) s.GetPropLevel(prop);
    (void)s.JsonDataMsgText();
    s.Clean();
    return 0;
}
