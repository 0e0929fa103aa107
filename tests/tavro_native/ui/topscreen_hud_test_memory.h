#pragma once

// Guest memory with the title's data words and a heap, for the top-screen HUD reader tests.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame::test {

inline constexpr std::uint32_t kHudHeap = 0x1000000;

class HudMemory {
public:
    // The data region covers the title's words from 0x4FC000 up to (not including) `data_end`.
    explicit HudMemory(std::uint32_t data_end = 0x5E0000) {
        Map("data", 0x4FC000, data_end - 0x4FC000);
        Map("heap", kHudHeap, 0x20000);
    }

    NativeA32Memory& Memory() { return memory_; }

    void Map(const std::string& name, std::uint32_t base, std::uint64_t size, bool writable = true) {
        NativeA32MemoryRegionConfig config;
        config.name = name;
        config.base = base;
        config.size = size;
        config.writable = writable;
        std::string error;
        ASSERT_TRUE(memory_.MapRegion(config, &error)) << error;
    }

    template <typename T>
    void Put(std::uint32_t address, T value) {
        const auto bytes = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
        ASSERT_TRUE(memory_.WriteHostBytes(address, bytes)) << std::hex << address;
    }
    float GetFloat(std::uint32_t address) {
        std::uint32_t bits = 0;
        EXPECT_TRUE(memory_.Read32(address, &bits)) << std::hex << address;
        return std::bit_cast<float>(bits);
    }

private:
    NativeA32Memory memory_;
};

}  // namespace TavroNativeGame::test
