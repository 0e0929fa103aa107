#pragma once

// The shadow pass's implementation record, shared by its units (lifecycle, histories) and their tests.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fast/backends/vulkan_pica/pica_resolved_draw_record.h"
#include "fast/nri/nri.h"
#include "fast/pica/directional_shadow_frame_plan.h"
#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/pica/virtual_shadow_keyframes.h"
#include "fast/pica/virtual_shadow_layout.h"
#include "fast/pica/virtual_shadow_map_cache.h"
#include "fast/pica/shadow_caster_stability_trace.h"
#include "fast/tavro/interop/nri_interop_types.h"
#include "fast/tavro/interop/resource_state.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"

struct VkSampler_T;

namespace Fast::Renderer3ds {
struct RoomShadowShell;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

class PicaSceneFrame;

// The first two members of a render target's key.
struct ShadowTargetKey {
    std::uint64_t surfaceNamespace = 0;
    std::uint32_t surfaceValue = 0;
    friend bool operator==(const ShadowTargetKey&, const ShadowTargetKey&) = default;
};

struct ShadowTargetKeyHash {
    std::size_t operator()(const ShadowTargetKey& key) const {
        const std::uint64_t a = key.surfaceNamespace;
        const std::uint64_t v = key.surfaceValue;
        return static_cast<std::size_t>(a ^ (v + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2)));
    }
};

// FNV-1a of the value's 8 bytes, lowest first, continued from `seed`.
std::uint64_t HashValue(std::uint64_t seed, std::uint64_t value);

struct RetiredTexture {
    NriOwnedTexture2D texture;
    std::uint64_t retiredFrame = 0;
};

inline constexpr std::uint32_t kShadowFrameSets = 2560;
inline constexpr std::uint32_t kShadowArenaSlotBytes = 128;
inline constexpr std::uint32_t kShadowMaximumHistories = 8;
inline constexpr std::uint32_t kShadowMaximumPointTargets = 8;
inline constexpr std::uint32_t kShadowAtlasFormat = 126;  // VK_FORMAT_D32_SFLOAT

// Descriptor pool, sets and uniform arena of one frame in flight.
struct FrameDescriptors {
    nri::DescriptorPool* pool = nullptr;
    std::vector<nri::DescriptorSet*> sets;
    nri::Buffer* arena = nullptr;
    std::vector<nri::Descriptor*> views;  // view i covers arena bytes i * stride .. + 128
    std::uint8_t* mapped = nullptr;
    std::uint64_t stride = kShadowArenaSlotBytes;
    std::vector<nri::Descriptor*> transient;  // buffer views of this frame's casters
    std::uint64_t frameId = ~std::uint64_t{0};
    std::uint32_t nextSet = 0;
    // Contact shadows: one set with the depth texture, the mask's storage view and the sampler.
    nri::DescriptorPool* contactPool = nullptr;
    std::vector<nri::DescriptorSet*> contactSets;
    std::uint32_t nextContactSet = 0;
};

struct NriDirectionalShadowPass::Impl {
    struct KeyframeSlot {
        NriOwnedTexture2D texture;  // created on first use
        Renderer3ds::VirtualShadowMapCache cache;
        Renderer3ds::VirtualShadowLayout layout;
    };

    struct TargetHistory {
        NriOwnedTexture2D atlas;
        PicaDirectionalShadowHistoryState state;
        std::int32_t currentSlot = -1;
        std::int32_t previousSlot = -1;
        NriOwnedTexture2D contactDepth;
        NriOwnedTexture2D contactMask;
        std::uint32_t contactWidth = 0;
        std::uint32_t contactHeight = 0;
        std::array<KeyframeSlot, 3> slots;
        Renderer3ds::VirtualShadowKeyframes keyframes;
        std::uint32_t resolution = 0;
        std::uint32_t atlasTiles = 0;
        std::uint32_t steadyFrames = 0;
        std::uint64_t lastUsedFrame = 0;
    };

    // One target's point-shadow atlas: a row per slot, a column per cube face.
    struct PointTarget {
        NriOwnedTexture2D texture;
        Renderer3ds::PointShadowLayout layout;
        std::array<Renderer3ds::PointShadowSlot, Renderer3ds::kPointShadowMaxSlots> slots{};
        std::array<std::uint64_t, Renderer3ds::kPointShadowMaxSlots> slotHashes{};  // 0: redraw
        float range = 0.0f;
        float strength = 0.0f;
        std::uint64_t lastRenderedFrame = 0;  // 0: no valid content
        std::uint64_t lastUsedFrame = 0;
    };

