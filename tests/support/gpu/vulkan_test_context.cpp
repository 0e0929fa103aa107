/*
 * Creates a Vulkan instance, one logical device with one graphics queue and a command pool, and
 * offers helpers that create, fill and read back images and buffers on them. The environment is
 * prepared first, because the loader picks its driver from it. Upload and readback go through a
 * mapped staging buffer and a one-time command buffer, and each submission waits for the queue, so
 * a helper's work is finished when it returns. Validation messages arrive through a callback into
 * a list guarded by a mutex, which tests query or turn into failures. Buffers, images and render
 * passes belong to the caller and must be destroyed before the teardown takes the device away.
 */
#include "tavro_test/vulkan_test_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The Vulkan driver is unloaded before the leak check runs, so its own allocations cannot be
// attributed; the validation layer's object tracking reports our leaks instead. Set here: the test
// discovery passes the GPU programs one environment variable only.
extern "C" const char* __asan_default_options() {
  // AddressSanitizer calls this hook while it starts, before it parses ASAN_OPTIONS, so a value in
  // the environment can still switch leak detection on. The other address checks stay active.
  return "detect_leaks=0";
}
#endif

namespace tavro_test {
namespace {

constexpr const char* kLavapipeIcd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";

// Turns a failed call into an exception that names the call and the numeric result. Success codes
// other than VK_SUCCESS, such as VK_INCOMPLETE, throw as well, so calls that may return one must
// not go through here.
void Check(VkResult result, const char* what) {
  if (result != VK_SUCCESS) {
    throw std::runtime_error(std::string("vulkan test context: ") + what + " failed (VkResult " +
                             std::to_string(static_cast<int>(result)) + ")");
  }
}

bool HasLayer(const char* name) {
  std::uint32_t count = 0;
  // The first call only obtains the count and the second fills the array. With no layers installed
  // the array is empty and the answer is false.
  vkEnumerateInstanceLayerProperties(&count, nullptr);
  std::vector<VkLayerProperties> layers(count);
  vkEnumerateInstanceLayerProperties(&count, layers.data());
  for (const auto& layer : layers) {
    if (std::strcmp(layer.layerName, name) == 0) return true;
  }
  return false;
}

// The runtime folder this process made for itself, removed when it exits (a program run by hand
// would otherwise leave one behind per run); a forked child leaves it to its parent.
std::string g_own_runtime_dir;
// Zero until a folder has been made, which no process that runs the exit handler has as its own
// id.
pid_t g_own_runtime_dir_pid = 0;

void RemoveOwnRuntimeDir() {
  if (getpid() != g_own_runtime_dir_pid) return;
  // The overload with an error code keeps a failed removal from throwing inside an exit handler,
  // which would terminate the process.
  std::error_code ignored;
  std::filesystem::remove_all(g_own_runtime_dir, ignored);
}

}  // namespace

// Has to run before the first Vulkan or SDL call that reads these variables. Calling it again
// changes nothing while they stay set, so every context can do so. It modifies the process
// environment, so no other thread should be reading or writing that at the same time.
void PrepareGpuTestEnvironment() {
  // The last argument 0 leaves an existing value alone, so a caller can choose another driver by
  // setting the variable beforehand.
  setenv("VK_ICD_FILENAMES", kLavapipeIcd, 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Only an unset variable counts as missing; one set to an empty text is kept.
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    std::string dir = (std::filesystem::temp_directory_path() / "tavro_gpu_test_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so afterwards the string holds the real
    // folder name. On failure the variable stays unset and no cleanup is registered.
    if (mkdtemp(dir.data()) != nullptr) {
      setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
      // The path and the process id are stored for the exit handler, which takes no arguments.
      // Later calls find XDG_RUNTIME_DIR set and so do not overwrite them or register the handler
      // again.
      g_own_runtime_dir = dir;
      g_own_runtime_dir_pid = getpid();
      std::atexit(RemoveOwnRuntimeDir);
    }
  }
}

VulkanTestContext::VulkanTestContext(const VulkanTestOptions& options) {
  PrepareGpuTestEnvironment();

  std::uint32_t loader_version = VK_API_VERSION_1_0;
  vkEnumerateInstanceVersion(&loader_version);
  // The requested version is one of two values: a loader at 1.3.250 gives 1.3, and one at 1.2 or
  // below gives 1.2. The 1.3 feature record further down is chained only in the first case.
  api_version_ = loader_version >= VK_API_VERSION_1_3 ? VK_API_VERSION_1_3 : VK_API_VERSION_1_2;

  // A missing layer is not an error: the context runs without validation, and the message list
  // then says nothing about correct API use. ValidationLayerEnabled() lets a test tell the two
  // cases apart.
  validation_enabled_ = options.validation && HasLayer(kValidationLayer);
  std::vector<const char*> layers;
  if (validation_enabled_) layers.push_back(kValidationLayer);
  std::vector<const char*> extensions = options.instance_extensions;
  // Requested even without the validation layer, because the messenger below is created in either
  // case.
  extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);

  VkApplicationInfo app{};

  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "tavro_gpu_test";
  app.apiVersion = api_version_;

  VkDebugUtilsMessengerCreateInfoEXT messenger_info{};

  messenger_info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
  messenger_info.messageSeverity =
      VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  messenger_info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                               VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                               VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
  messenger_info.pfnUserCallback = &VulkanTestContext::OnMessage;
  // The callback finds its context through this pointer, so the object must stay at the same
  // address while the instance lives. The deleted copy operations, which also rule out moves,
  // ensure that.
  messenger_info.pUserData = this;

  VkInstanceCreateInfo instance_info{};

  instance_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  instance_info.pNext = &messenger_info;  // also catches messages of instance creation and destruction
  const VkValidationFeatureEnableEXT synchronization = VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;
  VkValidationFeaturesEXT validation_features{};
  validation_features.sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT;
  validation_features.enabledValidationFeatureCount = 1;
  validation_features.pEnabledValidationFeatures = &synchronization;
  // The features go on the instance's chain, not the messenger's: the messenger's create info is
  // used again below, where a validation-features record is not a valid extension.
  if (validation_enabled_ && options.synchronization_validation) {
    extensions.push_back(VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME);
    // The chain becomes instance info, validation features, messenger info, so messages of
    // instance creation are still caught. Setting only the instance's pNext would drop the
    // messenger from it.
    validation_features.pNext = &messenger_info;
    instance_info.pNext = &validation_features;
  }
  instance_info.pApplicationInfo = &app;
  instance_info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
  instance_info.ppEnabledLayerNames = layers.data();
  instance_info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
  instance_info.ppEnabledExtensionNames = extensions.data();
  Check(vkCreateInstance(&instance_info, nullptr, &instance_), "vkCreateInstance");

  // Extension functions are not exported by every loader library, so the address is asked from the
  // instance.
  auto create_messenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
      vkGetInstanceProcAddr(instance_, "vkCreateDebugUtilsMessengerEXT"));
  if (create_messenger != nullptr) {
    Check(create_messenger(instance_, &messenger_info, nullptr, &messenger_), "vkCreateDebugUtilsMessengerEXT");
  }

