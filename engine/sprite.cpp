/*
 * Keeps pictures as RGBA8 pixels, converts them to and from PNG through libpng, and finds sprites
 * by name. A texture's pixels are either its own pixels_ or, while png_ is set, those of a Png
 * record shared through a process-wide cache. Reads go through Pixels(), which may decode first;
 * pixel and block writes go through Writable(), which first copies shared pixels, while replacing
 * the whole picture just drops png_. Memory holds the bottom row first and PNG the top row first,
 * so the RGBA conversions flip the rows. Sprites refer to a texture, atlases hold sprites, and the
 * library searches both loose sprites and atlases.
 */
#include "engine/sprite.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace engine {

// Clamps before scaling, so 1.7 gives 255 and -0.2 gives 0 rather than wrapping around in a byte.
// Halves round away from zero: 0.5 becomes 127.5, then 128.
Color32 Color32::From(Color c) {
    auto q = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

// ---------------------------------------------------------------- Texture2D

namespace {
// Zero sides pass, so callers that need a real picture test for them separately. The product is
// taken in 64 bits; 16384 × 4096 is exactly the pixel limit, and one more row is refused.
bool SizeOk(int w, int h) {
    return w >= 0 && h >= 0 && w <= Texture2D::kMaxSide && h <= Texture2D::kMaxSide &&
           static_cast<int64_t>(w) * h <= Texture2D::kMaxPixels;
}
// Needs n > 0: the remainder would divide by zero and the clamp range would be inverted. C++
// remainders keep the sign of v, hence the correction: with n = 4, v = -1 repeats to 3 and clamps
// to 0.
int Wrap(int v, int n, TextureWrapMode mode) {
    if (mode == TextureWrapMode::Clamp) return std::clamp(v, 0, n - 1);
    int r = v % n;
    return r < 0 ? r + n : r;
}
}  // namespace

// ---------------------------------------------------------------- pictures decoded on demand

struct Texture2D::Png {
    std::string bytes;  // kept (compressed, small) so that a later load can match it exactly
    int width = 0, height = 0;
    // Textures that share this record may be read on different threads; the flag lets one of them
    // decode while the others wait for the result.
    std::once_flag once;
    std::vector<Color32> pixels;
    // Lets Texture2D::decoded() ask about progress without entering the once block, which could
    // wait or start the decoding.
    std::atomic<bool> decoded{false};

    // Decodes on the first call and returns the same vector afterwards. The vector does not change
    // after that, so the reference holds for as long as the record does.
    const std::vector<Color32>& Decoded() {
        std::call_once(once, [this] {
            // Sized and cleared up front, so that a failure in libpng still leaves width × height
            // readable pixels.
            pixels.assign(static_cast<size_t>(width) * height, Color32());
            png_image image;
            std::memset(&image, 0, sizeof image);
            image.version = PNG_IMAGE_VERSION;
            if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
                image.format = PNG_FORMAT_RGBA;
                // A negative stride makes libpng put its first row at the end of the buffer. For a
                // 3 × 2 picture the stride is -12 bytes: the top row lands in pixels 3 to 5, the
                // bottom row in 0 to 2.
                const png_int_32 stride = -static_cast<png_int_32>(width * 4);
                // A read that breaks off midway may have filled some rows already, so the whole
                // picture is cleared again instead of showing a part.
                if (!png_image_finish_read(&image, nullptr, pixels.data(), stride, nullptr))
                    pixels.assign(pixels.size(), Color32());
            }
            png_image_free(&image);
            // Set last, once the pixels are final, and also after a failed decode: the attempt is
            // not repeated.
            decoded.store(true);
        });
        return pixels;
    }
};

namespace {
// The pictures of the process by the hash of their bytes; entries go when no texture holds them.
struct PngCache {
    std::mutex mu;
    // A multimap, because different pictures can share a hash. The pointers are weak so the cache
    // keeps no picture alive, and void because Png is a private type of Texture2D that cannot be
    // named here.
    std::unordered_multimap<size_t, std::weak_ptr<void>> byHash;
};
PngCache& ThePngCache() {
    static PngCache cache;
    return cache;
}
}  // namespace

