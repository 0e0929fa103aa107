/*
 * Realises transient allocation plans as images and hands passes a binding for each resource. Each
 * plan slot becomes one owned image, and resources given the same slot share it. Initialize comes
 * first, then Configure selects or builds a configuration, and Find looks resources up in the
 * current one. The cache chooses an index that also addresses configurations_, so the two must be
 * updated together. Replacements are built in locals before the old configuration is destroyed, so
 * an allocation failure leaves the existing ones usable.
 */
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"

#include <vulkan/vulkan.h>

#include <new>
#include <utility>

#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {

namespace {

constexpr const char* kNotInitialized = "effect-graph transient image arena is not initialized";

// Accepts powers of two from 1 to 64: 4 & 3 is 0 and passes, while 6 & 5 is 4 and fails. Zero
// needs its own test because it would pass the bit test.
bool ValidSampleCount(std::uint32_t samples) { return samples != 0 && samples <= 64 && (samples & (samples - 1)) == 0; }

bool BindingComplete(const NriEffectGraphTransientImageBinding& b) {
    if (b.resource == EffectResource::None || b.texture.image == nullptr || b.format == 0 || b.width == 0 ||
        b.height == 0 || b.mipCount == 0 || b.layerCount == 0 || b.usage == 0 || b.slot == kNoEffectTransientSlot) {
        return false;
    }
    // A binding carries exactly one form of state tracking: a single tracker for one mip, or an
    // array with one tracker per mip. Having both or neither makes it incomplete.
    if (b.mipCount == 1) return b.tracker != nullptr && b.mipTrackers == nullptr && b.mipTrackerCount == 0;
    return b.tracker == nullptr && b.mipTrackers != nullptr && b.mipTrackerCount == b.mipCount;
}

}  // namespace

NriEffectGraphTransientImageArena::NriEffectGraphTransientImageArena() : reason_(kNotInitialized) {}

bool NriEffectGraphTransientImageArena::Initialize(VkDevice_T* device, NriInteropContext& context) {
    // Runs before context_ is overwritten, so images from an earlier initialisation are released
    // through the context that created them.
    Shutdown();
    device_ = device;
    context_ = &context;
    if (device == nullptr) {
        reason_ = "effect-graph transient image arena has no Vulkan device";
        return false;
    }
    if (!context.Available()) {
        reason_ = context.UnavailableReason();
        return false;
    }
    available_ = true;
    reason_.clear();
    return true;
}

bool NriEffectGraphTransientImageArena::Usable(const EffectTransientAllocationPlan& plan) const {
    // The strict comparison with kMaxSlots + 1 admits counts up to kMaxSlots, the length of the
    // fixed arrays that slots and resources index.
    return available_ && plan.Complete() && plan.SlotCount() < kMaxSlots + 1 && plan.ResourceCount() < kMaxSlots + 1;
}

bool NriEffectGraphTransientImageArena::Fail(const char* reason) {
    reason_ = reason;
    return false;
}

void NriEffectGraphTransientImageArena::DestroyImages(std::array<NriOwnedTexture2D, kMaxSlots>& images) {
    for (NriOwnedTexture2D& image : images) {
        // Empty entries are skipped, so a partly filled array can be passed after a failed
        // allocation. Resetting each entry keeps a second call from destroying the same image
        // twice.
        if (image.image != nullptr && context_ != nullptr) context_->DestroyOwnedTexture(image.image);
        image = {};
    }
}

void NriEffectGraphTransientImageArena::DestroyConfiguration(std::size_t index) {
    Configuration& configuration = configurations_[index];
    DestroyImages(configuration.slotImages);
    configuration.bindings.fill(NriEffectGraphTransientImageBinding{});
    for (std::vector<ResourceStateTracker>& trackers : configuration.mipTrackers) trackers.clear();
    configuration.tracker.Clear();
    configuration.slotCount = 0;
    configuration.resourceCount = 0;
    // Leaving current_ on an emptied configuration would make it look configured. The cache entry
    // is not touched here, so callers must remove or clear it themselves.
    if (current_ == &configuration) current_ = nullptr;
}

