/*
 * Checks the translation of CPU-side inputs and settings into the blocks of four 32-bit words that
 * the shaders read. Each test fills the records with distinct values, calls one Make or Pack
 * function and compares the result lane by lane, so swapped lanes show up. The tests also fix how
 * out-of-range settings are clamped, which lanes go to zero when a feature is off, and that guide
 * data of inconsistent size packs to nothing. The last test checks byte offsets, because the
 * blocks are uploaded as raw memory. A change to a lane here has to be matched by the shader that
 * reads it.
 */
#include "fast/tavro/gi/diffuse_gi_shader_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "fast/tavro/gi/diffuse_gi_sequences.h"
#include "gi_test_numbers.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

using gi_test::kInf;

// The label is attached to each lane's check, so a failure names the block member and the
// component.
void ExpectU(const ShaderUVec4& v, std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w,
             const char* what) {
    EXPECT_EQ(v.x, x) << what;
    EXPECT_EQ(v.y, y) << what;
    EXPECT_EQ(v.z, z) << what;
    EXPECT_EQ(v.w, w) << what;
}

// The expected values are narrowed to float in the same way as the block's, so a number such as
// 0.1, which has no exact form, can still be compared for equality.
void ExpectF(const ShaderVec4& v, double x, double y, double z, double w, const char* what) {
    EXPECT_EQ(v.x, static_cast<float>(x)) << what;
    EXPECT_EQ(v.y, static_cast<float>(y)) << what;
    EXPECT_EQ(v.z, static_cast<float>(z)) << what;
    EXPECT_EQ(v.w, static_cast<float>(w)) << what;
}

// The viewport is small, offset and different from the buffer, and the six ray coefficients are
// distinct, so a mix-up of extents, origins or matrix rows cannot pass unnoticed.
GatherInput Input() {
    GatherInput input;
    input.bufferWidth = 640;
    input.bufferHeight = 360;
    input.viewportX = 8;
    input.viewportY = 4;
    input.viewportWidth = 5;
    input.viewportHeight = 3;
    input.camera.encoding = DepthEncoding::ReversedPerspective;
    input.camera.near = 0.1;
    input.camera.far = 1000.0;
    input.camera.uvToRay = {1.5, 0.1, -0.75, 0.2, -1.25, 0.625};
    return input;
}

