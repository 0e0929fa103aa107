#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/effects/reflections/hiz_reflection_push.h"
#include "fast/tavro/interop/nri_interop_types.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/resource_state.h"

namespace nri {
struct Buffer;
struct CoreInterface;
struct Descriptor;
struct DescriptorPool;
struct DescriptorSet;
struct Pipeline;
struct PipelineLayout;
}  // namespace nri

namespace Fast::Renderer3ds {
struct PicaPerspectiveCameraState;
struct PicaWaterMap;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

class NriInteropContext;
struct EffectsSettings;
struct HiZWaterUniforms;

// The push constants of both stages for one frame.
ReflectionPush BuildReflectionPush(std::uint32_t width, std::uint32_t height, std::uint32_t hizMipCount,
                                   const Renderer3ds::PicaPerspectiveCameraState& camera,
                                   const EffectsSettings& settings, std::optional<PicaSurfaceCoordinates> coordinates);

// Screen-space reflections traced through the Hi-Z pyramid into a scratch image of the pass, then filtered
// bilaterally into the reflection output. A classification pass first lists the 8x8 tiles where the
// trace or the filter can write anything and writes the filter's zero elsewhere; both then run indirectly
// over their list only. Water gets its own surface from the water uniforms and map, which
// live in persistently mapped buffers per frame-slot parity.
class HiZReflectionPass {
public:
    static constexpr std::uint32_t kWaterMapSide = 512;
    static constexpr std::uint32_t kMaxColorSets = 4;

    HiZReflectionPass();
    ~HiZReflectionPass();
    HiZReflectionPass(const HiZReflectionPass&) = delete;
    HiZReflectionPass& operator=(const HiZReflectionPass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    // Up to four scene-colour images are served from one configuration; a fifth rebuilds it.
    bool Configure(const NriEffectGraphTransientImageBinding& output, VkImage_T* color, std::uint32_t colorFormat,
                   VkImage_T* hiz, std::uint32_t hizFormat, VkImage_T* normals, std::uint32_t normalFormat,
                   VkImage_T* material, std::uint32_t materialFormat);
    // The command buffer is the frame slot's; the argument is not used.
    bool Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, std::uint32_t hizMipCount,
                 const Renderer3ds::PicaPerspectiveCameraState& camera, const EffectsSettings& settings,
                 const EffectPassBarrierPlan& plan, std::optional<PicaSurfaceCoordinates> coordinates,
                 const HiZWaterUniforms& water, const Renderer3ds::PicaWaterMap* waterMap, std::uint64_t waterMapKey);
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const { return available_; }
    const std::string& UnavailableReason() const { return reason_; }
    VkImage_T* OutputImage() const { return output_.texture.image; }
    VkImageView_T* OutputView() const { return output_.texture.sampledView; }
    VkImage_T* ScratchImage() const { return scratch_.image; }
    // The tile buffer's words (HiZReflectionTileWords), as the GPU left them.
    const std::uint32_t* TileWords() const { return static_cast<const std::uint32_t*>(mappedTiles_); }
    bool OutputsOwnedByNri() const;
    bool ComputeOwnedByNri() const;
    bool BarriersOwnedByNri() const { return barriersOwned_; }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return lastExecution_; }
    // Diagnostics for tests: full rebuilds, colour sets in use, map writes per parity (copies and no-water
    // fills), a parity's mapped map.
    std::uint64_t Rebuilds() const { return rebuilds_; }
    std::uint32_t ColorSetCount() const { return static_cast<std::uint32_t>(colorSets_.size()); }
    std::uint64_t WaterMapCopies(std::uint32_t parity) const { return mapCopies_[parity & 1u]; }
    const float* MappedWaterMap(std::uint32_t parity) const {
        return static_cast<const float*>(mappedMaps_[parity & 1u]);
    }
    const ReflectionPush& LastPush() const { return lastPush_; }

private:
    struct ColorSet {
        VkImage_T* image = nullptr;
        std::array<nri::DescriptorSet*, 6> sets{};  // trace 0, trace 1, filter 0, filter 1, tiles 0, tiles 1
    };
    bool Build(VkPhysicalDevice_T* physicalDevice);
    bool BuildColorSet(VkImage_T* color, std::uint32_t colorFormat);
    bool Rebuild(const NriEffectGraphTransientImageBinding& output, VkImage_T* color, std::uint32_t colorFormat,
                 VkImage_T* hiz, std::uint32_t hizFormat, VkImage_T* normals, std::uint32_t normalFormat,
                 VkImage_T* material, std::uint32_t materialFormat);
    bool Fail(std::string reason);

    NriInteropContext* context_ = nullptr;
    const nri::CoreInterface* core_ = nullptr;
    nri::PipelineLayout* layout_ = nullptr;
    nri::Pipeline* trace_ = nullptr;
    nri::Pipeline* filter_ = nullptr;
    // The water-free forms, bound for frames whose water block cannot find water.
    nri::Pipeline* dryTrace_ = nullptr;
    nri::Pipeline* dryFilter_ = nullptr;
    nri::Pipeline* classify_ = nullptr;
    nri::Pipeline* dryClassify_ = nullptr;
    nri::Descriptor* linearSampler_ = nullptr;
    nri::Descriptor* nearestSampler_ = nullptr;
    std::array<nri::Buffer*, 2> uniforms_{};
    std::array<nri::Descriptor*, 2> uniformViews_{};
    std::array<void*, 2> mappedUniforms_{};
    std::array<nri::Buffer*, 2> maps_{};
    std::array<nri::Descriptor*, 2> mapViews_{};
    std::array<void*, 2> mappedMaps_{};
    std::array<std::uint64_t, 2> mapKeys_{};
    std::array<std::uint64_t, 2> mapCopies_{};
    std::array<bool, 2> mapEmpty_{};  // filled with no-water texels

    nri::DescriptorPool* pool_ = nullptr;
    std::vector<ColorSet> colorSets_;
    std::size_t selected_ = 0;
    NriOwnedTexture2D scratch_;
    // The tile flags and lists with the indirect group counts, of the output's extent.
    nri::Buffer* tiles_ = nullptr;
    nri::Descriptor* tilesView_ = nullptr;
    void* mappedTiles_ = nullptr;
    ResourceStateTracker scratchTracker_;
    NriEffectGraphTransientImageBinding output_;
    std::array<VkImage_T*, 4> inputs_{};
    std::array<std::uint32_t, 4> formats_{};

    bool available_ = false;
    bool barriersOwned_ = false;
    EffectPassBarrierExecution lastExecution_;
    ReflectionPush lastPush_{};
    std::string reason_;
    std::uint64_t rebuilds_ = 0;
};

}  // namespace Fast::Tavro
