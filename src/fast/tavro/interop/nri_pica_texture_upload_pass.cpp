/*
 * Records copies of 4-byte-per-texel data into one mip level of an image, staged through host
 * upload buffers that stay mapped. Each of two frame slots has its own buffers: uploads of one
 * frame are placed one behind the other, and the first upload with a new frame identity starts the
 * slot again from offset zero. Execute plans a place, packs the rows, publishes the bytes and then
 * records a barrier, the copy and a second barrier that leaves the level readable by shaders.
 * Initialize has to succeed first, and the context must outlive the pass because its interface
 * also destroys the buffers.
 */
#include "fast/tavro/interop/nri_pica_texture_upload_pass.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <array>
#include <limits>
#include <map>
#include <utility>

#include "fast/tavro/interop/pica_nri_texture_upload_pack.h"
#include "fast/tavro/interop/pica_nri_texture_upload_plan.h"
#include "fast/nri/nri.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {
namespace {

constexpr const char* kNotInitialized = "NRI PICA texture upload is not initialized";
// Marks a slot that has not begun a frame since Initialize or Shutdown.
constexpr std::uint64_t kNoFrame = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kBytesPerTexel = 4;
// Sampled and copy destination.
constexpr std::uint32_t kUploadTextureUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;

// Only the exact value "0" turns uploads off, as for the backend's other switches.
bool UploadsDisabledByEnvironment() {
    const char* value = std::getenv("TAVRO_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS");
    return value != nullptr && std::strcmp(value, "0") == 0;
}

// Absent when rounding up would pass 2^64.
std::optional<std::uint64_t> RoundUp256(std::uint64_t bytes) {
    if (bytes > std::numeric_limits<std::uint64_t>::max() - 255) return std::nullopt;
    return (bytes + 255) & ~std::uint64_t{255};
}

}  // namespace

struct NriPicaTextureUploadPass::Impl {
    // Nested: a member of a file-local type would give Impl parts of internal linkage.
    struct UploadBuffer {
        nri::Buffer* buffer = nullptr;
        // Valid from creation until DestroyBuffer, so uploads write through it directly.
        std::uint8_t* mapped = nullptr;
        std::uint64_t size = 0;
        // End of the space taken in the current frame; the next upload is planned from here, so
        // uploads of one frame do not overlap.
        std::uint64_t used = 0;
    };
    // The first buffer is the arena made by Initialize; later ones were added when an upload did
    // not fit.
    struct FrameSlot {
        std::uint64_t frameIdentity = kNoFrame;
        std::vector<UploadBuffer> buffers;
    };

    NriInteropContext* context = nullptr;
    std::uint64_t arenaSize = 0;
    std::uint32_t rowPitchAlignment = 1;
    std::uint32_t offsetAlignment = 1;
    const nri::CoreInterface* core = nullptr;
    nri::Device* device = nullptr;
    // Last state this pass left each image and mip level in. The key orders by image first, so the
    // levels of one image are neighbours and can be erased as a range.
    std::map<std::pair<VkImage, std::uint32_t>, ResourceState> states;
    std::array<FrameSlot, 2> slots;
    std::uint64_t lastUploadedBytes = 0;
    // Empty means ready: Available tests this text as well as the pointers.
    std::string reason = kNotInitialized;

    // The size is rounded up to a multiple of 256, so 1000 bytes become 1024. The slot changes
    // only when both creation and mapping succeed.
    bool AddBuffer(FrameSlot& slot, std::uint64_t bytes) {
        const std::optional<std::uint64_t> size = RoundUp256(bytes);
        if (!size || core == nullptr || device == nullptr) return false;
        nri::Buffer* buffer = nullptr;
        nri::BufferDesc desc;
        desc.size = *size;
        if (core->CreateCommittedBuffer(device, nri::MemoryLocation::HOST_UPLOAD, 0.0f, desc, buffer) !=
            nri::Result::SUCCESS) {
            return false;
        }
        auto* mapped = static_cast<std::uint8_t*>(core->MapBuffer(*buffer, 0, *size));
        if (mapped == nullptr) {
            core->DestroyBuffer(buffer);
            return false;
        }
        slot.buffers.push_back({buffer, mapped, *size, 0});
        return true;
    }

