#pragma once

// Replays a draw plan onto a rendering backend: the backend's draw view, built on the stack from the
// plan and the overrides, for one SubmitPicaDraw or PreparePicaSequenceDraw call.

#include <cstdint>
#include <string>

#include "fast/rendering/pica_render_backend.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_overrides.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"

namespace TavroNativeGame {

// Seconds added (never reset) by each timed draw replay.
struct TavroPicaVulkanDrawBridgeTiming {
    double uniform_packing_seconds = 0.0;
    double view_construction_seconds = 0.0;
    double backend_submission_seconds = 0.0;
};

struct TavroPicaAlphaTest {
    bool enabled = false;
    std::uint8_t function = 0;
    std::uint8_t reference = 0;
};

// The alpha-test register word: bit 0 enable, bits 4-6 function, bits 8-15 reference.
TavroPicaAlphaTest DecodeTavroPicaAlphaTest(std::uint32_t raw);

// Records the draw into `target_namespace`. False, without calling the backend, when the draw has
// more than 16 vertex bindings or attributes or more than three textures; otherwise the backend's
// answer. `overrides` and `timing` may be null.
bool SubmitTavroPicaVulkanDrawPlan(Fast::Renderer3ds::PicaRenderBackend& backend, const TavroPicaVulkanDrawPlan& plan,
                                   std::string* error, std::uint64_t target_namespace,
                                   const TavroPicaVulkanDrawOverrides* overrides = nullptr,
                                   TavroPicaVulkanDrawBridgeTiming* timing = nullptr);

// The same view, for the backend to prepare programs and pipelines of an announced draw.
bool PrepareTavroPicaVulkanSequenceDraw(Fast::Renderer3ds::PicaRenderBackend& backend,
                                        const TavroPicaVulkanDrawPlan& plan, std::string* error,
                                        std::uint64_t target_namespace,
                                        const TavroPicaVulkanDrawOverrides* overrides = nullptr);

}  // namespace TavroNativeGame
