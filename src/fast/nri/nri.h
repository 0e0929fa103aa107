#pragma once

// The render-interface layer the renderer's passes are written against, implemented over the program's
// own Vulkan device. Objects are opaque; every call checks its arguments and reports failure by result
// (or a null/zero value for getters), never by throwing. Errors the layer sees also go to the device's
// message callback when one was given. Used from one thread at a time, like the renderer driving it.

#include <cstddef>
#include <cstdint>

// Vulkan handle types, declared the way the Vulkan headers declare them on 64-bit targets, so that this
// header needs no Vulkan include.
struct VkInstance_T;
struct VkPhysicalDevice_T;
struct VkDevice_T;
struct VkSemaphore_T;
struct VkImage_T;
struct VkImageView_T;

namespace nri {

using Dim_t = std::uint16_t;
using Mip_t = std::uint8_t;
using Sample_t = std::uint8_t;

// SUCCESS is 0; OUT_OF_DATE is -2 (254 as a byte); every other value is a failure.
enum class Result : std::int8_t {
  SUCCESS = 0,
  FAILURE = -1,
  OUT_OF_DATE = -2,
  INVALID_ARGUMENT = -3,
  OUT_OF_MEMORY = -4,
  UNSUPPORTED = -5,
  DEVICE_LOST = -6,
};

enum class Message : std::uint8_t {
  INFO = 0,
  WARNING = 1,
  ERROR = 2,
};

struct CallbackInterface {
  void (*MessageCallback)(Message messageType, const char* file, std::uint32_t line, const char* message,
                          void* userArg) = nullptr;
  void* userArg = nullptr;
};

enum class QueueType : std::uint8_t {
  GRAPHICS = 0,
  COMPUTE = 1,
  COPY = 2,
};

enum class Format : std::uint8_t {
  UNKNOWN = 0,
  RGBA8_UNORM,
  RGBA8_SRGB,
  BGRA8_UNORM,
  BGRA8_SRGB,
  RGBA16_SFLOAT,
};

enum class TextureType : std::uint8_t {
  TEXTURE_1D = 0,
  TEXTURE_2D = 1,
  TEXTURE_3D = 2,
};

using TextureUsageBits = std::uint8_t;
namespace TextureUsage {
inline constexpr TextureUsageBits NONE = 0;
inline constexpr TextureUsageBits SHADER_RESOURCE = 1 << 0;
inline constexpr TextureUsageBits SHADER_RESOURCE_STORAGE = 1 << 1;
inline constexpr TextureUsageBits COLOR_ATTACHMENT = 1 << 2;
inline constexpr TextureUsageBits DEPTH_STENCIL_ATTACHMENT = 1 << 3;
}  // namespace TextureUsage

struct TextureDesc {
  TextureType type = TextureType::TEXTURE_2D;
  TextureUsageBits usage = TextureUsage::NONE;
  Format format = Format::UNKNOWN;
  Dim_t width = 0;
  Dim_t height = 0;
  Dim_t depth = 0;
  Mip_t mipNum = 0;
  Dim_t layerNum = 0;
  Sample_t sampleNum = 0;
};

enum class Texture2DViewType : std::uint8_t {
  SHADER_RESOURCE_2D = 0,
  SHADER_RESOURCE_STORAGE_2D = 1,
  COLOR_ATTACHMENT = 2,
};

struct Device;
struct Queue;
struct Texture;
struct Descriptor;
struct Fence;

struct Texture2DViewDesc {
  const Texture* texture = nullptr;
  Texture2DViewType viewType = Texture2DViewType::SHADER_RESOURCE_2D;
  Format format = Format::UNKNOWN;
  Mip_t mipOffset = 0;
  Mip_t mipNum = 1;
  Dim_t layerOffset = 0;
  Dim_t layerNum = 1;
};

struct CoreInterface {
  Result (*GetQueue)(Device* device, QueueType queueType, std::uint32_t queueIndex, Queue*& queue);
  VkDevice_T* (*GetDeviceNativeObject)(const Device* device);
  // A zero description (format UNKNOWN) for a null texture.
  const TextureDesc& (*GetTextureDesc)(const Texture* texture);
  Result (*CreateTextureView)(const Texture2DViewDesc& viewDesc, Descriptor*& textureView);
  VkImage_T* (*GetTextureNativeObject)(const Texture* texture);
  VkImageView_T* (*GetDescriptorNativeObject)(const Descriptor* descriptor);
  void (*DestroyDescriptor)(Descriptor* descriptor);
  // Releases the wrapper only; the wrapped semaphore stays with its creator.
  void (*DestroyFence)(Fence* fence);
};

// Fills the interface table called `interfaceName` ("CoreInterface", "WrapperVKInterface",
// "SwapChainInterface"); `interfaceSize` must be the size of that table. Fills nothing on failure.
Result nriGetInterface(const Device* device, const char* interfaceName, std::size_t interfaceSize,
                       void* interfacePtr);

// Releases the device object; the Vulkan objects it was made from stay with their creator. Everything
// made on the device must be destroyed first (reported as an error otherwise).
void nriDestroyDevice(Device* device);

}  // namespace nri
