#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tavro_native/guest/memory/memory_detail.h"
#include "tavro_native/guest/memory/memory_test_support.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace {

using namespace memory_test;
using tavro::recomp::a32::kStoreExclusiveFault;
using tavro::recomp::a32::kStoreExclusiveLost;
using tavro::recomp::a32::kStoreExclusiveStored;
using AddressRange = NativeA32Memory::AddressRange;
using WatchRange = NativeA32Memory::WatchRange;

constexpr std::uint32_t kRegionBase = 0x10000;
constexpr std::uint32_t kObserved = 0x11000;  // observed range [0x11000, 0x11010)

struct Fixture {
    NativeA32Memory memory;
    std::vector<AddressRange> calls;
    std::vector<std::uint64_t> generations;  // the write generation each call saw

    Fixture() {
        Map(memory, Config("ram", kRegionBase, 0x4000));
        Map(memory, Config("rom", 0x20000, 0x1000, /*writable=*/false));
        memory.SetWriteObserver([this](std::uint32_t address, std::uint64_t length) {
            calls.push_back({address, length});
            generations.push_back(memory.WriteGeneration());
        });
        EXPECT_TRUE(memory.ObserveWrites(kObserved, 0x10));
    }
};

struct WritePath {
    const char* label;
    std::function<void(NativeA32Memory&)> write;
    AddressRange notified;           // what the observer hears (unsuppressed); length 0: nothing
    std::uint64_t generation_steps;  // write steps the operation takes
};

std::vector<WritePath> WritePaths() {
    static const std::array<std::uint8_t, 2> two{1, 2};
    return {
        {"fast write on an observed page", [](NativeA32Memory& m) { EXPECT_TRUE(m.WriteFast<std::uint32_t>(0x11004, 7, nullptr)); }, {0x11004, 4}, 1},
        {"fast write crossing into the observed range", [](NativeA32Memory& m) { EXPECT_TRUE(m.WriteFast<std::uint32_t>(0x10FFE, 7, nullptr)); }, {0x10FFE, 4}, 1},
        {"bus Write8", [](NativeA32Memory& m) { EXPECT_TRUE(m.Write8(0x1100F, 7)); }, {0x1100F, 1}, 1},
        {"sized write", [](NativeA32Memory& m) { EXPECT_TRUE(m.WriteSized(0x11008, 8, 7, nullptr)); }, {0x11008, 8}, 1},
        {"byte range", [](NativeA32Memory& m) { EXPECT_TRUE(m.WriteBytes(0x1100F, two)); }, {0x1100F, 2}, 1},
        {"host bytes", [](NativeA32Memory& m) { EXPECT_TRUE(m.WriteHostBytes(0x10FFF, two)); }, {0x10FFF, 2}, 1},
        {"fill", [](NativeA32Memory& m) { EXPECT_TRUE(m.Fill(0x10F00, 0x200, 9)); }, {0x10F00, 0x200}, 1},
        {"exclusive store",
         [](NativeA32Memory& m) {
             std::uint64_t value = 0, token = 0;
             ASSERT_TRUE(m.LoadExclusive(0x11000, 4, &value, &token, nullptr));
             EXPECT_EQ(m.StoreExclusive(0x11000, 4, 5, token, nullptr), kStoreExclusiveStored);
         },
         {0x11000, 4}, 1},
        {"swap",
         [](NativeA32Memory& m) {
             std::uint32_t old = 0;
             EXPECT_TRUE(m.AtomicSwap(0x11004, 2, 5, &old, nullptr));
         },
         {0x11004, 2}, 1},
        {"write pointer hand-out", [](NativeA32Memory& m) { EXPECT_NE(m.GetWritePointer(0x11000, 0x20), nullptr); }, {0x11000, 0x20}, 1},
        {"deferred registration and production",
         [](NativeA32Memory& m) {
             const AddressRange range{0x11000, 0x10};
             ASSERT_TRUE(m.DeferWrites(std::span(&range, 1), [](std::uint32_t, std::span<std::uint8_t> bytes) {
                 std::fill(bytes.begin(), bytes.end(), 0x33);
                 return true;
             }));
             EXPECT_TRUE(m.MaterializeDeferredWrites());
         },
         {0, 0}, 1},
        {"write beside the observed range on its page", [](NativeA32Memory& m) { EXPECT_TRUE(m.WriteSized(0x11010, 4, 1, nullptr)); }, {0, 0}, 1},
        {"refused write", [](NativeA32Memory& m) { EXPECT_FALSE(m.WriteSized(0x20000, 4, 1, nullptr)); }, {0, 0}, 0},
    };
}

