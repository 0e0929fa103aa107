#include "fast/nri/resources.h"

#include "fast/nri/formats.h"
#include "fast/nri/vk_result.h"

#include <fmt/format.h>

#include <new>

namespace nri {
namespace {

struct ViewTypeInfo {
  TextureUsageBits requiredUsage;
  VkImageUsageFlags vkUsage;
};

bool DescribeViewType(Texture2DViewType type, ViewTypeInfo& info) {
  switch (type) {
    case Texture2DViewType::SHADER_RESOURCE_2D:
      info = {TextureUsage::SHADER_RESOURCE, VK_IMAGE_USAGE_SAMPLED_BIT};
      return true;
    case Texture2DViewType::SHADER_RESOURCE_STORAGE_2D:
      info = {TextureUsage::SHADER_RESOURCE_STORAGE, VK_IMAGE_USAGE_STORAGE_BIT};
      return true;
    case Texture2DViewType::COLOR_ATTACHMENT:
      info = {TextureUsage::COLOR_ATTACHMENT, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT};
      return true;
  }
  return false;
}

}  // namespace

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

const TextureDesc& GetTextureDesc(const Texture* texture) {
  static const TextureDesc kNone{};
  return texture != nullptr ? texture->desc : kNone;
}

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
  if ((desc.usage & info.requiredUsage) == 0) {
    device.ReportError("CreateTextureView: the texture's usage does not allow this view type");
    return Result::INVALID_ARGUMENT;
  }
  const VkFormat format = ToVkFormat(viewDesc.format == Format::UNKNOWN ? desc.format : viewDesc.format);
  if (format == VK_FORMAT_UNDEFINED) {
    device.ReportError("CreateTextureView: unknown format");
    return Result::INVALID_ARGUMENT;
  }
  if (viewDesc.mipNum == 0 || viewDesc.layerNum == 0 || viewDesc.mipOffset + viewDesc.mipNum > desc.mipNum ||
      viewDesc.layerOffset + viewDesc.layerNum > desc.layerNum) {
    device.ReportError(fmt::format("CreateTextureView: mips {}+{} or layers {}+{} outside the texture's {} and {}",
                                   viewDesc.mipOffset, viewDesc.mipNum, viewDesc.layerOffset, viewDesc.layerNum,
                                   desc.mipNum, desc.layerNum));
    return Result::INVALID_ARGUMENT;
  }

  VkImageViewUsageCreateInfo usage{};
  usage.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_USAGE_CREATE_INFO;
  usage.usage = info.vkUsage;
  VkImageViewCreateInfo create{};
  create.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  create.pNext = &usage;  // the view is only for its own kind of use, whatever else the image allows
  create.image = texture->handle;
  create.viewType = viewDesc.layerNum > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
  create.format = format;
  create.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, viewDesc.mipOffset, viewDesc.mipNum, viewDesc.layerOffset,
                             viewDesc.layerNum};

  auto view = std::unique_ptr<Descriptor>(new (std::nothrow) Descriptor);
  if (!view) return Result::OUT_OF_MEMORY;
  view->device = texture->device;
  const VkResult vk = vkCreateImageView(device.handle, &create, nullptr, &view->handle);
  if (vk != VK_SUCCESS) {
    device.ReportError(fmt::format("CreateTextureView: vkCreateImageView failed ({})", static_cast<int>(vk)));
    return ResultFromVk(vk);
  }
  textureView = view.release();
  ++texture->device->liveObjects;
  return Result::SUCCESS;
}

VkImage_T* GetTextureNativeObject(const Texture* texture) { return texture != nullptr ? texture->handle : nullptr; }

VkImageView_T* GetDescriptorNativeObject(const Descriptor* descriptor) {
  return descriptor != nullptr ? descriptor->handle : nullptr;
}

void DestroyDescriptor(Descriptor* descriptor) {
  if (descriptor == nullptr) return;
  vkDestroyImageView(descriptor->device->handle, descriptor->handle, nullptr);
  --descriptor->device->liveObjects;
  delete descriptor;
}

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

void DestroyFence(Fence* fence) {
  if (fence == nullptr) return;
  --fence->device->liveObjects;
  delete fence;
}

}  // namespace nri
