/*
 * Maps the two regions first and then creates the primary thread, whose entry point is the start
 * of the code region. A failed step throws with the benchmark's name in front of the process's
 * error text, so a caller that gets control back has a complete set-up.
 */
#pragma once

// A guest process for the host-service benchmarks: a code page, one data region and a primary thread
// whose TLS lies at kBenchTls.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/guest/process/native_a32_process.h"

inline constexpr std::uint32_t kBenchTls = 0x1FF82000;

inline void SetUpBenchGuest(TavroNativeGame::NativeA32Process& process, std::uint32_t data_base,
                            std::uint64_t data_size, const std::string& benchmark) {
    TavroNativeGame::NativeA32MemoryRegionConfig code{"code", 0x00100000, 0x1000, false, true, {}};
    TavroNativeGame::NativeA32MemoryRegionConfig data{"data", data_base, data_size, true, false, {}};
    std::string error;
    // The || stops at the first failure, so error holds the message of the region that failed.
    if (!process.MapRegion(code, &error) || !process.MapRegion(data, &error)) {
        throw std::runtime_error(benchmark + ": " + error);
    }
    TavroNativeGame::NativeA32PrimaryThreadConfig primary;
    // Must stay equal to the base of the code region above.
    primary.entrypoint = 0x00100000;
    primary.stack_base_address = 0x08000000;
    primary.stack_size = 0x10000;
    primary.tls_base_address = kBenchTls;
    primary.tls_size = 0x1000;
    primary.priority = 0x30;
    if (!process.CreatePrimaryThread(primary, &error)) {
        throw std::runtime_error(benchmark + ": " + error);
    }
}