TEST(NativeA32MemoryTracking, EveryWritePathTellsTheObserverOnceAndStepsOnce) {
    for (const bool suppressed : {false, true}) {
        for (const WritePath& path : WritePaths()) {
            SCOPED_TRACE(std::string(path.label) + (suppressed ? " (suppressed)" : ""));
            Fixture f;
            f.memory.suppressWriteObservation = suppressed;
            const std::uint64_t generation = f.memory.WriteGeneration();
            const auto stamp = f.memory.RangeWriteGeneration(kObserved, 0x10);
            ASSERT_TRUE(stamp.has_value());
            path.write(f.memory);
            EXPECT_EQ(f.memory.WriteGeneration(), generation + path.generation_steps);
            if (suppressed || path.notified.length == 0) {
                EXPECT_TRUE(f.calls.empty());
            } else {
                ASSERT_EQ(f.calls.size(), 1u);
                EXPECT_EQ(f.calls[0], path.notified);  // the write's own range, not clipped
                EXPECT_EQ(f.generations[0], generation + path.generation_steps);  // told after the step
            }
            const auto after = f.memory.RangeWriteGeneration(kObserved, 0x10);
            if (path.generation_steps == 0) {
                EXPECT_EQ(after, stamp);
            } else if (after.has_value()) {  // none once a write pointer escaped
                EXPECT_GT(*after, *stamp);
            }
        }
    }
}

TEST(NativeA32MemoryTracking, ExclusiveStoreAfterAnyInterveningWriteIsLost) {
    for (const WritePath& path : WritePaths()) {
        if (path.generation_steps == 0) {
            continue;
        }
        SCOPED_TRACE(path.label);
        Fixture f;
        std::uint64_t value = 0, token = 0;
        ASSERT_TRUE(f.memory.LoadExclusive(0x12000, 4, &value, &token, nullptr));
        EXPECT_EQ(token, f.memory.WriteGeneration());
        path.write(f.memory);
        std::uint32_t fault = 0xAAAA;
        EXPECT_EQ(f.memory.StoreExclusive(0x12000, 4, 0xFFFFFFFF, token, &fault), kStoreExclusiveLost);
        EXPECT_EQ(fault, 0xAAAAu);
        std::uint32_t word = 1;
        ASSERT_TRUE(f.memory.ReadFast(0x12000, &word, nullptr));
        EXPECT_EQ(word, 0u);
    }
}

TEST(NativeA32MemoryTracking, ExclusiveFaultsAndTokens) {
    Fixture f;
    std::uint32_t fault = 0;
    const std::uint64_t current = f.memory.WriteGeneration();
    EXPECT_EQ(f.memory.StoreExclusive(0x90000000, 4, 1, current, &fault), kStoreExclusiveFault);
    EXPECT_EQ(fault, 0x90000000u);
    fault = 0;
    EXPECT_EQ(f.memory.StoreExclusive(0x90000000, 4, 1, current - 1, &fault), kStoreExclusiveLost);
    EXPECT_EQ(fault, 0u);
    std::uint64_t value = 0;
    EXPECT_FALSE(f.memory.LoadExclusive(0x10000, 4, &value, nullptr, &fault));
    EXPECT_FALSE(f.memory.LoadExclusive(0x10000, 3, &value, &value, &fault));
    EXPECT_EQ(fault, 0x10000u);
    std::uint32_t old = 0;
    EXPECT_FALSE(f.memory.AtomicSwap(0x20000, 4, 1, &old, &fault));  // read succeeds, write refused
    EXPECT_EQ(fault, 0x20000u);
    EXPECT_FALSE(f.memory.AtomicSwap(0x10000, 4, 1, nullptr, &fault));
    ASSERT_TRUE(f.memory.WriteSized(0x10000, 4, 0xABCD, nullptr));
    EXPECT_TRUE(f.memory.AtomicSwap(0x10000, 4, 0x1234, &old, nullptr));
    EXPECT_EQ(old, 0xABCDu);
}

