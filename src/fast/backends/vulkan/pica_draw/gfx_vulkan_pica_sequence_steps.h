#pragma once

#include <array>
#include <cstdint>

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

// The composition sequence's own steps over the backend's state: its consumers and switches, caster capture and the
// pre-UI steps.
struct VulkanPicaSequenceSteps {
    using BufferAllocation = GfxRenderingAPIVulkan::BufferAllocation;
    using FrameResources = GfxRenderingAPIVulkan::FrameResources;
    using GpuTextureCopySourceImport = GfxRenderingAPIVulkan::GpuTextureCopySourceImport;
    using NativePicaDisplayImage = GfxRenderingAPIVulkan::NativePicaDisplayImage;
    using NativePicaGeometryArena = GfxRenderingAPIVulkan::NativePicaGeometryArena;
    using NativePicaGeometryPlacement = GfxRenderingAPIVulkan::NativePicaGeometryPlacement;
    using NativePicaRenderTarget = GfxRenderingAPIVulkan::NativePicaRenderTarget;
    using NativePicaSequenceConsumers = GfxRenderingAPIVulkan::NativePicaSequenceConsumers;
    using NativePicaSequenceSwitches = GfxRenderingAPIVulkan::NativePicaSequenceSwitches;
    using TextureRecord = GfxRenderingAPIVulkan::TextureRecord;

    // How a prepared draw may cast a directional shadow.
    enum class NativePicaSequenceCasterForm : std::uint8_t { Ineligible = 0, Plain = 1, AlphaTested = 2 };
    // The caster form of an opaque world draw; `viewToWorld` receives the inverted view matrix.
    static NativePicaSequenceCasterForm ClassifyPicaSequenceCaster(const Renderer3ds::PicaDrawView& view,
                                                                   std::array<float, 16>& viewToWorld);

    static NativePicaSequenceConsumers PicaSequenceConsumers(const GfxRenderingAPIVulkan& r);
    static NativePicaSequenceSwitches PicaSequenceSwitches(const GfxRenderingAPIVulkan& r);
    // False when the draw is not captured as a caster.
    static bool CaptureNativePicaSequenceCaster(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
                                                NativePicaSequenceCasterForm form,
                                                const std::array<float, 16>& viewToWorld, bool& transient);
    static void RunNativePicaPreUiSteps(GfxRenderingAPIVulkan& r, NativePicaRenderTarget& target,
                                        const Renderer3ds::PicaDrawView& view,
                                        const Renderer3ds::PicaCompositionStageAnchor& anchor);
    static void PruneNativePicaShadowCasterAnchors(GfxRenderingAPIVulkan& r);
};

}  // namespace Fast
