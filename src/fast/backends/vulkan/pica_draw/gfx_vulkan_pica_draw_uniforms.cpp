/*
 * Packs the uniform blocks of a draw into a slot's arena and then points a descriptor set at them.
 * The request flags and source pointers decide the segment lengths; the lengths first size the
 * arena and then drive the copies, so both steps reject the same inputs. Blocks the draw lacks are
 * given the range of one already written, which leaves their bindings with something to read. The
 * resulting ranges and the draw's images become a plain list of writes, which the backend member
 * turns into one Vulkan update. Ranges must be written before that list is planned, since it
 * copies their offsets and lengths.
 */
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_uniforms.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_stages.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "fast/backends/vulkan/gfx_vulkan_arithmetic.h"
#include "fast/backends/vulkan/device/gfx_vulkan_adapter_facts.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

namespace {

using Segment = NativePicaDrawSegment;

// Turns a segment into its position in the length and range tables, which share the enum's order.
constexpr std::size_t Index(Segment segment) { return static_cast<std::size_t>(segment); }

// Used both for a full arena and for missing or badly sized input, so the message alone does not
// tell the two apart.
[[noreturn]] void Exhausted() { throw std::runtime_error(kNativePicaUniformArenaExhausted); }

// Places `length` bytes at the aligned used offset; the bytes are copied when `source` is given.
NativePicaArenaRange Place(NativePicaUniformArena& arena, const void* source, std::uint64_t length,
                           std::uint64_t alignment) {
    // With 100 bytes used, an alignment of 64 and a length of 200, the block starts at 128 and the
    // used offset becomes 328. The next call does its own rounding up, to 384.
    const std::uint64_t offset = AlignUp(*arena.used, alignment);
    // The offset is compared first because the subtraction is unsigned: an offset past the
    // capacity would wrap to a huge remainder and pass the length test. The throw comes before the
    // used offset moves.
    if (offset > arena.capacity || arena.capacity - offset < length) Exhausted();
    if (source != nullptr) std::memcpy(arena.mapped + offset, source, length);
    *arena.used = offset + length;
    return {offset, length};
}

}  // namespace

// Overwrites the three flags and nothing else; the matching source blocks must be set separately,
// as a raised flag without its block makes the length step throw. A word of 0x804 asks for
// receiver and surface lighting but not for PBR.
void SetNativePicaDrawUniformRequests(NativePicaDrawUniformInputs& inputs, std::uint32_t requestedFeatures) {
    inputs.receiver_requested = (requestedFeatures & kNativePicaReceiverFeature) != 0;
    inputs.surface_lighting_requested = (requestedFeatures & kNativePicaSurfaceLightingFeature) != 0;
    inputs.pbr_requested = (requestedFeatures & kNativePicaPbrFeature) != 0;
}

std::array<std::uint64_t, kNativePicaDrawSegmentCount> NativePicaDrawSegmentLengths(
    const NativePicaDrawUniformInputs& inputs) {
    std::array<std::uint64_t, kNativePicaDrawSegmentCount> lengths{};
    lengths[Index(Segment::Vertex)] = inputs.vertex_uniforms.size();
    lengths[Index(Segment::PreviousVertex)] = inputs.previous_vertex_uniforms.size();
    lengths[Index(Segment::Fragment)] = inputs.fragment_uniforms.size();
    // A length of 0 stands for a segment that is not written, so the three mandatory blocks may
    // not be empty. The fragment block is also the range that absent blocks fall back on.
    if (inputs.vertex_uniforms.empty() || inputs.previous_vertex_uniforms.empty() || inputs.fragment_uniforms.empty()) {
        Exhausted();
    }
    if (inputs.receiver_requested) {
        if (inputs.receiver == nullptr) Exhausted();
        lengths[Index(Segment::Receiver)] = PicaReceiverUploadBytes(*inputs.receiver);
    }
    // Effects and seam have no request flag of their own here; a non-null pointer is what adds
    // them.
    if (inputs.effects != nullptr) {
        // Only the two block forms exist; anything else would read past the record.
        if (inputs.effects->size == 0 || inputs.effects->size > inputs.effects->bytes.size()) Exhausted();
        lengths[Index(Segment::Effects)] = inputs.effects->size;
    }
    if (inputs.surface_lighting_requested) {
        if (inputs.surface_lighting == nullptr) Exhausted();
        lengths[Index(Segment::SurfaceLighting)] = kNativePicaSurfaceLightingBlockBytes;
    }
    if (inputs.pbr_requested) {
        // Called for its throw alone, with the result dropped. A request without a material thus
        // ends here, before any byte has reached the arena.
        static_cast<void>(inputs.pbr_material.value());
        lengths[Index(Segment::Pbr)] = kNativePicaPbrBlockBytes;
    }
    if (inputs.seam != nullptr) {
        // A seam resolution without words gives length 0 and is then handled as if there were
        // none.
        lengths[Index(Segment::Seam)] = inputs.seam->words.size() * sizeof(inputs.seam->words[0]);
    }
    return lengths;
}

