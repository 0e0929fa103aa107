/*
 * Checks the memory side of the pass: where each parameter block lies, which buffers a
 * configuration needs and how large they are, and which buffer the last kernel reads. Offsets are
 * compared with fixed numbers, while the buffer table is compared row by row with a Python script
 * run on the same inputs. The routing test ties the two halves together, since the buffer chosen
 * as output must also be one that PlanPassResources marks as required.
 */
#include "fast/tavro/gi/diffuse_gi_pass_resources.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "fast/tavro/gi/diffuse_gi_pass_parameter_layout.h"
#include "fast/tavro/gi/diffuse_gi_pass_routing.h"
#include "gi_test_reference.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

TEST(DiffuseGiPassParameterLayout, OffsetsAtEachAlignment) {
    const PassParameterLayout a16 = MakePassParameterLayout(16);
    EXPECT_EQ(a16.alignment, 16u);
    EXPECT_EQ(a16.gatherOffset, 0u);
    // Offsets follow from the block sizes rounded up to the alignment. At 16 the eight blocks here
    // are 240 bytes apart, so the last one ends at 1856 + 240 = 2096, where the temporal block
    // starts. A change to any shader struct's size moves every offset after it.
    EXPECT_EQ(a16.m4Offsets, (std::array<std::uint32_t, 8>{176, 416, 656, 896, 1136, 1376, 1616, 1856}));
    EXPECT_EQ(a16.temporalOffset, 2096u);
    EXPECT_EQ(a16.filterOffsets, (std::array<std::uint32_t, 8>{2320, 2400, 2480, 2560, 2640, 2720, 2800, 2880}));
    EXPECT_EQ(a16.outputOffset, 2960u);
    EXPECT_EQ(a16.clearOffset, 3008u);
    EXPECT_EQ(a16.upsampleOffset, 3056u);
    EXPECT_EQ(a16.totalBytes, 3168u);

    // Below 17 the alignment is raised to 16.
    for (std::uint32_t small : {0u, 1u, 4u}) {
        const PassParameterLayout l = MakePassParameterLayout(small);
        EXPECT_EQ(l.alignment, 16u) << small;
        EXPECT_EQ(l.totalBytes, 3168u) << small;
        EXPECT_EQ(l.upsampleOffset, 3056u) << small;
    }

    // At 256 each of the 21 blocks fits into one slot, which gives 21 * 256 = 5376 bytes.
    const PassParameterLayout a256 = MakePassParameterLayout(256);
    EXPECT_EQ(a256.gatherOffset, 0u);
    EXPECT_EQ(a256.m4Offsets, (std::array<std::uint32_t, 8>{256, 512, 768, 1024, 1280, 1536, 1792, 2048}));
    EXPECT_EQ(a256.temporalOffset, 2304u);
    EXPECT_EQ(a256.filterOffsets, (std::array<std::uint32_t, 8>{2560, 2816, 3072, 3328, 3584, 3840, 4096, 4352}));
    EXPECT_EQ(a256.outputOffset, 4608u);
    EXPECT_EQ(a256.clearOffset, 4864u);
    EXPECT_EQ(a256.upsampleOffset, 5120u);
    EXPECT_EQ(a256.totalBytes, 5376u);

    const PassParameterLayout a4096 = MakePassParameterLayout(4096);
    // With one block per slot the order is plain to see: gather in slot 0, m4 in 1 to 8, temporal
    // in 9, filter in 10 to 17, then output, clear and upsample.
    for (std::uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(a4096.m4Offsets[k], 4096u * (1 + k));
        EXPECT_EQ(a4096.filterOffsets[k], 4096u * (10 + k));
    }
    EXPECT_EQ(a4096.temporalOffset, 4096u * 9);
    EXPECT_EQ(a4096.outputOffset, 4096u * 18);
    EXPECT_EQ(a4096.clearOffset, 4096u * 19);
    EXPECT_EQ(a4096.upsampleOffset, 4096u * 20);
    EXPECT_EQ(a4096.totalBytes, 86016u);

    // An alignment that is not a power of two still places every block on a multiple of it.
    const PassParameterLayout a48 = MakePassParameterLayout(48);
    // The gather block takes 176 bytes at alignment 16, and the next multiple of 48 is 192.
    // Rounding with a bit mask would fail here, because that works only for powers of two.
    EXPECT_EQ(a48.m4Offsets[0], 192u);
    EXPECT_EQ(a48.totalBytes % 48, 0u);

    // The pass's own layout before its first configuration.
    const PassParameterLayout unset;
    // A total of 0 marks a layout that has not been made yet, even though its alignment already
    // reads 256.
    EXPECT_EQ(unset.alignment, 256u);
    EXPECT_EQ(unset.totalBytes, 0u);
}

