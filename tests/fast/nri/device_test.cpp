/*
 * Drives the creation, interface lookup and destruction of a layer device laid over a Vulkan
 * device that a test context already owns. NriTestDevice does the creation and collects the
 * callback's messages, so a refusal is judged by its result code, by the output left behind and by
 * the number of errors logged. Out parameters and tables are often filled with junk first, so that
 * a reset, or the lack of a write, shows. Where a test tears the context down, the layer's device
 * is already gone, and the validation messages are read last so that they cover the teardown as
 * well.
 */
#include "fast/nri/nri.h"
#include "fast/nri/nri_swap_chain.h"
#include "fast/nri/nri_wrapper_vk.h"
#include "nri_test_device.h"
#include "tavro_test/vulkan_test_context.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using nri_test::MessageLog;
using nri_test::NriTestDevice;

TEST(NriDevice, MadeOverTheProgramsDeviceWithItsInterfacesAndQueue) {
  tavro_test::VulkanTestContext context;
  ASSERT_TRUE(context.ValidationLayerEnabled());
  {
    // The inner scope makes the layer's device go away before Teardown, while the Vulkan device
    // beneath it still exists.
    NriTestDevice nri_device(context, {}, {VK_KHR_SWAPCHAIN_EXTENSION_NAME});
    ASSERT_EQ(nri_device.result, nri::Result::SUCCESS);
    ASSERT_NE(nri_device.device, nullptr);
    ASSERT_TRUE(nri_device.interfaces_ok);
    EXPECT_NE(nri_device.wrapper.CreateFenceVK, nullptr);
    EXPECT_NE(nri_device.swap_chain.QueuePresent, nullptr);
    // The layer has to hand back the very handle it was given, not a device of its own.
    EXPECT_EQ(nri_device.core.GetDeviceNativeObject(nri_device.device), context.Device());

    nri::Queue* queue = nullptr;
    EXPECT_EQ(nri_device.core.GetQueue(nri_device.device, nri::QueueType::GRAPHICS, 0, queue), nri::Result::SUCCESS);
    EXPECT_NE(queue, nullptr);
    // Only graphics queue 0 was described.
    nri::Queue* missing = queue;
    // missing enters as a valid queue pointer, so the null check that follows proves that a
    // refused lookup clears its output instead of leaving it alone.
    EXPECT_NE(nri_device.core.GetQueue(nri_device.device, nri::QueueType::GRAPHICS, 1, missing), nri::Result::SUCCESS);
    EXPECT_EQ(missing, nullptr);
    EXPECT_NE(nri_device.core.GetQueue(nri_device.device, nri::QueueType::COMPUTE, 0, missing), nri::Result::SUCCESS);
    EXPECT_NE(nri_device.core.GetQueue(nullptr, nri::QueueType::GRAPHICS, 0, missing), nri::Result::SUCCESS);
    // A null device is answered with a null handle, so a caller may ask without checking first.
    EXPECT_EQ(nri_device.core.GetDeviceNativeObject(nullptr), nullptr);
  }
  context.Teardown();
  context.ExpectNoValidationMessages();
}

