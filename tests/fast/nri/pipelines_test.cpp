/*
 * Runs compute pipelines through the layer's function table, from SPIR-V compiled on the spot to
 * recorded dispatches. One test feeds it bad pipeline descriptions and root constants and keeps a
 * running count of the errors; the other lets the GPU count its own groups in a buffer that the
 * host reads back. In both, the command buffer belongs to the context and the layer only wraps it,
 * so the wrapper is destroyed before the context ends the recording. Both finish by requiring
 * liveObjects to be zero, which catches anything a refused request left behind as well as a missed
 * destroy.
 */
#include "fast/nri/commands.h"
#include "fast/nri/device.h"
#include "fast/nri/nri.h"
#include "nri_test_device.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/vulkan_test_context.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using nri_test::NriTestDevice;

// Does no work; it exists for its push block, whose single uint takes four bytes and so matches
// the root constant range of the layout used with it.
constexpr const char* kFill = R"(#version 450
layout(local_size_x = 1) in;
layout(push_constant) uniform Push { uint value; } push;
void main() {}
)";

// Each group adds one to its slot of the count and records how many groups the dispatch had.
constexpr const char* kCountGroups = R"(#version 450
layout(local_size_x = 1) in;
layout(set = 0, binding = 0, std430) buffer Counts { uint groups; uint hits[]; } counts;
void main() {
    counts.groups = gl_NumWorkGroups.x * gl_NumWorkGroups.y * gl_NumWorkGroups.z;
    atomicAdd(counts.hits[gl_WorkGroupID.z * 12u + gl_WorkGroupID.y * 4u + gl_WorkGroupID.x], 1u);
}
)";

