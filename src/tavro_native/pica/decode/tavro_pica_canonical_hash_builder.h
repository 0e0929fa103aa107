#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "tavro_native/pica/tavro_pica_content_hash.h"

namespace TavroNativeGame {

// The values a canonical sink takes, as their little-endian bytes; floats go in as their bit patterns.
// The sink gives `Bytes<N>(value)`, which takes the low N bytes of the value.
template <typename Sink>
class CanonicalValues {
public:
    void U8(std::uint8_t value) { self().template Bytes<1>(value); }
    void Bool(bool value) { U8(value ? 1 : 0); }
    void U16(std::uint16_t value) { self().template Bytes<2>(value); }
    void U32(std::uint32_t value) { self().template Bytes<4>(value); }
    void U64(std::uint64_t value) { self().template Bytes<8>(value); }
    void F32(float value) { U32(std::bit_cast<std::uint32_t>(value)); }

private:
    Sink& self() { return static_cast<Sink&>(*this); }
};

// An FNV-1a state over the values' bytes.
class CanonicalHashBuilder : public CanonicalValues<CanonicalHashBuilder> {
public:
    explicit CanonicalHashBuilder(std::uint64_t start) : state(start) {}

    void Words(std::span<const std::uint32_t> words) { state = TavroPicaContentHashWords(words, state); }
    void Raw(std::span<const std::uint8_t> bytes) { state = TavroPicaContentHash(bytes, state); }

    std::uint64_t Value() const { return state; }

private:
    friend class CanonicalValues<CanonicalHashBuilder>;

    // Inline: a draw's identity takes hundreds of small values, and a call per value cost more than
    // the hashing itself.
    template <std::size_t N>
    void Bytes(std::uint64_t value) {
        std::uint64_t h = state;
        for (std::size_t i = 0; i < N; ++i) {
            h = (h ^ ((value >> (8 * i)) & 0xFFu)) * kTavroPicaContentHashPrime;
        }
        state = h;
    }

    std::uint64_t state;
};

// A sink that stores the values' bytes, through the sink's `Extend(count)`: room for `count` more
// bytes, counted as written.
template <typename Sink>
class CanonicalByteStore : public CanonicalValues<Sink> {
public:
    void Words(std::span<const std::uint32_t> words) {
        if (words.empty()) return;
        std::uint8_t* out = self().Extend(words.size_bytes());
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, words.data(), words.size_bytes());
        } else {
            for (const std::uint32_t word : words) {
                for (std::size_t i = 0; i < 4; ++i) *out++ = static_cast<std::uint8_t>(word >> (8 * i));
            }
        }
    }
    void Raw(std::span<const std::uint8_t> bytes) {
        if (!bytes.empty()) std::memcpy(self().Extend(bytes.size()), bytes.data(), bytes.size());
    }

private:
    friend class CanonicalValues<Sink>;

    Sink& self() { return static_cast<Sink&>(*this); }

    // Little-endian on any host: one store where that is the host's order.
    template <std::size_t N>
    void Bytes(std::uint64_t value) {
        std::uint8_t* const out = self().Extend(N);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, &value, N);
        } else {
            for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
};

// The bytes a CanonicalHashBuilder would hash, kept instead: hashing them from the same start gives
// the builder's value, and equal bytes give it without hashing again.
class CanonicalByteRecorder : public CanonicalByteStore<CanonicalByteRecorder> {
public:
    // Keeps the buffer: a recorder is refilled for every draw.
    void Clear() { size_ = 0; }

    std::span<const std::uint8_t> Recorded() const { return {buffer_.data(), size_}; }

    class Writer;

private:
    friend class CanonicalByteStore<CanonicalByteRecorder>;

    // Growth is rare after the first draws, so the common path is a compare and an add.
    std::uint8_t* Extend(std::size_t count) {
        if (buffer_.size() - size_ < count) Grow(size_, count);
        std::uint8_t* const out = buffer_.data() + size_;
        size_ += count;
        return out;
    }
    // Out of line and given the count by value, so that a writer's position never leaves its registers.
    [[gnu::noinline, gnu::cold]] void Grow(std::size_t used, std::size_t count) {
        buffer_.resize(std::max(2 * buffer_.size(), used + count));
    }

    std::vector<std::uint8_t> buffer_;
    std::size_t size_ = 0;
};

// Refills a recorder through a position the writer holds itself: the recorder's own count sits in
// memory that every byte written may alias, so each value would store and reload it; a local writer's
// position stays in a register. The recorder holds the bytes once the writer is gone.
class CanonicalByteRecorder::Writer : public CanonicalByteStore<CanonicalByteRecorder::Writer> {
public:
    explicit Writer(CanonicalByteRecorder& recorder)
        : recorder_(recorder),
          begin_(recorder.buffer_.data()),
          out_(begin_),
          end_(begin_ + recorder.buffer_.size()) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { recorder_.size_ = static_cast<std::size_t>(out_ - begin_); }

private:
    friend class CanonicalByteStore<Writer>;

    std::uint8_t* Extend(std::size_t count) {
        if (static_cast<std::size_t>(end_ - out_) < count) Grow(count);
        std::uint8_t* const out = out_;
        out_ += count;
        return out;
    }
    void Grow(std::size_t count) {
        const std::size_t used = static_cast<std::size_t>(out_ - begin_);
        recorder_.Grow(used, count);
        begin_ = recorder_.buffer_.data();
        out_ = begin_ + used;
        end_ = begin_ + recorder_.buffer_.size();
    }

    CanonicalByteRecorder& recorder_;
    std::uint8_t* begin_;
    std::uint8_t* out_;
    std::uint8_t* end_;
};

// A value of inputs recorded at each call, kept with the last call's inputs: successive draws mostly
// repeat their inputs, and comparing the bytes costs less than computing the value again. One per
// thread and per use.
class CanonicalInputsMemo {
public:
    // `record(writer)` writes the inputs; `compute(bytes)` gives the value of inputs unlike the last.
    template <class Record, class Compute>
    std::uint64_t Value(Record record, Compute compute) {
        {
            CanonicalByteRecorder::Writer writer(current_);
            record(writer);
        }
        const std::span<const std::uint8_t> bytes = current_.Recorded();
        if (filled_ && std::ranges::equal(bytes, last_.Recorded())) return value_;
        value_ = compute(bytes);
        filled_ = true;
        std::swap(current_, last_);
        return value_;
    }

private:
    CanonicalByteRecorder current_;
    CanonicalByteRecorder last_;
    std::uint64_t value_ = 0;
    bool filled_ = false;
};

// Stored identities, versions and hashes use 0 for absent, so a computed 0 is kept as 1.
constexpr std::uint64_t NonZeroTavroPicaHash(std::uint64_t value) {
    return value == 0 ? 1 : value;
}

}  // namespace TavroNativeGame
