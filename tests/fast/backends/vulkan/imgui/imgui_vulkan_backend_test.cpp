/*
 * Runs the ImGui Vulkan back end under validation and judges it by the pixels it leaves in
 * off-screen targets. The fixture provides the device, render pass, two targets and an ImGui
 * context, while each test initialises the back end itself. RenderFrame follows the whole path:
 * BuildFrame produces ImGui's draw data, RecordInto turns it into commands inside a render pass,
 * and Read fetches the image. ImGui has one current set of draw data, so a frame must be recorded
 * before the next one is built. Tests compare exact colours, which is why they draw with plain
 * red, green or white on blue.
 */
#include "fast/backends/vulkan/imgui/imgui_vulkan_backend.h"

#include "tavro_test/vulkan_test_context.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Used both for the targets and for ImGui's display size, so one ImGui unit is exactly one pixel
// and expected areas can be worked out from the drawing coordinates.
constexpr std::uint32_t kSize = 256;
// A linear format: 0 and 255 come back unchanged, with no sRGB conversion that could upset the
// exact comparisons.
constexpr VkFormat kFormat = VK_FORMAT_R8G8B8A8_UNORM;
using Pixel = std::array<std::uint8_t, 4>;
constexpr Pixel kClear = {0, 0, 255, 255};
constexpr Pixel kRed = {255, 0, 0, 255};
constexpr Pixel kGreen = {0, 255, 0, 255};

Pixel At(const std::vector<std::uint8_t>& pixels, std::uint32_t x, std::uint32_t y) {
  // Rows are tightly packed at four bytes a pixel, so (2, 1) starts at byte (1 * 256 + 2) * 4 =
  // 1032. Coordinates are not checked.
  const std::size_t i = (std::size_t(y) * kSize + x) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

// Counts pixels in [x0, x1) x [y0, y1) equal to `pixel`.
std::size_t CountIn(const std::vector<std::uint8_t>& pixels, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                    std::uint32_t y1, const Pixel& pixel) {
  std::size_t count = 0;
  // Equal bounds skip the loop and give 0, which the clip cases with no visible area rely on.
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) count += At(pixels, x, y) == pixel ? 1 : 0;
  }
  return count;
}

// A render target the test reads back, one ImGui context, and the Vulkan device under validation.
class ImGuiVulkanBackendTest : public ::testing::Test {
 protected:
  // The framebuffer refers to the image's view, so it is destroyed before the image.
  struct Target {
    tavro_test::VulkanTestImage image;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
  };

  void SetUp() override {
    // Without the layer the message check in TearDown would pass while proving nothing.
    ASSERT_TRUE(context_.ValidationLayerEnabled());
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keeps ImGui from loading or saving a settings file, so runs do not affect each other.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(float(kSize), float(kSize));
    io.DeltaTime = 1.0f / 60.0f;
    // Comes before the targets because their framebuffers are created against this render pass.
    CreateRenderPass();
    targets_[0] = CreateTarget();
    targets_[1] = CreateTarget();
  }

  void TearDown() override {
    // Also runs after tests that never initialised the back end or already shut it down, so it has
    // to tolerate having nothing to release. It must precede DestroyContext, since the back end's
    // data hangs on the ImGui context.
    ImGui_ImplVulkan_Shutdown();
    ImGui::DestroyContext();
    for (auto& target : targets_) {
      vkDestroyFramebuffer(context_.Device(), target.framebuffer, nullptr);
      context_.DestroyImage(target.image);
    }
    if (sampler_ != VK_NULL_HANDLE) vkDestroySampler(context_.Device(), sampler_, nullptr);
    context_.DestroyImage(red_);
    vkDestroyRenderPass(context_.Device(), render_pass_, nullptr);
    context_.Teardown();
    // Checked after Teardown, so messages raised while the device is destroyed, such as those for
    // leaked objects, count as well.
    context_.ExpectNoValidationMessages();
  }

  // A complete description that Init accepts. The refusal test starts from it and spoils one field
  // at a time.
  ImGui_ImplVulkan_InitInfo Info() const {
    ImGui_ImplVulkan_InitInfo info;
    info.ApiVersion = VK_API_VERSION_1_2;
    info.Instance = context_.Instance();
    info.PhysicalDevice = context_.PhysicalDevice();
    info.Device = context_.Device();
    info.QueueFamily = context_.QueueFamily();
    info.Queue = context_.Queue();
    // With no pool given, the non-zero size below asks the back end to make its own; clearing both
    // is one of the refused cases.
    info.DescriptorPool = VK_NULL_HANDLE;
    info.DescriptorPoolSize = 128;
    info.RenderPass = render_pass_;
    info.MinImageCount = 2;
    info.ImageCount = 2;
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.PipelineCache = VK_NULL_HANDLE;
    return info;
  }

