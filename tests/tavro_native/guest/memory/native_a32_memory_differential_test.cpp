// Long seeded random sequences of map, sized, byte, fill and pointer operations against a deliberately
// simple reference: sorted regions over byte vectors, searched linearly, no page tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tavro_native/guest/memory/memory_test_support.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace {

using namespace memory_test;

// Oracle for the sequences: each region owns a plain byte vector, and a range is valid only when a
// single region holds the whole of it. Map refuses overlaps, so Find has at most one possible
// answer whatever order it searches in.
class ReferenceMemory {
public:
    struct Region {
        std::uint32_t base;
        std::vector<std::uint8_t> bytes;
        bool writable;
        // Computed in 64 bits because a region may end exactly at 2^32: 0xFFFFE800 + 0x1800 is
        // 0x100000000, which would become 0 in 32 bits and break the upper-bound tests.
        std::uint64_t End() const { return std::uint64_t{base} + bytes.size(); }
    };

    std::vector<Region> regions;

    // Returns an empty string on success, otherwise the message MapRegion must give for the same
    // request. MapBoth compares the text, so the order of the checks counts as well: range, image
    // length, overlap. Nothing is stored on refusal.
    std::string Map(std::uint32_t base, std::uint64_t size, bool writable, const std::vector<std::uint8_t>& image) {
        if (size == 0 || std::uint64_t{base} + size > 0x100000000ull) return "guest memory region has an invalid address range";
        if (image.size() > size) return "guest memory initial image exceeds its region";
        // Intervals are half-open, so regions may touch: with 0x10000 to 0x11800 mapped, a new
        // base of 0x11800 is not below End() and no overlap is reported.
        for (const Region& r : regions) {
            if (r.base < std::uint64_t{base} + size && base < r.End()) return "guest memory regions overlap";
        }
        Region region{base, std::vector<std::uint8_t>(size), writable};
        std::copy(image.begin(), image.end(), region.bytes.begin());
        regions.push_back(std::move(region));
        // Lookups do not depend on the order, but Address picks regions by index, so sorting
        // decides which region a given random draw lands in.
        std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) { return a.base < b.base; });
        return "";
    }

    // The result points into the regions vector and is good only until the next successful Map,
    // which may reallocate or reorder it. Length 0 gives null here, while Read and Write accept it
    // before calling; the pointer cases in Step rely on that difference.
    Region* Find(std::uint32_t address, std::uint64_t length) {
        if (length == 0 || std::uint64_t{address} + length > 0x100000000ull) return nullptr;
        for (Region& r : regions) {
            if (r.base <= address && std::uint64_t{address} + length <= r.End()) return &r;
        }
        return nullptr;
    }

    bool Read(std::uint32_t address, std::uint64_t length, std::uint8_t* out) {
        // Empty ranges succeed even at unmapped addresses. Returning early also keeps the possibly
        // null data pointer of an empty vector away from memcpy.
        if (length == 0) return true;
        Region* r = Find(address, length);
        if (r == nullptr) return false;
        std::memcpy(out, r->bytes.data() + (address - r->base), length);
        return true;
    }

    // host: ignore the writable flag.
    bool Write(std::uint32_t address, std::uint64_t length, const std::uint8_t* bytes, bool host) {
        if (length == 0) return true;
        Region* r = Find(address, length);
        // Both checks precede the copy, so a refused write changes nothing, even when only its
        // tail runs out of the region.
        if (r == nullptr || (!host && !r->writable)) return false;
        std::memcpy(r->bytes.data() + (address - r->base), bytes, length);
        return true;
    }
};

// Applies the same randomly drawn operations to memory_ and reference_ and compares the outcome of
// each one. An operation that changes one side must change the other in the same step, or later
// steps report differences far from the cause.
class Sequence {
public:
    Sequence(std::uint32_t seed, bool trace) : random_(seed) {
        memory_.EnableWriteTraceFingerprint(trace);
        // Fixed layout first: two regions sharing a page, a read-only one, one ending at 2^32.
        MapBoth(0x00010000, 0x1800, true);
        MapBoth(0x00011800, 0x2800, true);
        MapBoth(0x00100000, 0x3000, false);
        MapBoth(0xFFFFE800, 0x1800, true);
    }

    // ASSERT macros return only from the function they stand in, so the loop has to ask for
    // failures itself. HasFailure covers the whole current test: once one seed has failed, later
    // sequences skip their steps and go straight to CompareAll.
    void Run(int steps) {
        for (int i = 0; i < steps && !::testing::Test::HasFailure(); ++i) {
            step_ = i;
            Step();
        }
        CompareAll();
    }

