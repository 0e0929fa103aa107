/*
 * Keeps guest memory as a map from address to byte, filled by the test through Put and read by the
 * tracker through the bus interface. Values are split and joined low byte first, and a read
 * succeeds only when all its bytes are present. The counters go up on failed accesses too.
 */
#pragma once

// Sparse guest memory for the composition tracker: only the bytes a test puts there are readable,
// and every access is counted so a test can tell where the tracker touched memory.

#include <cstdint>
#include <map>

#include "tavro_native/guest/memory_bus.h"

namespace tavro_test {

class CompositionTestBus : public tavro::recomp::a32::MemoryBus {
public:
    void PutWord(std::uint32_t address, std::uint32_t value) { Put(address, value, 4); }
    void PutHalf(std::uint32_t address, std::uint16_t value) { Put(address, value, 2); }
    void EraseWord(std::uint32_t address) {
        // The 64-bit index keeps an address near the top from wrapping round to 0; Put and Get
        // form their keys in the same way.
        for (std::uint64_t i = 0; i < 4; ++i) bytes_.erase(address + i);
    }

    bool Read32(std::uint32_t address, std::uint32_t* out) override {
        ++reads;
        std::uint64_t value = 0;
        // On failure the caller's output is left untouched.
        if (!Get(address, 4, value)) return false;
        *out = static_cast<std::uint32_t>(value);
        return true;
    }
    bool Read16(std::uint32_t address, std::uint16_t* out) override {
        ++reads;
        std::uint64_t value = 0;
        if (!Get(address, 2, value)) return false;
        *out = static_cast<std::uint16_t>(value);
        return true;
    }
    // Every guest write is counted and refused, so memory changes only through the test's own
    // calls.
    bool Write32(std::uint32_t, std::uint32_t) override {
        ++writes;
        return false;
    }

    int reads = 0;
    int writes = 0;

private:
    void Put(std::uint32_t address, std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes_[static_cast<std::uint64_t>(address) + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    bool Get(std::uint32_t address, int size, std::uint64_t& value) const {
        for (int i = 0; i < size; ++i) {
            const auto byte = bytes_.find(static_cast<std::uint64_t>(address) + i);
            if (byte == bytes_.end()) return false;
            // Bytes are merged into value, so the caller must pass it in as zero.
            value |= static_cast<std::uint64_t>(byte->second) << (8 * i);
        }
        return true;
    }

    std::map<std::uint64_t, std::uint8_t> bytes_;
};

}  // namespace tavro_test