TEST(DiffuseGiShaderParams, GatherBlockFromInputAndSettings) {
    GatherInput input = Input();
    GatherSettings s;
    s.radius = 2.5;
    s.thickness = 0.25;
    s.sections = 3;
    s.sectors = 128;
    s.rotation = 0.125;
    s.radialSchedule = 2;
    s.candidatesPerSide = 24;
    s.radialExponent = 1.5;
    s.radialJitter = 0.375;
    s.selfTolerance = 0.004;
    s.depthTolerance = 2e-5;
    s.chordEpsilon = 0.01;
    GatherShaderParams p = MakeGatherShaderParams(input, s);
    ExpectU(p.buffer_viewport, 640, 360, 8, 4, "buffer_viewport");
    ExpectU(p.extent_counts, 5, 3, 3, 128, "extent_counts");
    ExpectU(p.modes, 2, 2, 24, 1 + 2, "modes");
    ExpectF(p.view_x, 1.5, 0.1, -0.75, 0.0, "view_x");
    ExpectF(p.view_y, 0.2, -1.25, 0.625, 0.0, "view_y");
    ExpectF(p.depth, 0.1, 1000.0, 0.0, 0.0, "depth");
    ExpectF(p.gather, 2.5, 0.25, 0.125, 0.01, "gather");
    ExpectF(p.radial, 1.5, 0.375, 0.004, 2e-5, "radial");
    // The rotation mode is still 0 here. The sequence words are then zero, while the three stratum
    // counts are 1 rather than 0, which stay harmless as factors or divisors.
    ExpectU(p.sequence, 0, 0, 0, 0, "sequence without rotations");
    ExpectU(p.strata, 1, 1, 1, 0, "strata without rotations");
    ExpectF(p.strata_scale, 0, 0, 0, 0, "strata_scale without rotations");

    // An infinite far plane; the flags of every switch; the ordered rotation sequence.
    input.camera.far = kInf;
    input.normalSource = GeometricNormalSource::FaceNormals;
    s.radialSchedule = 1;
    s.shadingNormals = 1;
    s.ownSurfaceCosine = 0.75;
    s.hardEdgeRatio = 0.25;
    s.perPixelRadialJitter = 1;
    s.rotationSequence = {1, 2, 7, 10};
    p = MakeGatherShaderParams(input, s);
    ExpectF(p.depth, 0.1, 0.0, 1.0, 0.0, "depth with an infinite far plane");
    ExpectU(p.modes, 2, 1, 24, 1 + 2 + 4 + 8 + 16, "modes with every flag");
    // Frame 10 in a cycle of 7 is sent as 10 mod 7 = 3. Only the reduced frame goes into this
    // block; the shift in the strata block comes from the unreduced one.
    ExpectU(p.sequence, 1 + 2, 2, 7, 3, "sequence");
    ExpectU(p.strata, 112, 69, 16, 10, "strata");  // frame 10: bits 1 and 3 reversed, times 2
    // The second and third lanes carry the own-surface cosine and the hard-edge ratio, and are
    // filled here because shading normals are on.
    ExpectF(p.strata_scale, 1.0f / 112.0f, 0.75, 0.25, 0.0, "strata_scale");

    s.rotationSequence = {1, 5, 100, 131};  // tile 3, cycle 64, odd frame flips
    p = MakeGatherShaderParams(input, s);
    // Tile log2 5 is sent as 3 and cycle 100 as 64. Frame 131 is odd, which adds the flag worth 4,
    // and 131 mod 64 leaves 3.
    ExpectU(p.sequence, 1 + 2 + 4, 3, 64, 131 % 64, "clamped sequence");
    // The strata count follows from the clamped values: 64 texels times 64 frames make 4096.
    ExpectU(p.strata, 4096, LatticeMultiplier(4096), 64, FrameShift(s.rotationSequence), "clamped strata");

    // Unknown schedules are sent as the texel walk; other flags follow their switches.
    s.radialSchedule = 3;
    s.interleaveSides = 0;
    s.hiddenTest = 0;
    s.shadingNormals = 0;
    s.rotationSequence.mode = 2;
    input.normalSource = GeometricNormalSource::ReconstructFromDepth;
    p = MakeGatherShaderParams(input, s);
    // The per-pixel jitter switch is still on from above, yet the flag word must be 0, so that
    // switch does not set its flag unconditionally.
    ExpectU(p.modes, 2, 0, 24, 0, "modes without flags");
    ExpectU(p.sequence, 0, 0, 0, 0, "noise rotations have no sequence here");
    // The cosine and the ratio still hold 0.75 and 0.25 in the settings; with shading normals off
    // they are sent as zero, so stale values do not reach the shader.
    ExpectF(p.strata_scale, 0, 0, 0, 0, "strata_scale without shading normals");
}

