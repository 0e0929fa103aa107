/*
 * Builds a small guest address space for a test, lets the test plant and read values in it, and
 * reports which words changed between two points in time. The constructor maps four regions and
 * notes them in one list; snapshots and comparisons walk that list, so both depend on its order
 * staying fixed. The usual path is to put values in, capture, run the code under test on the
 * memory object, then compare with the capture.
 */
#pragma once

// Guest memory laid out as the title's for hook runtime tests: a code region the guest may not write
// at the title's code addresses, the data region 0x4C0000 to 0x5D0000, a heap for guest objects and a
// stack. Whole-memory snapshots let a test check which words a runtime changed.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace tavro_test {

class GuestHookMemory {
public:
    // The regions leave no gap between code and data: 0x100000 + 0x3C0000 = 0x4C0000, which is the
    // data base. Changing one size means checking the neighbour.
    static constexpr std::uint32_t kCodeBase = 0x100000;
    static constexpr std::uint32_t kCodeSize = 0x3C0000;
    static constexpr std::uint32_t kDataBase = 0x4C0000;
    static constexpr std::uint32_t kDataSize = 0x110000;
    static constexpr std::uint32_t kHeapBase = 0x8000000;
    static constexpr std::uint32_t kHeapSize = 0x20000;
    static constexpr std::uint32_t kStackBase = 0x10000000;
    static constexpr std::uint32_t kStackSize = 0x4000;
    // One past the last stack byte, 0x10004000, so a descending stack starts here and must be
    // decremented before the first store.
    static constexpr std::uint32_t kStackTop = kStackBase + kStackSize;

    struct Region {
        std::uint32_t base;
        std::uint32_t size;
    };

    // A word that differs between two snapshots.
    struct Change {
        std::uint32_t address;
        std::uint32_t before;
        std::uint32_t after;
    };

    using Snapshot = std::vector<std::vector<std::uint8_t>>;

    GuestHookMemory() {
        Map("title_code", kCodeBase, kCodeSize, false, true);
        Map("title_data", kDataBase, kDataSize, true, false);
        Map("heap", kHeapBase, kHeapSize, true, false);
        Map("stack", kStackBase, kStackSize, true, false);
    }

    TavroNativeGame::NativeA32Memory& Memory() { return memory_; }

    // A fatal assertion needs a void function and leaves only this helper: the test goes on after
    // a failed write unless it checks for fatal failures itself. The bytes are stored in the
    // host's order.
    void Put32(std::uint32_t address, std::uint32_t value) {
        ASSERT_TRUE(memory_.WriteHostBytes(address, std::bit_cast<std::array<std::uint8_t, 4>>(value)))
            << std::hex << address;
    }
    void PutFloat(std::uint32_t address, float value) { Put32(address, std::bit_cast<std::uint32_t>(value)); }
    void Put16(std::uint32_t address, std::uint16_t value) {
        ASSERT_TRUE(memory_.WriteHostBytes(address, std::bit_cast<std::array<std::uint8_t, 2>>(value)))
            << std::hex << address;
    }
    void Put8(std::uint32_t address, std::uint8_t value) {
        ASSERT_TRUE(memory_.WriteHostBytes(address, std::span<const std::uint8_t>(&value, 1))) << std::hex << address;
    }
    std::uint32_t Get32(std::uint32_t address) const {
        // Starts at zero because the expectation below does not stop the function, which still has
        // to return something after a failed read.
        std::uint32_t value = 0;
        EXPECT_TRUE(memory_.ReadFast(address, &value, nullptr)) << std::hex << address;
        return value;
    }
    float GetFloat(std::uint32_t address) const { return std::bit_cast<float>(Get32(address)); }
    std::uint16_t Get16(std::uint32_t address) const {
        std::uint16_t value = 0;
        EXPECT_TRUE(memory_.ReadFast(address, &value, nullptr)) << std::hex << address;
        return value;
    }
    std::uint8_t Get8(std::uint32_t address) const {
        std::uint8_t value = 0;
        EXPECT_TRUE(memory_.ReadFast(address, &value, nullptr)) << std::hex << address;
        return value;
    }

    // Copies each region whole, about 5 MB in all, in the order of the region list. Entry r
    // therefore belongs to region r.
    Snapshot Capture() const {
        Snapshot snapshot;
        for (const Region& region : regions_) {
            std::vector<std::uint8_t> bytes(region.size);
            EXPECT_TRUE(memory_.ReadBytes(region.base, bytes));
            snapshot.push_back(std::move(bytes));
        }
        return snapshot;
    }

    // Words (aligned) that differ from `before`.
    std::vector<Change> ChangesSince(const Snapshot& before) const {
        const Snapshot after = Capture();
        std::vector<Change> changes;
        // `before` must come from a capture with the same region list, as it is indexed without a
        // check.
        for (std::size_t r = 0; r < regions_.size(); ++r) {
            const auto& a = before[r];
            const auto& b = after[r];
            // Steps by whole words; the region sizes are multiples of 4, so no tail is left out. A
            // single byte set to 0xFF at 0x4C0005 over zeros is reported at 0x4C0004.
            for (std::size_t offset = 0; offset + 4 <= a.size(); offset += 4) {
                if (std::memcmp(a.data() + offset, b.data() + offset, 4) == 0) continue;
                std::uint32_t was = 0;
                std::uint32_t now = 0;
                std::memcpy(&was, a.data() + offset, 4);
                std::memcpy(&now, b.data() + offset, 4);
                changes.push_back({regions_[r].base + static_cast<std::uint32_t>(offset), was, now});
            }
        }
        return changes;
    }

    // Fails the test for every changed word outside `allowed`; returns the changed word addresses.
    std::set<std::uint32_t> ExpectChangesWithin(const Snapshot& before, const std::set<std::uint32_t>& allowed) const {
        std::set<std::uint32_t> changed;
        for (const Change& change : ChangesSince(before)) {
            changed.insert(change.address);
            // Matches word addresses exactly, so `allowed` has to hold aligned ones. An allowed
            // word that did not change passes; the returned set lets a test check for that.
            // Storing the value already there goes unnoticed.
            EXPECT_TRUE(allowed.contains(change.address))
                << "unexpected write at 0x" << std::hex << change.address << ": 0x" << change.before << " -> 0x"
                << change.after;
        }
        return changed;
    }

private:
    void Map(const char* name, std::uint32_t base, std::uint32_t size, bool writable, bool executable) {
        std::string error;
        TavroNativeGame::NativeA32MemoryRegionConfig config;
        config.name = name;
        config.base = base;
        config.size = size;
        config.writable = writable;
        config.executable = executable;
        // Non-fatal, since a constructor calls this and cannot contain a fatal assertion.
        EXPECT_TRUE(memory_.MapRegion(config, &error)) << error;
        regions_.push_back({base, size});
    }

    TavroNativeGame::NativeA32Memory memory_;
    std::vector<Region> regions_;
};

}  // namespace tavro_test
