#include "tavro_native/pica/tavro_pica_physical_memory_view.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_test/pica_fake_guest.h"

namespace {

using namespace TavroNativeGame;
using Region = TavroPicaPhysicalMemoryRegion;

using FakeGuest = tavro_test::PicaFakeGuest;

constexpr std::uint32_t kLinear = 0x14000000;
constexpr std::uint32_t kAlias = 0x30000000;
constexpr std::uint32_t kTop = 0x00001000;

class PhysicalMemoryViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        guest.ranges[kLinear] = std::vector<std::uint8_t>(0x2000, 0x11);
        guest.ranges[kAlias] = std::vector<std::uint8_t>(0x1000, 0x22);
        guest.ranges[kTop] = std::vector<std::uint8_t>(0x1000, 0x33);
        guest.ranges[0x50000000] = std::vector<std::uint8_t>(0x1000, 0x44);
    }
    std::vector<Region> regions{
        {0x20000000, kLinear, 0x1000},        // first alias of 0x20000000
        {0x20000000, kAlias, 0x1000},         // second alias of the same bytes
        {0x20001000, kLinear + 0x1000, 0x1000},
        {0xFFFFF000, kTop, 0x1000},           // ends exactly at 2^32
        {0x30000000, 0x50000000, 0},          // size 0: never matches
        {0xFFFFFF00, 0x50000000, 0x200},      // physical end beyond 2^32
        {0x40000000, 0xFFFFFF00, 0x200},      // guest end beyond 2^32
    };
    FakeGuest guest;
};

TEST_F(PhysicalMemoryViewTest, TranslateAndBoundaries) {
    const auto view = guest.View(regions);
    struct Case {
        std::uint32_t physical;
        std::uint64_t size;
        std::optional<std::uint32_t> alias;
    };
    const std::vector<Case> cases = {
        {0x20000000, 0x1000, kLinear},
        {0x20000010, 0x10, kLinear + 0x10},
        {0x20000FF0, 0x20, std::nullopt},  // straddles two regions that continue each other
        {0x20001000, 0x1000, kLinear + 0x1000},
        {0xFFFFF000, 0x1000, kTop},        // ends at 2^32
        {0xFFFFF001, 0x1000, std::nullopt},
        {0x20000000, 0, std::nullopt},
        {0xFFFFFF00, 0x10, kTop + 0xF00},  // the region ending at 2^32, not the one passing it
        {0x40000000, 0x10, std::nullopt},  // only the region whose guest end passes 2^32
        {0x10000000, 0x10, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view.Translate(c.physical, c.size), c.alias) << std::hex << c.physical << " " << c.size;
        EXPECT_EQ(view.View(c.physical, c.size).has_value(), c.alias.has_value());
    }
    const auto passing = guest.View({{0xFFFFFF00, 0x50000000, 0x200}});
    EXPECT_EQ(passing.Translate(0xFFFFFF00, 0x10), std::nullopt);
    EXPECT_EQ(passing.TranslateGuest(0x50000000, 0x10), std::nullopt);
    EXPECT_EQ(view.TranslateGuest(kAlias + 4, 4), 0x20000004u);
    EXPECT_EQ(view.TranslateGuest(kTop, 0x1000), 0xFFFFF000u);
    EXPECT_EQ(view.TranslateGuest(kTop, 0), std::nullopt);
    EXPECT_EQ(view.TranslateGuest(0xFFFFFF00, 0x10), std::nullopt);
    EXPECT_EQ(view.TranslateGuest(kLinear + 0xFF0, 0x20), std::nullopt);
}

