#include "fast/nri/commands.h"
#include "fast/nri/device.h"
#include "fast/nri/nri.h"
#include "nri_test_device.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/vulkan_test_context.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using nri_test::NriTestDevice;

constexpr const char* kFill = R"(#version 450
layout(local_size_x = 1) in;
layout(push_constant) uniform Push { uint value; } push;
void main() {}
)";

TEST(NriPipelines, RefusedRequestsReportAndLeaveNothingBehind) {
  tavro_test::VulkanTestContext context;
  {
    NriTestDevice kit(context, {}, {});
    ASSERT_TRUE(kit.interfaces_ok);
    const nri::CoreInterface& core = kit.core;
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
    compute.shader = {nri::Stage::FRAGMENT_SHADER, words.data(), words.size() * 4, nullptr};
    EXPECT_EQ(core.CreateComputePipeline(kit.device, compute, pipeline), nri::Result::INVALID_ARGUMENT);
    compute.shader = {nri::Stage::COMPUTE_SHADER, words.data(), words.size() * 4 - 2, nullptr};
    EXPECT_EQ(core.CreateComputePipeline(kit.device, compute, pipeline), nri::Result::INVALID_ARGUMENT);
    EXPECT_EQ(pipeline, nullptr);
    nri::GraphicsPipelineDesc graphics;
    graphics.pipelineLayout = layout;
    graphics.shaders = &compute.shader;
    graphics.shaderNum = 1;
    // A graphics pipeline takes no compute stage.
    EXPECT_EQ(core.CreateGraphicsPipeline(kit.device, graphics, pipeline), nri::Result::INVALID_ARGUMENT);
    EXPECT_EQ(kit.log.errors.size(), 3u);

    compute.shader.size = words.size() * 4;
    ASSERT_EQ(core.CreateComputePipeline(kit.device, compute, pipeline), nri::Result::SUCCESS);
    nri::Descriptor* sampler = nullptr;
    ASSERT_EQ(core.CreateSampler(kit.device, {}, sampler), nri::Result::SUCCESS);

    // Root constants without a layout, past their block or empty record nothing.
    VkCommandBuffer vkCommands = context.BeginOneTimeCommands();
    nri::CommandBuffer* commands = nullptr;
    ASSERT_EQ(kit.wrapper.CreateCommandBufferVK(kit.device, {vkCommands, nri::QueueType::GRAPHICS}, commands),
              nri::Result::SUCCESS);
    const std::array<std::uint32_t, 2> values{1, 2};
    core.CmdSetComputeRootConstants(*commands, 0, values.data(), 4);  // no layout set yet
    core.CmdSetPipelineLayout(*commands, nri::BindPoint::COMPUTE, *layout);
    core.CmdSetComputeRootConstants(*commands, 0, values.data(), 8);
    core.CmdSetComputeRootConstants(*commands, 1, values.data(), 4);
    EXPECT_EQ(kit.log.errors.size(), 6u);
    core.CmdSetPipeline(*commands, *pipeline);
    core.CmdSetComputeRootConstants(*commands, 0, values.data(), 4);
    core.CmdSetComputeRootConstants(*commands, 0, values.data(), 0);  // an empty push
    core.CmdSetRootConstants(*commands, 0, values.data(), 4);  // no graphics layout
    EXPECT_EQ(kit.log.errors.size(), 8u);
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

}  // namespace
