/*
 * Creates and frees the pass's buffers, its placeholder image and the descriptor sets that tie
 * them to the kernels. Buffers come first, then RebuildDescriptorSets makes a new pool and the
 * sets that do not depend on the output images, then AddVariant takes further sets from the same
 * pool for one set of output images. Sets hold raw buffer handles, so replacing a buffer calls for
 * a rebuild. Failed Vulkan calls surface through CheckPassResult, and partly built state stays in
 * the members until ReleaseAll clears it.
 */
#include <deque>
#include <span>
#include <stdexcept>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_pass_impl.h"
#include "fast/tavro/gi/diffuse_gi_pass_routing.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

using R = PassResourceId;

// Picks the first allowed device-local type and settles for the first allowed type of any kind.
// With allowed = 0b0110 and only type 2 device-local the result is 2; with neither device-local it
// is 1. An empty mask throws, which Configure turns into a failure.
std::uint32_t MemoryType(const VkPhysicalDeviceMemoryProperties& properties, std::uint32_t allowed) {
    for (std::uint32_t i = 0; i < properties.memoryTypeCount; ++i)
        if ((allowed & (1u << i)) != 0 &&
            (properties.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) != 0)
            return i;
    for (std::uint32_t i = 0; i < properties.memoryTypeCount; ++i)
        if ((allowed & (1u << i)) != 0) return i;
    throw std::runtime_error("no memory type for a diffuse GI resource");
}

// One binding of a set: a buffer range or a storage image view.
struct Binding {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize range = VK_WHOLE_SIZE;
    VkImageView view = VK_NULL_HANDLE;
};

}  // namespace

