/*
 * Wraps a test context's Vulkan device in a layer device and keeps what a test needs to look at:
 * the creation result, the interface tables and the logged messages. DeviceDesc builds the
 * description from pointers to its arguments, NriTestDevice owns the storage behind them, and the
 * layer reports back into the MessageLog through a raw pointer. The log, the extension lists and
 * the family therefore have to stay in place while the device uses them.
 */
#pragma once

// The layer's device over a test Vulkan device, with its three interface tables and the messages its
// callback received.

#include "fast/nri/nri.h"
#include "fast/nri/nri_swap_chain.h"
#include "fast/nri/nri_wrapper_vk.h"
#include "tavro_test/vulkan_test_context.h"

#include <string>
#include <vector>

namespace nri_test {

// Hands out its own address through Interface, so it must not be moved or destroyed while a device
// can still report to it.
struct MessageLog {
  std::vector<std::string> errors;
  std::vector<std::string> others;

  nri::CallbackInterface Interface() { return {&MessageLog::Receive, this}; }

  // Static so that it fits a plain function pointer; the user pointer set in Interface leads back
  // to the log. Whatever is not an ERROR goes to others, so tests can count errors exactly without
  // being upset by other messages.
  static void Receive(nri::Message type, const char* file, std::uint32_t line, const char* message, void* user) {
    auto* log = static_cast<MessageLog*>(user);
    std::string text = std::string(file) + ":" + std::to_string(line) + ": " + message;
    (type == nri::Message::ERROR ? log->errors : log->others).push_back(std::move(text));
  }
};

// Stores the addresses of family, the two lists' arrays and the log instead of copying them, so
// the arguments must outlive the use of the result and a temporary must not be passed.
inline nri::DeviceCreationVKDesc DeviceDesc(const tavro_test::VulkanTestContext& context, MessageLog& log,
                                            const nri::QueueFamilyVKDesc& family,
                                            const std::vector<const char*>& instance_extensions,
                                            const std::vector<const char*>& device_extensions) {
  nri::DeviceCreationVKDesc desc;
  desc.callbackInterface = log.Interface();
  desc.vkExtensions.instanceExtensions = instance_extensions.data();
  desc.vkExtensions.instanceExtensionNum = static_cast<std::uint32_t>(instance_extensions.size());
  desc.vkExtensions.deviceExtensions = device_extensions.data();
  desc.vkExtensions.deviceExtensionNum = static_cast<std::uint32_t>(device_extensions.size());
  desc.vkInstance = context.Instance();
  desc.vkPhysicalDevice = context.PhysicalDevice();
  desc.vkDevice = context.Device();
  desc.queueFamilies = &family;
  desc.queueFamilyNum = 1;
  desc.minorVersion = 2;
  return desc;
}

class NriTestDevice {
 public:
  NriTestDevice(tavro_test::VulkanTestContext& context, std::vector<const char*> instance_extensions,
                std::vector<const char*> device_extensions)
      : instance_extensions_(std::move(instance_extensions)), device_extensions_(std::move(device_extensions)) {
    family_.familyIndex = context.QueueFamily();
    result = nri::nriCreateDeviceFromVKDevice(
        DeviceDesc(context, log, family_, instance_extensions_, device_extensions_), device);
    // Creation may be refused on purpose, so the constructor does not fail the test: interfaces_ok
    // stays false and the caller checks result or device.
    if (device == nullptr) return;
    // The chain stops at the first table that is refused, leaving the later ones zeroed; check
    // interfaces_ok before calling through them.
    interfaces_ok = nri::nriGetInterface(device, "CoreInterface", sizeof(core), &core) == nri::Result::SUCCESS &&
                    nri::nriGetInterface(device, "WrapperVKInterface", sizeof(wrapper), &wrapper) ==
                        nri::Result::SUCCESS &&
                    nri::nriGetInterface(device, "SwapChainInterface", sizeof(swap_chain), &swap_chain) ==
                        nri::Result::SUCCESS;
  }
  // Runs before the members are destroyed, so messages raised during destruction still reach a
  // living log. A test that destroys the device itself must set device to null first.
  ~NriTestDevice() { nri::nriDestroyDevice(device); }
  // A copy would destroy the same device a second time, and the callback would still point at the
  // first object's log.
  NriTestDevice(const NriTestDevice&) = delete;
  NriTestDevice& operator=(const NriTestDevice&) = delete;

  MessageLog log;
  nri::Result result = nri::Result::FAILURE;
  nri::Device* device = nullptr;
  bool interfaces_ok = false;
  nri::CoreInterface core{};
  nri::WrapperVKInterface wrapper{};
  nri::SwapChainInterface swap_chain{};

 private:
  std::vector<const char*> instance_extensions_;
  std::vector<const char*> device_extensions_;
  nri::QueueFamilyVKDesc family_;
};

}  // namespace nri_test
