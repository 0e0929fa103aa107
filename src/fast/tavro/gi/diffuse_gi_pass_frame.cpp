/*
 * Turns one frame's inputs into the parameter blocks of the kernels and packs them into a single
 * byte array for upload. PlanPassFrame validates, converts camera and jitter to work pixels, fills
 * the blocks, then copies them to the offsets of the given layout. That layout has to be the one
 * the descriptor sets were built with, because they address the same offsets. The history is read
 * to plan the frame but is taken as const, so committing it is left to the caller.
 */
#include "fast/tavro/gi/diffuse_gi_pass_frame.h"

#include <algorithm>
#include <cstring>

#include "fast/tavro/gi/diffuse_gi_sequences.h"
#include "fast/tavro/gi/diffuse_gi_validation.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

constexpr double kHalfMax = 65504.0;

// Keeps a limit within what a 16-bit float output can store: 100000 becomes 65504, as a larger
// value could end up as infinity in the image.
float StoredLimit(double limit) { return static_cast<float>(std::min(limit, kHalfMax)); }

// Copies a whole block or nothing. The end is computed in 64 bits, so a large offset cannot wrap
// past the check.
template <typename Block>
void Put(std::vector<std::uint8_t>& bytes, std::uint32_t offset, const Block& block) {
    // The layout and the block sizes agree by construction; the guard keeps a foreign layout harmless.
    if (std::uint64_t{offset} + sizeof(Block) > bytes.size()) return;
    std::memcpy(bytes.data() + offset, &block, sizeof(Block));
}

}  // namespace

// Neutral values: exposure 1 and an identity rotation, so a plan that was never filled still
// describes a still view and not a zero matrix.
TemporalFrameState PassFramePlan::EmptyTemporalState() {
    TemporalFrameState t;
    t.preExposure = 1.0;
    t.currentToPrevious.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    t.motionDirection = 1;
    t.motionUnits = 1;
    t.jitterInMotion = 1;
    t.previousFromTransform = 1;
    return t;
}

DepthCamera PassFramePlan::EmptyCamera() {
    DepthCamera c;
    c.encoding = DepthEncoding::Perspective;
    c.near = 0.1;
    c.far = 100.0;
    return c;
}

// The frame may use less than the inputs offer, but not more. Previous positions matter only when
// motion does not come from vectors.
const char* ValidatePassFrame(const PassFrame& frame, const PassInputLayout& inputs) {
    if (const char* m = ValidateDepthCamera(frame.camera); *m != '\0') return m;
    if (!frame.motionFromVectors && !inputs.previousPositions) return "previous positions declared but not provided";
    if (frame.surfaceIds && !inputs.surfaceIds) return "surface ids declared but not provided";
    return "";
}

// Mode 0 publishes the result and mode 1 clears. With a work scale the kernel covers the whole
// output; otherwise it keeps to the viewport inside the buffers.
OutputShaderParams MakeOutputShaderParams(const PassExtent& e, std::uint32_t mode, bool writeA) {
    OutputShaderParams p;
    const std::uint32_t a = writeA ? 1u : 0u;
    if (e.workScale < 2) {
        p.extent = {e.bufferWidth, e.bufferHeight, e.viewportX, e.viewportY};
        p.viewport = {e.viewportWidth, e.viewportHeight, mode, a};
    } else {
        p.extent = {e.outputWidth, e.outputHeight, 0, 0};
        p.viewport = {e.outputWidth, e.outputHeight, mode, a};
    }
    p.limits = {static_cast<float>(kHalfMax), 0.0f, 0.0f, 0.0f};
    return p;
}

