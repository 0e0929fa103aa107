/*
 * Checks the mapping, access, query, copy and generation rules of NativeA32Memory on small fixed
 * layouts, where the boundary addresses can be worked out by hand. Each test builds its own
 * memory, so no state passes between tests and their order is free. Most follow one pattern: map
 * regions, act just inside and just outside a limit, then check the result together with the
 * reported fault address. The last test leaves NativeA32Memory aside and runs the default methods
 * of MemoryBus on top of a tiny bus that supplies only word accesses.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/guest/memory/memory_test_support.h"

namespace {

using namespace memory_test;
using TavroNativeGame::NativeA32MemoryRegionInfo;

// Holds an image length instead of an image; the loop builds that many bytes and attaches them to
// its own copy of the config, since the table is const.
struct MapFailureCase {
    const char* label;
    NativeA32MemoryRegionConfig config;
    std::size_t image_size;
    const char* message;
};

TEST(NativeA32MemoryRegions, MapRegionRefusesWithTheFirstFailingCheckAndChangesNothing) {
    // Several entries break two rules at once to fix the order of the checks. The long image also
    // overlaps the existing region at 0x1000, yet the image message must win. For the huge size, a
    // plain 64-bit sum of base and size would wrap to 0xFFF and look valid. The first and last
    // overlap cases share exactly one byte with the region, 0x1000 and 0x1FFF.
    const MapFailureCase cases[] = {
        {"empty name before zero size", Config("", 0x1000, 0), 0, "guest memory region has no name"},
        {"zero size", Config("r", 0x1000, 0), 0, "guest memory region has an invalid address range"},
        {"end one past 2^32", Config("r", 0xFFFFF000, 0x1001), 0, "guest memory region has an invalid address range"},
        // Refused before allocation: a size like this must never reach the allocator.
        {"huge size", Config("r", 0x1000, std::numeric_limits<std::uint64_t>::max()), 0,
         "guest memory region has an invalid address range"},
        {"image longer than region", Config("r", 0x1000, 0x10), 0x11, "guest memory initial image exceeds its region"},
        {"overlaps below", Config("r", 0x0F00, 0x101), 0, "guest memory regions overlap"},
        {"overlaps inside", Config("r", 0x1100, 0x10), 0, "guest memory regions overlap"},
        {"overlaps above", Config("r", 0x1FFF, 0x10), 0, "guest memory regions overlap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        NativeA32Memory memory;
        Map(memory, Config("existing", 0x1000, 0x1000));
        const std::vector<std::uint8_t> image(c.image_size, 0xAB);
        NativeA32MemoryRegionConfig config = c.config;
        config.initial_image = image;
        // Taken after the existing region is mapped, so an unchanged value afterwards shows that
        // neither refused call disturbed its contents.
        const std::uint64_t before = memory.ContentFingerprint();
        std::string error;
        EXPECT_FALSE(memory.MapRegion(config, &error));
        EXPECT_EQ(error, c.message);
        // Passing no place for the message must still give a plain refusal.
        EXPECT_FALSE(memory.MapRegion(config, nullptr));
        EXPECT_EQ(memory.RegionCount(), 1u);
        EXPECT_EQ(memory.ContentFingerprint(), before);
    }
}

// The second field of statm is the resident size in pages, converted here with 4096 bytes to the
// page. If the file cannot be read, the result is 0.
std::uint64_t ResidentBytes() {
    std::uint64_t pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * 4096;
}

// Two regions of 1 GiB are mapped while resident memory may grow by less than 64 MiB. Clearing the
// storage by hand would touch every page and break the limit. Bookkeeping counts too: 2 GiB is
// 524288 pages, which leaves less than 128 resident bytes for each.
TEST(NativeA32MemoryRegions, ZeroFilledRegionCostsOnlyThePagesTheGuestTouches) {
    constexpr std::uint64_t kGiB = 1ull << 30;
    NativeA32Memory memory;
    const std::uint64_t before = ResidentBytes();
    Map(memory, Config("large", 0x10000000, kGiB));
    const std::vector<std::uint8_t> image(16, 0x5A);
    NativeA32MemoryRegionConfig imaged = Config("imaged", 0x60000000, kGiB);
    imaged.initial_image = image;  // fills only its own first page
    Map(memory, imaged);
    // Stops here if a mapping failed, because the limit below would then be met without proving
    // anything.
    ASSERT_FALSE(HasFailure());
    EXPECT_LT(ResidentBytes() - before, 64ull << 20);
    ASSERT_TRUE(memory.Write32(0x30000000, 0xA5A5A5A5));
    std::uint32_t value = 1;
    ASSERT_TRUE(memory.Read32(0x30000000, &value));
    EXPECT_EQ(value, 0xA5A5A5A5u);
    // Last word of the large region, never written, so it must read as zero.
    ASSERT_TRUE(memory.Read32(0x4FFFFFFC, &value));
    EXPECT_EQ(value, 0u);
    // Last four of the 16 image bytes, at offsets 12 to 15.
    ASSERT_TRUE(memory.Read32(0x6000000C, &value));
    EXPECT_EQ(value, 0x5A5A5A5Au);
    // Measured again because the accesses above may bring in pages of their own.
    EXPECT_LT(ResidentBytes() - before, 64ull << 20);
}

TEST(NativeA32MemoryRegions, TouchingRegionsMapAndKeepBaseOrder) {
    NativeA32Memory memory;
    const std::array<std::uint8_t, 3> image{1, 2, 3};
    // Mapped before its lower neighbour, so the lookups below also cover insertion in front of an
    // existing region.
    auto high = Config("high", 0x2000, 0x1000);
    high.initial_image = image;
    Map(memory, high);
    Map(memory, Config("low", 0x1000, 0x1000));
    Map(memory, Config("top", 0xFFFFF000, 0x1000));
    // Asserted, not merely expected, because the lines below dereference the result of FindRegion.
    ASSERT_EQ(memory.RegionCount(), 3u);
    EXPECT_EQ(memory.FindRegion(0x1FFF, 1)->name, "low");
    EXPECT_EQ(memory.FindRegion(0x2000, 1)->name, "high");
    // The fourth byte lies past the three-byte image and must be zero.
    EXPECT_EQ(Read(memory, 0x2000, 4), (std::vector<std::uint8_t>{1, 2, 3, 0}));
    EXPECT_EQ(memory.FindRegion(0x1FFF, 2), nullptr);  // spans two regions
}

TEST(NativeA32MemoryRegions, RangeEndingAtTopOfAddressSpace) {
    NativeA32Memory memory;
    Map(memory, Config("top", 0xFFFFE800, 0x1800));
    EXPECT_TRUE(memory.IsMapped(0xFFFFE800, 0x1800));
    // The longer range would end at 0x100000001; in 32-bit arithmetic the end would wrap to 1 and
    // could pass for a small address.
    EXPECT_FALSE(memory.IsMapped(0xFFFFE800, 0x1801));
    EXPECT_TRUE(memory.WriteFast<std::uint32_t>(0xFFFFFFFC, 0xA1B2C3D4, nullptr));
    std::uint32_t value = 0;
    EXPECT_TRUE(memory.ReadFast(0xFFFFFFFC, &value, nullptr));
    EXPECT_EQ(value, 0xA1B2C3D4u);
    std::uint32_t fault = 0;
    std::uint64_t wide = 0;
    // Three bytes remain from 0xFFFFFFFD, so a four-byte read must be refused, not wrapped round
    // to address 0. The fault is the start of the access, not the first missing byte.
    EXPECT_FALSE(memory.ReadSized(0xFFFFFFFD, 4, &wide, &fault));
    EXPECT_EQ(fault, 0xFFFFFFFDu);
    // Same limit for eight bytes: from 0xFFFFFFF9 only seven remain.
    EXPECT_FALSE(memory.WriteFast<std::uint64_t>(0xFFFFFFF9, 1, &fault));
    EXPECT_EQ(fault, 0xFFFFFFF9u);
    EXPECT_TRUE(memory.Fill(0xFFFFFFFF, 1, 0x5A));
    EXPECT_FALSE(memory.Fill(0xFFFFFFFF, 2, 0x5A));
    EXPECT_NE(memory.GetReadPointer(0xFFFFE800, 0x1800), nullptr);
    EXPECT_EQ(memory.GetReadPointer(0xFFFFE800, 0x1801), nullptr);
}

TEST(NativeA32MemoryRegions, AccessesCrossingPagesTakeTheSizedPathInsideOneRegion) {
    NativeA32Memory memory;
    Map(memory, Config("r", 0x10000, 0x3000));
    // Each access starts in one page and ends in the next. The splits are 1 + 1, 3 + 1, 7 + 1 and
    // 1 + 7 bytes.
    const struct {
        std::uint32_t address;
        std::uint8_t size;
    } cases[] = {{0x10FFF, 2}, {0x10FFD, 4}, {0x10FF9, 8}, {0x11FFF, 8}};
    // The order of the cases matters for the byte check after the loop: the third write covers
    // 0x10FF9 to 0x11000 and replaces what the first two left there, while the fourth starts at
    // 0x11FFF and leaves it alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Keeps the low bytes that fit the width, 0x7788 for size 2. Size 8 is handled apart
        // because shifting a 64-bit value by 64 is undefined.
        const std::uint64_t value = 0x1122334455667788ull & (c.size == 8 ? ~0ull : ((1ull << (8 * c.size)) - 1));
        std::uint32_t fault = 0xDEAD;
        switch (c.size) {
            case 2: EXPECT_TRUE(memory.WriteFast<std::uint16_t>(c.address, static_cast<std::uint16_t>(value), &fault)); break;
            case 4: EXPECT_TRUE(memory.WriteFast<std::uint32_t>(c.address, static_cast<std::uint32_t>(value), &fault)); break;
            default: EXPECT_TRUE(memory.WriteFast<std::uint64_t>(c.address, value, &fault)); break;
        }
        std::uint64_t read = 0;
        EXPECT_TRUE(memory.ReadSized(c.address, c.size, &read, &fault));
        EXPECT_EQ(read, value);
        std::uint64_t fast = 0;
        // Rounding down to 8 keeps this read within one page, for example 0x10FF8 for the first
        // case. Only success and the untouched fault are checked, not the value.
        EXPECT_TRUE(memory.ReadFast(c.address & ~7u, &fast, &fault));
        EXPECT_EQ(fault, 0xDEADu);  // untouched on success
    }
    // Little-endian byte order.
    EXPECT_EQ(Read(memory, 0x10FF9, 8), (std::vector<std::uint8_t>{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
}

TEST(NativeA32MemoryRegions, RegionsSharingOnePage) {
    NativeA32Memory memory;
    Map(memory, Config("a", 0x20000, 0x1800));
    // Region "a" ends at 0x21800, so the page at 0x21000 is half writable and half read-only.
    // Permission therefore has to be decided by region, not by page.
    Map(memory, Config("b", 0x21800, 0x1000, /*writable=*/false));
    EXPECT_TRUE(memory.WriteFast<std::uint32_t>(0x217FC, 0x01020304, nullptr));
    std::uint32_t value = 0;
    EXPECT_TRUE(memory.ReadFast(0x217FC, &value, nullptr));
    EXPECT_EQ(value, 0x01020304u);
    EXPECT_TRUE(memory.ReadFast(0x21800, &value, nullptr));
    EXPECT_EQ(value, 0u);
    std::uint32_t fault = 0;
    EXPECT_FALSE(memory.WriteFast<std::uint32_t>(0x21800, 1, &fault));  // read-only neighbour
    EXPECT_EQ(fault, 0x21800u);
    // Both halves are readable, but an access must lie within one region, so two bytes on each
    // side are still refused.
    EXPECT_FALSE(memory.ReadFast(0x217FE, &value, &fault));  // spans the boundary
    EXPECT_EQ(fault, 0x217FEu);
    // The page is fully mapped, yet no single region covers it.
    EXPECT_EQ(memory.FindRegion(0x21000, 0x1000), nullptr);
    EXPECT_EQ(memory.FindRegion(0x217FF, 1)->name, "a");
    EXPECT_EQ(memory.FindRegion(0x21800, 1)->name, "b");
}

