#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Fast::Tavro {

class NriInteropContext;

// A whole-image display copy: a plain copy of equal extents, or a compute resample averaging 1 or 2
// source texels per destination texel on each axis.
struct NriPicaDisplayCopyDesc {
    std::uint32_t frame_slot = 0;
    std::uint64_t frame_serial = 0;
    VkImage source = VK_NULL_HANDLE;
    VkImage destination = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    std::uint32_t source_width = 0;
    std::uint32_t source_height = 0;
    std::uint32_t destination_width = 0;
    std::uint32_t destination_height = 0;
    std::uint32_t sample_count_x = 1;
    std::uint32_t sample_count_y = 1;
    std::uint8_t source_rests_as_shader_resource = 0;  // else as a colour attachment
    // The destination holds contents: compute mode finds it as a shader resource, plain-copy mode
    // (which requires the flag) as a colour attachment.
    std::uint8_t preserve_destination = 0;
    std::uint8_t plain_copy = 0;
    // Both images carry transfer usage: a resample that gives back every texel as it was (one sample
    // each way, equal extents, an 8-bit UNORM format) is then recorded as an image copy, which a
    // software device does far faster than the compute program. The destination rests as after the
    // program.
    std::uint8_t copy_when_exact = 0;
};

// One rectangle of a derived texture filled from a captured copy at a chosen density.
struct NriPicaDisplayCopyRegionDesc {
    std::uint32_t frame_slot = 0;
    std::uint64_t frame_serial = 0;
    VkImage source = VK_NULL_HANDLE;  // read as a shader resource
    VkFormat source_format = VK_FORMAT_UNDEFINED;
    std::uint32_t source_width = 0;
    std::uint32_t source_height = 0;
    VkImage destination = VK_NULL_HANDLE;  // written as storage
    VkFormat destination_format = VK_FORMAT_UNDEFINED;
    std::uint32_t destination_width = 0;
    std::uint32_t destination_height = 0;
    std::uint8_t preserve_destination = 0;
    std::uint32_t rect_x = 0;
    std::uint32_t rect_y = 0;
    std::uint32_t rect_width = 0;
    std::uint32_t rect_height = 0;
    std::int32_t delta_x = 0;  // source minus destination position, in native texels
    std::int32_t delta_y = 0;
    std::uint8_t captured_attachment = 0;  // the source's rows run bottom-up relative to the destination's
    std::uint32_t density_x = 1;           // destination texels per native texel
    std::uint32_t density_y = 1;
    std::uint32_t source_native_width = 0;
    std::uint32_t source_native_height = 0;
    std::uint8_t format = 0;  // PICA colour format 0 to 4 whose quantisation the output imitates
};

// The PICA path's GPU image copies, recorded through the interop context on the frame slot's command
// buffer. Requests never throw; a refusal is false. Two rings of 256 descriptor sets, one per frame-slot
// parity, restart when the slot's frame serial changes.
class NriPicaDisplayCopyPass {
public:
    NriPicaDisplayCopyPass();
    ~NriPicaDisplayCopyPass();
    NriPicaDisplayCopyPass(const NriPicaDisplayCopyPass&) = delete;
    NriPicaDisplayCopyPass& operator=(const NriPicaDisplayCopyPass&) = delete;

    bool Initialize(NriInteropContext& context);
    void Shutdown();
    bool Available() const;
    bool Execute(const NriPicaDisplayCopyDesc& desc);
    bool ExecuteRegion(const NriPicaDisplayCopyRegionDesc& desc);
    // Drops the tracked state of an image about to be destroyed; null is ignored.
    void ForgetTexture(VkImage image);
    std::uint32_t LastBarrierCount() const;
    std::string UnavailableReason() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Rejects regions the derive program cannot serve: missing images or extents, a format above 4, a
// rectangle past the destination, or source arithmetic that would reach 2^31.
bool ValidateNriPicaDisplayCopyRegionDesc(const NriPicaDisplayCopyRegionDesc& desc);

}  // namespace Fast::Tavro
