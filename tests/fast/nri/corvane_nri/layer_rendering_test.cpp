// The layer's graphics paths on lavapipe with validation on: pipelines linked from library parts against
// whole ones, dynamic depth state per pipeline, rendering through render passes on a device made
// without dynamic rendering, and static strides without extended dynamic state.

#include "fast/nri/commands.h"
#include "fast/nri/descriptors.h"
#include "fast/nri/device.h"
#include "fast/nri/nri.h"
#include "fast/nri/nri_wrapper_vk.h"
#include "fast/nri/resources.h"
#include "fast/nri/nri_test_device.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/vulkan_test_context.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Draws small scenes through the layer on a real Vulkan device and compares the pixels read back,
// along with the counters, caches and log messages the layer exposes. A LayerScene owns the device
// and its attachments. Tests ask it for pipelines, describe the geometry as a list of Draw, and
// Render uploads, records, submits and returns the colour image. Several tests render one picture
// along two paths and expect equal bytes. The scene's destructor checks that nothing is left alive
// and that validation stayed silent, so objects a test makes for itself must be destroyed before
// the scene goes.
constexpr std::uint32_t kSize = 64;

// Position passes straight to clip space without a transform, so the z of a vertex with w of 1 is
// the depth that gets tested. Locations 0 and 1 must match the attributes listed in MakePipeline.
constexpr const char* kLayerVertex = R"(#version 450
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 v_color;
void main() { gl_Position = position; v_color = color; }
)";

constexpr const char* kLayerFragment = R"(#version 450
layout(location = 0) in vec4 v_color;
layout(location = 0) out vec4 out_color;
void main() { out_color = v_color; }
)";

// Eight tightly packed floats, 32 bytes, with the colour at byte 16. The vertex attributes, the
// stream stride, the bind sizes and the vertex buffer's capacity all rest on this layout, so a new
// member means changing the attribute lists too.
struct Vertex {
  std::array<float, 4> position;
  std::array<float, 4> color;
};

// Six vertices of an axis-aligned rectangle in clip space at depth z.
std::vector<Vertex> Rectangle(float x0, float y0, float x1, float y1, float z, std::array<float, 4> color) {
  // Two triangles that share the diagonal from (x0, y0) to (x1, y1). With w at 1 the perspective
  // divide changes nothing, so the corners land exactly where the caller put them.
  return {{{x0, y0, z, 1}, color}, {{x1, y0, z, 1}, color}, {{x1, y1, z, 1}, color},
          {{x0, y0, z, 1}, color}, {{x1, y1, z, 1}, color}, {{x0, y1, z, 1}, color}};
}

// One pipeline bind followed by one draw. The pipeline is borrowed from the scene and must not be
// null when Render gets it, because it is dereferenced there.
struct Draw {
  nri::Pipeline* pipeline = nullptr;
  std::vector<Vertex> vertices;
};

// The lists below are what the layer is told the device has enabled. They are separate from the
// options that create the Vulkan device, so a list can leave out something the device supports and
// push the layer onto its fallback.
const std::vector<const char*> kDynamicRendering{VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME};
const std::vector<const char*> kLibrariesWithoutDynamicState{
    VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME, VK_KHR_PIPELINE_LIBRARY_EXTENSION_NAME,
    VK_EXT_GRAPHICS_PIPELINE_LIBRARY_EXTENSION_NAME};
const std::vector<const char*> kLibraries{VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME,
                                          VK_KHR_PIPELINE_LIBRARY_EXTENSION_NAME,
                                          VK_EXT_GRAPHICS_PIPELINE_LIBRARY_EXTENSION_NAME,
                                          VK_EXT_EXTENDED_DYNAMIC_STATE_EXTENSION_NAME};