  std::uint32_t device_count = 0;
  vkEnumeratePhysicalDevices(instance_, &device_count, nullptr);
  if (device_count == 0) throw std::runtime_error("vulkan test context: no Vulkan device");
  std::vector<VkPhysicalDevice> devices(device_count);
  vkEnumeratePhysicalDevices(instance_, &device_count, devices.data());
  // The first device listed is taken without comparing properties; which devices appear is decided
  // by the driver variable set at the start.
  physical_device_ = devices[0];

  std::uint32_t family_count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(physical_device_, &family_count, nullptr);
  std::vector<VkQueueFamilyProperties> families(family_count);
  vkGetPhysicalDeviceQueueFamilyProperties(physical_device_, &family_count, families.data());
  bool found = false;
  // Takes the lowest family index with graphics support. Graphics families also accept transfer
  // commands, so the same queue serves the draws and the staging copies.
  for (std::uint32_t i = 0; i < family_count; ++i) {
    if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
      queue_family_ = i;
      found = true;
      break;
    }
  }
  if (!found) throw std::runtime_error("vulkan test context: no graphics queue");

  const float priority = 1.0f;
  VkDeviceQueueCreateInfo queue_info{};
  queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  queue_info.queueFamilyIndex = queue_family_;
  queue_info.queueCount = 1;
  queue_info.pQueuePriorities = &priority;

  // Filled in here but without effect until it is chained below. Support is not queried for these
  // features, so asking for one the device lacks makes vkCreateDevice fail and the constructor
  // throw.
  VkPhysicalDeviceVulkan13Features features13{};

  features13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
  features13.dynamicRendering = options.dynamic_rendering ? VK_TRUE : VK_FALSE;
  features13.pipelineCreationCacheControl = options.pipeline_creation_cache_control ? VK_TRUE : VK_FALSE;
  features13.synchronization2 = VK_TRUE;
  features13.maintenance4 = options.maintenance4 ? VK_TRUE : VK_FALSE;
  VkPhysicalDeviceFeatures2 features{};
  features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
  // Per-attachment write masks and blending, as the renderer's guide attachments have them.
  VkPhysicalDeviceFeatures supported{};
  // These two core features are copied from what the device supports, so their absence does not
  // stop device creation. A test that relies on one must check for it itself.
  vkGetPhysicalDeviceFeatures(physical_device_, &supported);
  features.features.independentBlend = supported.independentBlend;
  // Indirect draws that start at a non-zero instance, as the grass selection writes them.
  features.features.drawIndirectFirstInstance = supported.drawIndirectFirstInstance;
  if (options.vulkan13_features && api_version_ >= VK_API_VERSION_1_3) features.pNext = &features13;
  // Declared outside the condition because the feature chain holds its address until
  // vkCreateDevice has run. The extended dynamic state record below is placed the same way.
  VkPhysicalDeviceGraphicsPipelineLibraryFeaturesEXT pipeline_library{};
  std::vector<const char*> device_extensions = options.device_extensions;
  if (options.graphics_pipeline_library) {
    pipeline_library.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_GRAPHICS_PIPELINE_LIBRARY_FEATURES_EXT;
    pipeline_library.graphicsPipelineLibrary = VK_TRUE;
    // Each optional record is put at the front of the chain: it takes over the current successor,
    // then becomes the successor. With the 1.3 features and the pipeline library both on, the
    // order is features, extended dynamic state, pipeline library, 1.3 features.
    pipeline_library.pNext = features.pNext;
    features.pNext = &pipeline_library;
    device_extensions.push_back(VK_KHR_PIPELINE_LIBRARY_EXTENSION_NAME);
    device_extensions.push_back(VK_EXT_GRAPHICS_PIPELINE_LIBRARY_EXTENSION_NAME);
  }
  VkPhysicalDeviceExtendedDynamicStateFeaturesEXT extended_dynamic_state{};
  // One condition covers both options, so the record is chained and the extension is listed once
  // even when both are set. A structure may not appear twice in the chain.
  if (options.graphics_pipeline_library || options.extended_dynamic_state) {
    extended_dynamic_state.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTENDED_DYNAMIC_STATE_FEATURES_EXT;
    extended_dynamic_state.extendedDynamicState = VK_TRUE;
    extended_dynamic_state.pNext = features.pNext;
    features.pNext = &extended_dynamic_state;
    device_extensions.push_back(VK_EXT_EXTENDED_DYNAMIC_STATE_EXTENSION_NAME);
  }

  VkDeviceCreateInfo device_info{};

  device_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  device_info.pNext = &features;
  device_info.queueCreateInfoCount = 1;
  device_info.pQueueCreateInfos = &queue_info;
  device_info.enabledExtensionCount = static_cast<std::uint32_t>(device_extensions.size());
  device_info.ppEnabledExtensionNames = device_extensions.data();
  Check(vkCreateDevice(physical_device_, &device_info, nullptr, &device_), "vkCreateDevice");
  vkGetDeviceQueue(device_, queue_family_, 0, &queue_);

  VkCommandPoolCreateInfo pool_info{};

  pool_info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  // Allows single command buffers from this pool to be reset, which callers that allocate their
  // own through CommandPool() can use.
  pool_info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pool_info.queueFamilyIndex = queue_family_;
  Check(vkCreateCommandPool(device_, &pool_info, nullptr, &command_pool_), "vkCreateCommandPool");
}