// Rounding each length covers the padding between blocks: 100 and 60 bytes at alignment 64 count
// as 128 + 64 = 192, while the copies end at 188. The surface-lighting block is counted even if it
// later turns out to be shared, so the sum can exceed what is used but does not fall short.
std::uint64_t NativePicaDrawUniformTotal(const NativePicaDrawUniformInputs& inputs, std::uint64_t alignment) {
    std::uint64_t total = 0;
    for (const std::uint64_t length : NativePicaDrawSegmentLengths(inputs)) total += AlignUp(length, alignment);
    return total;
}

std::array<std::uint8_t, kNativePicaPbrBlockBytes> NativePicaPbrBlockBytes(
    const Renderer3ds::PicaPbrUniforms& material, const Renderer3ds::PicaPbrSeamResolution* seam) {
    std::array<std::uint8_t, kNativePicaPbrBlockBytes> bytes{};
    // Copies the record's leading bytes as they are, so the block size must not exceed the size of
    // the record.
    std::memcpy(bytes.data(), &material, bytes.size());
    // Without a seam resolution the four count bytes keep what the material record holds there.
    if (seam != nullptr) {
        const std::uint32_t triangles = seam->triangleCount;
        std::memcpy(bytes.data() + kNativePicaSeamTriangleCountByte, &triangles, sizeof(triangles));
    }
    return bytes;
}