    VkPhysicalDevice_T* physicalDevice = nullptr;
    std::uint32_t maxImageDimension2D = 0;
    VkDevice_T* device = nullptr;
    VkSampler_T* receiverSampler = nullptr;
    NriInteropContext* interop = nullptr;
    std::unordered_map<ShadowTargetKey, TargetHistory, ShadowTargetKeyHash> histories;
    std::vector<RetiredTexture> retired;
    std::unordered_map<ShadowTargetKey, PointTarget, ShadowTargetKeyHash> pointTargets;
    ResourceStateTracker states;
    bool lastUsedNativeLight = false;
    std::uint32_t lastCasterCount = 0;
    std::uint32_t lastAlphaCasterCount = 0;
    DirectionalShadowLightTelemetry lastLight;
    DirectionalShadowKeyframeTelemetry lastKeyframe;
    std::uint8_t lastStage = 0;
    EffectPassBarrierExecution lastBarrierExecution;
    std::string unavailableReason = "NRI directional shadow pass is not initialized";
    const nri::CoreInterface* core = nullptr;
    nri::PipelineLayout* casterLayout = nullptr;
    // Contact shadows, only where R8 storage images can be sampled with linear filtering.
    nri::PipelineLayout* contactLayout = nullptr;
    std::array<nri::Pipeline*, 3> contactPipelines{};
    std::array<bool, 3> contactPipelineFailed{};
    nri::Descriptor* contactSampler = nullptr;
    std::array<FrameDescriptors, 2> frames;
    // Written into every range a caster does not use: lavapipe crashes binding a set with unwritten ones.
    NriOwnedTexture2D placeholderTexture;
    nri::Descriptor* placeholderView = nullptr;
    nri::Descriptor* placeholderSampler = nullptr;

    struct ShellGpu {
        nri::Buffer* buffer = nullptr;
        std::uint32_t vertexCount = 0;
    };
    struct ShellEntry {
        ShellGpu gpu;
        std::uint64_t lastUse = 0;
    };
    std::map<std::uint64_t, ShellEntry> shells;
    std::int64_t lastShellLogTime = 0;  // steady-clock nanoseconds of the last room-shell line; 0 never
    // Steady-clock nanoseconds; tests put their own clock here.
    std::function<std::int64_t()> steadyNanoseconds;
    std::optional<Renderer3ds::ShadowCasterStabilityTrace> casterTrace;
    std::vector<Renderer3ds::ShadowCasterTraceSample> traceSamples;
    std::vector<std::string> traceLines;
    std::unordered_map<std::uint64_t, nri::Pipeline*> casterPipelines;
    std::unordered_set<std::uint64_t> failedCasterPipelines;
    std::unordered_map<std::uint64_t, nri::Descriptor*> samplers;
    std::unordered_map<std::uint64_t, nri::Pipeline*> pointPipelines;
    std::unordered_set<std::uint64_t> failedPointPipelines;
    NriPointShadowTelemetry lastPointTelemetry;

    // What one caster draws with in one keyframe slot.
    struct PreparedCaster {
        nri::Pipeline* pipeline = nullptr;
        nri::Buffer* vertexBuffer = nullptr;
        nri::DescriptorSet* set = nullptr;
    };

    Impl() {
        histories.max_load_factor(1.0f);
        pointTargets.max_load_factor(1.0f);
    }

    bool Available() const {
        return unavailableReason.empty() && interop != nullptr && core != nullptr && casterLayout != nullptr &&
               receiverSampler != nullptr;
    }

    // Null when the atlas cannot be created; then nothing changes.
    TargetHistory* EnsureTarget(const ShadowTargetKey& key, std::uint32_t resolution, std::uint64_t frameId);
    void Retire(TargetHistory& history, std::uint64_t frameId);
    // The target's atlas for `layout`, made on first use or when the size changes (the old one retired);
    // a ninth target retires the least recently used. Null when the atlas cannot be created; then nothing
    // changes.
    PointTarget* EnsurePointTarget(const ShadowTargetKey& key, const Renderer3ds::PointShadowLayout& layout,
                                   std::uint64_t frameId);
    void RetireTexture(NriOwnedTexture2D& texture, std::uint64_t frameId);
    // Keeps the old atlas on failure; `changed` when a new one was installed.
    bool ResizeAtlas(TargetHistory& history, std::uint32_t tiles, std::uint64_t frameId, bool& changed);
    // At once: only when the GPU no longer uses the images.
    void DestroyOwnedTextures();
    // Destroys retired images that neither frame in flight can still use.
    void SweepRetired(std::uint64_t frameId);
    bool CreateDepthImage(std::uint32_t width, std::uint32_t height, std::uint32_t usage, NriOwnedTexture2D& out);
    // First use of a frame slot in a new frame: drops the last frame's caster views.
    void ResetFrame(FrameDescriptors& frame, std::uint64_t frameId);