  void Init() {
    const ImGui_ImplVulkan_InitInfo info = Info();
    // ASSERT returns from this helper only, so after a failure the calling test still runs on.
    ASSERT_TRUE(ImGui_ImplVulkan_Init(&info));
  }

  // Builds one ImGui frame with `draw`.
  static void BuildFrame(const std::function<void(ImDrawList&)>& draw) {
    // The back end goes first because its first frame makes the font atlas that drawing needs.
    ImGui_ImplVulkan_NewFrame();
    ImGui::NewFrame();
    // The foreground list needs no window and takes display coordinates, so no window border or
    // padding shifts the shapes.
    draw(*ImGui::GetForegroundDrawList());
    ImGui::Render();
  }

  void RecordInto(VkCommandBuffer cb, const Target& target) {
    VkClearValue clear{};
    // Vulkan takes the clear colour as floats; 255 / 255 = 1.0 is stored as 255 again, so
    // untouched pixels equal kClear exactly.
    clear.color = {{kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, kClear[3] / 255.0f}};
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = render_pass_;
    begin.framebuffer = target.framebuffer;
    begin.renderArea = {{0, 0}, {kSize, kSize}};
    begin.clearValueCount = 1;
    begin.pClearValues = &clear;
    vkCmdBeginRenderPass(cb, &begin, VK_SUBPASS_CONTENTS_INLINE);
    // Uses whatever draw data ImGui holds now, so BuildFrame must have run for this very frame.
    ImGui_ImplVulkan_RenderDrawData(ImGui::GetDrawData(), cb);
    vkCmdEndRenderPass(cb);
  }

