#include "tavro_native/pica/tavro_pica_physical_memory_view.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

namespace {

bool Usable(const TavroPicaPhysicalMemoryRegion& region) {
    return region.size != 0 && region.physical_address + region.size <= kTavroPicaAddressSpaceEnd &&
           region.guest_address + region.size <= kTavroPicaAddressSpaceEnd;
}

bool ValidRange(std::uint32_t address, std::uint64_t size) {
    return size != 0 && address + size <= kTavroPicaAddressSpaceEnd;
}

bool ContainsPhysical(const TavroPicaPhysicalMemoryRegion& region, std::uint32_t physical, std::uint64_t size) {
    return region.physical_address <= physical && (physical - region.physical_address) + size <= region.size;
}

std::uint32_t AliasOf(const TavroPicaPhysicalMemoryRegion& region, std::uint32_t physical) {
    return region.guest_address + (physical - region.physical_address);
}

// Restores the memory's suppression flag however the scope is left.
class SuppressWriteObservation {
public:
    explicit SuppressWriteObservation(NativeA32Memory& memory)
        : memory(memory), previous(memory.suppressWriteObservation) {
        memory.suppressWriteObservation = true;
    }
    ~SuppressWriteObservation() { memory.suppressWriteObservation = previous; }
    SuppressWriteObservation(const SuppressWriteObservation&) = delete;
    SuppressWriteObservation& operator=(const SuppressWriteObservation&) = delete;

private:
    NativeA32Memory& memory;
    bool previous;
};

}  // namespace

TavroPicaPhysicalMemoryView::TavroPicaPhysicalMemoryView(const NativeA32Memory& memory,
                                                         std::vector<TavroPicaPhysicalMemoryRegion> regions)
    : TavroPicaPhysicalMemoryView(
          std::move(regions),
          [&memory](std::uint32_t guest, std::uint64_t size) { return memory.SynchronousReadView(guest, size); },
          [&memory](std::uint32_t guest, std::uint64_t size) { return memory.RangeWriteGeneration(guest, size); },
          [&memory](std::uint32_t guest, std::uint64_t size) { return memory.IsMapped(guest, size); }) {}

TavroPicaPhysicalMemoryView::TavroPicaPhysicalMemoryView(std::vector<TavroPicaPhysicalMemoryRegion> regions,
                                                         ReadCallback read, WriteGenerationCallback write_generation,
                                                         IsMappedCallback is_mapped)
    : regions(std::move(regions)),
      read(std::move(read)),
      write_generation(std::move(write_generation)),
      is_mapped(std::move(is_mapped)) {
    if (!this->read) {
        throw std::invalid_argument("PICA memory view requires a read callback");
    }
}

bool TavroPicaPhysicalMemoryView::AliasMapped(std::uint32_t alias, std::uint64_t size) const {
    if (is_mapped) {
        return is_mapped(alias, size);
    }
    return read(alias, size).size() == size;
}

