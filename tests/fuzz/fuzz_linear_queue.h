/*
 * Backs a PICA submission queue with 64 KiB of zeroed bytes, so a physical address from 0x20000000
 * up is read through guest address 0x14000000 up. The queue's callback keeps a pointer to its own
 * LinearQueue, so the object must stay where it was built.
 */
#pragma once

// A PICA submission queue over a small linear heap of zeros, as the savestate targets restore into.

#include <cstdint>
#include <span>
#include <vector>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"

namespace tavro_fuzz {

inline constexpr std::uint32_t kLinearHeapBase = 0x14000000;
inline constexpr std::uint32_t kLinearPhysical = 0x20000000;
inline constexpr std::uint32_t kLinearQueueBytes = 0x10000;

struct LinearQueue {
    std::vector<std::uint8_t> linear = std::vector<std::uint8_t>(kLinearQueueBytes, 0);
    TavroNativeGame::TavroNativePicaSubmissionQueue queue{
        TavroNativeGame::TavroPicaPhysicalMemoryView(
            {{kLinearPhysical, kLinearHeapBase, kLinearQueueBytes}},
            [this](std::uint32_t guest, std::uint64_t size) -> std::span<const std::uint8_t> {
                // Bytes 0x1400FFF0 to 0x1400FFFF fit; asking for 0x20 there gives 0x10010, past
                // the end, and an empty span.
                if (guest < kLinearHeapBase || guest - kLinearHeapBase + size > linear.size()) return {};
                return std::span<const std::uint8_t>(linear).subspan(guest - kLinearHeapBase, size);
            },
            nullptr, nullptr),
        false};
};

}  // namespace tavro_fuzz