VulkanTestContext::~VulkanTestContext() { Teardown(); }

// Goes from the device down to the instance. The messenger outlives the device so that complaints
// about undestroyed objects are recorded, and the record chained at instance creation covers the
// instance's own destruction. The message list is untouched and can be read afterwards.
void VulkanTestContext::Teardown() {
  if (device_ != VK_NULL_HANDLE) {
    // The command pool and the device may be destroyed only when no submitted work is still
    // running.
    vkDeviceWaitIdle(device_);
    if (command_pool_ != VK_NULL_HANDLE) vkDestroyCommandPool(device_, command_pool_, nullptr);
    vkDestroyDevice(device_, nullptr);
  }
  if (instance_ != VK_NULL_HANDLE) {
    if (messenger_ != VK_NULL_HANDLE) {
      auto destroy_messenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
          vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
      if (destroy_messenger != nullptr) destroy_messenger(instance_, messenger_, nullptr);
    }
    vkDestroyInstance(instance_, nullptr);
  }
  // Null handles make a second call, such as the destructor's, skip both blocks. The helpers that
  // need a device must not be used from here on.
  command_pool_ = VK_NULL_HANDLE;
  device_ = VK_NULL_HANDLE;
  queue_ = VK_NULL_HANDLE;
  messenger_ = VK_NULL_HANDLE;
  physical_device_ = VK_NULL_HANDLE;
  instance_ = VK_NULL_HANDLE;
}