TEST(DiffuseGiShaderParams, M4BlockFeaturesLevelsAndOptionalData) {
    const GatherInput input = Input();  // 5 x 3 viewport
    GatherSettings s;
    s.hierarchyFootprint = 1;
    s.cache = 1;
    s.footprintLevel = 4;
    s.spacingScale = 1.5;
    s.sections = 6;
    HierarchySettings h;
    h.levels = 3;
    h.planeTolerance = 0.002;
    h.normalCosine = 0.99;
    h.shOrder = 2;
    // Without a guide, guiding rates and a noise mask, the lanes describing them must be zero, and
    // the null pointers must not be read.
    M4ShaderParams p = MakeM4ShaderParams(input, s, h, nullptr, nullptr, nullptr, false);
    // The footprint level asks for 4, but three levels end at index 2, so 2 is sent.
    ExpectU(p.features, 1 + 2 + 32, 2, 3, 2, "features");
    // Each level halves the one before and rounds up: 5 x 3, 3 x 2, 2 x 1. The third lane is the
    // level's first cell in one shared list, so level 1 starts at 15 and level 2 at 15 + 6 = 21.
    ExpectU(p.level[0], 5, 3, 0, 0, "level 0");
    ExpectU(p.level[1], 3, 2, 15, 0, "level 1");
    ExpectU(p.level[2], 2, 1, 21, 0, "level 2");
    for (int l = 3; l < 8; ++l) ExpectU(p.level[l], 0, 0, 0, 0, "levels beyond the count");
    ExpectF(p.hierarchy, 0.002, 0.99, 1.5, 0.0, "hierarchy");
    ExpectU(p.guide, 0, 0, 0, 0, "guide");
    ExpectU(p.noise, 0, 0, 0, 0, "noise");
    ExpectF(p.noise_scale, 0, 0, 0, 0, "noise_scale");
    ExpectU(p.build, 0, 6, 0, 0, "build");
    ExpectF(p.guide_rates, 0, 0, 0, 0, "guide_rates");

    GuideTable guide;
    guide.regionsX = 3;
    guide.regionsY = 2;
    guide.regionLog2 = 4;
    guide.bins = 16;
    GuidingSettings guiding;
    guiding.mix = 0.75;
    guiding.rate = 0.0625;
    NoiseMask noise;
    noise.width = 64;
    noise.height = 32;
    noise.depth = 16;
    s.cache = 2;
    s.guiding = 1;
    s.guideAccessibility = 1;
    s.rotationSequence.mode = 2;
    s.rotationSequence.frameIndex = 37;
    h.levels = 12;  // above 8 as 8
    h.shOrder = 7;
    p = MakeM4ShaderParams(input, s, h, &guide, &guiding, &noise, true);
    // With eight levels the requested footprint level 4 fits and is sent unchanged. The SH order
    // of 7 is cut to 2.
    ExpectU(p.features, 1 + 4 + 8 + 16 + 64, 4, 8, 2, "features with every switch");
    // Once a level has shrunk to 1 x 1 it stays there and still takes one cell, so the offsets
    // keep growing: levels 0 to 6 hold 27 cells.
    ExpectU(p.level[7], 1, 1, 15 + 6 + 2 + 1 + 1 + 1 + 1, 0, "level 7");
    ExpectU(p.guide, 3, 2, 4, 16, "guide");
    ExpectF(p.guide_rates, 0.75, 0.0625, 0, 0, "guide_rates");
    // The slice is the frame index wrapped to the mask depth: 37 mod 16 = 5.
    ExpectU(p.noise, 64, 32, 16, 37 % 16, "noise");
    // The scale is one over the number of mask entries, 64 * 32 * 16 = 32768.
    ExpectF(p.noise_scale, 1.0 / 32768.0, 0, 0, 0, "noise_scale");

    h.levels = 0;  // as 1
    s.footprintLevel = 4;
    p = MakeM4ShaderParams(input, s, h, nullptr, nullptr, nullptr, false);
    // A single level leaves index 0 as the only footprint, although the settings still ask for 4.
    EXPECT_EQ(p.features.y, 0u);
    EXPECT_EQ(p.features.z, 1u);
    ExpectU(p.level[1], 0, 0, 0, 0, "one level");

    // A mask without slices has no slice to pick (and no finite scale); nothing divides by zero.
    noise.depth = 0;
    p = MakeM4ShaderParams(input, s, h, nullptr, nullptr, &noise, false);
    ExpectU(p.noise, 64, 32, 0, 0, "empty mask");
    EXPECT_TRUE(std::isinf(p.noise_scale.x));
}

