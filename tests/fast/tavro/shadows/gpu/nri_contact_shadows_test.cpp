// Contact shadows through the directional map execution on lavapipe: the camera sees no caster, so
// every ray finds nothing drawn and the whole mask is lit; the history carries the mask only in its own
// frame; a length above 2 uses the long program.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shadow_execute_gpu_fixture.h"

namespace {

using namespace shadow_execute_test;

class ContactShadowExecuteGpuTest : public ShadowExecuteGpuTest {
protected:
    void SetUp() override {
        ShadowExecuteGpuTest::SetUp();
        // A perspective projection (near 1, far 100) in c0..c3, so that the draws' camera has one.
        auto* registers = reinterpret_cast<float*>(static_cast<std::uint8_t*>(uniforms.mapped) + 80);
        for (std::uint32_t i = 0; i < 16; ++i) registers[i] = 0.0f;
        registers[0] = 1.0f;
        registers[5] = 1.0f;
        registers[10] = -101.0f / 99.0f;
        registers[11] = -200.0f / 99.0f;
        registers[14] = -1.0f;
        barriers.outputs[barriers.output_count++] = {EffectResource::ContactShadows, ResourceAccess::ComputeStorage,
                                                     ResourceAccess::ShaderRead, true, ResourceAccess::Undefined};
        barriers.managed_output_count = barriers.output_count;
    }

    NriDirectionalShadowExecuteDesc ContactDesc(std::uint64_t frameId, std::uint8_t length) {
        NriDirectionalShadowExecuteDesc desc = Execute(frameId);
        desc.settings.ContactShadows.Enabled = true;
        desc.settings.ContactShadows.Length = length;
        desc.sceneDepthWidth = 129;
        desc.sceneDepthHeight = 64;
        return desc;
    }

    // The R8 mask the pass left in its shader-read state.
    std::vector<std::uint8_t> ReadMask(VkImage image, std::uint32_t width, std::uint32_t height) {
        tavro_test::VulkanTestBuffer staging =
            vulkan->CreateHostBuffer(VkDeviceSize{width} * height, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        VkCommandBuffer commands = vulkan->BeginOneTimeCommands();
        const auto barrier = [&](VkImageLayout from, VkImageLayout to, VkAccessFlags src, VkAccessFlags dst) {
            VkImageMemoryBarrier b{};
            b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            b.srcAccessMask = src;
            b.dstAccessMask = dst;
            b.oldLayout = from;
            b.newLayout = to;
            b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.image = image;
            b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0,
                                 0, nullptr, 0, nullptr, 1, &b);
        };
        barrier(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_READ_BIT);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {width, height, 1};
        vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.buffer, 1, &region);
        barrier(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT);
        vulkan->EndOneTimeCommands(commands);
        std::vector<std::uint8_t> texels(std::size_t{width} * height);
        std::memcpy(texels.data(), staging.mapped, texels.size());
        vulkan->DestroyBuffer(staging);
        return texels;
    }
};

TEST_F(ContactShadowExecuteGpuTest, AMaskWhereNothingWasDrawnIsLitAndKeptOnlyForItsFrame) {
    NriDirectionalShadowExecuteDesc desc = ContactDesc(1, 7);
    ASSERT_TRUE(RunDraws(desc, {Draw(1)}));
    const Impl::TargetHistory& history = Inner().histories.at({kNamespace, kTarget});
    ASSERT_TRUE(history.state.contactValid);
    EXPECT_EQ(history.contactWidth, 65u) << "half of 129, rounded up";
    EXPECT_EQ(history.contactHeight, 32u);
    EXPECT_NE(Inner().contactPipelines[2], nullptr) << "length 7 is long";
    EXPECT_EQ(Inner().contactPipelines[0], nullptr);
    EXPECT_EQ(Inner().contactPipelines[1], nullptr);

    const std::vector<std::uint8_t> mask = ReadMask(history.contactMask.image, 65, 32);
    for (std::size_t i = 0; i < mask.size(); ++i) ASSERT_EQ(mask[i], 255u) << "texel " << i % 65 << ", " << i / 65;

    const NriDirectionalShadowHistorySnapshot same = pass->FindLatestHistory(kNamespace, kTarget, 1);
    EXPECT_TRUE(same.state.contactValid);
    EXPECT_EQ(same.contactMaskImage, history.contactMask.image);
    EXPECT_EQ(same.contactMaskWidth, 65u);
    const NriDirectionalShadowHistorySnapshot later = pass->FindLatestHistory(kNamespace, kTarget, 2);
    EXPECT_FALSE(later.state.contactValid);
    EXPECT_EQ(later.contactMaskImage, nullptr);

    // Without a scene depth there are no contact shadows, and the map is still published.
    desc = ContactDesc(2, 1);
    desc.sceneDepthWidth = 0;
    ASSERT_TRUE(RunDraws(desc, {Draw(1)}));
    EXPECT_FALSE(Inner().histories.at({kNamespace, kTarget}).state.contactValid);
    vulkan->ExpectNoValidationMessages();
}

