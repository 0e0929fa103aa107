/*
 * Turns a list of KernelBinding values into Vulkan resources, dispatches a compute shader over
 * them and copies what it wrote back into the same list. KernelProgram compiles the GLSL and
 * derives the pipeline from the binding kinds alone; KernelPrograms keeps such pipelines for
 * reuse. KernelDispatch makes the buffers, images and descriptor set, and needs its calls in
 * order: construct, then Run or Timed as often as wanted, then ReadBack. The caller's binding
 * vector is shared state, held by reference until the dispatch is destroyed, and RunKernel wraps
 * the sequence for a single dispatch.
 */
#pragma once

// Runs one diffuse GI kernel on the test device: set 0 holds uniform, dynamic uniform and storage
// buffers and storage images (binding i from entry i). A dynamic uniform entry places its record at
// copy `copy` of a buffer whose copies sit `alignment` bytes apart (at least the device's minimum), the
// way the pass keeps one copy per level; the other copies hold garbage, so a wrong offset shows.

#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tavro_test/glsl_compiler.h"
#include "tavro_test/vulkan_test_context.h"

namespace gi_kernels_test {

// The buffer and the smaller viewport inside it that the frame and gather tests render.
inline constexpr std::uint32_t kBw = 17, kBh = 12, kVw = 13, kVh = 9;

// One entry of the list, whose index is its binding number. `bytes` serves the buffer kinds; the
// format and size serve images, whose `texels` stay empty until ReadBack fills them.
struct KernelBinding {
    enum class Kind { Uniform, DynamicUniform, Storage, StorageImage };
    Kind kind = Kind::Storage;
    std::vector<std::uint8_t> bytes;  // buffer contents; a storage buffer's are replaced by the result
    VkFormat format = VK_FORMAT_R32_SFLOAT;  // images
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    // The default of 1 already puts the record past offset 0, so a dispatch that lost its dynamic
    // offset reads the 0x5A fill instead.
    std::uint32_t copy = 1;  // dynamic uniform: the copy the record sits at
    std::vector<std::uint8_t> texels;  // images: their contents after the run
};

inline KernelBinding StorageImage(VkFormat format, std::uint32_t width, std::uint32_t height) {
    KernelBinding binding;
    binding.kind = KernelBinding::Kind::StorageImage;
    binding.format = format;
    binding.width = width;
    binding.height = height;
    return binding;
}

// T must be trivially copyable, since the values are copied as raw memory, padding included.
template <typename T>
std::vector<std::uint8_t> Bytes(const T* values, std::size_t count) {
    std::vector<std::uint8_t> bytes(sizeof(T) * count);
    // With a count of zero `values` may be null, and memcpy must not be given a null pointer even
    // for zero bytes.
    if (count != 0) std::memcpy(bytes.data(), values, bytes.size());
    return bytes;
}

template <typename T>
std::vector<std::uint8_t> RecordBytes(const T& value) {
    return Bytes(&value, 1);
}

// The inverse of Bytes. The division drops an incomplete tail, so 10 bytes read as 4-byte values
// give 2 values and the last 2 bytes are ignored.
template <typename T>
std::vector<T> Values(const std::vector<std::uint8_t>& bytes) {
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// The device's dynamic uniform offset alignment, raised to `forced`.
inline VkDeviceSize UniformAlignment(tavro_test::VulkanTestContext& context, VkDeviceSize forced) {
    // A device limit of 64 with `forced` 256 gives 256, and `forced` 0 leaves the device's own
    // limit. That limit is a power of two, so a larger `forced` must be one too, or the offsets
    // built from it would not be multiples of the limit.
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(context.PhysicalDevice(), &properties);
    return std::max<VkDeviceSize>(properties.limits.minUniformBufferOffsetAlignment, forced);
}

inline void Check(VkResult result, const char* what) {
    if (result != VK_SUCCESS) throw std::runtime_error(what);
}

// A kernel's compiled pipeline for one list of binding kinds.
class KernelProgram {
public:
    // Builds in dependency order: module, set layout, pipeline layout, pipeline. Only the position
    // and kind of a binding are read, so the program suits any later list with the same kinds,
    // whatever its sizes or contents.
    KernelProgram(tavro_test::VulkanTestContext& context, std::string_view glsl,
                  const std::vector<KernelBinding>& bindings)
        : device_(context.Device()) {
        const std::vector<std::uint32_t> words = tavro_test::CompileGlsl(glsl, tavro_test::GlslStage::Compute);
        VkShaderModuleCreateInfo moduleInfo{};
        moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        moduleInfo.codeSize = words.size() * 4;
        moduleInfo.pCode = words.data();
        Check(vkCreateShaderModule(device_, &moduleInfo, nullptr, &module_), "vkCreateShaderModule");

        std::vector<VkDescriptorSetLayoutBinding> layoutBindings;
        for (std::uint32_t i = 0; i < bindings.size(); ++i) {
            // The list index becomes the binding number, so entry 2 is what the shader declares as
            // binding = 2 in set 0.
            layoutBindings.push_back({i, TypeOf(bindings[i].kind), 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr});
            kinds_.push_back(bindings[i].kind);
        }
        VkDescriptorSetLayoutCreateInfo setInfo{};
        setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        setInfo.bindingCount = static_cast<std::uint32_t>(layoutBindings.size());
        setInfo.pBindings = layoutBindings.data();
        Check(vkCreateDescriptorSetLayout(device_, &setInfo, nullptr, &setLayout_), "vkCreateDescriptorSetLayout");
        VkPipelineLayoutCreateInfo pipelineLayoutInfo{};
        pipelineLayoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        pipelineLayoutInfo.setLayoutCount = 1;
        pipelineLayoutInfo.pSetLayouts = &setLayout_;
        Check(vkCreatePipelineLayout(device_, &pipelineLayoutInfo, nullptr, &pipelineLayout_), "vkCreatePipelineLayout");
        VkComputePipelineCreateInfo pipelineInfo{};
        pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
        pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        pipelineInfo.stage.module = module_;
        pipelineInfo.stage.pName = "main";
        pipelineInfo.layout = pipelineLayout_;
        Check(vkCreateComputePipelines(device_, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline_),
              "vkCreateComputePipelines");
    }
    ~KernelProgram() {
        vkDestroyPipeline(device_, pipeline_, nullptr);
        vkDestroyPipelineLayout(device_, pipelineLayout_, nullptr);
        vkDestroyDescriptorSetLayout(device_, setLayout_, nullptr);
        vkDestroyShaderModule(device_, module_, nullptr);
    }
    KernelProgram(const KernelProgram&) = delete;
    KernelProgram& operator=(const KernelProgram&) = delete;

    // Compares the count and then the kind at each index: Uniform, Storage does not fit a program
    // built for Storage, Uniform. Formats, sizes and contents may differ because the layout does
    // not depend on them.
    bool Fits(const std::vector<KernelBinding>& bindings) const {
        if (bindings.size() != kinds_.size()) return false;
        for (std::size_t i = 0; i < bindings.size(); ++i) {
            if (bindings[i].kind != kinds_[i]) return false;
        }
        return true;
    }

    // Shared with KernelDispatch so that the set layout, the pool and the descriptor writes agree
    // on the type of a binding, as Vulkan requires.
    static VkDescriptorType TypeOf(KernelBinding::Kind kind) {
        switch (kind) {
        case KernelBinding::Kind::Uniform:
            return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case KernelBinding::Kind::DynamicUniform:
            return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
        case KernelBinding::Kind::Storage:
            return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        case KernelBinding::Kind::StorageImage:
            // StorageImage leaves the switch for the return below it, which gives the function a
            // value on every path. A new kind needs its own case, or it would be treated as an
            // image.
            break;
        }
        return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    }

    VkDescriptorSetLayout SetLayout() const { return setLayout_; }
    VkPipelineLayout PipelineLayout() const { return pipelineLayout_; }
    VkPipeline Pipeline() const { return pipeline_; }

private:
    // Borrowed from the context, which must outlive the program.
    VkDevice device_;
    std::vector<KernelBinding::Kind> kinds_;
    VkShaderModule module_ = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout_ = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
};

// Programs by source and binding kinds, for a test that runs one kernel over many inputs: the
// software device spends far longer building a large kernel than running it on a small image.
// Destroy it before the context it was built on.
class KernelPrograms {
public:
    explicit KernelPrograms(tavro_test::VulkanTestContext& context) : context_(context) {}

    // Compares the full source text, so any change in it, even in a comment, means a new
    // compilation. The kinds count too, since one source with other kinds needs another set
    // layout.
    const KernelProgram& Get(std::string_view glsl, const std::vector<KernelBinding>& bindings) {
        for (const Entry& entry : entries_) {
            if (entry.glsl == glsl && entry.program->Fits(bindings)) return *entry.program;
        }
        // The source is copied because the view may not outlive this call. If the compilation
        // throws, no entry is added.
        entries_.push_back({std::string(glsl), std::make_unique<KernelProgram>(context_, glsl, bindings)});
        return *entries_.back().program;
    }

private:
    struct Entry {
        std::string glsl;
        // Held by pointer so that a reference returned by Get stays valid when the vector grows
        // and moves its entries.
        std::unique_ptr<KernelProgram> program;
    };
    tavro_test::VulkanTestContext& context_;
    std::vector<Entry> entries_;
};

// One kernel's pipeline over its bound buffers and images; dispatches can be repeated (timed), and
// the storage contents and images are read back into the bindings on request.
class KernelDispatch {
public:
    KernelDispatch(tavro_test::VulkanTestContext& context, std::string_view glsl, std::vector<KernelBinding>& bindings,
                   VkDeviceSize forcedAlignment = 0)
        : KernelDispatch(context, nullptr, glsl, bindings, forcedAlignment) {}
    // With `programs`, the pipeline comes from (and stays in) that cache.
    KernelDispatch(tavro_test::VulkanTestContext& context, KernelPrograms* programs, std::string_view glsl,
                   std::vector<KernelBinding>& bindings, VkDeviceSize forcedAlignment = 0)
        : context_(context), bindings_(bindings) {
        using Kind = KernelBinding::Kind;
        const VkDevice device = context.Device();
        const VkDeviceSize alignment = UniformAlignment(context, forcedAlignment);
        // Either way program_ is what the other methods use; owned_ is set only without a cache,
        // and frees the program together with this object.
        if (programs != nullptr) {
            program_ = &programs->Get(glsl, bindings);
        } else {
            owned_ = std::make_unique<KernelProgram>(context, glsl, bindings);
            program_ = owned_.get();
        }
        std::vector<VkDescriptorPoolSize> poolSizes;
        // One pool entry per binding, repeated types included, because Vulkan adds up entries of
        // the same type. The pool holds just enough for the single set.
        for (const KernelBinding& binding : bindings) poolSizes.push_back({TypeOf(binding.kind), 1});
        const VkDescriptorSetLayout setLayout = program_->SetLayout();

        VkDescriptorPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.maxSets = 1;
        poolInfo.poolSizeCount = static_cast<std::uint32_t>(poolSizes.size());
        poolInfo.pPoolSizes = poolSizes.data();
        Check(vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool_), "vkCreateDescriptorPool");
        VkDescriptorSetAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocate.descriptorPool = pool_;
        allocate.descriptorSetCount = 1;
        allocate.pSetLayouts = &setLayout;
        Check(vkAllocateDescriptorSets(device, &allocate, &set_), "vkAllocateDescriptorSets");

        buffers_.resize(bindings.size());
        images_.resize(bindings.size());
        // The writes hold pointers into these containers until vkUpdateDescriptorSets runs. A
        // deque keeps its elements in place on push_back, where a growing vector would move them
        // and leave the earlier pointers dangling.
        std::deque<VkDescriptorBufferInfo> bufferInfos;
        std::deque<VkDescriptorImageInfo> imageInfos;
        std::vector<VkWriteDescriptorSet> writes;
        for (std::uint32_t i = 0; i < bindings.size(); ++i) {
            KernelBinding& b = bindings[i];
            VkWriteDescriptorSet write{};
            write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            write.dstSet = set_;
            write.dstBinding = i;
            write.descriptorCount = 1;
            write.descriptorType = TypeOf(b.kind);
            if (b.kind == Kind::StorageImage) {
                images_[i] = context.CreateImage(b.width, b.height, b.format, VK_IMAGE_USAGE_STORAGE_BIT);
                // Submitted during construction, so the image is already in the GENERAL layout
                // that the descriptor and ReadBack name before a first dispatch.
                context.Submit([&](VkCommandBuffer cb) {
                    tavro_test::VulkanTestContext::TransitionImage(cb, images_[i].image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                                   VK_IMAGE_LAYOUT_GENERAL);
                    // A value no kernel writes, so an unwritten texel shows.
                    const VkClearColorValue clear{{-7.0f, -7.0f, -7.0f, -7.0f}};
                    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
                    vkCmdClearColorImage(cb, images_[i].image, VK_IMAGE_LAYOUT_GENERAL, &clear, 1, &range);
                });
                imageInfos.push_back({VK_NULL_HANDLE, images_[i].view, VK_IMAGE_LAYOUT_GENERAL});
                write.pImageInfo = &imageInfos.back();
            } else {
                const bool uniform = b.kind != Kind::Storage;
                // With an alignment of 256 and copy 2 the record starts at byte 512, and bytes 0
                // to 511 hold only the fill.
                const VkDeviceSize offset = b.kind == Kind::DynamicUniform ? alignment * b.copy : 0;
                // Vulkan does not allow an empty buffer, so a binding with no bytes still gets 16.
                const VkDeviceSize size = std::max<VkDeviceSize>(b.bytes.size(), 16);
                buffers_[i] = context.CreateHostBuffer(offset + size, uniform ? VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT
                                                                              : VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
                std::memset(buffers_[i].mapped, 0x5A, offset + size);
                if (!b.bytes.empty()) {
                    std::memcpy(static_cast<std::uint8_t*>(buffers_[i].mapped) + offset, b.bytes.data(), b.bytes.size());
                }
                // The descriptor starts at 0 even for a dynamic uniform; the bind in Record adds
                // the offset. Putting it here as well would count it twice.
                bufferInfos.push_back({buffers_[i].buffer, 0, size});
                // Vulkan takes dynamic offsets in order of binding number, which is the order this
                // loop visits them.
                if (b.kind == Kind::DynamicUniform) dynamicOffsets_.push_back(static_cast<std::uint32_t>(offset));
                write.pBufferInfo = &bufferInfos.back();
            }
            writes.push_back(write);
        }
        vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    }

    // Frees the resource that matches each binding's kind, so the list must still exist with its
    // length and kinds unchanged. The descriptor set goes with its pool, and an owned program is
    // released afterwards with the members.
    ~KernelDispatch() {
        const VkDevice device = context_.Device();
        for (std::size_t i = 0; i < bindings_.size(); ++i) {
            if (bindings_[i].kind == KernelBinding::Kind::StorageImage) {
                context_.DestroyImage(images_[i]);
            } else {
                context_.DestroyBuffer(buffers_[i]);
            }
        }
        if (queries_ != VK_NULL_HANDLE) vkDestroyQueryPool(device, queries_, nullptr);
        vkDestroyDescriptorPool(device, pool_, nullptr);
    }
    KernelDispatch(const KernelDispatch&) = delete;
    KernelDispatch& operator=(const KernelDispatch&) = delete;

    // Records the dispatch over width x height texels (8x8 groups) between compute barriers.
    void Record(VkCommandBuffer cb, std::uint32_t width, std::uint32_t height) const {
        VkMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        // Waits for earlier writes, such as the clear or a previous dispatch, so repeated
        // dispatches see each other's results.
        barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1,
                             &barrier, 0, nullptr, 0, nullptr);
        vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, program_->Pipeline());
        vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, program_->PipelineLayout(), 0, 1, &set_,
                                static_cast<std::uint32_t>(dynamicOffsets_.size()), dynamicOffsets_.data());
        // Rounds up to whole groups: 17 x 12 texels give 24 / 8 = 3 by 19 / 8 = 2 groups, which
        // cover 24 x 16, so the shader also runs for positions past the edge. A size of 0 still
        // dispatches one group.
        vkCmdDispatch(cb, std::max(1u, (width + 7) / 8), std::max(1u, (height + 7) / 8), 1);
        barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT;
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1,
                             &barrier, 0, nullptr, 0, nullptr);
    }

    void Run(std::uint32_t width, std::uint32_t height) {
        context_.Submit([&](VkCommandBuffer cb) { Record(cb, width, height); });
    }

    // The dispatch's device time in seconds, from timestamps around it.
    double Timed(std::uint32_t width, std::uint32_t height) {
        const VkDevice device = context_.Device();
        // Made on the first timed call and then reused, so a caller that only uses Run never
        // creates it.
        if (queries_ == VK_NULL_HANDLE) {
            VkQueryPoolCreateInfo queryInfo{};
            queryInfo.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
            queryInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
            queryInfo.queryCount = 2;
            Check(vkCreateQueryPool(device, &queryInfo, nullptr, &queries_), "vkCreateQueryPool");
        }
        context_.Submit([&](VkCommandBuffer cb) {
            // A timestamp query must be reset before it is written again, which a second Timed
            // call does.
            vkCmdResetQueryPool(cb, queries_, 0, 2);
            vkCmdWriteTimestamp(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, queries_, 0);
            Record(cb, width, height);
            vkCmdWriteTimestamp(cb, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, queries_, 1);
        });
        std::uint64_t stamps[2] = {0, 0};
        Check(vkGetQueryPoolResults(device, queries_, 0, 2, sizeof(stamps), stamps, sizeof(std::uint64_t),
                                    VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT),
              "vkGetQueryPoolResults");
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(context_.PhysicalDevice(), &properties);
        // timestampPeriod is nanoseconds per tick: 2000 ticks at a period of 10 make 20000 ns, or
        // 0.00002 s. The two barriers in Record fall inside the measured span.
        return static_cast<double>(stamps[1] - stamps[0]) * static_cast<double>(properties.limits.timestampPeriod) * 1e-9;
    }

    // Copies the storage buffers back into their bindings and reads the images.
    void ReadBack() {
        for (std::size_t i = 0; i < bindings_.size(); ++i) {
            KernelBinding& b = bindings_[i];
            if (b.kind == KernelBinding::Kind::StorageImage) {
                // Four 16-bit floats take 8 bytes, and any other format is read as 4, which suits
                // R32_SFLOAT. A format with another texel size needs its own case here.
                const std::uint32_t texelBytes = b.format == VK_FORMAT_R16G16B16A16_SFLOAT ? 8 : 4;
                b.texels = context_.ReadImage(images_[i], VK_IMAGE_LAYOUT_GENERAL, texelBytes);
            } else if (b.kind == KernelBinding::Kind::Storage && !b.bytes.empty()) {
                // Copies as many bytes as the caller supplied, so `bytes` has to be sized for the
                // whole result beforehand. Uniform bindings are left as they were.
                std::memcpy(b.bytes.data(), buffers_[i].mapped, b.bytes.size());
            }
        }
    }

