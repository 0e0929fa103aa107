/*
 * Checks which image views a framebuffer gets, and in what order, for each combination of plain
 * and multisampled. Target fills a record with numbered fake views, Views turns a list of numbers
 * into the expected handles, and the test compares whole vectors, so an extra, absent or swapped
 * attachment fails.
 */
#include "fast/backends/vulkan_pica/native_pica_framebuffer_attachments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace Fast::Renderer3ds {
namespace {

// Turns a number into a handle that is only compared, never passed to Vulkan.
VkImageView View(std::uintptr_t id) { return reinterpret_cast<VkImageView>(id); }

// Single-sample views are 1..9 in record order, their twins 11..19; the diffuse albedo pair is 50, 51.
NativePicaRenderTarget Target() {
    NativePicaRenderTarget target;
    // Both arrays must list the same attachments in the same order, since one index numbers a view
    // and its twin. Depth is last at index 7, which gives it 8 and 18.
    NativePicaImageSlot* singles[] = {&target.color,          &target.normal_guide, &target.material_guide,
                                      &target.rigid_motion_guide, &target.ambient_guide, &target.fog_guide,
                                      &target.outline_geometry_guide, &target.depth};
    NativePicaImageSlot* twins[] = {&target.msaa_color,          &target.msaa_normal_guide,
                                    &target.msaa_material_guide, &target.msaa_rigid_motion_guide,
                                    &target.msaa_ambient_guide,  &target.msaa_fog_guide,
                                    &target.msaa_outline_geometry_guide, &target.msaa_depth};
    for (std::uintptr_t i = 0; i < 8; ++i) {
        singles[i]->view = View(1 + i);
        twins[i]->view = View(11 + i);
    }
    // Views 40, 50 and 51 appear in no expected list, so the test fails if any of these slots
    // becomes an attachment.
    target.shadow_storage.view = View(40);
    target.diffuse_albedo_guide.view = View(50);
    target.msaa_diffuse_albedo_guide.view = View(51);
    return target;
}

std::vector<VkImageView> Views(std::initializer_list<std::uintptr_t> ids) {
    std::vector<VkImageView> views;
    for (std::uintptr_t id : ids) views.push_back(View(id));
    return views;
}

TEST(NativePicaFramebufferAttachments, FollowTheRenderPassOrder) {
    const NativePicaRenderTarget target = Target();
    struct Case {
        const char* name;
        bool plain, multisampled;
        std::vector<VkImageView> expected;
    };
    // Plain keeps just colour and depth. Multisampling puts the twins first and the single-sample
    // views after them, so the plain multisampled case reads 11, 18 for the twins and then 1, 8.
    const Case cases[] = {
        {"one sample with guides", false, false, Views({1, 2, 3, 4, 5, 6, 7, 8})},
        {"one sample plain", true, false, Views({1, 8})},
        {"multisampled with guides", false, true,
         Views({11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 5, 6, 7, 8})},
        {"multisampled plain", true, true, Views({11, 18, 1, 8})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NativePicaFramebufferAttachments(target, c.plain, c.multisampled), c.expected);
    }
}

}  // namespace
}  // namespace Fast::Renderer3ds