// Reads only the header, then finds or creates the shared record for these bytes. A body that is
// damaged after a good header is therefore not noticed here but at the first read of the pixels.
std::shared_ptr<Texture2D> Texture2D::FromPng(std::string_view bytes, std::string name) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return nullptr;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    const bool read = png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) != 0;
    // PNG sizes are unsigned 32-bit values that may not fit an int. Capping at one above the limit
    // keeps the cast in range and still makes SizeOk refuse: a width of 100000 becomes 16385.
    const int w = read ? static_cast<int>(std::min<png_uint_32>(image.width, kMaxSide + 1)) : 0;
    const int h = read ? static_cast<int>(std::min<png_uint_32>(image.height, kMaxSide + 1)) : 0;
    png_image_free(&image);
    if (!read || w == 0 || h == 0 || !SizeOk(w, h)) return nullptr;

    const size_t hash = std::hash<std::string_view>{}(bytes);
    std::shared_ptr<Png> png;
    {
        PngCache& cache = ThePngCache();
        // Held from the search to the insertion, so two threads loading the same bytes end up with
        // one record instead of adding two.
        std::lock_guard lock(cache.mu);
        auto [from, to] = cache.byHash.equal_range(hash);
        for (auto it = from; it != to;) {
            // Taking a strong reference keeps the record alive during the comparison, even if its
            // last texture goes away on another thread.
            auto held = std::static_pointer_cast<Png>(it->second.lock());
            if (!held) {
                // The record has expired. Erasing returns the next entry, so the loop goes on
                // without the increment at its end.
                it = cache.byHash.erase(it);
                continue;
            }
            // An equal hash is only a hint; the full comparison keeps two different pictures from
            // being taken for one.
            if (held->bytes == bytes) {
                png = std::move(held);
                break;
            }
            ++it;
        }
        if (!png) {
            png = std::make_shared<Png>();
            png->bytes.assign(bytes);
            png->width = w;
            png->height = h;
            cache.byHash.emplace(hash, std::weak_ptr<void>(png));
        }
    }
    // Built empty and given its size afterwards, so no pixel buffer is allocated; pixels_ stays
    // empty while png_ is set.
    auto tex = std::make_shared<Texture2D>(0, 0, std::move(name));
    tex->width_ = w;
    tex->height_ = h;
    tex->png_ = std::move(png);
    return tex;
}

// A texture with its own pixels has nothing left to decode and counts as decoded.
bool Texture2D::decoded() const {
    return !png_ || png_->decoded.load();
}

// Although const, this can run the whole PNG decode on the first call.
const std::vector<Color32>& Texture2D::Pixels() const {
    return png_ ? png_->Decoded() : pixels_;
}

// Gives the texture its own copy before a write, so the other textures of the same picture keep
// their pixels. This decodes the picture if nobody has read it yet.
std::vector<Color32>& Texture2D::Writable() {
    if (png_) {
        // The copy must come before the reset, which may free the shared record if this texture
        // was its last holder.
        pixels_ = png_->Decoded();
        png_.reset();
    }
    return pixels_;
}

// A size that Reinitialize refuses leaves the texture at 0 × 0; the constructor reports nothing,
// so callers can check width().
Texture2D::Texture2D(int width, int height, std::string name_) : name(std::move(name_)) {
    Reinitialize(width, height);
}

std::shared_ptr<Texture2D> Texture2D::Create(int width, int height, std::string name) {
    return std::make_shared<Texture2D>(width, height, std::move(name));
}

// The size is tested before anything changes, so a refused request keeps the old picture.
bool Texture2D::Reinitialize(int width, int height) {
    if (!SizeOk(width, height)) return false;
    png_.reset();
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<size_t>(width) * height, Color32());
    return true;
}

