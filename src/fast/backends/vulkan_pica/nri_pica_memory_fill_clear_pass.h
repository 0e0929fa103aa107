#pragma once

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "fast/backends/vulkan_pica/pica_canvas_surround.h"

namespace Fast::Tavro {

class NriInteropContext;

struct NriPicaShadowClearDesc {
    std::uint32_t frame_slot = 0;
    VkImage shadow_storage = VK_NULL_HANDLE;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t value = 0;
};

struct NriPicaAttachmentClearDesc {
    std::uint32_t frame_slot = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<float, 4> color{};
    float depth = 0.0f;
    std::uint8_t stencil = 0;
    bool clear_color = false;
    bool clear_depth = false;
    bool clear_stencil = false;
    bool scope_owned_by_nri = false;
    std::uint8_t pass_requirements = 0;
};

struct NriPicaColorRectsClearDesc {
    std::uint32_t frame_slot = 0;
    std::array<float, 4> color{};
    std::array<Renderer3ds::PicaCanvasRect, 4> rects{};
    std::uint32_t rect_count = 0;
    bool scope_owned_by_nri = false;
};

// The clears of memory fills and picture bars on the frame's NRI command buffer: the shadow storage by a
// storage clear between two barriers, attachments by clears of the open NRI rendering scope. A call that
// cannot record refuses (false) and records nothing, so that the caller clears with Vulkan commands
// instead. Never throws; used on the recording thread only.
class NriPicaMemoryFillClearPass {
public:
    NriPicaMemoryFillClearPass();
    ~NriPicaMemoryFillClearPass();
    NriPicaMemoryFillClearPass(const NriPicaMemoryFillClearPass&) = delete;
    NriPicaMemoryFillClearPass& operator=(const NriPicaMemoryFillClearPass&) = delete;

    bool Initialize(NriInteropContext& context);
    void Shutdown();
    bool Available() const;
    // The image must be in its fragment-shader storage state; it is left there.
    bool ClearShadow(const NriPicaShadowClearDesc& desc);
    bool ClearAttachments(const NriPicaAttachmentClearDesc& desc);
    bool ClearColorRects(const NriPicaColorRectsClearDesc& desc);
    std::uint32_t LastShadowBarrierCount() const;
    const std::string& UnavailableReason() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