NativePicaDrawUniformSegments WriteNativePicaDrawUniforms(NativePicaUniformArena& arena,
                                                          const NativePicaDrawUniformInputs& inputs,
                                                          std::uint64_t alignment) {
    // Computed before the first copy, so invalid input throws while the arena is still untouched.
    const std::array<std::uint64_t, kNativePicaDrawSegmentCount> lengths = NativePicaDrawSegmentLengths(inputs);
    NativePicaDrawUniformSegments out;
    out.buffer = arena.buffer;
    out.capacity = arena.capacity;
    out.mapped = arena.mapped;
    auto& ranges = out.segments;
    // The source must hold at least the tabulated length for its segment. The byte count leaves
    // out alignment padding.
    const auto copy = [&](Segment segment, const void* source) {
        ranges[Index(segment)] = Place(arena, source, lengths[Index(segment)], alignment);
        out.copied_bytes += lengths[Index(segment)];
    };

    // From an empty arena with alignment 256 and lengths 300, 300 and 100, these three land at 0,
    // 512 and 1024 and leave the used offset at 1124.
    copy(Segment::Vertex, inputs.vertex_uniforms.data());
    copy(Segment::PreviousVertex, inputs.previous_vertex_uniforms.data());
    copy(Segment::Fragment, inputs.fragment_uniforms.data());

    // Absent blocks read the receiver when it was written, else the fragment uniforms.
    NativePicaArenaRange alias = ranges[Index(Segment::Fragment)];
    if (inputs.receiver_requested) {
        copy(Segment::Receiver, inputs.receiver->block.data());
        out.receiver_written = true;
        // Must happen before the later blocks are handled, because they take their alias from
        // here.
        alias = ranges[Index(Segment::Receiver)];
    } else {
        ranges[Index(Segment::Receiver)] = ranges[Index(Segment::Fragment)];
    }

    if (inputs.effects != nullptr) {
        copy(Segment::Effects, inputs.effects->bytes.data());
        out.effects_written = true;
    } else {
        ranges[Index(Segment::Effects)] = alias;
    }

    if (inputs.surface_lighting_requested) {
        NativePicaSurfaceLightingMemory* memory = arena.surface_lighting;
        const void* block = inputs.surface_lighting;
        // The remembered offset means nothing in another buffer, so the buffer has to match as
        // well as the bytes. The valid flag is tested before the bytes, which may be left over
        // from a forgotten block.
        if (memory != nullptr && memory->valid && memory->buffer == arena.buffer &&
            std::memcmp(memory->bytes.data(), block, kNativePicaSurfaceLightingBlockBytes) == 0) {
            // Sharing leaves the used offset and the copied byte count as they were.
            ranges[Index(Segment::SurfaceLighting)] = {memory->offset, kNativePicaSurfaceLightingBlockBytes};
            out.surface_lighting_shared = true;
        } else {
            copy(Segment::SurfaceLighting, block);
            // Updated after the copy, so a copy that throws leaves the earlier remembered block
            // intact.
            if (memory != nullptr) {
                memory->valid = true;
                memory->offset = ranges[Index(Segment::SurfaceLighting)].offset;
                memory->buffer = arena.buffer;
                std::memcpy(memory->bytes.data(), block, kNativePicaSurfaceLightingBlockBytes);
            }
        }
        out.surface_lighting_bound = true;
    } else {
        ranges[Index(Segment::SurfaceLighting)] = alias;
    }

    if (inputs.pbr_requested) {
        const std::array<std::uint8_t, kNativePicaPbrBlockBytes> bytes =
            NativePicaPbrBlockBytes(inputs.pbr_material.value(), inputs.seam);
        copy(Segment::Pbr, bytes.data());
        out.pbr_written = true;
    } else {
        ranges[Index(Segment::Pbr)] = alias;
    }

    // The seam falls back on the fragment range even when a receiver was written, unlike the other
    // absent blocks.
    const NativePicaArenaRange fragment = ranges[Index(Segment::Fragment)];
    if (lengths[Index(Segment::Seam)] != 0) {
        copy(Segment::Seam, inputs.seam->words.data());
        out.seam_written = true;
        // Seam words are copied whether or not softening is asked for, but without it the range is
        // reported with length 0, keeping its offset.
        if (!inputs.seam_softening) ranges[Index(Segment::Seam)].length = 0;
    } else {
        ranges[Index(Segment::Seam)] = {fragment.offset, inputs.seam_softening ? kNativePicaSeamAliasBytes : 0};
    }
    return out;
}

NativePicaDrawDescriptorPlan PlanNativePicaDrawDescriptorWrites(const NativePicaDrawUniformSegments& segments,
                                                                const NativePicaDrawDescriptorInputs& images) {
    NativePicaDrawDescriptorPlan plan;
    const auto buffer = [&](std::uint32_t binding, std::uint32_t type, Segment segment) {
        // The write takes a copy of the range, so later changes to the segments do not reach the
        // plan.
        plan.writes[plan.count++] = {binding, type, segments[segment], {}};
    };
    const auto image = [&](std::uint32_t binding, std::uint32_t type, const NativePicaDescriptorImage& content) {
        plan.writes[plan.count++] = {binding, type, {}, content};
    };
    buffer(0, kNativePicaUniformBuffer, Segment::Vertex);
    for (std::uint32_t slot = 0; slot < kNativePicaTextureSlots; ++slot) {
        image(1 + slot, kNativePicaCombinedImageSampler, images.texture_slots[slot]);
    }
    buffer(4, kNativePicaUniformBuffer, Segment::Fragment);
    // A storage image is accessed without a sampler, hence the null.
    image(5, kNativePicaStorageImage, {nullptr, images.shadow_storage_view, kNativePicaGeneralLayout});
    buffer(6, kNativePicaUniformBuffer, Segment::PreviousVertex);
    image(10, kNativePicaCombinedImageSampler, images.shadow_map);
    buffer(12, kNativePicaUniformBuffer, Segment::Receiver);
    image(13, kNativePicaCombinedImageSampler, images.lookup_table);
    buffer(15, kNativePicaUniformBuffer, Segment::Effects);
    buffer(16, kNativePicaStorageBuffer, Segment::SurfaceLighting);
    buffer(17, kNativePicaStorageBuffer, Segment::Pbr);
    for (std::uint32_t map = 0; map < images.pbr_maps.size(); ++map) {
        image(18 + map, kNativePicaCombinedImageSampler, images.pbr_maps[map]);
    }
    // This flag must agree with the one given to the uniform step: without softening there, the
    // seam range has length 0, which Vulkan does not accept for a buffer descriptor.
    if (images.seam_softening) buffer(26, kNativePicaStorageBuffer, Segment::Seam);
    return plan;
}