// A colour target (the test context's image, read back through it) and a D32 depth texture of the
// layer's, a vertex buffer and a pipeline layout, over the layer's device.
class LayerScene {
 public:
  // Checks here are EXPECT rather than ASSERT, since a fatal assertion returns from the function
  // and a constructor does not allow that. A failed step is therefore reported and construction
  // goes on.
  LayerScene(const tavro_test::VulkanTestOptions& options, const std::vector<const char*>& extensions)
      : context(std::make_unique<tavro_test::VulkanTestContext>(options)) {
    kit = std::make_unique<nri_test::NriTestDevice>(*context, std::vector<const char*>{}, extensions);
    EXPECT_TRUE(kit->interfaces_ok);
    const nri::CoreInterface& core = kit->core;
    color = context->CreateImage(kSize, kSize, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    // The colour image belongs to the test context and the layer merely wraps it. That lets the
    // context read the pixels back, and it is why the destructor releases the wrapper and the
    // image separately.
    nri::TextureVKDesc wrapped;
    wrapped.vkImage = color.image;
    wrapped.vkFormat = color.format;
    wrapped.vkImageUsageFlags =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    wrapped.width = kSize;
    wrapped.height = kSize;
    EXPECT_EQ(kit->wrapper.CreateTextureVK(kit->device, wrapped, colorTexture), nri::Result::SUCCESS);
    colorView = MakeView(colorTexture, nri::Texture2DViewType::COLOR_ATTACHMENT);
    nri::TextureDesc depthDesc;
    depthDesc.usage = nri::TextureUsage::DEPTH_STENCIL_ATTACHMENT;
    depthDesc.format = nri::Format::D32_SFLOAT;
    depthDesc.width = kSize;
    depthDesc.height = kSize;
    depthDesc.depth = 1;
    depthDesc.mipNum = 1;
    depthDesc.layerNum = 1;
    depthDesc.sampleNum = 1;
    EXPECT_EQ(core.CreateCommittedTexture(kit->device, nri::MemoryLocation::DEVICE, 0.0f, depthDesc, depthTexture),
              nri::Result::SUCCESS);
    depthView = MakeView(depthTexture, nri::Texture2DViewType::DEPTH_STENCIL_ATTACHMENT);
    // Room for 256 vertices of 32 bytes, 8192 bytes in all, in memory the CPU can map. The draws
    // handed to one Render call must fit in that together, as Render uploads them without checking
    // the total.
    EXPECT_EQ(core.CreateCommittedBuffer(kit->device, nri::MemoryLocation::HOST_UPLOAD, 0.0f,
                                         {sizeof(Vertex) * 256, 0, nri::BufferUsage::VERTEX_BUFFER}, vertexBuffer),
              nri::Result::SUCCESS);
    // The shaders read no resources, so the layout names their two stages and nothing else. Linked
    // pipelines keep their library parts and counters in this object, so each scene starts with
    // fresh statistics.
    nri::PipelineLayoutDesc layoutDesc{};
    layoutDesc.shaderStages = nri::Stage::VERTEX_SHADER | nri::Stage::FRAGMENT_SHADER;
    EXPECT_EQ(core.CreatePipelineLayout(kit->device, layoutDesc, layout), nri::Result::SUCCESS);
    vertexWords = tavro_test::CompileGlsl(kLayerVertex, tavro_test::GlslStage::Vertex);
    fragmentWords = tavro_test::CompileGlsl(kLayerFragment, tavro_test::GlslStage::Fragment);
  }

  // Order matters here. Pipelines go before their layout and views before their textures; then the
  // live object count must be zero while the device still exists to be asked. The device goes
  // before the context it was built on. Validation messages are checked last, after Teardown, so
  // complaints raised by the destruction itself count as well.
  ~LayerScene() {
    const nri::CoreInterface& core = kit->core;
    for (nri::Pipeline* pipeline : pipelines) core.DestroyPipeline(pipeline);
    core.DestroyPipelineLayout(layout);
    core.DestroyBuffer(vertexBuffer);
    core.DestroyDescriptor(depthView);
    core.DestroyTexture(depthTexture);
    core.DestroyDescriptor(colorView);
    core.DestroyTexture(colorTexture);
    EXPECT_EQ(kit->device->liveObjects, 0u);
    kit.reset();
    context->DestroyImage(color);
    context->Teardown();
    context->ExpectNoValidationMessages();
  }

  // The caller owns the view, apart from those stored in colorView and depthView, which the
  // destructor releases. Calling it twice for one texture gives two distinct descriptors, and the
  // render pass tests rely on that.
  nri::Descriptor* MakeView(nri::Texture* texture, nri::Texture2DViewType type) {
    nri::Texture2DViewDesc desc;
    desc.texture = texture;
    desc.viewType = type;
    nri::Descriptor* view = nullptr;
    EXPECT_EQ(kit->core.CreateTextureView(desc, view), nri::Result::SUCCESS);
    return view;
  }

  // The scene keeps the pipeline for destruction, so callers must not destroy it. A failed
  // creation is reported, returns null and is not recorded. Use it just where success is expected;
  // a test that wants a failure has to fill in its own description.
  nri::Pipeline* MakePipeline(nri::CompareFunc depth, nri::PipelineBits flags) {
    // The second attribute starts at byte 16, right after the four position floats, and both read
    // from stream 0.
    const nri::VertexAttributeDesc attributes[] = {{0, 0, nri::Format::RGBA32_SFLOAT, 0},
                                                   {1, 16, nri::Format::RGBA32_SFLOAT, 0}};
    // The stride is stated here and again at each bind in Render. With extended dynamic state the
    // bind can supply it; without that, Vulkan takes it from the pipeline, so both must say 32.
    const nri::VertexStreamDesc stream{sizeof(Vertex), 0, nri::VertexStreamStepRate::PER_VERTEX};
    const nri::VertexInputDesc input{attributes, 2, &stream, 1};
    nri::ColorAttachmentDesc target;
    target.format = nri::Format::RGBA8_UNORM;
    const nri::ShaderDesc shaders[] = {
        {nri::Stage::VERTEX_SHADER, vertexWords.data(), vertexWords.size() * 4, nullptr},
        {nri::Stage::FRAGMENT_SHADER, fragmentWords.data(), fragmentWords.size() * 4, nullptr}};
    nri::GraphicsPipelineDesc desc;
    desc.pipelineLayout = layout;
    desc.vertexInput = &input;
    desc.outputMerger.colors = &target;
    desc.outputMerger.colorNum = 1;
    desc.outputMerger.depth.compareFunc = depth;
    desc.outputMerger.depthStencilFormat = nri::Format::D32_SFLOAT;
    desc.shaders = shaders;
    desc.shaderNum = 2;
    desc.creationFlags = flags;
    nri::Pipeline* pipeline = nullptr;
    EXPECT_EQ(kit->core.CreateGraphicsPipeline(kit->device, desc, pipeline), nri::Result::SUCCESS);
    if (pipeline != nullptr) pipelines.push_back(pipeline);
    return pipeline;
  }

  // Clears colour to opaque black and depth to 0.5, then draws; the colour target read back.
  std::vector<std::uint8_t> Render(const std::vector<Draw>& draws) {
    const nri::CoreInterface& core = kit->core;
    std::vector<Vertex> all;
    // All draws share one buffer, laid end to end, and each finds its run through its first
    // vertex. For Picture the rectangle takes vertices 0 to 5 and the triangle 6 to 8.
    for (const Draw& draw : draws) all.insert(all.end(), draw.vertices.begin(), draw.vertices.end());
    void* mapped = core.MapBuffer(*vertexBuffer, 0, all.size() * sizeof(Vertex));
    std::memcpy(mapped, all.data(), all.size() * sizeof(Vertex));
    core.UnmapBuffer(*vertexBuffer);

    VkCommandBuffer vk = context->BeginOneTimeCommands();
    nri::CommandBuffer* commands = nullptr;
    EXPECT_EQ(kit->wrapper.CreateCommandBufferVK(kit->device, {vk, nri::QueueType::GRAPHICS}, commands),
              nri::Result::SUCCESS);
    // Both attachments start from the undefined layout, which lets the old contents be dropped.
    // Nothing is lost because both are cleared on load, and it means Render can run repeatedly
    // whatever layout the previous run left behind. The barriers have to be recorded before
    // rendering begins.
    Barrier(*commands, colorTexture, {nri::Access::NONE, nri::Layout::UNDEFINED, nri::Stage::NONE},
            {nri::Access::COLOR_ATTACHMENT_WRITE, nri::Layout::COLOR_ATTACHMENT, nri::Stage::COLOR_ATTACHMENT});
    Barrier(*commands, depthTexture, {nri::Access::NONE, nri::Layout::UNDEFINED, nri::Stage::NONE},
            {nri::Access::DEPTH_STENCIL_ATTACHMENT_WRITE, nri::Layout::DEPTH_STENCIL_ATTACHMENT,
             nri::Stage::DEPTH_STENCIL_ATTACHMENT});
    nri::AttachmentDesc target;
    target.descriptor = colorView;
    target.clearValue.color32f[3] = 1.0f;
    target.loadOp = nri::LoadOp::CLEAR;
    nri::RenderingDesc rendering;
    rendering.colors = &target;
    rendering.colorNum = 1;
    rendering.depth.descriptor = depthView;
    rendering.depth.clearValue.depthStencil.depth = 0.5f;
    rendering.depth.loadOp = nri::LoadOp::CLEAR;
    // The same call serves both kinds of device: with dynamic rendering it begins that directly,
    // otherwise the layer goes through a cached render pass and framebuffer. That is what makes
    // the pixel comparisons between the two meaningful.
    core.CmdBeginRendering(*commands, rendering);
    EXPECT_TRUE(commands->rendering);
    // Clip -1 maps to pixel edge 0 and clip 1 to edge 64 on both axes, with y growing downwards.
    // Clip 0.5 is therefore row 48, since 32 + 0.5 * 32 = 48.
    const nri::Viewport viewport{0, 0, kSize, kSize, 0, 1, false};
    const nri::Rect scissor{0, 0, kSize, kSize};
    core.CmdSetViewports(*commands, &viewport, 1);
    core.CmdSetScissors(*commands, &scissor, 1);
    core.CmdSetPipelineLayout(*commands, nri::BindPoint::GRAPHICS, *layout);
    std::uint32_t first = 0;
    for (const Draw& draw : draws) {
      core.CmdSetPipeline(*commands, *draw.pipeline);
      // A size of 0 stands for the rest of the buffer. Otherwise the range covers the vertices of
      // all draws, not just this one, because the offset stays 0 and the first vertex does the
      // selecting: for Picture, 9 * 32 = 288 bytes at both binds.
      const nri::VertexBufferDesc buffer{vertexBuffer, 0, sizeof(Vertex), bindAll ? 0 : all.size() * sizeof(Vertex)};
      core.CmdSetVertexBuffers(*commands, 0, &buffer, 1);
      core.CmdDraw(*commands, {static_cast<std::uint32_t>(draw.vertices.size()), 1, first, 0});
      first += static_cast<std::uint32_t>(draw.vertices.size());
    }
    core.CmdEndRendering(*commands);
    // This drops the layer's wrapper alone. The Vulkan command buffer came from the context, which
    // ends and submits it on the next line.
    core.DestroyCommandBuffer(commands);
    context->EndOneTimeCommands(vk);
    // The layout passed must be the one the barrier above left the image in.
    return context->ReadImage(color, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  }

  // Records a barrier for one texture, leaving the subresource range at its defaults. On a device
  // without dynamic rendering it also updates what the command buffer knows of textures in the
  // input attachment layout, which the next begin-rendering uses.
  void Barrier(nri::CommandBuffer& commands, const nri::Texture* texture, nri::AccessLayoutStage before,
               nri::AccessLayoutStage after) {
    nri::TextureBarrierDesc barrier;
    barrier.texture = texture;
    barrier.before = before;
    barrier.after = after;
    nri::BarrierGroupDesc group;
    group.textures = &barrier;
    group.textureNum = 1;
    kit->core.CmdBarrier(commands, group);
  }

  // Pixels are tightly packed rows of 4-byte texels, so (32, 60) starts at byte (60 * 64 + 32) * 4
  // = 15488. Both coordinates must be below kSize; nothing checks them.
  static std::array<std::uint8_t, 4> At(const std::vector<std::uint8_t>& pixels, std::uint32_t x, std::uint32_t y) {
    std::array<std::uint8_t, 4> texel{};
    std::memcpy(texel.data(), pixels.data() + (std::size_t{y} * kSize + x) * 4, 4);
    return texel;
  }

  // Looks for a substring in errors and in the other messages alike, so a test need not know at
  // which severity a message was logged. Clearing log.errors hides earlier errors from it.
  bool Logged(const std::string& text) const {
    for (const auto* list : {&kit->log.errors, &kit->log.others}) {
      for (const std::string& line : *list) {
        if (line.find(text) != std::string::npos) return true;
      }
    }
    return false;
  }

  // Declared ahead of kit, which is built on it and must be gone before the context is torn down.
  std::unique_ptr<tavro_test::VulkanTestContext> context;
  std::unique_ptr<nri_test::NriTestDevice> kit;
  tavro_test::VulkanTestImage color;
  nri::Texture* colorTexture = nullptr;
  nri::Descriptor* colorView = nullptr;
  nri::Texture* depthTexture = nullptr;
  nri::Descriptor* depthView = nullptr;
  nri::Buffer* vertexBuffer = nullptr;
  nri::PipelineLayout* layout = nullptr;
  // Compiled once and kept for the scene's lifetime, because shader descriptions point into these
  // vectors while a pipeline is being created.
  std::vector<std::uint32_t> vertexWords;
  std::vector<std::uint32_t> fragmentWords;
  // What the destructor destroys. A test that creates a pipeline by hand can append it here
  // instead of destroying it.
  std::vector<nri::Pipeline*> pipelines;
  bool bindAll = true;  // else each bind covers only the vertices drawn
};

using Texel = std::array<std::uint8_t, 4>;
// The clear colour, so in the checks it means that nothing passed the depth test at that texel.
constexpr Texel kBlack{0, 0, 0, 255};
constexpr Texel kRed{255, 0, 0, 255};
constexpr Texel kGreen{0, 255, 0, 255};

// A shaded triangle over a rectangle, both in front of the cleared depth.
std::vector<Draw> Picture(nri::Pipeline* pipeline) {
  // The rectangle lies at depth 0.3 and the triangle at 0.2, so with LESS both pass against the
  // cleared 0.5. Texel (32, 32) falls inside the triangle. Texel (32, 60) lies just outside its
  // tip, in the rectangle, which covers rows 48 to 63. Checking the two texels thus covers both
  // draws.
  std::vector<Vertex> triangle{{{-0.8f, -0.8f, 0.2f, 1}, {1, 0, 0, 1}},
                               {{0.8f, -0.6f, 0.2f, 1}, {0, 1, 0, 1}},
                               {{0.0f, 0.9f, 0.2f, 1}, {0, 0, 1, 1}}};
  return {{pipeline, Rectangle(-1.0f, 0.5f, 1.0f, 1.0f, 0.3f, {0.25f, 0.5f, 0.75f, 1})}, {pipeline, triangle}};
}

tavro_test::VulkanTestOptions LibraryOptions() {
  tavro_test::VulkanTestOptions options;
  // This makes the Vulkan device support pipeline libraries; the extension list given to
  // LayerScene decides whether the layer hears of it.
  options.graphics_pipeline_library = true;
  return options;
}

TEST(NriLayerRendering, LinkedAndWholePipelinesDrawIdenticalPixels) {
  LayerScene scene(LibraryOptions(), kLibraries);
  nri::Pipeline* whole = scene.MakePipeline(nri::CompareFunc::LESS, nri::PipelineBit::NONE);
  nri::Pipeline* linked = scene.MakePipeline(nri::CompareFunc::LESS, nri::PipelineBit::GRAPHICS_PIPELINE_LIBRARIES);
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(linked, nullptr);
  // The whole pipeline has its depth state baked in, so there is nothing to set at bind time. The
  // linked one carries the captured state with it, and the layer applies that when the pipeline is
  // bound.
  EXPECT_FALSE(whole->dynamicState.Valid());
  EXPECT_TRUE(linked->dynamicState.Valid());
  // One link although two pipelines exist: the request without the library flag does not go
  // through the libraries.
  EXPECT_EQ(scene.layout->libraries.Stats().linkCount, 1u);
  const std::vector<std::uint8_t> a = scene.Render(Picture(whole));
  const std::vector<std::uint8_t> b = scene.Render(Picture(linked));
  EXPECT_EQ(a, b);
  EXPECT_NE(LayerScene::At(a, 32, 32), kBlack) << "the triangle was drawn";
  EXPECT_NE(LayerScene::At(a, 32, 60), kBlack) << "the rectangle was drawn";
}

TEST(NriLayerRendering, TwoLinkedPipelinesKeepTheirOwnDepthCompareInOneCommandBuffer) {
  LayerScene scene(LibraryOptions(), kLibraries);
  nri::Pipeline* less = scene.MakePipeline(nri::CompareFunc::LESS, nri::PipelineBit::GRAPHICS_PIPELINE_LIBRARIES);
  nri::Pipeline* greater =
      scene.MakePipeline(nri::CompareFunc::GREATER, nri::PipelineBit::GRAPHICS_PIPELINE_LIBRARIES);
  ASSERT_NE(less, nullptr);
  ASSERT_NE(greater, nullptr);
  // The compare op is dynamic: the second pipeline made no part of its own.
  const corvane_nri::GraphicsPipelineLibraries::Statistics stats = scene.layout->libraries.Stats();
  // A graphics pipeline splits into four library parts: vertex input, pre-rasterization, fragment
  // shader and fragment output. The second request finds each of them once. Linking is still done
  // per pipeline, which gives two links below.
  EXPECT_EQ(stats.reused, (std::array<std::uint64_t, 4>{1, 1, 1, 1}));
  EXPECT_EQ(stats.linkCount, 2u);
  // Depth is cleared to 0.5: LESS passes at 0.3, GREATER fails at 0.3 and passes at 0.7.
  const std::vector<std::uint8_t> pixels =
      scene.Render({{less, Rectangle(-1, -1, 0, 0, 0.3f, {1, 0, 0, 1})},
                    {greater, Rectangle(0, -1, 1, 0, 0.3f, {1, 0, 0, 1})},
                    {greater, Rectangle(-1, 0, 1, 1, 0.7f, {0, 1, 0, 1})},
                    {less, Rectangle(0, 0, 1, 1, 0.7f, {1, 0, 0, 1})}});
  // Each sample sits near the middle of a quadrant: texel centre 16.5 is clip -0.48 and 48.5 is
  // 0.52. Black at (48, 16) is the bare clear colour. Had LESS stayed in force from the first
  // bind, the second rectangle would have passed at 0.3 and turned it red.
  EXPECT_EQ(LayerScene::At(pixels, 16, 16), kRed);
  EXPECT_EQ(LayerScene::At(pixels, 48, 16), kBlack);
  EXPECT_EQ(LayerScene::At(pixels, 16, 48), kGreen);
  EXPECT_EQ(LayerScene::At(pixels, 48, 48), kGreen) << "LESS at 0.7 fails against 0.5";
}

TEST(NriLayerRendering, WithoutDynamicRenderingRenderPassesDrawWhatDynamicRenderingDraws) {
  std::vector<std::uint8_t> expected;
  {
    // The reference scene has its own block so that its device is torn down and its validation
    // output checked before the second device is created.
    LayerScene dynamic({}, kDynamicRendering);
    EXPECT_TRUE(dynamic.kit->device->dynamicRendering);
    expected = dynamic.Render(Picture(dynamic.MakePipeline(nri::CompareFunc::LESS, nri::PipelineBit::NONE)));
  }
  tavro_test::VulkanTestOptions options;
  options.dynamic_rendering = false;
  LayerScene legacy(options, {});
  ASSERT_FALSE(legacy.kit->device->dynamicRendering);
  // The fallback is announced in the log, which shows that the layer itself chose render passes.
  EXPECT_TRUE(legacy.Logged("'dynamicRendering' is not supported, using 'render passes'"));
  nri::Pipeline* pipeline = legacy.MakePipeline(nri::CompareFunc::LESS, nri::PipelineBit::NONE);
  ASSERT_NE(pipeline, nullptr);
  EXPECT_EQ(legacy.Render(Picture(pipeline)), expected);

  // The pipeline's render pass and the one begin-rendering made (other ops) stay cached and reused.
  corvane_nri::RenderPassCache& cache = legacy.kit->device->renderPasses;
  EXPECT_EQ(cache.RenderPassCount(), 2u);
  EXPECT_EQ(cache.FramebufferCount(), 1u);
  // An identical second frame must find everything in the cache. The counts below would grow if a
  // lookup key held something that changes from frame to frame.
  EXPECT_EQ(legacy.Render(Picture(pipeline)), expected);
  EXPECT_EQ(cache.RenderPassCount(), 2u);
  EXPECT_EQ(cache.FramebufferCount(), 1u);

  // A destroyed view takes its framebuffer along; the next one takes the freed slot.
  legacy.kit->core.DestroyDescriptor(legacy.colorView);
  EXPECT_EQ(cache.FramebufferCount(), 0u);
  // The new view goes into the member, so the next Render draws to it and the destructor releases
  // it.
  legacy.colorView = legacy.MakeView(legacy.colorTexture, nri::Texture2DViewType::COLOR_ATTACHMENT);
  EXPECT_EQ(legacy.Render(Picture(pipeline)), expected);
  EXPECT_EQ(cache.FramebufferCount(), 1u);
  // Still one slot after two framebuffers in turn, so replacing views again and again does not
  // make the list grow.
  EXPECT_EQ(cache.FramebufferSlotCount(), 1u);
  // The streamed text is evaluated only when the check fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(legacy.kit->log.errors.empty()) << legacy.kit->log.errors.front();
}

TEST(NriLayerRendering, WithoutDynamicRenderingALibraryRequestIsBuiltWholeWithItsStateStillDynamic) {
  std::vector<std::uint8_t> expected;
  {
    LayerScene dynamic({}, kDynamicRendering);
    expected = dynamic.Render(Picture(dynamic.MakePipeline(nri::CompareFunc::LESS, nri::PipelineBit::NONE)));
  }
  tavro_test::VulkanTestOptions options = LibraryOptions();
  options.dynamic_rendering = false;
  // The same list as kLibraries less dynamic rendering. The layer can therefore use libraries and
  // extended dynamic state, yet has to describe attachments with a render pass.
  LayerScene legacy(options, {VK_KHR_PIPELINE_LIBRARY_EXTENSION_NAME, VK_EXT_GRAPHICS_PIPELINE_LIBRARY_EXTENSION_NAME,
                              VK_EXT_EXTENDED_DYNAMIC_STATE_EXTENSION_NAME});
  ASSERT_FALSE(legacy.kit->device->dynamicRendering);
  ASSERT_TRUE(legacy.kit->device->extendedDynamicState);
  nri::Pipeline* pipeline = legacy.MakePipeline(nri::CompareFunc::LESS, nri::PipelineBit::GRAPHICS_PIPELINE_LIBRARIES);
  ASSERT_NE(pipeline, nullptr);
  const corvane_nri::GraphicsPipelineLibraries::Statistics stats = legacy.layout->libraries.Stats();
  EXPECT_EQ(stats.rejected, 1u) << "a render pass cannot be cut into parts";
  EXPECT_EQ(stats.linkCount, 0u);
  // Its depth compare is not baked in, so binding must set it just as for a linked pipeline. The
  // picture below would suffer if the fallback forgot to.
  EXPECT_TRUE(pipeline->dynamicState.Valid()) << "the whole pipeline keeps the captured state";
  EXPECT_EQ(legacy.Render(Picture(pipeline)), expected);
}

TEST(NriLayerRendering, RenderPassesRefuseWhatTheyCannotExpressAndRenderInTheSharedArea) {
  tavro_test::VulkanTestOptions options;
  options.dynamic_rendering = false;
  LayerScene legacy(options, {});
  const nri::CoreInterface& core = legacy.kit->core;
  // Three separate views of one depth texture. They differ as descriptors and not in the image
  // behind them, so the refusals show that the views are compared, not the textures.
  nri::Descriptor* otherDepth = legacy.MakeView(legacy.depthTexture, nri::Texture2DViewType::DEPTH_STENCIL_ATTACHMENT);
  nri::Descriptor* resolveA = legacy.MakeView(legacy.depthTexture, nri::Texture2DViewType::DEPTH_STENCIL_ATTACHMENT);
  nri::Descriptor* resolveB = legacy.MakeView(legacy.depthTexture, nri::Texture2DViewType::DEPTH_STENCIL_ATTACHMENT);
  struct Case {
    const char* message;
    nri::RenderingDesc desc;
  };
  // The first case points to this attachment rather than copying it, so it must stay alive until
  // the loop over the cases is done.
  nri::AttachmentDesc minResolve;
  minResolve.descriptor = legacy.colorView;
  minResolve.resolveDst = legacy.colorView;
  minResolve.resolveOp = nri::ResolveOp::MIN;
  std::vector<Case> cases(3);
  cases[0].message = "CmdBeginRendering(): legacy render passes support only AVERAGE color resolve";
  cases[0].desc.colors = &minResolve;
  cases[0].desc.colorNum = 1;
  cases[1].message = "CmdBeginRendering(): legacy render passes require matching depth and stencil descriptors";
  cases[1].desc.depth.descriptor = legacy.depthView;
  cases[1].desc.stencil.descriptor = otherDepth;
  cases[2].message =
      "CmdBeginRendering(): legacy render passes require matching depth and stencil resolve descriptors";
  cases[2].desc.depth.descriptor = legacy.depthView;
  cases[2].desc.depth.resolveDst = resolveA;
  // Depth and stencil share one view here, which gets past the check of the previous case. Only
  // the two resolve targets differ.
  cases[2].desc.stencil.descriptor = legacy.depthView;
  cases[2].desc.stencil.resolveDst = resolveB;
  // Created while recording but destroyed after Submit has returned, since the recorded commands
  // refer to them. They live outside the lambda for that reason.
  nri::Texture* small = nullptr;
  nri::Descriptor* smallView = nullptr;
  legacy.context->Submit([&](VkCommandBuffer vk) {
    nri::CommandBuffer* commands = nullptr;
    // A fatal assertion in here leaves the lambda, not the test, so the views made above are still
    // destroyed below.
    ASSERT_EQ(legacy.kit->wrapper.CreateCommandBufferVK(legacy.kit->device, {vk, nri::QueueType::GRAPHICS}, commands),
              nri::Result::SUCCESS);
    for (const Case& c : cases) {
      legacy.kit->log.errors.clear();
      core.CmdBeginRendering(*commands, c.desc);
      // A refused begin leaves the command buffer as it was, not rendering and with no depth
      // attachment remembered. The next case can start straight away, without an end call.
      EXPECT_FALSE(commands->rendering) << c.message;
      EXPECT_EQ(commands->depthStencilAttachment, nullptr) << c.message;
      ASSERT_EQ(legacy.kit->log.errors.size(), 1u) << c.message;
      EXPECT_NE(legacy.kit->log.errors[0].find(c.message), std::string::npos) << legacy.kit->log.errors[0];
      // No pipeline is created in this test, so a render pass in the cache could only come from
      // the refused call.
      EXPECT_EQ(legacy.kit->device->renderPasses.RenderPassCount(), 0u) << "refused before any object";
    }
    // Attachments of different sizes render in the area they share.
    nri::TextureDesc smallDesc = legacy.depthTexture->desc;
    // Width and height shrink by different factors, so each axis is checked separately: 64x64
    // colour with 32x16 depth gives a render area of 32x16.
    smallDesc.width = kSize / 2;
    smallDesc.height = kSize / 4;
    ASSERT_EQ(core.CreateCommittedTexture(legacy.kit->device, nri::MemoryLocation::DEVICE, 0.0f, smallDesc, small),
              nri::Result::SUCCESS);
    smallView = legacy.MakeView(small, nri::Texture2DViewType::DEPTH_STENCIL_ATTACHMENT);
    legacy.Barrier(*commands, legacy.colorTexture, {nri::Access::NONE, nri::Layout::UNDEFINED, nri::Stage::NONE},
                   {nri::Access::COLOR_ATTACHMENT_WRITE, nri::Layout::COLOR_ATTACHMENT, nri::Stage::COLOR_ATTACHMENT});
    legacy.Barrier(*commands, small, {nri::Access::NONE, nri::Layout::UNDEFINED, nri::Stage::NONE},
                   {nri::Access::DEPTH_STENCIL_ATTACHMENT_WRITE, nri::Layout::DEPTH_STENCIL_ATTACHMENT,
                    nri::Stage::DEPTH_STENCIL_ATTACHMENT});
    nri::AttachmentDesc color;
    color.descriptor = legacy.colorView;
    nri::RenderingDesc mixed;
    mixed.colors = &color;
    mixed.colorNum = 1;
    mixed.depth.descriptor = smallView;
    legacy.kit->log.errors.clear();
    core.CmdBeginRendering(*commands, mixed);
    ASSERT_TRUE(commands->rendering);
    EXPECT_EQ(commands->renderArea.extent.width, kSize / 2);
    EXPECT_EQ(commands->renderArea.extent.height, kSize / 4);
    EXPECT_EQ(commands->depthStencilAttachment, smallView);
    core.CmdEndRendering(*commands);
    EXPECT_EQ(commands->depthStencilAttachment, nullptr);
    EXPECT_TRUE(legacy.kit->log.errors.empty());
    core.DestroyCommandBuffer(commands);
  });
  // After the submission: the framebuffer goes with the view.
  core.DestroyDescriptor(smallView);
  core.DestroyTexture(small);
  // These views are not members of the scene, so the live object count in its destructor would not
  // reach zero without this.
  core.DestroyDescriptor(resolveB);
  core.DestroyDescriptor(resolveA);
  core.DestroyDescriptor(otherDepth);
}

TEST(NriLayerRendering, AColourInTheInputLayoutBecomesAnInputAttachmentOfTheRenderPass) {
  tavro_test::VulkanTestOptions options;
  options.dynamic_rendering = false;
  LayerScene legacy(options, {});
  const nri::CoreInterface& core = legacy.kit->core;
  // The scene's own colour image was made without input attachment usage, so this test needs one
  // that has it. The wrapper must be told the same usage flags.
  tavro_test::VulkanTestImage image = legacy.context->CreateImage(
      kSize, kSize, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT);
  nri::TextureVKDesc wrapped;
  wrapped.vkImage = image.image;
  wrapped.vkFormat = image.format;
  wrapped.vkImageUsageFlags = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
  wrapped.width = kSize;
  wrapped.height = kSize;
  nri::Texture* texture = nullptr;
  ASSERT_EQ(legacy.kit->wrapper.CreateTextureVK(legacy.kit->device, wrapped, texture), nri::Result::SUCCESS);
  nri::Descriptor* view = legacy.MakeView(texture, nri::Texture2DViewType::COLOR_ATTACHMENT);
  corvane_nri::RenderPassCache& cache = legacy.kit->device->renderPasses;

  const nri::AccessLayoutStage undefined{nri::Access::NONE, nri::Layout::UNDEFINED, nri::Stage::NONE};
  // Differs from the plain colour state below in its layout alone. Access and stage are equal, so
  // it is the layout that decides whether the layer tracks the texture.
  const nri::AccessLayoutStage input{nri::Access::COLOR_ATTACHMENT_WRITE, nri::Layout::INPUT_ATTACHMENT,
                                     nri::Stage::COLOR_ATTACHMENT};
  const nri::AccessLayoutStage color{nri::Access::COLOR_ATTACHMENT_WRITE, nri::Layout::COLOR_ATTACHMENT,
                                     nri::Stage::COLOR_ATTACHMENT};
  nri::AttachmentDesc target;
  target.descriptor = view;
  target.loadOp = nri::LoadOp::CLEAR;
  nri::RenderingDesc rendering;
  // The same description is used for both begins. Any difference between the two render passes
  // must come from the barriers recorded before them.
  rendering.colors = &target;
  rendering.colorNum = 1;
  legacy.context->Submit([&](VkCommandBuffer vk) {
    nri::CommandBuffer* commands = nullptr;
    ASSERT_EQ(legacy.kit->wrapper.CreateCommandBufferVK(legacy.kit->device, {vk, nri::QueueType::GRAPHICS}, commands),
              nri::Result::SUCCESS);
    legacy.Barrier(*commands, texture, undefined, input);
    EXPECT_EQ(commands->inputAttachments.size(), 1u);
    core.CmdBeginRendering(*commands, rendering);
    ASSERT_TRUE(commands->rendering);
    core.CmdEndRendering(*commands);
    // Out of the input layout, the same attachment is a plain colour again.
    legacy.Barrier(*commands, texture, input, color);
    EXPECT_TRUE(commands->inputAttachments.empty());
    core.CmdBeginRendering(*commands, rendering);
    core.CmdEndRendering(*commands);
    core.DestroyCommandBuffer(commands);
  });
  ASSERT_EQ(cache.RenderPassCount(), 2u);
  // Both descriptions are found again as they were made.
  corvane_nri::RenderPassDesc expected;
  expected.colors.resize(1);
  expected.colors[0].format = VK_FORMAT_R8G8B8A8_UNORM;
  // These values must repeat what the layer filled in, stencil operations included, because the
  // cache compares whole descriptions. Clear is what the attachment asks for, and store is what it
  // gets by leaving the store operation unset.
  expected.colors[0].loadOp = expected.colors[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  expected.colors[0].storeOp = expected.colors[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
  // An attachment that is written and read as an input in one pass cannot stay in the colour-only
  // layout, so the general layout is expected, with colour 0 listed as an input.
  expected.colors[0].layout = VK_IMAGE_LAYOUT_GENERAL;
  expected.inputAttachments = {0};
  EXPECT_NE(cache.GetOrCreateRenderPass(expected), VK_NULL_HANDLE);
  expected.colors[0].layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  expected.inputAttachments.clear();
  EXPECT_NE(cache.GetOrCreateRenderPass(expected), VK_NULL_HANDLE);
  // The lookup creates what it does not find, so a non-null handle alone proves little. A count
  // still at 2 shows that both descriptions matched an existing entry.
  EXPECT_EQ(cache.RenderPassCount(), 2u);
  core.DestroyDescriptor(view);
  core.DestroyTexture(texture);
  legacy.context->DestroyImage(image);
}

TEST(NriLayerRendering, ACachedOnlyCreationThatWouldCompileFailsQuietly) {
  tavro_test::VulkanTestOptions options;
  options.pipeline_creation_cache_control = true;
  LayerScene scene(options, {VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME,
                             VK_EXT_PIPELINE_CREATION_CACHE_CONTROL_EXTENSION_NAME});
  ASSERT_TRUE(scene.kit->device->pipelineCreationCacheControl);
  // The description is written out here because MakePipeline treats a failed creation as a test
  // failure, and the first attempt is meant to fail.
  const nri::VertexAttributeDesc attributes[] = {{0, 0, nri::Format::RGBA32_SFLOAT, 0},
                                                 {1, 16, nri::Format::RGBA32_SFLOAT, 0}};
  const nri::VertexStreamDesc stream{sizeof(Vertex), 0, nri::VertexStreamStepRate::PER_VERTEX};
  const nri::VertexInputDesc input{attributes, 2, &stream, 1};
  nri::ColorAttachmentDesc target;
  target.format = nri::Format::RGBA8_UNORM;
  const nri::ShaderDesc shaders[] = {
      {nri::Stage::VERTEX_SHADER, scene.vertexWords.data(), scene.vertexWords.size() * 4, nullptr},
      {nri::Stage::FRAGMENT_SHADER, scene.fragmentWords.data(), scene.fragmentWords.size() * 4, nullptr}};
  nri::GraphicsPipelineDesc desc;
  desc.pipelineLayout = scene.layout;
  desc.vertexInput = &input;
  desc.outputMerger.colors = &target;
  desc.outputMerger.colorNum = 1;
  desc.shaders = shaders;
  desc.shaderNum = 2;
  desc.creationFlags = nri::PipelineBit::FAIL_UNLESS_CACHED;
  nri::Pipeline* pipeline = nullptr;
  // Lavapipe answers VK_PIPELINE_COMPILE_REQUIRED for a pipeline it has not compiled yet.
  EXPECT_EQ(scene.kit->core.CreateGraphicsPipeline(scene.kit->device, desc, pipeline), nri::Result::FAILURE);
  EXPECT_EQ(pipeline, nullptr);
  // Needing a compile is an expected answer to this request, so it comes back as a result code and
  // is not logged as an error.
  EXPECT_TRUE(scene.kit->log.errors.empty()) << scene.kit->log.errors.front();
  // The same description without the flag succeeds, which shows that the earlier failure came from
  // the flag and not from a mistake in the description.
  desc.creationFlags = nri::PipelineBit::NONE;
  ASSERT_EQ(scene.kit->core.CreateGraphicsPipeline(scene.kit->device, desc, pipeline), nri::Result::SUCCESS);
  // Handing it to the scene gets it destroyed ahead of the layout and the live object check.
  scene.pipelines.push_back(pipeline);
}

TEST(NriLayerRendering, WithoutExtendedDynamicStateStridesAreBakedAndNothingIsCaptured) {
  // The device could do it; the layer is not told, so it keeps to static state.
  LayerScene scene(LibraryOptions(), kLibrariesWithoutDynamicState);
  ASSERT_FALSE(scene.kit->device->extendedDynamicState);
  EXPECT_TRUE(scene.Logged("'extendedDynamicState' is not supported, using static vertex input stride and fixed "
                           "viewport/scissor counts"));
  nri::Pipeline* whole = scene.MakePipeline(nri::CompareFunc::LESS, nri::PipelineBit::NONE);
  nri::Pipeline* linked = scene.MakePipeline(nri::CompareFunc::LESS, nri::PipelineBit::GRAPHICS_PIPELINE_LIBRARIES);
  ASSERT_NE(linked, nullptr);
  // With no dynamic state to capture, the linked pipeline has its depth compare fixed when it is
  // created, like the whole one.
  EXPECT_FALSE(linked->dynamicState.Valid());
  EXPECT_EQ(scene.layout->libraries.Stats().linkCount, 1u) << "libraries serve static state too";
  const std::vector<std::uint8_t> a = scene.Render(Picture(whole));
  EXPECT_EQ(scene.Render(Picture(linked)), a);
  EXPECT_NE(LayerScene::At(a, 32, 32), kBlack) << "a stride of 0 would collapse the triangle";
}

// The bytes a binding covers reach Vulkan with the bind; a bind without a size names the rest of its
// buffer.
TEST(NriLayerRendering, AVertexBufferBindCarriesItsSize) {
  LayerScene scene(LibraryOptions(), kLibraries);
  ASSERT_TRUE(scene.kit->device->extendedDynamicState);
  // Static, because the replacement below has to be a plain function pointer: a lambda that
  // captures does not convert to one, while statics can be used without capture. They outlive the
  // test body, so sizes is cleared before use.
  static PFN_vkCmdBindVertexBuffers2EXT real = nullptr;
  static std::vector<VkDeviceSize> sizes;
  real = scene.kit->device->cmdBindVertexBuffers2;
  sizes.clear();
  // Stands in for the device's bind function, notes the sizes and passes the call on unchanged, so
  // the pixels can still be compared. Vulkan allows the size array to be null, which is noted as
  // 0.
  scene.kit->device->cmdBindVertexBuffers2 = [](VkCommandBuffer commands, std::uint32_t first, std::uint32_t count,
                                                const VkBuffer* buffers, const VkDeviceSize* offsets,
                                                const VkDeviceSize* sizesGiven, const VkDeviceSize* strides) {
    for (std::uint32_t i = 0; i < count; ++i) sizes.push_back(sizesGiven != nullptr ? sizesGiven[i] : 0);
    real(commands, first, count, buffers, offsets, sizesGiven, strides);
  };
  nri::Pipeline* pipeline = scene.MakePipeline(nri::CompareFunc::LESS, nri::PipelineBit::NONE);
  ASSERT_NE(pipeline, nullptr);
  const std::vector<std::uint8_t> whole = scene.Render(Picture(pipeline));
  // Render passed a size of 0, and the layer turned it into the bytes left after offset 0, which
  // is 256 * 32 = 8192. There are two entries because Picture has two draws and Render binds once
  // for each.
  EXPECT_EQ(sizes, (std::vector<VkDeviceSize>{256 * sizeof(Vertex), 256 * sizeof(Vertex)})) << "the whole buffer";
  sizes.clear();
  scene.bindAll = false;
  EXPECT_EQ(scene.Render(Picture(pipeline)), whole);
  EXPECT_EQ(sizes, (std::vector<VkDeviceSize>{9 * sizeof(Vertex), 9 * sizeof(Vertex)})) << "six and three vertices";
  scene.kit->device->cmdBindVertexBuffers2 = real;
  EXPECT_TRUE(scene.kit->log.errors.empty()) << scene.kit->log.errors.front();
}

// A range that does not fit its buffer is refused on either kind of device, so no draw is handed bytes
// past the buffer; one that fits is bound.
TEST(NriLayerRendering, AVertexBufferRangePastItsBufferIsRefused) {
  // A zero size means the rest of the buffer here too. The refused flag says whether exactly one
  // error is expected or none.
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::uint64_t size;
    bool refused;
  };
  constexpr std::uint64_t kBytes = sizeof(Vertex) * 256;
  // The buffer is 8192 bytes and a vertex 32, so the last one starts at 8160. There 32 bytes end
  // exactly at 8192 and fit, while 33 reach 8193 and do not. At offset 8192 nothing is left for a
  // zero size to cover. At 8256 an unsigned remainder would wrap to a huge number, so the offset
  // has to be compared by itself.
  const Case cases[] = {
      {"the whole buffer", 0, 0, false},
      {"the last vertex", kBytes - sizeof(Vertex), sizeof(Vertex), false},
      {"the rest from the last vertex", kBytes - sizeof(Vertex), 0, false},
      {"one byte too many", kBytes - sizeof(Vertex), sizeof(Vertex) + 1, true},
      {"an offset at the end", kBytes, 0, true},
      {"an offset past the end", kBytes + 64, sizeof(Vertex), true},
  };
  // Each kind of device binds through a different Vulkan command, with or without sizes and
  // strides, and the check has to hold ahead of both.
  for (const bool dynamicState : {true, false}) {
    SCOPED_TRACE(dynamicState ? "extended dynamic state" : "static strides");
    LayerScene scene(LibraryOptions(), dynamicState ? kLibraries : kLibrariesWithoutDynamicState);
    ASSERT_EQ(scene.kit->device->extendedDynamicState, dynamicState);
    VkCommandBuffer vk = scene.context->BeginOneTimeCommands();
    nri::CommandBuffer* commands = nullptr;
    ASSERT_EQ(scene.kit->wrapper.CreateCommandBufferVK(scene.kit->device, {vk, nri::QueueType::GRAPHICS}, commands),
              nri::Result::SUCCESS);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      scene.kit->log.errors.clear();
      const nri::VertexBufferDesc buffer{scene.vertexBuffer, c.offset, sizeof(Vertex), c.size};
      // Binding at slot 1 instead of 0 makes the message prove that the base slot is counted in.
      // No pipeline or rendering is needed, as nothing is drawn.
      scene.kit->core.CmdSetVertexBuffers(*commands, 1, &buffer, 1);
      if (c.refused) {
        ASSERT_EQ(scene.kit->log.errors.size(), 1u);
        // The message quotes the size as the caller gave it, so a bind without a size is reported
        // as 0 and not as the remainder worked out from it.
        EXPECT_NE(scene.kit->log.errors.front().find(fmt::format(
                      "CmdSetVertexBuffers: the range of slot 1 (offset {}, size {}) does not fit its buffer of {} "
                      "bytes",
                      c.offset, c.size, kBytes)),
                  std::string::npos)
            << scene.kit->log.errors.front();
      } else {
        EXPECT_TRUE(scene.kit->log.errors.empty()) << scene.kit->log.errors.front();
      }
    }
    scene.kit->log.errors.clear();
    scene.kit->core.DestroyCommandBuffer(commands);
    scene.context->EndOneTimeCommands(vk);
  }
}

}  // namespace
