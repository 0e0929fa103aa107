#pragma once

// The composition tests' announced draws, one row each: a target letter, a domain and a layer. Draw i
// gets identity 100 + i; each letter is its own colour buffer.

#include <cstddef>
#include <cstdint>

#include "fast/pica/pica_composition_target_reference.h"
#include "fast/records/pica_composition_draw_reference.h"

namespace pica_composition_test {

inline constexpr std::uint8_t S = 1;  // scene domain
inline constexpr std::uint8_t I = 2;  // UI domain

inline constexpr std::uint8_t O = 1;  // opaque world
inline constexpr std::uint8_t T = 2;  // transparent world
inline constexpr std::uint8_t X = 3;  // atmosphere
inline constexpr std::uint8_t U = 4;  // UI

struct Row {
    char target;
    std::uint8_t domain;
    std::uint8_t layer;
};

inline Fast::Renderer3ds::PicaCompositionDrawReference Draw(std::size_t position, Row row) {
    Fast::Renderer3ds::PicaCompositionDrawReference draw;
    draw.submission_id = 100 + position;
    draw.target_namespace = 2;
    draw.color_physical_address = 0x18000000u + static_cast<std::uint32_t>(row.target - 'A') * 0x100000u;
    draw.depth_physical_address = 0x18400000u;
    draw.width = 240;
    draw.height = 400;
    draw.composition_domain = row.domain;
    draw.composition_layer = row.layer;
    draw.temporal_instance = 1;
    return draw;
}

// The target of letter's colour buffer.
inline Fast::Renderer3ds::PicaCompositionTargetReference Target(char letter) {
    return Fast::Renderer3ds::CompositionTargetOf(Draw(0, {letter, S, O}));
}

}  // namespace pica_composition_test
