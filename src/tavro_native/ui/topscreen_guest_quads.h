#pragma once

// One quad of the title's parallel quad arrays (positions, texture coordinates, colours and
// translations, indexed by quad number), read through guest memory.

#include <array>
#include <cstdint>

#include "tavro_native/ui/topscreen_hud_guest_words.h"
#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame::topscreen_hud {

struct GuestQuadArrays {
    std::uint32_t positions = 0;  // 48 bytes a quad
    std::uint32_t texcoords = 0;  // 32 bytes a quad
    std::uint32_t colors = 0;     // 64 bytes a quad
    std::uint32_t translations = 0;  // 8 bytes a quad
};

struct GuestQuad {
    std::array<std::array<float, 3>, 4> positions{};
    std::array<std::array<float, 2>, 4> texcoords{};
    std::array<std::array<float, 4>, 4> colors{};
    std::array<float, 2> translation{};
};

// Reads the array addresses at +0xC, +0x14, +0x18 and +0x1C of a geometry record; false when any is
// unreadable or 0 (the position array is skipped when `with_positions` is false).
inline bool ReadGuestQuadArrays(NativeA32Memory& memory, std::uint32_t record, bool with_positions,
                                GuestQuadArrays* out) {
    *out = {};
    if (with_positions && (!ReadAt(memory, record, 0xC, &out->positions) || out->positions == 0)) return false;
    return ReadAt(memory, record, 0x14, &out->texcoords) && out->texcoords != 0 &&
           ReadAt(memory, record, 0x18, &out->colors) && out->colors != 0 &&
           ReadAt(memory, record, 0x1C, &out->translations) && out->translations != 0;
}

template <std::size_t N>
bool ReadFloats(NativeA32Memory& memory, std::uint32_t base, std::uint64_t offset, float* out) {
    for (std::size_t i = 0; i < N; ++i) {
        if (!ReadFloatAt(memory, base, offset + 4 * i, &out[i])) return false;
    }
    return true;
}

inline bool ReadGuestQuad(NativeA32Memory& memory, const GuestQuadArrays& arrays, std::uint32_t quad,
                          bool with_positions, GuestQuad* out) {
    *out = {};
    if (with_positions && !ReadFloats<12>(memory, arrays.positions, 48ull * quad, out->positions[0].data())) {
        return false;
    }
    return ReadFloats<8>(memory, arrays.texcoords, 32ull * quad, out->texcoords[0].data()) &&
           ReadFloats<16>(memory, arrays.colors, 64ull * quad, out->colors[0].data()) &&
           ReadFloats<2>(memory, arrays.translations, 8ull * quad, out->translation.data());
}

// The title counts v upwards.
inline tavro::ui::UiRect CopiedQuadUv(const std::array<std::array<float, 2>, 4>& t) {
    return {t[0][0], 1.0f - t[0][1], t[1][0] - t[0][0], t[0][1] - t[2][1]};
}

}  // namespace TavroNativeGame::topscreen_hud
