#pragma once

// The "geometry" object and "textures" array of a traced draw: sizes, codes and canonical hashes of
// the resources a plan reads, never their bytes.

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {

struct TavroPicaVulkanDrawPlan;

nlohmann::json TavroPicaTraceGeometryJson(const TavroPicaVulkanDrawPlan& plan);
nlohmann::json TavroPicaTraceTexturesJson(const TavroPicaVulkanDrawPlan& plan);

}  // namespace TavroNativeGame
