// Textures (pixels, PNG in and out, broken PNG data), sprites, atlases and the sprite library.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/sprite.h"

using namespace engine;

namespace {
// Fills a picture whose channels depend on the position, so flipped rows, swapped sides or mixed
// channels show up. Pixel (2, 1) is 80, 60, 3, 253. Larger positions wrap around at 256: x = 7
// gives a red of 280 - 256 = 24.
std::shared_ptr<Texture2D> Pattern(int w, int h) {
    auto t = Texture2D::Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t->SetPixel32(x, y,
                          Color32(static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 60),
                                  static_cast<uint8_t>(x + y), static_cast<uint8_t>(255 - x * y)));
    return t;
}

// The checksum that PNG chunks carry, computed bit by bit without a table.
uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in for set bits without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}
// Overwrites four bytes in PNG's order, highest first: 100000 becomes 00 01 86 A0. The caller must
// make sure that at + 3 lies within the vector.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = v >> 24;
    b[at + 1] = v >> 16;
    b[at + 2] = v >> 8;
    b[at + 3] = v;
}
// A valid PNG whose header claims another size (with a correct checksum).
std::vector<uint8_t> WithHeaderSize(std::vector<uint8_t> png, uint32_t w, uint32_t h) {
    // After the 8-byte signature and a 4-byte length, the header's type stands at 12, its width at
    // 16 and its height at 20.
    Put32(png, 16, w);
    Put32(png, 20, h);
    // The checksum covers the 4 type bytes and 13 data bytes, 17 from offset 12, and is stored
    // right behind them at 29. It must be computed after both sizes are written.
    Put32(png, 29, Crc32(png.data() + 12, 17));
    return png;
}
}  // namespace

TEST(Texture2D, PngRoundTripKeepsEveryPixelAndTheOrientation) {
    // Unequal sides, so that a swap of width and height is noticed.
    auto src = Pattern(5, 3);
    std::vector<uint8_t> png = src->EncodeToPNG();
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);

    // Starts at another size, so LoadImage has to resize the texture as well as fill it.
    Texture2D back(1, 1);
    ASSERT_TRUE(back.LoadImage(png));
    ASSERT_EQ(back.width(), 5);
    ASSERT_EQ(back.height(), 3);
    EXPECT_EQ(back.GetPixels32(), src->GetPixels32());

    // Read by another decoder, the file's first row is the texture's top row (y = height - 1).
    png_image image;
    // libpng expects the structure zeroed, with its version set, before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rows(5 * 3 * 4);
    // The stride is 5 * 4 = 20 bytes; being positive, it puts the file's first row at the start of
    // the buffer.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rows.data(), 5 * 4, nullptr));
    // Pixel (0, 2) has green 2 * 60 = 120, while (0, 0) has 0, so the green check tells the top
    // row from the bottom one.
    Color32 topLeft = src->GetPixel32(0, 2);
    EXPECT_EQ(rows[0], topLeft.r);
    EXPECT_EQ(rows[1], topLeft.g);
    EXPECT_EQ(rows[3], topLeft.a);

    // A texture without pixels encodes to no bytes at all.
    Texture2D empty(0, 0);
    EXPECT_TRUE(empty.EncodeToPNG().empty());
}

TEST(Texture2D, LoadImageExpandsOtherPngFormatsToRgba) {
    // A 2 × 1 grey picture written by libpng itself.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_GRAY;
    const uint8_t grey[2] = {0, 200};
    png_alloc_size_t size = 0;
    // With no buffer given, this call just reports the needed size; the second one writes the
    // file.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, grey, 2, nullptr));
    std::vector<uint8_t> png(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, grey, 2, nullptr));
    Texture2D t(1, 1);
    ASSERT_TRUE(t.LoadImage(png));
    // Grey goes into red, green and blue alike, and the missing alpha becomes 255.
    EXPECT_EQ(t.GetPixel32(0, 0), Color32(0, 0, 0, 255));
    EXPECT_EQ(t.GetPixel32(1, 0), Color32(200, 200, 200, 255));
}

