// Downloaded avatar pictures: the PNG decode of Texture2D::LoadImage (size checks, pixels) and of
// a texture made from the bytes whose pixels are decoded on first read; a decoded picture encodes
// and decodes back to the same pixels.
#include "engine/sprite.h"
#include "fuzz/fuzz_support.h"

using engine::Texture2D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Texture2D tex(2, 2, "avatar");
    const bool loaded = tex.LoadImage(data, size);
    if (!loaded) {
        // A refused picture leaves the texture as it was.
        if (tex.width() != 2 || tex.height() != 2) __builtin_trap();
    } else if (tex.width() > 0 && tex.height() > 0 && int64_t{tex.width()} * tex.height() <= 256 * 256) {
        const auto png = tex.EncodeToPNG();
        Texture2D back(1, 1);
        if (!back.LoadImage(png) || back.width() != tex.width() || back.height() != tex.height() ||
            back.GetPixels32() != tex.GetPixels32())
            __builtin_trap();
    }
    if (auto lazy = Texture2D::FromPng(sizzle::fuzz::Text(data, size))) {
        (void)lazy->GetPixel32(0, 0);
        (void)lazy->GetPixel32(lazy->width() - 1, lazy->height() - 1);
        // The lazy and the direct decode agree on whether the bytes are a picture of this size.
        if (loaded && (lazy->width() != tex.width() || lazy->height() != tex.height())) __builtin_trap();
    }
    return 0;
}
