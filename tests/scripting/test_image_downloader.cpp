// ImageDownloader against a loopback file server: one fetch per address, chained listeners, the
// disk cache keyed by the address's MD5, and what failures leave behind.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "base/game_tool.h"
#include "engine/files.h"
#include "engine/sprite.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "scripting/image_downloader.h"
#include "tests/support/test_world.h"

using namespace engine;
using sizzle::ImageDownloader;
using sizzle::testing::TempDir;
using sizzle::testing::TestWorld;
using sizzle::testing::TestWorldOptions;

namespace {

// Runs the picture loader end to end against a real HTTP server in the same process. The fixture
// starts that server on its own thread and a world whose data root is a temporary folder, so cache
// files start absent. A test queues loads, steps frames until the loader's callback table is
// empty, then checks the images, the server's hit count and the cache file. The hit count is how a
// test tells a download from a disk read, so the handlers count failed and undecodable answers
// too.
std::string Png(int w, int h) {
    Texture2D t(w, h);
    t.SetPixel32(0, 0, {200, 10, 10, 255});
    auto png = t.EncodeToPNG();
    return {png.begin(), png.end()};
}

// Serves /avatar.png (a 12 × 8 picture), /junk.png (not a picture) and 404 elsewhere; counts hits.
class PictureServer {
public:
    PictureServer() {
        server_.Get("/avatar.png", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content(Png(12, 8), "image/png");
        });
        server_.Get("/junk.png", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("not a picture", "image/png");
        });
        // httplib calls this handler for error statuses, which includes a path with no registered
        // route, so an unknown address still counts as one hit.
        server_.set_error_handler([this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.status = 404;
        });
        // Binding first makes the port known before the listening thread starts. The loop below
        // then holds the constructor until the server runs, so a test can send a request at once.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PictureServer() {
        // The stop must come before the join: listen_after_bind returns only once the server is
        // stopped, and destroying a thread that is still joinable would end the process.
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Atomic because the server's threads increment it while the test thread reads it.
    std::atomic<int> hits{0};

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// The default 50 × 50 differs from the 12 × 8 picture, so a test can tell an untouched size from a
// resized one.
Image* NewImage(const std::string& name, Vector2 size = {50, 50}) {
    auto* go = GameObject::Create(name, nullptr, true);
    go->rectTransform()->sizeDelta(size);
    return go->AddComponent<Image>();
}

class ImageDownloaderTest : public ::testing::Test {
protected:
    // The world takes its data root from `data`, so `data` must stay declared before `w`: members
    // are built in declaration order, whatever the initializer list says.
    ImageDownloaderTest() : w(TestWorldOptions{.dataRoot = data.path()}) {}
    std::string CacheFile(const std::string& url) {
        return ImageDownloader::CachePath(sizzle::GameTool::EncryptString(url));
    }
    // Steps up to 500 frames with a real 2 ms pause after each, because the server answers in real
    // time. A fatal assertion here leaves only this helper, so the calling test runs on after a
    // timeout.
    void WaitFor(const std::function<bool()>& pred) {
        for (int i = 0; i < 500 && !pred(); ++i) {
            w.Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(pred());
    }
    // The table holds one entry per address in progress, not one per listener, so empty means that
    // every load has been delivered.
    bool Idle() { return ImageDownloader::Instance()->mCallback.empty(); }

    PictureServer server;
    TempDir data;
    TestWorld w;
};

}  // namespace

TEST_F(ImageDownloaderTest, ImagesAskingForOneAddressShareOneFetchInOrder) {
    const std::string url = server.Url("/avatar.png");
    std::vector<std::string> order;
    auto* dl = ImageDownloader::Instance();
    EXPECT_EQ(GameObject::Find("ImageDownloader"), dl->gameObject());
    Image* a = NewImage("a");
    Image* b = NewImage("b");
    Image* c = NewImage("c");
    // No frame is stepped between the four calls, so the later ones join the chain that the first
    // one opened.
    dl->Load(a, url, true);
    dl->Load(b, url, 30.0f, 20.0f);
    dl->Load(c, url, false);
    // The first argument is handed back to the callback as `who`, and the sign records whether a
    // sprite came: "probe+" means success.
    dl->Load<std::string>("probe", url, [&](std::string who, std::shared_ptr<Sprite> s) {
        order.push_back(who + (s ? "+" : "-"));
    });
    EXPECT_EQ(dl->mCallback.size(), 1u) << "one chain for the address";
    WaitFor([&] { return Idle(); });

    EXPECT_EQ(server.hits, 1);
    ASSERT_TRUE(a->sprite() && b->sprite() && c->sprite());
    EXPECT_EQ(a->sprite(), b->sprite()) << "all served by the one result";
    EXPECT_EQ(a->sprite()->pivot, (Vector2{0.5f, 0.5f}));
    EXPECT_EQ(a->rectTransform()->sizeDelta(), (Vector2{12, 8})) << "resized to the picture";
    EXPECT_EQ(b->rectTransform()->sizeDelta(), (Vector2{30, 20})) << "the fixed size";
    EXPECT_EQ(c->rectTransform()->sizeDelta(), (Vector2{50, 50})) << "left as it was";
    EXPECT_EQ(order, std::vector<std::string>{"probe+"});
    EXPECT_TRUE(w.LogHas("LoadFromUrl Url:" + url));
}

TEST_F(ImageDownloaderTest, CachedPictureLoadsFromDiskWithoutARequest) {
    const std::string url = server.Url("/avatar.png");
    ImageDownloader::Instance()->Load(NewImage("first"), url, true);
    // Waits for both conditions, so the test does not depend on whether the callbacks or the file
    // write finish first.
    WaitFor([&] { return Idle() && std::filesystem::exists(CacheFile(url)); });
    EXPECT_EQ(*ReadFile(CacheFile(url)), Png(12, 8)) << "the bytes as received";

    // A later run on the same device.
    TestWorld again(TestWorldOptions{.dataRoot = data.path()});
    Image* img = NewImage("second");
    ImageDownloader::Instance()->Load(img, url, true);
    // WaitFor steps `w`, but this load belongs to the second world, which needs its own loop.
    for (int i = 0; i < 500 && !img->sprite(); ++i) {
        again.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(img->sprite());
    EXPECT_EQ(server.hits, 1);
    EXPECT_TRUE(again.LogHas("LoadFromFile Path:" + CacheFile(url)));
}

TEST_F(ImageDownloaderTest, CacheFileThatDoesNotDecodeGivesNoPictureAndStays) {
    const std::string url = server.Url("/avatar.png");
    WriteFileAtomic(CacheFile(url), "damaged");
    Image* img = NewImage("img");
    // The image starts with a sprite, so finding none afterwards proves that it was removed.
    img->sprite(Sprite::Create(Texture2D::Create(2, 2)));
    ImageDownloader::Instance()->Load(img, url, true);
    WaitFor([&] { return Idle(); });
    EXPECT_FALSE(img->sprite()) << "the image is cleared";
    EXPECT_EQ(img->rectTransform()->sizeDelta(), (Vector2{50, 50}));
    EXPECT_EQ(server.hits, 0);
    EXPECT_EQ(*ReadFile(CacheFile(url)), "damaged") << "read again next time";
}

TEST_F(ImageDownloaderTest, FailedDownloadsLeaveNoCacheFile) {
    for (const char* path : {"/missing.png", "/junk.png"}) {
        const std::string url = server.Url(path);
        // The counter runs on across both paths: the second path starts at 2 and ends at 4, so
        // only the difference is compared.
        const int before = server.hits;
        for (int round = 0; round < 2; ++round) {
            Image* img = NewImage("img");
            ImageDownloader::Instance()->Load(img, url, true);
            WaitFor([&] { return Idle(); });
            EXPECT_FALSE(img->sprite()) << path;
        }
        EXPECT_EQ(server.hits - before, 2) << path << ": fetched again";
        EXPECT_FALSE(std::filesystem::exists(CacheFile(url))) << path;
    }
    EXPECT_TRUE(w.LogHas("LoadFromUrl error -> url:" + server.Url("/missing.png") + " code:404"));
}

TEST_F(ImageDownloaderTest, EmptyAddressOrDestroyedImageDoNothing) {
    auto* dl = ImageDownloader::Instance();
    Image* img = NewImage("img");
    dl->Load(img, "", true);
    // Checked before any frame runs, so an empty address never enters the table at all.
    EXPECT_TRUE(Idle());
    dl->Load(img, server.Url("/avatar.png"), true);
    // The image goes away while its request is pending. The fetch still completes and the entry is
    // still removed, but `img` must not be used from here on.
    Destroy(img->gameObject());
    WaitFor([&] { return Idle(); });
    EXPECT_EQ(server.hits, 1);
}