struct ResourceCase {
    const char* what;
    PassExtent extent;
    bool shading;
    std::uint32_t filterLevels;
    std::uint32_t hierarchyLevels;
    std::uint8_t radialSchedule;
    PassInputLayout inputs;
    std::uint32_t alignment;
};

TEST(DiffuseGiPassResources, TableMatchesThePythonModel) {
    // The viewport is smaller than the buffers, so a size taken from the wrong one of the two
    // shows up as a different byte count.
    PassExtent sub = MakeWorkScaleExtent(1280, 720, 1);
    sub.viewportX = 40;
    sub.viewportY = 20;
    sub.viewportWidth = 1000;
    sub.viewportHeight = 601;
    // The rows cover each work scale, optional inputs on and off, level counts outside 1 to 8, and
    // the largest extent. In that last row 16384 * 16384 cells of 48 bytes need 12 GiB for the
    // first hierarchy level alone, so sizes must be computed in 64 bits.
    const ResourceCase cases[] = {
        {"1280x720 shading, no optional inputs", MakeWorkScaleExtent(1280, 720, 1), true, 4, 5, 2, {}, 16},
        {"quarter work scale, shading", MakeWorkScaleExtent(1280, 720, 4), true, 4, 5, 2, {true, true}, 256},
        {"half work scale, no shading", MakeWorkScaleExtent(1281, 721, 2), false, 1, 8, 2, {false, true}, 256},
        {"no filter, no hierarchy", sub, false, 0, 5, 0, {true, false}, 4096},
        {"12 hierarchy levels", MakeWorkScaleExtent(333, 77, 1), false, 2, 12, 1, {}, 16},
        {"0 hierarchy levels", MakeWorkScaleExtent(333, 77, 1), false, 2, 0, 1, {}, 16},
        {"largest buffers", MakeWorkScaleExtent(16384, 16384, 1), true, 8, 8, 2, {true, true}, 256},
    };
    for (const ResourceCase& c : cases) {
        PassSettings s = DefaultPassSettings();
        SetPassShadingNormals(s, c.shading);
        s.filter.levels = c.filterLevels;
        s.hierarchy.levels = c.hierarchyLevels;
        s.gather.radialSchedule = c.radialSchedule;
        const PassResourcePlan plan = PlanPassResources(c.extent, s, c.inputs, c.alignment);
        const PassExtent& e = c.extent;
        std::ostringstream args;
        // The script takes its arguments by position, so this order must stay in step with it.
        // Flags print as 0 or 1. The viewport origin is not passed, which means the model's sizes
        // cannot depend on it.
        args << e.bufferWidth << ' ' << e.bufferHeight << ' ' << e.viewportWidth << ' ' << e.viewportHeight << ' '
             << e.outputWidth << ' ' << e.outputHeight << ' ' << c.shading << ' ' << PassUsesHierarchy(s) << ' '
             << e.workScale << ' ' << c.filterLevels << ' ' << c.hierarchyLevels << ' ' << c.inputs.previousPositions
             << ' ' << c.inputs.surfaceIds << ' ' << MakePassParameterLayout(c.alignment).totalBytes;
        const gi_test::ReferenceOutput ref = gi_test::RunReference("pass_resources_reference.py", args.str());
        // Stops before parsing, as the text of a failed run is an error message and not a table.
        ASSERT_EQ(ref.status, 0) << c.what << ref.text;
        std::istringstream in(ref.text);
        std::uint64_t frame = 0, pass = 0;
        // Rows are matched by position: row i of the script must describe the buffer whose
        // PassResourceId is i. Inserting or moving an id means changing the script's order too.
        for (std::uint32_t i = 0; i < kPassBufferCount; ++i) {
            std::uint32_t id = 0;
            int required = 0;
            std::uint64_t bytes = 0;
            std::string lifetime;
            in >> id >> required >> bytes >> lifetime;
            const PassBufferPlan& b = plan.buffers[i];
            EXPECT_EQ(static_cast<std::uint32_t>(b.id), i) << c.what;
            EXPECT_EQ(b.required, required != 0) << c.what << " buffer " << b.name;
            EXPECT_EQ(b.bytes, bytes) << c.what << " buffer " << b.name;
            // A buffer that is not required stays in the table but must report 0 bytes, so sums
            // over the table need no extra test for it.
            EXPECT_EQ(b.bytes, b.required ? b.elements * b.elementBytes : 0u) << c.what << " buffer " << b.name;
            // Any word other than the first three is taken as Persistent, so a new lifetime needs
            // its own branch here.
            const PassLifetime expected = lifetime == "frame"     ? PassLifetime::Frame
                                          : lifetime == "pass"    ? PassLifetime::Pass
                                          : lifetime == "history" ? PassLifetime::History
                                                                  : PassLifetime::Persistent;
            EXPECT_EQ(b.lifetime, expected) << c.what << " buffer " << b.name;
            // Summed here from the single rows, to be compared with the plan's own totals per
            // lifetime further down.
            if (b.lifetime == PassLifetime::Frame) frame += b.bytes;
            if (b.lifetime == PassLifetime::Pass) pass += b.bytes;
        }
        // After the buffer rows come three pairs of a label and a number. The labels are read only
        // to step over them.
        std::string label;
        std::uint64_t cells = 0, total = 0, output = 0;
        in >> label >> cells >> label >> total >> label >> output;
        EXPECT_EQ(plan.hierarchyCells, cells) << c.what;
        EXPECT_EQ(plan.PassBytes(), total) << c.what;
        EXPECT_EQ(plan.OutputBytes(), output) << c.what;
        EXPECT_EQ(plan.Bytes(PassLifetime::Frame), frame) << c.what;
        EXPECT_EQ(plan.Bytes(PassLifetime::Pass), pass) << c.what;
        // Every buffer belongs to exactly one lifetime, so the four sums must add up to the whole.
        EXPECT_EQ(plan.PassBytes(), plan.Bytes(PassLifetime::Frame) + plan.Bytes(PassLifetime::Pass) +
                                        plan.Bytes(PassLifetime::History) + plan.Bytes(PassLifetime::Persistent))
            << c.what;
    }
}

