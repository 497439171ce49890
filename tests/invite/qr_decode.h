// Reads QR codes back out of pictures with zbar, the way a phone camera would see the picture.
#pragma once
#include <zbar.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/sprite.h"

namespace invitetest {

// The texts of every QR code zbar finds in the picture (row 0 of a texture is its bottom row).
inline std::vector<std::string> DecodeQr(const engine::Texture2D& tex) {
    const int w = tex.width(), h = tex.height();
    std::vector<uint8_t> gray(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            engine::Color32 c = tex.GetPixel32(x, h - 1 - y);
            gray[static_cast<size_t>(y) * w + x] =
                static_cast<uint8_t>((c.r * 299 + c.g * 587 + c.b * 114) / 1000);
        }
    zbar::ImageScanner scanner;
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::Image image(static_cast<unsigned>(w), static_cast<unsigned>(h), "Y800", gray.data(), gray.size());
    scanner.scan(image);
    std::vector<std::string> out;
    for (auto s = image.symbol_begin(); s != image.symbol_end(); ++s) out.push_back(s->get_data());
    image.set_data(nullptr, 0);
    return out;
}

inline std::vector<std::string> DecodeQrFile(const std::string& path) {
    auto bytes = engine::ReadFile(path);
    engine::Texture2D tex(0, 0);
    if (!bytes || !tex.LoadImage(*bytes)) return {"<unreadable " + path + ">"};
    return DecodeQr(tex);
}

}  // namespace invitetest
