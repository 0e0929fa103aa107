/*
 * Fills an NRI core table with functions that log or copy their input and hand back heap Objects
 * cast to NRI types. The device and the command buffer it gives out are the kit's own address,
 * which is how the static callbacks find their way back through KitOf; the others use the kit
 * pointer in an Object, or Current. Make raises `live` and Release lowers it, so a count above
 * zero means something is still held. Pipeline creation passes a gate, then records its
 * description under a lock, and only then looks at the failure switches.
 */
#pragma once

// A stand-in for the PICA pipeline bridge's NRI interface whose core table hands out made-up objects and
// can be told to fail: layout, cache or pipeline creation, or only creations from pipeline libraries.
// Safe for the bridge's concurrent pipeline creation; every object it made is counted until destroyed.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_interop.h"

namespace tavro_test {

// Pipeline creation may run on several threads at once. The plain vectors and counters used by the
// other calls, such as commands and pools_made, have no lock, so those calls must not overlap.
class FakeNriPicaKit final : public Fast::Renderer3ds::NriPicaInterop {
public:
    // Made-up kit objects: never dereferenced as kit types by the bridge.
    struct Object {
        // Lets calls that receive only the object, such as a set allocation from a pool or a
        // release, find the kit.
        FakeNriPicaKit* kit = nullptr;
        std::vector<std::uint8_t> bytes;  // caches only
    };

    // What to answer.
    bool available = true;
    std::string reason = "fake NRI interop is unavailable";
    bool has_device = true;
    bool has_core = true;
    bool fail_layout = false;
    // A cache created without initial data still succeeds, unlike with fail_cache. Refused
    // attempts count in cache_creations either way.
    bool reject_cache_data = false;  // any non-empty initial bytes
    bool fail_cache = false;         // every cache creation
    // These two are atomic because pipeline creations on other threads may read them while they
    // are being switched.
    std::atomic<bool> fail_libraries{false};
    std::atomic<bool> fail_pipelines{false};
    // With 2, the first two pools succeed and the third fails without raising pools_made; with 0
    // even the first one fails.
    int pools_before_failure = -1;  // descriptor pools made before every further one fails; -1: none fails
    bool has_command_buffer = true;
    bool fail_samplers = false;
    std::vector<std::uint8_t> cache_bytes{'F', 'A', 'K', 'E'};  // what GetPipelineCacheData hands out

    // What happened.
    std::atomic<std::int64_t> live{0};
    // Counted by creation flag before the failure switches are checked, so refused creations are
    // included in both counters.
    std::atomic<std::uint64_t> monolithic_creations{0};
    std::atomic<std::uint64_t> library_creations{0};
    std::atomic<std::uint64_t> wraps{0};
    std::atomic<std::uint64_t> binds{0};
    std::uint64_t cache_creations = 0;
    nri::PipelineLayoutDesc last_layout{};  // its pointers are stale once the call returned
    // The copy is shallow: its ranges pointer goes stale as well, so read the ranges from
    // last_ranges.
    nri::DescriptorSetDesc last_set{};       // the layout's first set, copied
    std::vector<nri::DescriptorRangeDesc> last_ranges;
    std::vector<nri::RootConstantDesc> last_root_constants;
    // A creation asked for, with copies of what its description pointed to.
    struct AskedPipeline {
        nri::GraphicsPipelineDesc desc;  // its pointers are stale once the call returned
        std::vector<nri::ColorAttachmentDesc> colors;
        std::vector<nri::VertexStreamDesc> streams;
        std::vector<nri::VertexAttributeDesc> attributes;
        // Holds default values when the description had no multisample pointer.
        nri::MultisampleDesc multisample;
    };
    std::vector<AskedPipeline> pipelines_asked;  // under pipelines_mutex