TEST(Texture2D, BrokenPngDataIsRefusedAndLeavesTheTextureAlone) {
    const std::vector<uint8_t> good = Pattern(4, 4)->EncodeToPNG();
    std::vector<uint8_t> flipped = good;
    auto idat = std::search(flipped.begin(), flipped.end(), std::begin("IDAT"), std::end("IDAT") - 1);
    ASSERT_NE(idat, flipped.end());
    // The iterator stands on the chunk's type, so data begins at +4. Offset 6 is past the two-byte
    // zlib header and damages the compressed picture itself, while the PNG header stays intact.
    idat[6] ^= 0x5A;
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    // The false sizes carry a correct header checksum, so the refusal has to come from the size or
    // from the missing data. The cut at 20 bytes ends right after the width. Claiming 20000 × 1 is
    // refused although it means few pixels, and 64 × 64 asks for more rows than the 4 × 4 data
    // holds.
    const std::vector<Case> cases = {
        {"nothing", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'p', 'n', 'g', '!'}},
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"image data damaged", flipped},
        {"claims 100000 × 100000", WithHeaderSize(good, 100000, 100000)},
        {"claims 20000 × 1", WithHeaderSize(good, 20000, 1)},
        {"claims zero width", WithHeaderSize(good, 0, 4)},
        {"claims a bigger picture than it holds", WithHeaderSize(good, 64, 64)},
        {"a JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0}},
    };
    for (const auto& c : cases) {
        // A fresh texture for each case, of another size than the 4 × 4 file, so even a partial
        // load would be noticed.
        auto t = Pattern(3, 2);
        auto before = t->GetPixels32();
        EXPECT_FALSE(t->LoadImage(c.data)) << c.what;
        EXPECT_EQ(t->width(), 3) << c.what;
        EXPECT_EQ(t->height(), 2) << c.what;
        EXPECT_EQ(t->GetPixels32(), before) << c.what;
        // The grey reader refuses the same data and sets nothing.
        int w = 7, h = 9;
        // 42, like the 7 and 9 above, is a marker that a refused decode must not overwrite.
        std::vector<uint8_t> gray{42};
        EXPECT_FALSE(Texture2D::DecodePngGray(
            std::string_view(reinterpret_cast<const char*>(c.data.data()), c.data.size()), w, h, gray))
            << c.what;
        EXPECT_EQ(w, 7) << c.what;
        EXPECT_EQ(h, 9) << c.what;
        EXPECT_EQ(gray, std::vector<uint8_t>{42}) << c.what;
    }
    Texture2D t(1, 1);
    // A null pointer is refused even when a length comes with it.
    EXPECT_FALSE(t.LoadImage(nullptr, 100));
    EXPECT_TRUE(t.LoadImage(good)) << "the undamaged file still loads";
}

