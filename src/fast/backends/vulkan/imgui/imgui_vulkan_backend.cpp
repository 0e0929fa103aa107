/*
 * Sets up and tears down the ImGui Vulkan renderer back end and supplies the buffer and descriptor
 * helpers it builds on. Init checks the caller's description, creates the pool, pipeline, sampler
 * and command pool, then stores the Backend in ImGui's IO object, where the other entry points
 * find it through CurrentBackend. That ties them to the current ImGui context. The font texture is
 * made later, by NewFrame. Shutdown destroys everything without waiting for the GPU, so the caller
 * must make sure that no submitted work still uses these objects.
 */
#include "fast/backends/vulkan/imgui/imgui_vulkan_backend.h"

#include "fast/backends/vulkan/imgui/imgui_vulkan_state.h"

#include <imgui.h>

#include <cstddef>
#include <memory>
#include <new>

namespace Fast::ImGuiVulkan {
namespace {

constexpr const char* kBackendName = "tavro_vulkan";

// The caller gives either a descriptor pool or a size for one the back end creates. At least two
// images are required, and ImageCount may not be below MinImageCount.
bool InfoIsComplete(const ImGui_ImplVulkan_InitInfo& info) {
  return info.Instance != VK_NULL_HANDLE && info.PhysicalDevice != VK_NULL_HANDLE && info.Device != VK_NULL_HANDLE &&
         info.Queue != VK_NULL_HANDLE && info.RenderPass != VK_NULL_HANDLE &&
         (info.DescriptorPool != VK_NULL_HANDLE || info.DescriptorPoolSize > 0) && info.MinImageCount >= 2 &&
         info.ImageCount >= info.MinImageCount;
}

bool CreateOwnPool(Backend& backend) {
  VkDescriptorPoolSize size{};
  size.type = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  size.descriptorCount = backend.info.DescriptorPoolSize;
  VkDescriptorPoolCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  // Without this flag Vulkan does not allow single sets to be freed, which RemoveTexture does.
  info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
  // Each set holds one combined image sampler, so the same number limits both sets and
  // descriptors.
  info.maxSets = backend.info.DescriptorPoolSize;
  info.poolSizeCount = 1;
  info.pPoolSizes = &size;
  // DestroyObjects reads this flag to choose between destroying the pool and just returning the
  // sets taken from it.
  backend.owns_pool = true;
  return vkCreateDescriptorPool(backend.info.Device, &info, nullptr, &backend.pool) == VK_SUCCESS;
}

bool CreateFontSampler(Backend& backend) {
  VkSamplerCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  info.magFilter = VK_FILTER_LINEAR;
  info.minFilter = VK_FILTER_LINEAR;
  info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
  info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.maxLod = 0.0f;
  return vkCreateSampler(backend.info.Device, &info, nullptr, &backend.font_sampler) == VK_SUCCESS;
}

bool CreateCommandPool(Backend& backend) {
  VkCommandPoolCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
  // Command buffers from this pool can be submitted only to queues of this family, so it must be
  // the family of info.Queue.
  info.queueFamilyIndex = backend.info.QueueFamily;
  return vkCreateCommandPool(backend.info.Device, &info, nullptr, &backend.command_pool) == VK_SUCCESS;
}

// Everything but the backend object itself; safe on a partly made backend.
void DestroyObjects(Backend& backend) {
  const VkDevice device = backend.info.Device;
  // The font goes first, while the pool that its descriptor set came from still exists.
  DestroyFontTexture(backend);
  for (auto& frame : backend.frames) {
    DestroyHostBuffer(backend, frame.vertices);
    DestroyHostBuffer(backend, frame.indices);
  }
  backend.frames.clear();
  if (backend.pool != VK_NULL_HANDLE) {
    // Destroying a pool frees its sets. A pool supplied by the caller has to survive, so there the
    // recorded texture sets are given back one by one.
    if (backend.owns_pool) {
      vkDestroyDescriptorPool(device, backend.pool, nullptr);
    } else {
      for (VkDescriptorSet set : backend.textures) vkFreeDescriptorSets(device, backend.pool, 1, &set);
    }
  }
  backend.textures.clear();
  backend.pool = VK_NULL_HANDLE;
  DestroyPipeline(backend);
  if (backend.font_sampler != VK_NULL_HANDLE) vkDestroySampler(device, backend.font_sampler, nullptr);
  backend.font_sampler = VK_NULL_HANDLE;
  if (backend.command_pool != VK_NULL_HANDLE) vkDestroyCommandPool(device, backend.command_pool, nullptr);
  backend.command_pool = VK_NULL_HANDLE;
}

}  // namespace

// Gives null without an ImGui context or before a successful Init; the entry points treat both as
// nothing to do.
Backend* CurrentBackend() {
  if (ImGui::GetCurrentContext() == nullptr) return nullptr;
  return static_cast<Backend*>(ImGui::GetIO().BackendRendererUserData);
}

bool FindMemoryType(const Backend& backend, std::uint32_t type_bits, VkMemoryPropertyFlags properties,
                    std::uint32_t& index) {
  const auto& memory = backend.memory_properties;
  for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
    // Bit i of type_bits allows memory type i, and the type must have all the requested
    // properties. With type_bits 6, type 0 is skipped and types 1 and 2 are tested, the first
    // match winning. On failure index is left alone.
    if ((type_bits & (1u << i)) != 0 && (memory.memoryTypes[i].propertyFlags & properties) == properties) {
      index = i;
      return true;
    }
  }
  return false;
}

