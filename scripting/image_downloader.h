// ImageDownloader: puts pictures from web addresses (players' avatars) into UI images.
//
// Pictures are cached on disk in the temporary cache folder under the MD5 of their address
// (GameTool::EncryptString), so each address is fetched once. Everyone asking for an address while
// it loads joins one chain of listeners and is served, in the order they asked, by the one result.
// Fetches run as routines on the main thread; reading and writing the cache file run on
// background tasks. A failed or undecodable download writes no cache file; a cache file that does
// not decode gives no picture and stays on disk.
//
// Log lines: "LoadFromFile Path:" + path, "LoadFromUrl Url:" + url and
// "LoadFromUrl error -> url:{0} code:{1}".
#pragma once
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/routine.h"

namespace engine {
class Image;
class Sprite;
}  // namespace engine

namespace sizzle {

class ILoadCallbackListener {
public:
    virtual ~ILoadCallbackListener() = default;
    virtual void OnDownloaded(std::shared_ptr<engine::Sprite> sprite) = 0;
    virtual std::shared_ptr<ILoadCallbackListener> GetNext() const = 0;
    virtual void SetNext(std::shared_ptr<ILoadCallbackListener> listener) = 0;
};

template <class T>
class LoadCallback final : public ILoadCallbackListener {
public:
    using Callback = std::function<void(T, std::shared_ptr<engine::Sprite>)>;
    LoadCallback(T t, Callback cb) : target(std::move(t)), callback(std::move(cb)) {}
    T target;
    Callback callback;
    std::shared_ptr<ILoadCallbackListener> Next;

    void OnDownloaded(std::shared_ptr<engine::Sprite> sprite) override {
        if (callback) callback(target, sprite);
        if (Next) Next->OnDownloaded(std::move(sprite));
    }
    std::shared_ptr<ILoadCallbackListener> GetNext() const override { return Next; }
    void SetNext(std::shared_ptr<ILoadCallbackListener> listener) override { Next = std::move(listener); }
};

class ImageDownloader : public engine::Component {
public:
    const char* TypeName() const override { return "ImageDownloader"; }
    ~ImageDownloader() override;

    // Made on first use: an object "ImageDownloader" kept across scene loads.
    static ImageDownloader* Instance();

    template <class T>
    void Load(T target, const std::string& url, typename LoadCallback<T>::Callback callback) {
        PrepareLoad(std::move(target), url, std::move(callback));
    }
    // The image shows the picture; with `resize` it takes the picture's size.
    void Load(engine::Image* image, const std::string& url, bool resize);
    // The image shows the picture at width × height.
    void Load(engine::Image* image, const std::string& url, float width, float height);

    template <class T>
    void PrepareLoad(T target, const std::string& url, typename LoadCallback<T>::Callback callback) {
        PrepareListener(url, std::make_shared<LoadCallback<T>>(std::move(target), std::move(callback)));
    }
    void PrepareListener(const std::string& url, std::shared_ptr<ILoadCallbackListener> listener);
    // Appends `listener` at the end of the chain that starts at `head`.
    static void AddListener(const std::shared_ptr<ILoadCallbackListener>& head,
                            std::shared_ptr<ILoadCallbackListener> listener);
    void DispatchCompleted(const std::string& key, std::shared_ptr<engine::Sprite> sprite);
    // The cache file of a key.
    static std::string CachePath(const std::string& key);

    // The first listener of each chain, by cache key; a key is present while it is fetched.
    std::map<std::string, std::shared_ptr<ILoadCallbackListener>> mCallback;
    // Seconds a download may take before it counts as failed (0 = no limit).
    int fetchTimeoutSeconds = 60;

private:
    engine::Routine LoadFromUrl(std::string url, std::string key);
    engine::Routine LoadFromFile(std::string path, std::string key);
    void WriteToFile(std::string path, std::string bytes);
    std::vector<std::future<void>> writes_;
};

}  // namespace sizzle
