#pragma once

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstdint>
#include <vector>

#include "fast/nri/nri.h"

namespace Fast::Tavro {

class EffectPassBarrierExecution;
class NriInteropContext;
class ResourceStateTracker;

// What the scanout and its outline record with: the interop context, the pipeline layout every scanout
// program shares, and the tracked states and barrier record of the images they draw into. The scanout
// owns them all; this only names them.
struct NriPicaScanoutRecorder {
    NriInteropContext* context = nullptr;
    const nri::CoreInterface* core = nullptr;
    nri::PipelineLayout* layout = nullptr;
    ResourceStateTracker* tracker = nullptr;
    EffectPassBarrierExecution* execution = nullptr;

    // The tracker's key of an image.
    static std::uint64_t Key(VkImage image) { return reinterpret_cast<std::uint64_t>(image); }

    // The vertex program of every scanout pipeline, the full-screen triangle; throws when it cannot be made.
    std::vector<std::uint32_t> VertexProgram() const;
    // A pipeline drawing the full-screen triangle with these programs into one colour attachment, and
    // with a depth format under that depth state.
    bool CreateFullScreenPipeline(const std::vector<std::uint32_t>& vertex, const std::vector<std::uint32_t>& fragment,
                                  const nri::ColorAttachmentDesc& color, nri::Pipeline*& pipeline,
                                  const nri::DepthAttachmentDesc& depth = {},
                                  nri::Format depthFormat = nri::Format::UNKNOWN) const;
    // Binds the program, the set and the push block and draws the full-screen triangle in `viewport`.
    void RecordFullScreenDraw(nri::CommandBuffer& commands, const nri::Pipeline& pipeline, nri::DescriptorSet& set,
                              const std::array<std::uint8_t, 128>& pushConstants, nri::Viewport viewport,
                              const nri::Rect& scissor) const;
};

}  // namespace Fast::Tavro
