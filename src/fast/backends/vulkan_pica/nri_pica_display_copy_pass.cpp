/*
 * Records image copies on a frame slot's command buffer, as transfer commands or as compute
 * dispatches. Each request checks its description, wraps both images in the interop context, tells
 * the state tracker where the images rest, then records barriers into the working states, the copy
 * itself and barriers back to rest. Both compute programs draw their descriptor sets from the same
 * rings, while the transfer commands need none. Requests are refused until Initialize has built
 * the pipelines, and Shutdown returns the pass to that uninitialised state.
 */
#include "fast/backends/vulkan_pica/nri_pica_display_copy_pass.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <vector>

#include "fast/backends/vulkan_pica/environment_switch.h"
#include "fast/backends/vulkan_pica/pica_texture_copy_derive_shader.h"
#include "fast/nri/nri.h"
#include "fast/tavro/effects/display/pica_display_transfer_shader.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/resource_state.h"

namespace Fast::Tavro {
namespace {

constexpr const char* kCopyNotInitialized = "NRI PICA display transfer is not initialized";
// One set is spent per dispatch, so this is the number of compute copies a ring can serve under
// one frame serial.
constexpr std::uint32_t kSetsPerRing = 256;
constexpr std::uint32_t kRingCount = 2;
// Marks a ring that has not yet served a frame.
constexpr std::uint64_t kNoSerial = std::numeric_limits<std::uint64_t>::max();
// Root constant sizes declared in the two layouts; each must cover the struct its request passes.
// Here that is three pairs of 32-bit values, 3 x 2 x 4 = 24 bytes.
constexpr std::uint32_t kTransferRootBytes = 24;
// Four groups of four 32-bit values, 4 x 4 x 4 = 64 bytes.
constexpr std::uint32_t kDeriveRootBytes = 64;
// The derive program computes in 32-bit signed integers.
constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;

// Usages the images are wrapped with; the first wrap of an image stays.
constexpr std::uint32_t kSourceUsage =
    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
// Storage serves the dispatches and transfer the image copies; sampled and colour attachment cover
// the states the destination is left in.
constexpr std::uint32_t kDestinationUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                            VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;

// The tracker knows an image by its handle value alone.
std::uint64_t Key(VkImage image) { return reinterpret_cast<std::uint64_t>(image); }

// The program brings every texel back to its 8-bit integer and stores it again: with one sample each
// way over equal extents, an 8-bit UNORM image comes out as it went in.
bool ResampleGivesBackTheSource(const NriPicaDisplayCopyDesc& desc) {
    const bool exactFormat = desc.format == VK_FORMAT_R8G8B8A8_UNORM || desc.format == VK_FORMAT_B8G8R8A8_UNORM;
    // Equal extents matter as much as the single sample: 400 x 240 to 400 x 240 qualifies, while
    // one sample from 400 to 200 columns would drop half the image.
    return exactFormat && desc.sample_count_x == 1 && desc.sample_count_y == 1 &&
           desc.source_width == desc.destination_width && desc.source_height == desc.destination_height;
}

// Used on the Build path only, where Initialize catches the exception and keeps its message as the
// reason.
void Require(bool ok, const char* message) {
    if (!ok) throw std::runtime_error(message);
}

}  // namespace

// All state of the pass in one value, so that Shutdown can reset it by assigning a fresh one. The
// NRI handles are raw and have no destructor behind them, so they must be destroyed before such an
// assignment.
struct NriPicaDisplayCopyPass::Impl {
    // The frame serial a ring currently serves and how many of its sets that serial has taken.
    struct Ring {
        std::uint64_t serial = kNoSerial;
        std::uint32_t used = 0;
    };