// Expects an empty entry, as DestroyBuffer leaves it, because the handles are overwritten without
// being freed. They are stored as soon as they exist, so after a throw ReleaseAll still finds and
// frees them.
void DiffuseGiPass::Impl::CreateBuffer(std::uint32_t id, std::uint64_t bytes) {
    const VkDevice d = device.device;
    PassBufferEntry& e = buffers[id];
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = bytes;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                 (id == static_cast<std::uint32_t>(R::Parameters) ? VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT
                                                                  : VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    CheckPassResult(vkCreateBuffer(d, &info, nullptr, &e.buffer), "diffuse GI buffer creation");
    // Keeps the size asked for, not the allocated one: Configure compares it with the next plan,
    // and the driver may round requirements.size up, which would look like a change on every call.
    e.requested = bytes;
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(d, e.buffer, &requirements);
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = MemoryType(memoryProperties, requirements.memoryTypeBits);
    CheckPassResult(vkAllocateMemory(d, &allocate, nullptr, &e.memory), "diffuse GI memory allocation");
    e.allocated = requirements.size;
    CheckPassResult(vkBindBufferMemory(d, e.buffer, e.memory, 0), "diffuse GI memory binding");
}

// Null handles are skipped, so an entry that was never created or was only half created is
// accepted. Resetting the entry also clears its recorded sizes.
void DiffuseGiPass::Impl::DestroyBuffer(std::uint32_t id) {
    PassBufferEntry& e = buffers[id];
    if (e.buffer != VK_NULL_HANDLE) vkDestroyBuffer(device.device, e.buffer, nullptr);
    if (e.memory != VK_NULL_HANDLE) vkFreeMemory(device.device, e.memory, nullptr);
    e = {};
}

// Stands in for the accessibility image when the caller has none, so that binding still gets a
// real view. It is made once and kept until ReleaseAll. A throw halfway leaves the image handle
// set, and the early return would then skip the missing view, so the caller has to answer a throw
// with ReleaseAll, as Configure does.
void DiffuseGiPass::Impl::CreatePlaceholderImage() {
    if (placeholderImage != VK_NULL_HANDLE) return;
    const VkDevice d = device.device;
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = VK_FORMAT_R32_SFLOAT;
    info.extent = {1, 1, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_STORAGE_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    CheckPassResult(vkCreateImage(d, &info, nullptr, &placeholderImage), "diffuse GI placeholder image");
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(d, placeholderImage, &requirements);
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = MemoryType(memoryProperties, requirements.memoryTypeBits);
    CheckPassResult(vkAllocateMemory(d, &allocate, nullptr, &placeholderMemory), "diffuse GI placeholder memory");
    CheckPassResult(vkBindImageMemory(d, placeholderImage, placeholderMemory, 0), "diffuse GI placeholder binding");
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = placeholderImage;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = VK_FORMAT_R32_SFLOAT;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    CheckPassResult(vkCreateImageView(d, &view, nullptr, &placeholderView), "diffuse GI placeholder view");
    // The image is still in the undefined layout while its descriptor names the general one, and
    // no transition is recorded here.
    placeholderReady = false;
}

namespace {

// Allocates sets from one pool and fills them from a list in which the position is the binding
// number. The info arrays are members that Write clears and reuses, which works because
// vkUpdateDescriptorSets has consumed them by the time it returns.
class SetWriter {
public:
    SetWriter(VkDevice device, VkDescriptorPool pool) : device_(device), pool_(pool) {}

    VkDescriptorSet Allocate(VkDescriptorSetLayout layout) const {
        VkDescriptorSetAllocateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        info.descriptorPool = pool_;
        info.descriptorSetCount = 1;
        info.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        CheckPassResult(vkAllocateDescriptorSets(device_, &info, &set), "diffuse GI descriptor set");
        return set;
    }

    // One write per binding, buffers first in binding order and images after them, in one update.
    void Write(VkDescriptorSet set, std::span<const VkDescriptorType> types, const std::vector<Binding>& bindings) {
        bufferInfos_.clear();
        imageInfos_.clear();
        writes_.clear();
        // The first round takes the buffers and the second the images, so dstBinding has to come
        // from the position b and not from the order of the writes.
        for (int images = 0; images < 2; ++images) {
            // Stops at the shorter of the two lists, so a binding without a declared type or a
            // value is left unwritten.
            for (std::uint32_t b = 0; b < bindings.size() && b < types.size(); ++b) {
                const bool image = types[b] == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
                if (image != (images == 1)) continue;
                VkWriteDescriptorSet w{};
                w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
                w.dstSet = set;
                w.dstBinding = b;
                w.descriptorCount = 1;
                w.descriptorType = types[b];
                if (image) {
                    imageInfos_.push_back({VK_NULL_HANDLE, bindings[b].view, VK_IMAGE_LAYOUT_GENERAL});
                    w.pImageInfo = &imageInfos_.back();
                } else {
                    bufferInfos_.push_back({bindings[b].buffer, bindings[b].offset, bindings[b].range});
                    w.pBufferInfo = &bufferInfos_.back();
                }
                writes_.push_back(w);
            }
        }
        vkUpdateDescriptorSets(device_, static_cast<std::uint32_t>(writes_.size()), writes_.data(), 0, nullptr);
    }

private:
    VkDevice device_;
    VkDescriptorPool pool_;
    std::deque<VkDescriptorBufferInfo> bufferInfos_;  // stable addresses while the writes are built
    std::deque<VkDescriptorImageInfo> imageInfos_;
    std::vector<VkWriteDescriptorSet> writes_;
};

}  // namespace

// Starts from nothing: destroying the pool frees the sets allocated from it, so the handles and
// variants that refer to them are cleared too. Needs the buffers, the kernels and parameterLayout
// in place, and leaves no variant behind, so AddVariant has to follow before outputs can be bound.
void DiffuseGiPass::Impl::RebuildDescriptorSets() {
    const VkDevice d = device.device;
    if (descriptorPool != VK_NULL_HANDLE) vkDestroyDescriptorPool(d, descriptorPool, nullptr);
    descriptorPool = VK_NULL_HANDLE;
    mainSet = packSet = VK_NULL_HANDLE;
    temporalSets = {};
    filterSets = {};
    outputVariants.clear();
    currentVariant = 0;
    stats.outputVariants = 0;

    // The seven kernel sets and four variants of six sets.
    const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 4},
                                          {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 28},
                                          {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 152},
                                          {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 48}};
    // Storage buffers add up to 12 for main, 14 for pack, 2 x 12 temporal and 3 x 6 filter, which
    // is 68, plus 4 variants x 3 x (2 + 5) = 84, giving 152. Images are 4 x 6 x 2 = 48. A new
    // binding in any of these sets must be added to the counts.
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // 7 + 4 x 6. Without the flag for freeing single sets, a variant cannot be returned to the
    // pool alone, hence the full rebuild when a fifth one is needed.
    info.maxSets = 31;
    info.poolSizeCount = 4;
    info.pPoolSizes = sizes;
    CheckPassResult(vkCreateDescriptorPool(d, &info, nullptr, &descriptorPool), "diffuse GI descriptor pool");

    // A buffer the plan left out is replaced by the Placeholder buffer, so the binding stays valid
    // even if the kernel does not use it. This relies on the Placeholder buffer itself having been
    // created.
    const auto buf = [&](R id) {
        const PassBufferEntry& e = buffers[static_cast<std::size_t>(id)];
        if (e.buffer != VK_NULL_HANDLE) return Binding{e.buffer, 0, VK_WHOLE_SIZE, VK_NULL_HANDLE};
        return Binding{buffers[static_cast<std::size_t>(R::Placeholder)].buffer, 0, VK_WHOLE_SIZE, VK_NULL_HANDLE};
    };
    const VkBuffer parameters = buffers[static_cast<std::size_t>(R::Parameters)].buffer;
    const Binding hole = buf(R::Placeholder);
    // Gather and temporal parameters have one block per frame, so their offset is fixed in the
    // descriptor.
    const Binding gather{parameters, parameterLayout.gatherOffset, sizeof(GatherShaderParams), VK_NULL_HANDLE};
    // Offset 0 with the range of a single block: the dynamic offset given at bind time selects the
    // block, so one set serves all levels.
    const Binding m4{parameters, 0, sizeof(M4ShaderParams), VK_NULL_HANDLE};
    const Binding temporal{parameters, parameterLayout.temporalOffset, sizeof(TemporalShaderParams), VK_NULL_HANDLE};
    const Binding filter{parameters, 0, sizeof(FilterShaderParams), VK_NULL_HANDLE};

    SetWriter writer(d, descriptorPool);
    const auto& layouts = kernels->setLayouts;
    mainSet = writer.Allocate(layouts[0]);
    // The holes keep bindings 9 to 12 filled so that ShadingNormal lands on 13. Removing one would
    // shift the bindings after it.
    writer.Write(mainSet, kGatherTypes,
                 {gather, buf(R::Depth), buf(R::Class), buf(R::Radiance), buf(R::Normal), buf(R::RawJA),
                  buf(R::GatherAux), m4, buf(R::HierarchyCells), hole, hole, hole, hole, buf(R::ShadingNormal)});
    packSet = writer.Allocate(layouts[1]);
    writer.Write(packSet, kPackTypes,
                 {gather, buf(R::Depth), buf(R::Class), buf(R::Radiance), buf(R::Normal), buf(R::RawJA),
                  buf(R::GatherAux), buf(R::ReceiverGeometry), hole, hole, hole, hole, hole, buf(R::ShadingNormal),
                  buf(R::ReceiverShadingNormals)});
    // Both directions are written up front, so swapping the histories between frames means
    // choosing the other set, not updating one that may be in use.
    for (std::uint32_t t = 0; t < 2; ++t) {
        // Set 0 reads history A and writes B; set 1 the reverse.
        const R in = t == 0 ? R::HistoryA : R::HistoryB;
        const R out = t == 0 ? R::HistoryB : R::HistoryA;
        temporalSets[t] = writer.Allocate(layouts[2]);
        writer.Write(temporalSets[t], kTemporalTypes,
                     {temporal, buf(R::RawJA), buf(R::ReceiverGeometry), buf(R::Motion), buf(R::PreviousPosition),
                      buf(R::SurfaceId), buf(in), buf(out), buf(R::AccumulatedJA), buf(R::Variance),
                      buf(R::TemporalDiagnostics), buf(R::TemporalDiagnostics2), buf(R::ReceiverShadingNormals)});
    }
    // Without filter buffers the filter sets stay null, and AddVariant passes the same condition
    // on when it chooses its colour sources.
    if (buffers[static_cast<std::size_t>(R::FilterPing)].buffer != VK_NULL_HANDLE) {
        // Set 0 goes from the accumulated result to ping, set 1 from ping to pong, set 2 from pong
        // to ping. Run as 0, 1, 2, 1, 2 and so on, they filter any number of levels without a set
        // reading the buffer it writes, and the accumulated result is left intact.
        const R colourIn[3] = {R::AccumulatedJA, R::FilterPing, R::FilterPong};
        const R varianceIn[3] = {R::Variance, R::FilterPingVariance, R::FilterPongVariance};
        const R colourOut[3] = {R::FilterPing, R::FilterPong, R::FilterPing};
        const R varianceOut[3] = {R::FilterPingVariance, R::FilterPongVariance, R::FilterPingVariance};
        for (std::uint32_t f = 0; f < 3; ++f) {
            filterSets[f] = writer.Allocate(layouts[3]);
            writer.Write(filterSets[f], kFilterTypes,
                         {filter, buf(R::ReceiverGeometry), buf(colourIn[f]), buf(varianceIn[f]), buf(colourOut[f]),
                          buf(varianceOut[f]), buf(R::ReceiverShadingNormals)});
        }
    }
}