    // Resets the entry afterwards, so destroying it twice does nothing.
    void DestroyBuffer(UploadBuffer& upload) {
        if (upload.buffer == nullptr) return;
        core->UnmapBuffer(*upload.buffer);
        core->DestroyBuffer(upload.buffer);
        upload = {};
    }

    // Reuses the slot's buffers from the start; of the ones made under pressure only the largest stays.
    void BeginFrame(FrameSlot& slot, std::uint64_t frameIdentity) {
        // With sizes 64, 128, 512 and 256 the 512 is swapped into index 1 and the last two are
        // destroyed, leaving 64 and 512. The arena at index 0 is outside the search and always
        // stays. Nothing here waits for the device, so a new frame identity may reach a slot only
        // when the slot's earlier commands have completed.
        if (slot.buffers.size() > 2) {
            const auto largest = std::max_element(slot.buffers.begin() + 1, slot.buffers.end(),
                                                  [](const UploadBuffer& a, const UploadBuffer& b) {
                                                      return a.size < b.size;
                                                  });
            std::swap(slot.buffers[1], *largest);
            for (std::size_t i = 2; i < slot.buffers.size(); ++i) DestroyBuffer(slot.buffers[i]);
            slot.buffers.resize(2);
        }
        for (UploadBuffer& upload : slot.buffers) upload.used = 0;
        slot.frameIdentity = frameIdentity;
    }

    // Moves a single mip level. A level not seen before starts from the default ResourceState, and
    // the new state is stored only if the barrier was recorded, so the map follows the command
    // buffer.
    bool Transition(std::uint32_t frameSlot, VkImage image, std::uint32_t mipLevel, ResourceAccess access) {
        const auto key = std::make_pair(image, mipLevel);
        const auto tracked = states.find(key);
        ResourceTransition transition;
        transition.key = reinterpret_cast<std::uint64_t>(image);
        transition.before = tracked != states.end() ? tracked->second : ResourceState{};
        transition.after = {access};
        if (!NriInteropAccess::CmdTextureBarrier(*context, frameSlot, image, transition, mipLevel, 1)) return false;
        states[key] = transition.after;
        return true;
    }
};

NriPicaTextureUploadPass::NriPicaTextureUploadPass() : impl_(std::make_unique<Impl>()) {}

NriPicaTextureUploadPass::~NriPicaTextureUploadPass() { Shutdown(); }

bool NriPicaTextureUploadPass::Initialize(NriInteropContext& context, std::uint64_t arenaSize) {
    // Releases the buffers and tracked states of an earlier initialization, so the call can be
    // repeated.
    Shutdown();
    Impl& state = *impl_;
    state.context = &context;
    state.arenaSize = arenaSize;
    if (UploadsDisabledByEnvironment()) {
        state.reason = "NRI PICA texture uploads disabled by environment";
        return false;
    }
    if (!context.Available()) {
        state.reason = context.UnavailableReason();
        return false;
    }
    if (arenaSize == 0) {
        state.reason = "NRI PICA texture upload arena is empty";
        return false;
    }
    state.core = NriInteropAccess::Core(context);
    state.device = NriInteropAccess::Device(context);
    if (state.core == nullptr || state.device == nullptr) {
        state.core = nullptr;
        state.device = nullptr;
        state.reason = "NRI PICA texture upload device is unavailable";
        return false;
    }
    const nri::DeviceDesc& limits = state.core->GetDeviceDesc(*state.device);
    // A reported alignment of zero is raised to 1, so the planner gets a usable value.
    state.rowPitchAlignment = std::max<std::uint32_t>(1, limits.uploadBufferTextureRowAlignment);
    state.offsetAlignment = std::max<std::uint32_t>(1, limits.uploadBufferTextureSliceAlignment);
    for (Impl::FrameSlot& slot : state.slots) {
        if (!state.AddBuffer(slot, arenaSize)) {
            // Shutdown writes its own reason, so the specific one has to be set after it.
            Shutdown();
            state.reason = "NRI PICA texture upload buffer creation failed";
            return false;
        }
    }
    state.reason.clear();
    return true;
}