// Regions mapped out of base order renumber the later ones; every page must still lead to its own
// region, through both the lookup and the fast pointers, exactly as in a copy built from scratch.
TEST(NativeA32MemoryRegions, MappingBetweenRegionsKeepsEveryPageWithItsRegion) {
    NativeA32Memory memory;
    Map(memory, Config("high", 0x40000, 0x2000));
    Map(memory, Config("low", 0x10000, 0x1800));
    Map(memory, Config("middle", 0x11800, 0x2800));  // shares a page with "low"
    Map(memory, Config("first", 0x08000, 0x1000, /*writable=*/false));
    // Serves as a second opinion: a page that still led to an old region number in memory would
    // differ from its counterpart here.
    const NativeA32Memory rebuilt(memory);
    // The page at 0x11000 is split between "low" and "middle" at 0x11800, so neither side may have
    // a fast base there. The page at 0x13000 lies wholly in "middle" and does have one.
    const struct {
        std::uint32_t address;
        const char* name;
        bool fast;  // a whole page of one region
    } cases[] = {{0x08000, "first", true}, {0x10000, "low", true}, {0x117FC, "low", false},
                 {0x11800, "middle", false}, {0x13000, "middle", true}, {0x41FFC, "high", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cast gives both pointers the same type, which the braced list needs in order to
        // deduce its element type.
        for (const NativeA32Memory* m : {static_cast<const NativeA32Memory*>(&memory), &rebuilt}) {
            ASSERT_NE(m->FindRegion(c.address, 4), nullptr);
            EXPECT_EQ(m->FindRegion(c.address, 4)->name, c.name);
            EXPECT_EQ(m->HasFastReadBase(c.address), c.fast);
        }
    }
    // The table above expects a fast read base for this page; being read-only, it must not have
    // one for writing.
    EXPECT_FALSE(memory.HasFastWriteBase(0x08000));
    // Adjacent words on either side of the split, written with different values so that a mix-up
    // of the two regions would show in the reads below.
    EXPECT_TRUE(memory.WriteFast<std::uint32_t>(0x117FC, 7, nullptr));
    EXPECT_TRUE(memory.WriteFast<std::uint32_t>(0x11800, 8, nullptr));
    std::uint32_t value = 0;
    EXPECT_TRUE(memory.ReadFast(0x117FC, &value, nullptr));
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(memory.ReadFast(0x11800, &value, nullptr));
    EXPECT_EQ(value, 8u);
}

TEST(NativeA32MemoryRegions, EmptyRangesAndPermissionRules) {
    NativeA32Memory memory;
    Map(memory, Config("ro", 0x1000, 0x100, /*writable=*/false, /*executable=*/true));
    std::vector<std::uint8_t> none;
    // Byte operations on an empty range succeed even where nothing is mapped, whereas the mapping
    // and pointer queries below refuse length 0 even at a mapped address.
    EXPECT_TRUE(memory.ReadBytes(0x90000000, none));
    EXPECT_TRUE(memory.WriteBytes(0x90000000, none));
    EXPECT_TRUE(memory.WriteHostBytes(0x90000000, none));
    EXPECT_TRUE(memory.Fill(0x90000000, 0, 1));
    EXPECT_FALSE(memory.IsMapped(0x1000, 0));
    EXPECT_EQ(memory.GetReadPointer(0x1000, 0), nullptr);
    EXPECT_EQ(memory.GetWritePointer(0x1000, 0), nullptr);

    const std::array<std::uint8_t, 2> bytes{7, 8};
    EXPECT_FALSE(memory.WriteBytes(0x1000, bytes));
    EXPECT_FALSE(memory.WriteSized(0x1000, 2, 0x0807, nullptr));
    EXPECT_FALSE(memory.Fill(0x1000, 2, 7));
    EXPECT_EQ(memory.GetWritePointer(0x1000, 2), nullptr);
    // The only write here that gets past the read-only flag; the same two bytes were refused just
    // above through the guest path.
    EXPECT_TRUE(memory.WriteHostBytes(0x1000, bytes));
    EXPECT_EQ(Read(memory, 0x1000, 2), (std::vector<std::uint8_t>{7, 8}));
    EXPECT_TRUE(memory.IsExecutable(0x1000, 0x100));
    EXPECT_FALSE(memory.IsWritable(0x1000, 0x100));

    std::uint64_t value = 0;
    std::uint32_t fault = 0;
    // The address is mapped and the refusal comes from the width alone, but the fault is still
    // reported.
    EXPECT_FALSE(memory.ReadSized(0x1000, 3, &value, &fault));
    EXPECT_EQ(fault, 0x1000u);
    fault = 0;
    // With a null output the sized read does report the address, in contrast to the fast read
    // below. Resetting fault before each call keeps an earlier value from passing the check.
    EXPECT_FALSE(memory.ReadSized(0x1004, 4, nullptr, &fault));
    EXPECT_EQ(fault, 0x1004u);
    fault = 0;
    EXPECT_FALSE(memory.ReadFast<std::uint32_t>(0x1008, nullptr, &fault));
    EXPECT_EQ(fault, 0u);  // a null out is refused before any address is considered
}

TEST(NativeA32MemoryRegions, QueryRegionReportsKernelMemoryInformation) {
    NativeA32Memory memory;
    Map(memory, Config("code", 0x100000, 0x2000, false, true));
    Map(memory, Config("data", 0x108000, 0x1000));
    Map(memory, Config("shared_memory:gsp", 0x110000, 0x1800, true));
    Map(memory, Config("shared_memory", 0x120000, 0x1000, true));  // too short for the prefix
    // Fields are base, size, permission and state. A mapped address reports its whole region; an
    // unmapped one reports the full gap around it, so 0x102000 gives 0x6000 bytes up to "data" at
    // 0x108000. Gaps are also cut at 0x40000000: below it the last one starts at 0x121000, and
    // from it up to 2^32 there is one range with a different state.
    const struct {
        std::uint32_t address;
        NativeA32MemoryRegionInfo info;
    } cases[] = {
        {0x100010, {0x100000, 0x2000, 5, 4}},
        {0x108FFF, {0x108000, 0x1000, 3, 5}},
        {0x1117FF, {0x110000, 0x1800, 3, 6}},
        {0x120000, {0x120000, 0x1000, 3, 5}},
        {0x102000, {0x102000, 0x6000, 0, 0}},
        {0x000000, {0x000000, 0x100000, 0, 0}},
        {0x3FFFFFFF, {0x121000, 0x40000000 - 0x121000, 0, 0}},
        {0x40000000, {0x40000000, 0xC0000000, 0, 1}},
        {0xFFFFFFFF, {0x40000000, 0xC0000000, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto info = memory.QueryRegion(c.address);
        EXPECT_EQ(info.base, c.info.base);
        EXPECT_EQ(info.size, c.info.size);
        EXPECT_EQ(info.permission, c.info.permission);
        EXPECT_EQ(info.state, c.info.state);
    }
}

TEST(NativeA32MemoryRegions, GuestAddressOfHostPointer) {
    NativeA32Memory memory;
    Map(memory, Config("a", 0x4000, 0x100));
    const std::uint8_t* pointer = memory.GetReadPointer(0x4010, 0x10);
    ASSERT_NE(pointer, nullptr);
    // The region ends at 0x4100, so exactly 0xF0 bytes follow 0x4010; one more must yield no
    // address.
    EXPECT_EQ(memory.GetGuestAddress(pointer, 0xF0), 0x4010u);
    EXPECT_FALSE(memory.GetGuestAddress(pointer, 0xF1).has_value());
    EXPECT_FALSE(memory.GetGuestAddress(pointer, 0).has_value());
    EXPECT_FALSE(memory.GetGuestAddress(nullptr, 1).has_value());
    int unrelated = 0;
    EXPECT_FALSE(memory.GetGuestAddress(&unrelated, 1).has_value());
}

TEST(NativeA32MemoryRegions, CopiesAreIndependentAndMovesTakeTheStorage) {
    NativeA32Memory source;
    Map(source, Config("a", 0x1000, 0x2000));
    ASSERT_TRUE(source.WriteSized(0x1100, 4, 0xCAFEBABE, nullptr));
    // Remembered so that the move below can be told apart from a copy: the host address has to
    // stay the same.
    const std::uint8_t* storage = source.GetReadPointer(0x1000, 1);

    NativeA32Memory copy(source);
    EXPECT_EQ(copy.WriteGeneration(), source.WriteGeneration());
    EXPECT_EQ(copy.ContentFingerprint(), source.ContentFingerprint());
    // Changes only the copy. If the two shared storage, the source would read 1 instead of
    // 0xCAFEBABE.
    ASSERT_TRUE(copy.WriteSized(0x1100, 4, 1, nullptr));
    std::uint32_t value = 0;
    ASSERT_TRUE(source.ReadFast(0x1100, &value, nullptr));
    EXPECT_EQ(value, 0xCAFEBABEu);

    NativeA32Memory target;
    Map(target, Config("other", 0x9000, 0x1000));
    target = copy;  // copy assignment replaces the regions
    EXPECT_EQ(target.RegionCount(), 1u);
    EXPECT_FALSE(target.IsMapped(0x9000, 1));
    ASSERT_TRUE(target.ReadFast(0x1100, &value, nullptr));
    EXPECT_EQ(value, 1u);

    NativeA32Memory moved;
    moved = std::move(source);
    EXPECT_EQ(moved.GetReadPointer(0x1000, 1), storage);  // storage taken over, not copied
    ASSERT_TRUE(moved.ReadFast(0x1100, &value, nullptr));
    EXPECT_EQ(value, 0xCAFEBABEu);
    // A write through the new owner, followed by another move, shows that fast accesses keep
    // working after both move assignment and move construction.
    EXPECT_TRUE(moved.WriteFast<std::uint32_t>(0x1200, 5, nullptr));

    NativeA32Memory constructed(std::move(moved));
    ASSERT_TRUE(constructed.ReadFast(0x1200, &value, nullptr));
    EXPECT_EQ(value, 5u);
}

// Code that remembers a range's stamp can detect changes only if a later stamp is never lower.
// Assigning from a memory with a much smaller counter must therefore still raise the range stamps,
// although WriteGeneration itself takes the source's value.
TEST(NativeA32MemoryRegions, StampsNeverDecreaseAcrossAssignment) {
    NativeA32Memory target;
    Map(target, Config("a", 0x1000, 0x1000));
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(target.WriteSized(0x1000, 4, i, nullptr));
    }
    const std::uint64_t before = *target.RangeWriteGeneration(0x1000, 0x1000);

    NativeA32Memory fresh;  // counter far below the target's stamps
    Map(fresh, Config("a", 0x1000, 0x1000));
    // Saved now because fresh is moved from further down.
    const std::uint64_t fresh_counter = fresh.WriteGeneration();

    // Starts with the target's history, so the copy assignment faces the same high stamps. It has
    // to run before the move, which uses up fresh and overwrites target.
    NativeA32Memory by_copy = target;
    by_copy = fresh;
    EXPECT_EQ(by_copy.WriteGeneration(), fresh_counter);
    EXPECT_GT(*by_copy.RangeWriteGeneration(0x1000, 4), before);

    target = std::move(fresh);
    EXPECT_EQ(target.WriteGeneration(), fresh_counter);
    const std::uint64_t after = *target.RangeWriteGeneration(0x1000, 4);
    EXPECT_GT(after, before);
    // Stamps must keep rising from the new level, even though the counter taken over was far
    // lower.
    ASSERT_TRUE(target.WriteSized(0x1000, 4, 1, nullptr));
    EXPECT_GT(*target.RangeWriteGeneration(0x1000, 4), after);
}

// A bus supplying only the 32-bit operations over 8 bytes at address 0; the rest is unmapped.
class WordBus final : public tavro::recomp::a32::MemoryBus {
public:
    // Two zeroed words, covering guest bytes 0 to 7.
    std::array<std::uint32_t, 2> words{};
    bool Read32(std::uint32_t address, std::uint32_t* out) override {
        // Addresses inside a word are accepted and the division drops their low two bits, so 5
        // reads the word at 4.
        if (address >= 8) return false;
        *out = words[address / 4];
        return true;
    }
    bool Write32(std::uint32_t address, std::uint32_t value) override {
        if (address >= 8) return false;
        words[address / 4] = value;
        return true;
    }
};

// Follows the defaults by hand on a word of 0x44332211, whose lowest byte sits at the lowest
// address. Byte 2 is therefore 0x33, and storing 0xAA in byte 1 must keep the other three, giving
// 0x4433AA11.
TEST(MemoryBusDefaults, NarrowAccessesAreBuiltOnWordsAndWideOnesRefuse) {
    WordBus bus;
    bus.words[0] = 0x44332211;
    std::uint8_t byte = 0;
    EXPECT_TRUE(bus.Read8(2, &byte));
    EXPECT_EQ(byte, 0x33);
    std::uint16_t half = 0;
    // Takes byte 3 (0x44) as the low half and byte 4, the zero at the start of the second word, as
    // the high half.
    EXPECT_TRUE(bus.Read16(3, &half));  // unaligned, across words
    EXPECT_EQ(half, 0x0044);
    EXPECT_FALSE(bus.Read8(0, nullptr));
    EXPECT_TRUE(bus.Write8(1, 0xAA));
    EXPECT_EQ(bus.words[0], 0x4433AA11u);
    // The first byte lands, the second is refused.
    EXPECT_FALSE(bus.Write16(7, 0xBBCC));
    EXPECT_EQ(bus.words[1], 0xCC000000u);

    // Each refused call below uses a different address, so a fault left over from the previous
    // call cannot satisfy the next check.
    std::uint32_t fault = 0;
    std::uint64_t wide = 0;
    EXPECT_FALSE(bus.Read64(0x10, &wide, &fault));
    EXPECT_EQ(fault, 0x10u);
    EXPECT_FALSE(bus.Write64(0x18, 0, &fault));
    EXPECT_EQ(fault, 0x18u);
    // Reports refusal through a distinct result code, where the other wide operations return
    // false.
    EXPECT_EQ(bus.StoreExclusive(0x20, 4, 0, 0, &fault), tavro::recomp::a32::kStoreExclusiveFault);
    EXPECT_EQ(fault, 0x20u);
    EXPECT_FALSE(bus.LoadExclusive(0x24, 4, &wide, &wide, &fault));
    EXPECT_EQ(fault, 0x24u);
    std::uint32_t old = 0;
    EXPECT_FALSE(bus.AtomicSwap(0x28, 4, 0, &old, &fault));
    EXPECT_EQ(fault, 0x28u);
}

}  // namespace
