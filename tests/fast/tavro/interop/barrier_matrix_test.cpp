// Every access reached from every other on small owned images, each state followed by a real use, under
// the validation layer with synchronization validation: a wrong access, layout or stage in the barrier
// table shows up as a validation message.
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <array>
#include <string>
#include <vector>

#include "fast/tavro/interop/nri_interop_access.h"
#include "interop_gpu_fixture.h"
#include "tavro_test/glsl_compiler.h"

namespace Fast::Tavro {
namespace {

// The edge matches the 8 by 8 local size of the store shader, so one workgroup covers the whole
// image.
constexpr std::uint32_t kSize = 8;

// The fetched texel is written to a buffer so that the image read has a visible result. The vec4
// takes 16 bytes, the size given to result_.
constexpr const char* kSampleGlsl = R"(#version 450
layout(local_size_x = 1) in;
layout(binding = 0) uniform sampler2D image;
layout(binding = 1, std430) buffer Result { vec4 value; } result;
void main() { result.value = texelFetch(image, ivec2(1, 1), 0); }
)";

// The rgba8 qualifier has to agree with the format of the storage view, which is R8G8B8A8_UNORM in
// the colour test.
constexpr const char* kStoreGlsl = R"(#version 450
layout(local_size_x = 8, local_size_y = 8) in;
layout(binding = 0, rgba8) uniform image2D image;
void main() { imageStore(image, ivec2(gl_GlobalInvocationID.xy), vec4(0.25)); }
)";

// One compute pipeline with its descriptor set layout and a set to update per image.
struct ComputeProgram {
    // The pipeline and both layouts are destroyed one by one in TearDown. The set belongs to the
    // descriptor pool and goes with it.
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
};