TEST(DiffuseGiPassResources, Plain1280x720WithShadingNormals) {
    PassSettings s = DefaultPassSettings();
    SetPassShadingNormals(s, true);
    const PassResourcePlan plan = PlanPassResources(MakeWorkScaleExtent(1280, 720, 1), s, {}, 16);
    // Five levels: 921600 + 230400 + 57600 + 14400 + 3600 = 1227600 cells.
    EXPECT_EQ(plan.hierarchyCells, 1227600u);
    const auto& cells = plan.buffers[static_cast<std::size_t>(PassResourceId::HierarchyCells)];
    EXPECT_STREQ(cells.name, "hierarchy cells");
    EXPECT_STREQ(cells.element, "3 x vec4 per cell");
    EXPECT_EQ(cells.bytes, 1227600ull * 48);
    // With no optional inputs and no work scale these four are not needed, even though shading
    // normals are on.
    for (PassResourceId id : {PassResourceId::PreviousPosition, PassResourceId::SurfaceId, PassResourceId::OutputGuide,
                              PassResourceId::OutputShadingGuide}) {
        const auto& b = plan.buffers[static_cast<std::size_t>(id)];
        EXPECT_FALSE(b.required) << b.name;
        EXPECT_EQ(b.bytes, 0u) << b.name;
    }
    EXPECT_EQ(plan.PassBytes(), plan.Bytes(PassLifetime::Frame) + plan.Bytes(PassLifetime::Pass) +
                                    plan.Bytes(PassLifetime::History) + plan.Bytes(PassLifetime::Persistent));
    // Equal to totalBytes of the parameter layout at alignment 16.
    EXPECT_EQ(plan.buffers[static_cast<std::size_t>(PassResourceId::Parameters)].bytes, 3168u);
    EXPECT_STREQ(plan.illumination.format, "R16G16B16A16_SFLOAT");
    EXPECT_STREQ(plan.accessibility.format, "R32_SFLOAT");
    // 8 bytes for four half floats plus 4 bytes for one float make 12 bytes per pixel.
    EXPECT_EQ(plan.OutputBytes(), 1280ull * 720 * 12);
}

