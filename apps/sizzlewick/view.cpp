/*
 * Shows a running session in an SDL window and lets a person play it with mouse and keys. RunView
 * opens the Viewer, registers it as the session's observer and runs the session. AfterFrame then
 * holds the game back until the next frame is due by the wall clock, and meanwhile handles events,
 * follows the sound, draws pictures and writes the JSON state file. Draw stores the layout of the
 * latest picture in layout_, which mouse handling and the state file use to convert between window
 * points and the phone's screen.
 */
#include "apps/sizzlewick/view.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "apps/sizzlewick/render.h"
#include "apps/sizzlewick/render_screen.h"
#include "apps/sizzlewick/report.h"
#include "apps/sizzlewick/session.h"
#include "apps/sizzlewick/view_audio.h"
#include "engine/files.h"
#include "engine/hit_test.h"
#include "engine/sprite.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "platform/simulated_phone.h"
#include "simulation/map_manager.h"
#include "simulation/table_controller.h"
#include "simulation/table_manager.h"
#include "ui/ui_manager.h"
#include "ui/widget_scene_components.h"

namespace sizzle::player {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kHelpBackground = 0x1d1814;
constexpr double kDrawEvery = 1.0 / 60;  // wall seconds between two pictures
constexpr double kMaxDrawGap = 0.1;      // wall seconds frames that fall behind may hold back a picture
constexpr double kStateEvery = 0.2;      // wall seconds between two writes of the state file
constexpr double kMaxBehind = 0.25;      // wall seconds the frames may fall behind before time is dropped
// Screen pixels a press over a scroll view moves before it is a drag (and no longer a tap).
constexpr float kDragThreshold = 10;
// Screen pixels one notch of the wheel scrolls.
constexpr float kWheelStep = 80;

// The keys, as `h` shows them on the screen.
constexpr const char* kKeys[][2] = {
    {"click", "tap (piles, orders, buttons)"},
    {"drag, wheel", "scroll a list"},
    {"space", "pause / go on"},
    {"+  -", "double / halve the speed"},
    {"m", "sound off / on"},
    {"s", "screenshot"},
    {"F1", "set off the navigation walkers"},
    {"Esc", "back (close the top panel)"},
    {"h  ?", "show / hide these keys"},
    {"q", "quit"},
};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The window, the picture and the person in front of them.
class Viewer final : public FrameObserver {
public:
    Viewer(const ViewOptions& o, Session& session) : o_(o), session_(session), speed_(o.play.speed) {}
    // Releases in reverse order of creation. The checks matter because Open can fail halfway and
    // leave later handles null.
    ~Viewer() override {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        if (sdl_) SDL_Quit();  // also closes the desktop bus connections SDL opened
    }

    // Must succeed before the viewer observes a session, since drawing and input use the window
    // and renderer without checking them. A missing sound device is only reported; a missing font,
    // window or renderer fails the call.
    bool Open(std::string* error) {
        if (!screen_.ok()) {
            *error = "no font for the window: " + screen_.error();
            return false;
        }
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            *error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        sdl_ = true;
        int w = o_.windowWidth, h = o_.windowHeight;
        // If either size is 0, both are chosen here: 90 % of the usable display height, at least
        // 320, in a 9:16 shape. With the preset 1280x1024 rectangle that gives h = 921 and w =
        // 518.
        if (w == 0 || h == 0) {
            SDL_Rect usable{0, 0, 1280, 1024};
            SDL_GetDisplayUsableBounds(0, &usable);
            h = std::max(320, static_cast<int>(usable.h * 0.9));
            w = h * 9 / 16;
        }
        window_ = SDL_CreateWindow("Sizzlewick", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            *error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) {
            *error = std::string("cannot draw in the window: ") + SDL_GetError();
            return false;
        }
        SDL_ShowWindow(window_);
        std::string why;
        if (!sound_.Open(&why)) Say("no sound: " + why);
        // With all marks at the present moment, the first picture is due at once, while the first
        // periodic state write comes kStateEvery later.
        nextDraw_ = lastDraw_ = lastState_ = due_ = Clock::now();
        UpdateTitle();
        return true;
    }

    bool AutoplayActs(engine::World&) override { return o_.autoplay; }