int Texture2D::Index(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
    return y * width_ + x;
}

Color32 Texture2D::GetPixel32(int x, int y) const {
    // Wrap needs a side above zero, so an empty texture is answered before it is called.
    if (width_ == 0 || height_ == 0) return {};
    return Pixels()[Wrap(y, height_, wrapMode) * width_ + Wrap(x, width_, wrapMode)];
}

Color Texture2D::GetPixel(int x, int y) const {
    return GetPixel32(x, y).ToColor();
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
    if (width_ == 0 || height_ == 0) return Color::clear();
    // The centre of pixel i lies at i + 0.5, hence the shift by half a pixel. With width 4, u =
    // 0.5 gives x = 1.5: pixels 1 and 2 in equal parts.
    float x = u * width_ - 0.5f, y = v * height_ - 0.5f;
    // Floor, not a plain cast, which would turn -0.5 into 0. At u = 0 the left neighbour is -1,
    // which GetPixel repeats to the last column or clamps to 0.
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - x0, fy = y - y0;
    Color a = GetPixel(x0, y0), b = GetPixel(x0 + 1, y0), c = GetPixel(x0, y0 + 1),
          d = GetPixel(x0 + 1, y0 + 1);
    auto lerp = [](Color p, Color q, float t) {
        return Color(p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t,
                     p.a + (q.a - p.a) * t);
    };
    return lerp(lerp(a, b, fx), lerp(c, d, fx), fy);
}

std::shared_ptr<Texture2D> Texture2D::Scaled(int width, int height) const {
    if (width <= 0 || height <= 0 || !SizeOk(width, height)) return nullptr;
    auto out = Create(width, height, name);
    if (width_ == 0 || height_ == 0) return out;  // every sample reads clear, as new pixels are
    // The arithmetic of GetPixelBilinear, with each column's and row's neighbours and weights
    // worked out once instead of per pixel.
    struct Axis {
        // The two neighbours, already wrapped into the source, and the weight of the second one.
        int a, b;
        float f;
    };
    // Maps n target positions onto a source side. Going from 4 to 2, i = 1 gives t = 0.5 and p =
    // 1.5, so neighbours 1 and 2 with weight 0.5. The steps stay in float, in the order
    // GetPixelBilinear uses, to give identical results.
    auto axis = [this](int n, int side) {
        std::vector<Axis> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n);
            const float p = t * static_cast<float>(side) - 0.5f;
            const int p0 = static_cast<int>(std::floor(p));
            v[static_cast<size_t>(i)] = {Wrap(p0, side, wrapMode), Wrap(p0 + 1, side, wrapMode),
                                         p - static_cast<float>(p0)};
        }
        return v;
    };
    const std::vector<Axis> xs = axis(width, width_), ys = axis(height, height_);
    // The values ToColor gives for the 256 possible bytes, looked up instead of divided for every
    // channel of every sample.
    float unit[256];
    for (int k = 0; k < 256; ++k) unit[k] = static_cast<float>(k) / 255.0f;
    // Color32::From's rounding: for t in [0, 255], lround(t) is floor(t + 0.5), and the sum is
    // exact in double, so the cast gives the same byte without the library call.
    auto q = [](float v) {
        const float t = std::clamp(v, 0.0f, 1.0f) * 255.0f;
        return static_cast<uint8_t>(static_cast<int>(static_cast<double>(t) + 0.5));
    };
    // Fetched once before the loops, since the call may decode and would otherwise check the
    // shared record per pixel.
    const std::vector<Color32>& src = Pixels();
    std::vector<Color32>& dst = out->pixels_;
    for (int j = 0; j < height; ++j) {
        const Axis& y = ys[static_cast<size_t>(j)];
        const Color32* rowA = src.data() + static_cast<size_t>(y.a) * width_;
        const Color32* rowB = src.data() + static_cast<size_t>(y.b) * width_;
        Color32* o = dst.data() + static_cast<size_t>(j) * width;
        for (int i = 0; i < width; ++i) {
            const Axis& x = xs[static_cast<size_t>(i)];
            const Color32 a = rowA[x.a], b = rowA[x.b], c = rowB[x.a], d = rowB[x.b];
            // The member pointer selects the channel, so one piece of arithmetic serves all four.
            auto ch = [&](uint8_t Color32::*m) {
                const float pa = unit[a.*m], pb = unit[b.*m], pc = unit[c.*m], pd = unit[d.*m];
                // Blends along x first and then along y, as GetPixelBilinear does; another order
                // could round to a different byte.
                const float top = pa + (pb - pa) * x.f, bottom = pc + (pd - pc) * x.f;
                return q(top + (bottom - top) * y.f);
            };
            o[i] = Color32(ch(&Color32::r), ch(&Color32::g), ch(&Color32::b), ch(&Color32::a));
        }
    }
    return out;
}