    // Owned draws: what was recorded, in order, with the sets and views the draws used.
    std::vector<std::string> commands;
    std::vector<nri::DescriptorSet*> updated_sets;
    std::vector<std::vector<const nri::Descriptor*>> updated_ranges;  // per update, one descriptor per range
    std::vector<nri::BufferViewDesc> buffer_views;
    std::vector<nri::SamplerDesc> samplers_made;
    std::vector<nri::Viewport> viewports;
    std::vector<nri::Rect> scissors;
    std::vector<nri::DrawIndexedDesc> indexed_draws;
    std::vector<nri::DrawDesc> draws;
    struct VertexBind {
        std::uint32_t slot = 0;
        nri::VertexBufferDesc desc;
    };
    std::vector<VertexBind> vertex_buffers;
    int pools_made = 0;
    std::uintptr_t sets_allocated = 0;
    std::mutex pipelines_mutex;

    // A second kit takes over Current, and from then on buffer views and descriptor updates are
    // recorded there, even those meant for the first.
    FakeNriPicaKit() {
        // The calls that name no device or command buffer find the kit here (one kit at a time).
        Current() = this;
        // The table holds plain function pointers, so the lambdas below cannot capture anything
        // and must find the kit from their arguments.
        core_.CreatePipelineLayout = &CreatePipelineLayout;
        core_.DestroyPipelineLayout = [](nri::PipelineLayout* layout) { Release(layout); };
        core_.CreatePipelineCache = &CreatePipelineCache;
        core_.GetPipelineCacheData = &GetPipelineCacheData;
        core_.DestroyPipelineCache = [](nri::PipelineCache* cache) { Release(cache); };
        core_.CreateGraphicsPipeline = &CreateGraphicsPipeline;
        core_.DestroyPipeline = [](nri::Pipeline* pipeline) { Release(pipeline); };
        core_.DestroyDescriptorPool = [](nri::DescriptorPool* pool) { Release(pool); };
        core_.DestroyDescriptor = [](nri::Descriptor* descriptor) { Release(descriptor); };
        core_.CreateDescriptorPool = &CreateDescriptorPool;
        core_.AllocateDescriptorSets = &AllocateDescriptorSets;
        core_.UpdateDescriptorRanges = &UpdateDescriptorRanges;
        core_.CreateBufferView = &CreateBufferView;
        core_.CreateSampler = &CreateSampler;
        core_.CmdSetDescriptorPool = [](nri::CommandBuffer& c, const nri::DescriptorPool&) { Log(c, "SetDescriptorPool"); };
        core_.CmdSetPipelineLayout = [](nri::CommandBuffer& c, nri::BindPoint, const nri::PipelineLayout&) {
            Log(c, "SetPipelineLayout");
        };
        core_.CmdSetPipeline = [](nri::CommandBuffer& c, const nri::Pipeline&) { Log(c, "SetPipeline"); };
        core_.CmdSetDescriptorSet = [](nri::CommandBuffer& c, std::uint32_t, const nri::DescriptorSet&, nri::BindPoint) {
            Log(c, "SetDescriptorSet");
        };
        core_.CmdSetRootConstants = [](nri::CommandBuffer& c, std::uint32_t, const void*, std::uint32_t) {
            Log(c, "SetRootConstants");
        };
        core_.CmdSetVertexBuffers = [](nri::CommandBuffer& c, std::uint32_t slot, const nri::VertexBufferDesc* d,
                                       std::uint32_t count) {
            Log(c, "SetVertexBuffers");
            // One entry per slot: a first slot of 2 with a count of 3 records slots 2, 3 and 4.
            for (std::uint32_t i = 0; i < count; ++i) KitOf(c).vertex_buffers.push_back({slot + i, d[i]});
        };
        core_.CmdSetViewports = [](nri::CommandBuffer& c, const nri::Viewport* v, std::uint32_t) {
            Log(c, "SetViewports");
            // Only the first viewport of a call is kept, so the call must pass at least one;
            // scissors work the same way.
            KitOf(c).viewports.push_back(*v);
        };
        core_.CmdSetScissors = [](nri::CommandBuffer& c, const nri::Rect* r, std::uint32_t) {
            Log(c, "SetScissors");
            KitOf(c).scissors.push_back(*r);
        };
        core_.CmdSetBlendConstants = [](nri::CommandBuffer& c, const nri::Color&) { Log(c, "SetBlendConstants"); };
        core_.CmdSetStencilReference = [](nri::CommandBuffer& c, std::uint8_t, std::uint8_t) {
            Log(c, "SetStencilReference");
        };
        core_.CmdSetIndexBuffer = [](nri::CommandBuffer& c, const nri::Buffer&, std::uint64_t, nri::IndexType) {
            Log(c, "SetIndexBuffer");
        };
        core_.CmdDraw = [](nri::CommandBuffer& c, const nri::DrawDesc& d) {
            Log(c, "Draw");
            KitOf(c).draws.push_back(d);
        };
        core_.CmdDrawIndexed = [](nri::CommandBuffer& c, const nri::DrawIndexedDesc& d) {
            Log(c, "DrawIndexed");
            KitOf(c).indexed_draws.push_back(d);
        };
    }

