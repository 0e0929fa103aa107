#pragma once

// Guest memory for tests of code that reads and writes title state: every address is mapped, pages
// appear on their first write and read as zero before it, chosen addresses refuse reads or writes,
// and every write that lands is logged with its width.

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "tavro_native/guest/memory_bus.h"

namespace tavro_test {

struct MemoryWrite {
    std::uint32_t address = 0;
    std::uint8_t size = 0;  // bytes
    std::uint32_t value = 0;

    bool operator==(const MemoryWrite&) const = default;
};

class SparseMemoryBus : public tavro::recomp::a32::MemoryBus {
public:
    bool Read32(std::uint32_t address, std::uint32_t* out) override;
    bool Write32(std::uint32_t address, std::uint32_t value) override;
    bool Read8(std::uint32_t address, std::uint8_t* out) override;
    bool Read16(std::uint32_t address, std::uint16_t* out) override;
    bool Write8(std::uint32_t address, std::uint8_t value) override;
    bool Write16(std::uint32_t address, std::uint16_t value) override;

    // Any access that covers a refused byte fails as a whole and changes nothing.
    void RefuseReadsAt(std::uint32_t address) { refused_reads_.insert(address); }
    void RefuseWritesAt(std::uint32_t address) { refused_writes_.insert(address); }

    // Set-up and inspection: never refused, never logged.
    void Poke(std::uint32_t address, std::uint64_t value, std::uint32_t size);
    void Poke8(std::uint32_t address, std::uint8_t value) { Poke(address, value, 1); }
    void Poke16(std::uint32_t address, std::uint16_t value) { Poke(address, value, 2); }
    void Poke32(std::uint32_t address, std::uint32_t value) { Poke(address, value, 4); }
    void PokeFloat(std::uint32_t address, float value);
    std::uint64_t Peek(std::uint32_t address, std::uint32_t size) const;
    std::uint8_t Peek8(std::uint32_t address) const { return static_cast<std::uint8_t>(Peek(address, 1)); }
    std::uint16_t Peek16(std::uint32_t address) const { return static_cast<std::uint16_t>(Peek(address, 2)); }
    std::uint32_t Peek32(std::uint32_t address) const { return static_cast<std::uint32_t>(Peek(address, 4)); }

    const std::vector<MemoryWrite>& Writes() const { return writes_; }
    void ClearWrites() { writes_.clear(); }

private:
    static constexpr std::uint32_t kPageBits = 12;
    static constexpr std::uint32_t kPageSize = 1u << kPageBits;
    using Page = std::array<std::uint8_t, kPageSize>;

    static bool Covers(const std::set<std::uint32_t>& addresses, std::uint32_t address, std::uint32_t size);
    bool Read(std::uint32_t address, std::uint32_t size, std::uint64_t* out) const;
    bool Write(std::uint32_t address, std::uint32_t size, std::uint32_t value);
    std::uint8_t ByteAt(std::uint32_t address) const;
    std::uint8_t& MutableByteAt(std::uint32_t address);

    std::unordered_map<std::uint32_t, std::unique_ptr<Page>> pages_;
    std::set<std::uint32_t> refused_reads_;
    std::set<std::uint32_t> refused_writes_;
    std::vector<MemoryWrite> writes_;
};

}  // namespace tavro_test