    // Paces the game by blocking: the loop runs until the next frame is due and returns true, or
    // returns false as soon as the person quits. While paused it does not leave the loop except to
    // quit, so no game frame passes but input, pictures and state writes go on.
    bool AfterFrame(engine::World& w) override {
        // Made on the first call, because a world is only at hand from then on. DontDestroyOnLoad
        // keeps the object through scene changes, which the raw pointer in taps_ depends on.
        if (!taps_) {
            engine::World::Scope scope(w);
            engine::GameObject* go = engine::GameObject::Create("ViewTaps");
            engine::DontDestroyOnLoad(go);
            taps_ = go->AddComponent<engine::TapInput>();
        }
        // Wall time for one game frame: at 60 fps and speed 2 it is 1/60/2, about 8.3 ms. It is
        // worked out once per call, so a speed key pressed in the loop takes effect from the next
        // frame.
        const double frameWall = 1.0 / std::max(1, o_.play.fps) / speed_;
        // Adds to the previous due time instead of the current one, so a frame that ran a little
        // late is made up for by a shorter wait afterwards.
        due_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameWall));
        for (;;) {
            if (!Events(w)) return false;
            sound_.Follow(w);
            const auto now = Clock::now();
            // Frames that are due go first; a picture waits for them up to kMaxDrawGap.
            const bool behind = !paused_ && now >= due_;
            // A wanted screenshot skips both the beat and the wait for due frames, so it is taken
            // in the same pass as the key press.
            if (shotWanted_ || (now >= nextDraw_ && (!behind || Seconds(now - lastDraw_) >= kMaxDrawGap))) {
                Draw(w);
                lastDraw_ = Clock::now();
                // Pictures keep their own beat; one that came late is followed by the next at once.
                nextDraw_ +=
                    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kDrawEvery));
                // Limits the debt to one picture. After a stall of a second, nextDraw_ would
                // otherwise lie some 60 beats back and pictures would follow one another without a
                // pause.
                if (nextDraw_ < now) nextDraw_ = now;
            }
            if (Seconds(now - lastState_) >= kStateEvery) WriteState(w);  // also while paused
            if (paused_) {
                // Moves the due time along with the clock, so that the length of a pause is not
                // counted as lag when the game goes on.
                due_ = now;
            } else if (now >= due_) {
                // Being 0.1 s late is caught up by running frames without waiting; being 0.4 s
                // late is forgiven, and the schedule starts again from now.
                if (Seconds(now - due_) > kMaxBehind) due_ = now;  // the machine cannot keep up
                break;
            }
            // Sleeps in short pieces, at most about 4 ms while running and about 8 ms while
            // paused, so that input and pictures are not held up by a long wait for a slow frame.
            const double wait = std::min(Seconds(due_ - now), kDrawEvery / 4);
            std::this_thread::sleep_for(
                std::chrono::duration<double>(paused_ ? kDrawEvery / 2 : std::max(wait, 0.0)));
        }
        return true;
    }

    // Leaves the final state in the file, which could otherwise be up to kStateEvery old. Does
    // nothing when the session has no world.
    void Close(engine::World* w) {
        if (w) WriteState(*w);
    }

