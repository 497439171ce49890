// ByteBuffer: the framework's message buffer. Values are written at the end and read from a read
// position that starts at the beginning, little-endian: byte (unsigned 8 bits), short (16), int
// (32), long (64), float, double; a string is its byte count as an unsigned short followed by its
// bytes; bytes and buffers are their count as an int followed by the bytes.
//
// A read that would pass the end, or a length that is negative or longer than what is left, throws
// ByteBuffer::Error and moves nothing: a short or broken message never reads as values. Once
// closed the buffer holds nothing and refuses writes and reads.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sizzle {

class ByteBuffer {
public:
    struct Error : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    ByteBuffer() = default;
    // A buffer to read the given bytes from.
    explicit ByteBuffer(std::string bytes) : data_(std::move(bytes)) {}

    void Close();
    bool closed() const { return closed_; }

    void WriteByte(uint8_t v);
    void WriteShort(int16_t v);
    void WriteInt(int32_t v);
    void WriteLong(int64_t v);
    void WriteFloat(float v);
    void WriteDouble(double v);
    void WriteString(std::string_view v);  // longer than 65535 bytes: Error
    void WriteBytes(std::string_view v);
    void WriteBuffer(std::string_view v) { WriteBytes(v); }

    uint8_t ReadByte();
    int16_t ReadShort();
    int32_t ReadInt();
    int64_t ReadLong();
    float ReadFloat();
    double ReadDouble();
    std::string ReadString();
    std::string ReadBytes();
    std::string ReadBuffer() { return ReadBytes(); }

    // Everything written, from the start (the read position does not matter).
    const std::string& ToBytes() const { return data_; }
    // Nothing is held back in memory; kept for scripts that flush before sending.
    void Flush() {}
    size_t Remaining() const { return data_.size() - pos_; }

private:
    void Append(const void* p, size_t n);
    void Take(void* p, size_t n);
    void CheckOpen() const;
    std::string data_;
    size_t pos_ = 0;
    bool closed_ = false;
};

}  // namespace sizzle