    // Borrowed. Every Available call asks it again, so it must outlive the initialised state.
    NriInteropContext* context = nullptr;
    // The access each image is believed to be in; barriers are planned from this belief, not from
    // the driver.
    ResourceStateTracker tracker;
    // Zeroed when a request starts and set to 4 only when it succeeds: two transitions before the
    // copy and two after.
    std::uint32_t lastBarrierCount = 0;
    // Empty means usable: Available tests it, so a fresh Impl counts as unavailable until
    // Initialize clears it.
    std::string reason = kCopyNotInitialized;
    const nri::CoreInterface* core = nullptr;
    nri::PipelineLayout* transferLayout = nullptr;
    nri::Pipeline* transferPipeline = nullptr;
    nri::PipelineLayout* deriveLayout = nullptr;
    nri::Pipeline* derivePipeline = nullptr;
    nri::Descriptor* sampler = nullptr;
    nri::DescriptorPool* pool = nullptr;
    // Ring 0 owns entries 0 to 255 and ring 1 entries 256 to 511. The sets belong to the pool and
    // go with it.
    std::array<nri::DescriptorSet*, kSetsPerRing * kRingCount> sets{};
    std::array<Ring, kRingCount> rings{};

    void Build(NriInteropContext& context);
    nri::Pipeline* Compile(nri::Device* device, const nri::PipelineLayout* layout, const std::string& glsl,
                           const char* name, const char* failure);
    // The next set of the slot's ring for this serial; null once the ring is spent.
    nri::DescriptorSet* NextSet(std::uint32_t frameSlot, std::uint64_t serial);
    bool Barriers(std::uint32_t frameSlot, std::initializer_list<NriTextureTransitionDesc> transitions);
    // Binds the two views into the slot's next set and records one dispatch over width x height
    // texels; false once the ring is spent.
    bool Dispatch(nri::CommandBuffer& commands, std::uint32_t frameSlot, std::uint64_t serial,
                  const nri::Descriptor* sampled, const nri::Descriptor* storage, const nri::PipelineLayout& layout,
                  const nri::Pipeline& pipeline, const void* constants, std::uint32_t size, std::uint32_t width,
                  std::uint32_t height);
    // Works out the transition from the tracked access to the wanted one but leaves the tracker as
    // it is; Barriers commits it once it is recorded.
    NriTextureTransitionDesc Plan(VkImage image, ResourceAccess access) const {
        return {image, tracker.PlanTransition(Key(image), {access})};
    }
    // Overwrites the tracked access without recording anything. The image must really be in that
    // state, because the next barrier is planned from it.
    void Rest(VkImage image, ResourceAccess access) { tracker.Commit({Key(image), {}, {access}}); }
};

namespace {

// Both programs get the same single descriptor set shape and differ only in the root constant
// size. That sameness lets one pool of sets serve both pipelines, so a range changed for one
// program has to change for both.
nri::PipelineLayout* CreateLayout(const nri::CoreInterface& core, nri::Device* device, std::uint32_t rootBytes,
                                  const char* failure) {
    // The position in this array is the range index used for updates: Dispatch writes ranges 0 and
    // 1, Build writes range 2.
    const std::array<nri::DescriptorRangeDesc, 3> ranges{{
        {0, 1, nri::DescriptorType::TEXTURE, nri::Stage::COMPUTE_SHADER},
        {1, 1, nri::DescriptorType::STORAGE_TEXTURE, nri::Stage::COMPUTE_SHADER},
        {2, 1, nri::DescriptorType::SAMPLER, nri::Stage::COMPUTE_SHADER},
    }};
    const nri::DescriptorSetDesc set{0, ranges.data(), static_cast<std::uint32_t>(ranges.size())};
    const nri::RootConstantDesc constants{0, rootBytes, nri::Stage::COMPUTE_SHADER};
    nri::PipelineLayoutDesc desc;
    desc.rootConstants = &constants;
    desc.rootConstantNum = 1;
    desc.descriptorSets = &set;
    desc.descriptorSetNum = 1;
    desc.shaderStages = nri::Stage::COMPUTE_SHADER;
    nri::PipelineLayout* layout = nullptr;
    Require(core.CreatePipelineLayout(device, desc, layout) == nri::Result::SUCCESS, failure);
    return layout;
}

}  // namespace

// Turns GLSL into SPIR-V through the context's compiler and builds a compute pipeline from it.
// Every failure surfaces as a runtime_error carrying the caller's message.
nri::Pipeline* NriPicaDisplayCopyPass::Impl::Compile(nri::Device* device, const nri::PipelineLayout* layout,
                                                     const std::string& glsl, const char* name,
                                                     const char* failure) {
    std::vector<std::uint32_t> words;
    try {
        words = context->shaderCompiler.Resolve(glsl, Renderer::SpirvStage::Compute, name, {});
    } catch (const std::exception&) {
        // The compiler's own text is dropped, so the reason names the build step that failed.
        throw std::runtime_error(failure);
    }
    nri::ComputePipelineDesc desc;
    desc.pipelineLayout = layout;
    // Points into words, which therefore has to live until the pipeline has been created.
    desc.shader = {nri::Stage::COMPUTE_SHADER, words.data(), words.size() * sizeof(std::uint32_t), "main"};
    desc.pipelineCache = NriInteropAccess::PipelineCache(*context);
    nri::Pipeline* pipeline = nullptr;
    // The emptiness test comes first so that no pipeline is attempted from an empty program.
    Require(!words.empty() && core->CreateComputePipeline(device, desc, pipeline) == nri::Result::SUCCESS, failure);
    return pipeline;
}

// Creates everything the requests need and throws at the first failure. Handles go straight into
// the members, so whatever was made before the throw can still be found and destroyed by Shutdown.
void NriPicaDisplayCopyPass::Impl::Build(NriInteropContext& ctx) {
    nri::Device* device = NriInteropAccess::Device(ctx);
    core = NriInteropAccess::Core(ctx);
    Require(device != nullptr && core != nullptr, "NRI PICA display-transfer device is unavailable");
    context = &ctx;
    transferLayout = CreateLayout(*core, device, kTransferRootBytes, "NRI PICA display-transfer layout creation failed");
    transferPipeline = Compile(device, transferLayout, BuildPicaDisplayTransferComputeShader(),
                               "tavro_pica_display_transfer.comp", "NRI PICA display-transfer pipeline creation failed");
    deriveLayout = CreateLayout(*core, device, kDeriveRootBytes, "NRI PICA raw-copy derive layout creation failed");
    derivePipeline = Compile(device, deriveLayout, BuildPicaTextureCopyDeriveComputeShader(),
                             "tavro_pica_texture_copy_derive.comp", "NRI PICA raw-copy derive pipeline creation failed");
    nri::SamplerDesc samplerDesc;
    // Nearest filtering returns stored texels unblended, so any averaging is left to the program.
    samplerDesc.magnification = nri::Filter::NEAREST;
    samplerDesc.minification = nri::Filter::NEAREST;
    samplerDesc.mipMax = 1000.0f;
    samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = nri::AddressMode::CLAMP_TO_EDGE;
    Require(core->CreateSampler(device, samplerDesc, sampler) == nri::Result::SUCCESS,
            "NRI PICA display-transfer sampler creation failed");
    constexpr const char* kDescriptors = "NRI PICA display-transfer descriptors failed";
    nri::DescriptorPoolDesc poolDesc;
    poolDesc.descriptorSetMaxNum = static_cast<std::uint32_t>(sets.size());
    // Each set holds one sampled texture, one storage texture and one sampler, so each kind needs
    // as many descriptors as there are sets: 512.
    poolDesc.textureMaxNum = poolDesc.descriptorSetMaxNum;
    poolDesc.storageTextureMaxNum = poolDesc.descriptorSetMaxNum;
    poolDesc.samplerMaxNum = poolDesc.descriptorSetMaxNum;
    Require(core->CreateDescriptorPool(device, poolDesc, pool) == nri::Result::SUCCESS, kDescriptors);
    // Allocated once against the transfer layout and also bound with the derive layout, which
    // works because CreateLayout gives both the same ranges.
    Require(core->AllocateDescriptorSets(*pool, *transferLayout, 0, sets.data(), static_cast<std::uint32_t>(sets.size()),
                                         0) == nri::Result::SUCCESS,
            kDescriptors);
    const nri::Descriptor* samplers[] = {sampler};
    const nri::DescriptorRangeUpdateDesc update{samplers, 1, 0};
    // The sampler never changes, so it is written into every set here and dispatches only replace
    // the two views.
    for (nri::DescriptorSet* set : sets) core->UpdateDescriptorRanges(*set, 2, 1, &update);
}

// The lowest bit of the slot picks the ring, so slots 1 and 3 share one. For slot 1 a new serial
// yields set 256, then 257, up to 511; the 257th request under that serial gets null. A restart
// hands out sets an earlier serial used, so the GPU must have finished with that work by then.
nri::DescriptorSet* NriPicaDisplayCopyPass::Impl::NextSet(std::uint32_t frameSlot, std::uint64_t serial) {
    const std::uint32_t index = frameSlot & 1u;
    Ring& ring = rings[index];
    if (ring.serial != serial) {
        ring.serial = serial;
        ring.used = 0;
    }
    if (ring.used >= kSetsPerRing) return nullptr;
    return sets[index * kSetsPerRing + ring.used++];
}

// Records the transitions as one batch and only then commits them, so a refused batch leaves the
// tracker describing the states the images are still in.
bool NriPicaDisplayCopyPass::Impl::Barriers(std::uint32_t frameSlot,
                                            std::initializer_list<NriTextureTransitionDesc> transitions) {
    if (!NriInteropAccess::CmdTextureBarriers(*context, frameSlot, transitions.begin(),
                                              static_cast<std::uint32_t>(transitions.size()))) {
        return false;
    }
    for (const NriTextureTransitionDesc& transition : transitions) tracker.Commit(transition.transition);
    return true;
}

bool NriPicaDisplayCopyPass::Impl::Dispatch(nri::CommandBuffer& commands, std::uint32_t frameSlot,
                                            std::uint64_t serial, const nri::Descriptor* sampled,
                                            const nri::Descriptor* storage, const nri::PipelineLayout& layout,
                                            const nri::Pipeline& pipeline, const void* constants,
                                            std::uint32_t size, std::uint32_t width, std::uint32_t height) {
    // Taken before anything is recorded, so a spent ring adds no commands from this method.
    nri::DescriptorSet* set = NextSet(frameSlot, serial);
    if (set == nullptr) return false;
    const nri::Descriptor* sampledViews[] = {sampled};
    const nri::Descriptor* storageViews[] = {storage};
    const std::array<nri::DescriptorRangeUpdateDesc, 2> updates{{{sampledViews, 1, 0}, {storageViews, 1, 0}}};
    // Updates ranges 0 and 1 of the set before it is bound; range 2 keeps the sampler from Build.
    core->UpdateDescriptorRanges(*set, 0, 2, updates.data());
    core->CmdSetDescriptorPool(commands, *pool);
    core->CmdSetPipelineLayout(commands, nri::BindPoint::COMPUTE, layout);
    core->CmdSetPipeline(commands, pipeline);
    core->CmdSetDescriptorSet(commands, 0, *set, nri::BindPoint::COMPUTE);
    core->CmdSetComputeRootConstants(commands, 0, constants, size);
    // One group per 8 x 8 texels, rounded up so that a partial block is still covered: 400 x 240
    // gives 50 x 30 groups, and a width of 401 gives 51 columns of them.
    core->CmdDispatch(commands, {(width + 7) / 8, (height + 7) / 8, 1});
    return true;
}

NriPicaDisplayCopyPass::NriPicaDisplayCopyPass() : impl_(std::make_unique<Impl>()) {}

NriPicaDisplayCopyPass::~NriPicaDisplayCopyPass() { Shutdown(); }

// May be called again: it first tears down what an earlier call built. On failure the pass is left
// empty with the cause in reason.
bool NriPicaDisplayCopyPass::Initialize(NriInteropContext& context) {
    Shutdown();
    // Stays valid across the Shutdown calls, which assign into the same object rather than replace
    // it.
    Impl& state = *impl_;
    if (Renderer3ds::DisabledByEnvironment("TAVRO_GRAPHICS_NRI_PICA_DISPLAY_COPIES")) {
        state.reason = "NRI PICA display transfers disabled by environment";
        return false;
    }
    if (!context.Available()) {
        state.reason = context.UnavailableReason();
        return false;
    }
    try {
        state.Build(context);
    } catch (const std::exception& failure) {
        // Copied out first and stored after Shutdown, because Shutdown resets the reason to its
        // default text.
        const std::string reason = failure.what();
        Shutdown();
        state.reason = reason;
        return false;
    }
    state.rings = {};
    // Clearing the reason comes last, as this is what lets Available return true.
    state.reason.clear();
    return true;
}

// Destroys the pool, and its sets with it, then each pipeline ahead of its layout. The GPU must no
// longer be using them. A second call finds core null and destroys nothing.
void NriPicaDisplayCopyPass::Shutdown() {
    Impl& state = *impl_;
    if (state.core != nullptr) {
        state.core->DestroyDescriptorPool(state.pool);
        state.core->DestroyDescriptor(state.sampler);
        state.core->DestroyPipeline(state.derivePipeline);
        state.core->DestroyPipelineLayout(state.deriveLayout);
        state.core->DestroyPipeline(state.transferPipeline);
        state.core->DestroyPipelineLayout(state.transferLayout);
    }
    // Also forgets all tracked image states and puts back the not-initialised reason.
    state = Impl{};
}

// Asks the context each time, so a pass that was built correctly still turns unavailable when its
// context does.
bool NriPicaDisplayCopyPass::Available() const {
    const Impl& state = *impl_;
    return state.reason.empty() && state.context != nullptr && state.context->Available() &&
           state.transferPipeline != nullptr && state.derivePipeline != nullptr && state.pool != nullptr &&
           state.sampler != nullptr;
}

// Chooses among three recordings: a whole-texture copy for plain_copy, a region copy when a
// resample would change nothing and the caller allows it, and otherwise the transfer program.
bool NriPicaDisplayCopyPass::Execute(const NriPicaDisplayCopyDesc& desc) {
    Impl& state = *impl_;
    state.lastBarrierCount = 0;
    if (!Available() || desc.source == VK_NULL_HANDLE || desc.destination == VK_NULL_HANDLE ||
        desc.source == desc.destination || desc.format == VK_FORMAT_UNDEFINED || desc.source_width == 0 ||
        desc.source_height == 0 || desc.destination_width == 0 || desc.destination_height == 0) {
        return false;
    }
    const auto validSamples = [](std::uint32_t count) { return count == 1 || count == 2; };
    if (!validSamples(desc.sample_count_x) || !validSamples(desc.sample_count_y)) return false;
    // A destination texel may not start past the last source texel.
    const auto fits = [](std::uint32_t samples, std::uint32_t destination, std::uint32_t source) {
        // Computed in 64 bits so the product cannot wrap. With 2 samples and 399 source texels,
        // 200 destination texels fit (400 <= 400), the last one starting on source texel 398; 201
        // do not (402 > 400).
        return std::uint64_t{samples} * destination <= std::uint64_t{source} + samples - 1;
    };
    if (!fits(desc.sample_count_x, desc.destination_width, desc.source_width) ||
        !fits(desc.sample_count_y, desc.destination_height, desc.source_height)) {
        return false;
    }
    const bool plain = desc.plain_copy != 0;
    if (plain && (desc.sample_count_x != 1 || desc.sample_count_y != 1 || desc.source_width != desc.destination_width ||
                  desc.source_height != desc.destination_height || desc.preserve_destination == 0)) {
        return false;
    }

    NriInteropContext& context = *state.context;
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, desc.frame_slot);
    const auto format = static_cast<std::uint32_t>(desc.format);
    // Wrapping comes before the texture and view lookups below, which find the images through the
    // context. Both images are wrapped with the one format of the description.
    if (commands == nullptr ||
        !context.WrapTexture(desc.source, format, VK_IMAGE_TYPE_2D, kSourceUsage, desc.source_width,
                             desc.source_height, 1, 1, 1) ||
        !context.WrapTexture(desc.destination, format, VK_IMAGE_TYPE_2D, kDestinationUsage, desc.destination_width,
                             desc.destination_height, 1, 1, 1)) {
        return false;
    }