    const NativeA32Memory& Memory() const { return memory_; }

private:
    // Uniform in 0 to n - 1. n must not be 0, since n - 1 would wrap to the full 32-bit range. A
    // seed repeats its sequence only with the same standard library, because the distribution's
    // algorithm is left to the implementation.
    std::uint32_t Below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random_); }

    void MapBoth(std::uint32_t base, std::uint64_t size, bool writable) {
        // About half the requests carry an image of 0 to 63 bytes, cut to the region size, so the
        // image-length refusal is not reached from here.
        std::vector<std::uint8_t> image(Below(2) ? std::min<std::uint64_t>(size, Below(64)) : 0);
        for (auto& b : image) b = static_cast<std::uint8_t>(Below(256));
        // The name is never empty, so the refusal for a missing name, which the reference does not
        // model, cannot arise.
        auto config = Config("r" + std::to_string(base), base, size, writable);
        config.initial_image = image;
        std::string error;
        const bool mapped = memory_.MapRegion(config, &error);
        const std::string expected = reference_.Map(base, size, writable, image);
        ASSERT_EQ(mapped, expected.empty()) << "step " << step_;
        if (!mapped) {
            ASSERT_EQ(error, expected);
        }
    }

    // Addresses near region edges and page boundaries, where the paths differ.
    std::uint32_t Address() {
        // Of ten kinds, 0 is any 32-bit address, 1 to 3 aim at a region's base, its end or a page
        // boundary, and the other six at a byte inside a region.
        const std::uint32_t kind = Below(10);
        if (kind == 0 || reference_.regions.empty()) return static_cast<std::uint32_t>(random_());
        const auto& r = reference_.regions[Below(static_cast<std::uint32_t>(reference_.regions.size()))];
        // Ranges from -12 to 11, wider than the largest 8-byte access. At -12 such an access stops
        // 4 bytes short of the anchor, at -8 it ends right at it, and from -7 to -1 it crosses it.
        const std::int64_t jitter = static_cast<std::int64_t>(Below(24)) - 12;
        std::int64_t anchor;
        switch (kind) {
            case 1: anchor = r.base; break;
            case 2: anchor = static_cast<std::int64_t>(r.End()); break;
            // Rounds a random byte of the region down to its page, then half the time steps to the
            // next page. From page 0xFFFFF000 that step wraps to 0, which the final cast to 32
            // bits makes equivalent to 2^32.
            case 3: anchor = ((r.base + Below(static_cast<std::uint32_t>(r.bytes.size()))) & ~0xFFFu) + (Below(2) ? 0x1000 : 0); break;
            default: anchor = r.base + Below(static_cast<std::uint32_t>(r.bytes.size())); break;
        }
        return static_cast<std::uint32_t>(anchor + jitter);
    }

    std::uint8_t Size() {
        // Each valid width has two chances in nine. The single 3 is a width the sized calls must
        // refuse.
        static constexpr std::uint8_t kSizes[] = {1, 2, 4, 8, 1, 2, 4, 8, 3};
        return kSizes[Below(9)];
    }

    // Favours short lengths, including 0, but case 2 goes up to 0x10FF, enough to cover one full
    // page and parts of the pages on both sides.
    std::uint64_t Length() {
        switch (Below(4)) {
            case 0: return Below(4);
            case 1: return Below(32);
            case 2: return Below(0x1100);
            default: return Below(300);
        }
    }

    std::uint64_t Value() {
        return (std::uint64_t{static_cast<std::uint32_t>(random_())} << 32) | static_cast<std::uint32_t>(random_());
    }

    static std::uint64_t Mask(std::uint8_t size) { return size == 8 ? ~0ull : (1ull << (8 * size)) - 1; }

    template <typename T>
    void FastRead(std::uint32_t address) {
        T value{};
        // A marker that must survive a successful access; on refusal it has to be replaced by the
        // address that was passed in, not by the first byte that is out of range.
        std::uint32_t fault = 0x5EED;
        const bool ok = memory_.ReadFast(address, &value, &fault);
        std::uint8_t expected[8] = {};
        const bool ref = reference_.Read(address, sizeof(T), expected);
        ASSERT_EQ(ok, ref) << "fast read " << sizeof(T) << " at " << std::hex << address << " step " << std::dec << step_;
        if (ok) {
            T want{};
            std::memcpy(&want, expected, sizeof(T));
            ASSERT_EQ(value, want) << std::hex << address;
            ASSERT_EQ(fault, 0x5EEDu);
        } else {
            ASSERT_EQ(fault, address);
        }
    }

    template <typename T>
    void FastWrite(std::uint32_t address) {
        const T value = static_cast<T>(Value());
        std::uint32_t fault = 0x5EED;
        const bool ok = memory_.WriteFast(address, value, &fault);
        const bool ref = reference_.Write(address, sizeof(T), reinterpret_cast<const std::uint8_t*>(&value), false);
        ASSERT_EQ(ok, ref) << "fast write " << sizeof(T) << " at " << std::hex << address << " step " << std::dec << step_;
        ASSERT_EQ(fault, ok ? 0x5EEDu : address);
    }

    void Step() {
        // Drawn before the operation is chosen, so each step consumes random numbers even when it
        // ends up doing nothing.
        const std::uint32_t address = Address();
        switch (Below(16)) {
            case 0:
                // Roughly nine attempts in 6000 steps (6000 / 16 / 40). The cap leaves room for
                // ten regions beyond the four from the constructor.
                if (Below(40) == 0 && reference_.regions.size() < 14) {
                    // New regions: random, or sharing a page with an existing one, or ending at 2^32.
                    const std::uint64_t size = 1 + Below(0x2400);
                    std::uint32_t base = address;
                    // The size is at least 1, so the base fits in 32 bits. The constructor has
                    // already mapped the last address, so this request exercises the overlap
                    // refusal.
                    if (Below(3) == 0) base = static_cast<std::uint32_t>(0x100000000ull - size);
                    MapBoth(base, size, Below(4) != 0);
                }
                break;
            case 1: FastRead<std::uint8_t>(address); break;
            case 2: FastRead<std::uint16_t>(address); break;
            case 3: FastRead<std::uint32_t>(address); break;
            case 4: FastRead<std::uint64_t>(address); break;
            case 5:
                switch (Below(4)) {
                    case 0: FastWrite<std::uint8_t>(address); break;
                    case 1: FastWrite<std::uint16_t>(address); break;
                    case 2: FastWrite<std::uint32_t>(address); break;
                    default: FastWrite<std::uint64_t>(address); break;
                }
                break;
            case 6: {
                const std::uint8_t size = Size();
                std::uint64_t value = 0;
                std::uint32_t fault = 0x5EED;
                const bool ok = memory_.ReadSized(address, size, &value, &fault);
                // Only the low bytes are filled in, so comparing all 64 bits also demands that a
                // narrow read is zero-extended. Copying into the start of the integer matches
                // guest order on a little-endian host.
                std::uint64_t expected = 0;
                const bool ref = size != 3 && reference_.Read(address, size, reinterpret_cast<std::uint8_t*>(&expected));
                ASSERT_EQ(ok, ref) << "sized read " << int(size) << " at " << std::hex << address;
                ASSERT_EQ(fault, ok ? 0x5EEDu : address);
                if (ok) {
                    ASSERT_EQ(value, expected);
                }
                break;
            }
            case 7: {
                const std::uint8_t size = Size();
                const std::uint64_t value = Value();
                std::uint32_t fault = 0x5EED;
                const bool ok = memory_.WriteSized(address, size, value, &fault);
                // The reference would accept three bytes, so the width rule is applied here, and
                // short-circuiting keeps its contents unchanged.
                const bool ref = size != 3 && reference_.Write(address, size, reinterpret_cast<const std::uint8_t*>(&value), false);
                ASSERT_EQ(ok, ref) << "sized write " << int(size) << " at " << std::hex << address;
                ASSERT_EQ(fault, ok ? 0x5EEDu : address);
                break;
            }
            case 8: {
                std::vector<std::uint8_t> got(Length(), 0xEE);
                std::vector<std::uint8_t> want(got.size(), 0xEE);
                const bool ok = memory_.ReadBytes(address, got);
                ASSERT_EQ(ok, reference_.Read(address, want.size(), want.data())) << std::hex << address;
                if (ok) {
                    ASSERT_EQ(got, want);
                }
                break;
            }
            case 9:
            case 10: {
                std::vector<std::uint8_t> bytes(Length());
                for (auto& b : bytes) b = static_cast<std::uint8_t>(Below(256));
                const bool host = Below(3) == 0;
                const bool ok = host ? memory_.WriteHostBytes(address, bytes) : memory_.WriteBytes(address, bytes);
                ASSERT_EQ(ok, reference_.Write(address, bytes.size(), bytes.data(), host)) << std::hex << address;
                break;
            }
            // A fill is modelled as an ordinary guest write of equal bytes, so it obeys the
            // writable flag and succeeds for length 0.
            case 11: {
                const std::uint64_t length = Length();
                const auto value = static_cast<std::uint8_t>(Below(256));
                const std::vector<std::uint8_t> bytes(length, value);
                ASSERT_EQ(memory_.Fill(address, length, value), reference_.Write(address, length, bytes.data(), false));
                break;
            }
            case 12: {
                const std::uint64_t length = Length();
                const std::uint8_t* pointer = memory_.GetReadPointer(address, length);
                // Find is called directly because a pointer request for length 0 must give null,
                // unlike a read of length 0.
                auto* region = reference_.Find(address, length);
                ASSERT_EQ(pointer != nullptr, region != nullptr) << std::hex << address << " " << length;
                if (pointer != nullptr) {
                    ASSERT_EQ(0, std::memcmp(pointer, region->bytes.data() + (address - region->base), length));
                }
                break;
            }
            case 13: {
                const std::uint64_t length = Length();
                std::uint8_t* pointer = memory_.GetWritePointer(address, length);
                auto* region = reference_.Find(address, length);
                ASSERT_EQ(pointer != nullptr, region != nullptr && region->writable) << std::hex << address;
                if (pointer != nullptr) {
                    ASSERT_EQ(0, std::memcmp(pointer, region->bytes.data() + (address - region->base), length));
                    const auto value = static_cast<std::uint8_t>(Below(256));
                    // Writing through the raw pointer bypasses the write methods, so the reference
                    // gets the same bytes by hand. Later reads through the other paths must see
                    // them.
                    std::memset(pointer, value, length);
                    std::memset(region->bytes.data() + (address - region->base), value, length);
                }
                break;
            }
            case 14: {
                // The bus interface the title code module sees.
                tavro::recomp::a32::MemoryBus& bus = memory_;
                std::uint32_t value = 0;
                const bool ok = bus.Read32(address, &value);
                std::uint32_t want = 0;
                ASSERT_EQ(ok, reference_.Read(address, 4, reinterpret_cast<std::uint8_t*>(&want)));
                if (ok) {
                    ASSERT_EQ(value, want);
                }
                const auto byte = static_cast<std::uint8_t>(Below(256));
                ASSERT_EQ(bus.Write8(address, byte), reference_.Write(address, 1, &byte, false));
                break;
            }
            default:
                // About six times in a full run. The reference stays as it is, since replacing the
                // object must not alter what the guest sees.
                if (Below(60) == 0) {
                    // Copies and moves rebuild or hand over the page tables; the contents must follow.
                    if (Below(2)) {
                        // The copy dies at the end of this block, so memory_ must not keep
                        // pointers into the temporary object itself.
                        NativeA32Memory copy(memory_);
                        memory_ = std::move(copy);
                    } else {
                        NativeA32Memory other;
                        other = memory_;
                        memory_ = other;
                    }
                }
                break;
        }
    }

    // Reads every region in full, which catches stray writes to bytes that no later step happened
    // to read.
    void CompareAll() {
        ASSERT_EQ(memory_.RegionCount(), reference_.regions.size());
        for (const auto& r : reference_.regions) {
            std::vector<std::uint8_t> got(r.bytes.size());
            ASSERT_TRUE(memory_.ReadBytes(r.base, got));
            ASSERT_EQ(got, r.bytes) << std::hex << r.base;
        }
    }

    std::mt19937 random_;
    NativeA32Memory memory_;
    ReferenceMemory reference_;
    // Stays -1 while the constructor maps the fixed layout, so a failure reported at step -1 comes
    // from there.
    int step_ = -1;
};

class NativeA32MemoryDifferential : public ::testing::TestWithParam<bool> {};

// Each seed gets a fresh pair of memories, and the trace setting must not change any result
// compared along the way.
TEST_P(NativeA32MemoryDifferential, MatchesTheReferenceModel) {
    const bool trace = GetParam();
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Sequence sequence(seed * 7919u, trace);
        sequence.Run(6000);
        if (trace) {
            EXPECT_EQ(sequence.Memory().FastReadMismatchCount(), 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WriteTrace, NativeA32MemoryDifferential, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "TraceOn" : "TraceOff"; });

}  // namespace