void Texture2D::SetPixel(int x, int y, Color c) {
    SetPixel32(x, y, Color32::From(c));
}

void Texture2D::SetPixel32(int x, int y, Color32 c) {
    int i = Index(x, y);
    // The position is tested before Writable() is called, so a write outside the picture neither
    // decodes nor copies a shared one.
    if (i >= 0) Writable()[i] = c;
}

std::vector<Color> Texture2D::GetPixels() const {
    const std::vector<Color32>& pixels = Pixels();
    std::vector<Color> out;
    out.reserve(pixels.size());
    for (auto& p : pixels) out.push_back(p.ToColor());
    return out;
}

// Source rows are a full picture width apart: in a picture 10 wide, a block at (2, 1) starts at
// pixel 12. When the block does not fit, out keeps its old contents.
bool Texture2D::GetPixels(int x, int y, int w, int h, std::vector<Color>& out) const {
    if (w < 0 || h < 0 || x < 0 || y < 0 || x + w > width_ || y + h > height_) return false;
    const std::vector<Color32>& pixels = Pixels();
    out.clear();
    out.reserve(static_cast<size_t>(w) * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) out.push_back(pixels[(y + j) * width_ + x + i].ToColor());
    return true;
}

bool Texture2D::SetPixels(const std::vector<Color>& colors) {
    return SetPixels(0, 0, width_, height_, colors);
}

bool Texture2D::SetPixels(int x, int y, int w, int h, const std::vector<Color>& colors) {
    if (w < 0 || h < 0 || x < 0 || y < 0 || x + w > width_ || y + h > height_) return false;
    // Both checks come before Writable(), so a refused call leaves a shared picture shared.
    if (colors.size() != static_cast<size_t>(w) * h) return false;
    std::vector<Color32>& pixels = Writable();
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) pixels[(y + j) * width_ + x + i] = Color32::From(colors[j * w + i]);
    return true;
}

bool Texture2D::SetPixels32(const std::vector<Color32>& colors) {
    if (colors.size() != static_cast<size_t>(width_) * height_) return false;
    png_.reset();
    pixels_ = colors;
    return true;
}

std::vector<uint8_t> Texture2D::EncodeToPNG(bool fast) const {
    if (width_ == 0 || height_ == 0) return {};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (fast) image.flags |= PNG_IMAGE_FLAG_FAST;
    image.width = static_cast<png_uint_32>(width_);
    image.height = static_cast<png_uint_32>(height_);
    image.format = PNG_FORMAT_RGBA;
    // Negative stride: the buffer holds the bottom row first.
    const png_int_32 stride = -static_cast<png_int_32>(width_ * 4);
    const std::vector<Color32>& pixels = Pixels();
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the size needed; the second call then writes into a
    // vector of that size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), stride, nullptr) || size == 0) {
        png_image_free(&image);
        return {};
    }
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), stride, nullptr)) {
        png_image_free(&image);
        return {};
    }
    // Trims the vector to the byte count the second call reported.
    out.resize(size);
    return out;
}

