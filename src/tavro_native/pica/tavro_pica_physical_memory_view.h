#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace TavroNativeGame {

class NativeA32Memory;

// One past the last 32-bit address, physical or guest: ranges are checked against it in 64 bits.
inline constexpr std::uint64_t kTavroPicaAddressSpaceEnd = 1ull << 32;

struct TavroPicaPhysicalMemoryRegion {
    std::uint32_t physical_address = 0;
    std::uint32_t guest_address = 0;
    std::uint64_t size = 0;
};

// Maps PICA physical addresses to guest virtual ranges (possibly several aliases of the same bytes)
// and reads them through callables into guest memory. A value type; it never changes after
// construction. A view built from guest memory must not outlive that memory.
class TavroPicaPhysicalMemoryView {
public:
    // A span shorter than the size asked for means the range cannot be read.
    using ReadCallback = std::function<std::span<const std::uint8_t>(std::uint32_t guest, std::uint64_t size)>;
    using WriteGenerationCallback =
        std::function<std::optional<std::uint64_t>(std::uint32_t guest, std::uint64_t size)>;
    using IsMappedCallback = std::function<bool(std::uint32_t guest, std::uint64_t size)>;
    // Returning false stops the walk.
    using AliasVisitor = std::function<bool(std::uint32_t alias, std::uint64_t size)>;

    TavroPicaPhysicalMemoryView(const NativeA32Memory& memory, std::vector<TavroPicaPhysicalMemoryRegion> regions);
    // Throws std::invalid_argument when read is empty; the other two may be empty.
    TavroPicaPhysicalMemoryView(std::vector<TavroPicaPhysicalMemoryRegion> regions, ReadCallback read,
                                WriteGenerationCallback write_generation, IsMappedCallback is_mapped);

    const std::vector<TavroPicaPhysicalMemoryRegion>& Regions() const { return regions; }

    std::optional<std::uint32_t> Translate(std::uint32_t physical, std::uint64_t size) const;
    std::optional<std::uint32_t> TranslateGuest(std::uint32_t guest, std::uint64_t size) const;
    bool ForEachGuestAlias(std::uint32_t physical, std::uint64_t size, const AliasVisitor& visitor) const;
    // The part of a guest range inside the first region holding its start: (guest, length).
    std::optional<std::pair<std::uint32_t, std::uint64_t>> GuestSegment(std::uint32_t guest,
                                                                        std::uint64_t size) const;
    std::optional<std::span<const std::uint8_t>> View(std::uint32_t physical, std::uint64_t size) const;
    // The generation every alias reports; none when any alias has none, 0, or a different one.
    std::optional<std::uint64_t> RangeWriteGeneration(std::uint32_t physical, std::uint64_t size) const;
    bool Read(std::uint32_t physical, std::span<std::uint8_t> destination) const;
    bool ReadGuest(std::uint32_t guest, std::span<std::uint8_t> destination) const;
    // After a guest write through one mapping, copies the bytes to every other alias of the same
    // physical bytes, with the memory's write observation suppressed meanwhile.
    bool SynchronizeGuestWrite(NativeA32Memory& memory, std::uint32_t guest, std::uint64_t size) const;

private:
    bool AliasMapped(std::uint32_t alias, std::uint64_t size) const;

    std::vector<TavroPicaPhysicalMemoryRegion> regions;
    ReadCallback read;
    WriteGenerationCallback write_generation;
    IsMappedCallback is_mapped;
};

}  // namespace TavroNativeGame
