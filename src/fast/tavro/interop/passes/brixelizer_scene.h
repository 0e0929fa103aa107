#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "fast/tavro/interop/vulkan_handles.h"

namespace Fast::Renderer3ds {
struct PicaGiInstance;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

// Nothing reads it while the scene is unavailable, which it always is in this build.
struct BrixelizerDebugView {};

struct BrixelizerSceneStats {
    std::uint64_t submittedInstances = 0;
    std::uint64_t updates = 0;
};

// The FidelityFX Brixelizer sparse distance field of the scene: not built into this renderer, so it is
// never available, accepts no instance and records nothing.
class BrixelizerScene {
public:
    BrixelizerScene();
    ~BrixelizerScene();
    BrixelizerScene(const BrixelizerScene&) = delete;
    BrixelizerScene& operator=(const BrixelizerScene&) = delete;

    static bool Supported(VkInstance_T* instance, VkPhysicalDevice_T* physicalDevice, std::string& reason);

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, std::uint32_t frameSlots);
    bool AcceptsExecution(std::uint64_t frameSerial, std::uint64_t sequence) const;
    void Submit(const Renderer3ds::PicaGiInstance& instance);
    void Reset();
    void Shutdown();
    bool Update(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, const std::array<float, 3>& camera,
                const BrixelizerDebugView* debugView);

    bool Available() const { return available_; }
    const std::string& UnavailableReason() const { return reason_; }
    const BrixelizerSceneStats& Stats() const { return stats_; }

private:
    bool available_ = false;
    std::string reason_;
    BrixelizerSceneStats stats_;
};

}  // namespace Fast::Tavro
