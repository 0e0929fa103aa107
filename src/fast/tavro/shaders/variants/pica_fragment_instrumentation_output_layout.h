#pragma once

#include <cstdint>

namespace Fast::Tavro {

// Which guide outputs an instrumented fragment program writes and how its overlays are encoded. Part of the
// program identity, so equality is bytewise; the fixed-function conversion sets write masks and blending
// from it.
struct PicaFragmentInstrumentationOutputLayout {
    std::uint8_t scene_domain_blended_overlay = 0;            // overlays take their coverage from pica_color.a
    std::uint8_t scene_domain_normal_overlay = 0;             // pica_normal_guide.a carries an overlay
    std::uint8_t scene_domain_ambient_overlay = 0;            // pica_ambient_guide carries an overlay
    std::uint8_t scene_domain_transparent_depth_overlay = 0;  // the location-3 alpha carries transparent depth
    std::uint8_t scene_domain_albedo_overlay = 0;             // pica_diffuse_albedo_guide carries an overlay
    std::uint8_t writes_ambient_guide = 0;                    // written, or the overlay asked for
    std::uint8_t writes_fog_guide = 0;
    std::uint8_t writes_outline_geometry_guide = 0;  // pica_geometry_guide red and alpha
    std::uint8_t writes_face_normal_guide = 0;       // pica_geometry_guide green and blue
    std::uint8_t writes_diffuse_albedo_guide = 0;

    bool operator==(const PicaFragmentInstrumentationOutputLayout&) const = default;
};

static_assert(sizeof(PicaFragmentInstrumentationOutputLayout) == 10);

}  // namespace Fast::Tavro