// Runs inside the Vulkan call that caused the message, on whichever thread made that call, hence
// the lock. The text is copied because the callback data is valid only during the callback.
// Returning VK_FALSE lets the triggering call continue.
VKAPI_ATTR VkBool32 VKAPI_CALL VulkanTestContext::OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                                            VkDebugUtilsMessageTypeFlagsEXT,
                                                            const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                            void* user) {
  auto* self = static_cast<VulkanTestContext*>(user);
  std::lock_guard<std::mutex> lock(self->messages_mutex_);
  self->messages_.emplace_back(data != nullptr && data->pMessage != nullptr ? data->pMessage : "(no text)");
  return VK_FALSE;
}

// Returns a copy made under the lock, so the caller can walk it while other threads add messages.
std::vector<std::string> VulkanTestContext::ValidationMessages() const {
  std::lock_guard<std::mutex> lock(messages_mutex_);
  return messages_;
}

void VulkanTestContext::ClearValidationMessages() {
  std::lock_guard<std::mutex> lock(messages_mutex_);
  messages_.clear();
}

void VulkanTestContext::ExpectNoValidationMessages() const {
  // Loops over a copy, so the mutex is not held while GoogleTest handles the failure. Nothing is
  // cleared: a second call reports the same messages again unless ClearValidationMessages() ran
  // between.
  for (const auto& message : ValidationMessages()) ADD_FAILURE() << "Vulkan validation: " << message;
}

// Must be paired with EndOneTimeCommands, which submits and frees the buffer. The command pool is
// not locked here, so only one thread at a time may allocate, record or free on it.
VkCommandBuffer VulkanTestContext::BeginOneTimeCommands() {
  VkCommandBufferAllocateInfo alloc{};
  alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  alloc.commandPool = command_pool_;
  alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  alloc.commandBufferCount = 1;
  VkCommandBuffer cb = VK_NULL_HANDLE;
  Check(vkAllocateCommandBuffers(device_, &alloc, &cb), "vkAllocateCommandBuffers");
  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  Check(vkBeginCommandBuffer(cb, &begin), "vkBeginCommandBuffer");
  return cb;
}