TEST(NativeA32MemoryTracking, RangeListsMergeOverlappingAndTouchingEntries) {
    using TavroNativeGame::memory_detail::AddMergedRange;
    const struct {
        std::vector<AddressRange> before;
        AddressRange added;
        std::vector<AddressRange> after;
    } cases[] = {
        {{}, {0x1000, 0x10}, {{0x1000, 0x10}}},
        {{{0x1000, 0x10}}, {0x1010, 0x10}, {{0x1000, 0x20}}},
        {{{0x1010, 0x10}}, {0x1000, 0x10}, {{0x1000, 0x20}}},
        {{{0x1000, 0x10}, {0x1040, 0x10}}, {0x1020, 0x10}, {{0x1000, 0x10}, {0x1020, 0x10}, {0x1040, 0x10}}},
        {{{0x1000, 0x10}, {0x1020, 0x10}, {0x1040, 0x10}}, {0x1008, 0x40}, {{0x1000, 0x50}}},
        {{{0x1000, 0x100}}, {0x1010, 0x10}, {{0x1000, 0x100}}},
        {{{0xFFFFF000, 0x1000}}, {0xFFFFE000, 0x1000}, {{0xFFFFE000, 0x2000}}},
    };
    for (const auto& c : cases) {
        auto list = c.before;
        AddMergedRange(list, c.added.address, c.added.length);
        EXPECT_EQ(list, c.after);
    }
}

TEST(NativeA32MemoryTracking, EscapedWritePointersEndObservationAndGenerations) {
    Fixture f;
    ASSERT_NE(f.memory.GetWritePointer(0x12000, 0x10), nullptr);
    EXPECT_TRUE(f.memory.HasEscapedWritePointer(0x1200F, 1));
    EXPECT_FALSE(f.memory.HasEscapedWritePointer(0x12010, 1));
    EXPECT_FALSE(f.memory.ObserveWrites(0x12008, 0x10));
    EXPECT_FALSE(f.memory.RangeWriteGeneration(0x12000, 4).has_value());
    EXPECT_TRUE(f.memory.RangeWriteGeneration(0x12010, 4).has_value());
    EXPECT_FALSE(f.memory.ObserveWrites(0x20000 - 4, 8));   // not in one region
    EXPECT_FALSE(f.memory.ObserveWrites(0x11000, 0));
    EXPECT_TRUE(f.memory.ObserveWrites(0x11004, 4));        // already contained
}

TEST(NativeA32MemoryTracking, RangeWriteGenerationTakesTheLargestPageStamp) {
    Fixture f;
    const auto one_page = f.memory.RangeWriteGeneration(0x12010, 0x10);
    ASSERT_TRUE(one_page.has_value());
    ASSERT_TRUE(f.memory.WriteFast<std::uint8_t>(0x12FFF, 1, nullptr));  // same page, outside the range
    const auto after = f.memory.RangeWriteGeneration(0x12010, 0x10);
    EXPECT_GT(*after, *one_page);
    EXPECT_EQ(*after, f.memory.WriteGeneration());
    ASSERT_TRUE(f.memory.WriteSized(0x13000, 4, 1, nullptr));
    EXPECT_EQ(f.memory.RangeWriteGeneration(0x12010, 0x10), after);  // other page
    EXPECT_EQ(*f.memory.RangeWriteGeneration(0x12000, 0x1004), f.memory.WriteGeneration());
    EXPECT_FALSE(f.memory.RangeWriteGeneration(0x14000, 4).has_value());  // unmapped
}

TEST(NativeA32MemoryTracking, DroppingTheObserverStopsNotifications) {
    Fixture f;
    f.memory.SetWriteObserver({});
    ASSERT_TRUE(f.memory.WriteFast<std::uint32_t>(0x11000, 1, nullptr));
    ASSERT_TRUE(f.memory.WriteBytes(0x11000, std::vector<std::uint8_t>(4, 1)));
    EXPECT_TRUE(f.calls.empty());
    EXPECT_FALSE(f.memory.ObserveWrites(0x11000, 4));
    // A new observer starts with nothing observed.
    f.memory.SetWriteObserver([&](std::uint32_t a, std::uint64_t n) { f.calls.push_back({a, n}); });
    ASSERT_TRUE(f.memory.WriteSized(0x11000, 4, 2, nullptr));
    EXPECT_TRUE(f.calls.empty());
    f.memory.NotifyObservedWrite(0x11000, 4);
    EXPECT_TRUE(f.calls.empty());
    ASSERT_TRUE(f.memory.ObserveWrites(0x11000, 4));
    f.memory.NotifyObservedWrite(0x10FF0, 0x20);
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(f.calls[0], (AddressRange{0x10FF0, 0x20}));
}

