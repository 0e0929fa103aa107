/*
 * Checks the planning of a single frame: from extent, settings, inputs and frame data to the
 * parameter bytes the shaders read. PlanPassFrame returns a message and fills a PassFramePlan,
 * whose typed blocks must match the bytes stored at the offsets of MakePassParameterLayout. The
 * Frame and Plan helpers supply a valid frame and a fresh history, so a test changes just the
 * values it is about. The remaining tests cover level counts, work-scale values, the output block
 * and the dispatch count.
 */
#include "fast/tavro/gi/diffuse_gi_pass_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "fast/tavro/gi/diffuse_gi_temporal_history.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

// A frame that passes validation, used as the starting point for changes. An infinite far plane is
// accepted here together with reversed perspective. Fields that are not set keep their defaults,
// which declare a motion convention and motion from vectors.
PassFrame Frame() {
    PassFrame f;
    f.camera.encoding = DepthEncoding::ReversedPerspective;
    f.camera.near = 0.1;
    f.camera.far = std::numeric_limits<double>::infinity();
    f.camera.uvToRay = {1.5, 0.0, -0.75, 0.0, -0.85, 0.425};
    f.frameIndex = 3;
    return f;
}

struct Planned {
    std::string message;
    PassFramePlan plan;
};

// Plans one frame against a history created for this call, so nothing carries over from an earlier
// Plan and the fresh-history reset flag can be expected. The defaults provide no optional inputs.
// The plan is meaningful only when the message is empty, so check that first.
Planned Plan(const PassExtent& extent, const PassSettings& settings, const PassFrame& frame,
             PassInputLayout inputs = {}, std::uint32_t alignment = 256, bool writeA = true) {
    Planned p;
    TemporalHistoryState history;
    p.message = PlanPassFrame(extent, settings, inputs, MakePassParameterLayout(alignment), history, frame, p.plan,
                              writeA);
    return p;
}

// Copies a block out of the byte buffer instead of casting the pointer, which would need suitable
// alignment and a real object at that address. There is no bounds check: the caller has to know
// that offset + sizeof(Block) lies within parameterBytes.
template <typename Block>
Block At(const PassFramePlan& plan, std::uint32_t offset) {
    Block b;
    std::memcpy(&b, plan.parameterBytes.data() + offset, sizeof(Block));
    return b;
}