    // Caster pipelines, by a key of everything that shapes them; a failed key is never retried.
    std::uint64_t PipelineKey(const Renderer3ds::PicaResolvedDrawRecord& record, const DirectionalShadowFramePlan& plan,
                              bool alternate) const;
    nri::Pipeline* GetOrCreatePipeline(const Renderer3ds::PicaResolvedDrawRecord& record,
                                       const DirectionalShadowFramePlan& plan, bool alternate);
    nri::Pipeline* ShellPipeline(const DirectionalShadowFramePlan& plan);
    // The contact-shadow compute pipeline of a ray length (0 short, 1 normal, 2 long); null above 2 or
    // once its creation failed.
    nri::Pipeline* ContactPipeline(std::uint32_t variant);
    // The contact-shadow mask of the target from a camera depth of the casters and one compute dispatch;
    // true when the mask was written and left in the output's after-pass state.
    bool RenderContactShadows(const NriDirectionalShadowExecuteDesc& desc, nri::CommandBuffer& commandBuffer,
                              FrameDescriptors& frame, const PicaSceneFrame& scene,
                              std::span<const Renderer3ds::PicaResolvedDrawRecord* const> casters,
                              const DirectionalShadowFramePlan& plan, TargetHistory& history,
                              const std::array<float, 16>& worldToContactClip,
                              const std::array<float, 3>& towardLight, const EffectPassOutputBarrier& output);
    // The point caster pipeline of a draw: no culling, a slope bias of 2; a failed key is never retried.
    nri::Pipeline* GetOrCreatePointPipeline(const Renderer3ds::PicaResolvedDrawRecord& record);
    // Null for a shell without vertices or when the upload fails.
    ShellGpu* ShellBuffer(const Renderer3ds::RoomShadowShell& shell, std::uint64_t frameId);
    // Writes the caster's arena slot and descriptor set; false leaves the slot unused.
    bool BindCaster(FrameDescriptors& frame, const PicaSceneFrame& sceneFrame,
                    const Renderer3ds::PicaResolvedDrawRecord& record, const std::array<float, 16>& lightViewProjection,
                    PreparedCaster& prepared);
    // A shell's arena slot: no view-to-world matrix, then the slot's light matrix.
    bool BindShell(FrameDescriptors& frame, const std::array<float, 16>& lightViewProjection, const ShellGpu& shell,
                   PreparedCaster& prepared);
    nri::Descriptor* SampledView(const Renderer3ds::PicaSceneTextureBinding& binding);
    nri::Descriptor* Sampler(const Renderer3ds::PicaSceneTextureBinding& binding);
    // Pipelines, samplers and shell buffers, at Shutdown.
    void DestroyPipelines();
};

// An alpha-tested draw whose fragment program can be cut after its alpha test for the caster.
bool UsesAlphaCasterProgram(const Renderer3ds::PicaResolvedDrawRecord& record);

// The address mode a PICA wrap mode samples with: clamp-to-border becomes clamp-to-edge.
nri::AddressMode ShadowCasterAddressMode(std::uint8_t picaWrap);
// The sampler description of a scene texture binding for an alpha caster.
nri::SamplerDesc ShadowCasterSamplerDesc(const Renderer3ds::PicaSceneTextureBinding& binding);

// Vulkan usage bits of the shadow images.
inline constexpr std::uint32_t kShadowAtlasUsage = 0x2u | 0x4u | 0x20u;  // transfer dst, sampled, depth
inline constexpr std::uint32_t kShadowSlotUsage = 0x1u | 0x4u | 0x20u;   // transfer src, sampled, depth

// For tests: the implementation record behind a pass.
struct NriDirectionalShadowPassAccess {
    static NriDirectionalShadowPass::Impl& Get(NriDirectionalShadowPass& pass) { return *pass.impl_; }
};

}  // namespace Fast::Tavro
