/*
 * Clears storage images to a 32-bit value by recording an NRI storage clear, which reads the
 * image's storage view from a descriptor set. Initialize builds one pipeline layout and a
 * fixed-size pool. ClearUint32 then finds or assigns the image's set, writes the view when it has
 * changed, and records the bind and clear commands. A set can pass to another image only after the
 * frame serials show that each frame slot that recorded it has moved on, so serials must advance
 * once per frame for recycling to work. The reason string doubles as state: it is empty only after
 * a successful Initialize.
 */
#include "fast/tavro/interop/nri_storage_clear_binding.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "fast/nri/nri.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {
namespace {

constexpr const char* kStorageClearNotInitialized = "NRI storage-clear binding is not initialized";
}  // namespace

struct NriStorageClearBinding::Impl {
    // The set belongs to the pool and is only pointed to here, so dropping a Binding does not free
    // it.
    struct Binding {
        nri::DescriptorSet* set = nullptr;
        const nri::Descriptor* view = nullptr;  // last written into the set
        std::uint64_t last_use = 0;              // the use clock at its last clear
        // Frame slot -> the slot's frame serial when a clear was last recorded there.
        std::unordered_map<std::uint32_t, std::uint64_t> frames;
    };

    // True when every frame that recorded the binding has been followed by another in its slot.
    bool Finished(const Binding& binding) const {
        // A clear recorded in slot 1 at serial 7 counts as finished once slot 1 reads serial 8. A
        // slot that gets no further frame keeps the binding unfinished.
        for (const auto& [slot, serial] : binding.frames) {
            if (NriInteropAccess::FrameSerial(*context, slot) <= serial) return false;
        }
        return true;
    }
    // The finished binding cleared least recently, or end.
    std::unordered_map<VkImage_T*, Binding>::iterator Recyclable() {
        // The scan is linear over at most capacity entries. Each clear takes a new clock value, so
        // no two bindings tie.
        auto chosen = bindings.end();
        for (auto entry = bindings.begin(); entry != bindings.end(); ++entry) {
            if (!Finished(entry->second)) continue;
            if (chosen == bindings.end() || entry->second.last_use < chosen->second.last_use) chosen = entry;
        }
        return chosen;
    }

    NriInteropContext* context = nullptr;
    std::string reason = kStorageClearNotInitialized;
    const nri::CoreInterface* core = nullptr;
    nri::PipelineLayout* layout = nullptr;
    nri::DescriptorPool* pool = nullptr;
    std::unordered_map<VkImage_T*, Binding> bindings;
    std::uint32_t capacity = 0;
    std::uint64_t use_clock = 0;
    std::uint64_t evictions = 0;
};

NriStorageClearBinding::NriStorageClearBinding() : impl_(std::make_unique<Impl>()) {}

NriStorageClearBinding::~NriStorageClearBinding() { Shutdown(); }

bool NriStorageClearBinding::Initialize(NriInteropContext& context, std::uint32_t setCapacity) {
    Shutdown();
    Impl& s = *impl_;
    // A capacity of 0 becomes 1, so the pool can hold at least one set.
    s.capacity = std::max<std::uint32_t>(setCapacity, 1);
    if (!context.Available()) {
        s.reason = context.UnavailableReason();
        return false;
    }
    // Only the pointer is kept, so the context must outlive this object's use of it, up to
    // Shutdown.
    s.context = &context;
    s.core = NriInteropAccess::Core(context);
    nri::Device* device = NriInteropAccess::Device(context);
    if (s.core == nullptr || device == nullptr) {
        // With core null, Shutdown has nothing to destroy and Available stays false.
        s.core = nullptr;
        s.reason = "NRI storage-clear device interface is unavailable";
        return false;
    }

    // One storage texture at register 0 of set 0; the zero indices given to the clear in
    // ClearUint32 refer to this range.
    const nri::DescriptorRangeDesc range{0, 1, nri::DescriptorType::STORAGE_TEXTURE, nri::Stage::COMPUTE_SHADER,
                                         nri::DescriptorRangeBit::NONE};
    const nri::DescriptorSetDesc set{0, &range, 1};
    nri::PipelineLayoutDesc layout{};
    layout.descriptorSets = &set;
    layout.descriptorSetNum = 1;
    layout.shaderStages = nri::Stage::COMPUTE_SHADER;
    layout.flags = nri::PipelineLayoutBit::IGNORE_GLOBAL_SPIRV_OFFSETS;
    if (s.core->CreatePipelineLayout(device, layout, s.layout) != nri::Result::SUCCESS) {
        s.layout = nullptr;
        s.reason = "NRI storage-clear pipeline layout creation failed";
        return false;
    }

    // Each set holds exactly one storage texture, so both limits equal the capacity.
    nri::DescriptorPoolDesc pool{};
    pool.descriptorSetMaxNum = s.capacity;
    pool.storageTextureMaxNum = s.capacity;
    if (s.core->CreateDescriptorPool(device, pool, s.pool) != nri::Result::SUCCESS) {
        s.pool = nullptr;
        s.core->DestroyPipelineLayout(s.layout);
        s.layout = nullptr;
        s.reason = "NRI storage-clear descriptor pool creation failed";
        return false;
    }
    // Cleared last, since an empty reason is part of what makes Available true.
    s.reason.clear();
    return true;
}