// Runs the same steps twice over one semaphore, first with the fence wrapper destroyed and then
// with it left alive, so the single error in the second half can only come from the leftover
// wrapper.
TEST(NriDevice, DestroyingADeviceWithLiveObjectsIsReported) {
  tavro_test::VulkanTestContext context;
  VkSemaphoreCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
  VkSemaphore semaphore = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreateSemaphore(context.Device(), &info, nullptr, &semaphore), VK_SUCCESS);
  {
    NriTestDevice nri_device(context, {}, {});
    nri::Fence* fence = nullptr;
    ASSERT_EQ(nri_device.wrapper.CreateFenceVK(nri_device.device, semaphore, fence), nri::Result::SUCCESS);
    // Gives up the wrapper but not the semaphore, which the second block wraps again and the test
    // itself destroys at the end.
    nri_device.core.DestroyFence(fence);
    // Destroyed by hand because the log is a member of nri_device: after the scope ends there
    // would be nothing left to read.
    nri::nriDestroyDevice(nri_device.device);
    nri_device.device = nullptr;
    EXPECT_TRUE(nri_device.log.errors.empty()) << "nothing was left";
  }
  {
    NriTestDevice nri_device(context, {}, {});
    nri::Fence* fence = nullptr;
    ASSERT_EQ(nri_device.wrapper.CreateFenceVK(nri_device.device, semaphore, fence), nri::Result::SUCCESS);
    // The misuse itself: the fence wrapper can no longer be destroyed and is left behind.
    nri::nriDestroyDevice(nri_device.device);
    // The destructor passes this member to nriDestroyDevice again, so it has to be null by then or
    // the device would be destroyed twice.
    nri_device.device = nullptr;
    ASSERT_EQ(nri_device.log.errors.size(), 1u);
    EXPECT_NE(nri_device.log.errors[0].find("1 objects"), std::string::npos) << nri_device.log.errors[0];
  }
  // The semaphore was created by the test and outlives both layer devices, so it is released here,
  // before the context goes.
  vkDestroySemaphore(context.Device(), semaphore, nullptr);
  context.Teardown();
  context.ExpectNoValidationMessages();
}

// An unknown name yields UNSUPPORTED, while a known name with the wrong size yields
// INVALID_ARGUMENT, and names are compared with regard to case. The size stands in for a version
// check: a table even one byte short is refused instead of being partly filled.
TEST(NriDevice, GetInterfaceRefusesUnknownNamesAndWrongSizesAndFillsNothing) {
  tavro_test::VulkanTestContext context;
  NriTestDevice nri_device(context, {}, {});
  ASSERT_NE(nri_device.device, nullptr);

  struct Case {
    const char* name;
    std::size_t size;
    nri::Result expected;
  };
  const Case cases[] = {
      {"UpscalerInterface", sizeof(nri::CoreInterface), nri::Result::UNSUPPORTED},
      {"coreinterface", sizeof(nri::CoreInterface), nri::Result::UNSUPPORTED},
      {"", sizeof(nri::CoreInterface), nri::Result::UNSUPPORTED},
      {"CoreInterface", sizeof(nri::CoreInterface) - 1, nri::Result::INVALID_ARGUMENT},
      {"CoreInterface", sizeof(nri::CoreInterface) + 8, nri::Result::INVALID_ARGUMENT},
      {"WrapperVKInterface", 120, nri::Result::INVALID_ARGUMENT},
      {"SwapChainInterface", sizeof(nri::CoreInterface), nri::Result::INVALID_ARGUMENT},
      {nullptr, sizeof(nri::CoreInterface), nri::Result::INVALID_ARGUMENT},
  };
  for (const auto& c : cases) {
    std::array<unsigned char, 256> table;
    // The fill pattern makes a stray write visible, so a refusal has to come before the first byte
    // is stored.
    table.fill(0xAB);
    EXPECT_EQ(nri::nriGetInterface(nri_device.device, c.name, c.size, table.data()), c.expected)
        << (c.name != nullptr ? c.name : "(null)") << " size " << c.size;
    for (const unsigned char byte : table) ASSERT_EQ(byte, 0xAB) << "the table was written";
  }
  nri::CoreInterface core{};
  EXPECT_EQ(nri::nriGetInterface(nullptr, "CoreInterface", sizeof(core), &core), nri::Result::INVALID_ARGUMENT);
  EXPECT_EQ(nri::nriGetInterface(nri_device.device, "CoreInterface", sizeof(core), nullptr),
            nri::Result::INVALID_ARGUMENT);
  // Wrong sizes are caller faults and are reported; probing for an absent interface is not.
  EXPECT_EQ(nri_device.log.errors.size(), 4u);
}