// The buffers go first because destroying them needs the core interface that is cleared below. A
// pass that was never initialized has no buffers and passes through untouched.
void NriPicaTextureUploadPass::Shutdown() {
    Impl& state = *impl_;
    state.states.clear();
    for (Impl::FrameSlot& slot : state.slots) {
        for (Impl::UploadBuffer& upload : slot.buffers) state.DestroyBuffer(upload);
        slot.buffers.clear();
        slot.frameIdentity = kNoFrame;
    }
    state.core = nullptr;
    state.device = nullptr;
    state.lastUploadedBytes = 0;
    state.reason = kNotInitialized;
}

bool NriPicaTextureUploadPass::Available() const {
    const Impl& state = *impl_;
    // The context is asked each time, so the pass becomes unavailable along with it.
    return state.reason.empty() && state.context != nullptr && state.core != nullptr && state.context->Available();
}

bool NriPicaTextureUploadPass::Execute(const NriPicaTextureUploadDesc& desc) {
    Impl& state = *impl_;
    state.lastUploadedBytes = 0;
    if (!Available() || state.slots[0].buffers.empty() || state.slots[1].buffers.empty()) return false;
    // Zero rows means the full height, which fits only from row 0: with height 64 and first row
    // 16, 48 rows remain and the request is refused. The first row is compared with the height
    // before the subtraction, which would otherwise wrap.
    const std::uint32_t rows = desc.row_count != 0 ? desc.row_count : desc.height;
    if (desc.image == VK_NULL_HANDLE || desc.format == VK_FORMAT_UNDEFINED || desc.width == 0 || desc.height == 0 ||
        desc.mip_count == 0 || desc.mip_level >= desc.mip_count || desc.first_row > desc.height ||
        desc.height - desc.first_row < rows) {
        return false;
    }
    // width x rows below 2^62, and the data exactly those rows.
    const std::uint64_t texels = std::uint64_t{desc.width} * rows;
    // The bound keeps the multiplication by 4 from wrapping: 2^62 texels would give 2^64 bytes,
    // which is 0 in 64 bits.
    if (texels >= (std::uint64_t{1} << 62) || desc.data.size() != texels * kBytesPerTexel) return false;
    // The level 0 extent must be representable; a shift past it would wrap an image of the wrong size.
    if (desc.mip_level >= 32 || (std::uint64_t{desc.width} << desc.mip_level) > 0xFFFFFFFFu ||
        (std::uint64_t{desc.height} << desc.mip_level) > 0xFFFFFFFFu) {
        return false;
    }

    // Only the lowest bit counts, so frame slots 0 and 2 share buffers; the command buffer is
    // looked up by the same reduced index.
    const std::uint32_t slotIndex = desc.frame_slot & 1u;
    Impl::FrameSlot& slot = state.slots[slotIndex];
    if (slot.frameIdentity != desc.frame_identity) state.BeginFrame(slot, desc.frame_identity);

    Impl::UploadBuffer* upload = nullptr;
    std::optional<PicaNriTextureUploadLayout> layout;
    // The first buffer with enough room left wins, so gaps in earlier buffers are still used after
    // a larger one was added.
    for (Impl::UploadBuffer& candidate : slot.buffers) {
        layout = PlanPicaNriTextureUpload(candidate.used, candidate.size, desc.width, rows, kBytesPerTexel,
                                          state.rowPitchAlignment, state.offsetAlignment);
        if (layout) {
            upload = &candidate;
            break;
        }
    }
    // Planning against an unlimited buffer yields the size needed. The new buffer is never smaller
    // than the arena, so an arena of 1 MiB gives 1 MiB for a 10 KiB upload and 3 MiB for one that
    // ends there.
    if (upload == nullptr) {
        const std::optional<PicaNriTextureUploadLayout> needed =
            PlanPicaNriTextureUpload(0, std::numeric_limits<std::uint64_t>::max(), desc.width, rows, kBytesPerTexel,
                                     state.rowPitchAlignment, state.offsetAlignment);
        if (!needed || !state.AddBuffer(slot, std::max(needed->end, state.arenaSize))) return false;
        // Taken only after the buffer was added, since growing the vector can move its elements.
        upload = &slot.buffers.back();
        layout = PlanPicaNriTextureUpload(0, upload->size, desc.width, rows, kBytesPerTexel, state.rowPitchAlignment,
                                          state.offsetAlignment);
        if (!layout) {
            state.DestroyBuffer(*upload);
            slot.buffers.pop_back();
            return false;
        }
    }

    if (!PackPicaNriTextureUpload(desc.data, desc.width, rows, kBytesPerTexel, *layout,
                                  std::span<std::uint8_t>(upload->mapped, upload->size))) {
        return false;
    }
    // Publishes the written bytes to the device.
    const std::uint64_t publishStart = layout->offset & ~std::uint64_t{255};
    const std::uint64_t publishEnd = std::min(RoundUp256(layout->end).value_or(upload->size), upload->size);
    if (state.core->MapBuffer(*upload->buffer, publishStart, publishEnd - publishStart) == nullptr) return false;
    state.core->UnmapBuffer(*upload->buffer);

    NriInteropContext& context = *state.context;
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, slotIndex);
    // The description gives the size of the target level, but wrapping needs that of level 0: a
    // width of 64 at level 2 is wrapped as 256. The command buffer and texture are obtained before
    // the first barrier, so a failure here records nothing.
    if (commands == nullptr ||
        !context.WrapTexture(desc.image, static_cast<std::uint32_t>(desc.format), VK_IMAGE_TYPE_2D,
                             kUploadTextureUsage, desc.width << desc.mip_level, desc.height << desc.mip_level,
                             desc.mip_count, 1, VK_SAMPLE_COUNT_1_BIT)) {
        return false;
    }
    nri::Texture* texture = NriInteropAccess::Texture(context, desc.image);
    if (texture == nullptr) return false;

    // The barriers must enclose the copy: the level has to be a copy destination while it is
    // written and shader-readable for later draws.
    if (!state.Transition(slotIndex, desc.image, desc.mip_level, ResourceAccess::CopyDestination)) return false;
    nri::TextureRegionDesc region;
    // Partial uploads start at the first row; the data holds only the uploaded rows, so the buffer
    // offset needs no matching shift.
    region.y = static_cast<nri::Dim_t>(desc.first_row);
    region.width = static_cast<nri::Dim_t>(desc.width);
    region.height = static_cast<nri::Dim_t>(rows);
    region.depth = 1;
    region.mipOffset = static_cast<nri::Mip_t>(desc.mip_level);
    nri::TextureDataLayoutDesc dataLayout;
    dataLayout.offset = layout->offset;
    dataLayout.rowPitch = layout->row_pitch;
    dataLayout.slicePitch = layout->size;
    state.core->CmdUploadBufferToTexture(*commands, *texture, region, *upload->buffer, dataLayout);
    if (!state.Transition(slotIndex, desc.image, desc.mip_level, ResourceAccess::ShaderRead)) return false;
    upload->used = layout->end;
    state.lastUploadedBytes = desc.data.size();
    return true;
}

