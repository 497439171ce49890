/*
 * Finds, shows and binds UI elements so that a missing one is skipped instead of crashing a panel,
 * and makes, combines and saves pictures. For a share picture, GeneQRCode makes the pixels,
 * GetQRCode2D puts them in a texture, CreateShareImage pastes that and the avatar onto a target,
 * and GetShareImage writes the result to the private folder. SavePng2Local writes to shared
 * storage instead. Nothing is kept between calls, and the current World is looked up each time.
 * Picture functions report failure as nullptr or "", so callers must test the result.
 */
#include "invite/ui_tool.h"

#include <qrencode.h>

#include <cmath>
#include <filesystem>
#include <string_view>

#include "base/timezone.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "invite/share_picture.h"
#include "invite/share_tool.h"

namespace sizzle {

// ------------------------------------------------------------------ elements

engine::GameObject* UITool::Find(const engine::Component* self, std::string_view path) {
    if (!self || !self->transform()) return nullptr;
    engine::Transform* t = self->transform()->Find(path);
    return t ? t->gameObject() : nullptr;
}

void UITool::BindClick(engine::GameObject* node, std::function<void()> action) {
    BindClick(node ? node->GetComponent<engine::Button>() : nullptr, std::move(action));
}

// A missing button or an empty action is dropped silently. This adds a listener and replaces none,
// so binding the same button again adds a second action to the click.
void UITool::BindClick(engine::Button* button, std::function<void()> action) {
    if (button && action) button->onClick.AddListener(std::move(action));
}

void UITool::SetActive(engine::GameObject* node, bool state) {
    if (node && node->activeSelf() != state) node->SetActive(state);
}

void UITool::SetActive(const engine::Component* c, bool state) {
    SetActive(c ? c->gameObject() : nullptr, state);
}

void UITool::SetActive(const std::vector<engine::GameObject*>& nodes, bool state) {
    for (engine::GameObject* n : nodes) SetActive(n, state);
}

// ------------------------------------------------------------------ pictures

std::vector<engine::Color32> UITool::GeneQRCode(const std::string& text, int width, int height) {
    const engine::Color32 white(255, 255, 255, 255), black(0, 0, 0, 255);
    // Must come before the multiplication below, where a negative side cast to size_t would become
    // a huge count.
    if (width <= 0 || height <= 0) return {};
    std::vector<engine::Color32> px(static_cast<size_t>(width) * static_cast<size_t>(height), white);
    // Version 0 lets libqrencode choose the smallest symbol that holds the bytes, and it returns
    // null when none does. Empty text skips the call and takes the same path: logged, with an
    // all-white result.
    QRcode* qr = text.empty() ? nullptr
                              : QRcode_encodeData(static_cast<int>(text.size()),
                                                  reinterpret_cast<const unsigned char*>(text.data()), 0,
                                                  QR_ECLEVEL_L);
    if (!qr) {
        engine::LogError("QR code: the text cannot be encoded (" + std::to_string(text.size()) + " bytes)");
        return px;
    }
    const int modules = qr->width;
    // For 25 modules in 256 × 256, scale is 256 / 25 = 10, the symbol covers 250 pixels and left
    // and top are 3. A picture smaller than the symbol would give scale 0, so 1 is the least; left
    // and top can then be negative.
    const int scale = std::max(1, std::min(width, height) / modules);
    const int left = (width - modules * scale) / 2;
    const int top = (height - modules * scale) / 2;
    for (int my = 0; my < modules; ++my)
        for (int mx = 0; mx < modules; ++mx) {
            // Only the lowest bit of a module byte says dark or light; libqrencode uses the other
            // bits for the module's role.
            if (!(qr->data[my * modules + mx] & 1)) continue;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx) {
                    int x = left + mx * scale + dx;
                    int rowFromTop = top + my * scale + dy;
                    // Symbol rows run downwards and texture rows upwards: with height 256, row 3
                    // from the top is y = 252.
                    int y = height - 1 - rowFromTop;
                    if (x < 0 || x >= width || y < 0 || y >= height) continue;
                    px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = black;
                }
        }
    QRcode_free(qr);
    return px;
}

// Only a bad size gives nullptr. Text that cannot be encoded still gives a texture, an all-white
// one.
std::shared_ptr<engine::Texture2D> UITool::GetQRCode2D(const std::string& text, int width, int height) {
    if (width <= 0 || height <= 0 || width > engine::Texture2D::kMaxSide ||
        height > engine::Texture2D::kMaxSide)
        return nullptr;
    auto tex = engine::Texture2D::Create(width, height, "qrcode");
    tex->SetPixels32(GeneQRCode(text, width, height));
    tex->Apply();
    return tex;
}

std::shared_ptr<engine::Texture2D> UITool::CopySprie2Texture(const engine::Sprite* sprite) {
    if (!sprite || !sprite->texture) return nullptr;
    // The rect's fractions are cut off, so a width of 63.9 copies 63 columns and one below 1 ends
    // in nullptr.
    int x = static_cast<int>(sprite->rect.x), y = static_cast<int>(sprite->rect.y);
    int w = static_cast<int>(sprite->rect.width), h = static_cast<int>(sprite->rect.height);
    std::vector<engine::Color> block;
    if (w <= 0 || h <= 0 || !sprite->texture->GetPixels(x, y, w, h, block)) return nullptr;
    auto tex = engine::Texture2D::Create(w, h, sprite->name);
    tex->SetPixels(block);
    tex->Apply();
    return tex;
}

