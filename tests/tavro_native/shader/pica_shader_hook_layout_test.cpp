/*
 * Tests which hook layouts and fragment output contracts are accepted. Canonical and ValidLayout
 * build accepted baselines, and the table tests change a fresh copy for each row, so a wrong
 * verdict points to that row's change. A default layout is checked on its own to stand for no
 * program.
 */
#include "tavro_native/shader/pica_shader_hook_layout.h"

#include <gtest/gtest.h>

namespace {

using Fast::Renderer3ds::kPicaShaderOffsetNone;
using Fast::Renderer3ds::PicaFragmentOutputContract;
using Fast::Renderer3ds::PicaShaderHookLayout;

// Fields not set here keep their defaults. output_locations is a bit mask, so 1 means location 0
// alone, which matches color_location 0.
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
    // The offsets start at the marker rather than at 0, which is a real position in a source text.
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
    // Depth value 1 is accepted as well as the baseline's 2, while 0 is rejected in the table
    // below.
    auto raster = Canonical();
    raster.depth_output = 1;
    EXPECT_TRUE(raster.CanonicalNative());

    // The lambdas capture nothing, which lets them convert to plain function pointers. The row
    // with a second output uses mask 3, bits 0 and 1.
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
        // Also proves that equality compares the changed field, so no row can be a change that ==
        // overlooks.
        EXPECT_FALSE(contract == Canonical()) << spoiler.name;
    }
}

}  // namespace

namespace {

PicaShaderHookLayout ValidLayout(std::string_view source) {
    PicaShaderHookLayout layout;
    layout.version = 10;
    // The recorded length comes from the source passed in, but the offsets are fixed, so a source
    // shorter than 12 characters would not give a valid layout.
    layout.source_size = source.size();
    layout.main_offset = 4;
    layout.main_end_offset = 12;
    layout.output_contract = Canonical();
    return layout;
}

TEST(PicaShaderHookLayout, ValidForChecksEveryFieldAgainstTheSource) {
    // 16 characters long, hence 16 as the last accepted end offset and 17 as the first rejected
    // one in the rows below.
    constexpr std::string_view source = "void main() { }\n";
    EXPECT_TRUE(ValidLayout(source).ValidFor(source));

    const struct {
        const char* name;
        void (*change)(PicaShaderHookLayout&);
        bool valid;
    } cases[] = {
        {"version 9", [](auto& l) { l.version = 9; }, false},
        {"contract not analysed", [](auto& l) { l.output_contract.status = 0; }, false},
        {"no output location", [](auto& l) { l.output_contract.output_locations = 0; }, false},
        {"primary location 32", [](auto& l) { l.output_contract.color_location = 32; }, false},
        {"primary location not in the mask", [](auto& l) { l.output_contract.color_location = 1; }, false},
        {"primary location 31 in the mask",
         [](auto& l) {
             // The location and its mask bit have to move together; the row above that changes the
             // location to 1 alone is rejected.
             l.output_contract.output_locations = 1u << 31;
             l.output_contract.color_location = 31;
         },
         true},
        {"further outputs beside the primary one", [](auto& l) { l.output_contract.output_locations = 5; }, true},
        {"depth left to the rasteriser", [](auto& l) { l.output_contract.depth_output = 1; }, true},
        {"depth not analysed", [](auto& l) { l.output_contract.depth_output = 0; }, false},
        {"location overflow", [](auto& l) { l.output_contract.location_overflow = 1; }, false},
        {"conflicting outputs", [](auto& l) { l.output_contract.conflicting_outputs = 1; }, false},
        {"first hook absent", [](auto& l) { l.main_offset = kPicaShaderOffsetNone; }, false},
        {"second hook absent", [](auto& l) { l.main_end_offset = kPicaShaderOffsetNone; }, false},
        {"second hook before the first", [](auto& l) { l.main_end_offset = 3; }, false},
        {"hooks at one position", [](auto& l) { l.main_end_offset = 4; }, true},
        {"second hook at the end", [](auto& l) { l.main_end_offset = 16; }, true},
        {"second hook beyond the recorded length", [](auto& l) { l.main_end_offset = 17; }, false},
        {"recorded length differs from the source",
         [](auto& l) {
             // The end offset 20 fits the recorded 40 but not the 16 characters present, so
             // checking it against the recorded length alone would accept this row.
             l.source_size = 40;
             l.main_end_offset = 20;
         },
         false},
        {"other hooks are not read", [](auto& l) { l.body_offset = 1000; }, true},
    };
    for (const auto& c : cases) {
        auto layout = ValidLayout(source);
        c.change(layout);
        EXPECT_EQ(layout.ValidFor(source), c.valid) << c.name;
    }
    // The shortened source has 15 characters, where offsets 4 and 12 still fit, so the recorded
    // length of 16 is what rules it out.
    EXPECT_FALSE(ValidLayout(source).ValidFor(source.substr(1)));
}

}  // namespace
