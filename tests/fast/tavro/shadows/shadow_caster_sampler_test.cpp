/*
 * Checks the sampler description that the shadow pass derives from a PICA texture binding. One
 * test walks the wrap modes on both axes, the other the filters and the mip range. Both fill a
 * fresh binding, convert it with ShadowCasterSamplerDesc and compare the resulting fields.
 */
#include <gtest/gtest.h>

#include "fast/tavro/shadows/nri_directional_shadow_pass_impl.h"

namespace {

using Fast::Renderer3ds::PicaSceneTextureBinding;
using Fast::Tavro::ShadowCasterSamplerDesc;
using nri::AddressMode;

TEST(ShadowCasterSampler, WrapModesMapWithBorderClampSampledAsEdgeClamp) {
    // Indexed by the PICA wrap value, 0 to 9.
    const AddressMode expected[] = {AddressMode::CLAMP_TO_EDGE,   AddressMode::CLAMP_TO_EDGE, AddressMode::REPEAT,
                                    AddressMode::MIRRORED_REPEAT, AddressMode::CLAMP_TO_EDGE, AddressMode::CLAMP_TO_EDGE,
                                    AddressMode::REPEAT,          AddressMode::REPEAT,        AddressMode::CLAMP_TO_EDGE,
                                    AddressMode::CLAMP_TO_EDGE};
    for (std::uint8_t wrap = 0; wrap < 10; ++wrap) {
        SCOPED_TRACE(static_cast<int>(wrap));
        PicaSceneTextureBinding binding;
        // V runs through the table backwards while U runs forwards. Wrap 3 pairs MIRRORED_REPEAT
        // on U with REPEAT from entry 6 on V, and wrap 6 the reverse; only these two steps would
        // show swapped axes.
        binding.sampler = {0, 0, wrap, static_cast<std::uint8_t>(9 - wrap)};
        const nri::SamplerDesc desc = ShadowCasterSamplerDesc(binding);
        EXPECT_EQ(desc.addressU, expected[wrap]);
        EXPECT_EQ(desc.addressV, expected[9 - wrap]);
    }
}

TEST(ShadowCasterSampler, MipFilterAndLevelRangeFollowTheTexturesLevels) {
    struct Case {
        std::uint32_t mips;
        std::uint8_t minLevel, maxLevel;
        nri::Filter mip;
        float mipMin, mipMax;
    };
    // With 0 or 1 levels the range collapses to 0..0, although the binding asks for 2..5. With 4
    // levels the maximum of 7 is cut to the last level, 3; with 8 levels the requested 0..2 fits
    // and stays.
    for (const Case& c : {Case{0, 2, 5, nri::Filter::NEAREST, 0.0f, 0.0f}, Case{1, 2, 5, nri::Filter::NEAREST, 0.0f, 0.0f},
                          Case{4, 1, 7, nri::Filter::LINEAR, 1.0f, 3.0f}, Case{8, 0, 2, nri::Filter::LINEAR, 0.0f, 2.0f}}) {
        SCOPED_TRACE(c.mips);
        PicaSceneTextureBinding binding;
        binding.mip_levels = c.mips;
        binding.min_level = c.minLevel;
        binding.max_level = c.maxLevel;
        // Set in every case, so a NEAREST mip filter can only come from the level count.
        binding.mip_filter = 1;
        binding.mag_filter = 1;
        const nri::SamplerDesc desc = ShadowCasterSamplerDesc(binding);
        EXPECT_EQ(desc.mip, c.mip);
        EXPECT_EQ(desc.mipMin, c.mipMin);
        EXPECT_EQ(desc.mipMax, c.mipMax);
        EXPECT_EQ(desc.magnification, nri::Filter::LINEAR);
        EXPECT_EQ(desc.minification, nri::Filter::NEAREST);
    }
}

}  // namespace
