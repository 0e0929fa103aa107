/*
 * Binds and issues whole PICA draws through NRI. BindOwnedDraw picks the frame slot, resets its
 * per-frame state when the serial changes, chooses between upload arena and wrapped buffers,
 * builds views and samplers, fills one descriptor set and records state and draw.
 * DrawBoundGeometry then repeats a draw with another pipeline on the state left bound. Views and
 * descriptor sets belong to a frame slot and are reused when it starts a new frame, so the GPU
 * must be done with the slot's previous frame by then; samplers are shared by all slots and
 * evicted by age.
 */
#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

#include "fast/backends/vulkan_pica/nri_pica_owned_draw.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge_core.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge_state.h"
#include "fast/frame_last_use.h"
#include "fast/tavro/shaders/variants/pica_nri_descriptor_contract.h"

namespace Fast::Renderer3ds {
namespace {

// Set-0 ranges (= bindings) of the seven uniform blocks, the eleven textures and their samplers.
constexpr std::array<std::uint32_t, kNriPicaOwnedDrawUniformRanges> kUniformRanges{0, 4, 6, 12, 15, 16, 17};
// The surface lighting and material blocks (bindings 16 and 17) are read as storage blocks; the others are
// constant buffers.
constexpr std::size_t kSurfaceLightingRange = 5;
// Both constants index kUniformRanges and are not binding numbers: entries 5 and 6 there are
// bindings 16 and 17.
constexpr std::size_t kPbrMaterialRange = 6;

bool StorageRange(std::size_t range) { return range == kSurfaceLightingRange || range == kPbrMaterialRange; }
// Entry i belongs to texture slot i, and the sampler table runs parallel to it: slot 3 has its
// texture at binding 10 and its sampler at 11. With the uniform, storage and structured ranges the
// tables name each binding from 0 to 30 exactly once; a change to one must keep that.
constexpr std::array<std::uint32_t, kNriPicaOwnedDrawTextures> kTextureRanges{1, 2, 3, 10, 13, 18, 19, 20, 24, 27, 29};
constexpr std::array<std::uint32_t, kNriPicaOwnedDrawTextures> kSamplerRanges{7, 8, 9, 11, 14, 21, 22, 23, 25, 28, 30};
constexpr std::uint32_t kStorageRange = 5;
constexpr std::uint32_t kStructuredRange = 26;
constexpr std::uint64_t kStructuredStride = 16;

// offset + size within total, without overflow.
bool Within(std::uint64_t offset, std::uint64_t size, std::uint64_t total) {
    // Subtracts instead of adding, so a huge offset cannot wrap around. With total 256 and offset
    // 250, size 6 fits and size 10 does not.
    return offset <= total && size <= total - offset;
}

// Modes other than mirrored repeat and clamp to edge, border clamping included, become plain
// repeat.
nri::AddressMode ToNriAddress(std::uint32_t mode) {
    switch (mode) {
        case VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT:
            return nri::AddressMode::MIRRORED_REPEAT;
        case VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE:
            return nri::AddressMode::CLAMP_TO_EDGE;
        default:
            return nri::AddressMode::REPEAT;
    }
}

nri::SamplerDesc ToNriSampler(const NriPicaSamplerKey& key) {
    nri::SamplerDesc desc;
    desc.minification = key.min_filter == VK_FILTER_LINEAR ? nri::Filter::LINEAR : nri::Filter::NEAREST;
    desc.magnification = key.mag_filter == VK_FILTER_LINEAR ? nri::Filter::LINEAR : nri::Filter::NEAREST;
    desc.mip = key.mipmap_mode == VK_SAMPLER_MIPMAP_MODE_LINEAR ? nri::Filter::LINEAR : nri::Filter::NEAREST;
    desc.anisotropy = 1;
    desc.mipBias = key.mip_lod_bias;
    desc.mipMin = key.min_lod;
    desc.mipMax = key.max_lod;
    desc.addressU = ToNriAddress(key.address_u);
    desc.addressV = ToNriAddress(key.address_v);
    // The key has no W mode, as the textures are wrapped as 2D images, so a fixed value keeps
    // equal keys equal.
    desc.addressW = nri::AddressMode::REPEAT;
    desc.compareFunc = nri::CompareFunc::NONE;
    desc.integerBorder = key.integer_border != 0;
    return desc;
}

// Clamps instead of cutting off the high bits: 40000 becomes 32767, where a plain cast would give
// -25536.
std::int16_t Saturate16(std::int32_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(value, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
}

// Draws one instance. The first index stays 0 because the index buffer is already bound at
// index_offset; vertex_offset counts for indexed draws only.
void RecordDraw(const nri::CoreInterface& core, nri::CommandBuffer& commands, const NriPicaOwnedDrawDesc& desc) {
    if (desc.indexed == 1) {
        core.CmdDrawIndexed(commands, {desc.count, 1, 0, desc.vertex_offset, 0});
    } else {
        core.CmdDraw(commands, {desc.count, 1, 0, 0});
    }
}

}  // namespace

bool NriPicaSamplerKeyLess::operator()(const NriPicaSamplerKey& left, const NriPicaSamplerKey& right) const {
    // Fields compare in declaration order, filters and address modes before the floats, so the
    // byte comparison below is reached only when those agree.
    const std::partial_ordering order = left <=> right;
    if (order != std::partial_ordering::unordered) return order == std::partial_ordering::less;
    // A NaN somewhere: order the float fields by their bits so that the map stays consistent.
    const float lf[3] = {left.mip_lod_bias, left.min_lod, left.max_lod};
    const float rf[3] = {right.mip_lod_bias, right.min_lod, right.max_lod};
    return std::memcmp(lf, rf, sizeof(lf)) < 0;
}

// Adds one block of descriptor sets to a slot, all allocated at once, so that a draw later just
// takes the next one. On failure the slot is unchanged.
bool NriPicaPipelineBridge::Impl::AddDescriptorPool(FrameDescriptors& slot, const nri::CoreInterface& core,
                                                    nri::Device& device) {
    const std::uint32_t sets = descriptor_sets_per_pool;
    DescriptorPoolBlock block;
    block.sets.assign(sets, nullptr);
    nri::DescriptorPoolDesc desc{};
    desc.descriptorSetMaxNum = sets;
    // The limits cover the whole pool: descriptors of each kind in one set, times the number of
    // sets. Smaller limits could make the allocation below fail.
    desc.samplerMaxNum = CountPicaNriDescriptors(PicaNriDescriptorKind::Sampler) * sets;
    desc.constantBufferMaxNum = CountPicaNriDescriptors(PicaNriDescriptorKind::UniformBuffer) * sets;
    desc.textureMaxNum = CountPicaNriDescriptors(PicaNriDescriptorKind::Texture) * sets;
    desc.storageTextureMaxNum = CountPicaNriDescriptors(PicaNriDescriptorKind::StorageTexture) * sets;
    desc.structuredBufferMaxNum = CountPicaNriDescriptors(PicaNriDescriptorKind::StructuredBuffer) * sets;
    if (core.CreateDescriptorPool(&device, desc, block.pool) != nri::Result::SUCCESS || block.pool == nullptr) {
        return false;
    }
    if (core.AllocateDescriptorSets(*block.pool, *layout, 0, block.sets.data(), sets, 0) != nri::Result::SUCCESS) {
        // The block is not in the slot yet, so the pool has to be destroyed here or it would leak.
        core.DestroyDescriptorPool(block.pool);
        return false;
    }
    slot.pool_blocks.push_back(std::move(block));
    return true;
}

std::uint64_t NriPicaPipelineBridge::SamplerCount() const { return impl_->samplers.size(); }

void NriPicaPipelineBridge::Impl::EvictUnusedSamplers(std::uint64_t serial, const nri::CoreInterface& core) {
    // Serials count frames: each slot waited its fence before its newest frame, so a sampler unused for more
    // frames than there are slots is in no frame the GPU may still run.
    const std::uint64_t window = std::max<std::uint64_t>(sampler_eviction_frames, frames.size());
    const std::uint64_t evicted = EvictUnusedForMoreThan(
        samplers, serial, window, [](const auto& entry) { return entry.second.last_use_serial; },
        [&](const auto& entry) {
            // The memos point into the map, so those naming this entry are emptied first;
            // otherwise the next draw with that key would bind a destroyed sampler.
            for (SamplerMemo& memo : sampler_memo) {
                if (memo.entry == &entry.second) memo = {};
            }
            core.DestroyDescriptor(entry.second.sampler);
        });
    if (evicted == 0) return;
    std::lock_guard lock(statistics_mutex);
    statistics.sampler_evictions += evicted;
}

// Prepares and records one complete draw. False means that no draw call was issued. The pipeline
// must be among the owned ones, and each texture slot as well as the storage image needs a real
// image, even if the shader ignores it.
bool NriPicaPipelineBridge::BindOwnedDraw(const NriPicaOwnedDrawDesc& desc) {
    Impl& s = *impl_;
    // Reset first, so that a draw refused early does not report the upload of the previous one.
    s.last_draw_uploads_owned = false;
    s.last_draw_uploaded_bytes = 0;

    const auto owned = s.owned.find(desc.pipeline);
    if (!s.Ready() || !s.owned_draws || desc.pipeline == NriPicaPipelineId::None || owned == s.owned.end() ||
        desc.uniform_buffer == VK_NULL_HANDLE || desc.uniform_size == 0 || desc.vertex_buffer == VK_NULL_HANDLE ||
        desc.vertex_size == 0 || desc.streams.empty() || desc.count == 0 || desc.storage_image == VK_NULL_HANDLE ||
        desc.storage_format == 0 || desc.storage_width == 0 || desc.storage_height == 0) {
        return false;
    }
    NriPicaInterop& interop = *s.interop;
    nri::CommandBuffer* commands = interop.CommandBuffer(desc.frame_index);
    const nri::CoreInterface* core = interop.Core();
    nri::Device* device = interop.Device();
    if (commands == nullptr || core == nullptr || device == nullptr) return false;

    Impl::FrameDescriptors& slot = s.frames[desc.frame_index % s.frames.size()];
    // The first pool block must already be there; only further blocks are added below.
    if (slot.pool_blocks.empty()) return false;
    // The first draw of a new frame in this slot. The old views can go and the sets can be
    // rewritten only because the GPU has finished the slot's previous frame.
    if (desc.frame_serial != slot.frame_serial) {
        for (nri::Descriptor* view : slot.frame_views) core->DestroyDescriptor(view);
        slot.frame_views.clear();
        // The cached view was one of the frame views just destroyed, so it must be forgotten with
        // them.
        slot.cached_structured_view = nullptr;
        slot.cached_structured_buffer = VK_NULL_HANDLE;
        slot.frame_serial = desc.frame_serial;
        slot.sets_used = 0;
        s.EvictUnusedSamplers(desc.frame_serial, *core);
    }
    const std::uint64_t sets_per_pool = s.descriptor_sets_per_pool;
    // With 512 sets per pool, draws 0 to 511 use block 0, and the next one finds index 1 equal to
    // the block count and adds a block. Blocks stay with the slot, so later frames of the same
    // size allocate nothing.
    const std::uint64_t block_index = slot.sets_used / sets_per_pool;
    if (block_index == slot.pool_blocks.size() && !s.AddDescriptorPool(slot, *core, *device)) return false;

    nri::Buffer* uniform_buffer = nullptr;
    nri::Buffer* vertex_buffer = nullptr;
    if (s.nri_uploads) {
        if (slot.upload_arena == nullptr) slot.upload_arena = std::make_unique<NriPicaUploadArena>();
        NriPicaUploadArena& arena = *slot.upload_arena;
        // New buffer sizes are accepted only while the frame has used no descriptor set, since
        // earlier draws may refer to the arena's present buffers. If this test or Configure fails,
        // the draw falls back to the wrapped buffers; a failed Copy refuses it.
        if (desc.persistent_geometry == 0 && desc.uniform_data != nullptr && desc.vertex_data != nullptr &&
            (arena.Matches(desc.uniform_size, desc.vertex_size) || slot.sets_used == 0) &&
            arena.Configure(*core, *device, desc.uniform_size, desc.vertex_size)) {
            std::vector<PicaNriUploadRange> vertex_ranges;
            for (const NriPicaOwnedDrawStream& stream : desc.streams) vertex_ranges.push_back({stream.offset, stream.size});
            // Indices take two bytes each, so 300 of them need 600 bytes; the 64-bit factor keeps
            // large counts from wrapping.
            if (desc.indexed == 1) vertex_ranges.push_back({desc.index_offset, 2ull * desc.count});
            std::uint64_t copied = 0;
            if (!arena.Copy({desc.uniform_data, desc.uniform_size}, desc.uniform_ranges,
                            {desc.vertex_data, desc.vertex_size}, vertex_ranges, copied)) {
                return false;
            }
            uniform_buffer = arena.UniformBuffer();
            vertex_buffer = arena.VertexBuffer();
            s.last_draw_uploads_owned = true;
            s.last_draw_uploaded_bytes = copied;
        }
    }
    // Still null when the arena was not used. Offsets are applied unchanged to whichever buffer is
    // chosen, so arena data has to sit at the same offsets as in the caller's buffers.
    if (uniform_buffer == nullptr) {
        if (!interop.WrapBuffer(desc.uniform_buffer, desc.uniform_size, desc.uniform_data) ||
            !interop.WrapBuffer(desc.vertex_buffer, desc.vertex_size, desc.vertex_data)) {
            return false;
        }
        uniform_buffer = interop.Buffer(desc.uniform_buffer);
        vertex_buffer = interop.Buffer(desc.vertex_buffer);
        if (uniform_buffer == nullptr || vertex_buffer == nullptr) return false;
    }

    auto make_view = [&](const nri::BufferViewDesc& view_desc) -> nri::Descriptor* {
        nri::Descriptor* view = nullptr;
        if (core->CreateBufferView(view_desc, view) != nri::Result::SUCCESS || view == nullptr) return nullptr;
        // The slot owns the view from here on, so an early return leaks nothing; it is destroyed
        // when the slot starts its next frame.
        slot.frame_views.push_back(view);
        return view;
    };

    std::array<nri::Descriptor*, kNriPicaOwnedDrawUniformRanges> constant_views{};
    for (std::size_t i = 0; i < desc.uniform_ranges.size(); ++i) {
        const PicaNriUploadRange& range = desc.uniform_ranges[i];
        if (range.size == 0 || !Within(range.offset, range.size, desc.uniform_size)) return false;
        const bool structured = StorageRange(i);
        // Blocks with the same range share a view, but only if both are read the same way: a
        // constant view cannot serve a storage block, so equal ranges at bindings 15 and 16 still
        // get two views.
        for (std::size_t earlier = 0; earlier < i; ++earlier) {
            if (desc.uniform_ranges[earlier] == range && StorageRange(earlier) == structured) {
                constant_views[i] = constant_views[earlier];
            }
        }
        if (constant_views[i] != nullptr) continue;
        constant_views[i] =
            structured ? make_view({uniform_buffer, nri::BufferViewType::SHADER_RESOURCE, nri::Format::UNKNOWN,
                                    range.offset, range.size, kStructuredStride})
                       : make_view({uniform_buffer, nri::BufferViewType::CONSTANT, nri::Format::UNKNOWN, range.offset,
                                    range.size, 0});
        if (constant_views[i] == nullptr) return false;
    }

    nri::Descriptor* structured_view = nullptr;
    // Reads from the caller's buffer even when the arena is in use, because the arena was given
    // the uniform ranges only and not this one.
    if (desc.structured_range.size != 0) {
        if (!interop.WrapBuffer(desc.uniform_buffer, desc.uniform_size, desc.uniform_data)) return false;
        const nri::Buffer* wrapped = interop.Buffer(desc.uniform_buffer);
        if (wrapped == nullptr || !Within(desc.structured_range.offset, desc.structured_range.size, desc.uniform_size)) {
            return false;
        }
        structured_view = make_view({wrapped, nri::BufferViewType::SHADER_RESOURCE, nri::Format::UNKNOWN,
                                     desc.structured_range.offset, desc.structured_range.size, kStructuredStride});
    } else if (slot.cached_structured_view != nullptr && slot.cached_structured_buffer == desc.uniform_buffer) {
        structured_view = slot.cached_structured_view;
    } else {
        // Without structured data the binding still needs a valid descriptor, so it gets a view of
        // the buffer's first 16 bytes. The view is kept for the slot's later draws of this frame
        // that use the same buffer.
        if (desc.uniform_size < kStructuredStride ||
            !interop.WrapBuffer(desc.uniform_buffer, desc.uniform_size, desc.uniform_data)) {
            return false;
        }
        const nri::Buffer* wrapped = interop.Buffer(desc.uniform_buffer);
        if (wrapped == nullptr) return false;
        structured_view = make_view({wrapped, nri::BufferViewType::SHADER_RESOURCE, nri::Format::UNKNOWN, 0,
                                     kStructuredStride, kStructuredStride});
        slot.cached_structured_view = structured_view;
        slot.cached_structured_buffer = desc.uniform_buffer;
    }
    if (structured_view == nullptr) return false;

    std::array<nri::Descriptor*, kNriPicaOwnedDrawTextures> texture_views{};
    std::array<nri::Descriptor*, kNriPicaOwnedDrawTextures> samplers{};
    for (std::size_t i = 0; i < desc.textures.size(); ++i) {
        const NriPicaOwnedDrawTexture& texture = desc.textures[i];
        if (texture.image == VK_NULL_HANDLE || texture.format == 0 || texture.width == 0 || texture.height == 0 ||
            texture.mip_levels == 0 ||
            !interop.WrapTexture(texture.image, static_cast<VkFormat>(texture.format), VK_IMAGE_TYPE_2D, texture.usage,
                                 texture.width, texture.height, texture.mip_levels)) {
            return false;
        }
        texture_views[i] = interop.TextureView(texture.image, false);
        if (texture_views[i] == nullptr) return false;

        Impl::SamplerMemo& memo = s.sampler_memo[i];
        // The memo saves the map lookup when a slot keeps its sampler state. A key with a NaN
        // never equals itself, so it misses here each time and is found in the map by its bytes.
        if (memo.entry == nullptr || !(memo.key == texture.sampler)) {
            auto [entry, inserted] = s.samplers.try_emplace(texture.sampler);
            if (inserted) {
                if (core->CreateSampler(device, ToNriSampler(texture.sampler), entry->second.sampler) !=
                        nri::Result::SUCCESS ||
                    entry->second.sampler == nullptr) {
                    // The entry was inserted before the sampler existed; left in place, it would
                    // hand a null sampler to the next draw with this key.
                    s.samplers.erase(entry);
                    return false;
                }
            }
            memo = {texture.sampler, &entry->second};
        }
        // Updated on memo hits too, otherwise a sampler in constant use would look old and be
        // evicted.
        memo.entry->last_use_serial = desc.frame_serial;
        samplers[i] = memo.entry->sampler;
    }

    if (!interop.WrapTexture(desc.storage_image, static_cast<VkFormat>(desc.storage_format), VK_IMAGE_TYPE_2D,
                             VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT, desc.storage_width,
                             desc.storage_height, 1)) {
        return false;
    }
    nri::Descriptor* storage_view = interop.TextureView(desc.storage_image, true);
    if (storage_view == nullptr) return false;

    Impl::DescriptorPoolBlock& block = slot.pool_blocks[slot.sets_used / sets_per_pool];
    nri::DescriptorSet* set = block.sets[slot.sets_used % sets_per_pool];
    // Taken only now, so a draw refused during preparation uses up no set. Once taken, the set is
    // not written again in this frame, as recorded commands may still refer to it.
    ++slot.sets_used;

    // Indexed by binding number. Each update below points at its own element and covers one
    // descriptor, so the array must stay alive until the update call returns.
    std::array<const nri::Descriptor*, kPicaNriDescriptorBindingCount> bound{};
    for (std::size_t i = 0; i < kUniformRanges.size(); ++i) bound[kUniformRanges[i]] = constant_views[i];
    for (std::size_t i = 0; i < kTextureRanges.size(); ++i) {
        bound[kTextureRanges[i]] = texture_views[i];
        bound[kSamplerRanges[i]] = samplers[i];
    }
    bound[kStorageRange] = storage_view;
    bound[kStructuredRange] = structured_view;
    std::array<nri::DescriptorRangeUpdateDesc, kPicaNriDescriptorBindingCount> updates{};
    for (std::size_t range = 0; range < updates.size(); ++range) updates[range] = {&bound[range], 1, 0};
    core->UpdateDescriptorRanges(*set, 0, static_cast<std::uint32_t>(updates.size()), updates.data());

    core->CmdSetDescriptorPool(*commands, *block.pool);
    // The layout comes before the descriptor set and root constants, which name no layout
    // themselves and apply to the one bound last.
    core->CmdSetPipelineLayout(*commands, nri::BindPoint::GRAPHICS, *s.layout);
    core->CmdSetPipeline(*commands, *owned->second);
    core->CmdSetDescriptorSet(*commands, 0, *set, nri::BindPoint::GRAPHICS);
    core->CmdSetRootConstants(*commands, 0, desc.root_constants.data(),
                              static_cast<std::uint32_t>(desc.root_constants.size()));

    // Each stream is set separately at its own binding number, so the numbers may have gaps and
    // come in any order.
    for (const NriPicaOwnedDrawStream& stream : desc.streams) {
        if (stream.size == 0 || stream.stride == 0 || !Within(stream.offset, stream.size, desc.vertex_size)) {
            return false;
        }
        const nri::VertexBufferDesc vertex{vertex_buffer, stream.offset, stream.stride, stream.size};
        core->CmdSetVertexBuffers(*commands, stream.binding, &vertex, 1);
    }

    const nri::Viewport viewport{desc.viewport[0], desc.viewport[1], desc.viewport[2], desc.viewport[3],
                                 desc.viewport[4], desc.viewport[5], true};
    core->CmdSetViewports(*commands, &viewport, 1);
    const nri::Rect scissor{Saturate16(desc.scissor.x), Saturate16(desc.scissor.y),
                            static_cast<nri::Dim_t>(desc.scissor.width & 0xFFFF),
                            static_cast<nri::Dim_t>(desc.scissor.height & 0xFFFF)};
    core->CmdSetScissors(*commands, &scissor, 1);
    // A pipeline with no entry counts as not using blend constants, and the command buffer keeps
    // the values it had.
    if (const auto flag = s.blend_constants.find(desc.pipeline); flag != s.blend_constants.end() && flag->second) {
        nri::Color color{};
        std::copy(desc.blend_constants.begin(), desc.blend_constants.end(), color.f);
        core->CmdSetBlendConstants(*commands, color);
    }
    if (desc.stencil_reference_enable == 1) {
        // Front and back faces get the same reference.
        core->CmdSetStencilReference(*commands, desc.stencil_reference, desc.stencil_reference);
    }
    if (desc.indexed == 1) {
        if (!Within(desc.index_offset, 2ull * desc.count, desc.vertex_size)) return false;
        core->CmdSetIndexBuffer(*commands, *vertex_buffer, desc.index_offset, nri::IndexType::UINT16);
    }
    RecordDraw(*core, *commands, desc);
    return true;
}

// Issues a draw with another pipeline on what the last BindOwnedDraw left in this command buffer.
// It sets no descriptors, buffers, viewport, blend constants or stencil reference, so it must
// follow a successful bind of the same geometry, with no other state changes between. Count,
// vertex offset and indexing are taken from desc and not checked against the bound buffers.
bool NriPicaPipelineBridge::DrawBoundGeometry(const NriPicaOwnedDrawDesc& desc) {
    Impl& s = *impl_;
    if (!s.owned_draws || s.interop == nullptr) return false;
    // Asks for pools in every slot, not just the one used, so the answer does not change from
    // frame to frame.
    for (const Impl::FrameDescriptors& slot : s.frames) {
        if (slot.pool_blocks.empty()) return false;
    }
    const auto owned = s.owned.find(desc.pipeline);
    if (owned == s.owned.end()) return false;
    const nri::CoreInterface* core = s.interop->Core();
    nri::CommandBuffer* commands = s.interop->CommandBuffer(desc.frame_index);
    if (core == nullptr || commands == nullptr) return false;
    core->CmdSetPipeline(*commands, *owned->second);
    RecordDraw(*core, *commands, desc);
    return true;
}

}  // namespace Fast::Renderer3ds
