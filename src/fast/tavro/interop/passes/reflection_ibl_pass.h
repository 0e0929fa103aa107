#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/interop/nri_interop_types.h"
#include "fast/tavro/interop/resource_state.h"
#include "fast/tavro/interop/vulkan_handles.h"

namespace nri {
struct CoreInterface;
struct Descriptor;
struct DescriptorPool;
struct DescriptorSet;
struct Pipeline;
struct PipelineLayout;
}  // namespace nri

namespace Fast::Tavro {

class NriInteropContext;
struct ReflectionEnvironmentProfile;

// The push block of one environment mip, as the program declares it.
struct ReflectionEnvironmentState {
    float sky[4];
    float horizon[4];
    float ground[4];
    std::uint32_t extent;
    std::uint32_t mip_level;
    std::uint32_t mip_count;
    std::uint32_t sample_count;
};
static_assert(sizeof(ReflectionEnvironmentState) == 64);

struct ReflectionBrdfState {
    std::uint32_t extent[2];
    std::uint32_t sample_count;
    std::uint32_t reserved;
};
static_assert(sizeof(ReflectionBrdfState) == 16);

// The image-based lighting of reflections: a prefiltered procedural environment cube (32 x 32, six mips)
// and a split-sum BRDF table (64 x 64). Both are the pass's own; the cube is rebuilt only when the
// profile's signature changes, the table once.
class ReflectionIblPass {
public:
    static constexpr std::uint32_t kEnvironmentSize = 32;
    static constexpr std::uint32_t kEnvironmentMips = 6;
    static constexpr std::uint32_t kBrdfSize = 64;

    ReflectionIblPass();
    ~ReflectionIblPass();
    ReflectionIblPass(const ReflectionIblPass&) = delete;
    ReflectionIblPass& operator=(const ReflectionIblPass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    bool Execute(std::uint32_t frameSlot, const ReflectionEnvironmentProfile& profile);
    // The next Execute rebuilds the environment; the BRDF table stays.
    void InvalidateProfile();
    void InvalidateScreenResources() {}
    void Shutdown();

    bool Available() const { return available_; }
    const std::string& UnavailableReason() const { return reason_; }
    VkImage_T* EnvironmentImage() const { return environment_.image; }
    VkImage_T* BrdfImage() const { return brdf_.image; }
    bool ProfileUpdatedLastExecute() const { return profileUpdated_; }
    bool PicaDerivedLastExecute() const { return picaDerived_; }
    bool EnvironmentOwnedByNri() const;
    bool BrdfOwnedByNri() const;
    bool ComputeOwnedByNri() const;
    bool BarriersOwnedByNri() const { return barriersOwned_; }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return lastExecution_; }
    // How often the environment and the table were written.
    std::uint64_t EnvironmentBuilds() const { return environmentBuilds_; }
    std::uint64_t BrdfBuilds() const { return brdfBuilds_; }

private:
    bool Build(VkPhysicalDevice_T* physicalDevice);
    bool TransitionWritten(std::uint32_t frameSlot, bool environment, bool brdf, ResourceAccess target);

    NriInteropContext* context_ = nullptr;
    const nri::CoreInterface* core_ = nullptr;
    nri::PipelineLayout* environmentLayout_ = nullptr;
    nri::PipelineLayout* brdfLayout_ = nullptr;
    nri::Pipeline* environmentPipeline_ = nullptr;
    nri::Pipeline* brdfPipeline_ = nullptr;
    nri::DescriptorPool* pool_ = nullptr;
    std::array<nri::DescriptorSet*, kEnvironmentMips> environmentSets_{};
    nri::DescriptorSet* brdfSet_ = nullptr;
    std::array<nri::Descriptor*, kEnvironmentMips - 1> mipViews_{};  // mips 1 to 5, the pass's own
    NriOwnedTexture2D environment_;
    NriOwnedTexture2D brdf_;
    ResourceStateTracker tracker_;
    std::uint64_t builtSignature_ = 0;
    bool available_ = false;
    bool environmentBuilt_ = false;
    bool brdfBuilt_ = false;
    bool barriersOwned_ = false;
    EffectPassBarrierExecution lastExecution_;
    bool profileUpdated_ = false;
    bool picaDerived_ = false;
    std::string reason_;
    std::uint64_t environmentBuilds_ = 0;
    std::uint64_t brdfBuilds_ = 0;
};

}  // namespace Fast::Tavro
