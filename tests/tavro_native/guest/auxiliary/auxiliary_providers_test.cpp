#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tavro_native/guest/a32/block_executor.h"
#include "tavro_native/guest/auxiliary/tavro_mass_aot.h"
#include "tavro_native/guest/auxiliary/tavro_native_a32_registry.h"
#include "tavro_native/guest/auxiliary/tavro_true_aot_block.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace {

using namespace TavroNativeGame;
using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;

constexpr std::uint32_t kProviderRam = 0x1000;

NativeA32Memory MakeRam() {
    NativeA32Memory memory;
    NativeA32MemoryRegionConfig ram;
    ram.name = "ram";
    ram.base = kProviderRam;
    ram.size = 0x2000;
    ram.writable = true;
    std::string error;
    if (!memory.MapRegion(ram, &error)) throw std::runtime_error(error);
    return memory;
}

TEST(NativeA32RegistryTest, IsEmptyAndStable) {
    const auto& registry = TavroNativeA32Registry();
    EXPECT_EQ(&registry, &TavroNativeA32Registry());
    EXPECT_EQ(registry.regionCount, 0u);
    EXPECT_EQ(registry.functionCount, 0u);
    const std::array<std::uint32_t, 3> candidates = {0x100000, 0x100004, 0x3247B0};
    ConfigureTavroNativeA32Candidates(candidates);
    EXPECT_EQ(tavro::recomp::a32::FindBlock(registry, 0x100000), nullptr);
    EXPECT_EQ(tavro::recomp::a32::FindFunction(registry, 0x100000), nullptr);
}

TEST(MassAotProviderTest, NeverOffersOrRunsCode) {
    EXPECT_FALSE(TavroMassAotAvailable());
    EXPECT_TRUE(TavroMassAotBlockEntryPoints().empty());
    EXPECT_EQ(TavroMassAotExcludedBoundaryCount(), 0u);
    const std::array<std::uint32_t, 2> addresses = {0x100000, 0x200000};
    EXPECT_TRUE(BuildTavroMassAotPcFilter(addresses, true).flag);
    EXPECT_FALSE(BuildTavroMassAotPcFilter(addresses, false).flag);

    NativeA32Memory memory = MakeRam();
    GuestState state;
    ExecutionResult result;
    std::uint32_t blocks = 7;
    const TavroMassAotPcFilter filter = BuildTavroMassAotPcFilter(addresses, true);
    EXPECT_FALSE(ExecuteTavroMassAot(0x100000, state, memory, &result, 100, &blocks, nullptr, nullptr, filter,
                                     filter, true));
    ResetTavroMassAotStats();
    const TavroMassAotStats stats = GetTavroMassAotStats();
    EXPECT_EQ(stats.calls + stats.blocks + stats.region_exits + stats.svc_exits + stats.block_limit_exits +
                  stats.memory_faults + stats.missing_blocks + stats.fallback_exits + stats.unsupported_exits,
              0u);
}

struct FillCase {
    const char* name;
    std::uint32_t r0;
    std::uint32_t end;  // r2 after the add: the word at r8 + 0x4C plus r1
    std::uint8_t kind;
    std::uint32_t pc;
    std::uint32_t detail;
    std::uint32_t final_r0;
    std::vector<std::uint32_t> stored;
    std::uint64_t iterations;
    std::uint64_t faults;
};

TEST(TrueAotBlockTest, RunsTheFillLoop) {
    const std::vector<FillCase> cases = {
        {"three bytes", 0x1800, 0x1803, 0, 0x3247C4, 0, 0x1803, {0x1800, 0x1801, 0x1802}, 3, 0},
        {"end already reached", 0x1800, 0x1801, 0, 0x3247C4, 0, 0x1801, {0x1800}, 1, 0},
        {"end below", 0x1800, 0x1700, 0, 0x3247C4, 0, 0x1801, {0x1800}, 1, 0},
        {"unmapped destination", 0x9000, 0x9003, 4, 0x3247B0, 0x9000, 0x9000, {}, 1, 1},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        NativeA32Memory memory = MakeRam();
        GuestState state;
        state.r[0] = c.r0;
        state.r[1] = 0x20;
        state.r[5] = 0x1A5;
        state.r[8] = 0x1100;
        state.cpsr = 0x0000001F;
        ASSERT_TRUE(memory.Write32(0x1100 + 0x4C, c.end - 0x20));
        ResetTavroTrueAotBlockStats();
        ExecutionResult result;
        ASSERT_TRUE(ExecuteTavroTrueAotBlock(0x3247B0, state, memory, &result, nullptr));
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.pc, c.pc);
        EXPECT_EQ(state.r[15], c.pc);
        EXPECT_EQ(result.detail, c.detail);
        EXPECT_EQ(state.r[0], c.final_r0);
        for (std::uint32_t address = 0x17FF; address <= 0x1804; ++address) {
            std::uint8_t byte = 0;
            ASSERT_TRUE(memory.Read8(address, &byte));
            const bool stored = std::find(c.stored.begin(), c.stored.end(), address) != c.stored.end();
            EXPECT_EQ(byte, stored ? 0xA5 : 0) << std::hex << address;
        }
        if (c.kind == 0) {
            EXPECT_EQ(state.r[2], c.end);
            const std::uint32_t difference = c.end - c.final_r0;
            EXPECT_EQ((state.cpsr >> 30) & 1, difference == 0 ? 1u : 0u);
            EXPECT_EQ((state.cpsr >> 31) & 1, difference >> 31);
            EXPECT_EQ(state.cpsr & 0x0FFFFFFF, 0x1Fu);
        }
        const TavroTrueAotBlockStats stats = GetTavroTrueAotBlockStats();
        EXPECT_EQ(stats.calls, 1u);
        EXPECT_EQ(stats.iterations, c.iterations);
        EXPECT_EQ(stats.memory_faults, c.faults);
    }
}

TEST(TrueAotBlockTest, FaultOnTheEndWordReportsTheLoad) {
    NativeA32Memory memory = MakeRam();
    GuestState state;
    state.r[0] = 0x1800;
    state.r[8] = 0x8000;
    ExecutionResult result;
    ASSERT_TRUE(ExecuteTavroTrueAotBlock(0x3247B0, state, memory, &result, nullptr));
    EXPECT_EQ(result.kind, 4);
    EXPECT_EQ(result.pc, 0x3247B4u);
    EXPECT_EQ(result.detail, 0x804Cu);
    EXPECT_EQ(state.r[0], 0x1801u);
}

TEST(TrueAotBlockTest, OtherAddressesAreNotRun) {
    NativeA32Memory memory = MakeRam();
    GuestState state;
    ExecutionResult result;
    ResetTavroTrueAotBlockStats();
    EXPECT_FALSE(ExecuteTavroTrueAotBlock(0x3247B4, state, memory, &result, nullptr));
    EXPECT_FALSE(ExecuteTavroTrueAotBlock(0x3247B0, state, memory, nullptr, nullptr));
    EXPECT_EQ(GetTavroTrueAotBlockStats().calls, 0u);
    EXPECT_EQ(GetTavroTrueAotBlockStats().iterations, 0u);
    ASSERT_EQ(TavroTrueAotBlockEntryPoints().size(), 1u);
    EXPECT_EQ(TavroTrueAotBlockEntryPoints()[0], 0x3247B0u);
}

}  // namespace