    // Serves both as the state the source is assumed to arrive in and as the one it is returned
    // to.
    const ResourceAccess sourceRest =
        desc.source_rests_as_shader_resource != 0 ? ResourceAccess::ShaderRead : ResourceAccess::ColorAttachment;
    // The description restates the resting places on every call, so uses of the images outside
    // this pass need not be reported to the tracker.
    state.Rest(desc.source, sourceRest);
    // Undefined allows the old contents to be discarded, which costs nothing here because the copy
    // covers the whole destination.
    state.Rest(desc.destination, plain                           ? ResourceAccess::ColorAttachment
                                 : desc.preserve_destination != 0 ? ResourceAccess::ShaderRead
                                                                  : ResourceAccess::Undefined);

    if (plain) {
        nri::Texture* source = NriInteropAccess::Texture(context, desc.source);
        nri::Texture* destination = NriInteropAccess::Texture(context, desc.destination);
        if (source == nullptr || destination == nullptr) return false;
        if (!state.Barriers(desc.frame_slot, {state.Plan(desc.source, ResourceAccess::CopySource),
                                              state.Plan(desc.destination, ResourceAccess::CopyDestination)})) {
            return false;
        }
        // No regions are given, so the entire texture is copied; the equal extents demanded above
        // make that valid.
        state.core->CmdCopyTexture(*commands, *destination, *source);
        // Plain mode hands the destination back as a colour attachment, whereas the other two
        // modes leave it as a shader resource.
        if (!state.Barriers(desc.frame_slot, {state.Plan(desc.source, sourceRest),
                                              state.Plan(desc.destination, ResourceAccess::ColorAttachment)})) {
            return false;
        }
        state.lastBarrierCount = 4;
        return true;
    }

