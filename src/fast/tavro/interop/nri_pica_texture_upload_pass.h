#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fast/tavro/interop/resource_state.h"

namespace Fast::Tavro {

class NriInteropContext;

struct NriPicaTextureUploadDesc {
    std::uint32_t frame_slot = 0;  // only bit 0 is used
    std::uint64_t frame_identity = 0;
    VkImage image = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    std::uint32_t width = 0;  // of the destination mip level
    std::uint32_t height = 0;
    std::uint32_t mip_level = 0;
    std::uint32_t mip_count = 0;
    std::span<const std::uint8_t> data;  // tightly packed rows, 4 bytes a pixel
    std::uint32_t first_row = 0;
    std::uint32_t row_count = 0;  // 0: the whole height
};

// Copies RGBA8 rows into one mip level of an image on the frame's NRI command buffer. The rows are
// staged in mapped upload buffers of the frame slot, reused from the start at each new frame; the
// NRI state of every (image, mip level) uploaded to is kept so that each upload gets the right
// barriers. Never throws; used on the recording thread only.
class NriPicaTextureUploadPass {
public:
    NriPicaTextureUploadPass();
    ~NriPicaTextureUploadPass();
    NriPicaTextureUploadPass(const NriPicaTextureUploadPass&) = delete;
    NriPicaTextureUploadPass& operator=(const NriPicaTextureUploadPass&) = delete;

    // `arenaSize`: bytes of each slot's first upload buffer.
    bool Initialize(NriInteropContext& context, std::uint64_t arenaSize);
    void Shutdown();
    bool Execute(const NriPicaTextureUploadDesc& desc);
    bool Available() const;
    const std::string& UnavailableReason() const;
    // Bytes of the last successful upload; 0 after a failed one.
    std::uint64_t LastUploadedBytes() const;
    // Drops the tracked states of every mip level of the image (null is ignored).
    void ForgetTexture(VkImage image);

    // Sizes of the slot's upload buffers in order, and the tracked state of one level (for tests).
    std::vector<std::uint64_t> UploadBufferSizes(std::uint32_t frameSlot) const;
    std::optional<ResourceState> TrackedState(VkImage image, std::uint32_t mipLevel) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