TEST(DiffuseGiShaderParams, TemporalBlockFromFramePlanAndSettings) {
    TemporalFrameState f;
    f.width = 320;
    f.height = 180;
    f.uvToRay = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    f.jitter = {0.25, -0.125};
    f.currentToPrevious.rotation = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    f.currentToPrevious.translation = {10, 11, 12};
    f.motionDirection = 1;
    f.motionUnits = 1;
    f.jitterInMotion = 2;
    f.previousFromTransform = 1;
    f.hasSurfaceIds = 1;
    TemporalSettings s;
    s.shadingNormals = 1;
    s.hardEdgeRatio = 0.375;
    // The plan supplies what belongs to the previous frame: its ray coefficients, its jitter and
    // the exposure ratio. The frame supplies the current values.
    TemporalHistoryState::Plan plan;
    plan.exposureRatio = 2.0;
    plan.previousUvToRay = {-1.0, -2.0, -3.0, -4.0, -5.0, -6.0};
    plan.previousJitter = {-0.25, 0.5};
    TemporalShaderParams p = MakeTemporalShaderParams(f, s, plan);
    ExpectU(p.extent, 320, 180, 2, 2, "extent");
    ExpectU(p.modes, 4, 1, 1, 1, "modes");
    ExpectF(p.view_x, 1, 2, 3, 0, "view_x");
    ExpectF(p.view_y, 4, 5, 6, 0, "view_y");
    ExpectF(p.prev_x, -1, -2, -3, 0, "prev_x");
    ExpectF(p.prev_y, -4, -5, -6, 0, "prev_y");
    // Each rotation row takes the matching translation component in its fourth lane, so three
    // vectors hold the whole transform.
    ExpectF(p.rot0, 1, 2, 3, 10, "rot0");
    ExpectF(p.rot1, 4, 5, 6, 11, "rot1");
    ExpectF(p.rot2, 7, 8, 9, 12, "rot2");
    // The first two lanes scale the motion to pixels by the extent. The last two are the previous
    // jitter minus the current: -0.25 - 0.25 = -0.5 and 0.5 + 0.125 = 0.625.
    ExpectF(p.motion, 320, 180, -0.5, 0.625, "motion");
    // The last lane is the reciprocal of the smallest blend weight: 1 / 0.03125 = 32.
    ExpectF(p.accumulate, 0.03125, 4.0, 2.0, 32.0, "accumulate");
    ExpectF(p.change, 3, 6, 0.02, 0.01, "change");
    ExpectF(p.geometry, 0.05, 0.001, 0.9, 0.375, "geometry");
    ExpectF(p.moving, 0.25, 0.05, 0.25, 0.0, "moving");

    // A resetting plan, pixel units pointing the other way, no jitter term, no shading normals.
    plan.reset = 1;
    f.motionDirection = 2;
    f.motionUnits = 2;
    f.previousFromTransform = 2;
    f.hasSurfaceIds = 0;
    s.shadingNormals = 0;
    s.reconstruct = 0;
    p = MakeTemporalShaderParams(f, s, plan);
    ExpectU(p.extent, 320, 180, 1, 2, "reset extent");
    ExpectU(p.modes, 4, 0, 0, 0, "modes without switches");
    // Motion already in pixels needs no extent, so only the sign of the reversed direction remains
    // in the scale.
    ExpectF(p.motion, -1, -1, 0, 0, "motion of a reset");
    // The ratio is still 0.375 in the settings; it is sent only while shading normals are on.
    EXPECT_EQ(p.geometry.w, 0.0f);

    struct Tile {
        std::uint32_t tileLog2;
        std::uint32_t edge;
        std::uint32_t radius;
        std::uint32_t reconstruct;
    };
    // The edge is 2^log2, and the radius is half of it but at least 1. A tile of one texel turns
    // reconstruction off although the setting asks for it, and log2 9 is treated as 3.
    const Tile tiles[] = {{0, 1, 1, 0}, {1, 2, 1, 1}, {2, 4, 2, 1}, {3, 8, 4, 1}, {9, 8, 4, 1}};
    for (const Tile& t : tiles) {
        s.tileLog2 = t.tileLog2;
        s.reconstruct = 1;
        p = MakeTemporalShaderParams(f, s, plan);
        EXPECT_EQ(p.modes.x, t.edge) << t.tileLog2;
        EXPECT_EQ(p.extent.w, t.radius) << t.tileLog2;
        EXPECT_EQ(p.modes.y, t.reconstruct) << t.tileLog2;
    }
}

TEST(DiffuseGiShaderParams, FilterBlockPerLevel) {
    FilterInput input;
    input.width = 96;
    input.height = 54;
    input.uvToRay = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    FilterSettings s;
    FilterShaderParams p = MakeFilterShaderParams(input, s, 0);
    ExpectU(p.extent, 96, 54, 1, 0, "level 0");
    ExpectF(p.view_x, 1, 2, 3, 0, "view_x");
    ExpectF(p.view_y, 4, 5, 6, 0, "view_y");
    ExpectF(p.weights, 4.0, 0.01, 0.05, 0.001, "weights");
    ExpectF(p.normals, 0.9, 0.0, 0.0, 0.0, "normals without shading normals");
    // The third lane is the sample step, 2^level, so level 3 steps by 8 texels.
    EXPECT_EQ(MakeFilterShaderParams(input, s, 3).extent.z, 8u);
    EXPECT_EQ(MakeFilterShaderParams(input, s, 30).extent.z, 1u << 30);
    // The exponent stops at 30. Without that limit, a shift by 32 or more on a 32-bit value would
    // be undefined.
    EXPECT_EQ(MakeFilterShaderParams(input, s, 31).extent.z, 1u << 30);
    EXPECT_EQ(MakeFilterShaderParams(input, s, 0xFFFFFFFFu).extent.z, 1u << 30);
    s.shadingNormals = 1;
    s.hardEdgeRatio = 0.25;
    // Besides the hard-edge ratio, the third lane becomes 1 to mark shading normals as in use.
    ExpectF(MakeFilterShaderParams(input, s, 1).normals, 0.9, 0.25, 1.0, 0.0, "normals with shading normals");
}

