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

class FakeNriPicaKit final : public Fast::Renderer3ds::NriPicaInterop {
public:
    // Made-up kit objects: never dereferenced as kit types by the bridge.
    struct Object {
        FakeNriPicaKit* kit = nullptr;
        std::vector<std::uint8_t> bytes;  // caches only
    };

    // What to answer.
    bool available = true;
    std::string reason = "fake NRI interop is unavailable";
    bool has_device = true;
    bool has_core = true;
    bool fail_layout = false;
    bool reject_cache_data = false;  // any non-empty initial bytes
    bool fail_cache = false;         // every cache creation
    std::atomic<bool> fail_libraries{false};
    std::atomic<bool> fail_pipelines{false};
    std::vector<std::uint8_t> cache_bytes{'F', 'A', 'K', 'E'};  // what GetPipelineCacheData hands out

    // What happened.
    std::atomic<std::int64_t> live{0};
    std::atomic<std::uint64_t> monolithic_creations{0};
    std::atomic<std::uint64_t> library_creations{0};
    std::atomic<std::uint64_t> wraps{0};
    std::atomic<std::uint64_t> binds{0};
    std::uint64_t cache_creations = 0;
    nri::PipelineLayoutDesc last_layout{};
    std::vector<nri::DescriptorRangeDesc> last_ranges;
    std::vector<nri::RootConstantDesc> last_root_constants;
    // A creation asked for, with copies of what its description pointed to.
    struct AskedPipeline {
        nri::GraphicsPipelineDesc desc;  // its pointers are stale once the call returned
        std::vector<nri::ColorAttachmentDesc> colors;
        std::vector<nri::VertexStreamDesc> streams;
        std::vector<nri::VertexAttributeDesc> attributes;
        nri::MultisampleDesc multisample;
    };
    std::vector<AskedPipeline> pipelines_asked;  // under pipelines_mutex
    std::mutex pipelines_mutex;

    FakeNriPicaKit() {
        core_.CreatePipelineLayout = &CreatePipelineLayout;
        core_.DestroyPipelineLayout = [](nri::PipelineLayout* layout) { Release(layout); };
        core_.CreatePipelineCache = &CreatePipelineCache;
        core_.GetPipelineCacheData = &GetPipelineCacheData;
        core_.DestroyPipelineCache = [](nri::PipelineCache* cache) { Release(cache); };
        core_.CreateGraphicsPipeline = &CreateGraphicsPipeline;
        core_.DestroyPipeline = [](nri::Pipeline* pipeline) { Release(pipeline); };
        core_.DestroyDescriptorPool = [](nri::DescriptorPool* pool) { Release(pool); };
        core_.DestroyDescriptor = [](nri::Descriptor* descriptor) { Release(descriptor); };
    }

    // Holds every pipeline creation until Open (for jobs that must still be running).
    void Close() {
        std::lock_guard lock(gate_mutex_);
        gate_open_ = false;
    }
    void Open() {
        {
            std::lock_guard lock(gate_mutex_);
            gate_open_ = true;
        }
        gate_.notify_all();
    }

    bool Available() const override { return available; }
    const std::string& UnavailableReason() const override { return reason; }
    bool WrapBuffer(VkBuffer, std::uint64_t, std::uint8_t*) override { return false; }
    bool WrapTexture(VkImage, VkFormat, VkImageType, std::uint32_t, std::uint32_t, std::uint32_t,
                     std::uint32_t) override {
        return false;
    }
    nri::Device* Device() override { return has_device ? reinterpret_cast<nri::Device*>(this) : nullptr; }
    const nri::CoreInterface* Core() override { return has_core ? &core_ : nullptr; }
    nri::CommandBuffer* CommandBuffer(std::uint32_t) override { return nullptr; }
    nri::Descriptor* TextureView(VkImage, bool) override { return nullptr; }
    nri::Buffer* Buffer(VkBuffer) override { return nullptr; }
    nri::Pipeline* WrapGraphicsPipeline(VkPipeline pipeline) override {
        if (pipeline == VK_NULL_HANDLE) return nullptr;
        ++wraps;
        return Make<nri::Pipeline>();
    }
    void DestroyPipelineWrapper(nri::Pipeline* pipeline) override { Release(pipeline); }
    bool CmdSetPipeline(std::uint32_t, nri::Pipeline* pipeline) override {
        if (pipeline == nullptr) return false;
        ++binds;
        return true;
    }

    template <class T>
    T* Make(std::vector<std::uint8_t> bytes = {}) {
        ++live;
        return reinterpret_cast<T*>(new Object{this, std::move(bytes)});
    }

private:
    static FakeNriPicaKit& KitOf(nri::Device* device) { return *reinterpret_cast<FakeNriPicaKit*>(device); }

    template <class T>
    static void Release(T* object) {
        if (object == nullptr) return;
        auto* made = reinterpret_cast<Object*>(object);
        --made->kit->live;
        delete made;
    }

    static nri::Result CreatePipelineLayout(nri::Device* device, const nri::PipelineLayoutDesc& desc,
                                            nri::PipelineLayout*& layout) {
        FakeNriPicaKit& kit = KitOf(device);
        kit.last_layout = desc;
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
        cache = kit.Make<nri::PipelineCache>(kit.cache_bytes);
        return nri::Result::SUCCESS;
    }

    static nri::Result GetPipelineCacheData(const nri::PipelineCache& cache, void* data, std::uint64_t& size) {
        const auto& made = reinterpret_cast<const Object&>(cache);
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
            kit.gate_.wait(lock, [&kit] { return kit.gate_open_; });
        }
        {
            std::lock_guard lock(kit.pipelines_mutex);
            AskedPipeline asked{desc, {desc.outputMerger.colors, desc.outputMerger.colors + desc.outputMerger.colorNum},
                                {}, {}, desc.multisample != nullptr ? *desc.multisample : nri::MultisampleDesc{}};
            if (desc.vertexInput != nullptr) {
                asked.streams.assign(desc.vertexInput->streams, desc.vertexInput->streams + desc.vertexInput->streamNum);
                asked.attributes.assign(desc.vertexInput->attributes,
                                        desc.vertexInput->attributes + desc.vertexInput->attributeNum);
            }
            kit.pipelines_asked.push_back(std::move(asked));
        }
        pipeline = nullptr;
        const bool libraries = (desc.flags & nri::PipelineBit::GRAPHICS_PIPELINE_LIBRARIES) != 0;
        ++(libraries ? kit.library_creations : kit.monolithic_creations);
        if (kit.fail_pipelines || (libraries && kit.fail_libraries)) return nri::Result::UNSUPPORTED;
        pipeline = kit.Make<nri::Pipeline>();
        return nri::Result::SUCCESS;
    }

    nri::CoreInterface core_{};
    std::mutex gate_mutex_;
    std::condition_variable gate_;
    bool gate_open_ = true;
};

}  // namespace tavro_test
