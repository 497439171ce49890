// The window of `sizzlewick view` and the taps it sends: the engine's hit test on a small scene
// (canvas order, rays that pass or are blocked, world objects through the camera, press and
// release), and the real program under Xvfb as a person uses it: xdotool presses `s` and clicks a
// money pile where the window shows it, the click goes X11 → SDL → the World's pointer input → the
// hit test → the pile's button, the game collects it, and the screenshot read back from the
// window shows the map as the snapshot renderer draws the same frame.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apps/pack/art.h"
#include "apps/sizzlewick/render.h"
#include "apps/sizzlewick/render_placeholder.h"
#include "apps/sizzlewick/view.h"
#include "engine/files.h"
#include "engine/hit_test.h"
#include "engine/sprite.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "tests/support/test_world.h"

extern char** environ;

namespace sizzle::player {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using engine::GameObject;
using engine::Vector2;

// ------------------------------------------------------------------ the hit test

// A 1080 × 1920 screen: the main canvas (order 0) with a button, a dialog canvas (order 10) over
// it, and a world object shown by a camera at 100 pixels per unit.
struct TapScene {
    engine::World w;
    engine::World::Scope scope{w};
    GameObject* main = Canvas("Main", 0);
    GameObject* dialog = Canvas("Dialog", 10);
    engine::Button* below = Button(main, "Below", {0, 0}, {200, 200});
    engine::Button* above = Button(dialog, "Above", {0, 0}, {100, 100});
    GameObject* world = GameObject::Create("Pile");
    int belowClicks = 0, aboveClicks = 0, worldClicks = 0;