void VulkanTestContext::EndOneTimeCommands(VkCommandBuffer cb) {
  Check(vkEndCommandBuffer(cb), "vkEndCommandBuffer");
  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &cb;
  Check(vkQueueSubmit(queue_, 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit");
  // Waits for everything on the queue, not just this submission. Only then may the command buffer
  // be freed and may callers release the staging memory it used.
  Check(vkQueueWaitIdle(queue_), "vkQueueWaitIdle");
  vkFreeCommandBuffers(device_, command_pool_, 1, &cb);
}

std::uint32_t VulkanTestContext::FindMemoryType(std::uint32_t type_bits, VkMemoryPropertyFlags properties) const {
  VkPhysicalDeviceMemoryProperties memory{};
  vkGetPhysicalDeviceMemoryProperties(physical_device_, &memory);
  for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
    // Bit i of the mask permits memory type i, and the type must have all the requested
    // properties, though it may have more. With mask 0b0110, type 0 is passed over; if type 1 is
    // only device-local and type 2 is host-visible and coherent, a host request returns 2.
    if ((type_bits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & properties) == properties) return i;
  }
  throw std::runtime_error("vulkan test context: no suitable memory type");
}

// The size must be greater than zero, as Vulkan accepts no empty buffer. The caller hands the
// result to DestroyBuffer while the device still exists.
VulkanTestBuffer VulkanTestContext::CreateHostBuffer(VkDeviceSize size, VkBufferUsageFlags usage) {
  VulkanTestBuffer out;
  out.size = size;
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  Check(vkCreateBuffer(device_, &info, nullptr, &out.buffer), "vkCreateBuffer");
  VkMemoryRequirements req{};
  vkGetBufferMemoryRequirements(device_, out.buffer, &req);
  VkMemoryAllocateInfo alloc{};
  alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  // The driver's required size can exceed the requested one because of alignment, so the
  // allocation uses it while the size field keeps the caller's value.
  alloc.allocationSize = req.size;
  alloc.memoryTypeIndex =
      FindMemoryType(req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  Check(vkAllocateMemory(device_, &alloc, nullptr, &out.memory), "vkAllocateMemory");
  Check(vkBindBufferMemory(device_, out.buffer, out.memory, 0), "vkBindBufferMemory");
  // The mapping stays until DestroyBuffer. Coherent memory needs no explicit flush or invalidate
  // calls around host access.
  Check(vkMapMemory(device_, out.memory, 0, VK_WHOLE_SIZE, 0, &out.mapped), "vkMapMemory");
  return out;
}

// Accepts partly filled or empty records, since each handle is tested. Resetting the record makes
// a repeated call harmless, but copies of it keep the old handles. The GPU must have finished with
// the buffer.
void VulkanTestContext::DestroyBuffer(VulkanTestBuffer& buffer) {
  if (buffer.memory != VK_NULL_HANDLE && buffer.mapped != nullptr) vkUnmapMemory(device_, buffer.memory);
  if (buffer.buffer != VK_NULL_HANDLE) vkDestroyBuffer(device_, buffer.buffer, nullptr);
  if (buffer.memory != VK_NULL_HANDLE) vkFreeMemory(device_, buffer.memory, nullptr);
  buffer = {};
}

VulkanTestImage VulkanTestContext::CreateImage(std::uint32_t width, std::uint32_t height, VkFormat format,
                                               VkImageUsageFlags usage) {
  VulkanTestImage out;
  out.format = format;
  out.width = width;
  out.height = height;
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = format;
  info.extent = {width, height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  // The added transfer bits are what allow UploadSampledImage and ReadImage to work on an image
  // whatever usage the caller asked for.
  info.usage = usage | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // The contents are undefined at first, and the image needs a layout transition, by a barrier or
  // a render pass, before use.
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  Check(vkCreateImage(device_, &info, nullptr, &out.image), "vkCreateImage");
  VkMemoryRequirements req{};
  vkGetImageMemoryRequirements(device_, out.image, &req);
  VkMemoryAllocateInfo alloc{};
  alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  alloc.allocationSize = req.size;
  alloc.memoryTypeIndex = FindMemoryType(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  Check(vkAllocateMemory(device_, &alloc, nullptr, &out.memory), "vkAllocateMemory");
  Check(vkBindImageMemory(device_, out.image, out.memory, 0), "vkBindImageMemory");
  VkImageViewCreateInfo view{};
  view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  view.image = out.image;
  view.viewType = VK_IMAGE_VIEW_TYPE_2D;
  view.format = format;
  // The view's aspects have to match the format: depth formats get depth, combined ones depth and
  // stencil, all others colour. The transition, upload and readback helpers always name the colour
  // aspect, so they do not suit the depth images made here.
  VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
  switch (format) {
    case VK_FORMAT_D16_UNORM:
    case VK_FORMAT_X8_D24_UNORM_PACK32:
    case VK_FORMAT_D32_SFLOAT: aspect = VK_IMAGE_ASPECT_DEPTH_BIT; break;
    case VK_FORMAT_D16_UNORM_S8_UINT:
    case VK_FORMAT_D24_UNORM_S8_UINT:
    case VK_FORMAT_D32_SFLOAT_S8_UINT: aspect = VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT; break;
    default: break;
  }
  // The fields are aspect, first mip level, level count, first layer and layer count: the single
  // level and layer of the image.
  view.subresourceRange = {aspect, 0, 1, 0, 1};
  Check(vkCreateImageView(device_, &view, nullptr, &out.view), "vkCreateImageView");
  return out;
}

void VulkanTestContext::DestroyImage(VulkanTestImage& image) {
  // The view refers to the image and the image to its memory, so they go in that order.
  if (image.view != VK_NULL_HANDLE) vkDestroyImageView(device_, image.view, nullptr);
  if (image.image != VK_NULL_HANDLE) vkDestroyImage(device_, image.image, nullptr);
  if (image.memory != VK_NULL_HANDLE) vkFreeMemory(device_, image.memory, nullptr);
  image = {};
}

// The size must cover width x height x bytes per texel: a 4 x 2 image with 4 bytes per texel needs
// 32. Non-null texels must point to at least that many readable bytes.
void VulkanTestContext::UploadSampledImage(const VulkanTestImage& image, const void* texels, VkDeviceSize size) {
  VulkanTestBuffer staging = CreateHostBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
  if (texels == nullptr) {
    std::memset(staging.mapped, 0, size);
  } else {
    std::memcpy(staging.mapped, texels, size);
  }
  // The staging buffer has no destructor of its own, so it is released by hand when recording or
  // submission throws, and the exception is passed on.
  try {
    Submit([&](VkCommandBuffer cb) {
      // Naming the old layout as undefined works from any current layout and discards the old
      // texels, which is fine because the copy overwrites the whole image.
      TransitionImage(cb, image.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
      // The buffer row length and image height stay zero, which tells Vulkan that rows follow each
      // other without padding.
      VkBufferImageCopy region{};
      region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      region.imageExtent = {image.width, image.height, 1};
      vkCmdCopyBufferToImage(cb, staging.buffer, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
      TransitionImage(cb, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    });
  } catch (...) {
    DestroyBuffer(staging);
    throw;
  }
  DestroyBuffer(staging);
}

// Reports failure through its result instead of throwing, unlike the other creation helpers. The
// caller owns the render pass.
VkResult VulkanTestContext::CreateColorRenderPass(VkFormat format, VkRenderPass* render_pass) const {
    VkAttachmentDescription attachment{};
    attachment.format = format;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // The old contents are dropped, which agrees with clearing on load and lets the target be in
    // any layout when the pass begins. ReadImage after the pass must be given the final layout
    // below.
    attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // Index 0 refers to the only attachment. Its place in the subpass's colour list also makes it
    // the target of fragment output location 0.
    VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &reference;
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 1;
    info.pAttachments = &attachment;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    return vkCreateRenderPass(device_, &info, nullptr, render_pass);
}

// The old layout must be the image's actual one, or undefined when its contents may be lost.
// Stages and accesses are left as wide as possible so that one function serves every pair of
// layouts, at the price of stalling more than a narrow barrier would.
void VulkanTestContext::TransitionImage(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to) {
  VkImageMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  // Only writes need to be made available; earlier reads are already ordered by the stage
  // dependency.
  barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  barrier.oldLayout = from;
  barrier.newLayout = to;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                       nullptr, 1, &barrier);
}

std::vector<std::uint8_t> VulkanTestContext::ReadImage(const VulkanTestImage& image, VkImageLayout layout,
                                                       std::uint32_t bytes_per_pixel) {
  // The first factor is widened so that the whole product is computed in 64 bits: 65536 x 65536 x
  // 4 would wrap to 0 in 32 bits. The bytes per pixel must match the format, for example 16 for
  // four 32-bit channels.
  const VkDeviceSize size = VkDeviceSize(image.width) * image.height * bytes_per_pixel;
  VulkanTestBuffer staging = CreateHostBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  Submit([&](VkCommandBuffer cb) {
    TransitionImage(cb, image.image, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {image.width, image.height, 1};
    vkCmdCopyImageToBuffer(cb, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.buffer, 1, &region);
    // Vulkan forbids a transition into either of these layouts, so such an image stays in the
    // transfer source layout. Starting from undefined also means that the texels read need not be
    // the earlier ones.
    if (layout != VK_IMAGE_LAYOUT_UNDEFINED && layout != VK_IMAGE_LAYOUT_PREINITIALIZED) {
      TransitionImage(cb, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, layout);
    }
  });
  std::vector<std::uint8_t> bytes(size);
  // Submit has waited for the copy, so the staging memory is complete here, and the returned bytes
  // do not depend on it once it is destroyed.
  std::memcpy(bytes.data(), staging.mapped, size);
  DestroyBuffer(staging);
  return bytes;
}

}  // namespace tavro_test
