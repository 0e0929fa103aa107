#pragma once

#include <array>
#include <cstdint>

namespace Fast::Tavro {

// What the instrumentation variant decided for one draw: what the draw path must bind or feed, and where
// each guide's content comes from. The always-available uber program reproduces these at run time.
struct PicaEffectDecisions {
    // The guide that first wrote the normal.
    enum class NormalWriter : std::uint8_t {
        None = 0,
        NormalGuide = 1,
        GeometryGuide = 2,
    };

    enum class MaterialWriter : std::uint8_t {
        None = 0,
        ReflectionMaterial = 1,
        ReactiveMask = 2,
        Baseline = 3,
    };

    std::uint32_t interface_flags = 0;
    // 0 physically based normal, 1 lit surface normal, 2 the program's normal, 3 typed surface normal,
    // 4 quaternion or view geometry, 5 quaternion only.
    std::uint8_t normal_source = 5;
    NormalWriter normal_writer = NormalWriter::None;
    MaterialWriter material_source = MaterialWriter::None;
    std::uint8_t albedo_coverage = 0;  // 0 opaque, 1 additive, 2 alpha
    std::uint8_t albedo_source = 0;    // 0 none, 1 physically based, 2 surface lighting
    std::uint8_t ambient_source = 2;   // 0 physically based, 1 ambient-occlusion response, 2 white, 3 isolated
    std::uint8_t reactive_plan = 0;    // the reactive plan's coverage value
    std::uint8_t relief_texture = 0;
    std::uint8_t relief_coordinate = 0;
    // The three literals hold exactly the values the program text states.
    float relief_strength = 0.0f;
    float material_reflectivity = 0.0f;
    float material_roughness = 0.0f;
    std::uint8_t pbr_texture_coordinate = 0;
    std::uint8_t pbr_texture_projective = 0;
    std::array<std::uint8_t, 3> pbr_selectors{};
    std::uint8_t written_locations = 0;  // bit L: the program has an output at location L (1 to 7)

    bool operator==(const PicaEffectDecisions&) const = default;
};

}  // namespace Fast::Tavro
