/*
 * Backs the guest memory interface with a byte vector, so operations can be tested without a real
 * memory map. The overrides go through ReadSized and WriteSized, which refuse an access that is
 * not wholly inside the range and otherwise copy the bytes. A successful write steps the
 * generation that LoadExclusive hands out as a token and StoreExclusive compares.
 */
#pragma once

// Flat little-endian guest memory for the A32 operation tests: one mapped range, a write generation
// that every write steps (the exclusive monitor's token), and the 64-bit, exclusive and swap
// operations as guest memory provides them.

#include <cstdint>
#include <cstring>
#include <vector>

#include "tavro_native/guest/memory_bus.h"

namespace tavro_test {

class TestBus : public tavro::recomp::a32::MemoryBus {
public:
    TestBus(std::uint32_t base, std::uint32_t size) : base_(base), bytes_(size, 0) {}

    std::uint32_t base() const { return base_; }
    // Changes made through this reference step neither the generation nor the write count, which
    // suits test setup.
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    std::uint64_t generation() const { return generation_; }
    int writes = 0;
    // Counts attempts, including those that lose the reservation or fault.
    int exclusiveStores = 0;

    bool Contains(std::uint32_t address, std::uint32_t size) const {
        // The sum is widened to 64 bits so that an access near the top of the address space cannot
        // wrap back into range. With base 0x8000 and size 0x100, four bytes at 0x80FC fit but
        // eight end at 0x8104 and are refused.
        return address >= base_ && static_cast<std::uint64_t>(address) + size <= base_ + bytes_.size();
    }

    // Does no range check, so the caller must stay inside the mapping and ask for at most 8 bytes.
    // The unread upper bytes are zero, and the copy relies on a little-endian host.
    std::uint64_t Peek(std::uint32_t address, std::uint32_t size) const {
        std::uint64_t value = 0;
        std::memcpy(&value, &bytes_[address - base_], size);
        return value;
    }

    // On refusal the fault address is the start of the access, not the first byte outside the
    // range, and the output is left alone.
    bool ReadSized(std::uint32_t address, std::uint32_t size, std::uint64_t* out, std::uint32_t* fault) {
        if (!Contains(address, size)) {
            if (fault != nullptr) {
                *fault = address;
            }
            return false;
        }
        *out = Peek(address, size);
        return true;
    }

    bool WriteSized(std::uint32_t address, std::uint32_t size, std::uint64_t value, std::uint32_t* fault) {
        if (!Contains(address, size)) {
            if (fault != nullptr) {
                *fault = address;
            }
            return false;
        }
        std::memcpy(&bytes_[address - base_], &value, size);
        ++generation_;
        ++writes;
        return true;
    }

    bool Read32(std::uint32_t address, std::uint32_t* out) override {
        std::uint64_t value = 0;
        if (!ReadSized(address, 4, &value, nullptr)) {
            return false;
        }
        *out = static_cast<std::uint32_t>(value);
        return true;
    }
    bool Write32(std::uint32_t address, std::uint32_t value) override {
        return WriteSized(address, 4, value, nullptr);
    }
    bool Read64(std::uint32_t address, std::uint64_t* out, std::uint32_t* fault) override {
        return ReadSized(address, 8, out, fault);
    }
    bool Write64(std::uint32_t address, std::uint64_t value, std::uint32_t* fault) override {
        return WriteSized(address, 8, value, fault);
    }
    bool LoadExclusive(std::uint32_t address, std::uint8_t size, std::uint64_t* value, std::uint64_t* token,
                       std::uint32_t* fault) override {
        if (token == nullptr || !ReadSized(address, size, value, fault)) {
            return false;
        }
        *token = generation_;
        return true;
    }
    std::uint8_t StoreExclusive(std::uint32_t address, std::uint8_t size, std::uint64_t value, std::uint64_t token,
                                std::uint32_t* fault) override {
        ++exclusiveStores;
        // Any write since the load loses the reservation, even one to another address. A
        // successful store steps the generation too: a token of 1 stores once, and a second try
        // with it is lost. This is decided before the range check, so a lost store reports no
        // fault.
        if (token != generation_) {
            return tavro::recomp::a32::kStoreExclusiveLost;
        }
        return WriteSized(address, size, value, fault) ? tavro::recomp::a32::kStoreExclusiveStored
                                                       : tavro::recomp::a32::kStoreExclusiveFault;
    }
    bool AtomicSwap(std::uint32_t address, std::uint8_t size, std::uint32_t value, std::uint32_t* old,
                    std::uint32_t* fault) override {
        std::uint64_t previous = 0;
        // The old value is read before the write replaces it and is handed back only when both
        // succeed.
        if (old == nullptr || !ReadSized(address, size, &previous, fault) ||
            !WriteSized(address, size, value, fault)) {
            return false;
        }
        *old = static_cast<std::uint32_t>(previous);
        return true;
    }

private:
    std::uint32_t base_;
    std::vector<std::uint8_t> bytes_;
    // Starts at 1, so a zero token does not match a fresh bus.
    std::uint64_t generation_ = 1;
};

}  // namespace tavro_test
