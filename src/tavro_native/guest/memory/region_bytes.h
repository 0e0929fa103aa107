#pragma once

// The storage of one guest memory region: either zeroed storage whose pages cost nothing until the
// guest touches them, or a byte vector taken over (a savestate's decoded image, maybe inside the
// buffer it was decoded into), so that a region restored from a state owns the decoded bytes instead
// of a copy of them. Its size is set once.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/spare_buffers.h"
#include "tavro_native/guest/memory/zeroed_allocator.h"

namespace TavroNativeGame {

// A region's image inside a larger decoded buffer: bytes [offset, offset + size) of `storage`. In a
// state document a one-byte binary value whose bytes start at `stand_in` stands for it.
struct RegionImage {
    std::vector<std::uint8_t> storage;
    std::size_t offset = 0;
    std::size_t size = 0;
    const std::uint8_t* stand_in = nullptr;
};

class RegionBytes {
public:
    RegionBytes() = default;
    // `size` zero bytes.
    explicit RegionBytes(std::size_t size) : zeroed_(size) {}
    // The bytes of `image`, in its own storage; `image` is left empty.
    explicit RegionBytes(std::vector<std::uint8_t>&& image)
        : taken_(std::move(image)), taken_size_(taken_.size()), is_taken_(true) {}
    // Bytes [offset, offset + size) of `storage`, where they lie; `storage` is left empty.
    RegionBytes(std::vector<std::uint8_t>&& storage, std::size_t offset, std::size_t size)
        : taken_(std::move(storage)), taken_offset_(offset), taken_size_(size), is_taken_(true) {}

    // A copy always lives in zeroed storage of its own.
    RegionBytes(const RegionBytes& other) : zeroed_(other.size()) {
        if (!other.empty()) std::memcpy(zeroed_.data(), other.data(), other.size());
    }
    RegionBytes& operator=(const RegionBytes& other) {
        if (this != &other) *this = RegionBytes(other);
        return *this;
    }
    RegionBytes(RegionBytes&& other) noexcept
        : zeroed_(std::move(other.zeroed_)),
          taken_(std::move(other.taken_)),
          taken_offset_(other.taken_offset_),
          taken_size_(other.taken_size_),
          is_taken_(other.is_taken_) {
        other.Clear();
    }
    RegionBytes& operator=(RegionBytes&& other) noexcept {
        if (this != &other) {
            Release();
            zeroed_ = std::move(other.zeroed_);
            taken_ = std::move(other.taken_);
            taken_offset_ = other.taken_offset_;
            taken_size_ = other.taken_size_;
            is_taken_ = other.is_taken_;
            other.Clear();
        }
        return *this;
    }
    ~RegionBytes() { Release(); }

    std::uint8_t* data() { return is_taken_ ? taken_.data() + taken_offset_ : zeroed_.data(); }
    const std::uint8_t* data() const { return is_taken_ ? taken_.data() + taken_offset_ : zeroed_.data(); }
    std::size_t size() const { return is_taken_ ? taken_size_ : zeroed_.size(); }
    bool empty() const { return size() == 0; }
    std::uint8_t* begin() { return data(); }
    std::uint8_t* end() { return data() + size(); }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size(); }

private:
    void Clear() noexcept {
        decltype(zeroed_)().swap(zeroed_);
        decltype(taken_)().swap(taken_);
        taken_offset_ = 0;
        taken_size_ = 0;
        is_taken_ = false;
    }
    // Taken storage came from a decoder's buffers and goes back to them for the next load.
    void Release() noexcept {
        if (is_taken_) tavro_platform::KeepSpareBytes(taken_);
        Clear();
    }

    std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>> zeroed_;
    std::vector<std::uint8_t> taken_;
    std::size_t taken_offset_ = 0;
    std::size_t taken_size_ = 0;
    bool is_taken_ = false;
};

}  // namespace TavroNativeGame
