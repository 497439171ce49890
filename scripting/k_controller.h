// KController: the manager of the "KMain" script entry. isInitialized is -1 when made and 1 once
// KStart has run; from then on every frame calls "KMain.Update". Nothing in the system calls
// KStart; a scene may bind it.
#pragma once
#include <memory>
#include <string>

#include "scripting/framework_base.h"

namespace engine {
class Sprite;
}

namespace sizzle {

class KController final : public Manager {
public:
    int isInitialized = -1;

    // The last controller of the current World that became active (nullptr when none).
    static KController* instance();

    // Logs "KM    KSTART", runs "KScripts/KMain", calls "KMain.Start" and marks the static
    // instance started.
    void KStart();
    // The sprite `sprite` of the bundle file at the package content folder + "/" + `bundle`;
    // nullptr when the bundle path leaves that folder, the bundle cannot be read or has no such
    // sprite.
    std::shared_ptr<engine::Sprite> ReadAssetBundle(const std::string& bundle, const std::string& sprite);

    SIZZLE_FIELDS(KController, isInitialized)

    // KMain's own answer (KMain.NextDueIn: real seconds until its Update has work), every
    // frame when it gives none.
    double NextUpdateDue() const override;

protected:
    void OnEnable() override;
    void OnDestroy() override;
    void Update() override;
};

}  // namespace sizzle