    if (desc.copy_when_exact != 0 && ResampleGivesBackTheSource(desc)) {
        nri::Texture* source = NriInteropAccess::Texture(context, desc.source);
        nri::Texture* destination = NriInteropAccess::Texture(context, desc.destination);
        if (source == nullptr || destination == nullptr) return false;
        if (!state.Barriers(desc.frame_slot, {state.Plan(desc.source, ResourceAccess::CopySource),
                                              state.Plan(desc.destination, ResourceAccess::CopyDestination)})) {
            return false;
        }
        // One region with zero offsets describes both sides, which holds because the exactness
        // test required equal extents.
        nri::TextureRegionDesc region;
        region.width = static_cast<nri::Dim_t>(desc.destination_width);
        region.height = static_cast<nri::Dim_t>(desc.destination_height);
        region.depth = 1;
        state.core->CmdCopyTextureRegion(*commands, *destination, region, *source, region);
        if (!state.Barriers(desc.frame_slot, {state.Plan(desc.source, sourceRest),
                                              state.Plan(desc.destination, ResourceAccess::ShaderRead)})) {
            return false;
        }
        state.lastBarrierCount = 4;
        return true;
    }

    // Both views are fetched before the first barrier, so a missing one refuses the request with
    // nothing recorded.
    nri::Descriptor* sampled = NriInteropAccess::TextureView(context, desc.source, false);
    nri::Descriptor* storage = NriInteropAccess::TextureView(context, desc.destination, true);
    if (sampled == nullptr || storage == nullptr) return false;
    if (!state.Barriers(desc.frame_slot, {state.Plan(desc.source, ResourceAccess::ShaderRead),
                                          state.Plan(desc.destination, ResourceAccess::ComputeStorage)})) {
        return false;
    }
    const TransferState constants{{desc.source_width, desc.source_height},
                                  {desc.destination_width, desc.destination_height},
                                  {desc.sample_count_x, desc.sample_count_y}};
    if (!state.Dispatch(*commands, desc.frame_slot, desc.frame_serial, sampled, storage, *state.transferLayout,
                        *state.transferPipeline, &constants, sizeof(constants), desc.destination_width,
                        desc.destination_height)) {
        return false;
    }
    if (!state.Barriers(desc.frame_slot, {state.Plan(desc.source, sourceRest),
                                          state.Plan(desc.destination, ResourceAccess::ShaderRead)})) {
        return false;
    }
    state.lastBarrierCount = 4;
    return true;
}

