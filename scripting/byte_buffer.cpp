/*
 * Packs values into one string that grows at its end while a separate read position moves over it;
 * bytes already read stay in place. Fixed-size values go through Append and Take, which hold the
 * open and bounds checks, and floats travel as the integer of the same width with the same bits.
 * The length-prefixed reads put the position back themselves, since their prefix has already been
 * taken when the length proves wrong.
 */
#include "scripting/byte_buffer.h"

#include <bit>
#include <cstring>
#include <limits>

namespace sizzle {
namespace {

// Values are stored little-endian whatever the machine.
template <class T>
T Swapped(T v) {
    // Reversing twice gives the first order back, so one function serves writing and reading. On a
    // big-endian machine int 1 lies as 00 00 00 01 and becomes 01 00 00 00.
    if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
        return v;
    } else {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
        std::memcpy(&v, b, sizeof(T));
        return v;
    }
}

}  // namespace

void ByteBuffer::Close() {
    data_.clear();
    // Reset along with the data, or Remaining() would subtract past zero and wrap to a huge count.
    pos_ = 0;
    closed_ = true;
}

void ByteBuffer::CheckOpen() const {
    if (closed_) throw Error("ByteBuffer is closed");
}

void ByteBuffer::Append(const void* p, size_t n) {
    CheckOpen();
    data_.append(static_cast<const char*>(p), n);
}

void ByteBuffer::Take(void* p, size_t n) {
    CheckOpen();
    if (n > Remaining()) throw Error("ByteBuffer: read past the end");
    std::memcpy(p, data_.data() + pos_, n);
    pos_ += n;
}

#define SIZZLE_BUFFER_VALUE(Name, T)    \
    void ByteBuffer::Write##Name(T v) { \
        v = Swapped(v);                 \
        Append(&v, sizeof v);           \
    }                                   \
    T ByteBuffer::Read##Name() {        \
        T v;                            \
        Take(&v, sizeof v);             \
        return Swapped(v);              \
    }
SIZZLE_BUFFER_VALUE(Byte, uint8_t)
SIZZLE_BUFFER_VALUE(Short, int16_t)
SIZZLE_BUFFER_VALUE(Int, int32_t)
SIZZLE_BUFFER_VALUE(Long, int64_t)
#undef SIZZLE_BUFFER_VALUE

void ByteBuffer::WriteFloat(float v) {
    WriteInt(std::bit_cast<int32_t>(v));
}
float ByteBuffer::ReadFloat() {
    return std::bit_cast<float>(ReadInt());
}
void ByteBuffer::WriteDouble(double v) {
    WriteLong(std::bit_cast<int64_t>(v));
}
double ByteBuffer::ReadDouble() {
    return std::bit_cast<double>(ReadLong());
}

void ByteBuffer::WriteString(std::string_view v) {
    // Checked before anything is appended, so a refused string leaves no stray prefix. "abc" is
    // stored as 03 00 61 62 63.
    if (v.size() > std::numeric_limits<uint16_t>::max())
        throw Error("ByteBuffer: string longer than 65535 bytes");
    const auto n = Swapped(static_cast<uint16_t>(v.size()));
    Append(&n, sizeof n);
    Append(v.data(), v.size());
}

std::string ByteBuffer::ReadString() {
    // Kept for the rewind: with 5 bytes left and a prefix of 4, Take leaves 3, so pos_ goes back
    // to the prefix before the throw.
    const size_t start = pos_;
    uint16_t n;
    Take(&n, sizeof n);
    n = Swapped(n);
    if (n > Remaining()) {
        pos_ = start;
        throw Error("ByteBuffer: string longer than the bytes left");
    }
    std::string out = data_.substr(pos_, n);
    pos_ += n;
    return out;
}

void ByteBuffer::WriteBytes(std::string_view v) {
    if (v.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw Error("ByteBuffer: too many bytes");
    WriteInt(static_cast<int32_t>(v.size()));
    Append(v.data(), v.size());
}

std::string ByteBuffer::ReadBytes() {
    const size_t start = pos_;
    const int32_t n = ReadInt();
    if (n < 0 || static_cast<size_t>(n) > Remaining()) {
        pos_ = start;
        throw Error("ByteBuffer: byte count outside the bytes left");
    }
    std::string out = data_.substr(pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return out;
}

}  // namespace sizzle