// Starts each row from a description that fits the context's device and spoils one aspect of it,
// so the refusal can be traced to that aspect.
TEST(NriDevice, CreationRefusesDescriptionsThatDoNotMatchTheDevice) {
  tavro_test::VulkanTestContext context;
  const std::vector<const char*> no_extensions;
  const std::vector<const char*> null_extension = {nullptr};

  struct Case {
    const char* what;
    // Takes the family as well as the description because desc.queueFamilies points at it: a
    // change made to the family after DeviceDesc has run is still seen by the creation call.
    void (*mend)(nri::DeviceCreationVKDesc&, nri::QueueFamilyVKDesc&);
  };
  const Case cases[] = {
      {"null device", [](nri::DeviceCreationVKDesc& d, nri::QueueFamilyVKDesc&) { d.vkDevice = nullptr; }},
      {"null instance", [](nri::DeviceCreationVKDesc& d, nri::QueueFamilyVKDesc&) { d.vkInstance = nullptr; }},
      {"no queue family", [](nri::DeviceCreationVKDesc& d, nri::QueueFamilyVKDesc&) { d.queueFamilyNum = 0; }},
      {"family out of range", [](nri::DeviceCreationVKDesc&, nri::QueueFamilyVKDesc& f) { f.familyIndex = 99; }},
      {"no queues", [](nri::DeviceCreationVKDesc&, nri::QueueFamilyVKDesc& f) { f.queueNum = 0; }},
      {"more queues than the family has", [](nri::DeviceCreationVKDesc&, nri::QueueFamilyVKDesc& f) { f.queueNum = 64; }},
      {"unknown queue type",
       [](nri::DeviceCreationVKDesc&, nri::QueueFamilyVKDesc& f) { f.queueType = static_cast<nri::QueueType>(7); }},
      {"Vulkan 1.9", [](nri::DeviceCreationVKDesc& d, nri::QueueFamilyVKDesc&) { d.minorVersion = 9; }},
      {"extension list without names",
       [](nri::DeviceCreationVKDesc& d, nri::QueueFamilyVKDesc&) { d.vkExtensions.deviceExtensions = nullptr;
         d.vkExtensions.deviceExtensionNum = 2;
       }},
  };
  for (const auto& c : cases) {
    MessageLog log;
    nri::QueueFamilyVKDesc family;
    family.familyIndex = context.QueueFamily();
    nri::DeviceCreationVKDesc desc = nri_test::DeviceDesc(context, log, family, no_extensions, no_extensions);
    c.mend(desc, family);
    // Any non-null address would do here; it is never followed, and the null check below shows
    // that a failed creation overwrites it.
    nri::Device* device = reinterpret_cast<nri::Device*>(&log);  // must be reset
    EXPECT_NE(nri::nriCreateDeviceFromVKDevice(desc, device), nri::Result::SUCCESS) << c.what;
    EXPECT_EQ(device, nullptr) << c.what;
    EXPECT_EQ(log.errors.size(), 1u) << c.what;
  }

  MessageLog log;
  nri::QueueFamilyVKDesc family;
  family.familyIndex = context.QueueFamily();
  // Here the list itself is well formed, with a count of one, but its single entry is a null name.
  nri::DeviceCreationVKDesc desc = nri_test::DeviceDesc(context, log, family, no_extensions, null_extension);
  nri::Device* device = nullptr;
  EXPECT_EQ(nri::nriCreateDeviceFromVKDevice(desc, device), nri::Result::INVALID_ARGUMENT);
  EXPECT_EQ(device, nullptr);

  // Both entries are copies of a valid family, so only the repetition is wrong.
  std::array<nri::QueueFamilyVKDesc, 2> twice{family, family};
  desc.queueFamilies = twice.data();
  desc.queueFamilyNum = 2;
  // Drops the null extension name left from the previous check, which would otherwise cause the
  // same INVALID_ARGUMENT and hide whether the repeated type is noticed.
  desc.vkExtensions = {};
  EXPECT_EQ(nri::nriCreateDeviceFromVKDevice(desc, device), nri::Result::INVALID_ARGUMENT) << "repeated queue type";

  context.Teardown();
  context.ExpectNoValidationMessages();
}

}  // namespace
