/*
 * Builds region configurations, maps them and reads bytes back, reporting failures through
 * GoogleTest.
 */
#pragma once

// Small helpers shared by the guest memory tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace memory_test {

using TavroNativeGame::NativeA32Memory;
using TavroNativeGame::NativeA32MemoryRegionConfig;

inline NativeA32MemoryRegionConfig Config(std::string name, std::uint32_t base, std::uint64_t size,
                                          bool writable = true, bool executable = false) {
    NativeA32MemoryRegionConfig config;
    config.name = std::move(name);
    config.base = base;
    config.size = size;
    config.writable = writable;
    config.executable = executable;
    return config;
}

// A failed ASSERT returns from this function and not from its caller, so the test itself carries
// on with the failure recorded.
inline void Map(NativeA32Memory& memory, const NativeA32MemoryRegionConfig& config) {
    std::string error;
    ASSERT_TRUE(memory.MapRegion(config, &error)) << error;
}

// EXPECT is used because ASSERT does not compile in a function that returns a value.
inline std::vector<std::uint8_t> Read(const NativeA32Memory& memory, std::uint32_t address, std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    EXPECT_TRUE(memory.ReadBytes(address, bytes));
    return bytes;
}

}  // namespace memory_test
