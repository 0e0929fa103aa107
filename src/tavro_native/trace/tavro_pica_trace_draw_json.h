#pragma once

// The "draw" event of the semantic trace and the two "shader_source" events that precede a draw
// whose texts the trace does not carry yet. The writer adds the envelope.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {

struct TavroPicaDrawPacket;
struct TavroPicaDrawSubmission;
struct TavroPicaFragmentFeatureSet;
struct TavroPicaVulkanDrawPlan;

// The session's three routing decisions for one draw.
struct TavroPicaTraceDrawRouting {
    bool suppressed = false;
    bool usesCommonBackground = false;
    bool opaqueTargetInitialization = false;
};

// Registers first..last inclusive, in order; empty when last is below first.
nlohmann::json RegisterBlock(const TavroPicaDrawPacket& packet, std::uint16_t first, std::uint16_t last);

nlohmann::json TavroPicaTraceDrawJson(std::uint64_t presentationFrame, std::uint32_t guestFrame,
                                      const TavroPicaDrawSubmission& draw, const TavroPicaVulkanDrawPlan& plan,
                                      const TavroPicaFragmentFeatureSet& features, std::uint64_t vertexSourceId,
                                      std::uint64_t fragmentSourceId, const TavroPicaTraceDrawRouting& routing);

nlohmann::json TavroPicaTraceVertexSourceJson(const TavroPicaDrawSubmission& draw, const TavroPicaVulkanDrawPlan& plan,
                                              std::uint64_t sourceId);
nlohmann::json TavroPicaTraceFragmentSourceJson(const TavroPicaVulkanDrawPlan& plan, std::uint64_t sourceId);

}  // namespace TavroNativeGame