// A box standing on a floor in front of the camera, lit from above, one side and behind the camera (the
// rays converge): the floor at the box's base on the far side from the light is darker than the floor
// on the light's side; the other side's light moves the shadow with it.
TEST_F(ContactShadowExecuteGpuTest, TheFloorAtARaisedBoxsBaseAwayFromTheLightIsShadowed) {
    std::vector<Triangle> box = shadow_scene_kit::Box(0.0f, -10.0f, 1.5f, 3.0f);
    for (Triangle& triangle : box) {
        for (auto& p : triangle) p[1] -= 2.0f;
    }
    const std::vector<Triangle> floor = Square(0.0f, -15.0f, 12.0f, -2.0f);
    // World (x, -2, -10) is at row 51 and column (x / 10 * 0.5 + 0.5) * 128 of the 128 x 128 mask.
    const auto mask = [&](std::uint64_t frameId, float side) {
        NriDirectionalShadowExecuteDesc desc = ContactDesc(frameId, 1);
        desc.sceneDepthWidth = desc.sceneDepthHeight = 256;
        desc.settings.ContactShadows.Blur = 0.0f;
        desc.keyLight.directionTowardSource = {0.6f * side, 0.6f, 0.53f};
        EXPECT_TRUE(RunDraws(desc, {MeshDraw(1, 0, floor, 0xF1), MeshDraw(2, 6, box, 0xB0)}));
        const Impl::TargetHistory& history = Inner().histories.at({kNamespace, kTarget});
        EXPECT_TRUE(history.state.contactValid);
        EXPECT_LT(history.state.contactProjection[11], 0.0f) << "the draw's perspective";
        return ReadMask(history.contactMask.image, 128, 128);
    };
    const auto at = [](const std::vector<std::uint8_t>& texels, float x) {
        const int column = static_cast<int>((x / 10.0f * 0.5f + 0.5f) * 128.0f);
        return texels[std::size_t{51} * 128 + static_cast<std::size_t>(column)];
    };
    const std::vector<std::uint8_t> right = mask(1, 1.0f);
    EXPECT_LT(at(right, -2.2f), 250u) << "at the base, away from the light";
    EXPECT_EQ(at(right, 2.2f), 255u) << "at the base, on the light's side";
    EXPECT_EQ(at(right, -4.0f), 255u) << "away from the box";
    EXPECT_EQ(right[std::size_t{120} * 128 + 64], 255u) << "nothing drawn";

    const std::vector<std::uint8_t> left = mask(2, -1.0f);
    EXPECT_LT(at(left, 2.2f), 250u) << "at the base, away from the light";
    EXPECT_EQ(at(left, -2.2f), 255u) << "at the base, on the light's side";
    vulkan->ExpectNoValidationMessages();
}

// Both the shadow pages and the camera depth bind each caster's stream with its binding's size: a floor
// from vertex 0 and a box after it in one geometry buffer.
TEST_F(ContactShadowExecuteGpuTest, CasterStreamsAreBoundWithTheSizeOfTheirBinding) {
    const std::vector<Triangle> floor = Square(0.0f, -15.0f, 12.0f, -2.0f);
    NriDirectionalShadowExecuteDesc desc = ContactDesc(1, 1);
    desc.sceneDepthWidth = desc.sceneDepthHeight = 256;
    desc.keyLight.directionTowardSource = {0.6f, 0.6f, 0.53f};
    const std::vector<PicaSceneDrawRecordDesc> draws{
        MeshDraw(1, 0, floor, 0xF1), MeshDraw(2, 6, shadow_scene_kit::Box(0.0f, -10.0f, 1.5f, 3.0f), 0xB0)};
    const PicaSceneVertexBufferBinding floorBinding = meshBindings[0]->front();
    const PicaSceneVertexBufferBinding boxBinding = meshBindings[1]->front();
    ASSERT_EQ(floorBinding.size, 6u * 64u);
    VertexBindRecorder recorder(Inner());
    ASSERT_TRUE(RunDraws(desc, draws));
    ASSERT_TRUE(Inner().histories.at({kNamespace, kTarget}).state.contactValid);
    std::size_t floorBinds = 0;
    std::size_t boxBinds = 0;
    for (const VertexBindRecorder::Bind& bind : recorder.binds) {
        EXPECT_EQ(bind.slot, 0u);
        EXPECT_EQ(bind.stride, 64u);
        const bool isFloor = bind.offset == floorBinding.offset;
        ASSERT_TRUE(isFloor || bind.offset == boxBinding.offset) << bind.offset;
        EXPECT_EQ(bind.size, isFloor ? floorBinding.size : boxBinding.size) << "at offset " << bind.offset;
        ++(isFloor ? floorBinds : boxBinds);
    }
    EXPECT_GE(floorBinds, 2u) << "pages and camera depth";
    EXPECT_GE(boxBinds, 2u) << "pages and camera depth";
    vulkan->ExpectNoValidationMessages();
}

}  // namespace