    // Holds every pipeline creation until Open (for jobs that must still be running).
    void Close() {
        // Changed under the mutex that waiting creations hold when they check the flag. A creation
        // already past the gate is not held back.
        std::lock_guard lock(gate_mutex_);
        gate_open_ = false;
    }
    void Open() {
        {
            std::lock_guard lock(gate_mutex_);
            gate_open_ = true;
        }
        // Several creations may be waiting, so all are woken, and after the lock is released so
        // that they need not wait for this thread to drop it.
        gate_.notify_all();
    }

    bool Available() const override { return available; }
    const std::string& UnavailableReason() const override { return reason; }
    bool WrapBuffer(VkBuffer buffer, std::uint64_t size, std::uint8_t*) override {
        // Wrapping a buffer or texture makes no Object, so `live` does not change and there is
        // nothing to release.
        return buffer != VK_NULL_HANDLE && size != 0;
    }
    bool WrapTexture(VkImage image, VkFormat, VkImageType, std::uint32_t, std::uint32_t, std::uint32_t,
                     std::uint32_t) override {
        return image != VK_NULL_HANDLE;
    }
    nri::Device* Device() override { return has_device ? reinterpret_cast<nri::Device*>(this) : nullptr; }
    const nri::CoreInterface* Core() override { return has_core ? &core_ : nullptr; }
    // The command buffer of every slot is the kit itself (commands land in `commands`).
    nri::CommandBuffer* CommandBuffer(std::uint32_t) override {
        return has_command_buffer ? reinterpret_cast<nri::CommandBuffer*>(this) : nullptr;
    }
    nri::Descriptor* TextureView(VkImage image, bool storage) override {
        // The address encodes the image and the kind of view: handle 0x1000 gives 0x2000, or
        // 0x2001 for storage. Equal arguments thus give equal pointers, which can be worked out
        // beforehand and compared. There is no Object behind them, so they must never reach
        // Release.
        return reinterpret_cast<nri::Descriptor*>(reinterpret_cast<std::uintptr_t>(image) * 2 + (storage ? 1 : 0));
    }
    nri::Buffer* Buffer(VkBuffer buffer) override { return reinterpret_cast<nri::Buffer*>(buffer); }
    // A wrapper counts in `live` until DestroyPipelineWrapper; a null pipeline gives null and is
    // not counted in wraps.
    nri::Pipeline* WrapGraphicsPipeline(VkPipeline pipeline) override {
        if (pipeline == VK_NULL_HANDLE) return nullptr;
        ++wraps;
        return Make<nri::Pipeline>();
    }
    void DestroyPipelineWrapper(nri::Pipeline* pipeline) override { Release(pipeline); }
    // Raises binds but writes nothing to commands, whereas the core table's entry of the same name
    // logs and leaves binds alone.
    bool CmdSetPipeline(std::uint32_t, nri::Pipeline* pipeline) override {
        if (pipeline == nullptr) return false;
        ++binds;
        return true;
    }

    // T only disguises the pointer; what lies behind it is always an Object on the heap. The
    // caller owns it and must pass it to Release exactly once.
    template <class T>
    T* Make(std::vector<std::uint8_t> bytes = {}) {
        ++live;
        return reinterpret_cast<T*>(new Object{this, std::move(bytes)});
    }

private:
    static FakeNriPicaKit& KitOf(nri::Device* device) { return *reinterpret_cast<FakeNriPicaKit*>(device); }
    static FakeNriPicaKit& KitOf(nri::CommandBuffer& commands) { return reinterpret_cast<FakeNriPicaKit&>(commands); }
    static void Log(nri::CommandBuffer& commands, const char* what) { KitOf(commands).commands.emplace_back(what); }

