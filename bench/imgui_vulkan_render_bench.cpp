// Recording cost of the ImGui renderer back end: one ImGui_ImplVulkan_RenderDrawData call for a frame of
// 10,000 vertices (2,500 filled rectangles), on the software Vulkan device without validation. The
// command buffer is never submitted, so the two buffer sets can be reused at once.

#include "fast/backends/vulkan/imgui/imgui_vulkan_backend.h"

#include "tavro_test/vulkan_test_context.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <stdexcept>

namespace {

// Builds the render target, the ImGui frame and one command buffer once, then records the same
// draw data again and again as the timed work. The begin and end lambdas open and close the
// command buffer and its render pass around the records. The framebuffer, the back end and the
// pass begin info all use the same render pass, so a change of its format or attachments affects
// all three.
constexpr std::uint32_t kSize = 256;
// Limits how far the command buffer grows: without the regular reset, its memory would rise with
// the iteration count.
constexpr int kRecordsPerCommandBuffer = 256;

// Throws instead of handing back a null handle, as the framebuffer and the back end both need it.
// The caller owns the render pass and destroys it.
VkRenderPass CreateRenderPass(const tavro_test::VulkanTestContext& context) {
  VkRenderPass render_pass = VK_NULL_HANDLE;
  if (context.CreateColorRenderPass(VK_FORMAT_R8G8B8A8_UNORM, &render_pass) != VK_SUCCESS) {
    throw std::runtime_error("imgui bench: vkCreateRenderPass failed");
  }
  return render_pass;
}

void BM_ImGuiVulkanRenderDrawData10kVertices(benchmark::State& state) {
  tavro_test::VulkanTestOptions options;
  options.validation = false;
  tavro_test::VulkanTestContext context(options);
  const VkDevice device = context.Device();
  const VkRenderPass render_pass = CreateRenderPass(context);
  tavro_test::VulkanTestImage target =
      context.CreateImage(kSize, kSize, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
  VkFramebufferCreateInfo fb_info{};
  fb_info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
  fb_info.renderPass = render_pass;
  fb_info.attachmentCount = 1;
  fb_info.pAttachments = &target.view;
  fb_info.width = kSize;
  fb_info.height = kSize;
  fb_info.layers = 1;
  VkFramebuffer framebuffer = VK_NULL_HANDLE;
  vkCreateFramebuffer(device, &fb_info, nullptr, &framebuffer);

  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  // No platform back end runs here, so the display size and time step that ImGui::NewFrame expects
  // are set by hand.
  io.DisplaySize = ImVec2(float(kSize), float(kSize));
  io.DeltaTime = 1.0f / 60.0f;
  ImGui_ImplVulkan_InitInfo info;
  info.ApiVersion = VK_API_VERSION_1_2;
  info.Instance = context.Instance();
  info.PhysicalDevice = context.PhysicalDevice();
  info.Device = device;
  info.QueueFamily = context.QueueFamily();
  info.Queue = context.Queue();
  info.DescriptorPoolSize = 128;
  info.RenderPass = render_pass;
  info.MinImageCount = 2;
  info.ImageCount = 2;
  if (!ImGui_ImplVulkan_Init(&info)) {
    state.SkipWithError("ImGui_ImplVulkan_Init failed");
    return;
  }
  ImGui_ImplVulkan_NewFrame();
  ImGui::NewFrame();
  ImDrawList& list = *ImGui::GetForegroundDrawList();
  for (int q = 0; q < 2500; ++q) {
    // Lays 4-pixel squares on a 50 by 50 grid with a 5-pixel pitch. The last, q = 2499, starts at
    // (245, 245) and ends at 249, still inside the 256-pixel target.
    const float x = float(q % 50) * 5, y = float(q / 50) * 5;
    list.AddRectFilled(ImVec2(x, y), ImVec2(x + 4, y + 4), IM_COL32(200, 100, 50, 255));
  }
  ImGui::Render();
  ImDrawData* draw_data = ImGui::GetDrawData();

  VkCommandBuffer cb = VK_NULL_HANDLE;
  VkCommandBufferAllocateInfo alloc{};
  alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  alloc.commandPool = context.CommandPool();
  alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  alloc.commandBufferCount = 1;
  vkAllocateCommandBuffers(device, &alloc, &cb);
  VkClearValue clear{};
  VkRenderPassBeginInfo pass{};
  pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
  pass.renderPass = render_pass;
  pass.framebuffer = framebuffer;
  pass.renderArea = {{0, 0}, {kSize, kSize}};
  pass.clearValueCount = 1;
  pass.pClearValues = &clear;
  auto begin = [&] {
    VkCommandBufferBeginInfo cb_begin{};
    cb_begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    vkBeginCommandBuffer(cb, &cb_begin);
    vkCmdBeginRenderPass(cb, &pass, VK_SUBPASS_CONTENTS_INLINE);
  };
  // Leaves the buffer ready for the next begin. Resetting a single buffer requires a command pool
  // created with the flag that allows it.
  auto end = [&] {
    vkCmdEndRenderPass(cb);
    vkEndCommandBuffer(cb);
    vkResetCommandBuffer(cb, 0);
  };

  begin();
  int recorded = 0;
  for (auto _ : state) {
    ImGui_ImplVulkan_RenderDrawData(draw_data, cb);
    // After 300 iterations, for example, the buffer has been renewed once and holds 44 records,
    // which the end() after the loop closes. The renewal runs with the timer paused.
    if (++recorded % kRecordsPerCommandBuffer == 0) {
      state.PauseTiming();
      end();
      begin();
      state.ResumeTiming();
    }
  }
  end();
  state.counters["vertices"] = draw_data->TotalVtxCount;

  vkFreeCommandBuffers(device, context.CommandPool(), 1, &cb);
  // The back end shuts down while its ImGui context and the device still exist, and the
  // framebuffer goes before the image whose view it uses.
  ImGui_ImplVulkan_Shutdown();
  ImGui::DestroyContext();
  vkDestroyFramebuffer(device, framebuffer, nullptr);
  context.DestroyImage(target);
  vkDestroyRenderPass(device, render_pass, nullptr);
}
BENCHMARK(BM_ImGuiVulkanRenderDrawData10kVertices)->Unit(benchmark::kMicrosecond);

}  // namespace