// The error counts are cumulative, so a call added in the middle shifts the expected numbers after
// it.
TEST(NriPipelines, RefusedRequestsReportAndLeaveNothingBehind) {
  tavro_test::VulkanTestContext context;
  {
    NriTestDevice kit(context, {}, {});
    ASSERT_TRUE(kit.interfaces_ok);
    const nri::CoreInterface& core = kit.core;
    // Four bytes for the compute stage: the pushes below are accepted or refused against this
    // size.
    const nri::RootConstantDesc constants{0, 4, nri::Stage::COMPUTE_SHADER};
    nri::PipelineLayoutDesc layoutDesc{};
    layoutDesc.rootConstants = &constants;
    layoutDesc.rootConstantNum = 1;
    layoutDesc.shaderStages = nri::Stage::COMPUTE_SHADER;
    nri::PipelineLayout* layout = nullptr;
    ASSERT_EQ(core.CreatePipelineLayout(kit.device, layoutDesc, layout), nri::Result::SUCCESS);
    const std::vector<std::uint32_t> words = tavro_test::CompileGlsl(kFill, tavro_test::GlslStage::Compute);

    nri::Pipeline* pipeline = nullptr;
    nri::ComputePipelineDesc compute;
    compute.pipelineLayout = layout;
    // The code itself is valid and its size is right; only the declared stage disagrees with a
    // compute pipeline.
    compute.shader = {nri::Stage::FRAGMENT_SHADER, words.data(), words.size() * 4, nullptr};
    EXPECT_EQ(core.CreateComputePipeline(kit.device, compute, pipeline), nri::Result::INVALID_ARGUMENT);
    // SPIR-V is made of four-byte words, so a byte size that is not a multiple of four cannot be
    // right: 100 words are 400 bytes, and 398 would cut the last one in half.
    compute.shader = {nri::Stage::COMPUTE_SHADER, words.data(), words.size() * 4 - 2, nullptr};
    EXPECT_EQ(core.CreateComputePipeline(kit.device, compute, pipeline), nri::Result::INVALID_ARGUMENT);
    EXPECT_EQ(pipeline, nullptr);
    nri::GraphicsPipelineDesc graphics;
    graphics.pipelineLayout = layout;
    graphics.shaders = &compute.shader;
    graphics.shaderNum = 1;
    // A graphics pipeline takes no compute stage.
    EXPECT_EQ(core.CreateGraphicsPipeline(kit.device, graphics, pipeline), nri::Result::INVALID_ARGUMENT);
    // Two refused compute pipelines and one refused graphics pipeline, with one report for each.
    EXPECT_EQ(kit.log.errors.size(), 3u);

    // With the whole byte count back, the same description is accepted, so the earlier refusal
    // came from the size alone.
    compute.shader.size = words.size() * 4;
    ASSERT_EQ(core.CreateComputePipeline(kit.device, compute, pipeline), nri::Result::SUCCESS);
    nri::Descriptor* sampler = nullptr;
    ASSERT_EQ(core.CreateSampler(kit.device, {}, sampler), nri::Result::SUCCESS);

    // Root constants without a layout, past their block or empty record nothing.
    VkCommandBuffer vkCommands = context.BeginOneTimeCommands();
    nri::CommandBuffer* commands = nullptr;
    ASSERT_EQ(kit.wrapper.CreateCommandBufferVK(kit.device, {vkCommands, nri::QueueType::GRAPHICS}, commands),
              nri::Result::SUCCESS);
    // Two values, so that the eight-byte push below is backed by real memory and is wrong only in
    // exceeding the four-byte block.
    const std::array<std::uint32_t, 2> values{1, 2};
    core.CmdSetComputeRootConstants(*commands, 0, values.data(), 4);  // no layout set yet
    core.CmdSetPipelineLayout(*commands, nri::BindPoint::COMPUTE, *layout);
    core.CmdSetComputeRootConstants(*commands, 0, values.data(), 8);
    core.CmdSetComputeRootConstants(*commands, 1, values.data(), 4);
    // Three more reports: the push before a layout was set, the eight bytes over a four-byte
    // block, and index 1 where the layout has just one root constant.
    EXPECT_EQ(kit.log.errors.size(), 6u);
    core.CmdSetPipeline(*commands, *pipeline);
    // The one push that fits. It adds no error, and it gives the shader's push block a value
    // before the dispatch.
    core.CmdSetComputeRootConstants(*commands, 0, values.data(), 4);
    core.CmdSetComputeRootConstants(*commands, 0, values.data(), 0);  // an empty push
    core.CmdSetRootConstants(*commands, 0, values.data(), 4);  // no graphics layout
    // Two more reports, for the empty push and for the graphics push. The layout was set for the
    // compute bind point, and that does not serve graphics.
    EXPECT_EQ(kit.log.errors.size(), 8u);
    // The refused calls must not have spoiled the recording: with pipeline, layout and constants
    // in place the dispatch goes through without a report.
    core.CmdDispatch(*commands, {1, 1, 1});
    EXPECT_EQ(kit.log.errors.size(), 8u);
    core.DestroyCommandBuffer(commands);
    context.EndOneTimeCommands(vkCommands);

    core.DestroyDescriptor(sampler);
    core.DestroyPipeline(pipeline);
    core.DestroyPipelineLayout(layout);
    EXPECT_EQ(kit.device->liveObjects, 0u);
  }
  context.Teardown();
  context.ExpectNoValidationMessages();
}

