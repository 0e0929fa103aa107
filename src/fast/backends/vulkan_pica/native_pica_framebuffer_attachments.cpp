/*
 * Lists the image views of one render target in attachment order. One lambda emits a whole set and
 * runs once or twice, so the multisampled and single-sample halves always have the same order and
 * length.
 */
#include "fast/backends/vulkan_pica/native_pica_framebuffer_attachments.h"

namespace Fast::Renderer3ds {

std::vector<VkImageView> NativePicaFramebufferAttachments(const NativePicaRenderTarget& target, bool plain,
                                                          bool multisampled) {
    const auto set = [&](bool msaa, std::vector<VkImageView>& out) {
        const auto view = [&](const NativePicaImageSlot& single, const NativePicaImageSlot& twin) {
            out.push_back(msaa ? twin.view : single.view);
        };
        view(target.color, target.msaa_color);
        if (!plain) {
            view(target.normal_guide, target.msaa_normal_guide);
            view(target.material_guide, target.msaa_material_guide);
            view(target.rigid_motion_guide, target.msaa_rigid_motion_guide);
            view(target.ambient_guide, target.msaa_ambient_guide);
            view(target.fog_guide, target.msaa_fog_guide);
            view(target.outline_geometry_guide, target.msaa_outline_geometry_guide);
        }
        view(target.depth, target.msaa_depth);
    };
    std::vector<VkImageView> attachments;
    attachments.reserve(16);
    // With n views per set, 8 or 2 when plain, view i and view i + n are the same attachment, so a
    // full multisampled list fills the 16 reserved places.
    if (multisampled) set(true, attachments);
    set(false, attachments);
    return attachments;
}

}  // namespace Fast::Renderer3ds
