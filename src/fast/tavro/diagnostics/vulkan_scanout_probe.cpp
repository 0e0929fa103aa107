/*
 * Samples presented swap-chain images on the CPU and writes one CSV line, and on request a small
 * picture, for each copy it reads. Record puts an image-to-buffer copy into the caller's command
 * buffer and marks the slot pending; Consume reads the slot's mapped memory once its fence has
 * passed and clears the mark. Initialize fills the slot list only when the probe is switched on,
 * and an empty list is what makes the later calls do nothing. Slots start without buffers, get
 * them in Record as the image size demands and lose them in Shutdown, which reads pending copies
 * first.
 */
#include "fast/tavro/diagnostics/vulkan_scanout_probe.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "fast/nri/corvane_nri/vulkan_image_barriers.h"

namespace Fast {
namespace {

// Step in pixels along both axes: a 1920 x 1080 image gives 240 x 135 = 32400 samples.
constexpr std::uint32_t kSampleStep = 8;
constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// Decides only the channel order of the picture; the hash and the sums take the bytes as they lie
// in the copy.
bool BlueFirst(VkFormat format) {
    return format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB;
}

// Record's size and Consume's pixel steps assume four bytes per pixel, one per channel, so a
// format added here must have that layout.
bool Probed(VkFormat format) {
    switch (format) {
        case VK_FORMAT_R8G8B8A8_UNORM:
        case VK_FORMAT_R8G8B8A8_SRGB:
        case VK_FORMAT_B8G8R8A8_UNORM:
        case VK_FORMAT_B8G8R8A8_SRGB:
            return true;
        default:
            return false;
    }
}

}  // namespace

void VulkanScanoutProbe::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, std::uint32_t slotCount) {
    const char* path = std::getenv("CORVANE_VULKAN_SCANOUT_PROBE");
    if (path == nullptr || *path == '\0') return;
    if (output_.is_open()) throw std::runtime_error("Cannot open Vulkan scanout probe output");
    output_.open(path, std::ios::out | std::ios::trunc);
    if (!output_.is_open()) throw std::runtime_error("Cannot open Vulkan scanout probe output");
    output_ << "frame,image,width,height,native_presented,samples,black,mean_rgb,hash\n";
    // Shutdown keeps the folder, so one from an earlier run is dropped here.
    pictures_.clear();
    if (const char* pictures = std::getenv("CORVANE_VULKAN_SCANOUT_PROBE_PICTURES");
        pictures != nullptr && *pictures != '\0') {
        // With the error code a missing folder yields false here instead of a filesystem
        // exception.
        std::error_code error;
        if (!std::filesystem::is_directory(pictures, error)) {
            // Closed so that a later Initialize does not stop at the already-open check above.
            output_.close();
            throw std::runtime_error(std::string("Vulkan scanout probe picture folder is not a folder: ") + pictures);
        }
        pictures_ = pictures;
    }
    device_ = device;
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memoryProperties_);
    // Slots come last: if a step above throws on a fresh probe, the list is still empty and Record
    // ignores its calls. The buffers are made on first use.
    slots_.resize(slotCount);
}

// Gives the slot a new mapped buffer of size bytes. The old one is destroyed first, together with
// the pending mark, so the GPU must be done with the slot.
void VulkanScanoutProbe::Allocate(Slot& slot, std::uint64_t size) {
    Destroy(slot);
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device_, &info, nullptr, &slot.buffer) != VK_SUCCESS) {
        // Keeps Destroy from releasing a handle that was never created.
        slot.buffer = VK_NULL_HANDLE;
        throw std::runtime_error("Vulkan scanout probe allocation failed");
    }
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device_, slot.buffer, &requirements);
    constexpr VkMemoryPropertyFlags kWanted =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // The type count stands for "not found", since valid indexes end one below it.
    std::uint32_t type = memoryProperties_.memoryTypeCount;
    for (std::uint32_t i = 0; i < memoryProperties_.memoryTypeCount; ++i) {
        // Bit i of the mask permits type i: 0b1010 leaves types 1 and 3. The memory must be
        // coherent because Consume reads the mapping without invalidating it.
        if ((requirements.memoryTypeBits & (1u << i)) != 0 &&
            (memoryProperties_.memoryTypes[i].propertyFlags & kWanted) == kWanted) {
            type = i;
            break;
        }
    }
    // Capacity stays 0 on every failure below, so the next Record replaces the slot's buffer again.
    if (type == memoryProperties_.memoryTypeCount) throw std::runtime_error("No scanout probe host memory");
    VkMemoryAllocateInfo allocation{};
    allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocation.allocationSize = requirements.size;
    allocation.memoryTypeIndex = type;
    if (vkAllocateMemory(device_, &allocation, nullptr, &slot.memory) != VK_SUCCESS) {
        slot.memory = VK_NULL_HANDLE;
        throw std::runtime_error("Vulkan scanout probe allocation failed");
    }
    if (vkBindBufferMemory(device_, slot.buffer, slot.memory, 0) != VK_SUCCESS ||
        vkMapMemory(device_, slot.memory, 0, size, 0, &slot.mapped) != VK_SUCCESS) {
        slot.mapped = nullptr;
        throw std::runtime_error("Vulkan scanout probe allocation failed");
    }
    slot.capacity = size;
}