TEST(Texture2D, FromPngDecodesOnFirstReadAndSharesThePictureUntilWritten) {
    const auto source = Pattern(4, 3);
    const std::vector<uint8_t> png = source->EncodeToPNG();
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    auto a = Texture2D::FromPng(bytes, "a");
    auto b = Texture2D::FromPng(bytes, "b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width(), 4);
    EXPECT_EQ(a->height(), 3);
    EXPECT_FALSE(a->decoded()) << "the size is known before any pixel is decoded";
    // Reading the pixels triggers the decoding, and b then counts as decoded without having been
    // read itself.
    EXPECT_EQ(a->GetPixels32(), source->GetPixels32());
    EXPECT_TRUE(b->decoded()) << "the second texture of the same bytes shares the decoded picture";
    // Writing has to separate a from the shared picture first; otherwise b would change too.
    a->SetPixel32(0, 0, Color32(1, 2, 3, 4));
    EXPECT_EQ(a->GetPixel32(0, 0), Color32(1, 2, 3, 4));
    EXPECT_EQ(b->GetPixels32(), source->GetPixels32()) << "a write stays with its own texture";

    // What LoadImage refuses at once, FromPng refuses too; a body damaged past the header reads
    // clear at the size the header gives.
    std::vector<uint8_t> flipped = png;
    auto idat = std::search(flipped.begin(), flipped.end(), std::begin("IDAT"), std::end("IDAT") - 1);
    ASSERT_NE(idat, flipped.end());
    idat[6] ^= 0x5A;
    auto view = [](const std::vector<uint8_t>& v) {
        return std::string_view(reinterpret_cast<const char*>(v.data()), v.size());
    };
    // The temporary vectors here live until the end of their statement, long enough for a refusal.
    // The damaged picture below is read later, so its bytes sit in a named vector.
    EXPECT_EQ(Texture2D::FromPng(view({})), nullptr);
    EXPECT_EQ(Texture2D::FromPng(view(std::vector<uint8_t>(png.begin(), png.begin() + 20))), nullptr);
    EXPECT_EQ(Texture2D::FromPng(view(WithHeaderSize(png, 100000, 100000))), nullptr);
    auto damaged = Texture2D::FromPng(view(flipped));
    ASSERT_TRUE(damaged);
    // 4 × 3 gives 12 pixels, all at the default colour.
    EXPECT_EQ(damaged->GetPixels32(), std::vector<Color32>(12, Color32()));
}

TEST(Texture2D, PixelAccessWrapsClampsAndIgnoresWritesOutside) {
    auto t = Pattern(4, 3);
    // With repeat, x = 5 on a width of 4 reads column 1, and y = -1 on a height of 3 reads row 2.
    EXPECT_EQ(t->GetPixel32(5, -1), t->GetPixel32(1, 2)) << "repeat by default";
    t->wrapMode = TextureWrapMode::Clamp;
    // With clamp, 9 stops at the last column 3 and -4 at row 0.
    EXPECT_EQ(t->GetPixel32(9, -4), t->GetPixel32(3, 0));
    auto before = t->GetPixels32();
    // Writes do not follow the wrap mode: x = 4 is dropped, not clamped to column 3.
    t->SetPixel(4, 0, Color::black());
    t->SetPixel(0, -1, Color::black());
    EXPECT_EQ(t->GetPixels32(), before);

    std::vector<Color> block(2 * 2, Color(1, 0, 0, 1));
    // Covers columns 2 to 3 and rows 1 to 2, just up to the far corner of the 4 × 3 picture.
    EXPECT_TRUE(t->SetPixels(2, 1, 2, 2, block));
    EXPECT_EQ(t->GetPixel32(3, 2), Color32(255, 0, 0, 255));
    // Pixels are stored row by row, so (1, 1) is at 1 * 4 + 1 = 5; it lies beside the block and
    // must be unchanged.
    EXPECT_EQ(t->GetPixel32(1, 1), before[1 * 4 + 1]);
    // Columns 3 and 4 are asked for, but 3 is the last one.
    EXPECT_FALSE(t->SetPixels(3, 1, 2, 2, block)) << "leaves the picture";
    EXPECT_FALSE(t->SetPixels(0, 0, 3, 1, block)) << "count does not match";
    std::vector<Color> read;
    EXPECT_TRUE(t->GetPixels(2, 1, 2, 2, read));
    EXPECT_EQ(read.size(), 4u);
    EXPECT_FALSE(t->GetPixels(-1, 0, 2, 2, read));
    // Five pixels cannot fill a 4 × 3 picture, which needs 12.
    EXPECT_FALSE(t->SetPixels32(std::vector<Color32>(5)));

    EXPECT_FALSE(t->Reinitialize(-1, 5));
    EXPECT_FALSE(t->Reinitialize(Texture2D::kMaxSide + 1, 1));
    EXPECT_TRUE(t->Reinitialize(2, 2));
    // Resizing gives default pixels instead of carrying over the old picture.
    EXPECT_EQ(t->GetPixel32(1, 1), Color32());
}

TEST(Texture2D, BilinearSamplingBlendsTheNearestPixels) {
    auto t = Texture2D::Create(2, 2);
    t->wrapMode = TextureWrapMode::Clamp;
    t->SetPixel(0, 0, Color(0, 0, 0, 1));
    t->SetPixel(1, 0, Color(1, 0, 0, 1));
    t->SetPixel(0, 1, Color(0, 1, 0, 1));
    t->SetPixel(1, 1, Color(1, 1, 0, 1));
    // The middle is equally far from the four pixel centres, so red is (0 + 1 + 0 + 1) / 4 = 0.5,
    // and green likewise.
    Color mid = t->GetPixelBilinear(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(mid.r, 0.5f);
    EXPECT_FLOAT_EQ(mid.g, 0.5f);
    // On a side of 2 pixels the first centre lies at 0.5 / 2 = 0.25, so no neighbour is mixed in.
    Color corner = t->GetPixelBilinear(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(corner.r, 0) << "a pixel centre reads that pixel";
    EXPECT_FLOAT_EQ(Texture2D(0, 0).GetPixelBilinear(0.5f, 0.5f).a, 0);
}

TEST(Texture2D, ColourConversionRoundsAndClamps) {
    // 0.5 * 255 = 127.5 rounds up to 128 and 254.745 to 255, while 1.5 and -0.2 are held at the
    // ends of the range.
    EXPECT_EQ(Color32::From(Color(0.5f, 1.5f, -0.2f, 0.999f)), Color32(128, 255, 0, 255));
    EXPECT_FLOAT_EQ(Color32(255, 0, 51, 102).ToColor().b, 0.2f);
}

TEST(SpriteLibrary, FindsLooseSpritesFirstThenAtlasesInOrder) {
    SpriteLibrary lib;
    auto tex = Texture2D::Create(8, 8);
    auto a = std::make_shared<SpriteAtlas>("a");
    auto b = std::make_shared<SpriteAtlas>("b");
    // The sprites differ in width, so the width found tells which of the equally named ones was
    // returned.
    a->Add(Sprite::Create(tex, Rect{0, 0, 1, 1}, {0.5f, 0.5f}, 100, "icon"));
    b->Add(Sprite::Create(tex, Rect{0, 0, 2, 2}, {0.5f, 0.5f}, 100, "icon"));
    b->Add(Sprite::Create(tex, Rect{0, 0, 3, 3}, {0.5f, 0.5f}, 100, "only_b"));
    lib.AddAtlas(a);
    lib.AddAtlas(b);
    EXPECT_FLOAT_EQ(lib.FindSprite("icon")->rect.width, 1) << "first atlas wins";
    EXPECT_FLOAT_EQ(lib.FindSprite("b/icon")->rect.width, 2) << "atlas-qualified name";
    EXPECT_FLOAT_EQ(lib.FindSprite("only_b")->rect.width, 3);
    EXPECT_EQ(lib.FindSprite("c/icon"), nullptr);
    EXPECT_EQ(lib.FindSprite("missing"), nullptr);
    lib.AddSprite(Sprite::Create(tex, Rect{0, 0, 9, 9}, {0.5f, 0.5f}, 100, "icon"));
    EXPECT_FLOAT_EQ(lib.FindSprite("icon")->rect.width, 9) << "a loose sprite comes first";
    auto a2 = std::make_shared<SpriteAtlas>("a");
    lib.AddAtlas(a2);
    EXPECT_EQ(lib.FindAtlas("a"), a2) << "same name replaces";
    EXPECT_EQ(b->spriteCount(), 2);
    EXPECT_EQ(b->GetSprite("only_b")->name, "only_b");

    auto whole = Sprite::Create(Texture2D::Create(256, 128), "qr");
    EXPECT_FLOAT_EQ(whole->rect.width, 256);
    // Without a given pivot the sprite uses its centre, 256 / 2 and 128 / 2 pixels.
    EXPECT_EQ(whole->pivotPixels(), Vector2(128, 64));
    // The size is in units of 100 pixels: 256 / 100 = 2.56.
    EXPECT_EQ(whole->boundsSize(), Vector2(2.56f, 1.28f));
}

// Scaled gives what sampling every pixel with GetPixelBilinear gives (the per-pixel way the share
// picture used to be scaled), whatever the direction, the wrap mode or the odd sizes; a size
// Reinitialize refuses gives nothing.
TEST(Texture2D, ScaledMatchesBilinearSamplingOfEveryPixel) {
    struct Case {
        const char* name;
        int srcW, srcH, w, h;
        TextureWrapMode wrap;
    } cases[] = {
        {"up, repeat", 5, 4, 13, 11, TextureWrapMode::Repeat},
        {"up, clamp", 5, 4, 13, 11, TextureWrapMode::Clamp},
        {"down, repeat", 6, 7, 3, 2, TextureWrapMode::Repeat},
        {"down, clamp", 6, 7, 3, 2, TextureWrapMode::Clamp},
        {"one pixel", 1, 1, 4, 3, TextureWrapMode::Repeat},
        {"same size", 6, 6, 6, 6, TextureWrapMode::Clamp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto src = Pattern(c.srcW, c.srcH);
        // Set before scaling, because the wrap mode decides what the samples at the borders blend
        // with.
        src->wrapMode = c.wrap;
        auto scaled = src->Scaled(c.w, c.h);
        ASSERT_TRUE(scaled);
        ASSERT_EQ(scaled->width(), c.w);
        ASSERT_EQ(scaled->height(), c.h);
        for (int j = 0; j < c.h; ++j)
            for (int i = 0; i < c.w; ++i) {
                // Samples are taken at i / w, not at pixel centres. So i = 0 lies half a source
                // pixel left of the first centre and blends with the last column under repeat, but
                // with itself under clamp.
                const Color want = src->GetPixelBilinear(static_cast<float>(i) / static_cast<float>(c.w),
                                                         static_cast<float>(j) / static_cast<float>(c.h));
                ASSERT_EQ(scaled->GetPixel32(i, j), Color32::From(want)) << i << "," << j;
            }
    }
    auto src = Pattern(3, 3);
    EXPECT_FALSE(src->Scaled(0, 5));
    EXPECT_FALSE(src->Scaled(5, -1));
    EXPECT_FALSE(src->Scaled(Texture2D::kMaxSide + 1, 1));
}

// The fast PNG decodes to the same pixels as the small one.
TEST(Texture2D, FastPngHoldsTheSamePixels) {
    auto src = Pattern(37, 23);
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "small");
        const std::vector<uint8_t> png = src->EncodeToPNG(fast);
        Texture2D back(0, 0);
        ASSERT_TRUE(back.LoadImage(png));
        EXPECT_EQ(back.GetPixels32(), src->GetPixels32());
    }
}

// A picture handed over row by row encodes to the very bytes of the texture holding it: the
// share picture is saved that way without composing it whole. The noisy picture compresses to
// several IDAT chunks; rows are asked for from the top.
TEST(Texture2D, RowsEncodeToTheBytesOfTheWholeTexture) {
    auto noisy = Texture2D::Create(300, 200);
    uint32_t seed = 12345;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            // Unsigned overflow wraps around, so the fixed seed gives the same noise on each run.
            // The left half keeps blue at 7, so the picture mixes noisy and steady channels.
            seed = seed * 1664525u + 1013904223u;
            noisy->SetPixel32(x, y, Color32(seed >> 24, seed >> 16, x < 150 ? 7 : seed >> 8, 255));
        }
    for (const auto& [name, tex] : {std::pair{"pattern", Pattern(37, 23)}, std::pair{"noisy", noisy},
                                    std::pair{"one pixel", Pattern(1, 1)}})
        for (bool fast : {false, true}) {
            SCOPED_TRACE(std::string(name) + (fast ? ", fast" : ", small"));
            std::vector<int> asked;
            const auto rows = Texture2D::EncodeRowsToPNG(
                tex->width(), tex->height(),
                [&](int y, Color32* out) {
                    asked.push_back(y);
                    // Row y starts y * width pixels into the texture, whose row 0 is the bottom
                    // one. The callback must fill a whole row of the given width.
                    std::memcpy(out, tex->GetPixels32().data() + static_cast<size_t>(y) * tex->width(),
                                static_cast<size_t>(tex->width()) * sizeof(Color32));
                },
                fast);
            ASSERT_FALSE(rows.empty());
            EXPECT_EQ(rows, tex->EncodeToPNG(fast));
            // As many calls as rows, starting at height - 1 and ending at 0: the order in which a
            // PNG stores them.
            ASSERT_EQ(asked.size(), static_cast<size_t>(tex->height()));
            EXPECT_EQ(asked.front(), tex->height() - 1);
            EXPECT_EQ(asked.back(), 0);
        }
    // A real function, so the first three refusals below come from the size; the last one comes
    // from the missing function.
    const Texture2D::RowSource none = [](int, Color32*) {};
    EXPECT_TRUE(Texture2D::EncodeRowsToPNG(0, 4, none).empty());
    EXPECT_TRUE(Texture2D::EncodeRowsToPNG(4, -1, none).empty());
    EXPECT_TRUE(Texture2D::EncodeRowsToPNG(Texture2D::kMaxSide + 1, 1, none).empty());
    EXPECT_TRUE(Texture2D::EncodeRowsToPNG(4, 4, nullptr).empty());
}

// The grey picture a code scanner reads: rows from the top, black and white exact, a colour by its
// luminance, a clear pixel as black (alpha over black).
TEST(Texture2D, GreyPngReadsRowsFromTheTop) {
    auto t = Texture2D::Create(3, 2);
    t->SetPixel32(0, 1, Color32(0, 0, 0, 255));  // top row
    t->SetPixel32(1, 1, Color32(255, 255, 255, 255));
    t->SetPixel32(2, 1, Color32(0, 255, 0, 255));
    t->SetPixel32(0, 0, Color32(255, 255, 255, 255));  // bottom row
    t->SetPixel32(1, 0, Color32(255, 0, 0, 255));
    t->SetPixel32(2, 0, Color32(255, 255, 255, 0));
    const std::vector<uint8_t> png = t->EncodeToPNG();
    int w = 0, h = 0;
    std::vector<uint8_t> gray;
    ASSERT_TRUE(Texture2D::DecodePngGray(
        std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), w, h, gray));
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    // One byte per pixel: 0 to 2 are the top row, y = 1 in the texture, and 3 to 5 the bottom row.
    ASSERT_EQ(gray.size(), 6u);
    EXPECT_EQ(gray[0], 0);
    EXPECT_EQ(gray[1], 255);
    EXPECT_GT(gray[2], gray[4]) << "green is brighter than red";
    EXPECT_EQ(gray[3], 255);
    // Red must land strictly between black and white; the exact weight is left open.
    EXPECT_GT(gray[4], 0);
    EXPECT_LT(gray[4], 255);
    // This pixel is white with alpha 0, so its colour must not shine through.
    EXPECT_EQ(gray[5], 0) << "clear over black";
}