TEST(DiffuseGiShaderParams, HierarchyCellCounts) {
    // 15 + 6 + 2 cells, from the sizes 5 x 3, 3 x 2 and 2 x 1.
    EXPECT_EQ(HierarchyCellCount(5, 3, 3), 23u);
    EXPECT_EQ(HierarchyCellCount(5, 3, 0), 0u);
    EXPECT_EQ(HierarchyCellCount(5, 3, 1), 15u);
    // The last level is 120 x 68 because an odd height of 135 rounds up.
    EXPECT_EQ(HierarchyCellCount(1920, 1080, 5), 1920u * 1080 + 960 * 540 + 480 * 270 + 240 * 135 + 120 * 68);
    // Levels past the width of the arithmetic are one cell each, not a shift by 32 or more.
    EXPECT_EQ(HierarchyCellCount(4, 4, 40), 16u + 4 + 1 + 37);
    // An empty extent stays empty; the floor of one cell per level must not turn it into 40 cells.
    EXPECT_EQ(HierarchyCellCount(0, 4, 40), 0u);
    // The level sizes do not wrap for the widest extents.
    EXPECT_EQ(HierarchyCellCount(0xFFFFFFFFu, 1, 2), 0xFFFFFFFFu + 0x80000000u);
}

TEST(DiffuseGiShaderParams, GuideTableAndStatePacking) {
    GuideTable table;
    table.regionsX = 2;
    table.regionsY = 1;
    table.bins = 2;
    table.cumulative = {0.0, 0.25, 1.0, 0.0, 0.5, 1.0};
    table.density = {0.5, 1.5, 1.0, 1.0};
    // Regions are stored one after the other, each with its bins + 1 cumulative values followed by
    // its densities: 2 * (3 + 2) = 10 floats.
    EXPECT_EQ(PackGuideTable(table), (std::vector<float>{0.0f, 0.25f, 1.0f, 0.5f, 1.5f, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f}));
    GuideTable empty = table;
    empty.regionsY = 0;
    EXPECT_TRUE(PackGuideTable(empty).empty());
    // A table whose lists are shorter than its counts is not read past their ends.
    GuideTable shortTable = table;
    shortTable.density.pop_back();
    EXPECT_TRUE(PackGuideTable(shortTable).empty());
    shortTable = table;
    // Doubling the rows raises the need to 12 cumulative values and 8 densities, while the lists
    // hold 6 and 4.
    shortTable.regionsY = 2;
    EXPECT_TRUE(PackGuideTable(shortTable).empty());

    GuideField field;
    field.bins = 3;
    field.memory = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    field.valid = {1, 0};
    // Each region becomes its three memory values followed by its valid flag as a float, which
    // makes four floats per region.
    EXPECT_EQ(PackGuideState(field), (std::vector<float>{1.0f, 2.0f, 3.0f, 1.0f, 4.0f, 5.0f, 6.0f, 0.0f}));
    // Three flags with three bins call for nine memory values, but there are six, so nothing is
    // packed.
    field.valid = {0, 2, 1};
    EXPECT_TRUE(PackGuideState(field).empty());
    field.valid = {};
    EXPECT_TRUE(PackGuideState(field).empty());
}

TEST(DiffuseGiShaderParams, BlocksAreRawThirtyTwoBitWords) {
    // The pass uploads the records as bytes; a float member must carry its IEEE bits at its offset.
    GatherSettings s;
    s.radius = 3.0;
    const GatherShaderParams p = MakeGatherShaderParams(Input(), s);
    unsigned char bytes[sizeof(p)];
    std::memcpy(bytes, &p, sizeof(p));
    float radius = 0.0f;
    // Six blocks of 16 bytes precede the gather vector, which puts the radius at 96. The sector
    // count is the fourth lane of the second block: 16 + 12 = 28.
    std::memcpy(&radius, bytes + 96, sizeof(radius));
    EXPECT_EQ(radius, 3.0f);
    std::uint32_t sectors = 0;
    std::memcpy(&sectors, bytes + 28, sizeof(sectors));
    EXPECT_EQ(sectors, 64u);
}

}  // namespace