void NriEffectGraphTransientImageArena::TakeSummary(const EffectTransientAllocationPlan& plan) {
    const EffectTransientAllocationSummary& summary = plan.Summary();
    stats_.resourceCount = summary.resource_count;
    stats_.physicalSlotCount = summary.slot_count;
    stats_.aliasOpportunityCount = summary.alias_opportunity_count;
    stats_.peakLiveResourceCount = summary.peak_live_resource_count;
}

bool NriEffectGraphTransientImageArena::Configure(const EffectTransientAllocationPlan& plan) {
    // Reset before any check, so a failed call does not report the figures of the previous one.
    stats_.lastSlotsAllocated = 0;
    stats_.lastConfigureReused = false;
    if (!Usable(plan)) {
        return Fail(available_ ? "effect-graph transient allocation plan is incomplete"
                               : "effect-graph transient image arena is unavailable");
    }

    const EffectTransientConfigurationChoice choice = cache_.Select(plan);
    const std::size_t index = static_cast<std::size_t>(choice.index);
    if (choice.reusable) {
        // A covering entry is only touched, because its images and bindings belong to the kept
        // plan and not to the one requested. Otherwise the requested plan is committed to the
        // entry.
        if (choice.covering) {
            cache_.Touch(index);
        } else {
            cache_.Commit(index, plan);
        }
        current_ = &configurations_[index];
        TakeSummary(plan);
        stats_.lastConfigureReused = true;
        ++stats_.configurationsReused;
        return true;
    }

    const std::size_t slotCount = static_cast<std::size_t>(plan.SlotCount());
    // Trackers are allocated first, as locals, so running out of memory is reported before any
    // image or kept configuration is touched. Slots with one mip keep an empty vector and use the
    // configuration's shared tracker.
    std::array<std::vector<ResourceStateTracker>, kMaxSlots> mipTrackers{};
    try {
        for (std::size_t s = 0; s < slotCount; ++s) {
            if (plan.SlotAt(s).mip_levels > 1) mipTrackers[s].resize(plan.SlotAt(s).mip_levels);
        }
    } catch (const std::bad_alloc&) {
        return Fail("effect-graph transient mip-state allocation failed");
    }

    std::array<NriOwnedTexture2D, kMaxSlots> images{};
    for (std::size_t s = 0; s < slotCount; ++s) {
        const EffectTransientSlot& slot = plan.SlotAt(s);
        const char* failure = nullptr;
        if (!ValidSampleCount(slot.samples)) {
            failure = "effect-graph transient image sample count is invalid";
        } else {
            NriOwnedTexture2DDesc desc;
            desc.width = slot.width;
            desc.height = slot.height;
            desc.format = slot.format;
            desc.usage = slot.usage;
            desc.mipCount = slot.mip_levels;
            desc.layerCount = slot.layers;
            desc.samples = slot.samples;
            desc.cube = false;
            if (!context_->CreateOwnedTexture2D(desc, images[s])) {
                failure = "NRI effect-graph transient image allocation failed";
            }
        }
        if (failure != nullptr) {
            // If slot 2 fails, slots 0 and 1 are destroyed and the untouched entries are skipped
            // as empty.
            DestroyImages(images);
            return Fail(failure);
        }
    }

    // Recorded but unsubmitted work may still name the images of the configuration replaced.
    if (choice.evicts && !context_->CompleteRecordedWork()) {
        // Without a completed wait the old images may still be in use, so only the new ones are
        // released and the old configuration stays.
        DestroyImages(images);
        return Fail("Vulkan device wait failed while replacing transient images");
    }
    // From here the old contents are gone. Emptying the configuration and its cache entry together
    // means that a failure below leaves an unused entry, not one that names destroyed images.
    DestroyConfiguration(index);
    cache_.Remove(index);

    Configuration& configuration = configurations_[index];
    configuration.slotImages = images;
    configuration.mipTrackers = std::move(mipTrackers);
    configuration.slotCount = plan.SlotCount();
    configuration.resourceCount = plan.ResourceCount();

    for (std::size_t k = 0; k < configuration.resourceCount; ++k) {
        const EffectTransientResource& entry = plan.ResourceAt(k);
        const char* failure = nullptr;
        if (entry.slot >= configuration.slotCount) {
            failure = "effect-graph transient resource slot is invalid";
        } else if (!ValidSampleCount(entry.samples)) {
            failure = "effect-graph transient resource sample count is invalid";
        } else {
            NriEffectGraphTransientImageBinding& binding = configuration.bindings[k];
            binding.resource = entry.resource;
            // Resources in the same slot get the same image, but each binding keeps its own
            // format, extent and usage from the plan entry.
            binding.texture = configuration.slotImages[entry.slot];
            binding.format = entry.format;
            binding.width = entry.width;
            binding.height = entry.height;
            binding.mipCount = entry.mip_levels;
            binding.layerCount = entry.layers;
            binding.samples = entry.samples;
            binding.usage = entry.usage;
            binding.slot = entry.slot;
            std::vector<ResourceStateTracker>& trackers = configuration.mipTrackers[entry.slot];
            if (entry.mip_levels == 1) {
                // Every single-mip binding of the configuration points at this one tracker. The
                // address stays valid because configurations_ is a fixed array inside an arena
                // that cannot be copied.
                binding.tracker = &configuration.tracker;
            } else if (trackers.size() == entry.mip_levels) {
                binding.mipTrackers = trackers.data();
                binding.mipTrackerCount = static_cast<std::uint32_t>(trackers.size());
            }
            if (!BindingComplete(binding)) failure = "effect-graph transient image binding is incomplete";
        }
        if (failure != nullptr) {
            DestroyConfiguration(index);
            return Fail(failure);
        }
    }

    // Committed only after every binding has passed, so the cache does not offer a half-built
    // configuration for reuse.
    cache_.Commit(index, plan);
    current_ = &configuration;
    TakeSummary(plan);
    stats_.lastSlotsAllocated = static_cast<std::uint32_t>(configuration.slotCount);
    stats_.slotsAllocated += configuration.slotCount;
    reason_.clear();
    return true;
}