// Indirect dispatches take their group counts from the argument buffer at the offset given: every group
// of the counts there runs once; a misaligned or out-of-range offset is reported and records nothing.
TEST(NriPipelines, IndirectDispatchesRunTheGroupCountsAtTheOffset) {
  tavro_test::VulkanTestContext context;
  {
    NriTestDevice kit(context, {}, {});
    ASSERT_TRUE(kit.interfaces_ok);
    const nri::CoreInterface& core = kit.core;
    // One storage buffer at binding 0 of set 0, where the shader declares Counts.
    const nri::DescriptorRangeDesc range{0, 1, nri::DescriptorType::STORAGE_STRUCTURED_BUFFER,
                                         nri::Stage::COMPUTE_SHADER};
    const nri::DescriptorSetDesc set{0, &range, 1};
    nri::PipelineLayoutDesc layoutDesc{};
    layoutDesc.descriptorSets = &set;
    layoutDesc.descriptorSetNum = 1;
    layoutDesc.shaderStages = nri::Stage::COMPUTE_SHADER;
    nri::PipelineLayout* layout = nullptr;
    ASSERT_EQ(core.CreatePipelineLayout(kit.device, layoutDesc, layout), nri::Result::SUCCESS);
    const std::vector<std::uint32_t> words = tavro_test::CompileGlsl(kCountGroups, tavro_test::GlslStage::Compute);
    nri::ComputePipelineDesc compute;
    compute.pipelineLayout = layout;
    compute.shader = {nri::Stage::COMPUTE_SHADER, words.data(), words.size() * 4, nullptr};
    nri::Pipeline* pipeline = nullptr;
    ASSERT_EQ(core.CreateComputePipeline(kit.device, compute, pipeline), nri::Result::SUCCESS);

    // Two argument triples, the second at byte 16: 4 x 3 x 2 groups and 2 x 1 x 1.
    nri::Buffer* arguments = nullptr;
    // 28 bytes hold exactly the seven words below, so the second triple ends at the buffer's last
    // byte.
    ASSERT_EQ(core.CreateCommittedBuffer(kit.device, nri::MemoryLocation::HOST_UPLOAD, 0.0f,
                                         {28, 0, nri::BufferUsage::ARGUMENT_BUFFER}, arguments),
              nri::Result::SUCCESS);
    // Words 0 to 2 are the first triple, word 3 is padding, and words 4 to 6 are the second, which
    // puts it at byte 4 * 4 = 16.
    const std::array<std::uint32_t, 7> triples{4, 3, 2, 0, 2, 1, 1};
    std::memcpy(core.MapBuffer(*arguments, 0, sizeof triples), triples.data(), sizeof triples);
    core.UnmapBuffer(*arguments);
    // One word for the group total and 24 hit slots, enough for the larger dispatch of 4 * 3 * 2
    // groups.
    constexpr std::uint32_t kSlots = 1 + 24;
    nri::Buffer* counts = nullptr;
    ASSERT_EQ(core.CreateCommittedBuffer(kit.device, nri::MemoryLocation::HOST_UPLOAD, 0.0f,
                                         {kSlots * 4, 4, nri::BufferUsage::SHADER_RESOURCE_STORAGE}, counts),
              nri::Result::SUCCESS);
    // Stays mapped over both passes, so the host can clear the counters and read the results
    // through the same pointer.
    auto* mapped = static_cast<std::uint32_t*>(core.MapBuffer(*counts, 0, kSlots * 4));
    std::fill(mapped, mapped + kSlots, 0u);
    nri::BufferViewDesc viewDesc;
    viewDesc.buffer = counts;
    viewDesc.viewType = nri::BufferViewType::SHADER_RESOURCE_STORAGE;
    viewDesc.size = kSlots * 4;
    // The stride is that of one uint, in line with the buffer's own description.
    viewDesc.structureStride = 4;
    nri::Descriptor* view = nullptr;
    ASSERT_EQ(core.CreateBufferView(viewDesc, view), nri::Result::SUCCESS);
    nri::DescriptorPoolDesc poolDesc;
    poolDesc.descriptorSetMaxNum = 1;
    poolDesc.storageStructuredBufferMaxNum = 1;
    nri::DescriptorPool* pool = nullptr;
    ASSERT_EQ(core.CreateDescriptorPool(kit.device, poolDesc, pool), nri::Result::SUCCESS);
    nri::DescriptorSet* descriptors = nullptr;
    ASSERT_EQ(core.AllocateDescriptorSets(*pool, *layout, 0, &descriptors, 1, 0), nri::Result::SUCCESS);
    const nri::Descriptor* views[] = {view};
    const nri::DescriptorRangeUpdateDesc update{views, 1, 0};
    core.UpdateDescriptorRanges(*descriptors, 0, 1, &update);

    // Both passes use the same pipeline, descriptors and buffers; the offset is the only input
    // that changes.
    for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{16}}) {
      SCOPED_TRACE(offset);
      // The shader adds to its slots, so hits from the first pass would otherwise be counted again
      // in the second.
      std::fill(mapped, mapped + kSlots, 0u);
      VkCommandBuffer vkCommands = context.BeginOneTimeCommands();
      nri::CommandBuffer* commands = nullptr;
      ASSERT_EQ(kit.wrapper.CreateCommandBufferVK(kit.device, {vkCommands, nri::QueueType::GRAPHICS}, commands),
                nri::Result::SUCCESS);
      core.CmdSetDescriptorPool(*commands, *pool);
      core.CmdSetPipelineLayout(*commands, nri::BindPoint::COMPUTE, *layout);
      core.CmdSetPipeline(*commands, *pipeline);
      core.CmdSetDescriptorSet(*commands, 0, *descriptors, nri::BindPoint::COMPUTE);
      // Neither a misaligned offset nor one whose three words pass the buffer's end records a dispatch.
      core.CmdDispatchIndirect(*commands, *arguments, 2);
      // Three words from byte 20 would end at 32, past the 28 bytes there are; offset 16 ends at
      // 28 and just fits.
      core.CmdDispatchIndirect(*commands, *arguments, 20);
      EXPECT_EQ(commands->dispatchCommands, 0u);
      // Recorded after the two refusals in the same command buffer, so it also shows that they
      // left the bound state usable.
      core.CmdDispatchIndirect(*commands, *arguments, offset);
      EXPECT_EQ(commands->dispatchCommands, 1u);
      core.DestroyCommandBuffer(commands);
      // The results are read from mapped right below, so the GPU work has to be finished when this
      // returns.
      context.EndOneTimeCommands(vkCommands);
      // Byte offsets become word indices: offset 16 gives words 4, 5 and 6, that is 2, 1 and 1.
      const std::array<std::uint32_t, 3> groups = {triples[offset / 4], triples[offset / 4 + 1],
                                                   triples[offset / 4 + 2]};
      // The shader writes the total it was dispatched with: 24 for the first triple, 2 for the
      // second.
      EXPECT_EQ(mapped[0], groups[0] * groups[1] * groups[2]);
      // Walks the full 4 x 3 x 2 grid in both passes, so groups that should not have run are
      // caught too. The index mirrors the shader's, moved by one for the total: group (3, 2, 1) is
      // word 1 + 12 + 8 + 3 = 24, the last one. With the second triple only words 1 and 2 may hold
      // a hit.
      for (std::uint32_t z = 0; z < 2; ++z) {
        for (std::uint32_t y = 0; y < 3; ++y) {
          for (std::uint32_t x = 0; x < 4; ++x) {
            const bool inside = x < groups[0] && y < groups[1] && z < groups[2];
            EXPECT_EQ(mapped[1 + z * 12 + y * 4 + x], inside ? 1u : 0u) << x << "," << y << "," << z;
          }
        }
      }
    }
    // Two refused offsets in each of the two passes.
    EXPECT_EQ(kit.log.errors.size(), 4u);

    core.UnmapBuffer(*counts);
    // The descriptor set has no destroy call of its own; it goes with its pool, and the zero count
    // below relies on that.
    core.DestroyDescriptorPool(pool);
    core.DestroyDescriptor(view);
    core.DestroyBuffer(counts);
    core.DestroyBuffer(arguments);
    core.DestroyPipeline(pipeline);
    core.DestroyPipelineLayout(layout);
    EXPECT_EQ(kit.device->liveObjects, 0u);
  }
  context.Teardown();
  context.ExpectNoValidationMessages();
}

}  // namespace