bool CreateHostBuffer(const Backend& backend, VkDeviceSize size, VkBufferUsageFlags usage, HostBuffer& out) {
  const VkDevice device = backend.info.Device;
  // Built in a local, so out changes only when every step has succeeded.
  HostBuffer made;
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  if (vkCreateBuffer(device, &info, nullptr, &made.buffer) != VK_SUCCESS) return false;
  VkMemoryRequirements requirements{};
  vkGetBufferMemoryRequirements(device, made.buffer, &requirements);
  VkMemoryAllocateInfo alloc{};
  alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  alloc.allocationSize = requirements.size;
  // Coherent memory is preferred. The fallback is merely host-visible, and writes to it need
  // FlushHostBuffer before the GPU reads them.
  const bool found =
      FindMemoryType(backend, requirements.memoryTypeBits,
                     VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, alloc.memoryTypeIndex) ||
      FindMemoryType(backend, requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, alloc.memoryTypeIndex);
  if (!found || vkAllocateMemory(device, &alloc, nullptr, &made.memory) != VK_SUCCESS ||
      vkBindBufferMemory(device, made.buffer, made.memory, 0) != VK_SUCCESS ||
      vkMapMemory(device, made.memory, 0, VK_WHOLE_SIZE, 0, &made.mapped) != VK_SUCCESS) {
    // Mapping is the last step, so on failure there is no mapping for DestroyHostBuffer to undo.
    made.mapped = nullptr;
    DestroyHostBuffer(backend, made);
    return false;
  }
  // Records the size asked for, not the possibly larger allocation.
  made.size = size;
  out = made;
  return true;
}

void DestroyHostBuffer(const Backend& backend, HostBuffer& buffer) {
  const VkDevice device = backend.info.Device;
  if (buffer.mapped != nullptr) vkUnmapMemory(device, buffer.memory);
  if (buffer.buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, buffer.buffer, nullptr);
  if (buffer.memory != VK_NULL_HANDLE) vkFreeMemory(device, buffer.memory, nullptr);
  // Resetting the handles makes a repeated call find nothing to release.
  buffer = {};
}

void FlushHostBuffer(const Backend& backend, const HostBuffer& buffer) {
  VkMappedMemoryRange range{};
  range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
  range.memory = buffer.memory;
  range.offset = 0;
  // Flushing the whole mapping from offset 0 avoids rounding a smaller range to the device's
  // non-coherent atom size.
  range.size = VK_WHOLE_SIZE;
  vkFlushMappedMemoryRanges(backend.info.Device, 1, &range);
}

VkDescriptorSet AllocateImageSet(const Backend& backend, VkSampler sampler, VkImageView view, VkImageLayout layout) {
  // Drivers need not refuse sets beyond a pool's size, so the back end keeps count in its own pool.
  const std::size_t in_use = backend.textures.size() + (backend.font.set != VK_NULL_HANDLE ? 1 : 0);
  // The font set takes a place too: with a pool of 128 and the font loaded, 127 textures fit and
  // the next request gets a null handle. A caller's pool is not counted here, so its limit shows
  // up as a failed allocation below.
  if (backend.owns_pool && in_use >= backend.info.DescriptorPoolSize) return VK_NULL_HANDLE;
  VkDescriptorSetAllocateInfo alloc{};
  alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  alloc.descriptorPool = backend.pool;
  alloc.descriptorSetCount = 1;
  alloc.pSetLayouts = &backend.set_layout;
  VkDescriptorSet set = VK_NULL_HANDLE;
  if (vkAllocateDescriptorSets(backend.info.Device, &alloc, &set) != VK_SUCCESS) return VK_NULL_HANDLE;
  VkDescriptorImageInfo image{};
  image.sampler = sampler;
  image.imageView = view;
  image.imageLayout = layout;
  VkWriteDescriptorSet write{};
  write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  write.dstSet = set;
  write.dstBinding = 0;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  write.pImageInfo = &image;
  vkUpdateDescriptorSets(backend.info.Device, 1, &write, 0, nullptr);
  return set;
}

}  // namespace Fast::ImGuiVulkan