std::shared_ptr<engine::Texture2D> UITool::ScaleTexture(const engine::Texture2D& source, int width,
                                                        int height) {
    if (width <= 0 || height <= 0 || width > engine::Texture2D::kMaxSide ||
        height > engine::Texture2D::kMaxSide)
        return nullptr;
    auto tex = source.Scaled(width, height);
    if (tex) tex->Apply();
    return tex;
}

std::pair<int, int> UITool::DrawOrigin(int target_w, int target_h, int w, int h, engine::Vector2 pos) {
    return {static_cast<int>(pos.x + static_cast<float>(target_w / 2 - w / 2)),
            static_cast<int>(pos.y + static_cast<float>(target_h / 2 - h / 2))};
}

namespace {
// Copies `pic` onto `target` centred on `pos` (relative to the target's centre), cut at the edges.
void Draw(engine::Texture2D& target, const engine::Texture2D& pic, engine::Vector2 pos) {
    const int w = pic.width(), h = pic.height();
    const auto [x0, y0] = UITool::DrawOrigin(target.width(), target.height(), w, h, pos);
    // There is no range test or blending here: cutting at the edges is left to SetPixel32, and the
    // picture's pixels are handed over with their own alpha.
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) target.SetPixel32(x0 + i, y0 + j, pic.GetPixel32(i, j));
}
}  // namespace

engine::Texture2D* UITool::CreateShareImage(engine::Texture2D* target, const engine::Texture2D* avatar,
                                            engine::Vector2 avatar_pos, const engine::Texture2D* qrcode,
                                            engine::Vector2 qrcode_pos) {
    if (!target) return nullptr;
    // The QR code is drawn after the avatar, so it stays whole where the two overlap.
    if (avatar) Draw(*target, *avatar, avatar_pos);
    if (qrcode) Draw(*target, *qrcode, qrcode_pos);
    target->Apply();
    return target;
}

std::string UITool::GetShareImage(engine::Texture2D* target, const engine::Texture2D* avatar,
                                  engine::Vector2 avatar_pos, const engine::Texture2D* qrcode,
                                  engine::Vector2 qrcode_pos) {
    engine::World* w = engine::World::Current();
    // The World is tested first, so without one the target stays untouched. After this line the
    // caller's target is changed, even if the write then fails.
    if (!w || !CreateShareImage(target, avatar, avatar_pos, qrcode, qrcode_pos)) return "";
    std::string path = w->persistentDataPath() + "/share.png";
    std::vector<uint8_t> png = target->EncodeToPNG();
    std::string error;
    if (png.empty() ||
        !engine::WriteFileAtomic(
            path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), &error)) {
        engine::LogError("share picture not written: " + path + " " + error);
        return "";
    }
    return path;
}

std::string UITool::StorageRoot() {
    engine::World* w = engine::World::Current();
    if (!w) return "";
    const std::string& priv = w->persistentDataPath();
    // "/storage/emulated/0/Android/data/x/files" gives "/storage/emulated/0/". Both returns end
    // with "/", because SavePng2Local appends its folder without one.
    if (size_t at = priv.find("/Android/"); at != std::string::npos) return priv.substr(0, at + 1);
    return (std::filesystem::path(priv).parent_path() / "sdcard").string() + "/";
}

std::string UITool::LocalImageName() {
    engine::World* w = engine::World::Current();
    int64_t now = w ? static_cast<int64_t>(std::floor(w->WallClock())) : 0;
    // The zone's offset is added first, so that the split into day and hour gives local time. Day
    // 7 at 09:05:03 becomes "image7953.png".
    DateTime t = CivilFromSeconds(now + CurrentTimeZone().OffsetAt(now));
    return "image" + std::to_string(t.day) + std::to_string(t.hour) + std::to_string(t.minute) +
           std::to_string(t.second) + ".png";
}

std::string UITool::SaveTexture2Local(const engine::Texture2D& picture, const std::string& /*userId*/) {
    // Fast compression: the picture is a few megabytes of pixels made once per share, and the
    // phone's gallery reads any PNG the same.
    return SavePng2Local([&picture] { return picture.EncodeToPNG(true); });
}

std::string UITool::SaveTexture2Local(const SharePicture& picture, const std::string& /*userId*/) {
    // The lambda holds the picture by reference, which is enough because SavePng2Local calls it
    // before returning.
    return SavePng2Local([&picture] { return picture.EncodeToPNG(true); });
}

// Takes a function rather than finished bytes, so encoding is not paid for when there is no
// storage root or the folder cannot be made.
std::string UITool::SavePng2Local(const std::function<std::vector<uint8_t>()>& encode) {
    std::string root = StorageRoot();
    if (root.empty()) return "";
    std::string folder = root + "DCIM/Game";
    std::string error;
    if (!engine::EnsureDir(folder, &error)) {
        engine::LogError("picture folder not made: " + folder + " " + error);
        return "";
    }
    std::string path = folder + "/" + LocalImageName();
    Debuger::Log(">>>>>>>vexa<<<<<保存图片到本地:" + path);
    std::vector<uint8_t> png = encode();
    if (png.empty() ||
        !engine::WriteFileAtomic(
            path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), &error)) {
        engine::LogError("picture not written: " + path + " " + error);
        return "";
    }
    // Comes after the write has succeeded, so the media library is not told of a file that is
    // missing.
    ShareTool::ScanFile(path);
    return path;
}

}  // namespace sizzle
