/*
 * Compiles a small fragment shader and checks that the input attachment indices in its SPIR-V
 * decide how a render pass description treats its colours. The words go first straight to
 * InputAttachmentMap, then through PipelineRenderPassDesc wrapped in a shader description, and
 * both have to give the same map.
 */
#include "fast/nri/corvane_nri/legacy_rendering.h"

#include "fast/nri/device.h"
#include "tavro_test/glsl_compiler.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace {

using corvane_nri::InputAttachmentMap;
using corvane_nri::RENDER_PASS_UNUSED_ATTACHMENT;

// Indices 0 and 2 are declared and 1 is skipped, so the map needs a hole in the middle. The
// bindings are 0 and 1, so a map built from bindings instead of indices would not match.
constexpr const char* kTwoInputs = R"(#version 450
layout(input_attachment_index = 0, set = 0, binding = 0) uniform subpassInput a;
layout(input_attachment_index = 2, set = 0, binding = 1) uniform subpassInput b;
layout(location = 0) out vec4 o;
void main() { o = subpassLoad(a) + subpassLoad(b); }
)";

TEST(LegacyRendering, InputAttachmentDecorationsGiveTheMapAndTheInputLayout) {
  const std::vector<std::uint32_t> words = tavro_test::CompileGlsl(kTwoInputs, tavro_test::GlslStage::Fragment);
  // The size argument counts bytes, hence the factor of 4 on the word count.
  EXPECT_EQ(InputAttachmentMap(words.data(), words.size() * 4),
            (std::vector<std::uint32_t>{0, RENDER_PASS_UNUSED_ATTACHMENT, 2}));

  // What is not SPIR-V, or is cut short, gives no map rather than a guess.
  EXPECT_TRUE(InputAttachmentMap(words.data(), 16).empty());
  // Two bytes less leaves a size that is no longer a whole number of words.
  EXPECT_TRUE(InputAttachmentMap(words.data(), words.size() * 4 - 2).empty());
  std::vector<std::uint32_t> other = words;
  // This is the SPIR-V magic number with its bytes reversed, while the rest of the module stays
  // intact.
  other[0] = 0x03022307u;
  EXPECT_TRUE(InputAttachmentMap(other.data(), other.size() * 4).empty());

  nri::Device device;
  nri::ColorAttachmentDesc colors[3];
  for (nri::ColorAttachmentDesc& color : colors) color.format = nri::Format::RGBA8_UNORM;
  const nri::ShaderDesc shader{nri::Stage::FRAGMENT_SHADER, words.data(), words.size() * 4, nullptr};
  nri::GraphicsPipelineDesc desc;
  desc.outputMerger.colors = colors;
  desc.outputMerger.colorNum = 3;
  desc.outputMerger.depthStencilFormat = nri::Format::D24_UNORM_S8_UINT;
  desc.shaders = &shader;
  desc.shaderNum = 1;
  const corvane_nri::RenderPassDesc pass = corvane_nri::PipelineRenderPassDesc(device, desc);
  ASSERT_EQ(pass.colors.size(), 3u);
  // Without the local-read extension a colour read as input attachment is in the general layout.
  EXPECT_EQ(pass.colors[0].layout, static_cast<std::uint32_t>(VK_IMAGE_LAYOUT_GENERAL));
  EXPECT_EQ(pass.colors[1].layout, static_cast<std::uint32_t>(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL));
  EXPECT_EQ(pass.colors[2].layout, static_cast<std::uint32_t>(VK_IMAGE_LAYOUT_GENERAL));
  EXPECT_EQ(pass.inputAttachments, (std::vector<std::uint32_t>{0, RENDER_PASS_UNUSED_ATTACHMENT, 2}));
  EXPECT_TRUE(pass.hasDepth);
  EXPECT_TRUE(pass.hasStencil) << "a stencil aspect in the format";
  EXPECT_EQ(pass.stencil, pass.depth);
  EXPECT_EQ(pass.depth.loadOp, static_cast<std::uint32_t>(VK_ATTACHMENT_LOAD_OP_DONT_CARE));
  // Only this flag changes between the two calls, so the new layout of colour 0 can come from
  // nothing else.
  device.localRead = true;
  EXPECT_EQ(corvane_nri::PipelineRenderPassDesc(device, desc).colors[0].layout, 1000232000u);
}

}  // namespace
