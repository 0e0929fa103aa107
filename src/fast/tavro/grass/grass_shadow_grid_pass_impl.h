#pragma once

// The private state of the shadow grid pass, shared by its source files and its tests.

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fast/pica/pica_directional_shadow_receiver_uniforms.h"
#include "fast/tavro/grass/grass_shadow_grid.h"
#include "fast/tavro/grass/grass_shadow_refinement.h"

namespace Fast::Tavro {

// The compute shader: the directional receiver lookup, the refinement declarations and the kernel.
std::string GrassShadowGridShaderText();

struct GrassShadowGridPass::Impl {
    struct Buffer {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        std::uint64_t capacity = 0;
        void* mapped = nullptr;
    };

    // One Execute call's resources within a slot and frame, kept for the same place in later frames.
    struct Invocation {
        Buffer points;            // storage, host-visible
        Buffer references;        // storage, host-visible
        Buffer visibility;        // storage, device-local
        Buffer composedUniforms;  // uniform, host-visible
        Buffer separateUniforms;  // uniform, host-visible
        Buffer surfaceRanges;     // storage, host-visible
        Buffer patches;           // storage, host-visible
        VkDescriptorPool pool = VK_NULL_HANDLE;
        VkDescriptorSet composedSet = VK_NULL_HANDLE;
        VkDescriptorSet separateSet = VK_NULL_HANDLE;
        std::uint64_t pointsVersion = 0;
        std::uint64_t rangeSurfaces = 0;
    };

    struct Slot {
        std::uint64_t frameSerial = 0;
        std::uint32_t used = 0;
        std::vector<std::unique_ptr<Invocation>> invocations;
    };

    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memory{};
    std::uint64_t maxStorageBufferRange = 0;
    std::uint64_t dispatchLimit = 0;  // items per dispatch
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    std::array<Slot, 2> slots;
    GrassShadowRefinement refinement;

    // Scratch of the receiver blocks, kept so that a frame allocates nothing.
    PicaDirectionalShadowHistoryState separateState;
    std::shared_ptr<PicaDirectionalShadowOlderLayout> separateOlder;
    PicaDirectionalShadowReceiverUniforms composedBlock;
    PicaDirectionalShadowReceiverUniforms separateBlock;

    // The invocation for the call: the slot's next one, made when all are in use.
    Invocation& Acquire(std::uint32_t frameSlot, std::uint64_t frameSerial);
    // Grows `buffer` to hold `size` bytes (next power of two, 4,096 at least); keeps it otherwise.
    void Ensure(Buffer& buffer, std::uint64_t size, VkBufferUsageFlags usage, bool hostVisible);
    void Destroy(Buffer& buffer);
    void Destroy(Invocation& invocation);
    void DestroyAll();

    GrassShadowGridResult Execute(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial,
                                  std::uint64_t pointsVersion, std::span<const GrassShadowGridPoint> points,
                                  std::span<const GrassShadowGridReference> references,
                                  std::span<const GrassShadowSurface> surfaces,
                                  const std::array<Renderer3ds::ShadowBounds, 2>& focus,
                                  const EffectGeometryProviderPlan& plan,
                                  const NriDirectionalShadowHistorySnapshot& history);
};

}  // namespace Fast::Tavro