TEST_F(PhysicalMemoryViewTest, AliasesAndGenerations) {
    const auto view = guest.View(regions);
    std::vector<std::uint32_t> visited;
    EXPECT_TRUE(view.ForEachGuestAlias(0x20000100, 0x10, [&](std::uint32_t alias, std::uint64_t size) {
        EXPECT_EQ(size, 0x10u);
        visited.push_back(alias);
        return true;
    }));
    EXPECT_EQ(visited, (std::vector<std::uint32_t>{kLinear + 0x100, kAlias + 0x100}));
    EXPECT_FALSE(view.ForEachGuestAlias(0x20000100, 0x10, [](std::uint32_t, std::uint64_t) { return false; }));
    EXPECT_FALSE(view.ForEachGuestAlias(0x10000000, 0x10, [](std::uint32_t, std::uint64_t) { return true; }));

    // One generation for both aliases, or none.
    guest.generations[kLinear] = 7;
    EXPECT_EQ(view.RangeWriteGeneration(0x20000000, 0x10), std::nullopt);
    guest.generations[kAlias] = 8;
    EXPECT_EQ(view.RangeWriteGeneration(0x20000000, 0x10), std::nullopt);
    guest.generations[kAlias] = 7;
    EXPECT_EQ(view.RangeWriteGeneration(0x20000000, 0x10), 7u);
    guest.generations[kLinear] = guest.generations[kAlias] = 0;
    EXPECT_EQ(view.RangeWriteGeneration(0x20000000, 0x10), std::nullopt);

    // An unmapped alias is skipped, not an error.
    guest.generations[kLinear] = 9;
    guest.ranges.erase(kAlias);
    EXPECT_EQ(view.Translate(0x20000000, 0x10), kLinear);
    EXPECT_EQ(view.RangeWriteGeneration(0x20000000, 0x10), 9u);
    guest.ranges.erase(kLinear);
    EXPECT_FALSE(view.ForEachGuestAlias(0x20000000, 0x10, [](std::uint32_t, std::uint64_t) { return true; }));

    const TavroPicaPhysicalMemoryView no_generations({{0x20000000, kTop, 0x10}},
                                                     [](std::uint32_t, std::uint64_t) {
                                                         return std::span<const std::uint8_t>();
                                                     },
                                                     nullptr, nullptr);
    EXPECT_EQ(no_generations.RangeWriteGeneration(0x20000000, 4), std::nullopt);
}

TEST_F(PhysicalMemoryViewTest, MappingFallsBackToReadsAndReadsCopy) {
    guest.ranges.erase(kLinear);
    const auto view = guest.View(regions, false);
    EXPECT_EQ(view.Translate(0x20000000, 0x10), kAlias);
    std::array<std::uint8_t, 4> bytes{};
    EXPECT_TRUE(view.Read(0x20000000, bytes));
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0x22, 0x22, 0x22, 0x22}));
    EXPECT_FALSE(view.Read(0x10000000, bytes));
    EXPECT_TRUE(view.Read(0x10000000, std::span<std::uint8_t>()));
    EXPECT_TRUE(view.ReadGuest(kTop, bytes));
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_FALSE(view.ReadGuest(0x60000000, bytes));
    EXPECT_TRUE(view.ReadGuest(0x60000000, std::span<std::uint8_t>()));
}

TEST_F(PhysicalMemoryViewTest, GuestSegment) {
    const auto view = guest.View(regions);
    using Segment = std::optional<std::pair<std::uint32_t, std::uint64_t>>;
    EXPECT_EQ(view.GuestSegment(kLinear + 0xFF0, 0x100), (Segment{{kLinear + 0xFF0, 0x10}}));
    EXPECT_EQ(view.GuestSegment(kLinear, 0), std::nullopt);
    EXPECT_EQ(view.GuestSegment(0x60000000, 4), std::nullopt);
    // The physical end is not tested here: the region at 0xFFFFFF00 physical still serves.
    EXPECT_EQ(view.GuestSegment(0x50000010, 0x1000), (Segment{{0x50000010, 0x1F0}}));
}

TEST(PhysicalMemoryViewConstructionTest, ReadCallbackIsRequired) {
    try {
        TavroPicaPhysicalMemoryView view({}, nullptr, nullptr, nullptr);
        FAIL() << "constructed without a read callback";
    } catch (const std::invalid_argument& failure) {
        EXPECT_STREQ(failure.what(), "PICA memory view requires a read callback");
    }
}

class SynchronizeGuestWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(memory.MapRegion({"linear_heap", kLinear, 0x2000, true, false, {}}, nullptr));
        ASSERT_TRUE(memory.MapRegion({"alias", kAlias, 0x1000, false, false, {}}, nullptr));  // read-only
        ASSERT_TRUE(memory.MapRegion({"vram", kTop, 0x1000, true, false, {}}, nullptr));
        memory.SetWriteObserver([this](std::uint32_t address, std::uint64_t size) { observed.push_back({address, size}); });
        ASSERT_TRUE(memory.ObserveWrites(kLinear, 0x2000));
        ASSERT_TRUE(memory.ObserveWrites(kAlias, 0x1000));
    }
    std::vector<std::uint8_t> Bytes(std::uint32_t address, std::size_t size) {
        std::vector<std::uint8_t> out(size);
        EXPECT_TRUE(memory.ReadBytes(address, out));
        return out;
    }

    NativeA32Memory memory;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> observed;
    std::vector<Region> regions{{0x20000000, kLinear, 0x1000}, {0x20000000, kAlias, 0x1000},
                                {0x18000000, kTop, 0x1000}};
};

TEST_F(SynchronizeGuestWriteTest, WritesEveryAliasWithObservationSuppressed) {
    const TavroPicaPhysicalMemoryView view(memory, regions);
    const std::vector<std::uint8_t> data{1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(memory.WriteBytes(kLinear + 0xFFC, data));  // runs past the first region's end
    observed.clear();
    EXPECT_TRUE(view.SynchronizeGuestWrite(memory, kLinear + 0xFFC, data.size()));
    EXPECT_EQ(Bytes(kAlias + 0xFFC, 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(observed.empty());
    EXPECT_FALSE(memory.suppressWriteObservation);

    // The other way round: a write seen at the alias reaches the linear heap; a prior flag is kept.
    memory.suppressWriteObservation = true;
    ASSERT_TRUE(memory.WriteHostBytes(kAlias + 0x10, data));
    EXPECT_TRUE(view.SynchronizeGuestWrite(memory, kAlias + 0x10, data.size()));
    EXPECT_EQ(Bytes(kLinear + 0x10, 8), data);
    EXPECT_TRUE(memory.suppressWriteObservation);

    // Outside every region, or with no regions: nothing to do.
    EXPECT_TRUE(view.SynchronizeGuestWrite(memory, 0x60000000, 8));
    const TavroPicaPhysicalMemoryView empty(memory, {});
    EXPECT_TRUE(empty.SynchronizeGuestWrite(memory, kLinear, 8));
}

TEST_F(SynchronizeGuestWriteTest, FailsWhenBytesCannotBeReadOrWritten) {
    // The second alias is not guest memory at all; the read callback still reports it mapped.
    const TavroPicaPhysicalMemoryView view({{0x20000000, kLinear, 0x1000}, {0x20000000, 0x70000000, 0x1000}},
                                           [](std::uint32_t, std::uint64_t size) {
                                               static std::vector<std::uint8_t> any(0x1000);
                                               return std::span<const std::uint8_t>(any).first(size);
                                           },
                                           nullptr, nullptr);
    EXPECT_FALSE(view.SynchronizeGuestWrite(memory, kLinear, 8));
    EXPECT_FALSE(memory.suppressWriteObservation);
    // Guest bytes that cannot be read.
    const TavroPicaPhysicalMemoryView unmapped(memory, {{0x20000000, 0x70000000, 0x1000}});
    EXPECT_FALSE(unmapped.SynchronizeGuestWrite(memory, 0x70000000, 8));
}

TEST_F(SynchronizeGuestWriteTest, RestoresTheFlagWhenAnExceptionPasses) {
    const TavroPicaPhysicalMemoryView view(
        regions, [this](std::uint32_t guest, std::uint64_t size) { return memory.SynchronousReadView(guest, size); },
        nullptr, [](std::uint32_t, std::uint64_t) -> bool { throw std::runtime_error("mapping query failed"); });
    EXPECT_THROW(view.SynchronizeGuestWrite(memory, kLinear, 8), std::runtime_error);
    EXPECT_FALSE(memory.suppressWriteObservation);
}

}  // namespace
