// The guide barrier sets on a real device: a colour and a depth guide are rendered, moved to shader
// reads with the sampling set, sampled by a compute shader, moved back with the attachment set and
// rendered again, under the validation layer with synchronization validation.
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "fast/tavro/effects/display/display_effect_plan.h"
#include "fast/tavro/effects/display/pica_guide_barriers.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

// The clears fill the images evenly, so the one texel the shader reads, (1, 1), stands for the
// whole image.
constexpr std::uint32_t kSize = 4;
// Eight bits per channel cannot hold the test's colours exactly: 0.25 x 255 = 63.75 is stored as
// 64 and reads back as about 0.251. That is why colours are compared within 1/255.
constexpr VkFormat kColorFormat = VK_FORMAT_R8G8B8A8_UNORM;
// A 32-bit float holds 0.5 and 0.125 exactly, so depth can be compared without that tolerance.
constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;

// Each round fills two of the four vec4 slots: round 0 writes slots 0 and 1, round 1 writes 2 and
// 3. In std430 a vec4 takes four floats, so the host finds the values at float indices 0, 4, 8 and
// 12.
constexpr const char* kSampleGlsl = R"(#version 450
layout(local_size_x = 1) in;
layout(binding = 0) uniform sampler2D normal_guide;
layout(binding = 1) uniform sampler2D scene_depth;
layout(binding = 2, std430) buffer Result { vec4 values[4]; } result;
layout(push_constant) uniform Push { uint round_index; } push;
void main() {
    result.values[push.round_index * 2u] = texelFetch(normal_guide, ivec2(1, 1), 0);
    result.values[push.round_index * 2u + 1u] = vec4(texelFetch(scene_depth, ivec2(1, 1), 0).r);
}
)";

// Throws rather than asserting, because a fatal assertion in a helper returns from that helper
// alone, while an exception also leaves SetUp before later steps use a missing object. GoogleTest
// then still runs TearDown.
void Check(VkResult result, const char* what) {
    if (result != VK_SUCCESS) {
        throw std::runtime_error(what);
    }
}

// The overloads rely on image and view handles being distinct pointer types, as Vulkan defines
// them on 64-bit platforms. The resource table takes handles as plain 64-bit numbers.
std::uint64_t Handle(VkImage image) { return reinterpret_cast<std::uintptr_t>(image); }
std::uint64_t Handle(VkImageView view) { return reinterpret_cast<std::uintptr_t>(view); }

