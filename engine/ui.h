// UI primitives: canvas, graphics (Image, Text), selectables (Button, Toggle), CanvasGroup and
// ScrollRect. Nothing is drawn here; the components hold what a renderer or a test reads.
//
// Clicks: Button::Click() is what a pointer click does. It reaches the button only when the
// button is active and enabled, interactable, not inside a CanvasGroup that is non-interactable
// or does not block raycasts, and (when it has graphics) one of its graphics is a raycast target.
// Every click attempt is written to the World's ClickLog, delivered or not.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/records.h"
#include "engine/reflect.h"

namespace engine {

class Sprite;

// Ordered listeners with add / remove / remove-all (the UI's click and value events).
template <class... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;
    // Returns an id for RemoveListener.
    int AddListener(Listener fn) {
        listeners_.push_back({++lastId_, std::move(fn)});
        return lastId_;
    }
    bool RemoveListener(int id) {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
            if (it->first == id) {
                listeners_.erase(it);
                return true;
            }
        return false;
    }
    void RemoveAllListeners() { listeners_.clear(); }
    size_t ListenerCount() const { return listeners_.size(); }
    // Calls a snapshot of the listeners, so a listener may add or remove others.
    void Invoke(Args... args) const {
        auto copy = listeners_;
        for (auto& [id, fn] : copy)
            if (fn) fn(args...);
    }

private:
    std::vector<std::pair<int, Listener>> listeners_;
    int lastId_ = 0;
};

// The root of a UI tree. The game's main canvas carries the tag "MainCanvas".
class Canvas : public Component {
public:
    int sortingOrder = 0;
    bool overrideSorting = false;
    float referencePixelsPerUnit = 100;
    float scaleFactor = 1;
    // The canvas on the active object tagged "MainCanvas" (nullptr when there is none).
    static Canvas* Main();
    SIZZLE_FIELDS(Canvas, sortingOrder, overrideSorting, referencePixelsPerUnit, scaleFactor)
};

// Alpha and interaction switches for a UI subtree.
class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
    SIZZLE_FIELDS(CanvasGroup, alpha, interactable, blocksRaycasts, ignoreParentGroups)
};

// Base of everything visible in the UI.
class Graphic : public Component {
public:
    engine::Color color = engine::Color::white();
    bool raycastTarget = true;
    RectTransform* rectTransform() const;
    // The colour's alpha times the alpha of every CanvasGroup above (what is seen).
    float VisibleAlpha() const;
    SIZZLE_FIELDS(Graphic, color, raycastTarget)
};

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public Graphic {
public:
    // The sprite by name, resolved through the World's SpriteLibrary; sprite() also holds sprites
    // made at run time (QR codes, downloads) that no library knows.
    std::string spriteName;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    float fillAmount = 1;
    bool preserveAspect = false;

    Sprite* sprite() const;
    std::shared_ptr<Sprite> spritePtr() const;
    void sprite(std::shared_ptr<Sprite> s);
    // Sizes the RectTransform to the sprite's pixel size (scaled by the canvas's reference pixels
    // per unit over the sprite's). Nothing without a sprite.
    void SetNativeSize();
    // fillAmount kept inside [0, 1].
    float ClampedFill() const;
    SIZZLE_DERIVED_FIELDS(Image, Graphic, spriteName, type, fillMethod, fillOrigin, fillClockwise, fillAmount,
                          preserveAspect)

private:
    mutable std::shared_ptr<Sprite> sprite_;
    mutable std::string resolvedFor_;
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

class Text : public Graphic {
public:
    std::string text;
    std::string font;
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1;
    bool supportRichText = true;
    bool resizeTextForBestFit = false;
    SIZZLE_DERIVED_FIELDS(Text, Graphic, text, font, fontSize, fontStyle, alignment, lineSpacing,
                          supportRichText, resizeTextForBestFit)
};

// Base of the clickable controls.
class Selectable : public Component {
public:
    bool interactable = true;
    // Own flag and every CanvasGroup above (up to one that ignores its parents).
    bool IsInteractable() const;
    // Whether a pointer click would reach it now (see the file comment).
    bool IsClickable() const;
    SIZZLE_FIELDS(Selectable, interactable)
};

class Button : public Selectable {
public:
    UIEvent<> onClick;
    // What a pointer click does: true when it reached the button and its listeners ran.
    bool Click();
    SIZZLE_DERIVED_FIELDS(Button, Selectable)
};

class Toggle : public Selectable {
public:
    bool isOn = false;
    UIEvent<bool> onValueChanged;
    // A click flips the toggle (when it reaches it).
    bool Click();
    void SetIsOn(bool on);  // notifies when the value changes
    void SetIsOnWithoutNotify(bool on) { isOn = on; }
    SIZZLE_DERIVED_FIELDS(Toggle, Selectable, isOn)
};

// Clicks seen by a World, for tests and bots.
struct ClickRecord {
    std::string path;  // "Canvas/Panel/Button"
    bool delivered = false;
    int64_t frame = 0;
    double time = 0;  // unscaled seconds
};
class ClickLog {
public:
    // The most recent kKept clicks or more are kept.
    static constexpr size_t kKept = 1024;
    void Record(ClickRecord r) { AppendRecent(clicks_, std::move(r), kKept); }
    const std::vector<ClickRecord>& clicks() const { return clicks_; }
    size_t Count(std::string_view path, bool deliveredOnly = true) const;
    void Clear() { clicks_.clear(); }

private:
    std::vector<ClickRecord> clicks_;
};

// Finds the button (or toggle) by name or path in the current World and clicks it.
bool ClickButton(std::string_view nameOrPath);
// "Root/Child/Leaf" of an object.
std::string ObjectPath(const GameObject* go);

struct PointerEventData {
    Vector2 position;       // current pointer position
    Vector2 pressPosition;  // where the press began
    Vector2 delta;          // movement since the last event
    Vector2 scrollDelta;
    int button = 0;  // 0 = primary
    bool dragging = false;
    bool used = false;
    void Use() { used = true; }
};

enum class MovementType { Unrestricted, Elastic, Clamped };

// A scrolling view: dragging moves `content` inside `viewport` (the ScrollRect's own rect when
// not set). Normalized positions: 0 = left / bottom, 1 = right / top. The drag handlers are
// virtual so that views can pass drags on (nested scrolling).
class ScrollRect : public Component {
public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float scrollSensitivity = 1;
    UIEvent<Vector2> onValueChanged;

    virtual void OnBeginDrag(PointerEventData& e);
    virtual void OnDrag(PointerEventData& e);
    virtual void OnEndDrag(PointerEventData& e);
    virtual void OnScroll(PointerEventData& e);
    bool dragging() const { return dragging_; }

    Vector2 normalizedPosition() const;
    void normalizedPosition(Vector2 p);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    void horizontalNormalizedPosition(float v);
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void verticalNormalizedPosition(float v);
    void StopMovement() {}

    SIZZLE_FIELDS(ScrollRect, content, viewport, horizontal, vertical, movementType, scrollSensitivity)

protected:
    void OnDisable() override { dragging_ = false; }

private:
    RectTransform* View() const;
    // Keeps the content inside the view on the enabled axes.
    Vector2 Clamp(Vector2 anchored) const;
    void SetContent(Vector2 anchored);
    bool dragging_ = false;
    Vector2 pointerStart_;
    Vector2 contentStart_;
};

// Sends a drag from `start` by `delta` in `steps` moves to the view: begin drag (with the first
// move's delta), drags, end drag; what a finger swipe does.
void Drag(ScrollRect* view, Vector2 start, Vector2 delta, int steps = 4);

}  // namespace engine
