#include "ui/copy_btn.h"

#include <algorithm>
#include <optional>

#include "base/hooks.h"
#include "engine/prefs.h"
#include "engine/sprite.h"
#include "engine/template.h"
#include "engine/web.h"
#include "engine/world.h"
#include "sdk/native_tool.h"
#include "sdk/zr_utils.h"

namespace sizzle {

namespace {

// At most one of bundleOwner and bundleCopy is set, because SetBundleInfo clears the other.
// OnDestroy resets only the instance, so the table outlives the component.
struct CopyBtnState {
    engine::Ref<CopyBtn> instance;
    // The resource manager whose live table is kept, or a copy of a table from elsewhere.
    engine::Ref<ResourceManager> bundleOwner;
    std::optional<ResourceManager::BundleTable> bundleCopy;
};

CopyBtnState* State() {
    engine::World* w = engine::World::Current();
    return w ? &w->Slot<CopyBtnState>() : nullptr;
}

bool Active(const engine::Ref<engine::GameObject>& go) {
    return go && go->activeInHierarchy();
}

}  // namespace

CopyBtn* CopyBtn::instance() {
    auto* s = State();
    return s ? s->instance.get() : nullptr;
}

// The listener captures no component; each table goes to the state of the World that is current
// when it arrives.
void CopyBtn::Awake() {
    if (auto* s = State()) s->instance = this;
    // The resource manager hands its table over after every bundle fetch.
    ResourceManager::SetBundleTableListener([](const ResourceManager::BundleTable& t) { SetBundleInfo(t); });
}

void CopyBtn::OnDestroy() {
    auto* s = State();
    if (s && s->instance.get() == this) s->instance.reset();
}

// ---------------------------------------------------------------- bundle table

void CopyBtn::SetBundleInfo(const ResourceManager::BundleTable& table) {
    auto* s = State();
    if (!s) return;
    ResourceManager* rm = ResourceManager::Instance();
    // Compared by address, not content: only the manager's own member counts as the live table,
    // and an equal table elsewhere is copied.
    if (rm && &rm->m_LoadedAssetBundles == &table) {
        // A copy would hold every bundle of the table in memory after it was unloaded.
        s->bundleOwner = rm;
        s->bundleCopy.reset();
    } else {
        s->bundleOwner.reset();
        s->bundleCopy = table;
    }
}

const ResourceManager::BundleTable* CopyBtn::theLoadedAssetBundles() {
    auto* s = State();
    if (!s) return nullptr;
    // The Ref turns empty once the manager is gone. As bundleCopy was cleared when the owner was
    // set, the result is then nullptr and not an outdated table.
    if (s->bundleOwner) return &s->bundleOwner->m_LoadedAssetBundles;
    return s->bundleCopy ? &*s->bundleCopy : nullptr;
}

// ---------------------------------------------------------------- script utilities

void CopyBtn::CopySomething(const std::string& text) {
    ZRUtils::SetClipText(text);
}

void CopyBtn::OpenWeb(const std::string& address) {
    NativeTool::OpenURL(address);
}

engine::GameObject* CopyBtn::Generate(engine::GameObject* original, engine::Transform* parent) {
    // An object already being destroyed counts as missing, so no copy is made from it.
    if (!original || original->destroying()) return nullptr;
    return engine::Instantiate(original, parent);
}

void CopyBtn::ChangeSprite(const std::string& path, const std::vector<engine::Image*>& images) {
    engine::World* w = engine::World::Current();
    if (!w) return;
    std::string url = path;
    // Turns escaped slashes into plain ones: pics\/a.png becomes pics/a.png.
    url.erase(std::remove(url.begin(), url.end(), '\\'), url.end());
    // The raw pointers become Refs before the routine starts, since images can be destroyed while
    // the download is running.
    std::vector<engine::Ref<engine::Image>> targets(images.begin(), images.end());
    w->StartRoutine(DownloadSprite(std::move(url), std::move(targets)));
}

engine::Routine CopyBtn::DownloadSprite(std::string url, std::vector<engine::Ref<engine::Image>> images) {
    auto req = engine::WebRequest::Get(url);
    co_await req->Send();
    if (req->result() != engine::WebResult::Success) co_return;
    // An error page or broken bytes are no picture: the images keep theirs.
    auto tex = engine::Texture2D::Create(0, 0);
    if (req->isHttpError() || !tex->LoadImage(req->bytes())) co_return;
    // One sprite is created and shared by all the images still alive.
    auto sprite = engine::Sprite::Create(tex);
    for (auto& image : images)
        if (image) image->sprite(sprite);
}

bool CopyBtn::SetCountDay(std::function<void()> action, int dayNum, engine::GameObject* dayCountPanel,
                          engine::GameObject* vfx) {
    engine::World* w = engine::World::Current();
    if (!w) return false;
    // HasKey comes first because GetInt alone cannot tell a missing key from a stored number; a
    // first dayNum equal to the fallback value would otherwise count as already shown.
    if (engine::PlayerPrefs::HasKey(theLoginDaysStr) &&
        engine::PlayerPrefs::GetInt(theLoginDaysStr) == dayNum)
        return false;
    // Stored before the animation starts, so a second call with the same number returns false even
    // while the panel is still showing. Such a call never runs its action.
    engine::PlayerPrefs::SetInt(theLoginDaysStr, dayNum);
    if (dayCountPanel) dayCountPanel->SetActive(true);
    w->StartRoutine(DayCountRoutine(dayCountPanel, vfx, std::move(action)));
    return true;
}

engine::Routine CopyBtn::DayCountRoutine(engine::Ref<engine::GameObject> panel,
                                         engine::Ref<engine::GameObject> vfx, std::function<void()> action) {
    while (true) {
        // The instance is read again each frame, as it may change or vanish during the wait.
        // Without a CopyBtn or a loading panel the wait ends at once.
        CopyBtn* self = instance();
        if (!self || !Active(self->theLoadingPanel)) break;
        co_await engine::NextFrame();
    }
    co_await engine::Seconds(kEffectDelay);
    // The effect plays when its object is shown.
    if (vfx) vfx->SetActive(true);
    engine::CanvasGroup* group = panel ? panel->GetComponent<engine::CanvasGroup>() : nullptr;
    if (group) {
        // Held as a Ref because the group may be destroyed during the hold or between two fade
        // frames.
        engine::Ref<engine::CanvasGroup> fade = group;
        fade->alpha = 1;
        co_await engine::Seconds(kHoldSeconds);
        while (fade && fade->alpha > 0) {
            // Subtracting the frame time gives a one-second fade at any frame rate: with 0.25 s
            // frames, alpha goes 1, 0.75, 0.5, 0.25, 0. The clamp stops a long last frame from
            // going below 0.
            fade->alpha = std::max(0.0f, fade->alpha - engine::Time::deltaTime());
            co_await engine::NextFrame();
        }
    } else {
        // A panel without a canvas group stays just as long, then disappears without a fade.
        co_await engine::Seconds(kHoldSeconds);
    }
    if (panel) panel->SetActive(false);
    // Runs even if the panel was destroyed meanwhile, so the caller's next step still follows.
    if (action) action();
}

bool CopyBtn::SaveSystemHasKey(const std::string& key) {
    return engine::PlayerPrefs::HasKey(key);
}

void CopyBtn::SaveSystemSaveKey(const std::string& key, int number) {
    engine::PlayerPrefs::SetInt(key, number);
}

int CopyBtn::SaveSystemReadKey(const std::string& key) {
    return engine::PlayerPrefs::GetInt(key);
}

void CopyBtn::SetShader(engine::GameObject*, const std::string&) {}

void CopyBtn::TestAction(const std::function<void()>& action) {
    if (action) action();
}

}  // namespace sizzle