// Owns the two guide images, the result buffer and the compute program. The context sits behind a
// pointer so that it can be created after the environment is set up, not together with the
// fixture.
class PicaGuideBarriersGpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Synchronization validation, in the setting names of older and newer validation layers.
        setenv("VK_KHRONOS_VALIDATION_VALIDATE_SYNC", "true", 0);
        // The last argument, 0, keeps a value that is already in the environment, so a run can
        // choose its own setting.
        setenv("VK_LAYER_ENABLES", "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT", 0);
        // Has to follow the setenv calls, since the validation layer takes its settings when the
        // instance is created.
        vulkan_ = std::make_unique<tavro_test::VulkanTestContext>();
        // Without the layer there would be no messages to find, and the test would pass without
        // having checked the barriers.
        ASSERT_TRUE(vulkan_->ValidationLayerEnabled());
        // Render uses vkCmdBeginRendering, which is core from Vulkan 1.3.
        ASSERT_GE(vulkan_->ApiVersion(), VK_API_VERSION_1_3);
        device_ = vulkan_->Device();
        color_ = vulkan_->CreateImage(kSize, kSize, kColorFormat,
                                      VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
        CreateDepthImage();
        // Sixteen floats are the 64 bytes of the shader's four vec4 values.
        result_ = vulkan_->CreateHostBuffer(sizeof(float) * 16, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        // Comes last because it writes the colour view, the depth view and the result buffer into
        // the descriptor set.
        CreateProgram();
    }

    void TearDown() override {
        // The device stays null if SetUp stopped before fetching it, and then none of these
        // objects exist. If SetUp failed later, some handles are still null, which the vkDestroy
        // and vkFree calls accept.
        if (device_ != VK_NULL_HANDLE) {
            vkDestroyPipeline(device_, pipeline_, nullptr);
            vkDestroyPipelineLayout(device_, pipeline_layout_, nullptr);
            // Destroying the pool also frees set_, so the set needs no call of its own.
            vkDestroyDescriptorPool(device_, pool_, nullptr);
            vkDestroyDescriptorSetLayout(device_, set_layout_, nullptr);
            vkDestroySampler(device_, sampler_, nullptr);
            // The view goes before its image, and the image before the memory bound to it.
            vkDestroyImageView(device_, depth_.view, nullptr);
            vkDestroyImage(device_, depth_.image, nullptr);
            vkFreeMemory(device_, depth_.memory, nullptr);
            vulkan_->DestroyImage(color_);
            vulkan_->DestroyBuffer(result_);
        }
        if (vulkan_ != nullptr) {
            // Teardown comes before the message check, so that messages raised while the context
            // shuts down count as failures too.
            vulkan_->Teardown();
            vulkan_->ExpectNoValidationMessages();
        }
    }

    // Fills depth_ with an image, its memory and a view, the same members the rest of the fixture
    // reads. The order is fixed: the memory size is known only once the image exists, and memory
    // must be bound before a view is created.
    void CreateDepthImage() {
        VkImageCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = kDepthFormat;
        info.extent = {kSize, kSize, 1};
        info.mipLevels = 1;
        info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        // Both uses are needed, because the image alternates between the attachment layout and the
        // shader read layout.
        info.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        // The image starts without a usable layout; EnterAttachmentLayouts gives it the one Render
        // expects.
        info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        Check(vkCreateImage(device_, &info, nullptr, &depth_.image), "vkCreateImage");
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(device_, depth_.image, &requirements);
        VkMemoryAllocateInfo allocation{};
        allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocation.allocationSize = requirements.size;
        allocation.memoryTypeIndex =
            vulkan_->FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        Check(vkAllocateMemory(device_, &allocation, nullptr, &depth_.memory), "vkAllocateMemory");
        Check(vkBindImageMemory(device_, depth_.image, depth_.memory, 0), "vkBindImageMemory");
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = depth_.image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = kDepthFormat;
        // The format has no stencil part, and a depth view that is sampled must name a single
        // aspect.
        view.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
        Check(vkCreateImageView(device_, &view, nullptr, &depth_.view), "vkCreateImageView");
    }

    // Builds everything Sample binds, ending with a descriptor set that is written once and serves
    // both rounds, since the views and the buffer stay the same. Binding numbers, descriptor types
    // and the push constant size must stay in step with kSampleGlsl.
    void CreateProgram() {
        VkSamplerCreateInfo sampler{};
        sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        sampler.magFilter = VK_FILTER_NEAREST;
        sampler.minFilter = VK_FILTER_NEAREST;
        Check(vkCreateSampler(device_, &sampler, nullptr, &sampler_), "vkCreateSampler");

        const VkDescriptorSetLayoutBinding bindings[] = {
            {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
            {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
            {2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
        };
        VkDescriptorSetLayoutCreateInfo set_layout{};
        set_layout.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        set_layout.bindingCount = 3;
        set_layout.pBindings = bindings;
        Check(vkCreateDescriptorSetLayout(device_, &set_layout, nullptr, &set_layout_), "set layout");

        // Four bytes, matching the shader's single uint round_index.
        const VkPushConstantRange push{VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(std::uint32_t)};
        VkPipelineLayoutCreateInfo layout{};
        layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layout.setLayoutCount = 1;
        layout.pSetLayouts = &set_layout_;
        layout.pushConstantRangeCount = 1;
        layout.pPushConstantRanges = &push;
        Check(vkCreatePipelineLayout(device_, &layout, nullptr, &pipeline_layout_), "pipeline layout");

        const auto spirv = tavro_test::CompileGlsl(kSampleGlsl, tavro_test::GlslStage::Compute, "guide_sample");
        VkShaderModuleCreateInfo module_info{};
        module_info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        // The code size is in bytes, while the SPIR-V vector counts 32-bit words.
        module_info.codeSize = spirv.size() * sizeof(std::uint32_t);
        module_info.pCode = spirv.data();
        VkShaderModule module = VK_NULL_HANDLE;
        Check(vkCreateShaderModule(device_, &module_info, nullptr, &module), "shader module");
        VkComputePipelineCreateInfo pipeline{};
        pipeline.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
        pipeline.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        pipeline.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        pipeline.stage.module = module;
        pipeline.stage.pName = "main";
        pipeline.layout = pipeline_layout_;
        const VkResult created = vkCreateComputePipelines(device_, VK_NULL_HANDLE, 1, &pipeline, nullptr, &pipeline_);
        // The module is no longer needed once creation returns. Destroying it before the result is
        // checked means a failure that throws does not leak it.
        vkDestroyShaderModule(device_, module, nullptr);
        Check(created, "compute pipeline");

        // Sized for exactly one set: two combined image samplers and one storage buffer.
        const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2},
                                              {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1}};
        VkDescriptorPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        pool.maxSets = 1;
        pool.poolSizeCount = 2;
        pool.pPoolSizes = sizes;
        Check(vkCreateDescriptorPool(device_, &pool, nullptr, &pool_), "descriptor pool");
        VkDescriptorSetAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocate.descriptorPool = pool_;
        allocate.descriptorSetCount = 1;
        allocate.pSetLayouts = &set_layout_;
        Check(vkAllocateDescriptorSets(device_, &allocate, &set_), "descriptor set");

        // The layout named here must be the one the images are in when the dispatch runs, which is
        // the target layout of the sampling barriers, for depth as well as colour.
        const VkDescriptorImageInfo color{sampler_, color_.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        const VkDescriptorImageInfo depth{sampler_, depth_.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        const VkDescriptorBufferInfo buffer{result_.buffer, 0, VK_WHOLE_SIZE};
        VkWriteDescriptorSet writes[3]{};
        // The shared fields are set in the loop, with the array index doubling as the binding
        // number; type and data pointer differ and follow below.
        for (std::uint32_t i = 0; i < 3; ++i) {
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[i].dstSet = set_;
            writes[i].dstBinding = i;
            writes[i].descriptorCount = 1;
        }
        writes[0].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[0].pImageInfo = &color;
        writes[1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[1].pImageInfo = &depth;
        writes[2].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        writes[2].pBufferInfo = &buffer;
        vkUpdateDescriptorSets(device_, 3, writes, 0, nullptr);
    }

    // Writes both guides as attachments (cleared by the render's load operation), as the guest's
    // lighting draws do.
    void Render(VkCommandBuffer cb, float color, float depth) {
        VkRenderingAttachmentInfo color_attachment{};
        color_attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        color_attachment.imageView = color_.view;
        color_attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // The clear is the write under test: no draw is recorded, and storing the result keeps it
        // for the shader to read.
        color_attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        color_attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        color_attachment.clearValue.color = {{color, color, color, 1.0f}};
        // The copy takes over the structure type and the load and store operations. The view,
        // layout and clear value are replaced; the clear value is a union, so its depth member
        // overwrites the colour.
        VkRenderingAttachmentInfo depth_attachment = color_attachment;
        depth_attachment.imageView = depth_.view;
        // The depth image must already be in this layout, put there by EnterAttachmentLayouts in
        // round 0 and by the attachment barriers in round 1.
        depth_attachment.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        depth_attachment.clearValue.depthStencil = {depth, 0};
        VkRenderingInfo rendering{};
        rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
        rendering.renderArea = {{0, 0}, {kSize, kSize}};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachments = &color_attachment;
        rendering.pDepthAttachment = &depth_attachment;
        vkCmdBeginRendering(cb, &rendering);
        vkCmdEndRendering(cb);
    }

    void Sample(VkCommandBuffer cb, std::uint32_t round_index) {
        vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_);
        vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_layout_, 0, 1, &set_, 0, nullptr);
        // The round index picks the output slots, so the second round leaves the first round's
        // results in place for the host to read.
        vkCmdPushConstants(cb, pipeline_layout_, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(round_index), &round_index);
        // With a local size of 1 this is a single shader invocation.
        vkCmdDispatch(cb, 1, 1, 1);
    }

    // Records a set only when it is complete. A failed assertion returns from here without
    // recording the barrier and marks the test as failed, but the caller carries on. Stage masks
    // come from the set itself, so wrong stages also show up in validation.
    static void Record(VkCommandBuffer cb, const PicaGuideBarrierSet& set) {
        ASSERT_EQ(set.unresolved_count, 0u);
        ASSERT_EQ(set.barrier_count, set.requested_count);
        vkCmdPipelineBarrier(cb, set.src_stage_mask, set.dst_stage_mask, 0, 0, nullptr, 0, nullptr, set.barrier_count,
                             set.barriers.data());
    }

    // From nothing to the attachment layouts the guest's drawing expects at the start of a frame.
    void EnterAttachmentLayouts(VkCommandBuffer cb) {
        VkImageMemoryBarrier barriers[2]{};
        for (auto& barrier : barriers) {
            barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            // An undefined old layout lets the driver discard the contents, which costs nothing
            // here because Render clears both images. The source access mask stays 0, as there is
            // no earlier write to make available.
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        }
        barriers[0].image = color_.image;
        barriers[0].newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        barriers[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        barriers[0].subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        barriers[1].image = depth_.image;
        barriers[1].newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        barriers[1].dstAccessMask =
            VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        barriers[1].subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
        // The source stage waits for nothing; the destination covers both depth test stages and
        // colour output, where the first Render touches the images.
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                             VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                                 VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                             0, 0, nullptr, 0, nullptr, 2, barriers);
    }

    std::unique_ptr<tavro_test::VulkanTestContext> vulkan_;
    // Taken from vulkan_ and not owned here; it also tells TearDown whether SetUp got as far as
    // creating objects.
    VkDevice device_ = VK_NULL_HANDLE;
    tavro_test::VulkanTestImage color_;
    tavro_test::VulkanTestImage depth_;
    tavro_test::VulkanTestBuffer result_;
    VkSampler sampler_ = VK_NULL_HANDLE;
    VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    VkDescriptorSet set_ = VK_NULL_HANDLE;
};

TEST_F(PicaGuideBarriersGpuTest, GuidesRoundTripBetweenAttachmentAndSamplingWithoutValidationMessages) {
    // Ambient occlusion samples the depth and the normal guide.
    DisplayEffectPlanInput input;
    input.scene_image = 1;
    input.camera_present = 1;
    input.ambient_occlusion_mode = AmbientOcclusionMode::GTAO;
    const DisplayEffectPlan plan = BuildDisplayEffectPlan(input);
    ASSERT_EQ(plan.graph.error, "");
    const CompiledEffectPass* sampler = plan.FindPass(DisplayEffectPass::AmbientOcclusion);
    // The pass is dereferenced below, so a plan without ambient occlusion has to stop the test
    // here.
    ASSERT_NE(sampler, nullptr);

    // The barrier builders find their images through this table, so the handles must be those of
    // the images rendered below.
    DisplayEffectResourceTable table;
    ASSERT_TRUE(table.BindImage(EffectResource::NormalGuide, Handle(color_.image), Handle(color_.view), kSize, kSize,
                                kColorFormat, 1, SceneColorEncoding{}));
    ASSERT_TRUE(table.BindImage(EffectResource::SceneDepth, Handle(depth_.image), Handle(depth_.view), kSize, kSize,
                                kDepthFormat, 1, SceneColorEncoding{}));

    // Both rounds go into one command buffer, so the recorded barriers are what orders rendering
    // against sampling.
    vulkan_->Submit([&](VkCommandBuffer cb) {
        EnterAttachmentLayouts(cb);
        for (std::uint32_t round_index = 0; round_index < 2; ++round_index) {
            // The values differ between rounds, so a second sample that still saw the first
            // round's contents would fail the checks below.
            Render(cb, round_index == 0 ? 0.25f : 0.75f, round_index == 0 ? 0.5f : 0.125f);
            // The mask of guides already moved is 0 in each round, because the end of the previous
            // round moved them back to attachments.
            const auto sampling = BuildPicaGuideSamplingBarriers(*sampler, table, 0);
            ASSERT_EQ(sampling.barrier_count, 2u);
            Record(cb, sampling);
            Sample(cb, round_index);
            // Passing on the sampling set's mask moves back exactly the guides that set moved,
            // which leaves them ready for the next Render.
            Record(cb, BuildPicaGuideAttachmentBarriers(table, sampling.resource_mask));
        }
        // Makes the shader's buffer writes visible to the host, which reads them through mapped
        // memory.
        VkMemoryBarrier to_host{};
        to_host.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        to_host.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
        to_host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &to_host, 0,
                             nullptr, 0, nullptr);
    });

    // Reading straight after Submit relies on it having waited for the device to finish.
    const auto* values = static_cast<const float*>(result_.mapped);
    EXPECT_NEAR(values[0], 0.25f, 1.0f / 255);  // round 0: normal guide, then depth
    EXPECT_FLOAT_EQ(values[4], 0.5f);
    EXPECT_NEAR(values[8], 0.75f, 1.0f / 255);  // round 1, rendered after the move back
    EXPECT_FLOAT_EQ(values[12], 0.125f);

    // A guide the pass samples that is bound as a semantic value cannot be moved: the frame raises
    // the guide-barrier error instead of recording a partial set.
    const int not_an_image = 0;
    ASSERT_TRUE(table.BindSemanticObject(EffectResource::NormalGuide, &not_an_image, sizeof(not_an_image), 2));
    const auto unresolved = BuildPicaGuideSamplingBarriers(*sampler, table, 0);
    // Both guides are still requested; depth resolves, while the normal guide now has no image
    // behind it.
    EXPECT_EQ(unresolved.requested_count, 2u);
    EXPECT_EQ(unresolved.unresolved_count, 1u);
    EXPECT_NE(unresolved.barrier_count, unresolved.requested_count);
}

}  // namespace
}  // namespace Fast::Tavro