    static nri::Result CreateDescriptorPool(nri::Device* device, const nri::DescriptorPoolDesc&,
                                            nri::DescriptorPool*& pool) {
        FakeNriPicaKit& kit = KitOf(device);
        pool = nullptr;
        if (kit.pools_before_failure >= 0 && kit.pools_made >= kit.pools_before_failure) return nri::Result::FAILURE;
        ++kit.pools_made;
        pool = kit.Make<nri::DescriptorPool>();
        return nri::Result::SUCCESS;
    }

    // Sets are made-up odd addresses, distinct across the kit's pools however many a pool holds; never
    // dereferenced.
    static nri::Result AllocateDescriptorSets(nri::DescriptorPool& pool, const nri::PipelineLayout&, std::uint32_t,
                                              nri::DescriptorSet** sets, std::uint32_t count, std::uint32_t) {
        FakeNriPicaKit& kit = *reinterpret_cast<Object&>(pool).kit;
        for (std::uint32_t i = 0; i < count; ++i) {
            // The first three sets are 0x10000001, 0x10000003 and 0x10000005. Nothing is allocated
            // for them, so they do not show up in `live`.
            sets[i] = reinterpret_cast<nri::DescriptorSet*>(std::uintptr_t{0x10000001} + 2 * kit.sets_allocated++);
        }
        return nri::Result::SUCCESS;
    }

    // Holds the kit constructed last, for CreateBufferView and UpdateDescriptorRanges, whose
    // arguments name neither a device nor a command buffer.
    static FakeNriPicaKit*& Current() {
        static FakeNriPicaKit* current = nullptr;
        return current;
    }

    static void UpdateDescriptorRanges(nri::DescriptorSet& set, std::uint32_t, std::uint32_t count,
                                       const nri::DescriptorRangeUpdateDesc* updates) {
        FakeNriPicaKit& kit = *Current();
        kit.updated_sets.push_back(&set);
        std::vector<const nri::Descriptor*> ranges;
        // Each update must carry at least one descriptor; those after the first are not recorded.
        for (std::uint32_t i = 0; i < count; ++i) ranges.push_back(updates[i].descriptors[0]);
        kit.updated_ranges.push_back(std::move(ranges));
    }

    static nri::Result CreateBufferView(const nri::BufferViewDesc& desc, nri::Descriptor*& view) {
        FakeNriPicaKit& kit = *Current();
        kit.buffer_views.push_back(desc);
        view = kit.Make<nri::Descriptor>();
        return nri::Result::SUCCESS;
    }

    static nri::Result CreateSampler(nri::Device* device, const nri::SamplerDesc& desc, nri::Descriptor*& sampler) {
        FakeNriPicaKit& kit = KitOf(device);
        sampler = nullptr;
        if (kit.fail_samplers) return nri::Result::FAILURE;
        kit.samplers_made.push_back(desc);
        sampler = kit.Make<nri::Descriptor>();
        return nri::Result::SUCCESS;
    }

    template <class T>
    static void Release(T* object) {
        // Creations that fail leave null behind, and releasing that does nothing.
        if (object == nullptr) return;
        auto* made = reinterpret_cast<Object*>(object);
        // The count must drop before the delete, since the kit pointer is stored in the object
        // itself.
        --made->kit->live;
        delete made;
    }

    static nri::Result CreatePipelineLayout(nri::Device* device, const nri::PipelineLayoutDesc& desc,
                                            nri::PipelineLayout*& layout) {
        FakeNriPicaKit& kit = KitOf(device);
        // Recorded before the failure check, so a refused layout can be inspected too. Set 0 is
        // read without looking at the set count, so the description must have at least one set.
        kit.last_layout = desc;
        kit.last_set = desc.descriptorSets[0];
        kit.last_ranges.assign(desc.descriptorSets[0].ranges,
                               desc.descriptorSets[0].ranges + desc.descriptorSets[0].rangeNum);
        kit.last_root_constants.assign(desc.rootConstants, desc.rootConstants + desc.rootConstantNum);
        layout = nullptr;
        if (kit.fail_layout) return nri::Result::FAILURE;
        layout = kit.Make<nri::PipelineLayout>();
        return nri::Result::SUCCESS;
    }

