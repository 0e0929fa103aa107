#pragma once

// Guest memory for the native block callback and observer tests: the title's code (read-only) and
// data words, a heap for guest objects and a stack, with the data region writable or not.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace tavro_test {

class DispatchMemory {
public:
    static constexpr std::uint32_t kCode = 0x100000;
    static constexpr std::uint32_t kData = 0x4C0000;
    static constexpr std::uint32_t kHeap = 0x8000000;
    static constexpr std::uint32_t kStack = 0x10000000;
    static constexpr std::uint32_t kStackTop = kStack + 0x4000;
    static constexpr std::uint32_t kPlay = kHeap;  // the scene object behind the play-state word

    explicit DispatchMemory(bool dataWritable = true) {
        Map("code", kCode, 0x3C0000, false);
        Map("data", kData, 0x110000, dataWritable);
        Map("heap", kHeap, 0x20000, true);
        Map("stack", kStack, 0x4000, true);
    }

    TavroNativeGame::NativeA32Memory& Memory() { return memory_; }

    template <typename T>
    void Put(std::uint32_t address, T value) {
        const auto bytes = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
        ASSERT_TRUE(memory_.WriteHostBytes(address, bytes)) << std::hex << address;
    }
    std::uint32_t Get32(std::uint32_t address) {
        std::uint32_t value = 0;
        EXPECT_TRUE(memory_.Read32(address, &value)) << std::hex << address;
        return value;
    }

    // A scene in `mode` behind the play-state word; no transition running.
    void Scene(std::uint8_t mode, std::uint8_t variant = 0, std::uint16_t sequence = 0) {
        Put<std::uint32_t>(0x5043E0, kPlay);
        Put<std::uint8_t>(kPlay + 0x100, mode);
        Put<std::uint8_t>(kPlay + 0x101, variant);
        Put<std::uint16_t>(kPlay + 0x318C, sequence);
        Put<std::uint32_t>(0x5C4344, 0xFFFFFFFFu);
    }

private:
    void Map(const char* name, std::uint32_t base, std::uint64_t size, bool writable) {
        TavroNativeGame::NativeA32MemoryRegionConfig config;
        config.name = name;
        config.base = base;
        config.size = size;
        config.writable = writable;
        std::string error;
        ASSERT_TRUE(memory_.MapRegion(config, &error)) << error;
    }

    TavroNativeGame::NativeA32Memory memory_;
};

}  // namespace tavro_test