private:
    // --- input ---

    bool Events(engine::World& w) {
        SDL_Event e;
        // Empties the queue in one go. A false result means quit, and events behind the quitting
        // one are not looked at.
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    return false;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    if (e.button.button == SDL_BUTTON_LEFT)
                        Pointer(w, e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y);
                    break;
                case SDL_MOUSEMOTION:
                    // Movement only counts with the left button held; hovering does nothing.
                    if (e.motion.state & SDL_BUTTON_LMASK) Motion(w, e.motion.x, e.motion.y);
                    break;
                case SDL_MOUSEWHEEL: {
                    int mx = 0, my = 0;
                    SDL_GetMouseState(&mx, &my);
                    // A flipped wheel reports its amounts with the opposite sign, so multiplying
                    // by -1 gives both settings the same scrolling direction.
                    const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                    Wheel(w, mx, my, flip * e.wheel.x, flip * e.wheel.y);
                    break;
                }
                case SDL_KEYDOWN:
                    if (!Key(w, e.key.keysym.sym, e.key.keysym.mod)) return false;
                    break;
                default:
                    break;
            }
        }
        return true;
    }

    // Window points to picture pixels (they differ on a high-density display).
    float PixelRatio() const {
        // Only the widths are compared and the ratio serves both axes. A window 500 points wide
        // with 1000 pixels gives 2.
        int ww = 1, wh = 1, pw = 1, ph = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_GetRendererOutputSize(renderer_, &pw, &ph);
        return ww > 0 ? static_cast<float>(pw) / ww : 1.0f;
    }

    // A window point on the phone's screen (origin bottom left, y up).
    engine::Vector2 ToScreen(engine::World& w, int x, int y) const {
        // Goes from points to pixels, takes off the phone's offset in the picture, undoes the
        // scale and turns y over. With ratio 2, left 100 and scale 0.5, x = 300 becomes (600 -
        // 100) / 0.5 = 1000. With top 0 and a screen height of 1920, y = 100 becomes 1920 - 200 /
        // 0.5 = 1520.
        const float r = PixelRatio();
        return {(x * r - layout_.left) / layout_.scale,
                w.screenHeight() - (y * r - layout_.top) / layout_.scale};
    }
    static bool OnScreen(engine::World& w, engine::Vector2 p) {
        return p.x >= 0 && p.y >= 0 && p.x < w.screenWidth() && p.y < w.screenHeight();
    }
    // The scroll view a touch at `p` reaches: the first one up from the topmost graphic there.
    static engine::ScrollRect* ScrollUnder(engine::World& w, engine::Vector2 p) {
        engine::World::Scope scope(w);
        engine::GameObject* hit = engine::HitTest(w, p);
        engine::ScrollRect* view = hit ? hit->GetComponentInParent<engine::ScrollRect>() : nullptr;
        // A disabled list counts as none, so a press on it goes straight to the game.
        return view && view->isActiveAndEnabled() ? view : nullptr;
    }

    // Mouse down, moves and up are one touch. Over a scroll view the press waits: moved past
    // kDragThreshold it drags the view (and taps nothing, as a finger's swipe on a list); let go
    // before that it is a tap, sent then. Elsewhere the press goes to the game at once.
    void Pointer(engine::World& w, bool down, int x, int y) {
        const engine::Vector2 p = ToScreen(w, x, y);
        if (down) {
            // A press beside the phone's screen is no touch; its release is let through so that
            // a press never stays held.
            if (!OnScreen(w, p)) return;
            touch_ = Touch{};
            touch_.start = touch_.last = p;
            touch_.view = ScrollUnder(w, p);
            touch_.waiting = touch_.view.get() != nullptr;
            // pressed_ records that the game has received a PointerDown and is owed a PointerUp on
            // release.
            if (!touch_.waiting) {
                pressed_ = true;
                w.PointerDown(p);
            }
            touch_.active = true;
            return;
        }
        // The order of these branches matters: `waiting` stays set once a drag has begun, so
        // testing it first would turn the end of a drag into a tap. If the list was destroyed
        // during the drag, there is nobody left to tell.
        if (touch_.active && touch_.dragging) {
            engine::World::Scope scope(w);
            if (engine::ScrollRect* view = touch_.view.get()) {
                engine::PointerEventData e = DragEvent(p);
                view->OnEndDrag(e);
            }
        } else if (touch_.active && touch_.waiting) {
            // The press held back (also when its list has gone meanwhile) is a tap after all.
            w.PointerDown(touch_.start);
            w.PointerUp(p);
        } else if (pressed_) {
            w.PointerUp(p);
        }
        // Clearing both on release also makes a release without a press harmless: a press beside
        // the screen leaves them cleared, so its release matches no branch above.
        pressed_ = false;
        touch_ = Touch{};
    }

    // Changes state as well as building the event: it moves touch_.last to `p`, so the next delta
    // counts from here. Call it once per event, in the order the view receives them.
    engine::PointerEventData DragEvent(engine::Vector2 p) {
        engine::PointerEventData e;
        e.pressPosition = touch_.start;
        e.position = p;
        e.delta = p - touch_.last;
        e.dragging = true;
        touch_.last = p;
        return e;
    }

    void Motion(engine::World& w, int x, int y) {
        // The reference reads empty when the press was not over a list or the list has gone, and
        // then there is nothing to drag.
        if (!touch_.active || !touch_.view) return;
        const engine::Vector2 p = ToScreen(w, x, y);
        engine::World::Scope scope(w);
        engine::ScrollRect* view = touch_.view.get();
        if (!view) return;
        if (!touch_.dragging) {
            const engine::Vector2 d = p - touch_.start;
            // The distance is measured from the press point, in screen units: a move by (6, 8) is
            // exactly 10 and starts the drag.
            if (std::hypot(d.x, d.y) < kDragThreshold) return;
            touch_.dragging = true;
            // The drag begins at the press point with a delta of zero. The OnDrag right after it
            // carries the whole way moved so far, so the distance spent on reaching the threshold
            // is not lost to the list.
            engine::PointerEventData begin = DragEvent(touch_.start);
            view->OnBeginDrag(begin);
            ++drags_;
        }
        engine::PointerEventData e = DragEvent(p);
        view->OnDrag(e);
    }

    // Scrolls the list under the mouse directly, independent of a held touch. Wheel turns beside
    // the phone's screen or over no list are dropped and not counted in wheels_.
    void Wheel(engine::World& w, int x, int y, float dx, float dy) {
        const engine::Vector2 p = ToScreen(w, x, y);
        if (!OnScreen(w, p)) return;
        engine::ScrollRect* view = ScrollUnder(w, p);
        if (!view) return;
        engine::World::Scope scope(w);
        engine::PointerEventData e;
        e.position = e.pressPosition = p;
        e.scrollDelta = {dx * kWheelStep, dy * kWheelStep};
        view->OnScroll(e);
        ++wheels_;
    }

    // Returns false only for the quit key. The other keys fall through to UpdateTitle, since
    // several of them change what the title shows.
    bool Key(engine::World& w, SDL_Keycode key, Uint16 mod) {
        engine::World::Scope scope(w);
        // SDL reports the key without its modifiers, so a question mark typed as Shift and slash
        // arrives as a slash.
        if (key == SDLK_SLASH && (mod & KMOD_SHIFT)) key = SDLK_QUESTION;
        switch (key) {
            case SDLK_h:
            case SDLK_QUESTION:
                help_ = !help_;
                break;
            case SDLK_m:
                sound_.muted(!sound_.muted());
                Say(sound_.muted() ? "sound off" : sound_.open() ? "sound on" : "sound on (no sound device)");
                break;
            case SDLK_SPACE:
                paused_ = !paused_;
                Say(paused_ ? "paused" : "running");
                break;
            // The equals key counts as plus because the two share a key on many keyboards, and
            // this way Shift is not needed.
            case SDLK_PLUS:
            case SDLK_EQUALS:
            case SDLK_KP_PLUS:
                // Doubles up to kViewMaxSpeed; the minus keys halve down to kViewMinSpeed. The
                // lower limit also matters to AfterFrame, which divides by the speed.
                speed_ = std::min(kViewMaxSpeed, speed_ * 2);
                Say("speed x" + Number(speed_));
                break;
            case SDLK_MINUS:
            case SDLK_KP_MINUS:
                speed_ = std::max(kViewMinSpeed, speed_ / 2);
                Say("speed x" + Number(speed_));
                break;
            case SDLK_F1: {
                int walkers = 0;
                for (Nevigation* n : w.FindObjectsOfType<Nevigation>()) {
                    n->OnKeyF1();
                    ++walkers;
                }
                Say(walkers ? "F1: " + std::to_string(walkers) + " navigation walker(s) set off"
                            : "F1: the scene has no navigation walker");
                break;
            }
            case SDLK_s:
                // Only a request: the pixels can be read once a picture has been rendered, which
                // Draw does later in the same pass.
                shotWanted_ = true;
                break;
            case SDLK_ESCAPE:
                if (UIManager::instance()) {
                    // Asked before Back runs, because closing a panel may change the answer and
                    // the message is about what the key found.
                    const bool had = UIManager::IsBackEnabled();
                    UIManager::Back(true);
                    Say(had ? "back" : "back: no native panel to close");
                } else {
                    Say("back: the scene has no native panel stack");
                }
                break;
            case SDLK_q:
                return false;
            default:
                break;
        }
        UpdateTitle();
        return true;
    }

    static std::string Number(double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", v);
        return buf;
    }

    // Goes to stderr so that stdout holds just the final report. `quiet` silences these lines, but
    // not the errors RunView prints itself.
    void Say(const std::string& line) {
        if (!o_.play.quiet) std::fprintf(stderr, "sizzlewick view: %s\n", line.c_str());
    }

    void UpdateTitle() {
        std::string title = "Sizzlewick";
        if (paused_) title += " (paused)";
        if (speed_ != 1) title += " x" + Number(speed_);
        if (sound_.muted()) title += " (muted)";
        title += " · h: keys";
        SDL_SetWindowTitle(window_, title.c_str());
    }

    // --- the picture ---

    void Draw(engine::World& w) {
        // The order is fixed: the game picture comes first because it sets layout_, from which the
        // overlays take their place and size. The overlays then go on top, and only the finished
        // canvas is copied to the texture.
        int pw = 0, ph = 0;
        SDL_GetRendererOutputSize(renderer_, &pw, &ph);
        const auto t0 = Clock::now();
        layout_ = screen_.Draw(w, canvas_, pw, ph);
        const double drawMs = Seconds(Clock::now() - t0) * 1000;
        // A running average that gives the new value a tenth of the weight: 10 ms followed by 20
        // ms reads 11 ms. The first measurement is taken as it is, so the figure does not creep up
        // from 0.
        drawMs_ = drawMs_ <= 0 ? drawMs : drawMs_ * 0.9 + drawMs * 0.1;
        if (platform::SimulatedPhone* phone = platform::FindSimulatedPhone(w);
            phone && phone->rewardedPlaying())
            Video();
        if (o_.stats) Stats();
        if (help_) Help();
        // The texture has a fixed size, so a resized window needs a new one. It is also tried
        // again here if an earlier creation failed.
        if (!texture_ || textureW_ != pw || textureH_ != ph) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ =
                SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, pw, ph);
            textureW_ = pw;
            textureH_ = ph;
        }
        const auto t1 = Clock::now();
        if (texture_) {
            // The pitch is four bytes per pixel, so canvas_ must hold ph rows of pw pixels by now.
            SDL_UpdateTexture(texture_, nullptr, canvas_.pixels(), pw * 4);
            SDL_RenderClear(renderer_);
            SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
            // Must come before SDL_RenderPresent, after which the contents of the back buffer are
            // no longer defined.
            if (shotWanted_) Screenshot(w, pw, ph);
            SDL_RenderPresent(renderer_);
        }
        // Cleared even if nothing could be drawn or saved; otherwise AfterFrame would draw in
        // every pass for a shot that keeps failing.
        shotWanted_ = false;
        const auto now = Clock::now();
        const double showMs = Seconds(now - t1) * 1000;
        showMs_ = showMs_ <= 0 ? showMs : showMs_ * 0.9 + showMs * 0.1;
        ++framesDrawn_;
        // Averages over at least a second: 45 pictures in 1.5 s read as 30 fps. Until the first
        // second has passed the figure stays 0.
        if (Seconds(now - fpsSince_) >= 1) {
            fps_ = framesDrawn_ / Seconds(now - fpsSince_);
            framesDrawn_ = 0;
            fpsSince_ = now;
        }
    }

    // The phone's rewarded video covers the game while it plays (it is simulated: a notice).
    void Video() {
        const float x0 = static_cast<float>(layout_.left), y0 = static_cast<float>(layout_.top);
        const float x1 = x0 + layout_.width, y1 = y0 + layout_.height;
        // Covers the phone's rectangle only, not the margins around it; an alpha of 200 out of 255
        // leaves the game faintly visible.
        canvas_.FillRect(x0, y0, x1, y1, Rgba::Hex(0x000000, 200));
        const int px = std::max(10, static_cast<int>(48 * layout_.scale));
        screen_.text().DrawCentered(canvas_, "激励视频播放中", (x0 + x1) / 2, (y0 + y1) / 2 - px, px,
                                    Rgba::Hex(0xffffff));
        screen_.text().DrawCentered(canvas_, "a rewarded video plays (simulated)", (x0 + x1) / 2,
                                    (y0 + y1) / 2 + px, px * 2 / 3, Rgba::Hex(0xb9aa98));
    }

    void Stats() {
        char line[128];
        std::snprintf(line, sizeof line, "draw %.1f ms + show %.1f ms · %.0f fps · x%s%s", drawMs_, showMs_,
                      fps_, Number(speed_).c_str(), paused_ ? " · paused" : "");
        // Text shrinks with the picture but not below 10 pixels: at scale 0.25, 28 would become 7
        // and is raised to 10. The box is then sized from the measured text.
        const int px = std::max(10, static_cast<int>(28 * layout_.scale));
        const float x0 = layout_.left + px * 0.4f, y0 = layout_.top + px * 0.4f;
        const float w = screen_.text().Measure(line, px) + px * 0.8f;
        canvas_.FillRoundRect(x0, y0, x0 + w, y0 + px * 1.5f, px * 0.4f, Rgba::Hex(0x000000, 170));
        screen_.text().Draw(canvas_, line, x0 + px * 0.4f, y0 + px * 1.08f, px, Rgba::Hex(0xffffff));
    }

    // The keys in a box over the middle of the screen, legible down to a small window.
    void Help() {
        const int px = std::max(13, static_cast<int>(40 * layout_.scale));
        const float pad = px * 0.8f, lineH = px * 1.55f;
        float keyW = 0, whatW = 0;
        // Measures both columns first, so the descriptions can start at one common x behind the
        // widest key and the box can be sized before anything is drawn.
        for (const auto& [key, what] : kKeys) {
            keyW = std::max(keyW, screen_.text().Measure(key, px));
            whatW = std::max(whatW, screen_.text().Measure(what, px));
        }
        const float titleH = lineH * 1.3f;
        // Four pads cover the two outer edges and the gap between the columns with some room to
        // spare. The width is capped to stay 4 pixels inside the phone's picture on either side.
        const float w = std::min(static_cast<float>(layout_.width) - 8, keyW + whatW + pad * 4);
        const float h = titleH + lineH * static_cast<float>(std::size(kKeys)) + pad * 2;
        const float x0 = layout_.left + (layout_.width - w) / 2, y0 = layout_.top + (layout_.height - h) / 2;
        // The shadow: the same box shifted right and down, drawn first so that the real box covers
        // all but its edge.
        canvas_.FillRoundRect(x0 + px * 0.2f, y0 + px * 0.3f, x0 + w + px * 0.2f, y0 + h + px * 0.3f,
                              px * 0.6f, Rgba::Hex(0x000000, 120));
        canvas_.FillRoundRect(x0, y0, x0 + w, y0 + h, px * 0.6f, Rgba::Hex(kHelpBackground, 240));
        screen_.text().DrawCentered(canvas_, "Keys", x0 + w / 2, y0 + pad + px, px * 6 / 5,
                                    Rgba::Hex(0xffd27a));
        // The text is placed by its baseline, so one text height is added to the top of the first
        // row.
        float y = y0 + pad + titleH + px;
        for (const auto& [key, what] : kKeys) {
            screen_.text().Draw(canvas_, key, x0 + pad, y, px, Rgba::Hex(0xffd27a));
            screen_.text().Draw(canvas_, what, x0 + pad * 2 + keyW, y, px, Rgba::Hex(0xffffff));
            y += lineH;
        }
    }

    // What the window shows, read back from it, and the snapshot renderer's picture of the same
    // frame beside it.
    void Screenshot(engine::World& w, int pw, int ph) {
        // Reads from the renderer and not from canvas_, so the file shows what SDL really drew. If
        // reading fails, no number is used up and nothing is recorded.
        std::vector<uint8_t> rgba(static_cast<size_t>(pw) * ph * 4);
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), pw * 4) != 0) {
            Say(std::string("screenshot failed: ") + SDL_GetError());
            return;
        }
        auto tex = engine::Texture2D::Create(pw, ph, "screenshot");
        std::vector<engine::Color32> rows(static_cast<size_t>(pw) * ph);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * pw + x) * 4];
                // SDL delivers the top row first while the texture's rows start at the bottom, so
                // row y goes to ph - 1 - y. Alpha is set to 255 to make the image opaque.
                rows[static_cast<size_t>(ph - 1 - y) * pw + x] = engine::Color32(p[0], p[1], p[2], 255);
            }
        tex->SetPixels32(rows);
        std::error_code ec;
        // A failure here is not reported on its own; it shows when the file below cannot be
        // written.
        fs::create_directories(o_.screenshotDir, ec);
        char name[64];
        // Counts attempts from here on, so a shot whose file could not be written still uses up
        // its number and the next one gets a new name.
        ++shots_;
        std::snprintf(name, sizeof name, "view_%04d.png", shots_);
        const std::string file = (fs::path(o_.screenshotDir) / name).string();
        const std::vector<uint8_t> png = tex->EncodeToPNG();
        if (png.empty() || !engine::WriteFileAtomic(file, std::string(png.begin(), png.end()))) {
            Say("cannot write the screenshot " + file);
            return;
        }
        nlohmann::ordered_json shot;
        shot["file"] = file;
        shot["frame"] = w.time().frameCount;
        shot["game_seconds"] = session_.PlayedSeconds();
        // Without known map bounds there is nothing to line the snapshot up with, so the entry
        // then has neither a snapshot nor a map rectangle.
        if (layout_.bounds.ok) {
            std::snprintf(name, sizeof name, "view_%04d_snapshot.png", shots_);
            const std::string snap = (fs::path(o_.screenshotDir) / name).string();
            RenderOptions ro;
            // The same map width as in the window gives both images the same scale. Together with
            // "map" and "snapshot_map_top" a reader can lay one map over the other.
            ro.width = layout_.mapWidth;
            std::string error;
            if (WriteRestaurantPng(w, ro, snap, &error)) {
                shot["snapshot"] = snap;
                shot["snapshot_map_top"] = SnapshotHeaderHeight(layout_.bounds, layout_.mapWidth);
            } else {
                Say("cannot write the snapshot " + snap + ": " + error);
            }
            shot["map"] = {{"left", layout_.mapLeft},
                           {"top", layout_.mapTop},
                           {"width", layout_.mapWidth},
                           {"height", layout_.mapHeight}};
        }
        shotsJson_.push_back(shot);
        Say("screenshot " + file);
        // Written at once, so that a program waiting for the screenshot finds it listed without
        // waiting for the next periodic write.
        WriteState(w);
    }

    // --- the state file ---

    nlohmann::ordered_json WindowRect(engine::World& w, const engine::Rect& r) const {
        // The way back from ToScreen: a screen rectangle becomes window points, the unit of mouse
        // positions, so a click at cx, cy lands in its middle. As y turns over, the upper edge r.y
        // + r.height gives the smaller window y.
        const float k = 1 / PixelRatio();
        const float x0 = layout_.PictureX(r.x) * k, x1 = layout_.PictureX(r.x + r.width) * k;
        const float y0 = layout_.PictureY(r.y + r.height, w.screenHeight()) * k;
        const float y1 = layout_.PictureY(r.y, w.screenHeight()) * k;
        return {{"x", x0},
                {"y", y0},
                {"width", x1 - x0},
                {"height", y1 - y0},
                {"cx", (x0 + x1) / 2},
                {"cy", (y0 + y1) / 2}};
    }

    void WriteState(engine::World& w) {
        // Set before the early return, so that without a state file the interval still passes and
        // AfterFrame does not call this in each pass.
        lastState_ = Clock::now();
        if (o_.stateFile.empty()) return;
        engine::World::Scope scope(w);
        nlohmann::ordered_json s;
        // Can be null when the scene has no map; "playing" is then false and "piles" stays empty.
        GameMapManager* map = GameMapManager::Instance();
        s["frame"] = w.time().frameCount;
        s["game_seconds"] = session_.PlayedSeconds();
        s["playing"] = map && map->mainStatus == GameMapStatus::Play;
        s["paused"] = paused_;
        s["speed"] = speed_;
        s["piles_collected"] = session_.stats().pilesCollected;
        platform::SimulatedPhone* phone = platform::FindSimulatedPhone(w);
        s["video_playing"] = phone && phone->rewardedPlaying();
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        s["window"] = {{"width", ww}, {"height", wh}};
        s["screen"] =
            WindowRect(w, {0, 0, static_cast<float>(w.screenWidth()), static_cast<float>(w.screenHeight())});
        nlohmann::ordered_json piles = nlohmann::ordered_json::array();
        // Before the first picture layout_ has no width and positions would mean nothing, so the
        // lists below stay empty until then.
        if (map && map->mgr_table && layout_.width > 0)
            for (auto& ref : map->mgr_table->table_controllers) {
                TableController* t = ref.get();
                if (!t || !t->gameObject()->activeInHierarchy()) continue;
                // A table has one money button per side with its own order list. A side is left
                // out when its button is missing, inactive or has no place on the screen.
                const std::pair<engine::Button*, size_t> sides[] = {
                    {t->btn_money_left.get(), t->list_order_left.size()},
                    {t->btn_money_right.get(), t->list_order_right.size()}};
                for (auto [btn, orders] : sides) {
                    engine::Rect r;
                    if (!btn || !btn->gameObject()->activeInHierarchy() ||
                        !engine::ScreenRect(w, btn->gameObject(), &r))
                        continue;
                    nlohmann::ordered_json p = WindowRect(w, r);
                    p["path"] = engine::ObjectPath(btn->gameObject());
                    p["orders"] = orders;
                    piles.push_back(p);
                }
            }
        s["piles"] = piles;
        s["help"] = help_;
        s["sound"] = {{"device", sound_.open()}, {"muted", sound_.muted()}, {"started", sound_.started()}};
        s["drags"] = drags_;
        s["wheel_scrolls"] = wheels_;
        // Every button and scroll view the person can reach now, where the window shows it.
        nlohmann::ordered_json buttons = nlohmann::ordered_json::array(),
                               views = nlohmann::ordered_json::array();
        if (layout_.width > 0) {
            for (engine::Button* b : w.FindObjectsOfType<engine::Button>()) {
                engine::Rect r;
                if (!b->IsClickable() || !engine::ScreenRect(w, b->gameObject(), &r)) continue;
                // Drops buttons lying wholly outside the screen. One that is partly visible stays,
                // with its full rectangle, so its centre can be off the screen.
                if (r.x > w.screenWidth() || r.y > w.screenHeight() || r.x + r.width < 0 ||
                    r.y + r.height < 0)
                    continue;
                nlohmann::ordered_json j = WindowRect(w, r);
                j["path"] = engine::ObjectPath(b->gameObject());
                buttons.push_back(j);
            }
            for (engine::ScrollRect* v : w.FindObjectsOfType<engine::ScrollRect>()) {
                engine::Rect r;
                // Where it shows its rows: its viewport (the view itself when it has none).
                const engine::RectTransform* port = v->viewport.get();
                if (!v->isActiveAndEnabled() ||
                    !engine::ScreenRect(w, port ? port->gameObject() : v->gameObject(), &r))
                    continue;
                nlohmann::ordered_json j = WindowRect(w, r);
                j["path"] = engine::ObjectPath(v->gameObject());
                const engine::RectTransform* c = v->content.get();
                // The content's position moves as the list scrolls, so comparing two states shows
                // whether a drag or the wheel had an effect.
                j["content_x"] = c ? c->anchoredPosition().x : 0;
                j["content_y"] = c ? c->anchoredPosition().y : 0;
                // Counts only the active direct children of the content; rows that are switched
                // off are not shown.
                int rows = 0;
                if (c)
                    for (const engine::Transform* row : c->transform()->children())
                        rows += row->gameObject()->activeSelf() ? 1 : 0;
                j["rows"] = rows;
                views.push_back(j);
            }
        }
        s["buttons"] = buttons;
        s["scroll_views"] = views;
        nlohmann::ordered_json taps = nlohmann::ordered_json::array();
        // Null until the first AfterFrame has run, in which case the list is empty.
        if (taps_)
            for (auto& t : taps_->taps())
                taps.push_back({{"x", t.position.x},
                                {"y", t.position.y},
                                {"path", t.path},
                                {"delivered", t.delivered},
                                {"frame", t.frame}});
        s["taps"] = taps;
        s["screenshots"] = shotsJson_.is_null() ? nlohmann::ordered_json::array() : shotsJson_;
        std::error_code ec;
        const fs::path parent = fs::path(o_.stateFile).parent_path();
        // A bare file name has an empty parent path, and there is no directory to create for it.
        if (!parent.empty()) fs::create_directories(parent, ec);
        // The document is built anew on each call and replaces the previous one; nothing is
        // appended.
        engine::WriteFileAtomic(o_.stateFile, s.dump(2) + "\n");
    }

    // Held by reference, so the options and the session must outlive the viewer.
    const ViewOptions& o_;
    Session& session_;
    double speed_;
    bool paused_ = false;
    // True while the game holds a press sent straight to it, as opposed to one held back in
    // touch_.
    bool pressed_ = false;
    // The touch of the mouse button held now: where it began, the scroll view under it.
    struct Touch {
        bool active = false;
        bool waiting = false;  // the press is held back until it is a drag or a tap
        bool dragging = false;
        engine::Vector2 start, last;
        // Not a plain pointer, because the game can destroy the list while the button is still
        // held; the handlers ask again before each use.
        engine::Ref<engine::ScrollRect> view;
    };
    Touch touch_;
    // Drags begun and wheel turns handed to a list. They are only reported in the state file.
    int drags_ = 0, wheels_ = 0;
    bool help_ = false;
    WindowSound sound_;
    bool shotWanted_ = false;
    int shots_ = 0;
    // Set once SDL's video part has started, so the destructor does not quit an SDL that was not
    // opened here.
    bool sdl_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureW_ = 0, textureH_ = 0;
    ScreenRenderer screen_;
    // Starts as a single pixel; Draw hands it to the screen renderer with the current output size.
    Canvas canvas_{1, 1, Rgba{}};
    // Belongs to the latest picture, so a click is matched to what the person saw and not to a
    // frame not yet drawn.
    ScreenLayout layout_;
    engine::TapInput* taps_ = nullptr;
    // due_ is when the next game frame may run and nextDraw_ when the next picture may. lastDraw_
    // limits how long frames that are behind can hold a picture back, and lastState_ spaces the
    // state writes.
    Clock::time_point due_, nextDraw_, lastDraw_, lastState_, fpsSince_ = Clock::now();
    double drawMs_ = 0, showMs_ = 0, fps_ = 0;
    int framesDrawn_ = 0;
    // Grows by one entry per saved screenshot and is written out whole in each state file.
    nlohmann::ordered_json shotsJson_ = nlohmann::ordered_json::array();
};

}  // namespace

// Returns 1 if the window cannot be opened, in which case the session is not run; otherwise the
// session's own status. The viewer is declared after the session, so it is destroyed first, while
// the session it refers to still exists.
int RunView(const ViewOptions& options) {
    Session session(options.play);
    Viewer viewer(options, session);
    std::string error;
    if (!viewer.Open(&error)) {
        std::fprintf(stderr, "sizzlewick view: %s\n", error.c_str());
        return 1;
    }
    session.SetObserver(&viewer);
    // Blocks for the whole game and calls back into the viewer, so window, input and game share
    // this one thread.
    const int status = session.Run();
    viewer.Close(session.world());
    // A failed run prints its reason and no report table.
    if (status != 0) {
        std::fprintf(stderr, "sizzlewick view: %s\n", session.failure().c_str());
        return status;
    }
    std::fputs(ReportTable(session.report()).c_str(), stdout);
    if (!options.play.reportFile.empty())
        std::printf("  %-22s %s\n", "report", options.play.reportFile.c_str());
    return 0;
}

}  // namespace sizzle::player
