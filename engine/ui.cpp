/*
 * Works out whether UI elements are visible and clickable, and turns clicks, drags and wheel steps
 * into state changes and callbacks. Alpha, interactability and raycast blocking are folded by one
 * shared walk from an object up through the CanvasGroups above it. Button and toggle clicks pass
 * the clickability check and, given a World, are logged whether delivered or not before a callback
 * runs. Scroll input becomes a new anchored position for the content, clamped where the movement
 * type asks, and goes through SetContent, which raises the change callback.
 */
#include "engine/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/sprite.h"
#include "engine/world.h"

namespace engine {

// ---------------------------------------------------------------- canvas and graphics

Canvas* Canvas::Main() {
    GameObject* go = GameObject::FindWithTag("MainCanvas");
    return go ? go->GetComponent<Canvas>() : nullptr;
}

namespace {
// Calls fn(group) for each enabled CanvasGroup from `t` upwards, stopping after a group that
// ignores its parents or when fn returns false.
template <class Fn>
void ForEachGroupAbove(const Transform* t, Fn fn) {
    for (; t; t = t->parent()) {
        bool stop = false;
        for (CanvasGroup* g : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            if (!fn(g)) return;
            // Only noted here, so the other groups on the same object are still visited before the
            // walk ends.
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) return;
    }
}
}  // namespace

RectTransform* Graphic::rectTransform() const {
    return gameObject() ? gameObject()->rectTransform() : nullptr;
}

// Multiplies the alphas: a color alpha of 0.5 under groups of 0.5 and 0.8 gives 0.2.
float Graphic::VisibleAlpha() const {
    float a = color.a;
    ForEachGroupAbove(transform(), [&](CanvasGroup* g) {
        a *= g->alpha;
        return true;
    });
    return a;
}

std::shared_ptr<Sprite> Image::spritePtr() const {
    // Looks the sprite up again when the name has changed, or when the last lookup of a non-empty
    // name found nothing, so a sprite added to the library later is still picked up.
    if (spriteName != resolvedFor_ || (!sprite_ && !spriteName.empty())) {
        resolvedFor_ = spriteName;
        sprite_.reset();
        World* w = world();
        if (!spriteName.empty() && w)
            if (auto* lib = w->Find<SpriteLibrary>()) sprite_ = lib->FindSprite(spriteName);
    }
    return sprite_;
}

Sprite* Image::sprite() const {
    return spritePtr().get();
}

// Marks the name as already resolved, so the next spritePtr call keeps this sprite instead of
// searching the library. That also holds for a sprite without a name.
void Image::sprite(std::shared_ptr<Sprite> s) {
    spriteName = s ? s->name : std::string();
    resolvedFor_ = spriteName;
    sprite_ = std::move(s);
}

void Image::SetNativeSize() {
    Sprite* s = sprite();
    RectTransform* rt = rectTransform();
    if (!s || !rt) return;
    Canvas* canvas = gameObject()->GetComponentInParent<Canvas>();
    float reference = canvas && canvas->referencePixelsPerUnit > 0 ? canvas->referencePixelsPerUnit : 100.0f;
    // A sprite 200 pixels wide at 50 pixels per unit, with a reference of 100, gives 0.5 and so a
    // width of 400. Without a positive sprite density the pixel size is used as is.
    float ppu = s->pixelsPerUnit > 0 ? s->pixelsPerUnit / reference : 1.0f;
    rt->sizeDelta({s->rect.width / ppu, s->rect.height / ppu});
}

float Image::ClampedFill() const {
    return std::clamp(fillAmount, 0.0f, 1.0f);
}

// ---------------------------------------------------------------- selectables

bool Selectable::IsInteractable() const {
    if (!interactable) return false;
    bool ok = true;
    // The first group that is not interactable ends the walk with false; with no groups at all the
    // result stays true.
    ForEachGroupAbove(transform(), [&](CanvasGroup* g) {
        ok = g->interactable;
        return ok;
    });
    return ok;
}

bool Selectable::IsClickable() const {
    GameObject* go = gameObject();
    if (!go || destroying() || go->destroying() || !isActiveAndEnabled()) return false;
    if (!IsInteractable()) return false;
    bool reachable = true;
    ForEachGroupAbove(transform(), [&](CanvasGroup* g) {
        reachable = g->blocksRaycasts;
        return reachable;
    });
    if (!reachable) return false;
    auto graphics = go->GetComponentsInChildren<Graphic>(false);
    if (graphics.empty()) return true;  // nothing drawn: the rect itself takes the click
    // Once there are graphics, one enabled raycast target among them is enough.
    for (Graphic* g : graphics)
        if (g->raycastTarget && g->enabled()) return true;
    return false;
}

namespace {
// Runs before the callbacks, so the path, frame and time describe the moment of the click even if
// a listener then changes the object. Passes `delivered` through for the caller to branch on.
bool RecordClick(const Component* c, bool delivered) {
    if (World* w = c->world())
        w->Get<ClickLog>().Record(
            {ObjectPath(c->gameObject()), delivered, w->time().frameCount, w->time().unscaledTime});
    return delivered;
}
}  // namespace

bool Button::Click() {
    if (!RecordClick(this, IsClickable())) return false;
    onClick.Invoke();
    return true;
}

bool Toggle::Click() {
    if (!RecordClick(this, IsClickable())) return false;
    SetIsOn(!isOn);
    return true;
}

// The state is stored before the event, so listeners see the new value, and one that sets the same
// value again returns at once instead of recursing.
void Toggle::SetIsOn(bool on) {
    if (isOn == on) return;
    isOn = on;
    onValueChanged.Invoke(on);
}

size_t ClickLog::Count(std::string_view path, bool deliveredOnly) const {
    size_t n = 0;
    for (auto& r : clicks_) {
        if (deliveredOnly && !r.delivered) continue;
        std::string_view p = r.path;
        // Matches the whole path or a tail that begins at a slash: "Menu/Play" matches
        // "Canvas/Menu/Play" but not "Canvas/MainMenu/Play". The size test keeps the index of the
        // preceding character in range.
        bool match = p == path || (p.size() > path.size() && p.substr(p.size() - path.size()) == path &&
                                   p[p.size() - path.size() - 1] == '/');
        n += match;
    }
    return n;
}

std::string ObjectPath(const GameObject* go) {
    if (!go) return {};
    std::string path = go->name();
    for (Transform* t = go->transform()->parent(); t; t = t->parent())
        path = t->gameObject()->name() + "/" + path;
    return path;
}

// A Button takes precedence over a Toggle on the same object. If neither is found, the attempt is
// logged as undelivered under the text given, not a full path.
bool ClickButton(std::string_view nameOrPath) {
    GameObject* go = GameObject::Find(nameOrPath);
    if (go) {
        if (auto* b = go->GetComponent<Button>()) return b->Click();
        if (auto* t = go->GetComponent<Toggle>()) return t->Click();
    }
    if (World* w = World::Current())
        w->Get<ClickLog>().Record(
            {std::string(nameOrPath), false, w->time().frameCount, w->time().unscaledTime});
    return false;
}

// ---------------------------------------------------------------- scroll view

RectTransform* ScrollRect::View() const {
    // Without a viewport, the object's own rect serves as the view.
    if (RectTransform* v = viewport.get()) return v;
    return gameObject() ? gameObject()->rectTransform() : nullptr;
}

namespace {
struct Bounds1 {
    float min, max;
};
// Content bounds on one axis at anchored coordinate `at`, padded to the view size around the
// content's pivot when the content is smaller than the view.
Bounds1 ContentAxis(float at, float size, float pivot, float viewSize) {
    float lo = at - pivot * size, hi = lo + size;
    if (size < viewSize) {
        float extra = viewSize - size;
        lo -= extra * pivot;
        hi += extra * (1 - pivot);
    }
    return {lo, hi};
}
// Shift that closes a gap at either edge: in a view of 0..100, content at 10..210 needs -10. Since
// padding makes content at least as long as the view, both edges cannot have a gap at once.
float AxisOffset(Bounds1 c, float vmin, float vmax) {
    if (c.min > vmin) return vmin - c.min;
    if (c.max < vmax) return vmax - c.max;
    return 0;
}
// Share of the hidden length lying before the view: size 300 in a view of 100, with content
// starting 50 before it, gives 50 / 200 = 0.25. With nothing hidden there is no ratio, so the
// answer is 0 or 1.
float AxisNormalized(float at, float size, float pivot, float vmin, float vsize) {
    float cmin = at - pivot * size;
    float hidden = size - vsize;
    if (hidden <= 0) return vmin > cmin ? 1.0f : 0.0f;
    return (vmin - cmin) / hidden;
}
// Inverse of AxisNormalized while content exceeds the view. The value is not limited, so one
// outside 0..1 puts the content past the edge.
float AxisAnchored(float value, float size, float pivot, float vmin, float vsize) {
    float cmin = vmin - value * (size - vsize);
    return cmin + pivot * size;
}
}  // namespace

Vector2 ScrollRect::Clamp(Vector2 p) const {
    RectTransform* c = content.get();
    RectTransform* v = View();
    if (!c || !v) return p;
    Rect vr = v->rect();
    Vector2 size = c->sizeDelta(), piv = c->pivot();
    if (horizontal) p.x += AxisOffset(ContentAxis(p.x, size.x, piv.x, vr.width), vr.x, vr.x + vr.width);
    if (vertical) p.y += AxisOffset(ContentAxis(p.y, size.y, piv.y, vr.height), vr.y, vr.y + vr.height);
    return p;
}

Vector2 ScrollRect::normalizedPosition() const {
    RectTransform* c = content.get();
    RectTransform* v = View();
    if (!c || !v) return {0, 0};
    Rect vr = v->rect();
    Vector2 at = c->anchoredPosition(), size = c->sizeDelta(), piv = c->pivot();
    return {AxisNormalized(at.x, size.x, piv.x, vr.x, vr.width),
            AxisNormalized(at.y, size.y, piv.y, vr.y, vr.height)};
}

// Sets the axes one after the other, so listeners may be called twice, first with only the
// horizontal change applied.
void ScrollRect::normalizedPosition(Vector2 n) {
    horizontalNormalizedPosition(n.x);
    verticalNormalizedPosition(n.y);
}

void ScrollRect::horizontalNormalizedPosition(float value) {
    RectTransform* c = content.get();
    RectTransform* v = View();
    if (!c || !v) return;
    Rect vr = v->rect();
    Vector2 at = c->anchoredPosition();
    at.x = AxisAnchored(value, c->sizeDelta().x, c->pivot().x, vr.x, vr.width);
    SetContent(at);
}

void ScrollRect::verticalNormalizedPosition(float value) {
    RectTransform* c = content.get();
    RectTransform* v = View();
    if (!c || !v) return;
    Rect vr = v->rect();
    Vector2 at = c->anchoredPosition();
    at.y = AxisAnchored(value, c->sizeDelta().y, c->pivot().y, vr.y, vr.height);
    SetContent(at);
}

void ScrollRect::SetContent(Vector2 at) {
    RectTransform* c = content.get();
    // An unchanged position raises no event, so pushing against an edge is silent.
    if (!c || c->anchoredPosition() == at) return;
    c->anchoredPosition(at);
    onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    if (e.button != 0 || !isActiveAndEnabled() || !content) return;
    pointerStart_ = e.position;
    contentStart_ = content->anchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    if (!dragging_ || e.button != 0 || !isActiveAndEnabled() || !content) return;
    Vector2 now = content->anchoredPosition();
    // Measured from where the drag began rather than from the last event, so clamping on one step
    // does not shift later ones. A locked axis keeps its current value, not the one from the
    // drag's start.
    Vector2 p = contentStart_ + (e.position - pointerStart_);
    if (!horizontal) p.x = now.x;
    if (!vertical) p.y = now.y;
    // Elastic content may be dragged past the edge; OnEndDrag brings it back.
    if (movementType == MovementType::Clamped) p = Clamp(p);
    SetContent(p);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
    if (e.button != 0) return;
    dragging_ = false;
    // No inertia headless: an elastic view springs back at once.
    if (movementType == MovementType::Elastic && content) SetContent(Clamp(content->anchoredPosition()));
}

void ScrollRect::OnScroll(PointerEventData& e) {
    if (!isActiveAndEnabled() || !content) return;
    Vector2 d = e.scrollDelta;
    d.y = -d.y;  // wheel down is positive, UI up is positive
    if (vertical && !horizontal) {
        // A one-axis view takes whichever wheel component is larger, so a sideways wheel can
        // scroll a vertical list.
        if (std::fabs(d.x) > std::fabs(d.y)) d.y = d.x;
        d.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(d.y) > std::fabs(d.x)) d.x = d.y;
        d.y = 0;
    }
    Vector2 p = content->anchoredPosition() + d * scrollSensitivity;
    // Unlike in OnDrag, Elastic is clamped here too, because no end event follows a wheel step.
    if (movementType != MovementType::Unrestricted) p = Clamp(p);
    SetContent(p);
}

// Plays a whole drag through the view's own handlers, with at least one step.
void Drag(ScrollRect* view, Vector2 start, Vector2 delta, int steps) {
    if (!view) return;
    steps = std::max(1, steps);
    Vector2 step = delta * (1.0f / static_cast<float>(steps));
    PointerEventData e;
    e.pressPosition = start;
    e.position = start;
    e.delta = step;
    e.dragging = true;
    view->OnBeginDrag(e);
    for (int i = 1; i <= steps; ++i) {
        // Derived from the step index so that rounding does not add up: a delta of 100 in 4 steps
        // visits 25, 50, 75 and 100.
        e.position = start + delta * (static_cast<float>(i) / static_cast<float>(steps));
        e.delta = step;
        view->OnDrag(e);
    }
    e.dragging = false;
    view->OnEndDrag(e);
}

}  // namespace engine