bool ImGui_ImplVulkan_Init(const ImGui_ImplVulkan_InitInfo* info) {
  using namespace Fast::ImGuiVulkan;
  if (info == nullptr || !InfoIsComplete(*info) || ImGui::GetCurrentContext() == nullptr) return false;
  ImGuiIO& io = ImGui::GetIO();
  // Refuses to replace a renderer back end that is already installed, including an earlier Init of
  // this one.
  if (io.BackendRendererUserData != nullptr) return false;

  VkPhysicalDeviceProperties properties{};
  vkGetPhysicalDeviceProperties(info->PhysicalDevice, &properties);
  if (properties.apiVersion < info->ApiVersion) return false;

  auto backend = std::unique_ptr<Backend>(new (std::nothrow) Backend);
  if (!backend) return false;
  backend->info = *info;
  if (backend->info.MSAASamples == 0) backend->info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
  vkGetPhysicalDeviceMemoryProperties(info->PhysicalDevice, &backend->memory_properties);
  backend->pool = info->DescriptorPool;
  // One slot of vertex and index buffers for each swapchain image.
  backend->frames.resize(info->ImageCount);

  // The chain stops at the first failure, and DestroyObjects then releases the objects made so
  // far.
  const bool made = (backend->pool != VK_NULL_HANDLE || CreateOwnPool(*backend)) && CreatePipeline(*backend) &&
                    CreateFontSampler(*backend) && CreateCommandPool(*backend);
  if (!made) {
    DestroyObjects(*backend);
    return false;
  }
  // Ownership passes to the IO object only after everything exists; Shutdown deletes it from
  // there.
  io.BackendRendererUserData = backend.release();
  io.BackendRendererName = kBackendName;
  // Tells ImGui that draw commands may carry a vertex offset, which lets one list exceed 65,536
  // vertices with 16-bit indices.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  return true;
}

void ImGui_ImplVulkan_Shutdown() {
  using namespace Fast::ImGuiVulkan;
  Backend* backend = CurrentBackend();
  if (backend == nullptr) return;
  DestroyObjects(*backend);
  delete backend;
  ImGuiIO& io = ImGui::GetIO();
  io.BackendRendererUserData = nullptr;
  io.BackendRendererName = nullptr;
  io.BackendFlags &= ~ImGuiBackendFlags_RendererHasVtxOffset;
}

void ImGui_ImplVulkan_NewFrame() {
  using namespace Fast::ImGuiVulkan;
  Backend* backend = CurrentBackend();
  // The font is created when its set is missing, so a failed attempt is tried again on the next
  // frame.
  if (backend != nullptr && backend->font.set == VK_NULL_HANDLE) CreateFontTexture(*backend);
}

VkDescriptorSet ImGui_ImplVulkan_AddTexture(VkSampler sampler, VkImageView image_view, VkImageLayout image_layout) {
  using namespace Fast::ImGuiVulkan;
  Backend* backend = CurrentBackend();
  if (backend == nullptr || sampler == VK_NULL_HANDLE || image_view == VK_NULL_HANDLE) return VK_NULL_HANDLE;
  const VkDescriptorSet set = AllocateImageSet(*backend, sampler, image_view, image_layout);
  // Recording the set is what later allows RemoveTexture to free it and counts it against the
  // pool.
  if (set != VK_NULL_HANDLE) backend->textures.insert(set);
  return set;
}

void ImGui_ImplVulkan_RemoveTexture(VkDescriptorSet descriptor_set) {
  using namespace Fast::ImGuiVulkan;
  Backend* backend = CurrentBackend();
  // The erase doubles as an ownership check: a null, unknown or already removed set stops here
  // instead of being freed.
  if (backend == nullptr || backend->textures.erase(descriptor_set) == 0) return;
  // Vulkan requires that no pending command buffer still uses the set at this point.
  vkFreeDescriptorSets(backend->info.Device, backend->pool, 1, &descriptor_set);
}