// Fills one rectangle of the destination through the derive program. The source is expected as a
// shader resource and left as one, and the destination always ends as one.
bool NriPicaDisplayCopyPass::ExecuteRegion(const NriPicaDisplayCopyRegionDesc& desc) {
    Impl& state = *impl_;
    state.lastBarrierCount = 0;
    if (!Available() || !ValidateNriPicaDisplayCopyRegionDesc(desc) || state.deriveLayout == nullptr ||
        state.derivePipeline == nullptr) {
        return false;
    }
    NriInteropContext& context = *state.context;
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, desc.frame_slot);
    if (commands == nullptr ||
        !context.WrapTexture(desc.source, static_cast<std::uint32_t>(desc.source_format), VK_IMAGE_TYPE_2D,
                             kSourceUsage, desc.source_width, desc.source_height, 1, 1, 1) ||
        !context.WrapTexture(desc.destination, static_cast<std::uint32_t>(desc.destination_format), VK_IMAGE_TYPE_2D,
                             kDestinationUsage, desc.destination_width, desc.destination_height, 1, 1, 1)) {
        return false;
    }
    nri::Descriptor* sampled = NriInteropAccess::TextureView(context, desc.source, false);
    nri::Descriptor* storage = NriInteropAccess::TextureView(context, desc.destination, true);
    if (sampled == nullptr || storage == nullptr) return false;

    state.Rest(desc.source, ResourceAccess::ShaderRead);
    // Undefined covers the whole image, not just the rectangle. A caller that fills a texture
    // rectangle by rectangle must set preserve_destination once there are earlier texels to keep.
    state.Rest(desc.destination,
               desc.preserve_destination != 0 ? ResourceAccess::ShaderRead : ResourceAccess::Undefined);
    if (!state.Barriers(desc.frame_slot, {state.Plan(desc.source, ResourceAccess::ShaderRead),
                                          state.Plan(desc.destination, ResourceAccess::ComputeStorage)})) {
        return false;
    }
    const PicaTextureCopyDeriveState constants{
        {desc.rect_x, desc.rect_y, desc.rect_width, desc.rect_height},
        {desc.delta_x, desc.delta_y, desc.captured_attachment != 0 ? 1 : 0, 0},
        {desc.density_x, desc.density_y, desc.source_native_width, desc.source_native_height},
        {desc.source_width, desc.source_height, desc.format, 0}};
    // The dispatch is sized by the rectangle alone; its position in the destination travels in the
    // first group of constants.
    if (!state.Dispatch(*commands, desc.frame_slot, desc.frame_serial, sampled, storage, *state.deriveLayout,
                        *state.derivePipeline, &constants, sizeof(constants), desc.rect_width, desc.rect_height)) {
        return false;
    }
    if (!state.Barriers(desc.frame_slot, {state.Plan(desc.source, ResourceAccess::ShaderRead),
                                          state.Plan(desc.destination, ResourceAccess::ShaderRead)})) {
        return false;
    }
    state.lastBarrierCount = 4;
    return true;
}

