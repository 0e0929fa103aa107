#pragma once

#include <array>
#include <cstdint>

#include "fast/tavro/gi/diffuse_gi_pass_extent.h"
#include "fast/tavro/gi/diffuse_gi_pass_settings.h"

namespace Fast::Renderer::DiffuseGi {

enum class PassLifetime : std::uint8_t {
    Frame = 0,       // written by the guide adapter before every frame
    Pass = 1,        // produced and consumed inside one frame
    History = 2,     // carried from one frame to the next
    Persistent = 3,  // parameters and placeholder
};

enum class PassResourceId : std::uint8_t {
    Depth = 0,
    Class = 1,
    Radiance = 2,
    Normal = 3,
    Motion = 4,
    PreviousPosition = 5,
    SurfaceId = 6,
    OutputGuide = 7,
    ShadingNormal = 8,
    OutputShadingGuide = 9,
    HierarchyCells = 10,
    RawJA = 11,
    GatherAux = 12,
    ReceiverGeometry = 13,
    AccumulatedJA = 14,
    Variance = 15,
    TemporalDiagnostics = 16,
    TemporalDiagnostics2 = 17,
    FilterPing = 18,
    FilterPong = 19,
    FilterPingVariance = 20,
    FilterPongVariance = 21,
    ReceiverShadingNormals = 22,
    HistoryA = 23,
    HistoryB = 24,
    Parameters = 25,
    Placeholder = 26,
    None = 27,
};

inline constexpr std::uint32_t kPassBufferCount = 27;

// The optional inputs the caller provides.
struct PassInputLayout {
    bool previousPositions = false;
    bool surfaceIds = false;
};

struct PassBufferPlan {
    PassResourceId id = PassResourceId::None;
    const char* name = "";
    const char* element = "";
    std::uint32_t elementBytes = 0;
    std::uint64_t elements = 0;
    std::uint64_t bytes = 0;  // 0 when not required
    PassLifetime lifetime = PassLifetime::Pass;
    const char* route = "";
    bool required = false;
};

struct PassImagePlan {
    const char* name = "";
    const char* format = "";
    std::uint32_t texelBytes = 0;
    std::uint64_t bytes = 0;
};

// Every buffer and output image of the pass, sized for one extent and configuration.
struct PassResourcePlan {
    PassExtent extent;
    std::array<PassBufferPlan, kPassBufferCount> buffers{};
    PassImagePlan illumination;
    PassImagePlan accessibility;
    std::uint32_t hierarchyCells = 0;

    // Sum over the required buffers of one lifetime.
    std::uint64_t Bytes(PassLifetime lifetime) const;
    // Sum over all required buffers.
    std::uint64_t PassBytes() const;
    // The two output images, which the caller supplies.
    std::uint64_t OutputBytes() const;
};

// `alignment` places the parameter blocks (see MakePassParameterLayout).
PassResourcePlan PlanPassResources(const PassExtent& extent, const PassSettings& settings,
                                   const PassInputLayout& inputs, std::uint32_t alignment);

}  // namespace Fast::Renderer::DiffuseGi