    TapScene() {
        below->onClick.AddListener([this] { ++belowClicks; });
        above->onClick.AddListener([this] { ++aboveClicks; });
        world->transform()->localPosition({3, 2, 0});  // screen (840, 1160) with the camera below
        world->AddComponent<engine::Image>();
        world->AddComponent<engine::Button>()->onClick.AddListener([this] { ++worldClicks; });
        w.Get<engine::WorldCamera>() = {{0, 0}, 100};
    }
    static GameObject* Canvas(const char* name, int order) {
        GameObject* go = GameObject::Create(name, nullptr, true);
        go->rectTransform()->sizeDelta({1080, 1920});
        auto* c = go->AddComponent<engine::Canvas>();
        c->sortingOrder = order;
        return go;
    }
    static engine::Button* Button(GameObject* parent, const char* name, Vector2 at, Vector2 size) {
        GameObject* go = GameObject::Create(name, parent->transform(), true);
        go->rectTransform()->anchoredPosition(at);
        go->rectTransform()->sizeDelta(size);
        go->AddComponent<engine::Image>();
        return go->AddComponent<engine::Button>();
    }
    // Screen point of a canvas point (the canvases are centred on the world's origin).
    static Vector2 Screen(float x, float y) { return {540 + x, 960 + y}; }
    void Tap(Vector2 down, Vector2 up) {
        w.PointerDown(down);
        w.PointerUp(up);
        for (int i = 0; i < 3; ++i) w.Step(1 / 60.0f);
    }
};

TEST(HitTest, TheTopmostGraphicTakesTheTouch) {
    struct Case {
        const char* what;
        std::function<void(TapScene&)> change;
        Vector2 at;
        const char* expected;  // object name, "" = nothing
    };
    const Case cases[] = {
        {"the higher canvas first", {}, TapScene::Screen(10, 10), "Above"},
        {"beside the upper button, the lower one", {}, TapScene::Screen(80, 80), "Below"},
        {"a graphic that takes no rays lets them through",
         [](TapScene& s) { s.above->GetComponent<engine::Image>()->raycastTarget = false; },
         TapScene::Screen(10, 10), "Below"},
        {"a group that does not block rays lets them through",
         [](TapScene& s) { s.dialog->AddComponent<engine::CanvasGroup>()->blocksRaycasts = false; },
         TapScene::Screen(10, 10), "Below"},
        {"an inactive object is not there", [](TapScene& s) { s.above->gameObject()->SetActive(false); },
         TapScene::Screen(10, 10), "Below"},
        {"a panel moved beside the screen is not there",
         [](TapScene& s) {
             s.above->gameObject()->rectTransform()->anchoredPosition({1080 + 1000, 0});
         },
         TapScene::Screen(10, 10), "Below"},
        {"a higher sorting order on the main canvas lifts it",
         [](TapScene& s) { s.main->GetComponent<engine::Canvas>()->sortingOrder = 20; },
         TapScene::Screen(10, 10), "Below"},
        {"a child's picture belongs to the topmost",
         [](TapScene& s) {
             GameObject* icon = GameObject::Create("Icon", s.above->transform(), true);
             icon->rectTransform()->sizeDelta({20, 20});
             icon->AddComponent<engine::Image>();
         },
         TapScene::Screen(5, 5), "Icon"},
        {"a world object through the camera", {}, {840, 1160}, "Pile"},
        {"a canvas covers the world",
         [](TapScene& s) {
             s.below->gameObject()->rectTransform()->anchoredPosition({300, 200});
         },
         {840, 1160},
         "Below"},
        {"nothing at an empty place", {}, {100, 100}, ""},
    };
    for (const Case& c : cases) {
        TapScene s;
        if (c.change) c.change(s);
        GameObject* hit = engine::HitTest(s.w, c.at);
        EXPECT_EQ(hit ? hit->name() : "", c.expected) << c.what;
    }
}

TEST(HitTest, ScreenRectsFollowTheCanvasAndTheCamera) {
    TapScene s;
    engine::Rect r;
    ASSERT_TRUE(engine::ScreenRect(s.w, s.above->gameObject(), &r));
    EXPECT_FLOAT_EQ(r.x, 490);
    EXPECT_FLOAT_EQ(r.y, 910);
    EXPECT_FLOAT_EQ(r.width, 100);
    ASSERT_TRUE(engine::ScreenRect(s.w, s.world, &r));  // 1 × 1 unit without a sprite
    EXPECT_FLOAT_EQ(r.x, 790);
    EXPECT_FLOAT_EQ(r.y, 1110);
    EXPECT_FLOAT_EQ(r.width, 100);
    EXPECT_FALSE(engine::ScreenRect(s.w, s.main, &r));  // nothing to touch on it
}

TEST(TapInput, APressAndAReleaseOverTheSameButtonClickIt) {
    TapScene s;
    auto* taps = GameObject::Create("Taps")->AddComponent<engine::TapInput>();
    s.w.Step(1 / 60.0f);
    s.Tap(TapScene::Screen(10, 10), TapScene::Screen(20, 20));  // both on Above
    EXPECT_EQ(s.aboveClicks, 1);
    s.Tap(TapScene::Screen(10, 10), TapScene::Screen(80, 80));  // slid off onto Below
    s.Tap({100, 100}, {100, 100});                              // on nothing
    s.Tap({840, 1160}, {840, 1160});                            // the world object
    // A child picture of a button passes the click to the button.
    GameObject* icon = GameObject::Create("Icon", s.above->transform(), true);
    icon->rectTransform()->sizeDelta({20, 20});
    icon->AddComponent<engine::Image>();
    s.Tap(TapScene::Screen(0, 0), TapScene::Screen(0, 0));
    EXPECT_EQ(s.aboveClicks, 2);
    EXPECT_EQ(s.belowClicks, 0);
    EXPECT_EQ(s.worldClicks, 1);
    ASSERT_EQ(taps->taps().size(), 5u);
    EXPECT_TRUE(taps->taps()[0].delivered);
    EXPECT_FALSE(taps->taps()[1].delivered);
    EXPECT_EQ(taps->taps()[2].path, "");
    EXPECT_EQ(taps->taps()[3].path, "Pile");
    EXPECT_EQ(taps->taps()[4].path, "Dialog/Above");
    // The clicks go the game's way: the World's click log has them.
    EXPECT_EQ(s.w.Get<engine::ClickLog>().Count("Dialog/Above"), 2u);
}

// ------------------------------------------------------------------ placeholder art a person reads

double Luminance(Rgba c) {
    auto lin = [](uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
double Contrast(Rgba a, Rgba b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(WindowArt, OnlyThePackToolsPicturesAreRedrawnAndEachGetsItsRole) {
    auto sprite = [](std::shared_ptr<engine::Texture2D> t, const std::string& name) {
        return engine::Sprite::Create(t, engine::Rect{0, 0, 96, 96}, {0.5f, 0.5f}, 100, name);
    };
    EXPECT_TRUE(IsPlaceholder(*sprite(pack::PlaceholderSprite("btn_close"), "btn_close")));
    EXPECT_TRUE(IsPlaceholder(*sprite(pack::PlaceholderSprite("btn_close"), "common/btn_close")));
    EXPECT_FALSE(IsPlaceholder(*sprite(pack::PlaceholderSprite("btn_help"), "btn_close")))
        << "another name's";
    auto art = engine::Texture2D::Create(96, 96, "art");
    EXPECT_FALSE(IsPlaceholder(*sprite(art, "btn_close"))) << "real art is drawn as it is";

    struct Case {
        const char* name;
        bool clickable;
        float w, h;
        ArtRole role;
    };
    for (const Case& c : {Case{"common/btn_close", true, 60, 60, ArtRole::Button},
                          Case{"invite_dialog_bg", true, 800, 600, ArtRole::Button},
                          Case{"common/mask", false, 1080, 1920, ArtRole::Mask},
                          Case{"invite_dialog_bg", false, 800, 600, ArtRole::Panel},
                          Case{"invite_tips_bar", false, 600, 40, ArtRole::Panel},
                          Case{"order_paper", false, 500, 80, ArtRole::Panel},
                          Case{"main_icon_chips", false, 60, 60, ArtRole::Icon}})
        EXPECT_EQ(RoleOf(c.name, c.clickable, c.w, c.h), c.role) << c.name;
    for (auto [name, label] :
         std::vector<std::pair<const char*, const char*>>{{"common/btn_close", "×"},
                                                          {"invite_btn_back", "<"},
                                                          {"invite_btn_help", "?"},
                                                          {"main_icon_chips", "筹"},
                                                          {"main_icon_money", "¥"},
                                                          {"main_icon_gold", "元"},
                                                          {"main_btn_auto_server", "auto server"},
                                                          {"prop_table_1", "table 1"}})
        EXPECT_EQ(PlaceholderLabel(name), label) << name;
}

// A button of the full-size screen and of the half-size window: its label at least 10 pixels tall
// and at 3:1 contrast with the face or better; an icon's sign likewise.
TEST(WindowArt, LabelsStayLegibleAtFullAndHalfSize) {
    TextRenderer text(FontFile());
    ASSERT_TRUE(text.ok()) << text.error();
    for (float scale : {1.0f, 0.5f}) {
        for (auto [role, name, label, w, h] :
             {std::tuple{ArtRole::Button, "main_btn_ad_customer", "招揽顾客", 260.0f, 110.0f},
              std::tuple{ArtRole::Button, "common/btn_close", "×", 70.0f, 70.0f},
              std::tuple{ArtRole::Icon, "main_icon_chips", "筹", 70.0f, 70.0f}}) {
            SCOPED_TRACE(std::string(name) + " at scale " + std::to_string(scale));
            Canvas c(400, 200, Rgba::Hex(0x2b2420));
            const float x0 = 20, y0 = 20, x1 = x0 + w * scale, y1 = y0 + h * scale;
            DrawPlaceholder(c, text, name, role, label, x0, y0, x1, y1, scale, 1);
            // The face: the most common colour inside the box; the ink: the pixels furthest from it.
            std::map<uint32_t, int> counts;
            auto at = [&](int x, int y) { return c.pixels()[y * c.width() + x]; };
            auto key = [](Rgba p) { return static_cast<uint32_t>(p.r) << 16 | p.g << 8 | p.b; };
            for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y)
                for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) ++counts[key(at(x, y))];
            uint32_t face = 0;
            int most = 0;
            for (auto [k, n] : counts)
                if (n > most) {
                    most = n;
                    face = k;
                }
            const Rgba faceColour = Rgba::Hex(face);
            double best = 1;
            Rgba ink;
            for (auto [k, n] : counts)
                if (const double ratio = Contrast(Rgba::Hex(k), faceColour); ratio > best) {
                    best = ratio;
                    ink = Rgba::Hex(k);
                }
            EXPECT_GE(best, 3.0) << "the label does not stand out from the face";
            int top = 1 << 20, bottom = -1;
            for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y)
                for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x)
                    if (Contrast(at(x, y), faceColour) >= 2.5 && Contrast(at(x, y), ink) < 1.5) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            EXPECT_GE(bottom - top + 1, 10) << "the label is too small to read";
        }
    }
}

