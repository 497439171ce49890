// UITool: what every invite panel uses: null-safe show/hide and click binding of elements found
// by path, QR codes (libqrencode), picture copies and scaling, composing the share picture and
// saving pictures where the phone's gallery finds them.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/sprite.h"

namespace engine {
class Button;
}

namespace sizzle {

class SharePicture;

class UITool {
public:
    // --- elements ---
    // The object at `path` below `self` (nullptr when `self` or the object is missing).
    static engine::GameObject* Find(const engine::Component* self, std::string_view path);
    template <class T>
    static T* Find(const engine::Component* self, std::string_view path) {
        engine::GameObject* go = Find(self, path);
        return go ? go->GetComponent<T>() : nullptr;
    }
    // Adds `action` to the click listeners of the button on the node.
    static void BindClick(engine::GameObject* node, std::function<void()> action);
    static void BindClick(engine::Button* button, std::function<void()> action);
    // Null-safe; visibility changes only when it differs.
    static void SetActive(engine::GameObject* node, bool state);
    static void SetActive(const engine::Component* c, bool state);
    static void SetActive(const std::vector<engine::GameObject*>& nodes, bool state);

    // --- pictures ---
    // A QR code of `text` (8-bit data, error correction L, no margin) drawn as large as whole
    // modules fit and centred, as width × height colours in texture order (row 0 at the bottom),
    // upright when the picture is viewed. All white when the text cannot be encoded.
    static std::vector<engine::Color32> GeneQRCode(const std::string& text, int width, int height);
    static std::shared_ptr<engine::Texture2D> GetQRCode2D(const std::string& text, int width, int height);
    // A new picture of the sprite's area of its texture; none without a texture or when the area
    // leaves it.
    static std::shared_ptr<engine::Texture2D> CopySprie2Texture(const engine::Sprite* sprite);
    // Pixel (i, j) of the result is the source sampled bilinearly at (i / width, j / height).
    static std::shared_ptr<engine::Texture2D> ScaleTexture(const engine::Texture2D& source, int width,
                                                           int height);
    // Where a w × h picture drawn centred on `pos` (relative to the centre of a target_w ×
    // target_h target) puts its lower-left pixel: target/2 - size/2 + pos, truncated.
    static std::pair<int, int> DrawOrigin(int target_w, int target_h, int w, int h, engine::Vector2 pos);
    // Draws the avatar (if any) and the QR code onto `target`, each centred on its position
    // relative to the target's centre (parts outside the target are cut off); applied once.
    static engine::Texture2D* CreateShareImage(engine::Texture2D* target, const engine::Texture2D* avatar,
                                               engine::Vector2 avatar_pos, const engine::Texture2D* qrcode,
                                               engine::Vector2 qrcode_pos);
    // As CreateShareImage, then writes it as PNG to the private data folder + "/share.png"; the
    // path, or "" when it cannot be written.
    static std::string GetShareImage(engine::Texture2D* target, const engine::Texture2D* avatar,
                                     engine::Vector2 avatar_pos, const engine::Texture2D* qrcode,
                                     engine::Vector2 qrcode_pos);
    // The root of the phone's shared storage: the part of the private data path before
    // "Android"; a headless World keeps it in the folder "sdcard" of its data root.
    static std::string StorageRoot();
    // Saves into the storage root's "DCIM/Game" as "image" + local day, hour, minute and second
    // (no leading zeros) + ".png" and asks the share class to scan it. The full path, or "" when
    // it cannot be written. The user id takes no part in the name.
    static std::string SaveTexture2Local(const engine::Texture2D& picture, const std::string& userId);
    // The same for a share picture composed as it is written.
    static std::string SaveTexture2Local(const SharePicture& picture, const std::string& userId);
    // The file name SaveTexture2Local uses now.
    static std::string LocalImageName();

private:
    // Writes an encoded picture (made by `encode`) where SaveTexture2Local saves.
    static std::string SavePng2Local(const std::function<std::vector<uint8_t>()>& encode);
};

}  // namespace sizzle
