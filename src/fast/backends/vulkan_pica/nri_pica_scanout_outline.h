#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "fast/nri/nri.h"
#include "fast/tavro/effects/display/pica_scanout_program_switches.h"
#include "fast/tavro/effects/display/pica_scanout_shaders.h"
#include "fast/tavro/interop/nri_interop_types.h"

namespace Fast::Tavro {

struct NriPicaScanoutDesc;
struct NriPicaScanoutRecorder;

// One pipeline per specialised program, built when a scanout first asks for its switches.
using NriPicaScanoutVariants = std::array<nri::Pipeline*, PicaScanoutProgramSwitches::kCount>;

// What a pipeline draws: the whole scanout, or one of the two draws of the masked outline. The draw
// outside the mask writes the plain picture and depth 0 wherever the edge is 0 for certain and discards
// the rest, which the whole program then draws under a depth test that fails where depth is 0. The
// depth test runs before the program, so blocks of pixels off every edge skip it.
enum class ScanoutDraw : std::uint8_t { Whole, InsideMask, OutsideMask };

// The specialised fragment text of a draw: outside the mask the plain picture, the program with its
// outline switched off.
std::string ScanoutDrawFragmentShader(ScanoutDraw draw, PicaScanoutOrientation orientation,
                                      PicaScanoutProgramSwitches switches, int radius);

// The mask's depth state of a draw's pipeline; the whole scanout has no depth attachment.
struct ScanoutDrawDepth {
    nri::DepthAttachmentDesc state;
    nri::Format format = nri::Format::UNKNOWN;
};
ScanoutDrawDepth ScanoutDrawDepthOf(ScanoutDraw draw);

// The masked outline's programs for one kind of target: the draw inside the mask, and the draw outside
// it per mask radius.
struct NriPicaOutlinePrograms {
    NriPicaScanoutVariants inside{};
    std::array<NriPicaScanoutVariants, kPicaOutlineMaskMaxRadius> outside{};
};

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

// The outline's packed surface guide and its window guide, at the guides' extent, the programs that
// write them, and the depth of the outline's mask at the target's extent. Unused, the images are freed
// once no frame in flight can read them.
class NriPicaScanoutOutline {
public:
    // What the scanout's set and rendering name for bindings 12 and 13 and the mask's depth.
    struct Views {
        const nri::Descriptor* surface = nullptr;
        const nri::Descriptor* window = nullptr;
        nri::Descriptor* depth = nullptr;
    };

    // Stamps the images this frame uses and frees those no frame in flight reads: several megabytes
    // kept for nothing while the outline, or its mask, is off.
    void Track(const NriPicaScanoutRecorder& recorder, std::uint64_t frame, const NriPicaOutlinePlan& plan);
    // The guides every source's extent has and the mask's depth at the target's, with the programs that
    // write the guides, made when missing. A program that cannot be built leaves its failure in `reason`.
    bool Prepare(const NriPicaScanoutRecorder& recorder, const NriPicaOutlinePlan& plan, std::uint32_t sourceWidth,
                 std::uint32_t sourceHeight, std::uint32_t targetWidth, std::uint32_t targetHeight,
                 std::string& reason);
    // Without its guides the plan names the geometry guide, an image of the same format, for both
    // bindings; false when a view is missing.
    bool ViewsOf(const NriPicaScanoutRecorder& recorder, const NriPicaOutlinePlan& plan,
                 const nri::Descriptor* geometryGuide, Views& views) const;
    // Draws the guides the plan reads with the scanout's set, whose bindings 12 and 13 name the guides,
    // which these programs do not read while they write them; then readies the mask's depth.
    bool Record(const NriPicaScanoutRecorder& recorder, const NriPicaOutlinePlan& plan, const NriPicaScanoutDesc& desc,
                nri::CommandBuffer& commands, nri::DescriptorSet& set);
    // The programs, and with an interop context the images.
    void Destroy(const NriPicaScanoutRecorder& recorder);

private:
    // An image the outline owns and sizes itself.
    struct OwnedImage {
        NriOwnedTexture2D texture;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };

    // A program writing one of the outline's guides into an R32G32B32A32_UINT target.
    static bool BuildGuidePipeline(const NriPicaScanoutRecorder& recorder, const std::string& fragment,
                                   const char* name, nri::Pipeline*& pipeline, std::string& reason);
    static bool EnsureImage(const NriPicaScanoutRecorder& recorder, OwnedImage& image, std::uint32_t width,
                            std::uint32_t height, std::uint32_t format, std::uint32_t usage);
    static void DropImage(const NriPicaScanoutRecorder& recorder, OwnedImage& image);
    static bool TransitionOwned(const NriPicaScanoutRecorder& recorder, const NriPicaScanoutDesc& desc,
                                const OwnedImage& image, ResourceAccess access);
    // Draws one of the outline's guides at its extent with `pipeline`.
    static bool RenderGuide(const NriPicaScanoutRecorder& recorder, const NriPicaScanoutDesc& desc,
                            nri::CommandBuffer& commands, nri::DescriptorSet& set, const OwnedImage& guide,
                            const nri::Pipeline& pipeline);

    nri::Pipeline* surfacePackPipeline_ = nullptr;
    std::array<nri::Pipeline*, kPicaOutlineMaskMaxRadius> windowPipelines_{};
    OwnedImage surfaceGuide_;
    OwnedImage windowGuide_;
    OwnedImage maskDepth_;
    // The frames that last used the surface guide and the mask's images.
    std::uint64_t surfaceLastUseFrame_ = 0;
    std::uint64_t maskLastUseFrame_ = 0;
};

}  // namespace Fast::Tavro
