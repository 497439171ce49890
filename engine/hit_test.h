// Screen positions to scene objects: what a finger on the screen touches.
//
// Screen points are pixels of the World's screen (Screen::width() × Screen::height()), origin at
// the bottom left, y up, as Input::mousePosition gives them.
//
// - UI: every root object with a Canvas maps its RectTransform's world rectangle onto the whole
//   screen (a screen-space canvas). A graphic's rectangle is its RectTransform's rect() at the
//   object's world position, scaled by its lossy scale (rotation is not taken into account).
//   Canvases with a higher sorting order lie above lower ones; inside a canvas, later objects in
//   depth-first sibling order lie above earlier ones (children above their parent).
// - The world outside the canvases shows through the WorldCamera (a World service): a graphic
//   there covers its sprite's size in world units (1 × 1 without a sprite) times its lossy scale,
//   centred at its position. World objects lie below every canvas.
//
// Only active graphics with raycastTarget set count, and none under a CanvasGroup that does not
// block raycasts. The topmost one takes the touch, whether or not it has a button: a dialog's
// background keeps taps from the map below it.
#pragma once
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"

namespace engine {

class Canvas;
class Graphic;
class Selectable;
class World;

// An orthographic view of the world: the world point `center` shows at the screen's centre, one
// world unit is `pixelsPerUnit` screen pixels. A World without one set shows world point (0, 0)
// at the centre at 100 pixels per unit.
struct WorldCamera {
    Vector2 center{0, 0};
    float pixelsPerUnit = 100;

    Vector2 WorldToScreen(Vector3 world, int screenWidth, int screenHeight) const;
    Vector2 ScreenToWorld(Vector2 screen, int screenWidth, int screenHeight) const;
};

// One canvas's part of the screen, in draw order: a root canvas, or a canvas below it that
// overrides the sorting (its subtree is then left out of the canvas above it).
struct CanvasLayer {
    Canvas* canvas = nullptr;
    int sortingOrder = 0;
    Rect screenInWorld;                // the root canvas's world rectangle, which fills the screen
    std::vector<GameObject*> objects;  // active objects of the layer, depth first, parents first
};
// The canvas layers of the scene, lowest first (sorting order, then scene order).
std::vector<CanvasLayer> CanvasLayers(World& w);
// A world rectangle of the layer's canvas as a screen rectangle.
Rect LayerToScreen(const CanvasLayer& layer, const Rect& world, int screenWidth, int screenHeight);
// The world rectangle a UI object covers: rect() at its world position, scaled by its lossy scale.
Rect WorldRectOf(const RectTransform& rt);

struct Hit {
    GameObject* object = nullptr;
    Graphic* graphic = nullptr;
    bool ui = false;  // under a canvas (else a world object)
};

// Every graphic under `screen`, topmost first.
std::vector<Hit> HitTestAll(World& w, Vector2 screen);
// The topmost graphic's object under `screen` (nullptr when nothing takes the touch).
GameObject* HitTest(World& w, Vector2 screen);
// What a click on `go` reaches: the first Button or Toggle on it or on its parents.
Selectable* ClickTarget(GameObject* go);
// The screen rectangle `go` covers, as the hit test sees it. False when `go` has no graphic to
// touch (no Graphic component) or lies under no canvas and no camera can be found.
bool ScreenRect(World& w, const GameObject* go, Rect* out);

// Turns the World's pointer presses into taps: a press and a release over the same button (the
// click target of the topmost graphic, see HitTest) clicks it through Button::Click /
// Toggle::Click, as a finger does. A press that lands on nothing clickable or a release over
// another target clicks nothing. Every tap is kept for tools (taps()).
class TapInput : public Component {
public:
    const char* TypeName() const override { return "TapInput"; }
    struct Tap {
        Vector2 position;
        std::string path;  // ObjectPath of the click target, "" when there was none
        bool delivered = false;
        int64_t frame = 0;
    };
    const std::vector<Tap>& taps() const { return taps_; }

protected:
    void Update() override;

private:
    Ref<GameObject> pressed_;
    bool pressing_ = false;
    std::vector<Tap> taps_;
};

}  // namespace engine