// To be called before the image is destroyed, since Vulkan may give a later image the same handle
// value and thus the same key.
void NriPicaDisplayCopyPass::ForgetTexture(VkImage image) {
    if (image != VK_NULL_HANDLE) impl_->tracker.Forget(Key(image));
}

std::uint32_t NriPicaDisplayCopyPass::LastBarrierCount() const { return impl_->lastBarrierCount; }

// Tells how the last Initialize or Shutdown ended; empty after a successful Initialize.
std::string NriPicaDisplayCopyPass::UnavailableReason() const { return impl_->reason; }

// Works from the description alone, without device or pass state. After the simple checks it
// bounds the largest values the program's coordinate arithmetic can reach.
bool ValidateNriPicaDisplayCopyRegionDesc(const NriPicaDisplayCopyRegionDesc& desc) {
    if (desc.source == VK_NULL_HANDLE || desc.destination == VK_NULL_HANDLE || desc.source == desc.destination ||
        desc.source_format == VK_FORMAT_UNDEFINED || desc.destination_format == VK_FORMAT_UNDEFINED) {
        return false;
    }
    if (desc.rect_width == 0 || desc.rect_height == 0 || desc.source_width == 0 || desc.source_height == 0 ||
        desc.destination_width == 0 || desc.destination_height == 0 || desc.density_x == 0 || desc.density_y == 0 ||
        desc.source_native_width == 0 || desc.source_native_height == 0 || desc.format >= 5) {
        return false;
    }
    const auto u64 = [](auto value) { return static_cast<std::uint64_t>(value); };
    // Widened before adding, so an x near 2^32 cannot wrap round to a small sum and pass.
    if (u64(desc.rect_x) + desc.rect_width > desc.destination_width ||
        u64(desc.rect_y) + desc.rect_height > desc.destination_height) {
        return false;
    }
    // The magnitudes the program's 32-bit products reach, saturated at 2^31 so that no 64-bit step can
    // wrap (a delta of 2^31 times a density of 2^32 would).
    const auto mul = [](std::uint64_t a, std::uint64_t b) {
        // Dividing first shows whether the product would pass the limit: for 3 x 2^30 the quotient
        // is 2 and 3 > 2, so the result is 2^31. Zero is handled ahead of the division.
        return a == 0 || b == 0 ? 0 : a > kLimit / b ? kLimit : std::min(a * b, kLimit);
    };
    // One operand is already capped at 2^31 and the other stays far below 2^63, so the sum itself
    // cannot wrap.
    const auto add = [](std::uint64_t a, std::uint64_t b) { return std::min(a + b, kLimit); };
    // The delta is widened before its sign is dropped, so the lowest 32-bit value gives 2^31
    // instead of overflowing.
    const auto magnitude = [](std::int32_t delta) { return static_cast<std::uint64_t>(std::llabs(delta)); };
    // Positions are doubled so that texel centres are whole numbers: the last column x has its
    // centre at 2x + 1, which is 2 * (rect_x + rect_width) - 1. A delta of 8 at density 2 with 64
    // columns from 0 gives 32 + 127 = 159.
    const std::uint64_t columns =
        add(mul(mul(magnitude(desc.delta_x), 2), desc.density_x), 2 * (u64(desc.rect_x) + desc.rect_width) - 1);
    // Extra reach of the row flip, twice the native height in destination texels: density 2 and
    // 256 rows give 1024.
    const std::uint64_t captured =
        desc.captured_attachment != 0 ? mul(mul(2, desc.density_y), desc.source_native_height) : 0;
    // Same bound as for the columns plus the flip. Magnitudes are added even where signs might
    // cancel, so the result can overestimate but not underestimate.
    const std::uint64_t rows = add(
        add(mul(mul(magnitude(desc.delta_y), 2), desc.density_y), 2 * (u64(desc.rect_y) + desc.rect_height) - 1),
        captured);
    // The comparison is strict because a saturated value equals the limit and must be refused.
    // 2^20 columns with a source width of 2048 reach 2^31 exactly and fail; a width of 2047
    // passes.
    return mul(columns, desc.source_width) < kLimit && mul(rows, desc.source_height) < kLimit;
}

}  // namespace Fast::Tavro