// Also works after a failed or absent Initialize, because each handle is checked. It does not wait
// for the GPU, so recorded clears must have finished. Assigning a new Impl restores the default
// reason and zeroes the counters.
void NriStorageClearBinding::Shutdown() {
    Impl& s = *impl_;
    if (s.core != nullptr) {
        // The pool frees every set it handed out.
        if (s.pool != nullptr) s.core->DestroyDescriptorPool(s.pool);
        if (s.layout != nullptr) s.core->DestroyPipelineLayout(s.layout);
    }
    s = Impl{};
}

bool NriStorageClearBinding::Available() const {
    const Impl& s = *impl_;
    return s.reason.empty() && s.context != nullptr && s.core != nullptr && s.layout != nullptr &&
           s.pool != nullptr && s.context->Available();
}

const std::string& NriStorageClearBinding::UnavailableReason() const { return impl_->reason; }

std::uint64_t NriStorageClearBinding::BoundImageCount() const { return impl_->bindings.size(); }

std::uint64_t NriStorageClearBinding::Evictions() const { return impl_->evictions; }

// Every false return comes before the first recorded command, so the caller can clear the image
// some other way on the same command buffer.
bool NriStorageClearBinding::ClearUint32(std::uint32_t frameIndex, VkImage_T* image, std::uint32_t value) {
    Impl& s = *impl_;
    if (!Available() || image == nullptr) return false;
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(*s.context, frameIndex);
    nri::Descriptor* view = NriInteropAccess::TextureView(*s.context, image, true);
    if (commands == nullptr || view == nullptr) return false;

    auto entry = s.bindings.find(image);
    if (entry == s.bindings.end()) {
        Impl::Binding added;
        // Bindings leave the map only when their set moves on, so the map size equals the number
        // of sets allocated from the pool.
        if (s.bindings.size() < s.capacity) {
            if (s.core->AllocateDescriptorSets(*s.pool, *s.layout, 0, &added.set, 1, 0) != nri::Result::SUCCESS) {
                return false;
            }
        } else {
            const auto recycled = s.Recyclable();
            if (recycled == s.bindings.end()) return false;
            // The set is copied out before the erase, which invalidates the iterator. The old
            // image needs a set again at its next clear.
            added.set = recycled->second.set;
            s.bindings.erase(recycled);
            ++s.evictions;
        }
        entry = s.bindings.emplace(image, std::move(added)).first;
    }
    // A new entry has a null view, so the comparison below always writes the set on first use,
    // including a recycled set that still holds another image's view.
    Impl::Binding& binding = entry->second;
    binding.last_use = ++s.use_clock;
    // Overwrites an older serial of the same slot; the latest one is enough, as serials only grow.
    binding.frames[frameIndex] = NriInteropAccess::FrameSerial(*s.context, frameIndex);
    // A destroyed image's handle may come back with a new view.
    if (binding.view != view) {
        const nri::Descriptor* const views[] = {view};
        const nri::DescriptorRangeUpdateDesc update{views, 1, 0};
        s.core->UpdateDescriptorRanges(*binding.set, 0, 1, &update);
        binding.view = view;
    }

    // The pool is bound before the set that comes from it.
    s.core->CmdSetDescriptorPool(*commands, *s.pool);
    s.core->CmdSetPipelineLayout(*commands, nri::BindPoint::COMPUTE, *s.layout);
    s.core->CmdSetDescriptorSet(*commands, 0, *binding.set, nri::BindPoint::COMPUTE);
    nri::ClearStorageDesc clear{};
    clear.storage = view;
    // Only the first component is given; the others keep the zeros of the initialization above.
    clear.value.ui[0] = value;
    clear.setIndex = 0;
    clear.rangeIndex = 0;
    clear.descriptorIndex = 0;
    s.core->CmdClearStorage(*commands, clear);
    return true;
}

}  // namespace Fast::Tavro
