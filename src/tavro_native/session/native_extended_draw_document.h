#pragma once

// The extended-diagnostics document of one planned draw, built by the PICA drain after the draw's
// trace event, whether the draw is suppressed or not.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {
struct TavroPicaDrawSubmission;
struct TavroPicaVulkanDrawPlan;
}  // namespace TavroNativeGame

namespace TavroA32Window {

struct NativeDrawDocumentFlags {
    std::uint32_t refreshCount = 0;  // refreshes completed before this one
    bool backdropSuppressed = false;
    bool frontendBackgroundTexture = false;
    bool frontendTargetInitialization = false;
};

nlohmann::json BuildNativeDrawDocument(const TavroNativeGame::TavroPicaDrawSubmission& draw,
                                       const TavroNativeGame::TavroPicaVulkanDrawPlan& plan,
                                       const NativeDrawDocumentFlags& flags);

}  // namespace TavroA32Window
