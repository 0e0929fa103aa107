/*
 * Checks that the span helpers read, write and refuse just as the memory's own operations do. The
 * main test applies one write to two identically built memories, once through the helper and once
 * through WriteBytes, and compares everything that can be observed afterwards. The other tests
 * cover the write observer and the refused spans. Each test builds its own memory, so no state
 * passes between them.
 */
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "tavro_native/guest/auxiliary/native_span_helpers.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace {

using namespace TavroNativeGame;

// RAM covers 0x10000 to 0x12FFF, three pages of 0x1000 bytes, and ROM covers 0x20000 to 0x20FFF.
// The gap between them and the space above stay unmapped.
constexpr std::uint32_t kSpanRam = 0x10000;
constexpr std::uint32_t kSpanRom = 0x20000;

NativeA32Memory MakeMemory() {
    NativeA32Memory memory;
    std::string error;
    NativeA32MemoryRegionConfig ram{"ram", kSpanRam, 0x3000, true, false, {}};
    NativeA32MemoryRegionConfig rom{"rom", kSpanRom, 0x1000, false, false, {}};
    if (!memory.MapRegion(ram, &error) || !memory.MapRegion(rom, &error)) throw std::runtime_error(error);
    return memory;
}

// Counts up from 0x31 and wraps at 256, so the first byte written to zeroed RAM is a visible
// change.
std::vector<std::uint8_t> Pattern(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0x31});
    return bytes;
}

// Everything observable about one write: bytes, generation counter, page stamps, state.
struct Trace {
    std::uint64_t content;
    std::uint64_t state;
    std::uint64_t generation;
    std::optional<std::uint64_t> first_page;
    std::optional<std::uint64_t> second_page;
    bool operator==(const Trace&) const = default;
};

// Stamps are read for the second and third RAM pages only, so the write cases stay at or above
// kSpanRam + 0x1000.
Trace Observe(const NativeA32Memory& memory) {
    return {memory.ContentFingerprint(), memory.StateFingerprint(), memory.WriteGeneration(),
            memory.RangeWriteGeneration(kSpanRam + 0x1000, 0x1000), memory.RangeWriteGeneration(kSpanRam + 0x2000, 0x1000)};
}

TEST(NativeSpanHelpersTest, WritesLeaveWhatTheMemoryOwnWriteLeaves) {
    struct Case {
        const char* name;
        std::uint32_t address;
        std::size_t length;
        bool trace;
    };
    const std::array<Case, 5> cases = {{{"inside a page", kSpanRam + 0x1010, 48, false},
                                        {"whole page", kSpanRam + 0x1000, 0x1000, false},
                                        {"one byte", kSpanRam + 0x1FFF, 1, false},
                                        {"across pages", kSpanRam + 0x1FF0, 48, false},
                                        {"write trace on", kSpanRam + 0x1010, 48, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeA32Memory direct = MakeMemory();
        NativeA32Memory general = MakeMemory();
        // Tracing has to be set the same way on both memories before the write, or their trace
        // fingerprints could not be compared.
        direct.EnableWriteTraceFingerprint(c.trace);
        general.EnableWriteTraceFingerprint(c.trace);
        const std::vector<std::uint8_t> bytes = Pattern(c.length);
        ASSERT_TRUE(NativeWriteBytes(direct, c.address, bytes));
        ASSERT_TRUE(general.WriteBytes(c.address, bytes));
        EXPECT_EQ(Observe(direct), Observe(general));
        EXPECT_EQ(direct.WriteTraceFingerprint(), general.WriteTraceFingerprint());
        std::vector<std::uint8_t> back(c.length);
        ASSERT_TRUE(NativeReadBytes(direct, c.address, back));
        EXPECT_EQ(back, bytes);
    }
}

TEST(NativeSpanHelpersTest, ObservedPagesStillReachTheObserver) {
    NativeA32Memory memory = MakeMemory();
    std::vector<std::pair<std::uint32_t, std::uint64_t>> seen;
    memory.SetWriteObserver([&](std::uint32_t address, std::uint64_t length) { seen.emplace_back(address, length); });
    ASSERT_TRUE(memory.ObserveWrites(kSpanRam + 0x1000, 0x1000));
    ASSERT_TRUE(NativeWriteBytes(memory, kSpanRam + 0x1100, Pattern(16)));
    // The observer gets one call with the exact span written, not the bounds of the observed page.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, kSpanRam + 0x1100);
    EXPECT_EQ(seen[0].second, 16u);
}

TEST(NativeSpanHelpersTest, RefusalsMatchTheGeneralOperations) {
    NativeA32Memory memory = MakeMemory();
    const std::uint64_t before = memory.ContentFingerprint();
    const std::vector<std::uint8_t> bytes = Pattern(32);
    EXPECT_FALSE(NativeWriteBytes(memory, kSpanRom + 0x10, bytes));
    // The first 16 bytes would still fit in RAM. The unchanged fingerprint below shows that a
    // refused write stores no part of its data.
    EXPECT_FALSE(NativeWriteBytes(memory, kSpanRam + 0x2FF0, bytes));  // runs off the region
    EXPECT_FALSE(NativeWriteBytes(memory, 0x90000, bytes));
    EXPECT_EQ(memory.ContentFingerprint(), before);
    EXPECT_FALSE(NativeSpanWritable(memory, kSpanRom, 4));
    // The span ends exactly at the page boundary 0x1000, while the next one reaches 0x1004 in the
    // following page.
    EXPECT_TRUE(NativeSpanWritable(memory, kSpanRam + 0xFFC, 4));
    EXPECT_TRUE(NativeSpanWritable(memory, kSpanRam + 0xFFC, 8));  // across pages, one region
    EXPECT_FALSE(NativeSpanWritable(memory, kSpanRam + 0x2FFC, 8));
    memory.EnableWriteTraceFingerprint(true);
    EXPECT_FALSE(NativeSpanWritable(memory, kSpanRom, 4));
    EXPECT_TRUE(NativeSpanWritable(memory, kSpanRam, 4));

    // The 0xEE filler proves that the read really stores the zeros of a region mapped without
    // initial bytes.
    std::vector<std::uint8_t> out(32, 0xEE);
    EXPECT_TRUE(NativeReadBytes(memory, kSpanRom, out));  // read-only memory reads
    EXPECT_EQ(out, std::vector<std::uint8_t>(32, 0));
    EXPECT_FALSE(NativeReadBytes(memory, kSpanRom + 0xFF0, out));
    // An empty span succeeds and needs no buffer.
    EXPECT_TRUE(NativeReadBytes(memory, kSpanRom, std::span<std::uint8_t>()));
}

}  // namespace
