/*
 * Drives the effects overlay by filling in scene objects, switching them on, playing them and
 * hiding them again. The overlay puts itself in the current World's slot on Start and leaves it
 * when destroyed; the static tip calls go through that slot and do nothing while it is empty. A
 * balance flight sends out a list of pictures, the first of which starts the floating text on
 * landing, and the end of that text runs the caller's callback. Callbacks that run later hold a
 * Ref and test it, as their target may be gone by then.
 */
#include "ui/effect_panel.h"

#include "base/game_tool.h"
#include "engine/world.h"
#include "scripting/sound_manager.h"
#include "ui/screen_points.h"

namespace sizzle {

namespace {
// The slot belongs to the World, so each World has its own overlay; the result is null when there
// is no current World.
engine::Ref<EffectPanel>* Slot() {
    engine::World* w = engine::World::Current();
    return w ? &w->Slot<engine::Ref<EffectPanel>>() : nullptr;
}

// Both overloads accept null, so references left unset in the scene are skipped without a check at
// each call.
void SetActive(engine::Component* c, bool on) {
    if (c) c->gameObject()->SetActive(on);
}
void SetActive(engine::GameObject* go, bool on) {
    if (go) go->SetActive(on);
}
}  // namespace

EffectPanel* EffectPanel::instance() {
    auto* slot = Slot();
    return slot ? slot->get() : nullptr;
}

void EffectPanel::instance(EffectPanel* panel) {
    if (auto* slot = Slot()) *slot = panel;
}

void EffectPanel::Start() {
    // Registers before the parts are hidden; from here on the static tip calls reach this overlay.
    if (auto* slot = Slot()) *slot = this;
    SetActive(effect_tips.get(), false);
    for (auto* list :
         {&list_flyImageEffects_chips, &list_flyImageEffects_money, &list_flyImageEffects_yuanbao})
        for (auto& pic : *list) SetActive(pic.get(), false);
    SetActive(float_chips.get(), false);
    SetActive(float_money.get(), false);
    SetActive(float_yuanbao.get(), false);
    SetActive(panel_levelUP.get(), false);
    SetActive(panel_img_tips.get(), false);
    if (panel_levelUP) {
        // The button keeps the listener, so it captures a Ref it can test, not a bare this.
        engine::Ref<EffectPanel> self = this;
        panel_levelUP->onClick.AddListener([self] {
            if (self) self->OnClickLevelUP();
        });
    }
}

void EffectPanel::OnDestroy() {
    // Empties the slot only while it still holds this overlay; one that has taken its place stays
    // registered.
    if (auto* slot = Slot(); slot && slot->get() == this) slot->reset();
}

// ---------------------------------------------------------------- tips

void EffectPanel::ShowTips(const std::string& content) {
    if (EffectPanel* p = instance()) p->DoShowTips(content);
}

void EffectPanel::DoShowTips(const std::string& content) {
    if (txt_tips) txt_tips->text = content;
    AlphaInAndOutEffect* effect = effect_tips.get();
    if (!effect) return;
    // Switched on again for each tip, because the callback below hides the object when the
    // previous one ends.
    effect->gameObject()->SetActive(true);
    engine::Ref<AlphaInAndOutEffect> ref = effect;
    effect->Init([ref] { SetActive(ref.get(), false); });
    effect->Play();
}

void EffectPanel::ShowImageTips(int type, const std::string& content, const std::string& yuanbao,
                                const std::string& hongbao) {
    if (EffectPanel* p = instance()) p->DoShowImageTips(type, content, yuanbao, hongbao);
}

void EffectPanel::DoShowImageTips(int type, const std::string& content, const std::string& yuanbao,
                                  const std::string& hongbao) {
    // A kind without a picture shows nothing at all.
    if (type < 0 || type >= static_cast<int>(tips_imgs.size()) ||
        tips_imgs[static_cast<size_t>(type)].empty())
        return;
    if (img_img_tips) {
        img_img_tips->spriteName = tips_imgs[static_cast<size_t>(type)];
        // Follows the change of sprite name, so the size is taken from the new picture.
        img_img_tips->SetNativeSize();
    }
    if (txt_img_tips) txt_img_tips->text = content;
    if (txt_tips_yuanbao_amount) txt_tips_yuanbao_amount->text = yuanbao;
    // Set both ways on each tip, since the last one may have left the group on: yuanbao "5" with
    // an empty hongbao shows the first group and hides the second.
    SetActive(obj_yuanbao.get(), !yuanbao.empty());
    if (txt_tips_hongbao_amount) txt_tips_hongbao_amount->text = hongbao;
    SetActive(obj_hongbao.get(), !hongbao.empty());
    AlphaInAndOutEffect* effect = panel_img_tips.get();
    if (!effect) return;
    effect->gameObject()->SetActive(true);
    engine::Ref<AlphaInAndOutEffect> ref = effect;
    effect->Init([ref] { SetActive(ref.get(), false); });
    effect->Play();
}

// ---------------------------------------------------------------- balance flights

void EffectPanel::PlayFly(std::vector<engine::Ref<FlyImageEffect>>& pictures, engine::Transform* counter,
                          engine::Ref<FloatTextEffect>& floatText, std::function<void()> callback,
                          engine::Transform* beginTrans, const std::string& amount) {
    engine::Transform* begin = beginTrans ? beginTrans : fly_begin.get();
    // The callback is reached only through the floating text, so without a start, a counter, an
    // existing picture or a floating text it is not called.
    if (!begin || !counter) return;
    bool first = true;
    for (auto& ref : pictures) {
        FlyImageEffect* pic = ref.get();
        if (!pic) continue;
        // A picture hides itself at the end of its flight, so each new flight has to switch it on
        // again.
        pic->gameObject()->SetActive(true);
        // The start (a pile of the map, in map units, or a UI object) and the counter are taken
        // where they show on the screen, then placed in the overlay's canvas under those points.
        engine::World& w = *world();
        const engine::Vector3 from = CanvasPointAt(w, pic->transform(), ScreenPointOf(w, begin));
        const engine::Vector3 to = CanvasPointAt(w, pic->transform(), ScreenPointOf(w, counter));
        // The first picture that still exists, which need not be the first in the list, carries
        // the floating text; one carrier means the text plays once per flight.
        if (first) {
            first = false;
            if (FloatTextEffect* ft = floatText.get()) {
                engine::Ref<FloatTextEffect> ftRef = ft;
                // The text hides itself when its play is over, then the caller hears of it.
                ft->SetText("+" + amount, [ftRef, callback] {
                    SetActive(ftRef.get(), false);
                    if (callback) callback();
                });
                ft->Init();
                // Prepared now but kept hidden until the picture lands and PlayFloatText switches
                // it on.
                ft->gameObject()->SetActive(false);
            }
            engine::Ref<EffectPanel> self = this;
            // Points at the reference inside the panel, so floatText must be one of its members.
            // It stays valid as long as the panel does, which is why the callback tests self
            // before using it.
            engine::Ref<FloatTextEffect>* which = &floatText;
            pic->Init(from, to, [self, which] {
                if (self) PlayFloatText(*which);
            });
        } else {
            // A null callback also replaces one left from an earlier flight in which this picture
            // was the carrier.
            pic->Init(from, to, nullptr);
        }
        pic->Play();
    }
}

// Active first, then played, because PlayFly leaves the text inactive. It plays whatever text was
// last set.
void EffectPanel::PlayFloatText(engine::Ref<FloatTextEffect>& floatText) {
    FloatTextEffect* ft = floatText.get();
    if (!ft) return;
    ft->gameObject()->SetActive(true);
    ft->Play();
}

void EffectPanel::PlayChipsFlyEffect(std::function<void()> callback, engine::Transform* beginTrans,
                                     const std::string& amount) {
    // The three balances share PlayFly and differ only in their pictures, counter and floating
    // text.
    PlayFly(list_flyImageEffects_chips, fly_end_chips.get(), float_chips, std::move(callback), beginTrans,
            amount);
}
void EffectPanel::PlayMoneyFlyEffect(std::function<void()> callback, engine::Transform* beginTrans,
                                     const std::string& amount) {
    PlayFly(list_flyImageEffects_money, fly_end_money.get(), float_money, std::move(callback), beginTrans,
            amount);
}
void EffectPanel::PlayYuanbaoFlyEffect(std::function<void()> callback, engine::Transform* beginTrans,
                                       const std::string& amount) {
    PlayFly(list_flyImageEffects_yuanbao, fly_end_yuanbao.get(), float_yuanbao, std::move(callback),
            beginTrans, amount);
}

void EffectPanel::PlayFloatText_Chips() {
    PlayFloatText(float_chips);
}
void EffectPanel::PlayFloatText_Money() {
    PlayFloatText(float_money);
}
void EffectPanel::PlayFloatText_Yuanbao() {
    PlayFloatText(float_yuanbao);
}

// ---------------------------------------------------------------- level up

void EffectPanel::PlayLevelUPEffect(int newLevel) {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySfx(SoundResName::ShopLevelup);
    // For newLevel 5 the texts read "Lv 4" and "Lv 5"; the old level is taken to be one below the
    // new.
    if (txt_old_level) txt_old_level->text = "Lv " + std::to_string(newLevel - 1);
    if (txt_new_level) txt_new_level->text = "Lv " + std::to_string(newLevel);
    SetActive(panel_levelUP.get(), true);
    engine::SkeletonGraphic* skeleton = skeletonAnimation.get();
    // Without a skeleton the panel still shows its levels and waits for the click.
    if (!skeleton) return;
    // Animation "1" plays once on track 0, and the delayed action replaces it on the same track
    // with "2", which loops.
    skeleton->state().SetAnimation(0, "1", false);
    engine::Ref<engine::SkeletonGraphic> ref = skeleton;
    GameTool::DelayNoUpdateAction(
        [ref] {
            if (ref) ref->state().SetAnimation(0, "2", true);
        },
        0.7f);
}

// Only hides the panel; the next PlayLevelUPEffect shows it again and restarts from animation "1".
void EffectPanel::OnClickLevelUP() {
    SetActive(panel_levelUP.get(), false);
}

}  // namespace sizzle