  std::vector<std::uint8_t> Read(const Target& target) {
    return context_.ReadImage(target.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  }

  std::vector<std::uint8_t> RenderFrame(const std::function<void(ImDrawList&)>& draw) {
    BuildFrame(draw);
    context_.Submit([&](VkCommandBuffer cb) { RecordInto(cb, targets_[0]); });
    return Read(targets_[0]);
  }

  // A 4 x 4 solid red texture in shader-read layout, with a nearest sampler.
  void CreateRedTexture() {
    red_ = context_.CreateImage(4, 4, kFormat, VK_IMAGE_USAGE_SAMPLED_BIT);
    // 4 x 4 pixels of 4 bytes each, 64 bytes in all.
    tavro_test::VulkanTestBuffer staging = context_.CreateHostBuffer(4 * 4 * 4, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    auto* bytes = static_cast<std::uint8_t*>(staging.mapped);
    for (int i = 0; i < 16; ++i) std::memcpy(bytes + i * 4, kRed.data(), 4);
    context_.Submit([&](VkCommandBuffer cb) {
      // An old layout of UNDEFINED lets the driver discard the contents, which is fine because the
      // copy overwrites the whole image.
      tavro_test::VulkanTestContext::TransitionImage(cb, red_.image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
      VkBufferImageCopy region{};
      // Mip level 0 and one array layer. The region's row length stays zero, which tells Vulkan
      // that the buffer rows are tightly packed.
      region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      region.imageExtent = {4, 4, 1};
      vkCmdCopyBufferToImage(cb, staging.buffer, red_.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
      tavro_test::VulkanTestContext::TransitionImage(cb, red_.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    });
    // The copy reads this buffer on the GPU, so it must have finished before the buffer is
    // destroyed.
    context_.DestroyBuffer(staging);
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    // Nearest filtering with clamped edges never mixes in a border colour, so stretching the
    // texture still gives exactly kRed.
    info.magFilter = VK_FILTER_NEAREST;
    info.minFilter = VK_FILTER_NEAREST;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    ASSERT_EQ(vkCreateSampler(context_.Device(), &info, nullptr, &sampler_), VK_SUCCESS);
  }

  VkDescriptorSet AddRed() {
    // The layout named here has to match the one CreateRedTexture leaves the image in. The result
    // is null when the back end is not initialised or its pool is full.
    return ImGui_ImplVulkan_AddTexture(sampler_, red_.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  }

  tavro_test::VulkanTestContext context_;
  VkRenderPass render_pass_ = VK_NULL_HANDLE;
  std::array<Target, 2> targets_;
  tavro_test::VulkanTestImage red_;
  VkSampler sampler_ = VK_NULL_HANDLE;

 private:
  void CreateRenderPass() { ASSERT_EQ(context_.CreateColorRenderPass(kFormat, &render_pass_), VK_SUCCESS); }

  Target CreateTarget() {
    Target target;
    target.image = context_.CreateImage(kSize, kSize, kFormat, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = render_pass_;
    info.attachmentCount = 1;
    info.pAttachments = &target.image.view;
    info.width = kSize;
    info.height = kSize;
    info.layers = 1;
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_EQ(vkCreateFramebuffer(context_.Device(), &info, nullptr, &target.framebuffer), VK_SUCCESS);
    return target;
  }
};

TEST_F(ImGuiVulkanBackendTest, InitAndShutdownTwiceLeaveNothingBehind) {
  CreateRedTexture();
  // The second round proves that Shutdown leaves a state from which Init works again.
  for (int round = 0; round < 2; ++round) {
    Init();
    const ImGui_ImplVulkan_InitInfo info = Info();
    // The refused second Init must not disturb the running back end, which the frame drawn next
    // shows.
    EXPECT_FALSE(ImGui_ImplVulkan_Init(&info)) << "already initialised";
    ASSERT_NE(AddRed(), VK_NULL_HANDLE);  // left registered: Shutdown frees it
    const auto pixels = RenderFrame([](ImDrawList& list) { list.AddText(ImVec2(10, 10), IM_COL32_WHITE, "round"); });
    EXPECT_NE(ImGui::GetIO().Fonts->TexID, nullptr) << "the font atlas is made by the first frame";
    // Fewer clear pixels than the whole target means that the text drew something.
    EXPECT_LT(CountIn(pixels, 0, 0, kSize, kSize, kClear), std::size_t(kSize) * kSize);
    ImGui_ImplVulkan_Shutdown();
    EXPECT_EQ(ImGui::GetIO().Fonts->TexID, nullptr);
    EXPECT_EQ(ImGui::GetIO().BackendRendererUserData, nullptr);
  }
  // TearDown destroys the device: the validation layer reports any object the back end left behind.
}

TEST_F(ImGuiVulkanBackendTest, InitRefusesIncompleteDescriptions) {
  struct Case {
    const char* what;
    void (*mend)(ImGui_ImplVulkan_InitInfo&);
  };
  // Each entry breaks one rule. For the last two image cases, the base has both counts at 2:
  // lowering the minimum to 1 is refused by itself, and lowering the image count to 1 puts it
  // below the minimum.
  const Case cases[] = {
      {"no device", [](ImGui_ImplVulkan_InitInfo& i) { i.Device = VK_NULL_HANDLE; }},
      {"no queue", [](ImGui_ImplVulkan_InitInfo& i) { i.Queue = VK_NULL_HANDLE; }},
      {"no render pass", [](ImGui_ImplVulkan_InitInfo& i) { i.RenderPass = VK_NULL_HANDLE; }},
      {"no pool and no pool size", [](ImGui_ImplVulkan_InitInfo& i) { i.DescriptorPoolSize = 0; }},
      {"one image", [](ImGui_ImplVulkan_InitInfo& i) { i.MinImageCount = 1; }},
      {"fewer images than the minimum", [](ImGui_ImplVulkan_InitInfo& i) { i.ImageCount = 1; }},
      {"Vulkan 1.9", [](ImGui_ImplVulkan_InitInfo& i) { i.ApiVersion = VK_MAKE_API_VERSION(0, 1, 9, 0); }},
  };
  for (const auto& c : cases) {
    // A fresh description for each case, so an earlier change cannot be the reason for a refusal.
    ImGui_ImplVulkan_InitInfo info = Info();
    c.mend(info);
    EXPECT_FALSE(ImGui_ImplVulkan_Init(&info)) << c.what;
    // A refusal must leave nothing attached to ImGui, or the next Init could be refused as a
    // repeat.
    EXPECT_EQ(ImGui::GetIO().BackendRendererUserData, nullptr) << c.what;
  }
  EXPECT_FALSE(ImGui_ImplVulkan_Init(nullptr));

  // Kept so that it can be made current again; TearDown shuts down and destroys the current
  // context.
  ImGuiContext* imgui = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(nullptr);
  const ImGui_ImplVulkan_InitInfo info = Info();
  EXPECT_FALSE(ImGui_ImplVulkan_Init(&info)) << "no ImGui context";
  ImGui::SetCurrentContext(imgui);
}

TEST_F(ImGuiVulkanBackendTest, RegisteredTextureFillsItsRectangleOnly) {
  CreateRedTexture();
  Init();
  const VkDescriptorSet red = AddRed();
  ASSERT_NE(red, VK_NULL_HANDLE);
  const auto pixels =
      RenderFrame([&](ImDrawList& list) { list.AddImage(reinterpret_cast<ImTextureID>(red), ImVec2(64, 32), ImVec2(128, 96)); });
  EXPECT_EQ(CountIn(pixels, 64, 32, 128, 96, kRed), 64u * 64u);
  // The rectangle is 64 x 64 = 4096 pixels, leaving 65536 - 4096 = 61440 clear. The two counts
  // together rule out stray pixels of any other colour.
  EXPECT_EQ(CountIn(pixels, 0, 0, kSize, kSize, kClear), kSize * kSize - 64u * 64u);
}

TEST_F(ImGuiVulkanBackendTest, ClipRectanglesBecomeScissorsClampedToTheFramebuffer) {
  CreateRedTexture();
  Init();
  const auto red = reinterpret_cast<ImTextureID>(AddRed());
  struct Case {
    const char* what;
    ImVec2 clip_min, clip_max;
    std::uint32_t x0, y0, x1, y1;  // the red area expected
  };
  // In the second case x from -64 to 64 is cut to 0 to 64, and y from 200 to 400 to 200 to 256,
  // leaving 64 x 56 = 3584 red pixels. Negative scissor offsets are invalid in Vulkan, so the
  // clamp is needed for validation too.
  const Case cases[] = {
      {"left half", {0, 0}, {128, 256}, 0, 0, 128, 256},
      {"reaching outside the framebuffer", {-64, 200}, {64, 400}, 0, 200, 64, 256},
      {"wholly outside", {300, 300}, {400, 400}, 0, 0, 0, 0},
      {"empty", {50, 50}, {50, 80}, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto pixels = RenderFrame([&](ImDrawList& list) {
      list.PushClipRect(c.clip_min, c.clip_max);
      // Larger than the target on every side, so the clip rectangle alone decides what turns red.
      list.AddImage(red, ImVec2(-100, -100), ImVec2(500, 500));
      list.PopClipRect();
    });
    const std::size_t area = std::size_t(c.x1 - c.x0) * (c.y1 - c.y0);
    EXPECT_EQ(CountIn(pixels, c.x0, c.y0, c.x1, c.y1, kRed), area) << c.what;
    EXPECT_EQ(CountIn(pixels, 0, 0, kSize, kSize, kClear), kSize * kSize - area) << c.what;
  }
}

TEST_F(ImGuiVulkanBackendTest, TextLineDrawsOnlyInsideItsBox) {
  Init();
  const char* text = "Tavro 0123 ImGui";
  const ImVec2 origin(40, 100);
  ImVec2 size;
  const auto pixels = RenderFrame([&](ImDrawList& list) {
    // Measured inside the frame because ImGui has a current font only after NewFrame. RenderFrame
    // runs the lambda before it returns, so the size is set when it is used below.
    size = ImGui::CalcTextSize(text);
    list.AddText(origin, IM_COL32_WHITE, text);
  });
  ASSERT_GT(size.x, 0.0f);
  const auto x0 = std::uint32_t(origin.x), y0 = std::uint32_t(origin.y);
  // The added 1 makes the end bound cover a partly filled last pixel: a right edge at 140.5 gives
  // 141, and pixel 140 is still counted.
  const auto x1 = std::uint32_t(origin.x + size.x + 1), y1 = std::uint32_t(origin.y + size.y + 1);
  const std::size_t box = std::size_t(x1 - x0) * (y1 - y0);
  EXPECT_LT(CountIn(pixels, x0, y0, x1, y1, kClear), box) << "the text drew something";
  // The bracket is the number of changed pixels in the box. If the whole target has lost just that
  // many clear pixels, none changed elsewhere.
  EXPECT_EQ(CountIn(pixels, 0, 0, kSize, kSize, kClear), kSize * kSize - (box - CountIn(pixels, x0, y0, x1, y1, kClear)))
      << "nothing outside the text box";
}

TEST_F(ImGuiVulkanBackendTest, NullTextureIdentifierDrawsWithTheFontAtlas) {
  Init();
  const auto pixels = RenderFrame([](ImDrawList& list) {
    // Both corners use the atlas's white texel, so every sample is white and the vertex colour
    // comes out as pure green.
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    list.AddImage(nullptr, ImVec2(10, 10), ImVec2(50, 30), white, white, IM_COL32(0, 255, 0, 255));
  });
  EXPECT_EQ(CountIn(pixels, 10, 10, 50, 30, kGreen), 40u * 20u);
}

TEST_F(ImGuiVulkanBackendTest, UserCallbacksRunAndResetRenderStateKeepsDrawing) {
  Init();
  struct Seen {
    int calls = 0;
    const ImDrawList* list = nullptr;
  } seen;
  const auto pixels = RenderFrame([&](ImDrawList& list) {
    list.AddCallback(
        [](const ImDrawList* parent, const ImDrawCmd* cmd) {
          // A lambda without captures is needed to convert to ImGui's function pointer, so the
          // state travels through the user data. It runs while the frame is recorded, when `seen`
          // is still alive.
          auto* s = static_cast<Seen*>(cmd->UserCallbackData);
          ++s->calls;
          s->list = parent;
        },
        &seen);
    // A marker value and not a real function: the back end must recognise it and set its state
    // again instead of calling it.
    list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    list.AddRectFilled(ImVec2(0, 0), ImVec2(16, 16), IM_COL32(0, 255, 0, 255));
  });
  EXPECT_EQ(seen.calls, 1);
  EXPECT_NE(seen.list, nullptr);
  EXPECT_EQ(CountIn(pixels, 0, 0, 16, 16, kGreen), 256u);
}

TEST_F(ImGuiVulkanBackendTest, TextureRegistrationStaysWithinThePool) {
  CreateRedTexture();
  EXPECT_EQ(AddRed(), VK_NULL_HANDLE) << "before Init";
  Init();
  // Far more cycles than the pool's 128 sets, so this passes only if removal really gives a set
  // back.
  for (int i = 0; i < 1000; ++i) {
    const VkDescriptorSet set = AddRed();
    ASSERT_NE(set, VK_NULL_HANDLE) << "cycle " << i;
    ImGui_ImplVulkan_RemoveTexture(set);
  }
  EXPECT_EQ(ImGui_ImplVulkan_AddTexture(VK_NULL_HANDLE, red_.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL),
            VK_NULL_HANDLE);

  // Unknown, already removed and the font atlas's own identifiers are ignored.
  const VkDescriptorSet removed = AddRed();
  ImGui_ImplVulkan_RemoveTexture(removed);
  // The repeated removal must not free the set a second time.
  ImGui_ImplVulkan_RemoveTexture(removed);
  ImGui_ImplVulkan_RemoveTexture(VK_NULL_HANDLE);
  // A made-up handle that must be recognised as unknown before it reaches Vulkan.
  ImGui_ImplVulkan_RemoveTexture(reinterpret_cast<VkDescriptorSet>(std::uintptr_t(0x1234)));
  // Makes the font atlas, so that the next line has a real identifier to try to remove.
  ImGui_ImplVulkan_NewFrame();
  ImGui_ImplVulkan_RemoveTexture(reinterpret_cast<VkDescriptorSet>(ImGui::GetIO().Fonts->TexID));

  // A removed identifier is not drawn; the font atlas still is.
  const auto pixels = RenderFrame([&](ImDrawList& list) {
    list.AddImage(reinterpret_cast<ImTextureID>(removed), ImVec2(0, 0), ImVec2(64, 64));
    list.AddRectFilled(ImVec2(100, 100), ImVec2(110, 110), IM_COL32(0, 255, 0, 255));
  });
  EXPECT_EQ(CountIn(pixels, 0, 0, 64, 64, kClear), 64u * 64u);
  EXPECT_EQ(CountIn(pixels, 100, 100, 110, 110, kGreen), 100u);

  // The pool holds 128 sets, one of them the font atlas's.
  std::vector<VkDescriptorSet> sets;
  // Ends at the first null result, which is not stored. The limit of 200 stops the loop if the
  // pool never reports that it is full.
  for (VkDescriptorSet set = AddRed(); set != VK_NULL_HANDLE && sets.size() < 200; set = AddRed()) {
    sets.push_back(set);
  }
  EXPECT_EQ(sets.size(), 127u);
  // With the pool full, freeing one set must make room for one more.
  ImGui_ImplVulkan_RemoveTexture(sets.back());
  sets.back() = AddRed();
  EXPECT_NE(sets.back(), VK_NULL_HANDLE);

  ImGui_ImplVulkan_Shutdown();
  EXPECT_EQ(AddRed(), VK_NULL_HANDLE) << "after Shutdown";
  // Shutdown has already released this set, so the late removal must do nothing.
  ImGui_ImplVulkan_RemoveTexture(sets.front());
}

TEST_F(ImGuiVulkanBackendTest, TwoFramesInFlightWithGrowingDrawData) {
  Init();
  // Each 2 x 2 rectangle is 4 vertices; they fill the target row by row, 128 to a row.
  auto quads = [](std::uint32_t vertex_count, ImU32 colour) {
    // Captures by value because the returned lambda outlives the parameters.
    return [=](ImDrawList& list) {
      for (std::uint32_t q = 0; q < vertex_count / 4; ++q) {
        // Quad 130 lands at x = (130 % 128) * 2 = 4 and y = (130 / 128) * 2 = 2. The largest
        // count, 12500 quads, takes 98 rows or 196 pixels, so it fits in the target.
        const float x = float(q % 128) * 2, y = float(q / 128) * 2;
        list.AddRectFilled(ImVec2(x, y), ImVec2(x + 2, y + 2), colour);
      }
    };
  };
  // The first frame grows through 100, 10000 and 50000 vertices; the second goes 1000, 50000, 100,
  // so shrinking after a large frame is covered too. The counts stay below 65536 and fit 16-bit
  // indices.
  const std::array<std::array<std::uint32_t, 2>, 3> pairs = {{{100, 1000}, {10000, 50000}, {50000, 100}}};
  const std::array<Pixel, 2> colours = {kRed, kGreen};

  VkCommandBufferAllocateInfo alloc{};
  alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  alloc.commandPool = context_.CommandPool();
  alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  alloc.commandBufferCount = 2;
  std::array<VkCommandBuffer, 2> cbs{};
  ASSERT_EQ(vkAllocateCommandBuffers(context_.Device(), &alloc, cbs.data()), VK_SUCCESS);
  for (const auto& pair : pairs) {
    // Both frames are recorded before either is submitted, so each uses its own buffer set.
    for (int f = 0; f < 2; ++f) {
      const Pixel& c = colours[f];
      ImDrawData* data = nullptr;
      BuildFrame(quads(pair[f], IM_COL32(c[0], c[1], c[2], c[3])));
      data = ImGui::GetDrawData();
      // A square-cornered filled rectangle is exactly four vertices without a blended edge, so the
      // total is the request rounded down to whole quads.
      ASSERT_EQ(std::uint32_t(data->TotalVtxCount), pair[f] / 4 * 4);
      VkCommandBufferBeginInfo begin{};
      begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
      // From the second pair on, this implicitly resets the earlier recording, which needs a
      // command pool that allows single buffers to be reset.
      vkBeginCommandBuffer(cbs[f], &begin);
      // The next BuildFrame replaces ImGui's draw data, so the vertices must have been copied out
      // by the time this returns.
      RecordInto(cbs[f], targets_[f]);
      vkEndCommandBuffer(cbs[f]);
    }
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 2;
    submit.pCommandBuffers = cbs.data();
    ASSERT_EQ(vkQueueSubmit(context_.Queue(), 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
    // No fence is used; waiting for the queue makes it valid to read the targets and to record the
    // same command buffers again.
    ASSERT_EQ(vkQueueWaitIdle(context_.Queue()), VK_SUCCESS);

    for (int f = 0; f < 2; ++f) {
      const auto pixels = Read(targets_[f]);
      const std::uint32_t quad_count = pair[f] / 4;
      // Each quad covers 2 x 2 pixels without overlap: 100 vertices give 25 quads and 100 pixels.
      const std::size_t covered = std::size_t(quad_count) * 4;
      EXPECT_EQ(CountIn(pixels, 0, 0, kSize, kSize, colours[f]), covered) << pair[f] << " vertices";
      EXPECT_EQ(CountIn(pixels, 0, 0, kSize, kSize, kClear), kSize * kSize - covered) << pair[f] << " vertices";
      const std::uint32_t last = quad_count - 1;
      // Samples the lower right pixel of the last quad, (49, 1) for 25 quads, to show that the end
      // of the vertex data arrived.
      EXPECT_EQ(At(pixels, (last % 128) * 2 + 1, (last / 128) * 2 + 1), colours[f]) << "the last quad drew";
    }
  }
  vkFreeCommandBuffers(context_.Device(), context_.CommandPool(), 2, cbs.data());
}

}  // namespace
