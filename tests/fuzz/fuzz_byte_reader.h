#pragma once

// Reads a fuzz input front to back; past the end every read gives zeros (or nothing), so a target
// never needs a length check of its own.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace tavro_fuzz {

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool More() const { return at_ < size_; }
    bool Done() const { return at_ >= size_; }

    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Little-endian, whatever the host.
    std::uint16_t Half() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
    std::uint32_t Word() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return value;
    }
    float Float() {
        const std::uint32_t bits = Word();
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // The next sizeof(T) bytes as a T in host order; a short tail is zero-filled.
    template <typename T>
    T Take() {
        unsigned char bytes[sizeof(T)] = {};
        const std::size_t n = std::min(sizeof(T), size_ - at_);
        if (n > 0) std::memcpy(bytes, data_ + at_, n);
        at_ += n;
        T value{};
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    template <std::size_t N>
    void Fill(std::array<std::uint8_t, N>& out) {
        for (std::uint8_t& byte : out) byte = Byte();
    }

    // Up to `length` bytes, fewer at the end.
    std::span<const std::uint8_t> Span(std::size_t length) {
        length = std::min(length, size_ - at_);
        const std::span<const std::uint8_t> out(data_ + at_, length);
        at_ += length;
        return out;
    }
    std::vector<std::uint8_t> Bytes(std::size_t length) {
        const std::span<const std::uint8_t> bytes = Span(length);
        return {bytes.begin(), bytes.end()};
    }
    std::string_view Text(std::size_t length) {
        const std::span<const std::uint8_t> bytes = Span(length);
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }
    std::span<const std::uint8_t> Rest() { return Span(size_ - at_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace tavro_fuzz