namespace {
// The io pointer is the vector that WriteRows passed to png_set_write_fn; libpng hands over the
// file in pieces, appended in order.
void AppendPng(png_structp png, png_bytep data, size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}
// Output goes to memory, so there is nothing to flush. It is still passed, because libpng's
// default in its place treats the io pointer as a FILE.
void FlushPng(png_structp) {}
// libpng requires that an error handler does not return; this one jumps back to the setjmp in
// WriteRows.
void FailPng(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void WarnPng(png_structp, png_const_charp) {}

// The rows' encoder: libpng's full interface set up as its simplified writer sets itself up for
// 8-bit RGBA (sRGB chunk, no interlace, default filters and compression, or no filters and level 3
// when fast), so both give the same bytes. Kept free of C++ objects with destructors, since
// libpng leaves a failure by longjmp.
bool WriteRows(int width, int height, const Texture2D::RowSource& row, bool fast, Color32* buffer,
               std::vector<uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, FailPng, WarnPng);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Errors in the calls below land here with a nonzero value. png and info are set before this
    // point and not changed until they are destroyed, so they are still valid for the cleanup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // Makes libpng treat recoverable problems as errors, so they too end in the failure path
    // above.
    png_set_benign_errors(png, 0);
    png_set_write_fn(png, out, AppendPng, FlushPng);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    if (fast) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_NO_FILTERS);
        png_set_compression_level(png, 3);
    }
    // PNG wants the top row first, which is the highest y here: for height 3 the source is asked
    // for rows 2, 1 and 0. The one buffer is reused, so the source has to fill all of it each
    // time.
    for (int y = height - 1; y >= 0; --y) {
        row(y, buffer);
        png_write_row(png, reinterpret_cast<png_const_bytep>(buffer));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
}  // namespace

std::vector<uint8_t> Texture2D::EncodeRowsToPNG(int width, int height, const RowSource& row, bool fast) {
    if (width <= 0 || height <= 0 || !SizeOk(width, height) || !row) return {};
    // Both vectors belong to this function, not to WriteRows, so they are released normally even
    // after libpng has jumped out. Whatever was written before a failure is dropped.
    std::vector<Color32> buffer(static_cast<size_t>(width));
    std::vector<uint8_t> out;
    if (!WriteRows(width, height, row, fast, buffer.data(), &out)) return {};
    return out;
}

bool Texture2D::DecodePngGray(std::string_view png, int& width, int& height, std::vector<uint8_t>& gray) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        png_image_free(&image);
        return false;
    }
    const int w = static_cast<int>(std::min<png_uint_32>(image.width, kMaxSide + 1));
    const int h = static_cast<int>(std::min<png_uint_32>(image.height, kMaxSide + 1));
    if (w == 0 || h == 0 || !SizeOk(w, h)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_GRAY;
    // The zero fill matters: with no background given, libpng blends transparent pixels onto what
    // the buffer holds, which makes this black.
    std::vector<uint8_t> buffer(static_cast<size_t>(w) * static_cast<size_t>(h));
    // The stride is positive here, one byte per pixel, so the rows stay in PNG order with the top
    // one first.
    if (!png_image_finish_read(&image, nullptr, buffer.data(), w, nullptr)) {
        png_image_free(&image);
        return false;
    }
    png_image_free(&image);
    // The outputs are set only after the decode has succeeded, so a failure leaves the caller's
    // values alone.
    width = w;
    height = h;
    gray = std::move(buffer);
    return true;
}

