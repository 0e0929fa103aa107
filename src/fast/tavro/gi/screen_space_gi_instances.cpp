// The provider's per-target passes: lookup, retirement and configuration.

#include <chrono>
#include <cstdio>

#include "fast/tavro/gi/diffuse_gi_kernels.h"
#include "fast/tavro/gi/screen_space_gi_provider_impl.h"
#include "fast/tavro/gi/screen_space_gi_settings.h"
#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {

namespace DG = Renderer::DiffuseGi;

namespace {

// Reached when a fourth distinct targetKey arrives; InstanceFor must then evict an instance or
// refuse the target.
constexpr std::size_t kMaxInstances = 3;

}  // namespace

// Releases the instance's device objects but leaves its entry in instances_, which the caller
// erases afterwards. Nothing here waits for the GPU, so InstanceFor drains the recorded work
// before it calls this.
void ScreenSpaceGiProvider::RetireInstance(Instance& instance) {
    instance.pass.Shutdown();
    if (instance.adapterPool != VK_NULL_HANDLE && device_ != nullptr)
        vkDestroyDescriptorPool(device_, instance.adapterPool, nullptr);
    // Destroying the pool freed its sets, so their handles are only dropped. The null pool keeps a
    // repeated call from destroying it twice.
    instance.adapterPool = VK_NULL_HANDLE;
    instance.adapterSets.clear();
    ++stats_.instancesRetired;
}

// Finds the instance by targetKey or builds one, evicting the least recently used when the list is
// full. The returned pointer survives later changes to the vector, which holds unique_ptrs, until
// its own instance is retired.
ScreenSpaceGiProvider::Instance* ScreenSpaceGiProvider::InstanceFor(const ScreenSpaceGiFrame& frame) {
    for (const auto& instance : instances_) {
        if (instance->targetKey != frame.targetKey) continue;
        instance->lastUse = ++useCounter_;
        return instance.get();
    }
    if (instances_.size() >= kMaxInstances) {
        std::size_t victim = instances_.size();
        for (std::size_t i = 0; i < instances_.size(); ++i) {
            const Instance& candidate = *instances_[i];
            // An instance that executed this frame holds a result a second Execute can republish,
            // so it is passed over. With lastUse 7, 4 and 9, where the 4 executed this frame, the
            // victim is the 7.
            if (candidate.outputValid && candidate.lastFrame == frame.frame) continue;
            if (victim == instances_.size() || candidate.lastUse < instances_[victim]->lastUse) victim = i;
        }
        if (victim == instances_.size()) return nullptr;
        // Recorded commands may still use the victim's buffers and sets, so they must complete
        // before it is retired. If they do not, the victim stays.
        if (interop_ == nullptr || !interop_->CompleteRecordedWork()) return nullptr;
        RetireInstance(*instances_[victim]);
        instances_.erase(instances_.begin() + static_cast<std::ptrdiff_t>(victim));
    }

    auto instance = std::make_unique<Instance>();
    instance->targetKey = frame.targetKey;
    instance->lastUse = ++useCounter_;
    // The instance joins instances_ only after every step below succeeds, so a failure leaves no
    // half-built entry. An eviction made above is not undone.
    if (!instance->pass.Initialize(DG::PassDevice{physicalDevice_, device_, VK_NULL_HANDLE}, kernels_)) {
        unavailableReason_ = instance->pass.UnavailableReason();
        return nullptr;
    }

    // Room for 5 images and 8 buffers per set: two frames in flight give 10 and 16 descriptors for
    // 2 sets. A change to the adapter's set layout has to be matched here.
    const std::array<VkDescriptorPoolSize, 2> sizes = {
        VkDescriptorPoolSize{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 5 * framesInFlight_},
        VkDescriptorPoolSize{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8 * framesInFlight_}};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = framesInFlight_;
    poolInfo.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    poolInfo.pPoolSizes = sizes.data();
    if (vkCreateDescriptorPool(device_, &poolInfo, nullptr, &instance->adapterPool) != VK_SUCCESS) {
        instance->adapterPool = VK_NULL_HANDLE;
        instance->pass.Shutdown();
        unavailableReason_ = "adapter descriptor pool";
        return nullptr;
    }
    // Vulkan reads one layout per allocated set, so the same layout is repeated.
    const std::vector<VkDescriptorSetLayout> layouts(framesInFlight_, adapterKernel_->setLayout);
    instance->adapterSets.assign(framesInFlight_, VK_NULL_HANDLE);
    VkDescriptorSetAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = instance->adapterPool;
    allocate.descriptorSetCount = framesInFlight_;
    allocate.pSetLayouts = layouts.data();
    if (vkAllocateDescriptorSets(device_, &allocate, instance->adapterSets.data()) != VK_SUCCESS) {
        // The pool is a raw handle that dropping the unique_ptr would not destroy, so it is
        // released by hand.
        vkDestroyDescriptorPool(device_, instance->adapterPool, nullptr);
        instance->adapterPool = VK_NULL_HANDLE;
        instance->adapterSets.clear();
        instance->pass.Shutdown();
        unavailableReason_ = "adapter descriptor sets";
        return nullptr;
    }

    instance->pass.SetKernelTiming(kernelTiming_);
    instances_.push_back(std::move(instance));
    ++stats_.instancesCreated;
    std::fprintf(stderr, "CORVANE_SCREEN_SPACE_GI frame=%llu instances_created=%llu retired=%llu\n",
                 static_cast<unsigned long long>(frame.frame),
                 static_cast<unsigned long long>(stats_.instancesCreated),
                 static_cast<unsigned long long>(stats_.instancesRetired));
    return instances_.back().get();
}