    static nri::Result CreatePipelineCache(nri::Device* device, const nri::PipelineCacheDesc& desc,
                                           nri::PipelineCache*& cache) {
        FakeNriPicaKit& kit = KitOf(device);
        ++kit.cache_creations;
        cache = nullptr;
        if (kit.fail_cache || (kit.reject_cache_data && desc.initialDataSize != 0)) return nri::Result::FAILURE;
        // The new cache holds a copy of the kit's cache_bytes, whatever initial data was passed
        // in. Changing cache_bytes later affects only caches made after that.
        cache = kit.Make<nri::PipelineCache>(kit.cache_bytes);
        return nri::Result::SUCCESS;
    }

    static nri::Result GetPipelineCacheData(const nri::PipelineCache& cache, void* data, std::uint64_t& size) {
        const auto& made = reinterpret_cast<const Object&>(cache);
        // A call with null data only reports the size, 4 for the default bytes. A second call then
        // needs a buffer of at least that size; a smaller one fails with nothing copied and size
        // left as it was.
        if (data == nullptr) {
            size = made.bytes.size();
            return nri::Result::SUCCESS;
        }
        if (size < made.bytes.size()) return nri::Result::FAILURE;
        std::memcpy(data, made.bytes.data(), made.bytes.size());
        size = made.bytes.size();
        return nri::Result::SUCCESS;
    }

    static nri::Result CreateGraphicsPipeline(nri::Device* device, const nri::GraphicsPipelineDesc& desc,
                                              nri::Pipeline*& pipeline) {
        FakeNriPicaKit& kit = KitOf(device);
        {
            std::unique_lock lock(kit.gate_mutex_);
            // The wait comes before anything is recorded or counted, so a held creation shows in
            // neither pipelines_asked nor the counters until Open. The predicate is checked again
            // on each wake-up, so a spurious one does not let a creation through.
            kit.gate_.wait(lock, [&kit] { return kit.gate_open_; });
        }
        {
            std::lock_guard lock(kit.pipelines_mutex);
            AskedPipeline asked{desc, {desc.outputMerger.colors, desc.outputMerger.colors + desc.outputMerger.colorNum},
                                {}, {}, desc.multisample != nullptr ? *desc.multisample : nri::MultisampleDesc{}};
            // Without a vertex input, streams and attributes stay empty in the record.
            if (desc.vertexInput != nullptr) {
                asked.streams.assign(desc.vertexInput->streams, desc.vertexInput->streams + desc.vertexInput->streamNum);
                asked.attributes.assign(desc.vertexInput->attributes,
                                        desc.vertexInput->attributes + desc.vertexInput->attributeNum);
            }
            kit.pipelines_asked.push_back(std::move(asked));
        }
        pipeline = nullptr;
        const bool libraries = (desc.creationFlags & nri::PipelineBit::GRAPHICS_PIPELINE_LIBRARIES) != 0;
        ++(libraries ? kit.library_creations : kit.monolithic_creations);
        // fail_pipelines refuses both kinds of creation, fail_libraries only those with the
        // library flag, so a fallback to a monolithic pipeline can still succeed. The output has
        // been set to null by then.
        if (kit.fail_pipelines || (libraries && kit.fail_libraries)) return nri::Result::UNSUPPORTED;
        pipeline = kit.Make<nri::Pipeline>();
        return nri::Result::SUCCESS;
    }

    // Value-initialised, so each entry the constructor does not fill is null.
    nri::CoreInterface core_{};
    std::mutex gate_mutex_;
    std::condition_variable gate_;
    // Open from the start, so creations pass straight through unless Close has been called.
    bool gate_open_ = true;
};

}  // namespace tavro_test
