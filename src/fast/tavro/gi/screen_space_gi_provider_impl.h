#pragma once

// The provider's per-target instances and dump records, shared by its source files and tests.

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_adapter.h"
#include "fast/tavro/gi/diffuse_gi_pass.h"
#include "fast/tavro/gi/screen_space_gi_provider.h"

namespace Fast::Tavro {

struct ScreenSpaceGiProvider::Instance {
    std::array<std::uint64_t, 3> targetKey{};
    Renderer::DiffuseGi::DiffuseGiPass pass;
    VkDescriptorPool adapterPool = VK_NULL_HANDLE;
    std::vector<VkDescriptorSet> adapterSets;
    Renderer::DiffuseGi::PassExtent extent;
    std::uint64_t lastFrame = 0;
    bool outputValid = false;
    std::uint64_t lastUse = 0;
};

struct ScreenSpaceGiProvider::DumpState {
    struct Part {
        const char* name = "";
        Renderer::DiffuseGi::PassResourceId resource = Renderer::DiffuseGi::PassResourceId::None;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };
    struct Record {
        std::uint64_t frame = 0;
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        void* mapped = nullptr;
        std::vector<Part> parts;
        Renderer::DiffuseGi::PassExtent extent;
        Renderer::DiffuseGi::DepthCamera camera;
        Renderer::DiffuseGi::RigidTransform currentToPrevious;
        std::uint8_t cameraCut = 0;
        std::array<float, 2> jitterUv{};
        std::uint32_t guideWidth = 0;
        std::uint32_t guideHeight = 0;
    };

    std::string directory;
    std::uint64_t firstFrame = 300;
    std::uint32_t count = 1;
    std::uint32_t started = 0;
    std::vector<Record> records;
    // Captures written per frame number, so a second capture of one frame gets its own directory.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> writtenFrames;
};

// The adapter set a frame slot records with: the slot's own, or the slot modulo the set count.
constexpr std::size_t ScreenSpaceGiAdapterSetIndex(std::uint32_t frameSlot, std::size_t setCount) {
    return frameSlot < setCount ? frameSlot : frameSlot % setCount;
}

// The text of "ssgi_dump.json" for one record.
std::string FormatScreenSpaceGiDumpJson(const ScreenSpaceGiProvider::DumpState::Record& record);

}  // namespace Fast::Tavro
