/*
 * Creates and destroys render-target image sets through the texture source bound by Initialize.
 * Create requests the images in a fixed order, stops asking at the first failure, and then
 * destroys whatever it got, so a caller receives either a complete set or only null handles.
 */
#include "fast/backends/vulkan_pica/nri_pica_render_target_owner.h"

#include <string>

#include "fast/backends/vulkan_pica/environment_switch.h"

namespace Fast::Tavro {
namespace {

constexpr const char* kRenderTargetNotInitialized = "NRI PICA render-target ownership is not initialized";

// Gives a reason only when the environment variable disables ownership; both Initialize overloads
// hand the result to Bind.
std::string Refusal() {
    if (Renderer3ds::DisabledByEnvironment("TAVRO_GRAPHICS_NRI_PICA_RENDER_TARGETS")) {
        return "NRI PICA render-target ownership disabled by environment";
    }
    return {};
}

}  // namespace

NriPicaRenderTargetOwner::NriPicaRenderTargetOwner() : NriPicaOwnedTextureBinding(kRenderTargetNotInitialized) {}
NriPicaRenderTargetOwner::~NriPicaRenderTargetOwner() = default;

bool NriPicaRenderTargetOwner::Initialize(NriInteropContext& context) { return Bind(context, Refusal()); }

bool NriPicaRenderTargetOwner::Initialize(NriPicaOwnedTextureSource& source) { return Bind(source, Refusal()); }

bool NriPicaRenderTargetOwner::Create(const NriPicaRenderTargetDesc& desc, NriPicaRenderTargetImages& out) {
    // Cleared before the checks, so a refused call also leaves null handles. Images still held in
    // it are not destroyed; the caller must pass them to Destroy first.
    out = {};
    if (!Available() || desc.width == 0 || desc.height == 0 || desc.depth_format == VK_FORMAT_UNDEFINED) {
        return false;
    }
    const bool guides = desc.guides != 0;
    const bool multisampled = desc.samples != VK_SAMPLE_COUNT_1_BIT;

    bool failed = false;
    const auto create = [&](VkImage& slot, VkFormat format, std::uint32_t usage, std::uint32_t samples) {
        // After one failure the remaining calls do nothing, so the sequence below needs no check
        // between steps.
        if (failed) {
            return;
        }
        NriOwnedTexture2DDesc textureDesc;
        textureDesc.width = desc.width;
        textureDesc.height = desc.height;
        textureDesc.format = static_cast<std::uint32_t>(format);
        textureDesc.usage = usage;
        textureDesc.samples = samples;
        NriOwnedTexture2D texture;
        // A reported success with a null image counts as a failure too.
        if (!source_->CreateOwnedTexture2D(textureDesc, texture) || texture.image == nullptr) {
            failed = true;
            return;
        }
        slot = texture.image;
    };
    // Entry 0 of the table is the colour image, so guide 0 takes entry 1 and guide 5 entry 6.
    const auto guideFormat = [](std::size_t i) { return Renderer3ds::kPicaColorAttachments[i + 1].format; };
    const auto samples = static_cast<std::uint32_t>(desc.samples);

    // The initialization pass wraps this image with the format of kPicaColorAttachments entry 0,
    // so that entry and this constant must agree.
    create(out.color, VK_FORMAT_R8G8B8A8_UNORM, kNriPicaColorUsage, 1);
    for (std::size_t i = 0; guides && i < out.guides.size(); ++i) {
        create(out.guides[i], guideFormat(i), kNriPicaGuideUsage, 1);
    }
    create(out.shadow_storage, VK_FORMAT_R32_UINT, kNriPicaShadowUsage, 1);
    create(out.depth, desc.depth_format, kNriPicaDepthUsage, 1);
    // Added to the single-sample images, not in place of them: with 4 samples and no guides the
    // set has five images.
    if (multisampled) {
        create(out.msaa_color, VK_FORMAT_R8G8B8A8_UNORM, kNriPicaMsaaColorUsage, samples);
        for (std::size_t i = 0; guides && i < out.msaa_guides.size(); ++i) {
            create(out.msaa_guides[i], guideFormat(i), kNriPicaMsaaColorUsage, samples);
        }
        create(out.msaa_depth, desc.depth_format, kNriPicaMsaaDepthUsage, samples);
    }
    // Checks the finished set by the same rule the initialization pass applies to its input.
    if (!failed && ValidateNriPicaRenderTargetImages(out, multisampled ? desc.samples : VK_SAMPLE_COUNT_1_BIT,
                                                     desc.guides)) {
        return true;
    }
    // Must run before the reset, which would lose the handles. Slots not reached are null and are
    // skipped.
    Destroy(out);
    out = {};
    return false;
}

void NriPicaRenderTargetOwner::Destroy(const NriPicaRenderTargetImages& images) {
    // Without a bound source nothing is destroyed, so sets have to be released while the source is
    // still bound.
    if (source_ == nullptr) {
        return;
    }
    // The set is const, so the caller's handles keep their old values and must not be used or
    // destroyed again.
    for (VkImage image : images.Handles()) {
        if (image != VK_NULL_HANDLE) {
            source_->DestroyOwnedTexture(image);
        }
    }
}

}  // namespace Fast::Tavro