std::optional<std::uint32_t> TavroPicaPhysicalMemoryView::Translate(std::uint32_t physical,
                                                                    std::uint64_t size) const {
    if (!ValidRange(physical, size)) {
        return std::nullopt;
    }
    for (const auto& region : regions) {
        if (Usable(region) && ContainsPhysical(region, physical, size)) {
            const std::uint32_t alias = AliasOf(region, physical);
            if (AliasMapped(alias, size)) {
                return alias;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> TavroPicaPhysicalMemoryView::TranslateGuest(std::uint32_t guest,
                                                                         std::uint64_t size) const {
    if (!ValidRange(guest, size)) {
        return std::nullopt;
    }
    for (const auto& region : regions) {
        if (Usable(region) && region.guest_address <= guest && (guest - region.guest_address) + size <= region.size) {
            return region.physical_address + (guest - region.guest_address);
        }
    }
    return std::nullopt;
}

bool TavroPicaPhysicalMemoryView::ForEachGuestAlias(std::uint32_t physical, std::uint64_t size,
                                                    const AliasVisitor& visitor) const {
    if (!ValidRange(physical, size)) {
        return false;
    }
    bool visited = false;
    for (const auto& region : regions) {
        if (!Usable(region) || !ContainsPhysical(region, physical, size)) {
            continue;
        }
        const std::uint32_t alias = AliasOf(region, physical);
        if (!AliasMapped(alias, size)) {
            continue;
        }
        visited = true;
        if (!visitor(alias, size)) {
            return false;
        }
    }
    return visited;
}

std::optional<std::pair<std::uint32_t, std::uint64_t>> TavroPicaPhysicalMemoryView::GuestSegment(
    std::uint32_t guest, std::uint64_t size) const {
    if (size == 0) {
        return std::nullopt;
    }
    for (const auto& region : regions) {
        const std::uint64_t end = region.guest_address + region.size;
        // The physical end is deliberately not tested here.
        if (region.size != 0 && end <= kTavroPicaAddressSpaceEnd && region.guest_address <= guest && guest < end) {
            return std::pair{guest, std::min(size, end - guest)};
        }
    }
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> TavroPicaPhysicalMemoryView::View(std::uint32_t physical,
                                                                               std::uint64_t size) const {
    const auto alias = Translate(physical, size);
    if (!alias) {
        return std::nullopt;
    }
    const auto bytes = read(*alias, size);
    if (bytes.size() != size) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::uint64_t> TavroPicaPhysicalMemoryView::RangeWriteGeneration(std::uint32_t physical,
                                                                               std::uint64_t size) const {
    if (!write_generation) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> common;
    const bool agreed = ForEachGuestAlias(physical, size, [&](std::uint32_t alias, std::uint64_t length) {
        const auto generation = write_generation(alias, length);
        if (!generation || *generation == 0 || (common && *common != *generation)) {
            return false;
        }
        common = generation;
        return true;
    });
    return agreed ? common : std::nullopt;
}

bool TavroPicaPhysicalMemoryView::Read(std::uint32_t physical, std::span<std::uint8_t> destination) const {
    if (destination.empty()) {
        return true;
    }
    const auto alias = Translate(physical, destination.size());
    if (!alias) {
        return false;
    }
    const auto bytes = read(*alias, destination.size());
    if (bytes.size() != destination.size()) {
        return false;
    }
    std::memcpy(destination.data(), bytes.data(), bytes.size());
    return true;
}

bool TavroPicaPhysicalMemoryView::ReadGuest(std::uint32_t guest, std::span<std::uint8_t> destination) const {
    if (destination.empty()) {
        return true;
    }
    const auto bytes = read(guest, destination.size());
    if (bytes.size() != destination.size()) {
        return false;
    }
    std::memcpy(destination.data(), bytes.data(), bytes.size());
    return true;
}

bool TavroPicaPhysicalMemoryView::SynchronizeGuestWrite(NativeA32Memory& memory, std::uint32_t guest,
                                                        std::uint64_t size) const {
    const std::uint64_t write_end = static_cast<std::uint64_t>(guest) + size;
    for (const auto& region : regions) {
        if (!Usable(region)) {
            continue;
        }
        const std::uint64_t lo = std::max<std::uint64_t>(guest, region.guest_address);
        const std::uint64_t hi = std::min<std::uint64_t>(write_end, region.guest_address + region.size);
        if (lo >= hi) {
            continue;
        }
        const auto source = static_cast<std::uint32_t>(lo);
        const std::uint64_t length = hi - lo;
        const auto bytes = memory.SynchronousReadView(source, length);
        if (bytes.size() < length) {
            return false;
        }
        const auto physical = static_cast<std::uint32_t>(lo - region.guest_address + region.physical_address);
        std::vector<std::uint8_t> staged;  // only when an alias overlaps the source bytes
        SuppressWriteObservation suppress(memory);
        const bool written = ForEachGuestAlias(physical, length, [&](std::uint32_t alias, std::uint64_t n) {
            if (alias == source) {
                return true;
            }
            std::span<const std::uint8_t> from = bytes.first(n);
            if (static_cast<std::uint64_t>(alias) < lo + n && lo < static_cast<std::uint64_t>(alias) + n) {
                if (staged.empty()) {
                    staged.assign(from.begin(), from.end());
                }
                from = staged;
            }
            return memory.WriteHostBytes(alias, from);
        });
        if (!written) {
            return false;
        }
    }
    return true;
}

}  // namespace TavroNativeGame
