/*
 * Brings the bridge's kit objects up and down, and keeps the wrappers through which plain Vulkan
 * pipelines are bound. Initialize starts from a fresh Impl, builds the pipeline layout from the
 * descriptor contract, copies the configuration and, for owned draws, gives each frame slot a
 * descriptor pool. The bridge is ready only with an interop, a layout and an empty reason, so a
 * failed Initialize leaves it unready. Shutdown runs Reset first, frees the remaining kit objects
 * while the interop is still reachable, and ends with a new Impl.
 */
#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge_core.h"

#include <array>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge_state.h"
#include "fast/tavro/shaders/variants/pica_nri_descriptor_contract.h"

namespace Fast::Renderer3ds {
namespace {

constexpr std::uint32_t kMostDescriptorSetsPerPool = 477'218'588;
constexpr std::uint32_t kRootConstantBytes = 32;

// StructuredBuffer breaks out to share the last return, which also catches a value outside the
// enumeration.
nri::DescriptorType ToNriDescriptorType(PicaNriDescriptorKind kind) {
    switch (kind) {
        case PicaNriDescriptorKind::UniformBuffer:
            return nri::DescriptorType::CONSTANT_BUFFER;
        case PicaNriDescriptorKind::Texture:
            return nri::DescriptorType::TEXTURE;
        case PicaNriDescriptorKind::StorageTexture:
            return nri::DescriptorType::STORAGE_TEXTURE;
        case PicaNriDescriptorKind::Sampler:
            return nri::DescriptorType::SAMPLER;
        case PicaNriDescriptorKind::StructuredBuffer:
            break;
    }
    return nri::DescriptorType::STRUCTURED_BUFFER;
}

// One single-descriptor range per contract entry, register = binding, in set 0; the root constants in
// register space 1. Register numbers are the SPIR-V bindings.
nri::PipelineLayout* CreatePicaPipelineLayout(const nri::CoreInterface& core, nri::Device& device) {
    // Sized by the binding count but filled by the table's own size, so the count must not be
    // smaller than the table. The layout description points at these locals, which have to live
    // until CreatePipelineLayout returns.
    std::array<nri::DescriptorRangeDesc, kPicaNriDescriptorBindingCount> ranges{};
    for (std::size_t i = 0; i < kPicaNriDescriptorBindings.size(); ++i) {
        const PicaNriDescriptorBinding& entry = kPicaNriDescriptorBindings[i];
        ranges[i].baseRegisterIndex = entry.binding;
        ranges[i].descriptorNum = 1;
        ranges[i].descriptorType = ToNriDescriptorType(entry.kind);
        // A stage other than Vertex is taken as the fragment stage.
        ranges[i].shaderStages =
            entry.stage == PicaNriDescriptorStage::Vertex ? nri::Stage::VERTEX_SHADER : nri::Stage::FRAGMENT_SHADER;
        ranges[i].flags = nri::DescriptorRangeBit::NONE;
    }
    const nri::DescriptorSetDesc set{0, ranges.data(), static_cast<std::uint32_t>(ranges.size())};
    const nri::RootConstantDesc constants{0, kRootConstantBytes, nri::Stage::VERTEX_SHADER | nri::Stage::FRAGMENT_SHADER};
    nri::PipelineLayoutDesc desc{};
    desc.rootConstants = &constants;
    desc.rootConstantNum = 1;
    desc.descriptorSets = &set;
    desc.descriptorSetNum = 1;
    desc.shaderStages = nri::Stage::VERTEX_SHADER | nri::Stage::FRAGMENT_SHADER;
    // Without this flag the device-wide SPIR-V binding offsets would be added, and the registers
    // would no longer equal the contract's bindings.
    desc.flags = nri::PipelineLayoutBit::IGNORE_GLOBAL_SPIRV_OFFSETS;
    desc.rootRegisterSpace = 1;
    nri::PipelineLayout* layout = nullptr;
    if (core.CreatePipelineLayout(&device, desc, layout) != nri::Result::SUCCESS) return nullptr;
    return layout;
}

}  // namespace

// The deleter captures the core interface rather than the bridge, so a holder may outlive Impl but
// not the interface. A shared_ptr runs a custom deleter for a null pointer too, so null would also
// reach DestroyPipeline.
std::shared_ptr<nri::Pipeline> NriPicaPipelineBridge::Impl::Hold(nri::Pipeline* pipeline) const {
    const nri::CoreInterface* core = interop->Core();
    return std::shared_ptr<nri::Pipeline>(pipeline, [core](nri::Pipeline* held) { core->DestroyPipeline(held); });
}

// The GPU must have finished with the slot. Descriptor sets are not freed one by one, since they
// go with their pool. The closing assignment drops the stale set pointers and the cached view, so
// a second call finds nothing to destroy.
void NriPicaPipelineBridge::Impl::ReleaseFrame(FrameDescriptors& slot, const nri::CoreInterface& core) {
    for (nri::Descriptor* view : slot.frame_views) core.DestroyDescriptor(view);
    if (slot.upload_arena != nullptr) slot.upload_arena->Shutdown();
    for (const DescriptorPoolBlock& block : slot.pool_blocks) core.DestroyDescriptorPool(block.pool);
    slot = FrameDescriptors{};
}

NriPicaPipelineBridge::NriPicaPipelineBridge() : impl_(std::make_unique<Impl>()) {}

NriPicaPipelineBridge::~NriPicaPipelineBridge() { Shutdown(); }

bool NriPicaPipelineBridge::Initialize(NriPicaInterop& interop, const NriPicaExecutionConfig& config) {
    Shutdown();
    // Taken after Shutdown, which replaces impl_; a reference from before it would dangle.
    Impl& s = *impl_;
    if (!interop.Available()) {
        s.reason = interop.UnavailableReason();
        return false;
    }
    if (config.frame_count == 0 || config.descriptor_sets_per_pool == 0 ||
        config.descriptor_sets_per_pool > kMostDescriptorSetsPerPool) {
        s.reason = "NRI PICA execution configuration is invalid";
        return false;
    }
    s.interop = &interop;
    s.frames.resize(config.frame_count);

    const nri::CoreInterface* core = interop.Core();
    nri::Device* device = interop.Device();
    // A missing device, a missing interface and a contract that does not validate all leave the
    // layout null and end in the same failure below.
    if (device != nullptr && core != nullptr && ValidatePicaNriDescriptorContract()) {
        s.layout = CreatePicaPipelineLayout(*core, *device);
    }
    if (s.layout == nullptr) {
        s.reason = "NRI PICA descriptor pipeline layout creation failed";
        // Undone so that a later Shutdown does not reach for the interop, which need not outlive a
        // failed Initialize.
        s.interop = nullptr;
        s.frames.clear();
        return false;
    }

    s.owned_draws = config.owned_draws;
    s.nri_uploads = config.nri_uploads;
    s.libraries_default = config.pipeline_libraries_always;
    // The stronger setting implies the weaker. With only pipeline_libraries set, Default creations
    // stay monolithic while PreferLibraries ones use libraries; with pipeline_libraries_always
    // set, both use them.
    s.libraries_preferred = config.pipeline_libraries_always || config.pipeline_libraries;
    s.descriptor_sets_per_pool = config.descriptor_sets_per_pool;
    s.sampler_eviction_frames = config.sampler_eviction_frames;
    s.interner.program_limit = static_cast<std::size_t>(config.interned_program_limit);

    if (s.owned_draws) {
        for (Impl::FrameDescriptors& slot : s.frames) {
            if (!s.AddDescriptorPool(slot, *core, *device)) {
                // Losing the pools costs only owned draws, and Initialize still succeeds. With
                // three slots and a failure on the second, the first slot's pool is destroyed too,
                // so DescriptorsOwnedByNri answers false.
                s.owned_draws = false;
                for (Impl::FrameDescriptors& each : s.frames) s.ReleaseFrame(each, *core);
                break;
            }
        }
    }
    // Ready needs an empty reason, so the bridge becomes usable only here, once everything above
    // is in place.
    s.reason.clear();
    return true;
}

void NriPicaPipelineBridge::Shutdown() {
    // Has to come first: it finishes the creation jobs and releases the pipelines while the layout
    // and cache they were made with still exist.
    Reset();
    Impl& s = *impl_;
    if (s.interop != nullptr) {
        if (const nri::CoreInterface* core = s.interop->Core()) {
            for (Impl::FrameDescriptors& slot : s.frames) s.ReleaseFrame(slot, *core);
            for (const auto& [key, entry] : s.samplers) core->DestroyDescriptor(entry.sampler);
            if (s.layout != nullptr) core->DestroyPipelineLayout(s.layout);
            // The guard's scope closes before impl_ is replaced, because that replacement destroys
            // this mutex.
            std::lock_guard lock(s.cache_mutex);
            if (s.cache != nullptr) core->DestroyPipelineCache(s.cache);
        }
    }
    impl_ = std::make_unique<Impl>();
}

bool NriPicaPipelineBridge::Available() const { return impl_->Ready(); }

const std::string& NriPicaPipelineBridge::UnavailableReason() const { return impl_->reason; }

NriPicaPipelineStatistics NriPicaPipelineBridge::PipelineStatistics() const {
    // Returns a copy made under the lock, since creations on other threads may be counting at the
    // same time.
    std::lock_guard lock(impl_->statistics_mutex);
    return impl_->statistics;
}

bool NriPicaPipelineBridge::Bind(std::uint32_t frame_index, VkPipeline pipeline) {
    Impl& s = *impl_;
    if (!s.Ready() || pipeline == VK_NULL_HANDLE) return false;
    // One lookup serves both cases: a known pipeline gives its wrapper, a new one an empty entry
    // to fill.
    auto [entry, inserted] = s.wrapped.try_emplace(pipeline, nullptr);
    if (inserted) {
        entry->second = s.interop->WrapGraphicsPipeline(pipeline);
        if (entry->second == nullptr) {
            // The empty entry is removed, so the next Bind tries to wrap again instead of finding
            // a null wrapper.
            s.wrapped.erase(entry);
            return false;
        }
    }
    return s.interop->CmdSetPipeline(frame_index, entry->second);
}

// Wrappers are keyed by handle value, and Vulkan may give a destroyed pipeline's value to a new
// one. An entry left behind would then bind the old wrapper for the new pipeline.
void NriPicaPipelineBridge::Forget(VkPipeline pipeline) {
    Impl& s = *impl_;
    const auto found = s.wrapped.find(pipeline);
    if (found == s.wrapped.end()) return;
    if (s.interop != nullptr) s.interop->DestroyPipelineWrapper(found->second);
    s.wrapped.erase(found);
}

std::uint64_t NriPicaPipelineBridge::WrappedPipelineCount() const { return impl_->wrapped.size(); }

std::uint64_t NriPicaPipelineBridge::InternedProgramCount() const { return impl_->interner.programs.size(); }

// The interner keeps a running total, so only the growth during this build is added: 5 before and
// 7 after adds 2. The interner itself is used without a lock; only the statistics are guarded.
std::vector<std::uint8_t> NriPicaPipelineBridge::Impl::BuildIdentity(const NriPicaGraphicsPipelineDesc& desc) {
    const std::uint64_t before = interner.evictions;
    std::vector<std::uint8_t> identity = interner.Build(desc);
    if (interner.evictions != before) {
        std::lock_guard lock(statistics_mutex);
        statistics.interned_program_evictions += interner.evictions - before;
    }
    return identity;
}

void NriPicaPipelineBridge::Reset() {
    // Running jobs come first, so that none is still creating a pipeline while the containers
    // below are emptied.
    CompleteAllPendingPipelines();
    Impl& s = *impl_;
    for (const auto& [vulkan, wrapper] : s.wrapped) {
        if (s.interop != nullptr) s.interop->DestroyPipelineWrapper(wrapper);
    }
    s.wrapped.clear();
    // A pipeline held through Hold is destroyed when its last holder goes, so the core interface
    // must still be valid here.
    s.owned.clear();
    s.pool = PicaDevicePipelinePool<nri::Pipeline>{};
    s.interner.programs.clear();
    s.blend_constants.clear();
}

bool NriPicaPipelineBridge::DescriptorLayoutOwnedByNri() const { return impl_->layout != nullptr; }

// The configured wish alone is not enough; at least one frame slot must also have a descriptor
// pool.
bool NriPicaPipelineBridge::OwnedDrawsEnabled() const { return impl_->owned_draws && DescriptorsOwnedByNri(); }

bool NriPicaPipelineBridge::DescriptorsOwnedByNri() const {
    for (const Impl::FrameDescriptors& slot : impl_->frames) {
        if (!slot.pool_blocks.empty()) return true;
    }
    return false;
}

bool NriPicaPipelineBridge::LastDrawUploadsOwnedByNri() const { return impl_->last_draw_uploads_owned; }

std::uint64_t NriPicaPipelineBridge::LastDrawUploadedBytes() const { return impl_->last_draw_uploaded_bytes; }

}  // namespace Fast::Renderer3ds