bool ScreenSpaceGiProvider::ConfigureInstance(Instance& instance, const ScreenSpaceGiFrame& frame,
                                              const GlobalIlluminationSettings& settings,
                                              const NriEffectGraphTransientImageBinding& output) {
    // An override of 0 means none, and the scale then comes from the settings.
    const std::uint32_t factor =
        workFactorOverride_ != 0 ? workFactorOverride_ : ScreenSpaceGiWorkFactor(settings.ScreenSpace.WorkScale);
    const DG::PassExtent extent = DG::MakeWorkScaleExtent(frame.surfaceWidth, frame.surfaceHeight, factor);
    DG::PassSettings passSettings = ScreenSpaceGiPassSettings(settings);
    // Applied after the settings are translated, so the developer switch wins.
    if (faceReceivers_) DG::SetPassShadingNormals(passSettings, false);
    const DG::PassInputLayout layout{false, false};
    DG::PassOutputs outputs;
    outputs.illuminationImage = reinterpret_cast<VkImage>(output.texture.image);
    outputs.illuminationView = reinterpret_cast<VkImageView>(output.texture.storageView);
    outputs.illuminationFormat = output.format;
    outputs.illuminationWidth = output.width;
    outputs.illuminationHeight = output.height;

    const auto start = std::chrono::steady_clock::now();
    // Read before Configure, which can change the answer. A pass that is not yet available has no
    // recorded work to wait for, so it skips the drain below.
    bool allocates = !instance.pass.Available();
    if (!allocates && instance.pass.ReplacesResources(extent, passSettings, layout, outputs)) {
        if (interop_ == nullptr || !interop_->CompleteRecordedWork()) {
            unavailableReason_ = "recorded work did not complete";
            return false;
        }
        // The replaced resources held this frame's result, so Execute must run the pass again
        // instead of republishing.
        instance.outputValid = false;
        ++stats_.reconfigurations;
        allocates = true;
    }
    if (!instance.pass.Configure(extent, passSettings, layout, outputs)) {
        unavailableReason_ = instance.pass.UnavailableReason();
        return false;
    }
    // An unchanged configuration leaves the time and the generation alone; the time includes any
    // drain above.
    if (allocates) {
        stats_.allocationMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++stats_.configurationGeneration;
    }
    instance.extent = extent;
    return true;
}

// The kernels and ready_ are untouched, so the next InstanceFor can rebuild without waiting for
// pipelines.
void ScreenSpaceGiProvider::InvalidateScreenResources() {
    for (const auto& instance : instances_) RetireInstance(*instance);
    instances_.clear();
    stats_.instanceCount = 0;
    stats_.bufferBytes = 0;
}

}  // namespace Fast::Tavro