// Returns an empty text on success, else the message of the first failed check.
const char* PlanPassFrame(const PassExtent& extent, const PassSettings& settings, const PassInputLayout& inputs,
                          const PassParameterLayout& layout, const TemporalHistoryState& history,
                          const PassFrame& frame, PassFramePlan& plan, bool writeA) {
    if (const char* m = ValidatePassFrame(frame, inputs); *m != '\0') return m;
    const DepthCamera work = WorkScaleCamera(frame.camera, extent);

    GatherInput gatherInput;
    gatherInput.bufferWidth = extent.bufferWidth;
    gatherInput.bufferHeight = extent.bufferHeight;
    gatherInput.viewportX = extent.viewportX;
    gatherInput.viewportY = extent.viewportY;
    gatherInput.viewportWidth = extent.viewportWidth;
    gatherInput.viewportHeight = extent.viewportHeight;
    gatherInput.camera = work;
    gatherInput.normalSource = frame.normalSource;

    TemporalFrameState t;
    t.width = extent.viewportWidth;
    t.height = extent.viewportHeight;
    t.frameIndex = frame.frameIndex;
    t.viewId = frame.historyTag;
    t.reset = frame.cameraCut ? 1 : 0;
    t.invalidateHistory = frame.discardHistory ? 1 : 0;
    t.preExposure = frame.preExposure;
    // The key is built from the settings and the normal source, so the history can tell when the
    // lighting it holds was produced under different ones.
    t.transportKey = PassTransportKey(settings, frame.normalSource);
    t.uvToRay = work.uvToRay;
    // Jitter arrives in output pixels and is needed in work pixels: 0.5 at scale 2 becomes 0.25.
    // The test for 0 avoids a division by zero.
    const double scale = extent.workScale == 0 ? 1.0 : static_cast<double>(extent.workScale);
    t.jitter = {frame.jitterX / scale, frame.jitterY / scale};
    t.currentToPrevious = frame.currentToPrevious;
    t.motionDirection = frame.motionDirection;
    t.motionUnits = frame.motionUnits;
    t.jitterInMotion = frame.motionJitter;
    t.previousFromTransform = frame.motionFromVectors ? 1 : 0;
    t.hasSurfaceIds = frame.surfaceIds ? 1 : 0;
    if (const char* m = ValidateTemporalFrameState(t); *m != '\0') return m;

    // Overwritten only after the last check, so a refused frame leaves the caller's previous plan
    // as it was.
    plan = PassFramePlan{};
    plan.camera = work;

    plan.gatherParams = MakeGatherShaderParams(gatherInput, settings.gather);
    // Set after MakeGatherShaderParams, which would otherwise overwrite the bit.
    if (PassUsesShadingNormals(settings)) plan.gatherParams.modes.w |= 1u << 16;

    plan.hierarchy = PassUsesHierarchy(settings);
    std::uint32_t levels = settings.hierarchy.levels;
    // A count of 0 still means one level. PassFrameWorkload clamps in the same way, and the two
    // must agree for its count to match the plan.
    if (levels == 0) levels = 1;
    if (levels > kMaxHierarchyLevels) levels = kMaxHierarchyLevels;
    const M4ShaderParams m4 =
        MakeM4ShaderParams(gatherInput, settings.gather, settings.hierarchy, nullptr, nullptr, nullptr, false);
    // Fills all eight blocks even when fewer levels run, differing only in build.x, the level
    // index. A dispatch selects its level through the block's offset.
    for (std::uint32_t k = 0; k < 8; ++k) {
        plan.m4Params[k] = m4;
        plan.m4Params[k].build.x = k;
        plan.levelExtents[k] = {m4.level[k].x, m4.level[k].y};
    }
    plan.hierarchyLevels = plan.hierarchy ? levels : 0;

    const TemporalHistoryState::Plan historyPlan = history.Prepare(t, settings.temporal);
    plan.resetFlags = historyPlan.resetFlags;
    plan.temporalState = t;
    plan.temporalParams = MakeTemporalShaderParams(t, settings.temporal, historyPlan);

    FilterInput filterInput;
    filterInput.width = extent.viewportWidth;
    filterInput.height = extent.viewportHeight;
    filterInput.uvToRay = work.uvToRay;
    plan.filterLevels = settings.filter.levels;
    for (std::uint32_t k = 0; k < 8; ++k) plan.filterParams[k] = MakeFilterShaderParams(filterInput, settings.filter, k);

    plan.outputParams = MakeOutputShaderParams(extent, 0, writeA);
    // Only the publishing block takes the user's limit; the clear block made next keeps the
    // default.
    plan.outputParams.limits.x = StoredLimit(settings.outputLimit);
    plan.clearParams = MakeOutputShaderParams(extent, 1, writeA);

    // The upsample kernel compares surfaces seen through both cameras, so it gets the original ray
    // mapping for output pixels and the converted one for work pixels. Without a work scale the
    // block keeps its initial values but is still packed below.
    if (extent.workScale >= 2) {
        UpsampleShaderParams& u = plan.upsampleParams;
        const auto& o = frame.camera.uvToRay;
        const auto& w = work.uvToRay;
        const auto f = [](double v) { return static_cast<float>(v); };
        u.output_extent = {extent.outputWidth, extent.outputHeight, writeA ? 1u : 0u,
                           settings.upsampleShadingNormals ? 1u : 0u};
        u.work = {extent.bufferWidth, extent.bufferHeight, extent.workScale, extent.workPhase};
        u.output_x = {f(o[0]), f(o[1]), f(o[2]),
                      settings.upsampleShadingNormals ? f(settings.upsampleHardEdgeRatio) : 0.0f};
        u.output_y = {f(o[3]), f(o[4]), f(o[5]), 0.0f};
        u.work_x = {f(w[0]), f(w[1]), f(w[2]), 0.0f};
        u.work_y = {f(w[3]), f(w[4]), f(w[5]), 0.0f};
        u.surface = {f(settings.upsamplePlaneSine), f(settings.upsamplePlaneDepth), f(settings.upsampleNormalCosine),
                     StoredLimit(settings.outputLimit)};
    }

    // Zeroed first, so the alignment gaps between blocks hold defined bytes.
    plan.parameterBytes.assign(layout.totalBytes, 0);
    Put(plan.parameterBytes, layout.gatherOffset, plan.gatherParams);
    for (std::uint32_t k = 0; k < 8; ++k) Put(plan.parameterBytes, layout.m4Offsets[k], plan.m4Params[k]);
    Put(plan.parameterBytes, layout.temporalOffset, plan.temporalParams);
    for (std::uint32_t k = 0; k < 8; ++k) Put(plan.parameterBytes, layout.filterOffsets[k], plan.filterParams[k]);
    Put(plan.parameterBytes, layout.outputOffset, plan.outputParams);
    Put(plan.parameterBytes, layout.clearOffset, plan.clearParams);
    Put(plan.parameterBytes, layout.upsampleOffset, plan.upsampleParams);
    return "";
}

// Starts from five fixed dispatches and adds the hierarchy and filter levels. With the hierarchy
// on at level count 0 and three filter levels that is 5 + 1 + 3 = 9, returned as 9 and 10.
std::pair<std::uint32_t, std::uint32_t> PassFrameWorkload(const PassSettings& settings) {
    std::uint64_t dispatches = 5;
    if (PassUsesHierarchy(settings)) {
        const std::uint32_t levels = settings.hierarchy.levels;
        dispatches += levels == 0 ? 1 : std::min(levels, kMaxHierarchyLevels);
    }
    dispatches += settings.filter.levels;
    // Saturated: a level count near 2^32 must not wrap into a small workload.
    const std::uint64_t top = 0xfffffffeull;
    // Capped one below the 32-bit maximum, so the + 1 in the second value cannot wrap to 0.
    dispatches = std::min(dispatches, top);
    return {static_cast<std::uint32_t>(dispatches), static_cast<std::uint32_t>(dispatches + 1)};
}

}  // namespace Fast::Renderer::DiffuseGi
