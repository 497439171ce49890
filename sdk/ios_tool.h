// VexaiOSTool: the device-services receiver of the iOS build. Like VexaiOSAdsManager it keeps
// the first instance of a World (its object survives scene loads; later ones destroy their own
// object). Its operations towards the iOS native layer carry no work in this build: each returns
// at once with the value named beside it.
#pragma once
#include <string>

#include "engine/object.h"

namespace sizzle {

class VexaiOSTool : public engine::Component {
public:
    static VexaiOSTool* sInstance();

    bool isOranic = false;

    static void OnContactUs();
    static std::string OnGetiOSUDID();   // ""
    static std::string OnGetTimeZone();  // ""
    static void OnInitFireBase();
    static void OnTrackEvent(const std::string& param);
    static void OnSendWorthEvent(const std::string& param);
    static void OnFeedbackGenerator(const std::string& param);
    static bool OnisFullSecreen();  // false
    static void OnRateApp();
    static void OnExitApp();

    SIZZLE_FIELDS(VexaiOSTool, isOranic)

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace sizzle