const std::string& NriPicaTextureUploadPass::UnavailableReason() const { return impl_->reason; }

std::uint64_t NriPicaTextureUploadPass::LastUploadedBytes() const { return impl_->lastUploadedBytes; }

// Has to run when an image is destroyed, because Vulkan may hand out the same handle again and the
// old state would then be used as the new image's starting point. Only this pass's tracking is
// dropped.
void NriPicaTextureUploadPass::ForgetTexture(VkImage image) {
    if (image == VK_NULL_HANDLE) return;
    auto& states = impl_->states;
    // Mip 0 is the smallest key an image can have, so the walk from here meets all of its levels.
    const auto first = states.lower_bound({image, 0});
    auto last = first;
    while (last != states.end() && last->first.first == image) ++last;
    states.erase(first, last);
}

std::vector<std::uint64_t> NriPicaTextureUploadPass::UploadBufferSizes(std::uint32_t frameSlot) const {
    std::vector<std::uint64_t> sizes;
    for (const Impl::UploadBuffer& upload : impl_->slots[frameSlot & 1u].buffers) sizes.push_back(upload.size);
    return sizes;
}

// Absent for a level this pass has not uploaded to, or whose image was forgotten since.
std::optional<ResourceState> NriPicaTextureUploadPass::TrackedState(VkImage image, std::uint32_t mipLevel) const {
    const auto found = impl_->states.find({image, mipLevel});
    if (found == impl_->states.end()) return std::nullopt;
    return found->second;
}

}  // namespace Fast::Tavro