// ---- Backend members ----

std::uint64_t VulkanPicaDrawStages::NativePicaDrawUniformAlignment(const GfxRenderingAPIVulkan& r) {
    // Both limits are powers of two, so the larger is a multiple of the smaller.
    return std::max<std::uint64_t>({r.mAdapter->mUniformBufferAlignment, r.mAdapter->mStorageBufferAlignment, 1});
}

NativePicaDrawUniformSegments VulkanPicaDrawStages::UploadNativePicaDrawUniforms(
    GfxRenderingAPIVulkan& r, const NativePicaDrawUniformInputs& inputs) {
    // One alignment covers uniform and storage buffers alike. An absent storage block can alias a
    // range written for a uniform block, so each offset has to suit both kinds.
    const std::uint64_t alignment = VulkanPicaDrawStages::NativePicaDrawUniformAlignment(r);
    // Has to come before the arena record is built, since that record takes the buffer, size and
    // mapped pointer as they stand after this call.
    r.EnsureFrameUniformCapacity(NativePicaDrawUniformTotal(inputs, alignment), alignment);
    FrameResources& frame = r.mFrame->Resources();
    // The used offset is passed by pointer, so the copies advance the frame's own cursor and the
    // next draw continues behind them. The surface-lighting memory is the one belonging to the
    // current frame slot.
    NativePicaUniformArena arena{frame.uniformBuffer.buffer, frame.uniformBuffer.size,
                                 static_cast<std::uint8_t*>(frame.uniformBuffer.mapped), &frame.uniformCursor,
                                 &r.mPicaDraw->mNativePicaSurfaceLightingMemory[r.mFrame->Slot()]};
    return WriteNativePicaDrawUniforms(arena, inputs, alignment);
}

VkDescriptorSet VulkanPicaDrawStages::WriteNativePicaDrawDescriptorSet(GfxRenderingAPIVulkan& r,
                                                                       const NativePicaDrawUniformSegments& segments,
                                                                       const NativePicaDrawDescriptorInputs& images) {
    const NativePicaDrawDescriptorPlan plan = PlanNativePicaDrawDescriptorWrites(segments, images);
    const VkDescriptorSet set = r.AllocateNativePicaDescriptorSet();
    std::array<VkWriteDescriptorSet, kNativePicaDrawDescriptorWrites> writes{};
    // These arrays live outside the loop because the writes point into them until the update call
    // has read them.
    std::array<VkDescriptorBufferInfo, kNativePicaDrawDescriptorWrites> buffers{};
    std::array<VkDescriptorImageInfo, kNativePicaDrawDescriptorWrites> imageInfos{};
    for (std::uint32_t i = 0; i < plan.count; ++i) {
        const NativePicaDescriptorWrite& planned = plan.writes[i];
        VkWriteDescriptorSet& write = writes[i];
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.dstBinding = planned.binding;
        write.descriptorCount = 1;
        write.descriptorType = static_cast<VkDescriptorType>(planned.type);
        // Vulkan reads the buffer or the image pointer according to the descriptor type, so the
        // type decides which one is filled.
        if (planned.type == kNativePicaUniformBuffer || planned.type == kNativePicaStorageBuffer) {
            buffers[i] = {segments.buffer, planned.range.offset, planned.range.length};
            write.pBufferInfo = &buffers[i];
        } else {
            imageInfos[i] = {planned.image.sampler, planned.image.view,
                             static_cast<VkImageLayout>(planned.image.layout)};
            write.pImageInfo = &imageInfos[i];
        }
    }
    // Passes the used count rather than the array size; without seam softening the last element is
    // unfilled.
    vkUpdateDescriptorSets(r.mCore->mDevice, plan.count, writes.data(), 0, nullptr);
    return set;
}

// Clears the valid flag and leaves the stored bytes, so the slot's next requested block is copied
// again even if its content is unchanged.
void VulkanPicaDrawSteps::ForgetNativePicaSurfaceLightingBlock(VulkanPicaDrawState& draw, std::uint32_t slot) {
    draw.mNativePicaSurfaceLightingMemory[slot].Forget();
}

}  // namespace Fast