void VulkanScanoutProbe::Record(VkCommandBuffer cmd, VkImage image, VkFormat format, VkExtent2D extent,
                                std::uint32_t slot, std::uint32_t imageIndex, std::uint64_t frame,
                                bool nativePresented) {
    // The frame end passes a null image when no swap-chain image was acquired; nothing to copy then.
    if (slot >= slots_.size() || extent.width == 0 || extent.height == 0 || !Probed(format)) return;
    if (cmd == VK_NULL_HANDLE || image == VK_NULL_HANDLE) return;
    Slot& state = slots_[slot];
    // Widened to 64 bits before multiplying; 1920 x 1080 needs 8294400 bytes.
    const std::uint64_t size = std::uint64_t{extent.width} * extent.height * 4u;
    // Buffers only grow: a smaller image later reuses the larger buffer.
    if (state.capacity < size) Allocate(state, size);

    // Names earlier writes of all stages as the source, so that rendering into the image is
    // finished before the copy reads it.
    const corvane_nri::VulkanImageUse presented{VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_ACCESS_MEMORY_WRITE_BIT,
                                                VK_PIPELINE_STAGE_ALL_COMMANDS_BIT};
    corvane_nri::CmdVulkanImageBarrier(cmd, image, corvane_nri::VulkanColorRange(), presented,
                                       corvane_nri::kVulkanTransferRead);
    // Buffer row length and image height stay 0, which Vulkan takes as tightly packed rows;
    // Consume counts on that when it steps by width x 4 bytes.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {extent.width, extent.height, 1};
    vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, state.buffer, 1, &region);
    corvane_nri::CmdVulkanImageBarrier(cmd, image, corvane_nri::VulkanColorRange(), corvane_nri::kVulkanTransferRead,
                                       {VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT});
    // Makes the copied bytes visible to the CPU, which waiting for the fence does not do by
    // itself.
    corvane_nri::CmdVulkanTransferToHostBarrier(cmd, state.buffer);

    // Stored with the copy because Consume runs later, when the current image may have another
    // size or format.
    state.extent = extent;
    state.frame = frame;
    state.image = imageIndex;
    state.nativePresented = nativePresented;
    state.bgra = BlueFirst(format);
    state.pending = true;
}

void VulkanScanoutProbe::Consume(std::uint32_t slot) {
    if (slot >= slots_.size() || !slots_[slot].pending) return;
    Slot& state = slots_[slot];
    const auto* bytes = static_cast<const std::uint8_t*>(state.mapped);
    const std::uint32_t width = state.extent.width;
    const std::uint32_t height = state.extent.height;
    std::uint64_t samples = 0;
    std::uint64_t black = 0;
    std::uint64_t sum = 0;
    std::uint64_t hash = kFnvOffsetBasis;
    std::vector<std::uint8_t> rgb;
    if (!pictures_.empty()) rgb.reserve(std::uint64_t{width / kSampleStep + 1} * (height / kSampleStep + 1) * 3u);
    for (std::uint32_t y = 0; y < height; y += kSampleStep) {
        const std::uint8_t* row = bytes + std::uint64_t{y} * width * 4u;
        for (std::uint32_t x = 0; x < width; x += kSampleStep) {
            const std::uint8_t* pixel = row + std::uint64_t{x} * 4u;
            ++samples;
            // Alpha is left out: (4, 4, 4) counts as black, (5, 0, 0) does not.
            if (pixel[0] < 5 && pixel[1] < 5 && pixel[2] < 5) ++black;
            for (int c = 0; c < 3; ++c) {
                sum += pixel[c];
                hash = (hash ^ pixel[c]) * kFnvPrime;
            }
            if (!pictures_.empty()) {
                rgb.insert(rgb.end(), {pixel[state.bgra ? 2 : 0], pixel[1], pixel[state.bgra ? 0 : 2]});
            }
        }
    }
    // One mean over the three channels together: a single sample of 30, 60, 90 gives 60.
    const double mean = samples == 0 ? 0.0 : static_cast<double>(sum) / (3.0 * static_cast<double>(samples));
    output_ << state.frame << ',' << state.image << ',' << width << ',' << height << ','
            << (state.nativePresented ? 1 : 0) << ',' << samples << ',' << black << ',' << mean << ',' << hash << '\n';
    // Cleared before the picture is written, so that a throw there cannot lead to a second CSV
    // line for the same copy.
    state.pending = false;
    if (!pictures_.empty()) {
        // Rounded up to match the loops: a width of 1366 is sampled at x = 0 to 1360, and (1366 +
        // 7) / 8 = 171.
        WritePicture(state, rgb, (width + kSampleStep - 1) / kSampleStep, (height + kSampleStep - 1) / kSampleStep);
    }
}

void VulkanScanoutProbe::WritePicture(const Slot& slot, const std::vector<std::uint8_t>& rgb, std::uint32_t width,
                                      std::uint32_t height) const {
    const std::filesystem::path path = pictures_ / (std::to_string(slot.frame) + ".ppm");
    std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    // Closed before the test, so that a failed flush is noticed too.
    out.close();
    if (!out) throw std::runtime_error("Cannot write Vulkan scanout probe picture " + path.string());
}

// Checks each handle by itself, so it can take a slot that Allocate left half made; the reset at
// the end lets it run twice on the same slot.
void VulkanScanoutProbe::Destroy(Slot& slot) {
    if (slot.mapped != nullptr) vkUnmapMemory(device_, slot.memory);
    if (slot.buffer != VK_NULL_HANDLE) vkDestroyBuffer(device_, slot.buffer, nullptr);
    if (slot.memory != VK_NULL_HANDLE) vkFreeMemory(device_, slot.memory, nullptr);
    slot = Slot{};
}

void VulkanScanoutProbe::Shutdown() {
    for (std::uint32_t slot = 0; slot < slots_.size(); ++slot) {
        // Needs the mapping, so it comes before Destroy.
        Consume(slot);
        Destroy(slots_[slot]);
    }
    slots_.clear();
    if (output_.is_open()) output_.close();
    device_ = VK_NULL_HANDLE;
}

}  // namespace Fast
