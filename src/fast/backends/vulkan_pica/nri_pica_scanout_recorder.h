#pragma once

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fast/nri/nri.h"
#include "fast/tavro/effects/display/pica_scanout_program_switches.h"
#include "fast/tavro/effects/display/pica_scanout_shaders.h"

namespace Fast::Tavro {

class EffectPassBarrierExecution;
class NriInteropContext;
class ResourceStateTracker;

// One pipeline per specialised program, built when a scanout first asks for its switches.
using NriPicaScanoutVariants = std::array<nri::Pipeline*, PicaScanoutProgramSwitches::kCount>;

// A scanout program's pipelines for each kind of target: the swap-chain image drawn over (base) or blended
// over its contents (overlay), both in the swap chain's format and built together, and the offscreen canvas.
struct NriPicaScanoutPipelines {
    NriPicaScanoutVariants base{};
    NriPicaScanoutVariants overlay{};
    NriPicaScanoutVariants offscreen{};

    const NriPicaScanoutVariants& Of(bool offscreenTarget, bool overlayTarget) const {
        return offscreenTarget ? offscreen : overlayTarget ? overlay : base;
    }
    // Every pipeline that building the variant for the canvas, or for the swap chain, makes.
    bool Ready(bool offscreenTarget, std::size_t variant) const {
        return offscreenTarget ? offscreen[variant] != nullptr
                               : base[variant] != nullptr && overlay[variant] != nullptr;
    }
};

// The canvas is drawn upright, as the guest's surfaces lie; the swap chain as the display shows them.
inline PicaScanoutOrientation NriPicaScanoutOrientationOf(bool offscreen) {
    return offscreen ? PicaScanoutOrientation::GuestSurface : PicaScanoutOrientation::Display;
}

// The scanout's fragment program for the canvas or the swap chain, specialised for `switches`, reading
// the outline's surface from its packed guide.
std::string NriPicaScanoutFragmentShader(bool offscreen, PicaScanoutProgramSwitches switches);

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
    // The variant's pipelines of one scanout program for the canvas, or for the swap chain, in `format`,
    // replacing what they held; with a depth format under that depth state. A failure leaves its message
    // in `reason`.
    bool BuildProgram(NriPicaScanoutPipelines& pipelines, bool offscreen, VkFormat format, std::size_t variant,
                      const std::string& fragmentText, std::string& reason, const nri::DepthAttachmentDesc& depth = {},
                      nri::Format depthFormat = nri::Format::UNKNOWN) const;
    // Every variant's pipelines for the canvas, or for the swap chain.
    void DestroyPrograms(NriPicaScanoutPipelines& pipelines, bool offscreen) const;
    // Binds the program, the set and the push block and draws the full-screen triangle in `viewport`.
    void RecordFullScreenDraw(nri::CommandBuffer& commands, const nri::Pipeline& pipeline, nri::DescriptorSet& set,
                              const std::array<std::uint8_t, 128>& pushConstants, nri::Viewport viewport,
                              const nri::Rect& scissor) const;
};

}  // namespace Fast::Tavro
