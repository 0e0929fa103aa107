/*
 * Looks up device queues and creates, describes and destroys textures, image views and semaphore
 * wrappers on top of Vulkan. A texture either gets its own image and memory here or wraps an image
 * made elsewhere, and its stored description is what view creation later checks requests against.
 * Creation calls first null their output, validate, then build the object, and raise the device's
 * live object count only once nothing can fail any more. The matching destroy calls lower that
 * count and release just what the wrapper owns. Destroy calls and native-handle getters accept
 * null.
 */
#include "fast/nri/resources.h"

#include "fast/nri/formats.h"
#include "fast/nri/vk_result.h"

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <new>

namespace nri {
namespace {

// What a view type demands: the usage its texture must have been created with, the Vulkan usage
// the view itself is limited to, and whether it is rendered to, which decides how its aspects are
// chosen.
struct ViewTypeInfo {
  TextureUsageBits requiredUsage;
  VkImageUsageFlags vkUsage;
  bool attachment;
};

// Fills `info` for a known view type. An unlisted value returns false and leaves `info` untouched,
// which CreateTextureView turns into INVALID_ARGUMENT.
bool DescribeViewType(Texture2DViewType type, ViewTypeInfo& info) {
  switch (type) {
    case Texture2DViewType::SHADER_RESOURCE_2D:
    case Texture2DViewType::SHADER_RESOURCE_2D_ARRAY:
    case Texture2DViewType::SHADER_RESOURCE_CUBE:
      info = {TextureUsage::SHADER_RESOURCE, VK_IMAGE_USAGE_SAMPLED_BIT, false};
      return true;
    case Texture2DViewType::SHADER_RESOURCE_STORAGE_2D:
    case Texture2DViewType::SHADER_RESOURCE_STORAGE_2D_ARRAY:
      info = {TextureUsage::SHADER_RESOURCE_STORAGE, VK_IMAGE_USAGE_STORAGE_BIT, false};
      return true;
    case Texture2DViewType::COLOR_ATTACHMENT:
      info = {TextureUsage::COLOR_ATTACHMENT, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, true};
      return true;
    case Texture2DViewType::DEPTH_STENCIL_ATTACHMENT:
      info = {TextureUsage::DEPTH_STENCIL_ATTACHMENT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, true};
      return true;
  }
  return false;
}

// Cube and array types map directly, so an array type stays an array view even with one layer. The
// remaining types follow the layer count: a colour attachment over 4 layers becomes a 2D array
// view, over 1 layer a plain 2D view.
VkImageViewType ViewTypeFor(Texture2DViewType type, Dim_t layerNum) {
  switch (type) {
    case Texture2DViewType::SHADER_RESOURCE_CUBE:
      return VK_IMAGE_VIEW_TYPE_CUBE;
    case Texture2DViewType::SHADER_RESOURCE_2D_ARRAY:
    case Texture2DViewType::SHADER_RESOURCE_STORAGE_2D_ARRAY:
      return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    default:
      return layerNum > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
  }
}

// Usage bits without a line here are dropped, so a usage made up only of such bits gives 0, which
// CreateCommittedTexture rejects.
VkImageUsageFlags ToVkUsage(TextureUsageBits usage) {
  VkImageUsageFlags flags = 0;
  if ((usage & TextureUsage::SHADER_RESOURCE) != 0) flags |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if ((usage & TextureUsage::SHADER_RESOURCE_STORAGE) != 0) flags |= VK_IMAGE_USAGE_STORAGE_BIT;
  if ((usage & TextureUsage::COLOR_ATTACHMENT) != 0) flags |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if ((usage & TextureUsage::DEPTH_STENCIL_ATTACHMENT) != 0) flags |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  if ((usage & TextureUsage::INPUT_ATTACHMENT) != 0) flags |= VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
  return flags;
}

// The reverse of ToVkUsage for wrapped images. Vulkan flags with no counterpart here, such as the
// transfer bits, are left out of the result.
TextureUsageBits FromVkUsage(VkImageUsageFlags flags) {
  TextureUsageBits usage = TextureUsage::NONE;
  if ((flags & VK_IMAGE_USAGE_SAMPLED_BIT) != 0) usage |= TextureUsage::SHADER_RESOURCE;
  if ((flags & VK_IMAGE_USAGE_STORAGE_BIT) != 0) usage |= TextureUsage::SHADER_RESOURCE_STORAGE;
  if ((flags & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) != 0) usage |= TextureUsage::COLOR_ATTACHMENT;
  if ((flags & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0) usage |= TextureUsage::DEPTH_STENCIL_ATTACHMENT;
  if ((flags & VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT) != 0) usage |= TextureUsage::INPUT_ATTACHMENT;
  return usage;
}

// Square 2D textures whose layers come in sixes can also be viewed as cubes.
bool CubeCompatible(const TextureDesc& desc) {
  // 6 or 12 layers pass, 8 do not. Vulkan allows the cube-compatible flag only on square,
  // single-sampled 2D images with at least six layers.
  return desc.type == TextureType::TEXTURE_2D && desc.width == desc.height && desc.layerNum >= 6 &&
         desc.layerNum % 6 == 0 && desc.sampleNum == 1;
}

}  // namespace

std::uint32_t FindMemoryType(VkPhysicalDevice physicalDevice, std::uint32_t typeBits, VkMemoryPropertyFlags wanted) {
  VkPhysicalDeviceMemoryProperties properties{};
  vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
  for (std::uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
    // Bit i of `typeBits` stands for memory type i, so 0b1010 allows only types 1 and 3. A
    // `wanted` of 0 is met by every allowed type, which CreateCommittedTexture uses as its
    // fallback.
    if ((typeBits & (1u << i)) != 0 && (properties.memoryTypes[i].propertyFlags & wanted) == wanted) return i;
  }
  return UINT32_MAX;
}

// Matches on both type and index. The queue handed out is borrowed from `device->queues`, so the
// caller must not delete it.
Result GetQueue(Device* device, QueueType queueType, std::uint32_t queueIndex, Queue*& queue) {
  queue = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  for (const auto& candidate : device->queues) {
    if (candidate->type == queueType && candidate->index == queueIndex) {
      queue = candidate.get();
      return Result::SUCCESS;
    }
  }
  device->ReportError(fmt::format("GetQueue: the device has no queue {} of type {}", queueIndex,
                                  static_cast<unsigned>(queueType)));
  return Result::INVALID_ARGUMENT;
}

VkDevice_T* GetDeviceNativeObject(const Device* device) { return device != nullptr ? device->handle : nullptr; }

// Returns a reference into the texture, valid only while the texture lives. A null texture gives
// one shared default description, so the caller always has something to read.
const TextureDesc& GetTextureDesc(const Texture* texture) {
  static const TextureDesc kNone{};
  return texture != nullptr ? texture->desc : kNone;
}

// Checks the request against the texture's stored description before any Vulkan call, and reports
// through the texture's device. The new descriptor keeps a plain pointer to the texture, so the
// texture must outlive its use through the view.
Result CreateTextureView(const Texture2DViewDesc& viewDesc, Descriptor*& textureView) {
  textureView = nullptr;
  const Texture* texture = viewDesc.texture;
  if (texture == nullptr) return Result::INVALID_ARGUMENT;
  const Device& device = *texture->device;
  const TextureDesc& desc = texture->desc;

  ViewTypeInfo info{};
  if (!DescribeViewType(viewDesc.viewType, info)) {
    device.ReportError("CreateTextureView: unknown view type");
    return Result::INVALID_ARGUMENT;
  }
  // A view cannot use its image in a way the image was not created for, so the matching bit must
  // be in the texture's usage.
  if ((desc.usage & info.requiredUsage) == 0) {
    device.ReportError("CreateTextureView: the texture's usage does not allow this view type");
    return Result::INVALID_ARGUMENT;
  }
  // UNKNOWN in the view description means "same as the texture". UNDEFINED after the conversion
  // means that neither source gave a format Vulkan can use.
  const VkFormat format = ToVkFormat(viewDesc.format == Format::UNKNOWN ? desc.format : viewDesc.format);
  if (format == VK_FORMAT_UNDEFINED) {
    device.ReportError("CreateTextureView: unknown format");
    return Result::INVALID_ARGUMENT;
  }
  // Ranges must be non-empty and end within the texture. With 10 mips, offset 8 and count 2 fit
  // exactly, while offset 8 and count 3 reach 11 and are refused.
  if (viewDesc.mipNum == 0 || viewDesc.layerNum == 0 || viewDesc.mipOffset + viewDesc.mipNum > desc.mipNum ||
      viewDesc.layerOffset + viewDesc.layerNum > desc.layerNum) {
    device.ReportError(fmt::format("CreateTextureView: mips {}+{} or layers {}+{} outside the texture's {} and {}",
                                   viewDesc.mipOffset, viewDesc.mipNum, viewDesc.layerOffset, viewDesc.layerNum,
                                   desc.mipNum, desc.layerNum));
    return Result::INVALID_ARGUMENT;
  }

  // Exactly six layers make one cube, but they need not be the first six: a 12-layer texture
  // accepts layers 6 to 11 as well.
  if (viewDesc.viewType == Texture2DViewType::SHADER_RESOURCE_CUBE &&
      (viewDesc.layerNum != 6 || !CubeCompatible(desc))) {
    device.ReportError("CreateTextureView: a cube view needs six layers of a cube-compatible texture");
    return Result::INVALID_ARGUMENT;
  }

  // Without this structure the view would inherit the full usage of the image, and its format
  // would have to support all of it.
  VkImageViewUsageCreateInfo usage{};
  usage.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_USAGE_CREATE_INFO;
  usage.usage = info.vkUsage;
  // Render passes read a colour attachment back as an input attachment through the same view.
  if (viewDesc.viewType == Texture2DViewType::COLOR_ATTACHMENT && (desc.usage & TextureUsage::INPUT_ATTACHMENT) != 0) {
    usage.usage |= VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
  }
  VkImageViewCreateInfo create{};
  create.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  create.pNext = &usage;  // the view is only for its own kind of use, whatever else the image allows
  create.image = texture->handle;
  create.viewType = ViewTypeFor(viewDesc.viewType, viewDesc.layerNum);
  create.format = format;
  // Attachment views and shader views pick their aspects by different functions, because Vulkan
  // lets a sampled depth-stencil view select only one of depth and stencil, while an attachment
  // may cover both.
  create.subresourceRange = {info.attachment ? FormatAspects(format) : ViewAspect(format), viewDesc.mipOffset,
                             viewDesc.mipNum, viewDesc.layerOffset, viewDesc.layerNum};

  // Allocated before the Vulkan view exists, so running out of memory here leaves no handle to
  // clean up. If vkCreateImageView fails below, the smart pointer frees the descriptor.
  auto view = std::unique_ptr<Descriptor>(new (std::nothrow) Descriptor);
  if (!view) return Result::OUT_OF_MEMORY;
  view->device = texture->device;
  view->texture = texture;
  view->viewType = viewDesc.viewType;
  view->range = create.subresourceRange;
  view->format = format;
  const VkResult vk = vkCreateImageView(device.handle, &create, nullptr, &view->handle);
  if (vk != VK_SUCCESS) {
    device.ReportError(fmt::format("CreateTextureView: vkCreateImageView failed ({})", static_cast<int>(vk)));
    return ResultFromVk(vk);
  }
  textureView = view.release();
  // Counted only after success, to balance the decrement in DestroyDescriptor. It goes through the
  // texture's pointer because `device` is a const reference.
  ++texture->device->liveObjects;
  return Result::SUCCESS;
}

VkImage_T* GetTextureNativeObject(const Texture* texture) { return texture != nullptr ? texture->handle : nullptr; }

VkImageView_T* GetDescriptorNativeObject(const Descriptor* descriptor) {
  return descriptor != nullptr ? descriptor->handle : nullptr;
}

// Serves image views, buffer views and samplers alike. As Vulkan requires, the GPU must have
// finished with the view or sampler first.
void DestroyDescriptor(Descriptor* descriptor) {
  if (descriptor == nullptr) return;
  // Framebuffers of the render-pass path that use the view go with it.
  descriptor->device->renderPasses.ForgetView(descriptor->handle);
  // Comes after ForgetView, which needs the handle while it still names this view. Vulkan ignores
  // null handles, so both destroy calls can run for every kind of descriptor. The buffer behind a
  // buffer view is not destroyed here.
  vkDestroyImageView(descriptor->device->handle, descriptor->handle, nullptr);
  vkDestroySampler(descriptor->device->handle, descriptor->sampler, nullptr);
  --descriptor->device->liveObjects;
  delete descriptor;
}

// Creates an image with a memory allocation of its own. Each failure after the image exists must
// undo it, and the device's counters change only at the end.
Result CreateCommittedTexture(Device* device, MemoryLocation memoryLocation, float priority,
                              const TextureDesc& textureDesc, Texture*& texture) {
  texture = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  const VkFormat format = ToVkFormat(textureDesc.format);
  const VkImageUsageFlags usage = ToVkUsage(textureDesc.usage);
  if (memoryLocation != MemoryLocation::DEVICE || priority < -1.0f || priority > 1.0f) {
    device->ReportError("CreateCommittedTexture: only device memory with a priority in [-1, 1] is offered");
    return Result::INVALID_ARGUMENT;
  }
  // A depth of 0 is accepted as "not set" and means the same as 1.
  if (textureDesc.type != TextureType::TEXTURE_2D || format == VK_FORMAT_UNDEFINED || usage == 0 ||
      textureDesc.width == 0 || textureDesc.height == 0 || textureDesc.mipNum == 0 || textureDesc.layerNum == 0 ||
      textureDesc.sampleNum == 0 || (textureDesc.depth != 0 && textureDesc.depth != 1)) {
    device->ReportError(
        "CreateCommittedTexture: a 2D texture with a known format, usage and non-zero size is required");
    return Result::INVALID_ARGUMENT;
  }

  VkImageCreateInfo create{};
  create.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  // The flag can only be given when the image is created. CreateTextureView applies the same test
  // before it makes a cube view.
  create.flags = CubeCompatible(textureDesc) ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0;
  create.imageType = VK_IMAGE_TYPE_2D;
  create.format = format;
  create.extent = {textureDesc.width, textureDesc.height, 1};
  create.mipLevels = textureDesc.mipNum;
  create.arrayLayers = textureDesc.layerNum;
  // Vulkan's sample count bits have the value of the count itself, so 4 samples become
  // VK_SAMPLE_COUNT_4_BIT, which is 4.
  create.samples = static_cast<VkSampleCountFlagBits>(textureDesc.sampleNum);
  create.tiling = VK_IMAGE_TILING_OPTIMAL;
  // Copies and clears are barrier states of every texture, so every texture allows them.
  create.usage = usage | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  create.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // The image starts without defined contents or a usable layout, so a barrier or render pass must
  // move it to a real layout before its first use.
  create.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;

  auto made = std::unique_ptr<Texture>(new (std::nothrow) Texture{device, VK_NULL_HANDLE, textureDesc});
  if (!made) return Result::OUT_OF_MEMORY;
  // Stores the normalised depth, so readers of the description see 1 even when the caller passed
  // 0.
  made->desc.depth = 1;
  VkResult vk = vkCreateImage(device->handle, &create, nullptr, &made->handle);
  if (vk != VK_SUCCESS) {
    device->ReportError(fmt::format("CreateCommittedTexture: vkCreateImage failed ({})", static_cast<int>(vk)));
    return ResultFromVk(vk);
  }
  VkMemoryRequirements requirements{};
  vkGetImageMemoryRequirements(device->handle, made->handle, &requirements);
  VkMemoryAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  allocate.allocationSize = requirements.size;
  allocate.memoryTypeIndex =
      FindMemoryType(device->physicalDevice, requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  // Device-local memory is a preference: if no allowed type has that property, the first type the
  // image accepts is taken.
  if (allocate.memoryTypeIndex == UINT32_MAX) {
    allocate.memoryTypeIndex = FindMemoryType(device->physicalDevice, requirements.memoryTypeBits, 0);
  }
  // Having no usable type is turned into an error code without calling vkAllocateMemory, so it
  // shares the failure path below with failed allocations and binds.
  vk = allocate.memoryTypeIndex == UINT32_MAX ? VK_ERROR_OUT_OF_DEVICE_MEMORY
                                              : vkAllocateMemory(device->handle, &allocate, nullptr, &made->memory);
  if (vk == VK_SUCCESS) vk = vkBindImageMemory(device->handle, made->handle, made->memory, 0);
  if (vk != VK_SUCCESS) {
    device->ReportError(fmt::format("CreateCommittedTexture: memory for the image failed ({})", static_cast<int>(vk)));
    // `memory` is still null if the allocation itself failed, and vkFreeMemory ignores null, so
    // this serves both failures.
    vkFreeMemory(device->handle, made->memory, nullptr);
    vkDestroyImage(device->handle, made->handle, nullptr);
    return ResultFromVk(vk);
  }
  // Remembers the allocated size so that DestroyTexture subtracts exactly what is added to the
  // device's total here.
  made->memoryBytes = allocate.allocationSize;
  ++device->liveMemoryAllocations;
  device->liveMemoryBytes += made->memoryBytes;
  texture = made.release();
  ++device->liveObjects;
  return Result::SUCCESS;
}

// Wraps an existing image without taking ownership: `memory` stays null, which is how
// DestroyTexture knows to leave the image alone. Sizes and counts are stored as the caller gives
// them, and CreateTextureView's range checks rely on them.
Result CreateTextureVK(Device* device, const TextureVKDesc& textureVKDesc, Texture*& texture) {
  texture = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  const Format format = FromVkFormat(static_cast<VkFormat>(textureVKDesc.vkFormat));
  if (textureVKDesc.vkImage == VK_NULL_HANDLE || format == Format::UNKNOWN ||
      textureVKDesc.vkImageType > VK_IMAGE_TYPE_3D) {
    device->ReportError("CreateTextureVK: an image with a known format and image type is required");
    return Result::INVALID_ARGUMENT;
  }
  TextureDesc desc;
  // The number is carried over unchanged, so TextureType has to follow the order of VkImageType:
  // 1D is 0, 2D is 1, 3D is 2.
  desc.type = static_cast<TextureType>(textureVKDesc.vkImageType);
  desc.usage = FromVkUsage(textureVKDesc.vkImageUsageFlags);
  desc.format = format;
  desc.width = textureVKDesc.width;
  desc.height = textureVKDesc.height;
  desc.depth = textureVKDesc.depth;
  desc.mipNum = textureVKDesc.mipNum;
  desc.layerNum = textureVKDesc.layerNum;
  desc.sampleNum = textureVKDesc.sampleNum;
  texture = new (std::nothrow) Texture{device, textureVKDesc.vkImage, desc};
  if (texture == nullptr) return Result::OUT_OF_MEMORY;
  ++device->liveObjects;
  return Result::SUCCESS;
}

void DestroyTexture(Texture* texture) {
  if (texture == nullptr) return;
  // Memory is set only for committed textures, so a wrapped image skips this block and stays with
  // its owner. The image goes before the memory it is bound to.
  if (texture->memory != VK_NULL_HANDLE) {
    vkDestroyImage(texture->device->handle, texture->handle, nullptr);
    vkFreeMemory(texture->device->handle, texture->memory, nullptr);
    --texture->device->liveMemoryAllocations;
    texture->device->liveMemoryBytes -= texture->memoryBytes;
  }
  --texture->device->liveObjects;
  delete texture;
}

// The semaphore must stay alive for as long as the fence is used, since only its handle is stored.
Result CreateFenceVK(Device* device, VkSemaphore_T* vkSemaphore, Fence*& fence) {
  fence = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  if (vkSemaphore == VK_NULL_HANDLE) {
    device->ReportError("CreateFenceVK: the semaphore is null");
    return Result::INVALID_ARGUMENT;
  }
  fence = new (std::nothrow) Fence{device, vkSemaphore};
  if (fence == nullptr) return Result::OUT_OF_MEMORY;
  ++device->liveObjects;
  return Result::SUCCESS;
}

// Frees just the wrapper; the caller still has to destroy the semaphore.
void DestroyFence(Fence* fence) {
  if (fence == nullptr) return;
  --fence->device->liveObjects;
  delete fence;
}

}  // namespace nri