// ------------------------------------------------------------------ the command line

TEST(ViewArgs, PlaysFlagsWithTheWindowsDefaultsAndWrongOnesRefused) {
    ViewOptions o;
    std::string error;
    ASSERT_TRUE(
        ParseViewArgs({"--embedded-server", "--seed", "7", "--window", "540x960", "--stats"}, &o, &error))
        << error;
    EXPECT_TRUE(o.play.embeddedServer);
    EXPECT_EQ(o.play.seed, 7u);
    EXPECT_EQ(o.play.speed, 1);
    EXPECT_TRUE(std::isinf(o.play.minutes));
    EXPECT_EQ(o.play.dataDir, "out/view/data");
    EXPECT_EQ(o.windowWidth, 540);
    EXPECT_TRUE(o.stats);
    EXPECT_FALSE(o.autoplay);
    ViewOptions a;
    ASSERT_TRUE(ParseViewArgs({"--actions", "orders", "--minutes", "2", "--speed", "8"}, &a, &error))
        << error;
    EXPECT_TRUE(a.autoplay);  // --actions says what the autoplay taps
    EXPECT_EQ(a.play.minutes, 2);
    EXPECT_EQ(a.play.speed, 8);

    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{{"--window"},
                                                                                     {"--window", "540"},
                                                                                     {"--window", "540x"},
                                                                                     {"--window", "10x10"},
                                                                                     {"--window", "540x960x"},
                                                                                     {"--speed", "max"},
                                                                                     {"--speed", "-1"},
                                                                                     {"--bogus"},
                                                                                     {"--state"}}) {
        ViewOptions b;
        std::string why;
        EXPECT_FALSE(ParseViewArgs(bad, &b, &why)) << bad[0];
        EXPECT_FALSE(why.empty()) << bad[0];
    }
}