// Holds what the matrix needs besides the images: one program that samples, one that stores, and
// buffers for the copies. They are made once per test, and only the descriptors are rewritten for
// each new image.
class BarrierMatrixTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize());
        VkDevice device = vulkan->Device();
        // Exactly enough for the two programs: the sampling set takes one combined image sampler
        // and one storage buffer, the storing set one storage image. A further program needs
        // larger counts here and in maxSets.
        const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1},
                                              {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1},
                                              {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1}};
        VkDescriptorPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.maxSets = 2;
        poolInfo.poolSizeCount = 3;
        poolInfo.pPoolSizes = sizes;
        ASSERT_EQ(vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool_), VK_SUCCESS);
        VkSamplerCreateInfo samplerInfo{};
        samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        // texelFetch ignores filtering, but a combined image sampler descriptor still needs a
        // sampler. Nearest also avoids asking the depth format for linear filtering support.
        samplerInfo.magFilter = VK_FILTER_NEAREST;
        samplerInfo.minFilter = VK_FILTER_NEAREST;
        ASSERT_EQ(vkCreateSampler(device, &samplerInfo, nullptr, &sampler_), VK_SUCCESS);
        // The pool must exist by now, because MakeProgram allocates its set from it. The order of
        // the types gives the binding numbers, so it must follow the shader.
        sample_ =
            MakeProgram(kSampleGlsl, {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER});
        store_ = MakeProgram(kStoreGlsl, {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE});
        result_ = vulkan->CreateHostBuffer(16, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        // 8 * 8 * 4 = 256 bytes. RGBA8 colour and the depth aspect of D32_SFLOAT both take four
        // bytes per texel in a copy, so the same buffers serve both tests.
        readback_ = vulkan->CreateHostBuffer(kSize * kSize * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        upload_ = vulkan->CreateHostBuffer(kSize * kSize * 4, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    }

    // Everything made from the device is released before the base class tears down. The descriptor
    // sets need no call of their own, since destroying the pool frees them.
    void TearDown() override {
        VkDevice device = vulkan->Device();
        for (ComputeProgram* program : {&sample_, &store_}) {
            vkDestroyPipeline(device, program->pipeline, nullptr);
            vkDestroyPipelineLayout(device, program->layout, nullptr);
            vkDestroyDescriptorSetLayout(device, program->setLayout, nullptr);
        }
        vkDestroyDescriptorPool(device, pool_, nullptr);
        vkDestroySampler(device, sampler_, nullptr);
        vulkan->DestroyBuffer(result_);
        vulkan->DestroyBuffer(readback_);
        vulkan->DestroyBuffer(upload_);
        InteropGpuTest::TearDown();
    }

    // Builds a compute pipeline and allocates its set, whose contents stay undefined until
    // BindImage writes them. Entry i of types becomes binding i with a single descriptor, visible
    // to the compute stage.
    ComputeProgram MakeProgram(const char* glsl, std::vector<VkDescriptorType> types) {
        VkDevice device = vulkan->Device();
        ComputeProgram program;
        std::vector<VkDescriptorSetLayoutBinding> bindings;
        for (std::uint32_t i = 0; i < types.size(); ++i) {
            bindings.push_back({i, types[i], 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr});
        }
        VkDescriptorSetLayoutCreateInfo setInfo{};
        setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        setInfo.bindingCount = static_cast<std::uint32_t>(bindings.size());
        setInfo.pBindings = bindings.data();
        vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &program.setLayout);
        VkPipelineLayoutCreateInfo layoutInfo{};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layoutInfo.setLayoutCount = 1;
        layoutInfo.pSetLayouts = &program.setLayout;
        vkCreatePipelineLayout(device, &layoutInfo, nullptr, &program.layout);
        const std::vector<std::uint32_t> words = tavro_test::CompileGlsl(glsl, tavro_test::GlslStage::Compute);
        VkShaderModuleCreateInfo moduleInfo{};
        moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        // codeSize counts bytes while the vector counts 32-bit words.
        moduleInfo.codeSize = words.size() * 4;
        moduleInfo.pCode = words.data();
        VkShaderModule module = VK_NULL_HANDLE;
        vkCreateShaderModule(device, &moduleInfo, nullptr, &module);
        VkComputePipelineCreateInfo pipelineInfo{};
        pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
        pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        pipelineInfo.stage.module = module;
        pipelineInfo.stage.pName = "main";
        pipelineInfo.layout = program.layout;
        vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &program.pipeline);
        // The module is needed only while the pipeline is being created, so it can go at once.
        vkDestroyShaderModule(device, module, nullptr);
        VkDescriptorSetAllocateInfo allocateInfo{};
        allocateInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocateInfo.descriptorPool = pool_;
        allocateInfo.descriptorSetCount = 1;
        allocateInfo.pSetLayouts = &program.setLayout;
        vkAllocateDescriptorSets(device, &allocateInfo, &program.set);
        return program;
    }

    // Points both programs at the image (called between submissions only).
    void BindImage(const NriOwnedTexture2D& image, bool storage) {
        std::vector<VkWriteDescriptorSet> writes;
        // The layouts named here are promises about the image at dispatch time:
        // SHADER_READ_ONLY_OPTIMAL for sampling, GENERAL for storing. The barrier before each
        // dispatch has to bring the image into that layout, or the validation layer reports a
        // mismatch.
        const VkDescriptorImageInfo sampled{sampler_, image.sampledView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        const VkDescriptorBufferInfo result{result_.buffer, 0, 16};
        const VkDescriptorImageInfo stored{VK_NULL_HANDLE, image.storageView, VK_IMAGE_LAYOUT_GENERAL};
        // One struct is reused for all writes, since push_back copies it. The copies still point
        // at the local info structs above, which must therefore live until vkUpdateDescriptorSets.
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.descriptorCount = 1;
        write.dstSet = sample_.set;
        write.dstBinding = 0;
        write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        write.pImageInfo = &sampled;
        writes.push_back(write);
        write.dstBinding = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        // The descriptor type decides which pointer is read; the one left from the previous write
        // is cleared to keep each entry unambiguous.
        write.pImageInfo = nullptr;
        write.pBufferInfo = &result;
        writes.push_back(write);
        // Depth images are created without storage usage, so the storing set is left alone for
        // them and must not be dispatched.
        if (storage) {
            write.dstSet = store_.set;
            write.dstBinding = 0;
            write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
            write.pBufferInfo = nullptr;
            write.pImageInfo = &stored;
            writes.push_back(write);
        }
        vkUpdateDescriptorSets(vulkan->Device(), static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    }

    // groups is the count in both x and y. With 1, the storing program runs 64 invocations, one
    // per texel, and the sampling program runs a single one.
    void Dispatch(VkCommandBuffer commandBuffer, const ComputeProgram& program, std::uint32_t groups) {
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, program.pipeline);
        vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, program.layout, 0, 1, &program.set, 0,
                                nullptr);
        vkCmdDispatch(commandBuffer, groups, groups, 1);
    }

    // A real use of the image in the access it was just transitioned to.
    void Use(VkCommandBuffer commandBuffer, const NriOwnedTexture2D& image, ResourceAccess access, bool depth) {
        const VkImageAspectFlags aspect = depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
        // A zero row length and image height mean tightly packed rows, so the copy covers the
        // whole 256-byte buffer.
        const VkBufferImageCopy region{0, 0, 0, {aspect, 0, 0, 1}, {0, 0, 0}, {kSize, kSize, 1}};
        switch (access) {
            case ResourceAccess::ColorAttachment:
            case ResourceAccess::DepthStencilAttachment: {
                VkRenderingAttachmentInfo attachment{};
                attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
                attachment.imageView = depth ? image.depthAttachmentView : image.colorAttachmentView;
                attachment.imageLayout = depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                               : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
                // No draw is recorded. The clear on load and the store at the end are attachment
                // writes by themselves, which is enough to exercise the access.
                attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
                attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
                VkRenderingInfo rendering{};
                rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
                rendering.renderArea = {{0, 0}, {kSize, kSize}};
                rendering.layerCount = 1;
                if (depth) {
                    rendering.pDepthAttachment = &attachment;
                } else {
                    rendering.colorAttachmentCount = 1;
                    rendering.pColorAttachments = &attachment;
                }
                vkCmdBeginRendering(commandBuffer, &rendering);
                vkCmdEndRendering(commandBuffer);
                break;
            }
            case ResourceAccess::ShaderRead:
                Dispatch(commandBuffer, sample_, 1);
                break;
            case ResourceAccess::ComputeStorage:
            // Both storage accesses are exercised by the same compute store, so they differ only
            // in the barrier that leads to them.
            case ResourceAccess::ShaderStorage:
                Dispatch(commandBuffer, store_, 1);
                break;
            case ResourceAccess::CopySource:
                vkCmdCopyImageToBuffer(commandBuffer, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                       readback_.buffer, 1, &region);
                break;
            case ResourceAccess::CopyDestination:
                vkCmdCopyBufferToImage(commandBuffer, upload_.buffer, image.image,
                                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
                break;
            case ResourceAccess::StorageClear: {
                const VkClearColorValue colour{{0.5f, 0.5f, 0.5f, 1.0f}};
                // The colour aspect is fixed here, so this access belongs only in the colour list;
                // vkCmdClearColorImage does not accept a depth format.
                const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
                vkCmdClearColorImage(commandBuffer, image.image, VK_IMAGE_LAYOUT_GENERAL, &colour, 1, &range);
                break;
            }
            // Neither state has a command to record: Undefined promises no contents, and a
            // presentable image is not touched by the command buffer.
            case ResourceAccess::Undefined:
            case ResourceAccess::Present:
                break;
        }
    }

    // Plans the change from the state the tracker holds, records it, and commits it only once
    // recording has succeeded. After a failure the tracker still holds the old state, so it never
    // claims a layout that no barrier produced. The image handle serves as the tracker's key.
    bool Barrier(ResourceStateTracker& tracker, VkImage image, ResourceAccess access) {
        const ResourceTransition transition =
            tracker.PlanTransition(reinterpret_cast<std::uint64_t>(image), ResourceState{access, 0});
        if (!NriInteropAccess::CmdTextureBarrier(*context, 0, image, transition, 0, 0)) return false;
        tracker.Commit(transition);
        return true;
    }

    // For each pair: a fresh image taken to `from` and used, then to `to` and used. Presentation hands
    // an image back only through a queue submission, so after Present the second half is submitted
    // separately, as a frame would be.
    void RunMatrix(const NriOwnedTexture2DDesc& desc, const std::vector<ResourceAccess>& accesses, bool depth) {
        // Pairs are ordered, so A to B and B to A are separate cases. Undefined is taken as a
        // start but skipped as a target.
        for (ResourceAccess from : accesses) {
            for (ResourceAccess to : accesses) {
                // Undefined is a before state only: nothing is ever transitioned into it. Equal states
                // record no barrier (covered with the batches).
                if (to == ResourceAccess::Undefined || to == from) continue;
                // Names the pair by its enum numbers in any failure below, including one raised
                // inside the submitted lambdas.
                SCOPED_TRACE(std::to_string(static_cast<int>(from)) + " -> " + std::to_string(static_cast<int>(to)));
                NriOwnedTexture2D image;
                ASSERT_TRUE(context->CreateOwnedTexture2D(desc, image));
                // Done before recording starts, because the sets must not be updated once a
                // command buffer that uses them has been recorded.
                BindImage(image, !depth);
                // A new tracker for each image keeps the state of the previous pair out, even if
                // the driver hands out the same handle value again.
                ResourceStateTracker tracker;
                const bool split = from == ResourceAccess::Present;
                Submit([&](VkCommandBuffer commandBuffer) {
                    // An ASSERT inside the lambda leaves only the lambda, so the code after Submit
                    // still runs and the image is still destroyed.
                    ASSERT_TRUE(Barrier(tracker, image.image, from));
                    Use(commandBuffer, image, from, depth);
                    if (split) return;
                    ASSERT_TRUE(Barrier(tracker, image.image, to));
                    Use(commandBuffer, image, to, depth);
                });
                if (split) {
                    Submit([&](VkCommandBuffer commandBuffer) {
                        // The tracker lives outside both lambdas, so it still holds Present from
                        // the first submission and plans this barrier from there.
                        ASSERT_TRUE(Barrier(tracker, image.image, to));
                        Use(commandBuffer, image, to, depth);
                    });
                }
                context->DestroyOwnedTexture(image.image);
                // Read after each pair so that a message is tied to the trace of the pair that
                // caused it. The first pair with a message ends the whole matrix.
                const std::vector<std::string> messages = vulkan->ValidationMessages();
                ASSERT_TRUE(messages.empty()) << messages.front();
            }
        }
    }

    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    VkSampler sampler_ = VK_NULL_HANDLE;
    ComputeProgram sample_;
    ComputeProgram store_;
    tavro_test::VulkanTestBuffer result_;
    tavro_test::VulkanTestBuffer readback_;
    tavro_test::VulkanTestBuffer upload_;
};