// Builds the sets for one group of output images and returns its index. The caller must first
// check that fewer than four variants exist, because the pool is sized for that many.
std::uint32_t DiffuseGiPass::Impl::AddVariant(const PassOutputs& outputs) {
    const VkBuffer hole = buffers[static_cast<std::size_t>(R::Placeholder)].buffer;
    const auto buf = [&](R id) {
        const PassBufferEntry& e = buffers[static_cast<std::size_t>(id)];
        return Binding{e.buffer != VK_NULL_HANDLE ? e.buffer : hole, 0, VK_WHOLE_SIZE, VK_NULL_HANDLE};
    };
    const auto image = [](VkImageView view) { return Binding{VK_NULL_HANDLE, 0, 0, view}; };
    const VkBuffer parameters = buffers[static_cast<std::size_t>(R::Parameters)].buffer;
    const Binding output{parameters, 0, sizeof(OutputShaderParams), VK_NULL_HANDLE};
    const Binding upsample{parameters, 0, sizeof(UpsampleShaderParams), VK_NULL_HANDLE};
    const bool filterBuffers = buffers[static_cast<std::size_t>(R::FilterPing)].buffer != VK_NULL_HANDLE;
    const VkImageView accessibility =
        outputs.accessibilityImage != VK_NULL_HANDLE ? outputs.accessibilityView : placeholderView;

    OutputVariant variant;
    variant.outputs = outputs;
    SetWriter writer(device.device, descriptorPool);
    const auto& layouts = kernels->setLayouts;
    // One set for each buffer the final colour can come from, so the source can change from frame
    // to frame without a descriptor update.
    for (std::uint32_t k = 0; k < 3; ++k) {
        const R colour = PassVariantColour(k, filterBuffers);
        variant.outputSets[k] = writer.Allocate(layouts[4]);
        writer.Write(variant.outputSets[k], kOutputTypes,
                     {output, buf(colour), buf(R::ReceiverGeometry), image(outputs.illuminationView),
                      image(accessibility)});
        // The upsample sets exist only with a work scale, which is why Configure rebuilds when the
        // scale changes.
        if (extent.workScale < 2) continue;
        variant.upsampleSets[k] = writer.Allocate(layouts[5]);
        writer.Write(variant.upsampleSets[k], kUpsampleTypes,
                     {upsample, buf(colour), buf(R::ReceiverGeometry), buf(R::OutputGuide),
                      buf(R::ReceiverShadingNormals), buf(R::OutputShadingGuide), image(outputs.illuminationView),
                      image(accessibility)});
    }
    // Added after the last allocation, so a throw leaves no partly filled variant in the list.
    outputVariants.push_back(variant);
    stats.outputVariants = static_cast<std::uint32_t>(outputVariants.size());
    return static_cast<std::uint32_t>(outputVariants.size() - 1);
}

