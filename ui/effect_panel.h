// EffectPanel: the always-present effects overlay. Text tips, image tips with optional red-packet
// and gold-ingot amounts, balance pick-ups flying to their counters with a floating "+amount",
// and the shop level-up celebration. Game code and scripts reach it through EffectPanel::instance()
// (the current World's overlay, set when it starts); the static operations do nothing before that.
// Every reference is set in the scene data (assets/scenes/ui/effect_panel.json).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/armature.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "ui/effect_fade.h"
#include "ui/effect_float.h"
#include "ui/effect_fly.h"
#include "ui/img_tips_type.h"

namespace sizzle {

class EffectPanel : public engine::Component {
public:
    // The current World's overlay (nullptr before one has started).
    static EffectPanel* instance();
    // Replaces the current World's overlay (nullptr: none), as a script writing `instance` does.
    static void instance(EffectPanel* panel);

    // --- text tip ---
    engine::Ref<AlphaInAndOutEffect> effect_tips;
    engine::Ref<engine::Text> txt_tips;
    // --- image tip ---
    engine::Ref<AlphaInAndOutEffect> panel_img_tips;
    engine::Ref<engine::Image> img_img_tips;
    engine::Ref<engine::Text> txt_img_tips;
    engine::Ref<engine::Text> txt_tips_hongbao_amount;
    engine::Ref<engine::Text> txt_tips_yuanbao_amount;
    std::vector<std::string> tips_imgs;  // sprite names by ImgTipsType
    engine::Ref<engine::GameObject> obj_hongbao;
    engine::Ref<engine::GameObject> obj_yuanbao;
    // --- balance flights ---
    std::vector<engine::Ref<FlyImageEffect>> list_flyImageEffects_chips;
    std::vector<engine::Ref<FlyImageEffect>> list_flyImageEffects_money;
    std::vector<engine::Ref<FlyImageEffect>> list_flyImageEffects_yuanbao;
    engine::Ref<engine::Transform> fly_begin;
    engine::Ref<engine::Transform> fly_end_chips;
    engine::Ref<engine::Transform> fly_end_money;
    engine::Ref<engine::Transform> fly_end_yuanbao;
    engine::Ref<FloatTextEffect> float_chips;
    engine::Ref<FloatTextEffect> float_money;
    engine::Ref<FloatTextEffect> float_yuanbao;
    // --- level up ---
    engine::Ref<engine::Button> panel_levelUP;
    engine::Ref<engine::Text> txt_old_level;
    engine::Ref<engine::Text> txt_new_level;
    engine::Ref<engine::SkeletonGraphic> skeletonAnimation;

    // A text tip; a new one during a running one starts over with the new text.
    static void ShowTips(const std::string& content);
    // An image tip with the picture of `type`; the amount groups show only for non-empty texts.
    static void ShowImageTips(int type, const std::string& content, const std::string& yuanbao = "",
                              const std::string& hongbao = "");
    static void ShowImageTips(ImgTipsType type, const std::string& content, const std::string& yuanbao = "",
                              const std::string& hongbao = "") {
        ShowImageTips(static_cast<int>(type), content, yuanbao, hongbao);
    }

    // Flies the balance's pictures from `beginTrans` (fly_begin when null) to its counter and
    // shows "+" + amount there; `callback` (may be empty) runs when the floating text is done.
    void PlayChipsFlyEffect(std::function<void()> callback, engine::Transform* beginTrans,
                            const std::string& amount);
    void PlayMoneyFlyEffect(std::function<void()> callback, engine::Transform* beginTrans,
                            const std::string& amount);
    void PlayYuanbaoFlyEffect(std::function<void()> callback, engine::Transform* beginTrans,
                              const std::string& amount);
    void PlayChipsFlyEffect(std::function<void()> callback, engine::Transform* beginTrans, int64_t amount) {
        PlayChipsFlyEffect(std::move(callback), beginTrans, std::to_string(amount));
    }
    void PlayMoneyFlyEffect(std::function<void()> callback, engine::Transform* beginTrans, int64_t amount) {
        PlayMoneyFlyEffect(std::move(callback), beginTrans, std::to_string(amount));
    }
    void PlayYuanbaoFlyEffect(std::function<void()> callback, engine::Transform* beginTrans, int64_t amount) {
        PlayYuanbaoFlyEffect(std::move(callback), beginTrans, std::to_string(amount));
    }
    // Shows and plays the balance's floating text as it was last set.
    void PlayFloatText_Chips();
    void PlayFloatText_Money();
    void PlayFloatText_Yuanbao();

    void PlayLevelUPEffect(int newLevel);
    void OnClickLevelUP();

    SIZZLE_FIELDS(EffectPanel, effect_tips, txt_tips, panel_img_tips, img_img_tips, txt_img_tips,
                  txt_tips_hongbao_amount, txt_tips_yuanbao_amount, tips_imgs, obj_hongbao, obj_yuanbao,
                  list_flyImageEffects_chips, list_flyImageEffects_money, list_flyImageEffects_yuanbao,
                  fly_begin, fly_end_chips, fly_end_money, fly_end_yuanbao, float_chips, float_money,
                  float_yuanbao, panel_levelUP, txt_old_level, txt_new_level, skeletonAnimation)

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void DoShowTips(const std::string& content);
    void DoShowImageTips(int type, const std::string& content, const std::string& yuanbao,
                         const std::string& hongbao);
    void PlayFly(std::vector<engine::Ref<FlyImageEffect>>& pictures, engine::Transform* counter,
                 engine::Ref<FloatTextEffect>& floatText, std::function<void()> callback,
                 engine::Transform* beginTrans, const std::string& amount);
    static void PlayFloatText(engine::Ref<FloatTextEffect>& floatText);
};

}  // namespace sizzle