TEST_F(BarrierMatrixTest, EveryColourAccessFromEveryOther) {
    // The three usage flags match the views that Use and BindImage take from the image: sampled,
    // storage and colour attachment.
    const NriOwnedTexture2DDesc desc{kSize,
                                     kSize,
                                     VK_FORMAT_R8G8B8A8_UNORM,
                                     VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT |
                                         VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                                     1,
                                     1,
                                     1,
                                     false};
    // Nine start states and eight targets, less the eight equal pairs, give 64 transitions.
    // Present is in this list only, so the split submission happens only in this test.
    RunMatrix(desc,
              {ResourceAccess::Undefined, ResourceAccess::ColorAttachment, ResourceAccess::ShaderRead,
               ResourceAccess::ComputeStorage, ResourceAccess::CopySource, ResourceAccess::CopyDestination,
               ResourceAccess::StorageClear, ResourceAccess::ShaderStorage, ResourceAccess::Present},
              false);
}

// A depth image takes the accesses a depth format allows.
TEST_F(BarrierMatrixTest, EveryDepthAccessFromEveryOther) {
    // Without the storage flag there is no storage view to bind, which is why RunMatrix passes
    // !depth to BindImage.
    const NriOwnedTexture2DDesc desc{kSize,
                                     kSize,
                                     VK_FORMAT_D32_SFLOAT,
                                     VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                                     1,
                                     1,
                                     1,
                                     false};
    // Five start states and four targets, less the four equal pairs, give 16 transitions. The
    // storage and colour clear accesses must stay out: their cases in Use rely on the storing set
    // or the colour aspect.
    RunMatrix(desc,
              {ResourceAccess::Undefined, ResourceAccess::DepthStencilAttachment, ResourceAccess::ShaderRead,
               ResourceAccess::CopySource, ResourceAccess::CopyDestination},
              true);
}

}  // namespace
}  // namespace Fast::Tavro