// ------------------------------------------------------------------ the window under Xvfb

std::string Which(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t colon = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        const std::string file = (dir.empty() ? "." : dir) + "/" + program;
        if (::access(file.c_str(), X_OK) == 0) return file;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return "";
}

// A child process with its output in files; killed (and reaped) when dropped.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> a, e;
        for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        // The environment with `env` in place of what it names (getenv takes the first match).
        for (char** p = environ; *p; ++p) {
            const std::string_view entry = *p;
            bool replaced = false;
            for (auto& v : env)
                replaced = replaced || entry.substr(0, entry.find('=')) == v.substr(0, v.find('='));
            if (!replaced) e.push_back(*p);
        }
        for (auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        if (posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Child() {
        if (pid_ > 0 && !done_) {
            ::kill(pid_, SIGTERM);
            if (Wait(5) < -1) {
                ::kill(pid_, SIGKILL);
                Wait(5);
            }
        }
    }
    bool ok() const { return pid_ > 0; }
    // The exit status, -1 when it died of a signal, -2 when it is still running after `seconds`.
    int Wait(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done_) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                done_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > end) return -2;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    bool done_ = false;
    int status_ = -1;
};

// An X server of its own: Xvfb picks a free display and tells its number on a pipe.
class XServer {
public:
    explicit XServer(const std::string& xvfb) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {xvfb, "-displayfd",  fd,          "-screen",
                                         "0",  "800x1100x24", "-nolisten", "tcp"};
        std::vector<char*> a;
        for (auto& s : args) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        if (posix_spawn(&pid_, xvfb.c_str(), &fa, nullptr, a.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        std::string number;
        while (pid_ > 0 && ::poll(&p, 1, 20000) > 0) {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~XServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct Picture {
    int w = 0, h = 0;
    std::vector<engine::Color32> px;  // row 0 at the top
    engine::Color32 At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

bool LoadPng(const std::string& file, Picture* out) {
    auto bytes = engine::ReadFile(file);
    engine::Texture2D tex(1, 1);
    if (!bytes || !tex.LoadImage(*bytes)) return false;
    out->w = tex.width();
    out->h = tex.height();
    out->px.resize(static_cast<size_t>(out->w) * out->h);
    for (int y = 0; y < out->h; ++y)
        for (int x = 0; x < out->w; ++x)
            out->px[static_cast<size_t>(y) * out->w + x] = tex.GetPixel32(x, out->h - 1 - y);
    return true;
}

// The sanitizer options for the window's process with the leak check off: the libraries behind
// the window (SDL's desktop-bus connection, the GL driver it loads and unloads) keep a few
// allocations to the end that the checker reports without a usable stack. The game's own code is
// leak-checked by the headless play tests.
std::string WithoutLeakCheck() {
    const char* given = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (given && *given ? std::string(given) + ":" : "") +
           "detect_leaks=0";
}

class ViewWindow : public ::testing::Test {
protected:
    void SetUp() override {
        xvfb_ = Which("Xvfb");
        xdotool_ = Which("xdotool");
        if (xvfb_.empty()) GTEST_SKIP() << "Xvfb is not installed (./sizzle deps installs it)";
        ASSERT_FALSE(xdotool_.empty()) << "xdotool is not installed (./sizzle deps installs it)";
    }

    // The state file the window keeps, once it parses.
    Json State() const {
        auto text = engine::ReadFile(dir_.path() + "/state.json");
        if (!text) return Json();
        Json j = Json::parse(*text, nullptr, false);
        return j.is_discarded() ? Json() : j;
    }
    // Waits (real seconds) until `ok(state)` holds; the last state read.
    Json WaitFor(const std::function<bool(const Json&)>& ok, double seconds, Child& view) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        Json s;
        while (std::chrono::steady_clock::now() < end) {
            s = State();
            if (s.is_object() && ok(s)) return s;
            if (view.Wait(0) != -2) break;  // it ended
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return s;
    }
    // xdotool with its arguments (numbers and fixed words only); its output.
    std::string Xdo(const std::string& display, const std::string& args) {
        // Bounded: a window that never maps must not hold the test.
        const std::string cmd =
            "DISPLAY=" + display + " timeout 20 " + xdotool_ + " " + args + " 2>/dev/null";
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p)) out += buf;
            ::pclose(p);
        }
        return out;
    }

    std::string xvfb_, xdotool_;
    sizzle::testing::TempDir dir_;
};

TEST_F(ViewWindow, APersonClicksAPileAndTheScreenshotShowsTheSnapshotsScene) {
    XServer x(xvfb_);
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    const std::string d = dir_.path();
    Child view({std::string(SIZZLE_BINARY_DIR) + "/apps/sizzlewick/sizzlewick",
                "view",
                "--embedded-server",
                "--seed",
                "1",
                "--data-dir",
                d + "/device",
                "--window",
                "540x960",
                "--speed",
                "4",
                "--actions",
                "orders",
                "--state",
                d + "/state.json",
                "--screenshots",
                d + "/shots",
                "--report",
                d + "/report.json",
                "--progress",
                "none",
                "--root",
                SIZZLE_SOURCE_DIR},
               {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", WithoutLeakCheck()},
               d + "/view.out");
    ASSERT_TRUE(view.ok());
    auto log = [&] { return engine::ReadFile(d + "/view.out.err").value_or(""); };

    // The restaurant opens and a customer leaves a pile (the autoplay only places orders).
    Json s =
        WaitFor([](const Json& j) { return j.value("playing", false) && !j["piles"].empty(); }, 240, view);
    ASSERT_TRUE(s.is_object() && !s["piles"].empty()) << log();
    const std::string window = Xdo(x.display(), "search --name Sizzlewick");
    const long id = std::strtol(window.c_str(), nullptr, 10);
    ASSERT_GT(id, 0) << "no window named Sizzlewick";
    const std::string wid = std::to_string(id);
    Xdo(x.display(), "windowfocus --sync " + wid);

    // A screenshot: `s`.
    Xdo(x.display(), "key s");
    s = WaitFor([](const Json& j) { return !j["screenshots"].empty(); }, 30, view);
    ASSERT_FALSE(s["screenshots"].empty()) << log();
    const Json shot = s["screenshots"][0];
    Picture seen, snap;
    ASSERT_TRUE(LoadPng(shot["file"], &seen));
    ASSERT_TRUE(LoadPng(shot["snapshot"], &snap));
    EXPECT_EQ(seen.w, 540);
    EXPECT_EQ(seen.h, 960);
    // The middle of the map, where no panel of the main screen lies: the window's pixels against
    // the snapshot's of the same frame.
    const int left = shot["map"]["left"], top = shot["map"]["top"], width = shot["map"]["width"];
    const int snapTop = static_cast<int>(shot["snapshot_map_top"].get<double>());
    ASSERT_EQ(snap.w, width);
    const float k = width / 1080.0f;
    const int x0 = static_cast<int>(240 * k), x1 = static_cast<int>(840 * k);
    const int y0 = static_cast<int>(910 * k) - top, y1 = static_cast<int>(1410 * k) - top;
    ASSERT_GT(y0, 0);
    ASSERT_LT(y1 + snapTop, snap.h);
    int same = 0, total = 0;
    std::set<uint32_t> colours;
    for (int y = y0; y < y1; ++y)
        for (int xx = x0; xx < x1; ++xx) {
            const engine::Color32 a = seen.At(left + xx, top + y), b = snap.At(xx, snapTop + y);
            ++total;
            if (std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12) ++same;
            colours.insert((b.r << 16) | (b.g << 8) | b.b);
        }
    EXPECT_GE(same, total * 98 / 100) << same << " of " << total << " pixels alike";
    EXPECT_GT(colours.size(), 20u) << "the compared part shows no map";

    // A click on the first pile, where the window shows it.
    const Json pile = s["piles"][0];
    const std::string path = pile["path"];
    const int px = static_cast<int>(std::lround(pile["cx"].get<double>()));
    const int py = static_cast<int>(std::lround(pile["cy"].get<double>()));
    Xdo(x.display(),
        "mousemove --window " + wid + " " + std::to_string(px) + " " + std::to_string(py) + " click 1");
    s = WaitFor(
        [&](const Json& j) {
            bool tapped = false;
            for (auto& t : j["taps"]) tapped = tapped || (t["path"] == path && t["delivered"] == true);
            return tapped && j.value("piles_collected", 0) >= 1;
        },
        60, view);
    bool tapped = false;
    for (auto& t : s["taps"]) tapped = tapped || (t["path"] == path && t["delivered"] == true);
    EXPECT_TRUE(tapped) << "the click did not reach " << path << ": " << s["taps"].dump();
    EXPECT_GE(s.value("piles_collected", 0), 1);

    // Space stops the game's frames and starts them again; `+` and `-` double and halve the speed.
    Xdo(x.display(), "key space");
    s = WaitFor([](const Json& j) { return j.value("paused", false); }, 10, view);
    ASSERT_TRUE(s.value("paused", false)) << log();
    const int64_t frozen = s["frame"];
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(State()["frame"].get<int64_t>(), frozen);
    Xdo(x.display(), "key space key plus key plus key minus");
    // The four keys may be taken in different frames: the state is read once the last one is.
    s = WaitFor(
        [&](const Json& j) {
            return !j.value("paused", true) && j["frame"].get<int64_t>() > frozen &&
                   j.value("speed", 0.0) == 8.0;
        },
        10, view);
    EXPECT_GT(s["frame"].get<int64_t>(), frozen);
    EXPECT_EQ(s.value("speed", 0.0), 8.0);

    // `q` closes the window; the report says the pile was collected.
    Xdo(x.display(), "key q");
    ASSERT_EQ(view.Wait(60), 0) << log();
    auto report = engine::ReadFile(d + "/report.json");
    ASSERT_TRUE(report) << log();
    const Json r = Json::parse(*report);
    EXPECT_GE(r["piles_collected"].get<int>(), 1);
    EXPECT_GE(r["taps"].value("order", 0), 1);
}

// The button of the state file whose path ends with `suffix` (null when none is shown).
const Json* ButtonOf(const Json& state, const std::string& suffix) {
    if (!state.is_object() || !state.contains("buttons")) return nullptr;
    for (const Json& b : state["buttons"]) {
        const std::string path = b["path"];
        if (path.size() >= suffix.size() &&
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            return &b;
    }
    return nullptr;
}

const Json* ScrollViewOf(const Json& state, const std::string& part) {
    if (!state.is_object() || !state.contains("scroll_views")) return nullptr;
    for (const Json& v : state["scroll_views"])
        if (v["path"].get<std::string>().find(part) != std::string::npos) return &v;
    return nullptr;
}

// Pixels of the middle of `p` in the key help's yellow.
int YellowInMiddle(const Picture& p) {
    int n = 0;
    for (int y = p.h / 4; y < p.h * 3 / 4; ++y)
        for (int x = 0; x < p.w; ++x) {
            const engine::Color32 c = p.At(x, y);
            n += c.r > 220 && c.g > 180 && c.g < 230 && c.b > 90 && c.b < 150;
        }
    return n;
}

// A person opens the referral history (closing the invite tips at the start by their close button
// and the home's help by its own), drags the list and turns the wheel over it, opens the key help
// with `h` and turns the sound off with `m`. The history has 30 rows the test writes into the
// embedded server's store once the player has logged in.
TEST_F(ViewWindow, ADragAndTheWheelScrollTheReferralHistoryAndTheKeysShow) {
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the window draws a frame in about a second, and the list read back
    // after xdotool's drag has not moved (seen on every run); the same code runs in the other
    // builds, where this test holds.
    GTEST_SKIP() << "the window is too slow under AddressSanitizer for xdotool's drag";
#endif
    XServer x(xvfb_);
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    const std::string d = dir_.path();
    Child view(
        {std::string(SIZZLE_BINARY_DIR) + "/apps/sizzlewick/sizzlewick", "view", "--embedded-server",
         "--seed", "1", "--data-dir", d + "/device", "--window", "540x960", "--speed", "2", "--state",
         d + "/state.json", "--screenshots", d + "/shots", "--progress", "none", "--root", SIZZLE_SOURCE_DIR},
        {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", WithoutLeakCheck()},
        d + "/view.out");
    ASSERT_TRUE(view.ok());
    auto log = [&] { return engine::ReadFile(d + "/view.out.err").value_or(""); };
    Json s = WaitFor(
        [](const Json& j) {
            return j.value("playing", false) && ButtonOf(j, "InviteTipsPanel/Content/btn_close") != nullptr;
        },
        240, view);
    ASSERT_TRUE(ButtonOf(s, "InviteTipsPanel/Content/btn_close")) << "the invite tips have no close button\n"
                                                                  << log();

    // Thirty commission entries earned through adverts for the account that logged in.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((d + "/device/devserver/store/devserver.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    std::string insert = "BEGIN;";
    for (int i = 0; i < 30; ++i)
        insert +=
            "INSERT INTO cash_history (user_id, type, guest, amount_cents, day, created_at) SELECT id, 'ad', "
            "'friend" +
            std::to_string(i) + "', " + std::to_string(100 + i) +
            ", 0, '2026-01-05 01:" + (i < 10 ? "0" : "") + std::to_string(i) + ":00' FROM users;";
    insert += "COMMIT;";
    char* why = nullptr;
    EXPECT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, &why), SQLITE_OK) << (why ? why : "");
    sqlite3_free(why);
    sqlite3_close(db);

    const long id = std::strtol(Xdo(x.display(), "search --name Sizzlewick").c_str(), nullptr, 10);
    ASSERT_GT(id, 0) << "no window named Sizzlewick";
    const std::string wid = std::to_string(id);
    Xdo(x.display(), "windowfocus --sync " + wid);
    auto at = [](const Json& b, const char* key) {
        return std::to_string(std::lround(b[key].get<double>()));
    };
    // Clicks the button whose path ends with `press`, then waits until `next` is shown (and, for a
    // close button, until `press` has gone with its panel).
    // A panel that opens grows into place, so a click may land beside a button still moving: the
    // click is tried again where the button is then, up to three times, as a person would.
    auto step = [&](const std::string& press, const std::string& next, bool closes) {
        auto done = [&](const Json& j) { return ButtonOf(j, next) && !(closes && ButtonOf(j, press)); };
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Json now = State();
            const Json* b = ButtonOf(now, press);
            if (!b) return done(now);
            Xdo(x.display(),
                "mousemove --window " + wid + " " + at(*b, "cx") + " " + at(*b, "cy") + " click 1");
            if (done(WaitFor(done, 10, view))) return true;
        }
        return false;
    };
    ASSERT_TRUE(step("InviteTipsPanel/Content/btn_close", "TikoMainPanel/btn_invite", true))
        << "the close button did not close the tips\n"
        << log();
    ASSERT_TRUE(step("TikoMainPanel/btn_invite", "InviteHelpPanel/Content/btn_close", false)) << log();
    ASSERT_TRUE(step("InviteHelpPanel/Content/btn_close", "InviteNewPanel/Content/mid/btn_history", true))
        << log();
    ASSERT_TRUE(step("InviteNewPanel/Content/mid/btn_history", "InviteRHistoryPanel/Bg/top/btn_close", false))
        << log();
    s = WaitFor(
        [](const Json& j) {
            const Json* v = ScrollViewOf(j, "pay_view");
            return v && (*v)["rows"].get<int>() >= 30;
        },
        30, view);
    const Json* list = ScrollViewOf(s, "pay_view");
    ASSERT_TRUE(list && (*list)["rows"].get<int>() >= 30) << s.dump();
    const double top = (*list)["content_y"];
    const size_t taps = s["taps"].size();

    // A drag up by 150 window pixels (300 of the phone's) in small moves: the rows follow the mouse.
    const std::string cx = at(*list, "cx");
    const long cy = std::lround((*list)["cy"].get<double>());
    std::string drag =
        "mousemove --window " + wid + " " + cx + " " + std::to_string(cy + 75) + " mousedown 1";
    for (int k = 1; k <= 6; ++k)
        drag += " mousemove --window " + wid + " " + cx + " " + std::to_string(cy + 75 - 25 * k);
    Xdo(x.display(), drag + " mouseup 1");
    s = WaitFor(
        [&](const Json& j) {
            const Json* v = ScrollViewOf(j, "pay_view");
            return v && (*v)["content_y"].get<double>() > top + 200 && j.value("drags", 0) >= 1;
        },
        20, view);
    list = ScrollViewOf(s, "pay_view");
    ASSERT_TRUE(list) << s.dump();
    const double dragged = (*list)["content_y"];
    EXPECT_NEAR(dragged, top + 300, 20) << "the list moves with the mouse";
    EXPECT_EQ(s["taps"].size(), taps) << "a drag on a list taps nothing";

    // Three notches of the wheel down show rows further down.
    Xdo(x.display(), "click 5 click 5 click 5");
    s = WaitFor([&](const Json& j) { return j.value("wheel_scrolls", 0) >= 3; }, 20, view);
    list = ScrollViewOf(s, "pay_view");
    ASSERT_TRUE(list) << s.dump();
    EXPECT_GT((*list)["content_y"].get<double>(), dragged + 100) << "the wheel scrolls the list";

    // `h` shows the keys on the screen; `m` turns the sound off.
    Xdo(x.display(), "key s");
    s = WaitFor([](const Json& j) { return j["screenshots"].size() >= 1; }, 20, view);
    Xdo(x.display(), "key h key m key s");
    s = WaitFor([](const Json& j) { return j["screenshots"].size() >= 2 && j.value("help", false); }, 20,
                view);
    ASSERT_EQ(s["screenshots"].size(), 2u) << log();
    EXPECT_TRUE(s["sound"].value("muted", false));
    EXPECT_TRUE(s["sound"].value("device", false)) << "SDL's dummy audio driver opens";
    EXPECT_GE(s["sound"].value("started", 0), 1) << "the taps' sounds went to the device";
    Picture before, after;
    ASSERT_TRUE(LoadPng(s["screenshots"][0]["file"], &before));
    ASSERT_TRUE(LoadPng(s["screenshots"][1]["file"], &after));
    EXPECT_GT(YellowInMiddle(after), YellowInMiddle(before) + 200) << "the key help is not drawn";
    // The history's close button in the half-size window: a face and a sign on it that stands out
    // and is at least 10 pixels tall.
    const Json* close = ButtonOf(s, "InviteRHistoryPanel/Bg/top/btn_close");
    ASSERT_TRUE(close) << s.dump();
    const int bx0 = static_cast<int>((*close)["x"].get<double>()),
              by0 = static_cast<int>((*close)["y"].get<double>());
    const int bx1 = bx0 + static_cast<int>((*close)["width"].get<double>());
    const int by1 = by0 + static_cast<int>((*close)["height"].get<double>());
    ASSERT_TRUE(bx0 >= 0 && by0 >= 0 && bx1 <= before.w && by1 <= before.h);
    std::map<uint32_t, int> counts;
    for (int y = by0; y < by1; ++y)
        for (int xx = bx0; xx < bx1; ++xx) {
            const engine::Color32 p = before.At(xx, y);
            ++counts[static_cast<uint32_t>(p.r) << 16 | p.g << 8 | p.b];
        }
    uint32_t face = 0;
    int most = 0;
    for (auto [k, n] : counts)
        if (n > most) std::tie(most, face) = std::pair{n, k};
    int inkTop = by1, inkBottom = by0 - 1;
    for (int y = by0; y < by1; ++y)
        for (int xx = bx0; xx < bx1; ++xx) {
            const engine::Color32 p = before.At(xx, y);
            if (Contrast(Rgba{p.r, p.g, p.b, 255}, Rgba::Hex(face)) >= 3) {
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
        }
    EXPECT_GE(inkBottom - inkTop + 1, 10) << "no legible sign on the close button";

    Xdo(x.display(), "key q");
    EXPECT_EQ(view.Wait(60), 0) << log();
}

}  // namespace
}  // namespace sizzle::player