TEST(DiffuseGiPassFrame, EmptyPlan) {
    const PassFramePlan p;
    // A plan that was never filled must hold neutral values: no resets, unit exposure, an identity
    // rotation and no parameter bytes.
    EXPECT_EQ(p.resetFlags, 0u);
    EXPECT_EQ(p.temporalState.preExposure, 1.0);
    EXPECT_EQ(p.temporalState.currentToPrevious.rotation, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(p.temporalState.motionDirection, 1);
    EXPECT_EQ(p.temporalState.motionUnits, 1);
    EXPECT_EQ(p.temporalState.jitterInMotion, 1);
    EXPECT_EQ(p.temporalState.previousFromTransform, 1);
    EXPECT_EQ(p.camera.encoding, DepthEncoding::Perspective);
    EXPECT_EQ(p.camera.near, 0.1);
    EXPECT_EQ(p.camera.far, 100.0);
    EXPECT_TRUE(p.parameterBytes.empty());
}

TEST(DiffuseGiPassFrame, FrameChecks) {
    struct Case {
        const char* what;
        std::function<void(PassFrame&)> change;
        PassInputLayout inputs;
        std::string message;
    };
    // The two flags of the inputs are previous positions and surface ids, in that order. The
    // missing surface id case still provides previous positions, which shows that one input does
    // not stand in for the other.
    const Case cases[] = {
        {"valid", [](PassFrame&) {}, {}, ""},
        {"undeclared depth", [](PassFrame& f) { f.camera.encoding = DepthEncoding::Undeclared; }, {},
         "depth encoding is undeclared"},
        {"previous positions missing", [](PassFrame& f) { f.motionFromVectors = false; }, {},
         "previous positions declared but not provided"},
        {"previous positions given", [](PassFrame& f) { f.motionFromVectors = false; }, {true, false}, ""},
        {"surface ids missing", [](PassFrame& f) { f.surfaceIds = true; }, {true, false},
         "surface ids declared but not provided"},
        {"surface ids given", [](PassFrame& f) { f.surfaceIds = true; }, {false, true}, ""},
        {"undeclared motion", [](PassFrame& f) { f.motionUnits = 0; }, {}, "motion convention is undeclared"},
        {"zero pre-exposure", [](PassFrame& f) { f.preExposure = 0.0; }, {}, "pre-exposure must be finite and positive"},
        {"NaN jitter", [](PassFrame& f) { f.jitterY = std::numeric_limits<double>::quiet_NaN(); }, {},
         "jitter is not finite"},
    };
    const PassExtent extent = MakeWorkScaleExtent(64, 32, 1);
    for (const Case& c : cases) {
        PassFrame f = Frame();
        c.change(f);
        // Only the camera and input checks belong to the frame validator.
        const std::string own = ValidatePassFrame(f, c.inputs);
        // The choice is made by message text. Motion convention, pre-exposure and jitter errors
        // are therefore compared only through the full plan below; a new case for the frame
        // validator needs its message added to this condition.
        if (c.message.empty() || c.message.find("declared but") != std::string::npos ||
            c.message == "depth encoding is undeclared") {
            EXPECT_EQ(own, c.message) << c.what;
        }
        EXPECT_EQ(Plan(extent, DefaultPassSettings(), f, c.inputs).message, c.message) << c.what;
    }
}

TEST(DiffuseGiPassFrame, BlocksAtTheirOffsetsAndLevels) {
    PassSettings s = DefaultPassSettings();
    SetPassShadingNormals(s, true);
    const PassExtent extent = MakeWorkScaleExtent(100, 60, 1);
    // At 16 the blocks lie close together and at 256 there are gaps between them, so both runs
    // must find the same contents at different offsets.
    for (std::uint32_t alignment : {16u, 256u}) {
        const Planned p = Plan(extent, s, Frame(), {}, alignment);
        ASSERT_EQ(p.message, "");
        const PassParameterLayout l = MakePassParameterLayout(alignment);
        // Fatal on purpose: the memcmp and At calls below read at layout offsets and would run
        // past a shorter buffer.
        ASSERT_EQ(p.plan.parameterBytes.size(), l.totalBytes);
        EXPECT_EQ(p.plan.gatherParams.modes.w & (1u << 16), 1u << 16);
        EXPECT_EQ(std::memcmp(p.plan.parameterBytes.data() + l.gatherOffset, &p.plan.gatherParams,
                              sizeof(GatherShaderParams)),
                  0);
        // All eight slots are written, though only five hierarchy levels and four filter levels
        // are in use. Slot k carries its own level number in build.x.
        for (std::uint32_t k = 0; k < 8; ++k) {
            const auto m4 = At<M4ShaderParams>(p.plan, l.m4Offsets[k]);
            EXPECT_EQ(m4.build.x, k);
            EXPECT_EQ(std::memcmp(&m4, &p.plan.m4Params[k], sizeof m4), 0);
            EXPECT_EQ(std::memcmp(p.plan.parameterBytes.data() + l.filterOffsets[k], &p.plan.filterParams[k],
                                  sizeof(FilterShaderParams)),
                      0);
        }
        EXPECT_EQ(std::memcmp(p.plan.parameterBytes.data() + l.temporalOffset, &p.plan.temporalParams,
                              sizeof(TemporalShaderParams)),
                  0);
        const auto out = At<OutputShaderParams>(p.plan, l.outputOffset);
        const auto clear = At<OutputShaderParams>(p.plan, l.clearOffset);
        // The output and clear blocks share one type, and viewport.z tells them apart: 0 writes
        // the result, 1 clears.
        EXPECT_EQ(out.viewport.z, 0u);
        EXPECT_EQ(clear.viewport.z, 1u);
        EXPECT_EQ(out.viewport.w, 1u);
        EXPECT_EQ(out.extent.x, 100u);
        EXPECT_EQ(out.viewport.x, 100u);
        const auto up = At<UpsampleShaderParams>(p.plan, l.upsampleOffset);
        EXPECT_EQ(up.work.z, 0u);  // no work scale: zero block
        EXPECT_EQ(p.plan.hierarchyLevels, 5u);
        EXPECT_EQ(p.plan.filterLevels, 4u);
        // Each level halves the one above and rounds up, so 25 x 15 becomes 13 x 8 and then 7 x 4.
        // Slots beyond the fifth level stay at 0 x 0.
        const std::pair<std::uint32_t, std::uint32_t> levels[] = {{100, 60}, {50, 30}, {25, 15}, {13, 8},
                                                                  {7, 4},    {0, 0},   {0, 0},   {0, 0}};
        for (std::uint32_t k = 0; k < 8; ++k) EXPECT_EQ(p.plan.levelExtents[k], levels[k]) << k;
        EXPECT_EQ(p.plan.resetFlags & 1u, 1u);  // a fresh history
        EXPECT_EQ(p.plan.temporalState.transportKey, PassTransportKey(s, GeometricNormalSource::ReconstructFromDepth));
    }
}

TEST(DiffuseGiPassFrame, HierarchyLevelsClampAndSwitchOff) {
    PassSettings s = DefaultPassSettings();
    // Twelve levels are not refused but cut to the eight slots that exist.
    s.hierarchy.levels = 12;
    Planned p = Plan(MakeWorkScaleExtent(640, 360, 1), s, Frame());
    ASSERT_EQ(p.message, "");
    EXPECT_EQ(p.plan.hierarchyLevels, 8u);
    // Seven halvings, rounded up: 640 ends at 5, and 360 runs 180, 90, 45, 23, 12, 6, 3.
    EXPECT_EQ(p.plan.levelExtents[7], (std::pair<std::uint32_t, std::uint32_t>{5, 3}));
    // A radial schedule of 0 turns the hierarchy off, whatever level count is still set.
    s.gather.radialSchedule = 0;
    p = Plan(MakeWorkScaleExtent(640, 360, 1), s, Frame());
    EXPECT_FALSE(p.plan.hierarchy);
    EXPECT_EQ(p.plan.hierarchyLevels, 0u);
}

TEST(DiffuseGiPassFrame, WorkScaleLimitsAndJitter) {
    PassSettings s = DefaultPassSettings();
    s.outputLimit = 1.0e6;
    s.upsampleShadingNormals = true;
    s.upsampleHardEdgeRatio = 0.25;
    PassFrame f = Frame();
    f.jitterX = 1.0;
    f.jitterY = -0.5;
    const PassExtent extent = MakeWorkScaleExtent(1280, 720, 4);
    const Planned p = Plan(extent, s, f, {}, 256, false);
    ASSERT_EQ(p.message, "");
    // Jitter given in output pixels is divided by the work scale: 1.0 / 4 = 0.25 and -0.5 / 4 =
    // -0.125. These values are exact in binary, so plain equality is fine.
    EXPECT_EQ(p.plan.temporalState.jitter[0], 0.25);
    EXPECT_EQ(p.plan.temporalState.jitter[1], -0.125);
    // 65504 is the largest finite half float. A limit of 1e6 is valid as a setting but is cut to
    // this value in every block that carries it.
    EXPECT_EQ(p.plan.outputParams.limits.x, 65504.0f);
    EXPECT_EQ(p.plan.clearParams.limits.x, 65504.0f);
    const UpsampleShaderParams& u = p.plan.upsampleParams;
    EXPECT_EQ(u.surface.w, 65504.0f);
    EXPECT_EQ(u.output_extent.x, 1280u);
    EXPECT_EQ(u.output_extent.y, 720u);
    EXPECT_EQ(u.output_extent.z, 0u);
    EXPECT_EQ(u.output_extent.w, 1u);
    EXPECT_EQ(u.work.x, 320u);
    EXPECT_EQ(u.work.y, 180u);
    EXPECT_EQ(u.work.z, 4u);
    EXPECT_EQ(u.work.w, 1u);
    EXPECT_EQ(u.output_x.x, 1.5f);
    EXPECT_EQ(u.output_x.w, 0.25f);
    // The upsample block holds both cameras: output_x comes from the frame's own camera, work_x
    // and work_y from the work-scale camera. The temporal state and the plan's camera use the work
    // camera as well.
    const DepthCamera work = WorkScaleCamera(f.camera, extent);
    EXPECT_EQ(u.work_x.x, static_cast<float>(work.uvToRay[0]));
    EXPECT_EQ(u.work_y.z, static_cast<float>(work.uvToRay[5]));
    EXPECT_EQ(p.plan.camera.uvToRay, work.uvToRay);
    EXPECT_EQ(p.plan.temporalState.uvToRay, work.uvToRay);
    // Output and clear are written at the output extent.
    EXPECT_EQ(p.plan.outputParams.extent.x, 1280u);
    EXPECT_EQ(p.plan.outputParams.extent.z, 0u);
    EXPECT_EQ(p.plan.outputParams.viewport.y, 720u);
    // Zero because this plan was made with writeA false.
    EXPECT_EQ(p.plan.outputParams.viewport.w, 0u);

    s.outputLimit = 10.0;
    EXPECT_EQ(Plan(extent, s, f).plan.outputParams.limits.x, 10.0f);
    // The clear block keeps the half-float maximum; a lower output limit reaches only the output
    // block.
    EXPECT_EQ(Plan(extent, s, f).plan.clearParams.limits.x, 65504.0f);
}

TEST(DiffuseGiPassFrame, OutputParamsWithViewport) {
    PassExtent e = MakeWorkScaleExtent(200, 100, 1);
    e.viewportX = 10;
    e.viewportY = 5;
    e.viewportWidth = 150;
    e.viewportHeight = 80;
    // Buffer size and viewport origin share extent, while the viewport size and two flags share
    // viewport. With no limit passed in, limits.x is 65504.
    const OutputShaderParams p = MakeOutputShaderParams(e, 1, true);
    EXPECT_EQ(p.extent.x, 200u);
    EXPECT_EQ(p.extent.y, 100u);
    EXPECT_EQ(p.extent.z, 10u);
    EXPECT_EQ(p.extent.w, 5u);
    EXPECT_EQ(p.viewport.x, 150u);
    EXPECT_EQ(p.viewport.y, 80u);
    EXPECT_EQ(p.viewport.z, 1u);
    EXPECT_EQ(p.viewport.w, 1u);
    EXPECT_EQ(p.limits.x, 65504.0f);
    EXPECT_EQ(p.limits.y, 0.0f);
}

TEST(DiffuseGiPassFrame, Workload) {
    struct Case {
        std::uint32_t hierarchyLevels, filterLevels;
        std::uint8_t schedule;
        std::uint32_t dispatches;
    };
    // The count is the hierarchy levels plus the filter levels plus five. Hierarchy levels are
    // held between 1 and 8, so 0 counts as 1 (1 + 4 + 5 = 10) and 12 as 8 (8 + 4 + 5 = 17).
    // Schedule 0 drops the hierarchy altogether: 4 + 5 = 9.
    const Case cases[] = {
        {5, 4, 2, 14}, {0, 4, 2, 10}, {12, 4, 2, 17}, {8, 0, 2, 13}, {5, 4, 0, 9}, {5, 8, 1, 18},
    };
    for (const Case& c : cases) {
        PassSettings s = DefaultPassSettings();
        s.hierarchy.levels = c.hierarchyLevels;
        s.filter.levels = c.filterLevels;
        s.gather.radialSchedule = c.schedule;
        const auto w = PassFrameWorkload(s);
        EXPECT_EQ(w.first, c.dispatches) << c.hierarchyLevels << " " << c.filterLevels;
        EXPECT_EQ(w.second, c.dispatches + 1);
    }
    EXPECT_EQ(PassFrameWorkload(DefaultPassSettings()), (std::pair<std::uint32_t, std::uint32_t>{14, 15}));
}

}  // namespace