// A page observed or watched has no fast write base (a watched one no fast read base either); each
// comes back once nothing withholds it, however often observer and watch come and go.
TEST(NativeA32MemoryTracking, FastBasesComeBackWhenObserverAndWatchGo) {
    constexpr std::uint32_t kWatched = 0x12000;
    constexpr std::uint32_t kBoth = 0x13000;
    const std::vector<WatchRange> watch{{kWatched, kWatched + 4}, {kBoth, kBoth + 4}};
    const auto observe = [](Fixture& f) {
        f.memory.SetWriteObserver([&f](std::uint32_t a, std::uint64_t n) { f.calls.push_back({a, n}); });
        ASSERT_TRUE(f.memory.ObserveWrites(kObserved, 0x10));
        ASSERT_TRUE(f.memory.ObserveWrites(kBoth, 4));
    };
    struct Expected {
        bool observedWrite, watchedRead, watchedWrite, bothRead, bothWrite;
    };
    const auto expect = [](const Fixture& f, const Expected& e) {
        EXPECT_TRUE(f.memory.HasFastReadBase(kObserved));
        EXPECT_EQ(f.memory.HasFastWriteBase(kObserved), e.observedWrite);
        EXPECT_EQ(f.memory.HasFastReadBase(kWatched), e.watchedRead);
        EXPECT_EQ(f.memory.HasFastWriteBase(kWatched), e.watchedWrite);
        EXPECT_EQ(f.memory.HasFastReadBase(kBoth), e.bothRead);
        EXPECT_EQ(f.memory.HasFastWriteBase(kBoth), e.bothWrite);
        EXPECT_TRUE(f.memory.HasFastWriteBase(kRegionBase));  // never withheld
    };
    Fixture f;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        observe(f);
        f.memory.SetRangeWatch(watch);
        expect(f, {false, false, false, false, false});
        f.memory.ClearRangeWatch();
        expect(f, {false, true, true, true, false});
        f.memory.SetWriteObserver({});
        expect(f, {true, true, true, true, true});
        // The other order: the observer first, then the watch.
        observe(f);
        f.memory.SetRangeWatch(watch);
        f.memory.SetWriteObserver({});
        expect(f, {true, false, false, false, false});
        f.memory.ClearRangeWatch();
        expect(f, {true, true, true, true, true});
        // A fast write to a page given back is no longer reported.
        f.calls.clear();
        ASSERT_TRUE(f.memory.WriteFast<std::uint32_t>(kObserved, 1, nullptr));
        EXPECT_TRUE(f.calls.empty());
    }
}

TEST(NativeA32MemoryTracking, AnObserverMayReplaceItselfWhileCalled) {
    Fixture f;
    int calls = 0;
    f.memory.SetWriteObserver([&](std::uint32_t, std::uint64_t) {
        ++calls;
        f.memory.SetWriteObserver([&](std::uint32_t, std::uint64_t) { calls += 100; });
    });
    ASSERT_TRUE(f.memory.WriteSized(0x11000, 4, 1, nullptr));
    ASSERT_TRUE(f.memory.WriteSized(0x11000, 4, 1, nullptr));
    EXPECT_EQ(calls, 101);
}

struct WatchCase {
    const char* label;
    std::function<void(NativeA32Memory&)> access;
    std::uint64_t NativeA32Memory::*counter;  // counted without suppression
    std::uint64_t NativeA32Memory::*suppressed_counter;  // counted while suppressed, or null
};