private:
    static VkDescriptorType TypeOf(KernelBinding::Kind kind) { return KernelProgram::TypeOf(kind); }

    tavro_test::VulkanTestContext& context_;
    std::vector<KernelBinding>& bindings_;
    // Null when the program belongs to a KernelPrograms cache, which then has to outlive this
    // object.
    std::unique_ptr<KernelProgram> owned_;
    const KernelProgram* program_ = nullptr;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    VkDescriptorSet set_ = VK_NULL_HANDLE;
    VkQueryPool queries_ = VK_NULL_HANDLE;
    std::vector<tavro_test::VulkanTestBuffer> buffers_;
    std::vector<tavro_test::VulkanTestImage> images_;
    std::vector<std::uint32_t> dynamicOffsets_;
};

// Compiles, binds, dispatches once over width x height and reads the results back into `bindings`.
inline void RunKernel(tavro_test::VulkanTestContext& context, std::string_view glsl,
                      std::vector<KernelBinding>& bindings, std::uint32_t width, std::uint32_t height,
                      VkDeviceSize forcedAlignment = 0) {
    KernelDispatch dispatch(context, glsl, bindings, forcedAlignment);
    dispatch.Run(width, height);
    dispatch.ReadBack();
}

// The same with the pipeline taken from `programs`.
inline void RunKernel(tavro_test::VulkanTestContext& context, KernelPrograms& programs, std::string_view glsl,
                      std::vector<KernelBinding>& bindings, std::uint32_t width, std::uint32_t height,
                      VkDeviceSize forcedAlignment = 0) {
    // Only the pipeline survives this call, in `programs`; buffers, images and descriptor set are
    // made anew, so no contents carry over from one input to the next.
    KernelDispatch dispatch(context, &programs, glsl, bindings, forcedAlignment);
    dispatch.Run(width, height);
    dispatch.ReadBack();
}

}  // namespace gi_kernels_test