// Decodes at once and into the texture's own memory, unlike FromPng, so a damaged body is reported
// by the return value.
bool Texture2D::LoadImage(const uint8_t* data, size_t size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!data || size < 8 || std::memcmp(data, kSignature, 8) != 0) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        png_image_free(&image);
        return false;
    }
    int w = static_cast<int>(std::min<png_uint_32>(image.width, kMaxSide + 1));
    int h = static_cast<int>(std::min<png_uint_32>(image.height, kMaxSide + 1));
    if (w == 0 || h == 0 || !SizeOk(w, h)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    // A separate buffer receives the picture, and the members change only once the read has
    // succeeded; this is what keeps the old picture on failure.
    std::vector<Color32> buffer(static_cast<size_t>(w) * h);
    const png_int_32 stride = -static_cast<png_int_32>(w * 4);
    if (!png_image_finish_read(&image, nullptr, buffer.data(), stride, nullptr)) {
        png_image_free(&image);
        return false;
    }
    png_image_free(&image);
    // While png_ is set, Pixels() ignores pixels_, so it has to go for the new picture to be seen.
    png_.reset();
    width_ = w;
    height_ = h;
    pixels_ = std::move(buffer);
    return true;
}

// libpng reads and writes Color32 arrays as raw bytes with strides of width × 4; padding in the
// struct would shift the pixels.
static_assert(sizeof(Color32) == 4, "Color32 is the RGBA8 pixel layout");

// ---------------------------------------------------------------- Sprite, atlas, library

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
                                       float pixelsPerUnit, std::string name) {
    auto s = std::make_shared<Sprite>();
    s->name = std::move(name);
    s->texture = std::move(texture);
    s->rect = rect;
    s->pivot = pivot;
    s->pixelsPerUnit = pixelsPerUnit;
    return s;
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, std::string name) {
    Rect r;
    // Without a texture the rect keeps its default. The size is read before the pointer is moved
    // away below.
    if (texture) r = {0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    return Create(std::move(texture), r, {0.5f, 0.5f}, 100, std::move(name));
}

Vector2 Sprite::boundsSize() const {
    // A zero or negative scale falls back to 100, which avoids a division by zero. A rect 200 wide
    // at 100 pixels per unit is 2 units wide.
    float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 100;
    return {rect.width / ppu, rect.height / ppu};
}

// Null sprites are dropped here, so GetSprite can read the names without a check. Equal names are
// both kept, and GetSprite returns the one added first.
void SpriteAtlas::Add(std::shared_ptr<Sprite> s) {
    if (s) sprites_.push_back(std::move(s));
}

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(std::string_view spriteName) const {
    for (auto& s : sprites_)
        if (s->name == spriteName) return s;
    return nullptr;
}

void SpriteLibrary::AddAtlas(std::shared_ptr<SpriteAtlas> atlas) {
    if (!atlas) return;
    for (auto& a : atlases_)
        if (a->name == atlas->name) {
            // Replaced in its old position, so the order in which FindSprite searches the atlases
            // does not change.
            a = std::move(atlas);
            return;
        }
    atlases_.push_back(std::move(atlas));
}

std::shared_ptr<SpriteAtlas> SpriteLibrary::FindAtlas(std::string_view name) const {
    for (auto& a : atlases_)
        if (a->name == name) return a;
    return nullptr;
}

void SpriteLibrary::AddSprite(std::shared_ptr<Sprite> s) {
    if (!s) return;
    for (auto& x : sprites_)
        if (x->name == s->name) {
            x = std::move(s);
            return;
        }
    sprites_.push_back(std::move(s));
}

std::shared_ptr<Sprite> SpriteLibrary::FindSprite(std::string_view name) const {
    for (auto& s : sprites_)
        if (s->name == name) return s;
    for (auto& a : atlases_)
        if (auto s = a->GetSprite(name)) return s;
    // Splits at the first slash: "ui/icons/ok" looks for the sprite "icons/ok" in the atlas "ui".
    // It comes last, so a sprite whose full name contains a slash wins.
    if (auto slash = name.find('/'); slash != std::string_view::npos)
        if (auto a = FindAtlas(name.substr(0, slash))) return a->GetSprite(name.substr(slash + 1));
    return nullptr;
}

// Drops only the library's references; sprites and atlases that others still hold live on.
void SpriteLibrary::Clear() {
    atlases_.clear();
    sprites_.clear();
}

}  // namespace engine