TEST(NativeA32MemoryTracking, RangeWatchCountsEachAccessOnce) {
    static const std::vector<std::uint8_t> four(4, 1);
    const WatchCase cases[] = {
        {"fast read", [](NativeA32Memory& m) { std::uint32_t v; EXPECT_TRUE(m.ReadFast(0x12100, &v, nullptr)); }, &NativeA32Memory::typed_reads, &NativeA32Memory::typed_reads},
        {"fast write", [](NativeA32Memory& m) { EXPECT_TRUE(m.WriteFast<std::uint16_t>(0x12100, 1, nullptr)); }, &NativeA32Memory::typed_writes, &NativeA32Memory::typed_writes},
        {"exclusive load", [](NativeA32Memory& m) { std::uint64_t v, t; EXPECT_TRUE(m.LoadExclusive(0x12100, 4, &v, &t, nullptr)); }, &NativeA32Memory::typed_reads, &NativeA32Memory::typed_reads},
        {"byte read", [](NativeA32Memory& m) { std::vector<std::uint8_t> b(4); EXPECT_TRUE(m.ReadBytes(0x12100, b)); }, &NativeA32Memory::byte_reads, nullptr},
        {"read pointer", [](NativeA32Memory& m) { EXPECT_NE(m.GetReadPointer(0x12100, 4), nullptr); }, &NativeA32Memory::pointer_reads, nullptr},
        {"write pointer", [](NativeA32Memory& m) { EXPECT_NE(m.GetWritePointer(0x12100, 4), nullptr); }, &NativeA32Memory::pointer_writes, nullptr},
        {"byte write", [](NativeA32Memory& m) { EXPECT_TRUE(m.WriteBytes(0x12100, four)); }, &NativeA32Memory::byte_writes, &NativeA32Memory::suppressed_byte_writes},
        {"host write", [](NativeA32Memory& m) { EXPECT_TRUE(m.WriteHostBytes(0x12100, four)); }, &NativeA32Memory::host_byte_writes, nullptr},
        {"fill", [](NativeA32Memory& m) { EXPECT_TRUE(m.Fill(0x120F0, 0x200, 0)); }, &NativeA32Memory::fills, nullptr},
        {"synchronous view", [](NativeA32Memory& m) { EXPECT_EQ(m.SynchronousReadView(0x12100, 4).size(), 4u); }, nullptr, nullptr},
    };
    std::uint64_t NativeA32Memory::*const all[] = {
        &NativeA32Memory::typed_reads, &NativeA32Memory::typed_writes, &NativeA32Memory::byte_reads,
        &NativeA32Memory::pointer_reads, &NativeA32Memory::byte_writes, &NativeA32Memory::suppressed_byte_writes,
        &NativeA32Memory::host_byte_writes, &NativeA32Memory::fills, &NativeA32Memory::pointer_writes};
    for (const bool suppressed : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (suppressed ? " (suppressed)" : ""));
            NativeA32Memory memory;
            Map(memory, Config("ram", 0x10000, 0x4000));
            // Two overlapping ranges: still one count per access.
            const std::vector<WatchRange> ranges{{0x12100, 0x12104}, {0x12000, 0x12200}};
            memory.SetRangeWatch(ranges);
            ASSERT_TRUE(memory.range_watch_active);
            memory.suppressWriteObservation = suppressed;
            c.access(memory);
            const auto expected = suppressed ? c.suppressed_counter : c.counter;
            for (const auto counter : all) {
                EXPECT_EQ(memory.*counter, counter == expected ? 1u : 0u);
            }
            // Outside the watch: nothing.
            memory.suppressWriteObservation = false;
            ASSERT_TRUE(memory.WriteBytes(0x13000, four));
            EXPECT_EQ(memory.byte_writes, !suppressed && c.counter == &NativeA32Memory::byte_writes ? 1u : 0u);
        }
    }
}