// The final kernel reads the last filter result, and that buffer is one the plan requires.
TEST(DiffuseGiPassResources, FilterLevelsRouteTheOutput) {
    // The filter levels alternate between two buffers, starting with ping. An odd count therefore
    // ends in ping (set 1), an even one in pong (set 2), and with no level the accumulated result
    // is read directly (set 0).
    const struct {
        std::uint32_t levels;
        std::uint32_t set;
        PassResourceId colour;
        bool filterBuffers;
    } cases[] = {
        {0, 0, PassResourceId::AccumulatedJA, false},
        {1, 1, PassResourceId::FilterPing, true},
        {2, 2, PassResourceId::FilterPong, true},
        {3, 1, PassResourceId::FilterPing, true},
        {4, 2, PassResourceId::FilterPong, true},
    };
    for (const auto& c : cases) {
        PassSettings s = DefaultPassSettings();
        s.filter.levels = c.levels;
        const PassResourcePlan plan = PlanPassResources(MakeWorkScaleExtent(64, 48, 1), s, {}, 16);
        EXPECT_EQ(PassOutputColourSet(c.levels), c.set) << c.levels;
        EXPECT_EQ(PassOutputColour(c.levels), c.colour) << c.levels;
        // Guards the link between routing and planning: reading a buffer that the plan left out
        // would leave the final kernel without input.
        EXPECT_TRUE(plan.buffers[static_cast<std::size_t>(PassOutputColour(c.levels))].required) << c.levels;
        // One filter level already requires all four buffers, although its result lies in ping
        // alone.
        for (PassResourceId id : {PassResourceId::FilterPing, PassResourceId::FilterPong,
                                  PassResourceId::FilterPingVariance, PassResourceId::FilterPongVariance})
            EXPECT_EQ(plan.buffers[static_cast<std::size_t>(id)].required, c.filterBuffers) << c.levels;
    }
    // Without filter buffers every set of a variant reads the accumulated result.
    for (std::uint32_t set = 0; set < 3; ++set)
        EXPECT_EQ(PassVariantColour(set, false), PassResourceId::AccumulatedJA) << set;
    // With filter buffers present, the set number picks the source directly, in the same order as
    // PassOutputColourSet returns it.
    EXPECT_EQ(PassVariantColour(0, true), PassResourceId::AccumulatedJA);
    EXPECT_EQ(PassVariantColour(1, true), PassResourceId::FilterPing);
    EXPECT_EQ(PassVariantColour(2, true), PassResourceId::FilterPong);
}

}  // namespace
