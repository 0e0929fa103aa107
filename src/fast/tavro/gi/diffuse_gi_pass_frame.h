#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_pass_extent.h"
#include "fast/tavro/gi/diffuse_gi_pass_parameter_layout.h"
#include "fast/tavro/gi/diffuse_gi_pass_resources.h"
#include "fast/tavro/gi/diffuse_gi_pass_settings.h"
#include "fast/tavro/gi/diffuse_gi_shader_params.h"

namespace Fast::Renderer::DiffuseGi {

// The caller's description of one frame.
struct PassFrame {
    DepthCamera camera;  // at buffer resolution
    GeometricNormalSource normalSource = GeometricNormalSource::ReconstructFromDepth;
    std::uint64_t frameIndex = 0;
    std::uint32_t historyTag = 0;  // a change resets the history
    bool cameraCut = false;
    bool discardHistory = false;
    double preExposure = 1.0;
    double jitterX = 0.0;  // buffer pixels
    double jitterY = 0.0;
    RigidTransform currentToPrevious{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {}};
    std::uint8_t motionDirection = kMotionCurrentToPrevious;
    std::uint8_t motionUnits = kMotionViewportFractions;
    std::uint8_t motionJitter = 1;  // the vectors hold no jitter difference
    bool motionFromVectors = true;  // false: previous positions are read
    bool surfaceIds = false;
};

// Everything one frame needs; filled by PlanPassFrame.
struct PassFramePlan {
    std::uint32_t resetFlags = 0;
    TemporalFrameState temporalState = EmptyTemporalState();
    DepthCamera camera = EmptyCamera();  // the work-scale camera
    bool hierarchy = false;
    std::uint32_t hierarchyLevels = 0;  // 0 without hierarchy
    std::array<std::pair<std::uint32_t, std::uint32_t>, 8> levelExtents{};
    std::uint32_t filterLevels = 0;
    GatherShaderParams gatherParams;
    std::array<M4ShaderParams, 8> m4Params{};
    TemporalShaderParams temporalParams;
    std::array<FilterShaderParams, 8> filterParams{};
    OutputShaderParams outputParams;
    OutputShaderParams clearParams;
    UpsampleShaderParams upsampleParams;
    std::vector<std::uint8_t> parameterBytes;

    static TemporalFrameState EmptyTemporalState();
    static DepthCamera EmptyCamera();
};

// A static text: empty when the frame may be planned, else the first failing check's message.
const char* ValidatePassFrame(const PassFrame& frame, const PassInputLayout& inputs);

// Fills `plan`; it is complete only when the returned message is empty.
const char* PlanPassFrame(const PassExtent& extent, const PassSettings& settings, const PassInputLayout& inputs,
                          const PassParameterLayout& layout, const TemporalHistoryState& history,
                          const PassFrame& frame, PassFramePlan& plan, bool writeA);

// mode 0 writes the final images, 1 the neutral ones.
OutputShaderParams MakeOutputShaderParams(const PassExtent& extent, std::uint32_t mode, bool writeA);

// Kernel dispatches of one frame, and that count plus one (its barriers, or its timestamps).
std::pair<std::uint32_t, std::uint32_t> PassFrameWorkload(const PassSettings& settings);

}  // namespace Fast::Renderer::DiffuseGi
