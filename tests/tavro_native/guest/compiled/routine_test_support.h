/*
 * Sets up guest memory and registers so that a routine can be called as if by guest code, then
 * judges the call by its result, the registers and the change in global counters. A test makes a
 * guest, pokes its data, sets the argument registers in state and then calls ExpectHandled or
 * ExpectDeclined. The address passed to these selects the routine; the guest maps no code there.
 */
#pragma once

// A guest for the hand-compiled routine tests: the title's constant words in a read-only code
// region, writable RAM with a stack, and helpers that call a routine and check handle or decline.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tavro_native/guest/aot/tavro_native_compiled_functions.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace tavro_test {

inline constexpr std::uint32_t kCodeBase = 0x2F0000;
inline constexpr std::uint32_t kRamBase = 0x08000000;
inline constexpr std::uint32_t kRamSize = 0x20000;
inline constexpr std::uint32_t kStackTop = kRamBase + kRamSize - 0x100;
// Lies in neither mapped region: it is compared as the return address, and nothing is run there.
inline constexpr std::uint32_t kReturn = 0x00123454;

class RoutineGuest {
public:
    // Throws when a mapping fails, as no later check would mean anything without the regions. The
    // counters it resets are shared by all guests, so making a second guest also clears what the
    // first one counted.
    RoutineGuest() {
        std::string error;
        TavroNativeGame::NativeA32MemoryRegionConfig code{"code", kCodeBase, 0x30000, false, true, {}};
        TavroNativeGame::NativeA32MemoryRegionConfig ram{"ram", kRamBase, kRamSize, true, false, {}};
        if (!memory.MapRegion(code, &error) || !memory.MapRegion(ram, &error)) throw std::runtime_error(error);
        state.r[13] = kStackTop;
        state.r[14] = kReturn;
        TavroNativeGame::ResetTavroCompiledFunctionStats();
    }

    // ASSERT_TRUE leaves just this function: after a failed write the failure is recorded, but the
    // calling test goes on.
    void Poke(std::uint32_t address, std::uint32_t value) {
        ASSERT_TRUE(memory.WriteHostBytes(address, {reinterpret_cast<const std::uint8_t*>(&value), 4}));
    }
    void PokeWords(std::uint32_t address, const std::vector<std::uint32_t>& words) {
        for (std::size_t i = 0; i < words.size(); ++i) Poke(address + 4 * static_cast<std::uint32_t>(i), words[i]);
    }
    void PokeByte(std::uint32_t address, std::uint8_t value) { ASSERT_TRUE(memory.WriteHostBytes(address, {&value, 1})); }
    // EXPECT is used because ASSERT returns without a value and would not compile in a function
    // that has to give one back.
    std::uint32_t Peek(std::uint32_t address) {
        std::uint32_t value = 0;
        EXPECT_TRUE(memory.Read32(address, &value));
        return value;
    }
    std::vector<std::uint32_t> PeekWords(std::uint32_t address, std::size_t count) {
        std::vector<std::uint32_t> words;
        for (std::size_t i = 0; i < count; ++i) words.push_back(Peek(address + 4 * static_cast<std::uint32_t>(i)));
        return words;
    }

    // Runs the routine and checks the return to the caller.
    void ExpectHandled(std::uint32_t pc, std::uint64_t bytes) {
        // Counters are checked as differences from this snapshot, so several calls on one guest
        // can follow each other.
        const TavroNativeGame::TavroManualCompiledFunctionCounters before = Counters();
        tavro::recomp::a32::ExecutionResult result;
        ASSERT_TRUE(TavroNativeGame::ExecuteTavroManualCompiledFunction(pc, state, memory, &result));
        // The routine has to leave like a return: a branch to the address in r14, with r15 set to
        // it and its own address in detail.
        EXPECT_EQ(result.kind, tavro::recomp::a32::kExitBranch);
        EXPECT_EQ(result.pc, kReturn);
        EXPECT_EQ(result.detail, pc);
        EXPECT_EQ(state.r[15], kReturn);
        EXPECT_EQ(Counters().calls, before.calls + 1);
        EXPECT_EQ(Counters().bytes_processed, before.bytes_processed + bytes);
        EXPECT_EQ(Counters().retained_arm_fallbacks, before.retained_arm_fallbacks);
    }

    // A decline leaves registers and guest memory exactly as they were.
    void ExpectDeclined(std::uint32_t pc) {
        const std::uint64_t content = memory.ContentFingerprint();
        const tavro::recomp::a32::GuestState registers = state;
        const TavroNativeGame::TavroManualCompiledFunctionCounters before = Counters();
        tavro::recomp::a32::ExecutionResult result;
        EXPECT_FALSE(TavroNativeGame::ExecuteTavroManualCompiledFunction(pc, state, memory, &result));
        EXPECT_EQ(memory.ContentFingerprint(), content);
        // Compares the whole state, so a change to an argument register, a VFP register or the
        // FPSCR is caught as well.
        EXPECT_EQ(std::memcmp(&registers, &state, sizeof(state)), 0);
        EXPECT_EQ(Counters().calls, before.calls);
        EXPECT_EQ(Counters().retained_arm_fallbacks, before.retained_arm_fallbacks + 1);
    }

    static TavroNativeGame::TavroManualCompiledFunctionCounters Counters() {
        return TavroNativeGame::GetTavroCompiledFunctionStats().manual;
    }

    TavroNativeGame::NativeA32Memory memory;
    tavro::recomp::a32::GuestState state;
};

}  // namespace tavro_test
