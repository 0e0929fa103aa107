/*
 * Builds the Vulkan image barriers that take guide images from attachment use to shader reads and
 * back. Both public builders run one routine that walks a fixed candidate table, selects guides by
 * the pass's reads and readable_mask, looks them up in the resource table and appends a barrier
 * for each image found. The direction is settled once per call, so source and destination swap as
 * a pair. No command is recorded here: the result carries the barriers, their shared stage masks
 * and the counts.
 */
#include "fast/tavro/effects/display/pica_guide_barriers.h"

#include "fast/nri/corvane_nri/vulkan_image_barriers.h"

namespace Fast::Tavro {
namespace {

using R = EffectResource;

struct GuideCandidate {
    EffectResource resource;
    VkImageAspectFlags aspect;
};

// The table and the barrier array have the same capacity and an entry appends at most one barrier,
// so barrier_count cannot run past the array.
constexpr std::array<GuideCandidate, kPicaGuideBarrierCapacity> kCandidates = {{
    {R::SceneDepth, VK_IMAGE_ASPECT_DEPTH_BIT},
    {R::NormalGuide, VK_IMAGE_ASPECT_COLOR_BIT},
    {R::MaterialGuide, VK_IMAGE_ASPECT_COLOR_BIT},
    {R::RigidMotionGuide, VK_IMAGE_ASPECT_COLOR_BIT},
    {R::AmbientGuide, VK_IMAGE_ASPECT_COLOR_BIT},
    {R::FogGuide, VK_IMAGE_ASPECT_COLOR_BIT},
    {R::GeometryGuide, VK_IMAGE_ASPECT_COLOR_BIT},
    {R::DiffuseAlbedoGuide, VK_IMAGE_ASPECT_COLOR_BIT},
}};

// One mask covers depth tests and colour output, because a single set can mix SceneDepth with
// colour guides.
constexpr VkPipelineStageFlags kAttachmentStages = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                                   VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                                                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
constexpr VkPipelineStageFlags kSamplingStages =
    VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;

// The enum value is the bit position, so it must stay below 64 for the shift to be defined.
std::uint64_t GuideBit(EffectResource resource) { return std::uint64_t{1} << static_cast<unsigned>(resource); }

// A null pass builds the attachment set.
PicaGuideBarrierSet BuildGuideBarriers(const CompiledEffectPass* sampling_pass, const DisplayEffectResourceTable& table,
                                       std::uint64_t readable_mask) {
    const bool sampling = sampling_pass != nullptr;
    PicaGuideBarrierSet set;
    for (const auto& candidate : kCandidates) {
        const bool readable = (readable_mask & GuideBit(candidate.resource)) != 0;
        // If a pass reads SceneDepth and NormalGuide and the mask holds only SceneDepth, sampling
        // picks NormalGuide alone, while the attachment direction picks SceneDepth alone.
        const bool considered = sampling ? sampling_pass->ReadsResource(candidate.resource) && !readable : readable;
        if (!considered) {
            continue;
        }
        ++set.requested_count;
        const auto* binding = table.Find(candidate.resource);
        // An unresolved guide is counted but gets no barrier and no bit in resource_mask, so
        // requested_count equals barrier_count plus unresolved_count.
        if (binding == nullptr || binding->kind != EffectResourceBindingKind::Image) {
            ++set.unresolved_count;
            continue;
        }
        const bool depth = candidate.resource == R::SceneDepth;
        const VkAccessFlags attachment_access =
            depth ? VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT
                  : VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        const VkImageLayout attachment_layout =
            depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;

        const corvane_nri::VulkanImageUse attachment{attachment_layout, attachment_access, kAttachmentStages};
        const corvane_nri::VulkanImageUse read{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                                               kSamplingStages};
        const auto image = reinterpret_cast<VkImage>(static_cast<std::uintptr_t>(binding->image));
        // The range covers mip level 0 and array layer 0 only.
        set.barriers[set.barrier_count++] = corvane_nri::VulkanImageBarrier(
            image, {candidate.aspect, 0, 1, 0, 1}, sampling ? attachment : read, sampling ? read : attachment);
        set.resource_mask |= GuideBit(candidate.resource);
    }
    // VkImageMemoryBarrier has no stage fields, so the stages travel beside the array; they are
    // set even when barrier_count is 0.
    set.src_stage_mask = sampling ? kAttachmentStages : kSamplingStages;
    set.dst_stage_mask = sampling ? kSamplingStages : kAttachmentStages;
    return set;
}

}  // namespace

PicaGuideBarrierSet BuildPicaGuideSamplingBarriers(const CompiledEffectPass& pass,
                                                   const DisplayEffectResourceTable& table,
                                                   std::uint64_t readable_mask) {
    return BuildGuideBarriers(&pass, table, readable_mask);
}

PicaGuideBarrierSet BuildPicaGuideAttachmentBarriers(const DisplayEffectResourceTable& table,
                                                     std::uint64_t readable_mask) {
    return BuildGuideBarriers(nullptr, table, readable_mask);
}

}  // namespace Fast::Tavro
