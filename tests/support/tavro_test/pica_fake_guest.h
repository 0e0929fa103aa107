#pragma once

// Guest memory for PICA physical-view tests: guest ranges backed by byte vectors, each with an
// optional write generation. A read not wholly inside one range gives nothing; every read asked for
// is logged.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "tavro_native/pica/tavro_pica_physical_memory_view.h"

namespace tavro_test {

struct PicaFakeGuest {
    using Range = std::pair<const std::uint32_t, std::vector<std::uint8_t>>;
    struct ReadRequest {
        std::uint32_t guest = 0;
        std::uint64_t size = 0;
    };

    std::map<std::uint32_t, std::vector<std::uint8_t>> ranges;  // by guest base
    std::map<std::uint32_t, std::uint64_t> generations;         // by range base; absent = none
    mutable std::vector<ReadRequest> reads;

    const Range* Find(std::uint32_t guest, std::uint64_t size) const {
        for (const Range& entry : ranges) {
            if (entry.first <= guest && guest - entry.first + size <= entry.second.size()) return &entry;
        }
        return nullptr;
    }

    // A view over these ranges; without `with_mapping` it has no is-mapped callable.
    TavroNativeGame::TavroPicaPhysicalMemoryView View(
        std::vector<TavroNativeGame::TavroPicaPhysicalMemoryRegion> regions, bool with_mapping = true) const {
        using View = TavroNativeGame::TavroPicaPhysicalMemoryView;
        return View(
            std::move(regions),
            [this](std::uint32_t guest, std::uint64_t size) -> std::span<const std::uint8_t> {
                reads.push_back({guest, size});
                const Range* found = Find(guest, size);
                if (found == nullptr) return {};
                return std::span<const std::uint8_t>(found->second).subspan(guest - found->first, size);
            },
            [this](std::uint32_t guest, std::uint64_t size) -> std::optional<std::uint64_t> {
                const Range* found = Find(guest, size);
                if (found == nullptr || !generations.contains(found->first)) return std::nullopt;
                return generations.at(found->first);
            },
            with_mapping ? View::IsMappedCallback(
                               [this](std::uint32_t guest, std::uint64_t size) { return Find(guest, size) != nullptr; })
                         : nullptr);
    }

    // The byte at a guest address some range holds.
    std::uint8_t& At(std::uint32_t guest) {
        const Range* found = Find(guest, 1);
        return ranges.at(found->first)[guest - found->first];
    }
};

}  // namespace tavro_test