bool NriEffectGraphTransientImageArena::ConfiguredFor(const EffectTransientAllocationPlan& plan) const {
    if (!Usable(plan)) return false;
    // Only asks the cache. It does not change current_, so Find keeps answering from the earlier
    // configuration until Configure is called.
    return cache_.Select(plan).reusable;
}

bool NriEffectGraphTransientImageArena::ReplacesConfigurationFor(const EffectTransientAllocationPlan& plan) const {
    if (!Usable(plan)) return false;
    const EffectTransientConfigurationChoice choice = cache_.Select(plan);
    return !choice.reusable && choice.evicts;
}

// Returns null when nothing is configured or the resource has no binding. After a covering reuse
// it searches the kept plan's bindings, which may include resources the requested plan lacks. The
// pointer must not be kept past the configuration's destruction.
const NriEffectGraphTransientImageBinding* NriEffectGraphTransientImageArena::Find(EffectResource resource) const {
    if (current_ == nullptr) return nullptr;
    for (std::size_t k = 0; k < current_->resourceCount; ++k) {
        if (current_->bindings[k].resource == resource) return &current_->bindings[k];
    }
    return nullptr;
}

void NriEffectGraphTransientImageArena::InvalidateScreenResources() {
    if (cache_.Count() > 0) {
        // The recorded-work boundary, not a bare device wait: a recorded, unsubmitted command buffer may
        // still name these images. The context falls back to a device wait without a boundary. Only an
        // initialised arena, which has a context, holds configurations.
        if (context_ != nullptr) context_->CompleteRecordedWork();
    }
    for (std::size_t i = 0; i < configurations_.size(); ++i) DestroyConfiguration(i);
    cache_.Clear();
    current_ = nullptr;
    stats_.resourceCount = 0;
    stats_.physicalSlotCount = 0;
    stats_.aliasOpportunityCount = 0;
    stats_.peakLiveResourceCount = 0;
    stats_.lastSlotsAllocated = 0;
    stats_.lastConfigureReused = false;
}

void NriEffectGraphTransientImageArena::Shutdown() {
    // Must run while context_ is still set, since DestroyImages skips the release of images
    // without a context.
    InvalidateScreenResources();
    device_ = nullptr;
    context_ = nullptr;
    cache_ = EffectTransientConfigurationCache{};
    available_ = false;
    stats_ = {};
    reason_ = kNotInitialized;
}

}  // namespace Fast::Tavro
