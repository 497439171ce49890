/*
 * Loads pictures for UI images through a disk cache, with one fetch per address at a time. The
 * Load overloads wrap their target in a listener, and PrepareListener either joins it to the chain
 * waiting in mCallback or starts LoadFromUrl. That routine hands over to LoadFromFile when the
 * cache file exists, and otherwise downloads, decodes and stores the bytes. Both routes end in
 * DispatchCompleted, which takes the chain out of mCallback and passes it the sprite, or nullptr
 * on failure.
 */
#include "scripting/image_downloader.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <chrono>

#include "base/game_tool.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "engine/ui.h"
#include "engine/web.h"
#include "engine/world.h"

namespace sizzle {

namespace {

struct DownloaderSlot {
    engine::Ref<ImageDownloader> instance;
};

bool FileExists(const std::string& path) {
    struct stat st {};
    // Only a regular file counts, so a folder of that name is not taken for a cached picture.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

template <class T>
bool Ready(const std::future<T>& f) {
    // A zero wait polls without blocking the main thread. It works for tasks started with
    // std::launch::async; a deferred one would never report ready.
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// A picture of the whole texture with its pivot at the centre.
std::shared_ptr<engine::Sprite> SpriteOf(std::shared_ptr<engine::Texture2D> tex) {
    // The size is read before `tex` is moved into the sprite, since the pointer is empty
    // afterwards.
    const engine::Rect rect{0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())};
    return engine::Sprite::Create(std::move(tex), rect, {0.5f, 0.5f});
}

std::shared_ptr<engine::Texture2D> Decode(const std::string& bytes) {
    auto tex = engine::Texture2D::Create(0, 0);
    if (!tex->LoadImage(bytes)) return nullptr;
    return tex;
}

}  // namespace

ImageDownloader::~ImageDownloader() {
    // Waits for cache writes still running, so none outlives the component. wait() on a future
    // without a state is undefined, hence the valid() check.
    for (auto& w : writes_)
        if (w.valid()) w.wait();
}

ImageDownloader* ImageDownloader::Instance() {
    engine::World* w = engine::World::Current();
    if (!w) return nullptr;
    // The instance is kept per World, so each World gets its own downloader and its own listener
    // chains.
    auto& slot = w->Slot<DownloaderSlot>().instance;
    if (!slot) {
        auto* go = engine::GameObject::Create("ImageDownloader");
        engine::DontDestroyOnLoad(go);
        slot = go->AddComponent<ImageDownloader>();
    }
    return slot.get();
}

std::string ImageDownloader::CachePath(const std::string& key) {
    return engine::Application::temporaryCachePath() + "/" + key;
}

void ImageDownloader::Load(engine::Image* image, const std::string& url, bool resize) {
    // The image travels as a Ref because it may be destroyed while the download runs; the callback
    // then does nothing. A failed load still sets the sprite, to nullptr, but leaves the size as
    // it was.
    Load<engine::Ref<
        engine::
            Image>>(image, url, [resize](engine::Ref<engine::Image> img, std::shared_ptr<engine::Sprite> s) {
        if (!img) return;
        const bool got = s != nullptr;
        // Read before `s` is moved away in the next statement.
        const engine::Vector2 size = got ? engine::Vector2{s->rect.width, s->rect.height} : engine::Vector2{};
        img->sprite(std::move(s));
        if (got && resize) GameTool::SetRectTransformSize(img->gameObject()->rectTransform(), size);
    });
}

void ImageDownloader::Load(engine::Image* image, const std::string& url, float width, float height) {
    Load<engine::Ref<engine::Image>>(
        image, url, [width, height](engine::Ref<engine::Image> img, std::shared_ptr<engine::Sprite> s) {
            if (!img) return;
            const bool got = s != nullptr;
            img->sprite(std::move(s));
            if (got) GameTool::SetRectTransformSize(img->gameObject()->rectTransform(), {width, height});
        });
}

void ImageDownloader::PrepareListener(const std::string& url,
                                      std::shared_ptr<ILoadCallbackListener> listener) {
    // An empty address ends here: no fetch starts and the listener is never called.
    if (url.empty()) return;
    const std::string key = GameTool::EncryptString(url);
    auto it = mCallback.find(key);
    if (it != mCallback.end()) {
        AddListener(it->second, std::move(listener));  // the fetch under way serves it
        return;
    }
    // Registered before the routine starts, because DispatchCompleted looks the chain up by key
    // and would serve nobody if the routine finished first.
    mCallback[key] = std::move(listener);
    StartCoroutine(LoadFromUrl(url, key));
}

void ImageDownloader::AddListener(const std::shared_ptr<ILoadCallbackListener>& head,
                                  std::shared_ptr<ILoadCallbackListener> listener) {
    if (!head) return;
    // Walks to the tail, so with A -> B waiting a new C gives A -> B -> C and the order of asking
    // is kept.
    auto last = head;
    while (auto next = last->GetNext()) last = next;
    last->SetNext(std::move(listener));
}

void ImageDownloader::DispatchCompleted(const std::string& key, std::shared_ptr<engine::Sprite> sprite) {
    auto it = mCallback.find(key);
    if (it == mCallback.end()) return;
    auto head = std::move(it->second);
    mCallback.erase(it);  // before the listeners run: one of them may ask for the address again
    // Only the head is called; each LoadCallback passes the sprite on to its Next.
    if (head) head->OnDownloaded(std::move(sprite));
}

// The strings are taken by value because the coroutine goes on after its caller has returned;
// references could dangle after the first co_await.
engine::Routine ImageDownloader::LoadFromUrl(std::string url, std::string key) {
    const std::string path = CachePath(key);
    if (FileExists(path)) {
        engine::LogInfo("LoadFromFile Path:" + path);
        co_await LoadFromFile(path, key);
        co_return;
    }
    engine::LogInfo("LoadFromUrl Url:" + url);
    auto req = engine::WebRequest::Get(url);
    req->timeout = fetchTimeoutSeconds;
    co_await req->Send();
    if (req->result() != engine::WebResult::Success || req->isHttpError()) {
        engine::LogError(fmt::format("LoadFromUrl error -> url:{0} code:{1}", url, req->responseCode()));
        DispatchCompleted(key, nullptr);
        co_return;
    }
    // Decoding comes before the write, so bytes that are not a picture never become a cache file
    // that later loads would trust.
    auto tex = Decode(req->bytes());
    if (!tex) {
        DispatchCompleted(key, nullptr);
        co_return;
    }
    // The write runs in the background and the listeners are served without waiting for it.
    WriteToFile(path, req->bytes());
    DispatchCompleted(key, SpriteOf(std::move(tex)));
}

engine::Routine ImageDownloader::LoadFromFile(std::string path, std::string key) {
    auto read = std::async(std::launch::async, [path] { return engine::ReadFile(path); });
    // The lambda may refer to `read` because the coroutine frame keeps it alive across the
    // suspension. Once it is ready, get() below returns without blocking.
    co_await engine::Until([&read] { return Ready(read); });
    auto bytes = read.get();
    auto tex = bytes ? Decode(*bytes) : nullptr;
    DispatchCompleted(key, tex ? SpriteOf(std::move(tex)) : nullptr);
}

void ImageDownloader::WriteToFile(std::string path, std::string bytes) {
    // Finished writes are dropped here so the list stays short. Only ready ones may go: destroying
    // the future of a running std::async task would block the main thread until it ended.
    std::erase_if(writes_, [](const std::future<void>& f) { return !f.valid() || Ready(f); });
    writes_.push_back(std::async(std::launch::async, [path = std::move(path), bytes = std::move(bytes)] {
        engine::WriteFileAtomic(path, bytes);
    }));
}

}  // namespace sizzle
