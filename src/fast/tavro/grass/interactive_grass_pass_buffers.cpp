// The grass pass's streaming buffers, per-use descriptor sets and the lookup of static anchors.

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "fast/tavro/grass/interactive_grass_pass_impl.h"

namespace Fast::Tavro {

// Takes slots in any state of construction, which is why each handle is tested on its own. The
// reset at the end makes a second call do nothing. There is no wait here, so the GPU must have
// finished with the buffer first.
void InteractiveGrassPass::Impl::ReleaseBuffer(BufferSlot& slot) {
    if (device != VK_NULL_HANDLE) {
        if (slot.mapped != nullptr) vkUnmapMemory(device, slot.memory);
        if (slot.buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, slot.buffer, nullptr);
        if (slot.memory != VK_NULL_HANDLE) vkFreeMemory(device, slot.memory, nullptr);
    }
    slot = {};
}

// Makes the slot hold at least `bytes`, keeping a buffer that is already large enough. Usage is
// not compared on reuse, so a slot must be asked for with the same usage each time. When it grows,
// the old contents and mapped pointer are gone and nothing is copied over.
void InteractiveGrassPass::Impl::EnsureBuffer(BufferSlot& slot, std::uint64_t bytes, VkBufferUsageFlags usage,
                                              std::uint64_t minimumBytes) {
    // An empty slot is made even for 0 bytes: callers bind it.
    if (slot.buffer != VK_NULL_HANDLE && slot.capacity >= bytes) return;
    ReleaseBuffer(slot);
    const std::uint64_t wanted = std::max(bytes, minimumBytes);
    // Rounding up to a power of two keeps slowly growing requests from reallocating every time:
    // 5000 bytes with a minimum of 4096 gives 8192. Zero becomes 1, as Vulkan does not allow an
    // empty buffer.
    const std::uint64_t capacity = wanted < 2 ? 1 : std::bit_ceil(wanted);

    // Releases whatever was made so far before throwing, so a failed slot is empty and the next
    // call starts afresh.
    auto fail = [&](const char* message) {
        ReleaseBuffer(slot);
        throw std::runtime_error(message);
    };
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = capacity;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device, &info, nullptr, &slot.buffer) != VK_SUCCESS) {
        slot.buffer = VK_NULL_HANDLE;
        fail("cannot create interactive grass streaming buffer");
    }
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, slot.buffer, &requirements);
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memory);
    constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // The type count doubles as the mark for "none found", since valid indices lie below it.
    std::uint32_t type = memory.memoryTypeCount;
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        // Bit i of `memoryTypeBits` tells whether the buffer may live in type i. Both host flags
        // are required: visible for mapping, coherent so that writes need no explicit flush.
        if ((requirements.memoryTypeBits & (1u << i)) != 0 && (memory.memoryTypes[i].propertyFlags & kHost) == kHost) {
            type = i;
            break;
        }
    }
    if (type == memory.memoryTypeCount) fail("interactive grass has no compatible memory type");
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The required size may be larger than the buffer's own, so it is used here instead of
    // `capacity`.
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = type;
    if (vkAllocateMemory(device, &allocate, nullptr, &slot.memory) != VK_SUCCESS) {
        slot.memory = VK_NULL_HANDLE;
        fail("cannot map interactive grass streaming buffer");
    }
    if (vkBindBufferMemory(device, slot.buffer, slot.memory, 0) != VK_SUCCESS ||
        vkMapMemory(device, slot.memory, 0, capacity, 0, &slot.mapped) != VK_SUCCESS) {
        slot.mapped = nullptr;
        fail("cannot map interactive grass streaming buffer");
    }
    // Set only after binding and mapping succeeded. The memory then stays mapped until the slot is
    // released.
    slot.capacity = capacity;
}

// Tells which use index the next `AcquireDescriptorSet` with the same arguments takes, without
// taking it. After two acquisitions in a frame it gives 2; for a new frame id it gives 0.
std::uint64_t InteractiveGrassPass::Impl::NextUse(std::uint64_t parity, std::uint64_t frameId) const {
    const DescriptorFrame& frame = descriptorFrames[parity & 1];
    return frame.frameId != frameId ? 0 : frame.count;
}

InteractiveGrassPass::Impl::BufferSlot& InteractiveGrassPass::Impl::StreamBuffer(StreamKind kind,
                                                                                 std::uint64_t parity,
                                                                                 std::uint64_t use) {
    std::vector<BufferSlot>& uses = streams[kind][parity & 1];
    // Grows on demand with empty slots, which have no buffer until `EnsureBuffer`. Growth can move
    // the slots, so a reference from an earlier call for this kind and parity may no longer hold.
    if (uses.size() <= use) uses.resize(use + 1);
    return uses[use];
}

// The first use in a frame gets the base set, and later ones get extra sets that are created once
// and kept for following frames. On the third call the count goes from 2 to 3, `c` is 2, and
// `invocations[1]` is returned.
VkDescriptorSet InteractiveGrassPass::Impl::AcquireDescriptorSet(std::uint64_t parity, std::uint64_t frameId) {
    const std::uint64_t p = parity & 1;
    DescriptorFrame& frame = descriptorFrames[p];
    // A new frame id starts the count again, so sets of the earlier frame with this parity are
    // handed out anew. The GPU must be done with them before they are rewritten.
    if (frame.frameId != frameId) {
        frame.frameId = frameId;
        frame.count = 1;
        return baseSets[p];
    }
    const std::uint64_t c = frame.count++;
    if (c == 0) return baseSets[p];
    if (frame.invocations.size() == c - 1) frame.invocations.emplace_back();
    DescriptorInvocation& entry = frame.invocations[c - 1];
    if (entry.set != VK_NULL_HANDLE) return entry.set;

    // Each extra set has a pool of its own, sized for a single set; the sizes have to cover every
    // binding in `setLayout`.
    const std::array<VkDescriptorPoolSize, 2> sizes = {{{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8},
                                                        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}}};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    poolInfo.pPoolSizes = sizes.data();
    if (vkCreateDescriptorPool(device, &poolInfo, nullptr, &entry.pool) != VK_SUCCESS) {
        entry.pool = VK_NULL_HANDLE;
        throw std::runtime_error("cannot create Grass invocation descriptor pool");
    }
    VkDescriptorSetAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = entry.pool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &setLayout;
    if (vkAllocateDescriptorSets(device, &allocate, &entry.set) != VK_SUCCESS) {
        vkDestroyDescriptorPool(device, entry.pool, nullptr);
        // Clearing the entry drops the destroyed pool's handle, so a later use of this index
        // builds pool and set again.
        entry = {};
        throw std::runtime_error("cannot allocate Grass invocation descriptors");
    }
    return entry.set;
}

// Finds the last offset not above `rootId`. With offsets {0, 100, 250}, root 120 gives `k` = 1 and
// anchor 20 of that list, while root 100 gives anchor 0 of it. Offsets must ascend and the first
// must not exceed `rootId`, or the subtraction of 1 wraps. The upper end is not checked either.
const GrassWorldAnchor* InteractiveGrassPass::Impl::StaticAnchor(std::uint32_t rootId) const {
    const std::vector<std::uint32_t>& offsets = staticSet.rootOffsets;
    const std::size_t k =
        static_cast<std::size_t>(std::upper_bound(offsets.begin(), offsets.end(), rootId) - offsets.begin()) - 1;
    return &staticSet.anchors[k][rootId - offsets[k]];
}

}  // namespace Fast::Tavro
