#pragma once

// A headless Vulkan device for GPU tests: Mesa's software device with the validation layer on.
// Every validation message of warning or error severity is recorded; a test fails when any was seen
// (VulkanTestContext::ExpectNoValidationMessages, or the GPU test fixture's TearDown).

#include <vulkan/vulkan.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tavro_test {

struct VulkanTestOptions {
  std::vector<const char*> instance_extensions;  // for example VK_KHR_surface, VK_KHR_xlib_surface
  std::vector<const char*> device_extensions;    // for example VK_KHR_swapchain
  bool vulkan13_features = true;                 // dynamic rendering and synchronization2 on
  bool validation = true;                        // off for benchmarks, whose timings the layer would dominate
  // Adds VK_KHR_pipeline_library and VK_EXT_graphics_pipeline_library and switches the feature on, with
  // VK_EXT_extended_dynamic_state as the program enables them together.
  bool graphics_pipeline_library = false;
  // Adds VK_EXT_extended_dynamic_state and switches its feature on.
  bool extended_dynamic_state = false;
  // With vulkan13_features: whether dynamic rendering is among them (synchronization2 always is), and
  // whether pipeline creation cache control is.
  bool dynamic_rendering = true;
  bool pipeline_creation_cache_control = false;
  // Relaxed stage interfaces: depth-only programs leave the vertex outputs unread without a warning.
  bool maintenance4 = false;
  // With validation: the layer's synchronization checks too (hazards between commands become messages).
  bool synchronization_validation = false;
};

struct VulkanTestImage {
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  VkFormat format = VK_FORMAT_UNDEFINED;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct VulkanTestBuffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkDeviceSize size = 0;
  void* mapped = nullptr;  // host-visible and coherent, mapped for the buffer's life
};

class VulkanTestContext {
 public:
  // Selects the software device (VK_ICD_FILENAMES, unless already set) and creates instance, device
  // and one graphics queue. Throws std::runtime_error when Vulkan is unavailable.
  explicit VulkanTestContext(const VulkanTestOptions& options = {});
  ~VulkanTestContext();
  // Destroys the device and the instance now (the destructor then does nothing), so that what the
  // validation layer reports at their destruction, such as objects never destroyed, reaches
  // ValidationMessages().
  void Teardown();
  VulkanTestContext(const VulkanTestContext&) = delete;
  VulkanTestContext& operator=(const VulkanTestContext&) = delete;

  VkInstance Instance() const { return instance_; }
  VkPhysicalDevice PhysicalDevice() const { return physical_device_; }
  VkDevice Device() const { return device_; }
  VkQueue Queue() const { return queue_; }
  std::uint32_t QueueFamily() const { return queue_family_; }
  VkCommandPool CommandPool() const { return command_pool_; }
  std::uint32_t ApiVersion() const { return api_version_; }

  // Records with `record` into a fresh primary command buffer, submits it and waits for the queue.
  template <typename Record>
  void Submit(Record&& record) {
    VkCommandBuffer cb = BeginOneTimeCommands();
    record(cb);
    EndOneTimeCommands(cb);
  }
  VkCommandBuffer BeginOneTimeCommands();
  void EndOneTimeCommands(VkCommandBuffer command_buffer);

  std::uint32_t FindMemoryType(std::uint32_t type_bits, VkMemoryPropertyFlags properties) const;
  VulkanTestBuffer CreateHostBuffer(VkDeviceSize size, VkBufferUsageFlags usage);
  void DestroyBuffer(VulkanTestBuffer& buffer);
  // A 2D image in device memory with a colour view; usage gets TRANSFER_SRC and TRANSFER_DST added.
  VulkanTestImage CreateImage(std::uint32_t width, std::uint32_t height, VkFormat format,
                              VkImageUsageFlags usage);
  void DestroyImage(VulkanTestImage& image);
  // Fills the whole colour image with tightly packed `texels` (`size` bytes; null gives zeros) and
  // leaves it in SHADER_READ_ONLY_OPTIMAL.
  void UploadSampledImage(const VulkanTestImage& image, const void* texels, VkDeviceSize size);
  // Copies a colour image in `layout` to host memory (tightly packed rows) and returns it to `layout`.
  std::vector<std::uint8_t> ReadImage(const VulkanTestImage& image, VkImageLayout layout,
                                      std::uint32_t bytes_per_pixel = 4);
  // A render pass with one colour attachment of `format`, cleared on load, stored, and left in
  // COLOR_ATTACHMENT_OPTIMAL; one graphics subpass.
  VkResult CreateColorRenderPass(VkFormat format, VkRenderPass* render_pass) const;
  // Records an image layout transition of the whole colour image.
  static void TransitionImage(VkCommandBuffer command_buffer, VkImage image, VkImageLayout from,
                              VkImageLayout to);

  // Validation messages of warning or error severity seen so far.
  std::vector<std::string> ValidationMessages() const;
  void ClearValidationMessages();
  bool ValidationLayerEnabled() const { return validation_enabled_; }
  // Adds a GoogleTest failure listing every recorded message.
  void ExpectNoValidationMessages() const;

 private:
  static VKAPI_ATTR VkBool32 VKAPI_CALL OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                  VkDebugUtilsMessageTypeFlagsEXT types,
                                                  const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                  void* user);

  VkInstance instance_ = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
  VkPhysicalDevice physical_device_ = VK_NULL_HANDLE;
  VkDevice device_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  std::uint32_t queue_family_ = 0;
  std::uint32_t api_version_ = 0;
  VkCommandPool command_pool_ = VK_NULL_HANDLE;
  bool validation_enabled_ = false;
  mutable std::mutex messages_mutex_;
  std::vector<std::string> messages_;
};

// Sets the variables the software device, SDL and the loader want in a test process (the lavapipe
// driver, a private XDG_RUNTIME_DIR, the dummy SDL audio driver), keeping values already set.
void PrepareGpuTestEnvironment();

}  // namespace tavro_test
