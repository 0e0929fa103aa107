#pragma once

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fast/backends/vulkan_pica/nri_pica_scanout_recorder.h"
#include "fast/nri/nri.h"
#include "fast/tavro/effects/display/pica_scanout_program_switches.h"
#include "fast/tavro/effects/display/pica_scanout_shaders.h"
#include "fast/tavro/interop/nri_interop_types.h"

namespace Fast::Tavro {

struct NriPicaScanoutDesc;

// How one scanout draws its outline. It reads its guides' surface packed at their extent and, unless
// anti-aliasing composes neighbouring pixels or a diagnostic view replaces the picture, draws only
// within its edge mask.
struct NriPicaOutlinePlan {
    bool packsSurface = false;
    int maskRadius = 0;  // 0: no mask

    bool Masked() const { return maskRadius > 0; }
};
NriPicaOutlinePlan PlanNriPicaOutline(bool solid, PicaScanoutProgramSwitches switches,
                                      const std::array<std::uint8_t, 128>& pushConstants, int diagnosticMode);

// The scanout's outline: its packed surface guide and its window guide, at the guides' extent, the
// programs that write them, the depth of its mask at the target's extent, and the two draws a masked
// scanout makes instead of the whole program. The draw outside the mask writes the plain picture and
// depth 0 wherever the edge is 0 for certain and discards the rest, which the scanout's program then
// draws under a depth test that fails where depth is 0. The depth test runs before the program, so
// blocks of pixels off every edge skip it. Unused, the images are freed once no frame in flight can
// read them.
class NriPicaScanoutOutline {
public:
    // What the scanout's set and rendering name for bindings 12 and 13 and the mask's depth.
    struct Views {
        const nri::Descriptor* surface = nullptr;
        const nri::Descriptor* window = nullptr;
        nri::Descriptor* depth = nullptr;
    };

    // What the outline records with: the scanout's, which holds the outline.
    void Bind(const NriPicaScanoutRecorder& recorder) { recorder_ = &recorder; }

    // Stamps the images this frame uses and frees those no frame in flight reads: several megabytes
    // kept for nothing while the outline, or its mask, is off.
    void Track(std::uint64_t frame, const NriPicaOutlinePlan& plan);
    // The guides every source's extent has and the mask's depth at the target's, with the programs that
    // write the guides, made when missing. A program that cannot be built leaves its failure in `reason`.
    bool Prepare(const NriPicaOutlinePlan& plan, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                 std::uint32_t targetWidth, std::uint32_t targetHeight, std::string& reason);
    // Without its guides the plan names the geometry guide, an image of the same format, for both
    // bindings; false when a view is missing.
    bool ViewsOf(const NriPicaOutlinePlan& plan, const nri::Descriptor* geometryGuide, Views& views) const;
    // Draws the guides the plan reads with the scanout's set, whose bindings 12 and 13 name the guides,
    // which these programs do not read while they write them; then readies the mask's depth.
    bool Record(const NriPicaOutlinePlan& plan, const NriPicaScanoutDesc& desc, nri::CommandBuffer& commands,
                nri::DescriptorSet& set);

    // The pipelines of a masked scanout with these switches and mask radius into the canvas, or the swap
    // chain, in its configured `format`, built when missing; a failure leaves its message in `reason`.
    bool EnsureDraws(bool offscreen, VkFormat format, PicaScanoutProgramSwitches switches, int maskRadius,
                     std::string& reason);
    // What a masked scanout draws, in order: outside the mask, then inside it.
    std::array<const nri::Pipeline*, 2> Draws(bool offscreen, bool overlay, std::size_t variant,
                                              int maskRadius) const;
    // The canvas, or the swap chain, has another format: its draws go, the guides' programs stay.
    void DestroyDraws(bool offscreen);
    // The programs, and the images.
    void Destroy();

private:
    // An image the outline owns and sizes itself.
    struct OwnedImage {
        NriOwnedTexture2D texture;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };

    // A program writing one of the outline's guides into an R32G32B32A32_UINT target.
    bool BuildGuidePipeline(const std::string& fragment, const char* name, nri::Pipeline*& pipeline,
                            std::string& reason) const;
    bool EnsureImage(OwnedImage& image, std::uint32_t width, std::uint32_t height, std::uint32_t format,
                     std::uint32_t usage);
    void DropImage(OwnedImage& image);
    bool TransitionOwned(const NriPicaScanoutDesc& desc, const OwnedImage& image, ResourceAccess access) const;
    // Draws one of the outline's guides at its extent with `pipeline`.
    bool RenderGuide(const NriPicaScanoutDesc& desc, nri::CommandBuffer& commands, nri::DescriptorSet& set,
                     const OwnedImage& guide, const nri::Pipeline& pipeline) const;

    const NriPicaScanoutRecorder* recorder_ = nullptr;
    nri::Pipeline* surfacePackPipeline_ = nullptr;
    std::array<nri::Pipeline*, kPicaOutlineMaskMaxRadius> windowPipelines_{};
    // The scanout's program inside the mask, and the plain picture outside it per mask radius.
    NriPicaScanoutPipelines insideDraws_;
    std::array<NriPicaScanoutPipelines, kPicaOutlineMaskMaxRadius> outsideDraws_{};
    OwnedImage surfaceGuide_;
    OwnedImage windowGuide_;
    OwnedImage maskDepth_;
    // The frames that last used the surface guide and the mask's images.
    std::uint64_t surfaceLastUseFrame_ = 0;
    std::uint64_t maskLastUseFrame_ = 0;
};

}  // namespace Fast::Tavro