TEST(NativeA32MemoryTracking, RangeWatchRecordsFirstHitsAndClears) {
    NativeA32Memory memory;
    Map(memory, Config("ram", 0x10000, 0x4000));
    std::uint32_t value = 0;
    ASSERT_TRUE(memory.ReadFast(0x12000, &value, nullptr));  // before the watch: not counted
    const std::vector<WatchRange> ranges{{0x12000, 0x12010}, {0x13000, 0x13000}};
    memory.SetRangeWatch(ranges);
    EXPECT_EQ(memory.RangeWatchRangeCount(), 2u);
    ASSERT_TRUE(memory.ReadFast(0x1200E, &value, nullptr));  // crosses the end, still a hit
    std::uint16_t half = 0;
    ASSERT_TRUE(memory.ReadFast(0x12002, &half, nullptr));
    ASSERT_TRUE(memory.WriteFast<std::uint8_t>(0x12005, 1, nullptr));
    ASSERT_TRUE(memory.WriteSized(0x12000, 8, 1, nullptr));
    ASSERT_TRUE(memory.WriteFast<std::uint32_t>(0x13000, 1, nullptr));  // empty range: no hit
    EXPECT_EQ(memory.typed_reads, 2u);
    EXPECT_EQ(memory.typed_writes, 2u);
    EXPECT_TRUE(memory.first_read_recorded);
    EXPECT_EQ(memory.first_read, 0x1200Eu);
    EXPECT_EQ(memory.first_size, 4);
    EXPECT_EQ(memory.first_write, 0x12005u);
    EXPECT_EQ(memory.first_write_size, 1);

    memory.ClearRangeWatch();
    EXPECT_FALSE(memory.range_watch_active);
    EXPECT_EQ(memory.RangeWatchRangeCount(), 0u);
    ASSERT_TRUE(memory.ReadFast(0x12000, &value, nullptr));
    EXPECT_EQ(memory.typed_reads, 2u);  // counters are never reset, only no longer counted
}

std::uint64_t Fnv(std::uint64_t hash, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        hash = (hash ^ ((value >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    }
    return hash;
}

std::uint64_t Traced(std::uint64_t hash, std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    hash = Fnv(hash, address, 4);
    hash = Fnv(hash, bytes.size(), 8);
    for (const std::uint8_t b : bytes) {
        hash = Fnv(hash, b, 1);
    }
    return hash;
}

TEST(NativeA32MemoryTracking, WriteTraceFoldsEveryWriteInOrder) {
    NativeA32Memory memory;
    Map(memory, Config("ram", 0x10000, 0x4000));
    ASSERT_TRUE(memory.WriteSized(0x10000, 4, 0xFF, nullptr));  // before tracing: not folded
    memory.EnableWriteTraceFingerprint(true);
    EXPECT_EQ(memory.WriteTraceFingerprint(), 0xcbf29ce484222325ull);

    std::uint64_t expected = 0xcbf29ce484222325ull;
    ASSERT_TRUE(memory.WriteFast<std::uint32_t>(0x10010, 0x04030201, nullptr));
    expected = Traced(expected, 0x10010, {1, 2, 3, 4});
    ASSERT_TRUE(memory.WriteSized(0x10FFF, 2, 0x0605, nullptr));
    expected = Traced(expected, 0x10FFF, {5, 6});
    ASSERT_TRUE(memory.Fill(0x10100, 3, 9));
    expected = Traced(expected, 0x10100, {9, 9, 9});
    ASSERT_TRUE(memory.WriteBytes(0x10200, std::vector<std::uint8_t>{7, 8}));
    expected = Traced(expected, 0x10200, {7, 8});
    std::uint8_t* pointer = memory.GetWritePointer(0x10300, 2);
    ASSERT_NE(pointer, nullptr);
    ASSERT_TRUE(memory.WriteHostBytes(0x10400, std::vector<std::uint8_t>{3}));
    expected = Traced(expected, 0x10400, {3});
    pointer[0] = 0xAA;  // folded at the flush, with the bytes found then
    pointer[1] = 0xBB;
    expected = Traced(expected, 0x10300, {0xAA, 0xBB});
    EXPECT_EQ(memory.WriteTraceFingerprint(), expected);
    EXPECT_EQ(memory.WriteTraceFingerprint(), expected);  // the log was emptied

    memory.EnableWriteTraceFingerprint(true);  // restarts
    EXPECT_EQ(memory.WriteTraceFingerprint(), 0xcbf29ce484222325ull);
    memory.EnableWriteTraceFingerprint(false);
    ASSERT_TRUE(memory.WriteSized(0x10000, 4, 1, nullptr));
    EXPECT_EQ(memory.WriteTraceFingerprint(), 0xcbf29ce484222325ull);
    EXPECT_EQ(memory.FastReadMismatchCount(), 0u);
}

}  // namespace
