#pragma once

// One legacy compatibility program: its ids, what its features ask of the vertex layout, and its two
// modules. Callers hold it as an opaque ShaderProgram*.

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <string>

namespace Fast {

struct VulkanShaderProgram {
    // Indices into `offsets`, in the order the vertex layout places them.
    enum Attribute : std::uint8_t {
        kTexCoord0 = 0,
        kTexCoord1,
        kTexCoord2,
        kFog,
        kGrayscale,
        kInput1,
        kInput2,
        kInput3,
        kInput4,
        kShadowCoordinate,
        kAttributeCount
    };
    static constexpr std::int32_t kAbsent = -1;

    std::uint64_t id0 = 0;
    std::uint64_t id1 = 0;
    VkShaderModule vertexModule = VK_NULL_HANDLE;
    VkShaderModule fragmentModule = VK_NULL_HANDLE;
    std::uint8_t inputCount = 0;
    bool usesTexture0 = false;
    bool usesTexture1 = false;
    bool usesTexture2 = false;
    bool alpha = false;
    bool fog = false;
    bool grayscale = false;
    std::int16_t picaMode = 0;
    std::uint32_t vertexStride = 0;  // bytes
    std::array<std::int32_t, kAttributeCount> offsets{kAbsent, kAbsent, kAbsent, kAbsent, kAbsent,
                                                      kAbsent, kAbsent, kAbsent, kAbsent, kAbsent};
};

// The record of the pair's decoded features, without modules. Inputs past the fourth have no
// recorded offset but still take room in the stride.
VulkanShaderProgram BuildVulkanShaderProgram(std::uint64_t id0, std::uint64_t id1);

// "tavro_<id0>_<id1>": equal ids share compiler and disk-cache entries.
std::string VulkanShaderProgramName(std::uint64_t id0, std::uint64_t id1);

}  // namespace Fast
