#pragma once

// Synthetic guest memory for the typed routine tests: a stack, a writable data region and a
// read-only one, with the statistics reset before each test.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tavro_native/guest/gameplay/typed_gameplay_routines.h"
#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;

constexpr std::uint32_t kStackTop = 0x08001000;
constexpr std::uint32_t kData = 0x10000000;
constexpr std::uint32_t kReadOnly = 0x20000000;

// Guest memory with a stack, a writable data region and a read-only one.
class TypedRoutines : public ::testing::Test {
protected:
    void SetUp() override {
        Map("stack", kStackTop - 0x1000, 0x1000, true);
        Map("data", kData, 0x10000, true);
        Map("rodata", kReadOnly, 0x1000, false);
        state.r[13] = kStackTop;
        state.r[14] = 0x00123456;
        state.r[4] = 0x44444444;
        ResetTavroTypedGameplayStats();
    }

    void Map(const std::string& name, std::uint32_t base, std::uint64_t size, bool writable) {
        NativeA32MemoryRegionConfig config;
        config.name = name;
        config.base = base;
        config.size = size;
        config.writable = writable;
        std::string error;
        ASSERT_TRUE(memory.MapRegion(config, &error)) << error;
    }

    std::uint32_t Word(std::uint32_t address) {
        std::uint32_t v = 0;
        EXPECT_TRUE(memory.ReadFast<std::uint32_t>(address, &v, nullptr));
        return v;
    }

    void SetWord(std::uint32_t address, std::uint32_t value) {
        ASSERT_TRUE(memory.WriteHostBytes(address, {reinterpret_cast<const std::uint8_t*>(&value), 4}));
    }

    void SetHalf(std::uint32_t address, std::uint16_t value) {
        ASSERT_TRUE(memory.WriteHostBytes(address, {reinterpret_cast<const std::uint8_t*>(&value), 2}));
    }

    void SetByte(std::uint32_t address, std::uint8_t value) { ASSERT_TRUE(memory.WriteHostBytes(address, {&value, 1})); }

    void SetFloat(std::uint32_t address, float value) { SetWord(address, std::bit_cast<std::uint32_t>(value)); }

    std::uint16_t Half(std::uint32_t address) {
        std::uint16_t v = 0;
        EXPECT_TRUE(memory.ReadFast<std::uint16_t>(address, &v, nullptr));
        return v;
    }

    std::uint8_t Byte(std::uint32_t address) {
        std::uint8_t v = 0;
        EXPECT_TRUE(memory.ReadFast<std::uint8_t>(address, &v, nullptr));
        return v;
    }

    std::vector<std::uint8_t> Bytes(std::uint32_t address, std::size_t n) {
        std::vector<std::uint8_t> b(n);
        EXPECT_TRUE(memory.ReadBytes(address, b));
        return b;
    }

    NativeA32Memory memory;
    GuestState state;
    ExecutionResult result;
};

constexpr std::uint32_t kTitle = 0x00100000;  // the title's code and data addresses

// A step at 30 steps a second (a title frame completes) or an intermediate one at 60.
inline tavro::gameplay::TimeContext Step(bool crossed) {
    tavro::gameplay::TimeContext t;
    t.updateRate = crossed ? 2.0f : 1.0f;
    t.nativeFrameCrossed = crossed;
    t.nativeFrameAfter = crossed ? 8.0 : 7.5;
    return t;
}

// The routines' fixture with the title's address range mapped writable.
class TypedBlocks : public TypedRoutines {
protected:
    void SetUp() override {
        TypedRoutines::SetUp();
        Map("title", kTitle, 0x500000, true);
    }

    bool Run(std::uint32_t pc, const tavro::gameplay::TimeContext* time, float rate = 2.0f) {
        return ExecuteTavroTypedGameplay(pc, state, memory, &result, {rate, time}, nullptr);
    }
};

}  // namespace TavroNativeGame
