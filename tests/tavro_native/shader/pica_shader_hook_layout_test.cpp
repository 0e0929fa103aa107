#include "tavro_native/shader/pica_shader_hook_layout.h"

#include <gtest/gtest.h>

namespace {

using Fast::Renderer3ds::kPicaShaderOffsetNone;
using Fast::Renderer3ds::PicaFragmentOutputContract;
using Fast::Renderer3ds::PicaShaderHookLayout;

PicaFragmentOutputContract Canonical() {
    PicaFragmentOutputContract contract;
    contract.status = 1;
    contract.output_locations = 1;
    contract.color_location = 0;
    contract.depth_output = 2;
    return contract;
}

TEST(PicaShaderHookLayout, ResetLayoutDescribesNoProgram) {
    const PicaShaderHookLayout layout;
    EXPECT_EQ(layout.version, 0u);
    for (const std::uint64_t offset : {layout.main_offset, layout.body_offset, layout.lighting_offset,
                                       layout.depth_line_offset, layout.color_line_offset, layout.main_end_offset,
                                       layout.lighting_end_offset}) {
        EXPECT_EQ(offset, kPicaShaderOffsetNone);
    }
    EXPECT_EQ(layout.output_contract.color_location, 0xFF);
    EXPECT_EQ(layout.output_contract, PicaFragmentOutputContract{});
    for (const auto& unit : layout.texture_coordinates) {
        EXPECT_EQ(unit.coordinate, 0xFF);
        EXPECT_EQ(unit.mode, 0);
    }
    EXPECT_FALSE(layout.output_contract.CanonicalNative());
}

TEST(PicaFragmentOutputContract, CanonicalNativeNeedsOneColourOutputAtZeroAndAKnownDepth) {
    EXPECT_TRUE(Canonical().CanonicalNative());
    auto raster = Canonical();
    raster.depth_output = 1;
    EXPECT_TRUE(raster.CanonicalNative());

    const struct {
        const char* name;
        void (*spoil)(PicaFragmentOutputContract&);
    } spoilers[] = {
        {"not analysed", [](auto& c) { c.status = 0; }},
        {"second output", [](auto& c) { c.output_locations = 3; }},
        {"colour elsewhere", [](auto& c) { c.color_location = 1; }},
        {"no colour", [](auto& c) { c.color_location = 0xFF; }},
        {"depth unknown", [](auto& c) { c.depth_output = 0; }},
        {"overflow", [](auto& c) { c.location_overflow = 1; }},
        {"conflict", [](auto& c) { c.conflicting_outputs = 1; }},
    };
    for (const auto& spoiler : spoilers) {
        auto contract = Canonical();
        spoiler.spoil(contract);
        EXPECT_FALSE(contract.CanonicalNative()) << spoiler.name;
        EXPECT_FALSE(contract == Canonical()) << spoiler.name;
    }
}

}  // namespace
