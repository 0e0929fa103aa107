/*
 * Copies ImGui's font atlas into a sampled GPU image and gives ImGui the descriptor set that names
 * it. CreateFontTexture drives the work: pixels go into a mapped staging buffer, CreateImage makes
 * the image, its memory and its view, Upload records and submits the copy and waits for the queue,
 * and then the set is allocated. The handles live in the back end's font member, where a null set
 * means there is no atlas. Whichever step fails, DestroyFontTexture takes down what was already
 * made.
 */
#include "fast/backends/vulkan/imgui/imgui_vulkan_state.h"

#include <imgui.h>

#include <cstring>
#include <mutex>

#include "fast/nri/corvane_nri/vulkan_image_barriers.h"

namespace Fast::ImGuiVulkan {
namespace {

// Writes each handle straight into backend.font and cleans up nothing on failure: a false return
// may leave an image or memory behind, which CreateFontTexture hands to DestroyFontTexture. The
// view is made last because it needs an image already bound to memory.
bool CreateImage(Backend& backend, std::uint32_t width, std::uint32_t height) {
  const VkDevice device = backend.info.Device;
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = VK_FORMAT_R8G8B8A8_UNORM;
  info.extent = {width, height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (vkCreateImage(device, &info, nullptr, &backend.font.image) != VK_SUCCESS) return false;

  VkMemoryRequirements requirements{};
  vkGetImageMemoryRequirements(device, backend.font.image, &requirements);
  VkMemoryAllocateInfo alloc{};
  alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  alloc.allocationSize = requirements.size;
  if (!FindMemoryType(backend, requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
                      alloc.memoryTypeIndex) ||
      vkAllocateMemory(device, &alloc, nullptr, &backend.font.memory) != VK_SUCCESS ||
      vkBindImageMemory(device, backend.font.image, backend.font.memory, 0) != VK_SUCCESS) {
    return false;
  }

  VkImageViewCreateInfo view{};
  view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  view.image = backend.font.image;
  view.viewType = VK_IMAGE_VIEW_TYPE_2D;
  view.format = VK_FORMAT_R8G8B8A8_UNORM;
  view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  return vkCreateImageView(device, &view, nullptr, &backend.font.view) == VK_SUCCESS;
}

void RecordUpload(VkCommandBuffer cb, VkImage image, VkBuffer staging, std::uint32_t width, std::uint32_t height) {
  const VkImageSubresourceRange range = corvane_nri::VulkanColorRange();
  // The image has just been created in the undefined layout, so there is no earlier content or
  // access to wait for. The barrier moves it to the transfer destination layout that the copy
  // below names.
  corvane_nri::CmdVulkanImageBarrier(cb, image, range, {}, corvane_nri::kVulkanTransferWrite);

  // The zeroed bufferRowLength and bufferImageHeight tell Vulkan that the rows are tightly packed,
  // which matches the width * height * 4 bytes staged by CreateFontTexture.
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageExtent = {width, height, 1};
  vkCmdCopyBufferToImage(cb, staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);

  // Makes the copied texels visible to fragment shader reads and leaves the image in the layout
  // that its descriptor set declares.
  corvane_nri::CmdVulkanImageBarrier(
      cb, image, range, corvane_nri::kVulkanTransferWrite,
      {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT});
}

bool SubmitAndWait(const ImGui_ImplVulkan_InitInfo& info, const VkSubmitInfo& submit) {
  // The lock starts empty and takes the mutex only if the caller gave one. It is held until the
  // function returns, so it spans both calls, as Vulkan wants access to a queue externally
  // synchronized for the wait as well as for the submit.
  std::unique_lock<std::mutex> lock;
  if (info.QueueMutex != nullptr) lock = std::unique_lock(*info.QueueMutex);
  return vkQueueSubmit(info.Queue, 1, &submit, VK_NULL_HANDLE) == VK_SUCCESS &&
         vkQueueWaitIdle(info.Queue) == VK_SUCCESS;
}

// Copies the staged pixels into the image with a one-time command buffer, and waits for the queue.
bool Upload(Backend& backend, const HostBuffer& staging, std::uint32_t width, std::uint32_t height) {
  const VkDevice device = backend.info.Device;
  VkCommandBufferAllocateInfo alloc{};
  alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  alloc.commandPool = backend.command_pool;
  alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  alloc.commandBufferCount = 1;
  VkCommandBuffer cb = VK_NULL_HANDLE;
  if (vkAllocateCommandBuffers(device, &alloc, &cb) != VK_SUCCESS) return false;

  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  bool done = vkBeginCommandBuffer(cb, &begin) == VK_SUCCESS;
  if (done) {
    RecordUpload(cb, backend.font.image, staging.buffer, width, height);
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cb;
    done = vkEndCommandBuffer(cb) == VK_SUCCESS && SubmitAndWait(backend.info, submit);
  }
  // Reached on success and on failure alike once the buffer is allocated. After a successful wait
  // the queue is idle, so the buffer is no longer pending and may be freed.
  vkFreeCommandBuffers(device, backend.command_pool, 1, &cb);
  return done;
}

}  // namespace

bool CreateFontTexture(Backend& backend) {
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  if (pixels == nullptr || width <= 0 || height <= 0) return false;
  // Four bytes per pixel, multiplied in 64 bits: a 512 by 64 atlas takes 131072 bytes.
  const VkDeviceSize bytes = VkDeviceSize(width) * VkDeviceSize(height) * 4;

  HostBuffer staging;
  if (!CreateHostBuffer(backend, bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, staging)) return false;
  std::memcpy(staging.mapped, pixels, bytes);
  FlushHostBuffer(backend, staging);

  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  bool made = CreateImage(backend, w, h) && Upload(backend, staging, w, h);
  // Upload has waited for the queue, so the staging buffer can go here whether or not the image
  // was made.
  DestroyHostBuffer(backend, staging);
  if (made) {
    backend.font.set = AllocateImageSet(backend, backend.font_sampler, backend.font.view,
                                        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    made = backend.font.set != VK_NULL_HANDLE;
  }
  // Also covers an exhausted pool: the image is complete by then but cannot be sampled without a
  // set, so it is released and a later call starts again from nothing.
  if (!made) {
    DestroyFontTexture(backend);
    return false;
  }
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(backend.font.set));
  return true;
}

void DestroyFontTexture(Backend& backend) {
  const VkDevice device = backend.info.Device;
  // The set goes first, then the view, the image and its memory, so that nothing is destroyed
  // while another object still refers to it. ImGui's identifier is cleared with the set, as it
  // holds that same handle.
  if (backend.font.set != VK_NULL_HANDLE) {
    vkFreeDescriptorSets(device, backend.pool, 1, &backend.font.set);
    ImGui::GetIO().Fonts->SetTexID(nullptr);
  }
  if (backend.font.view != VK_NULL_HANDLE) vkDestroyImageView(device, backend.font.view, nullptr);
  if (backend.font.image != VK_NULL_HANDLE) vkDestroyImage(device, backend.font.image, nullptr);
  if (backend.font.memory != VK_NULL_HANDLE) vkFreeMemory(device, backend.font.memory, nullptr);
  // Null handles make a second call harmless, and they tell RenderDrawData that the atlas has to
  // be made again.
  backend.font = {};
}

}  // namespace Fast::ImGuiVulkan
