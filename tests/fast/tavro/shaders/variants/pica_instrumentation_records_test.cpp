/*
 * Checks the equality of the output layout record, the effect of a feature mask, and the starting
 * values of the effect decisions record. The tests share no state and work on plain values, so
 * they need no fixture or set-up order.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "fast/tavro/shaders/variants/pica_effect_decisions.h"
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_output_layout.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"

namespace Fast::Tavro {
namespace {

using Feature = PicaShaderInstrumentationFeature;
using Layout = PicaFragmentInstrumentationOutputLayout;

TEST(PicaFragmentInstrumentationOutputLayout, LayoutsDifferingInAnyOneByteAreUnequal) {
    // Pointers to members let the loop set each field by index.
    std::uint8_t Layout::*const kBytes[] = {
        &Layout::scene_domain_blended_overlay,
        &Layout::scene_domain_normal_overlay,
        &Layout::scene_domain_ambient_overlay,
        &Layout::scene_domain_transparent_depth_overlay,
        &Layout::scene_domain_albedo_overlay,
        &Layout::writes_ambient_guide,
        &Layout::writes_fog_guide,
        &Layout::writes_outline_geometry_guide,
        &Layout::writes_face_normal_guide,
        &Layout::writes_diffuse_albedo_guide,
    };
    // Each listed field is one byte, so a field added to Layout stops the build until it is listed
    // here too.
    static_assert(std::size(kBytes) == sizeof(Layout));
    EXPECT_EQ(Layout{}, Layout{});
    for (std::size_t i = 0; i < std::size(kBytes); ++i) {
        Layout changed;
        changed.*kBytes[i] = 1;
        EXPECT_NE(changed, Layout{}) << "byte " << i;
        Layout other;
        // Sets the next field instead, wrapping at the end: for i = 9, (9 + 1) % 10 is 0. Both
        // records then hold a single 1, so equality has to look at its position.
        other.*kBytes[(i + 1) % std::size(kBytes)] = 1;
        EXPECT_NE(changed, other) << "byte " << i;
    }
}

TEST(PicaShaderInstrumentationFeature, TheSurfaceDataMaskDropsOnlySurfaceLightingAndPbr) {
    const std::uint32_t requested = Feature::SurfaceLighting | Feature::Pbr | Feature::Toon | Feature::FaceNormalGuide;
    const std::uint32_t reduced = requested & kPicaFeaturesWithoutSurfaceData;
    EXPECT_FALSE(HasFeature(reduced, Feature::SurfaceLighting));
    EXPECT_FALSE(HasFeature(reduced, Feature::Pbr));
    // Comparing the whole value also shows that the mask adds no bit and keeps both other
    // requested ones.
    EXPECT_EQ(reduced, Feature::Toon | Feature::FaceNormalGuide);
}

TEST(PicaEffectDecisions, StartsWithTheQuaternionNormalAndWhiteAmbient) {
    const PicaEffectDecisions decisions;
    EXPECT_EQ(decisions.interface_flags, 0u);
    EXPECT_EQ(decisions.normal_source, 5);
    EXPECT_EQ(decisions.normal_writer, PicaEffectDecisions::NormalWriter::None);
    EXPECT_EQ(decisions.material_source, PicaEffectDecisions::MaterialWriter::None);
    EXPECT_EQ(decisions.ambient_source, 2);
    EXPECT_EQ(decisions.relief_strength, 0.0f);
    EXPECT_EQ(decisions.written_locations, 0);
}

}  // namespace
}  // namespace Fast::Tavro