// Returns the pass to its unconfigured state and accepts any mix of built and missing resources.
// Sets go before the buffers they name, and the view before its image and memory. Kernels and the
// history state are not touched, so the caller has to invalidate the history. Nothing here waits
// for the device.
void DiffuseGiPass::Impl::ReleaseAll() {
    const VkDevice d = device.device;
    if (descriptorPool != VK_NULL_HANDLE) vkDestroyDescriptorPool(d, descriptorPool, nullptr);
    descriptorPool = VK_NULL_HANDLE;
    mainSet = packSet = VK_NULL_HANDLE;
    temporalSets = {};
    filterSets = {};
    outputVariants.clear();
    currentVariant = 0;
    for (std::uint32_t i = 0; i < kPassBufferCount; ++i) DestroyBuffer(i);
    if (placeholderView != VK_NULL_HANDLE) vkDestroyImageView(d, placeholderView, nullptr);
    if (placeholderImage != VK_NULL_HANDLE) vkDestroyImage(d, placeholderImage, nullptr);
    if (placeholderMemory != VK_NULL_HANDLE) vkFreeMemory(d, placeholderMemory, nullptr);
    placeholderView = VK_NULL_HANDLE;
    placeholderImage = VK_NULL_HANDLE;
    placeholderMemory = VK_NULL_HANDLE;
    placeholderReady = false;
    configured = false;
    hasFrame = false;
    stats.outputVariants = 0;
    stats.bufferBytes = 0;
    stats.allocatedBytes = 0;
}

}  // namespace Fast::Renderer::DiffuseGi
