/*
 * Records the compute work that turns a scene depth image into a mip pyramid, with one dispatch
 * for each large level and a single one for the small levels at the end. Initialize has to succeed
 * first; Configure then checks the output binding and builds the views and descriptor sets, and
 * Execute records barriers and dispatches from them. The state trackers come with the output
 * binding: the pass plans transitions on them and commits these once the barrier is recorded.
 * Configure completes recorded work before it touches sets that may be bound.
 * InvalidateScreenResources drops what depends on the output image and keeps the pipelines.
 */
#include "fast/tavro/interop/passes/hiz_depth_pyramid_pass.h"

#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>

#include "fast/nri/nri.h"
#include "fast/tavro/effects/depth/hiz_reduction_shader.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/image_state_key.h"

namespace Fast::Tavro {

namespace {

constexpr std::uint32_t kPyramidFormat = VK_FORMAT_R32_SFLOAT;
constexpr std::uint32_t kPyramidUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
constexpr const char* kContractFailure = "Hi-Z graph output contract is incomplete or incompatible";

// Checks a binding before Configure keeps a copy of it. The mip count must equal the one resolved
// from the extent, because layout_, the sets and the trackers are all indexed by the same level
// number.
bool ContractHolds(const NriEffectGraphTransientImageBinding& b, VkImage_T* depth, std::uint32_t levels) {
    if (b.resource != EffectResource::HiZPyramid || b.texture.image == nullptr || b.format != kPyramidFormat) {
        return false;
    }
    if (b.width == 0 || b.height == 0 || b.mipCount == 0 || b.layerCount != 1 || b.samples != 1) return false;
    // Both usage bits are needed because a level is written as a storage image and then sampled to
    // make the next one. Slot 255 is refused.
    if ((b.usage & kPyramidUsage) != kPyramidUsage || b.slot == 255 || b.texture.sampledView == nullptr ||
        depth == nullptr) {
        return false;
    }
    if (b.mipCount != levels) return false;
    // The two tracker forms exclude each other: a single level comes with one tracker, a chain
    // with an array holding exactly one tracker per level. LevelTracker relies on this split.
    if (levels == 1) return b.tracker != nullptr && b.mipTrackers == nullptr;
    return b.tracker == nullptr && b.mipTrackers != nullptr && b.mipTrackerCount == levels;
}

// The first level the tail dispatch writes: the first after level 0 small enough for one group. Each
// level of its own costs the software device a dispatch and a barrier, whatever its size.
std::uint32_t HiZTailStart(const HiZPyramidLayout& layout) {
    const auto levels = static_cast<std::uint32_t>(layout.levels.size());
    // The search starts at 1, so level 0 stays out of the tail however small it is, and the result
    // is at least 1 for any pyramid that has a level. Rebuild depends on that when it reads mip
    // tailStart_ - 1.
    for (std::uint32_t level = 1; level < levels; ++level) {
        // The product is taken in 64 bits, since two 32-bit extents such as 65536 x 65536 would
        // wrap to 0 and look small enough.
        if (std::uint64_t{layout.levels[level].width} * layout.levels[level].height <= kHiZTailTexels) return level;
    }
    // Returning the level count means no tail: the loop in Execute then covers every level and the
    // tail dispatch is skipped.
    return levels;
}

}  // namespace

HiZDepthPyramidPass::HiZDepthPyramidPass() : frame_("Hi-Z", "Hi-Z pass is not initialized") {}

HiZDepthPyramidPass::~HiZDepthPyramidPass() { Shutdown(); }

bool HiZDepthPyramidPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                     NriInteropContext& context) {
    // Starting from a full Shutdown lets Initialize be called again on a live pass without leaking
    // the earlier pipelines.
    Shutdown();
    PostEffectPassProgram program;
    // The order here fixes the range numbers used later: 0 is the source, 1 the destination and 2
    // the sampler, as WriteSet fills them.
    program.ranges = {PostEffectPassRange::SampledTexture, PostEffectPassRange::StorageTexture,
                      PostEffectPassRange::Sampler};
    // Ranges 3 and up hold the tail's further destinations. Together with range 1 they give
    // kHiZTailLevels storage images, and the single-level sets are allocated from this same
    // layout.
    program.ranges.insert(program.ranges.end(), kHiZTailLevels - 1, PostEffectPassRange::StorageTexture);
    program.rootConstantBytes = sizeof(HiZPush);
    program.glsl = BuildHiZReductionComputeShader();
    program.shaderName = "tavro_hiz_reduce.comp";
    program.storageFormats = {{kPyramidFormat, "R32F"}};
    program.sampler = PostEffectPassSampler::Point;
    program.twoDescriptorSets = false;
    program.ignoreGlobalSpirvOffsets = true;
    program.storageFailure = "R32F Hi-Z storage is unavailable";
    program.deviceFailure = "NRI Hi-Z device is unavailable";
    program.layoutFailure = "NRI Hi-Z pipeline layout failed";
    program.pipelineFailure = "NRI Hi-Z pipeline failed";
    program.samplerFailure = "NRI Hi-Z sampler failed";
    if (!frame_.Initialize(physicalDevice, device, context, program)) return false;
    // The tail is a second pipeline made through frame_, but this class holds it and destroys it
    // in Shutdown.
    tail_ = frame_.CreateProgram(BuildHiZReductionTailComputeShader(), "tavro_hiz_reduce_tail.comp");
    if (tail_ == nullptr) {
        frame_.Shutdown();
        // Fail comes after frame_.Shutdown so that the tail's message is the last reason set.
        return frame_.Fail("NRI Hi-Z tail pipeline failed");
    }
    return true;
}

ResourceStateTracker* HiZDepthPyramidPass::LevelTracker(std::uint32_t level) const {
    const std::uint32_t levels = MipCount();
    if (levels == 1) return output_.tracker;
    // An index past the chain or a tracker array of another length gives null, which
    // TransitionLevels turns into a failure before it records a barrier.
    if (output_.mipTrackers == nullptr || output_.mipTrackerCount != levels || level >= levels) return nullptr;
    return output_.mipTrackers + level;
}

bool HiZDepthPyramidPass::WriteSet(std::uint32_t level, const nri::Descriptor* source,
                                   const nri::Descriptor* destination) {
    const nri::CoreInterface* core = frame_.Core();
    const nri::Descriptor* sampler = frame_.Sampler();
    // Each entry points at a local variable or parameter, so the descriptors must be handed over
    // before this function returns.
    const nri::DescriptorRangeUpdateDesc updates[] = {{&source, 1, 0}, {&destination, 1, 0}, {&sampler, 1, 0}};
    core->UpdateDescriptorRanges(*sets_[level], 0, 3, updates);
    return true;
}

// Picks the cheapest of three paths: nothing to do, a new depth source in set 0, or a full
// Rebuild. The level count is resolved from the output's extent and not taken from the binding, so
// ContractHolds can compare the two.
bool HiZDepthPyramidPass::Configure(const NriEffectGraphTransientImageBinding& output, VkImage_T* depth,
                                    std::uint32_t depthFormat) {
    const std::uint32_t levels = ResolveHiZMipCount(output.width, output.height);
    if (!frame_.Available() || !ContractHolds(output, depth, levels)) return frame_.Fail(kContractFailure);
    if (levels == 1 ? output.tracker == nullptr : output.mipTrackers == nullptr) {
        return frame_.Fail("Hi-Z graph output has incomplete mip state");
    }
    NriInteropContext& context = *frame_.Context();
    // Everything the sets, views and barriers were built from is compared, trackers included. A
    // graph that hands over the same image with other trackers therefore causes a rebuild, as
    // barriers would otherwise be planned on the old ones.
    const bool samePyramid = !layout_.levels.empty() && layout_.levels[0].width == output.width &&
                             layout_.levels[0].height == output.height && MipCount() == levels &&
                             output_.texture.image == output.texture.image &&
                             output_.texture.sampledView == output.texture.sampledView &&
                             output_.tracker == output.tracker && output_.mipTrackers == output.mipTrackers &&
                             output_.mipTrackerCount == output.mipTrackerCount;
    if (samePyramid && depth == depth_ && depthFormat == depthFormat_) {
        // An empty reason clears a message left by an earlier failed call.
        frame_.Fail({});
        return true;
    }
    // The sets are bound by recorded work that may still run.
    if (output_.texture.image != nullptr && !context.CompleteRecordedWork()) return false;
    if (!samePyramid) return Rebuild(output, depth, depthFormat, levels);

    // The depth image is wrapped with the output's width and height, so it must have the size of
    // level 0.
    if (!context.WrapTexture(depth, depthFormat, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, output.width,
                             output.height, 1, 1, 1)) {
        return false;
    }
    const nri::Descriptor* view = NriInteropAccess::TextureView(context, depth, false);
    if (view == nullptr) return false;
    const nri::DescriptorRangeUpdateDesc update{&view, 1, 0};
    // Range 0 of set 0 is the one place where the depth image is bound; further levels read mips
    // of the pyramid itself.
    frame_.Core()->UpdateDescriptorRanges(*sets_[0], 0, 1, &update);
    // The members change after every step has succeeded. If wrapping or the view fails, the old
    // depth stays recorded and the next call with the new image tries again.
    depth_ = depth;
    depthFormat_ = depthFormat;
    ++depthRewrites_;
    frame_.Fail({});
    return true;
}

// Expects a binding that passed ContractHolds and no recorded work still using the old sets, both
// of which Configure sees to.
bool HiZDepthPyramidPass::Rebuild(const NriEffectGraphTransientImageBinding& output, VkImage_T* depth,
                                  std::uint32_t depthFormat, std::uint32_t levels) {
    InvalidateScreenResources();
    NriInteropContext& context = *frame_.Context();
    const nri::CoreInterface* core = frame_.Core();
    // Cleaning up on failure also empties layout_ and output_, so the next Configure cannot
    // mistake a half-built pyramid for the same one and rebuilds it.
    const auto fail = [&](const char* reason) {
        InvalidateScreenResources();
        return frame_.Fail(reason);
    };
    layout_ = BuildHiZPyramidLayout(output.width, output.height);
    // Stored before the first view is made, because InvalidateScreenResources destroys the entries
    // of views_ against output_.texture.image.
    output_ = output;
    if (!context.WrapTexture(depth, depthFormat, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, output.width,
                             output.height, 1, 1, 1)) {
        return fail("NRI Hi-Z depth wrapping failed");
    }
    tailStart_ = HiZTailStart(layout_);
    // One set per level above the tail, and the tail's.
    const std::uint32_t setCount = tailStart_ + (tailStart_ < levels ? 1u : 0u);
    nri::DescriptorPoolDesc poolDesc;
    poolDesc.descriptorSetMaxNum = setCount;
    poolDesc.samplerMaxNum = setCount;
    poolDesc.textureMaxNum = setCount;
    // The pool is sized by the layout and not by use: a single-level set also takes up
    // kHiZTailLevels storage descriptors, although it fills just range 1.
    poolDesc.storageTextureMaxNum = setCount * kHiZTailLevels;
    if (core->CreateDescriptorPool(frame_.NriDevice(), poolDesc, pool_) != nri::Result::SUCCESS) {
        pool_ = nullptr;
        return fail("NRI Hi-Z descriptor pool failed");
    }
    sets_.assign(setCount, nullptr);
    if (core->AllocateDescriptorSets(*pool_, *frame_.Layout(), 0, sets_.data(), setCount, 0) != nri::Result::SUCCESS) {
        return fail("NRI Hi-Z descriptor sets failed");
    }
    const nri::Descriptor* depthView = NriInteropAccess::TextureView(context, depth, false);
    if (depthView == nullptr) return fail("NRI Hi-Z source mip view failed");
    const auto mipView = [&](bool storage, std::uint32_t mip) {
        // A view covers one mip, so a level can be sampled while its neighbour is written. It goes
        // into views_ at once, which lets a later failure in this function still destroy it.
        nri::Descriptor* view = NriInteropAccess::CreateTextureView(context, output.texture.image, storage, mip, 1);
        if (view != nullptr) views_.push_back(view);
        return view;
    };
    const nri::Descriptor* destination = mipView(true, 0);
    if (destination == nullptr) return fail("NRI Hi-Z destination mip view failed");
    WriteSet(0, depthView, destination);
    // Set i + 1 reads mip i and writes mip i + 1. For a tail from level 4 the loop fills sets 1 to
    // 3 with the pairs 0 to 1, 1 to 2 and 2 to 3.
    for (std::uint32_t i = 0; i + 1 < tailStart_; ++i) {
        const nri::Descriptor* source = mipView(false, i);
        if (source == nullptr) return fail("NRI Hi-Z source mip view failed");
        destination = mipView(true, i + 1);
        if (destination == nullptr) return fail("NRI Hi-Z destination mip view failed");
        WriteSet(i + 1, source, destination);
    }
    if (tailStart_ < levels) {
        // The tail samples the last level that has a dispatch of its own, mip 3 for a tail from
        // level 4.
        const nri::Descriptor* source = mipView(false, tailStart_ - 1);
        if (source == nullptr) return fail("NRI Hi-Z source mip view failed");
        std::array<const nri::Descriptor*, kHiZTailLevels> tail{};
        // The levels left for the tail must fit in kHiZTailLevels places, since the array is
        // indexed by their distance from tailStart_.
        for (std::uint32_t level = tailStart_; level < levels; ++level) {
            tail[level - tailStart_] = mipView(true, level);
            if (tail[level - tailStart_] == nullptr) return fail("NRI Hi-Z destination mip view failed");
        }
        // The 1 x 1 last level fills the unused places: reducing it again leaves it as it is.
        std::fill(tail.begin() + (levels - tailStart_), tail.end(), tail[levels - tailStart_ - 1]);
        WriteSet(tailStart_, source, tail[0]);
        std::array<nri::DescriptorRangeUpdateDesc, kHiZTailLevels - 1> updates{};
        // Place 0 already went to range 1 through WriteSet, so place i + 1 goes to range 3 + i.
        for (std::uint32_t i = 0; i + 1 < kHiZTailLevels; ++i) updates[i] = {&tail[i + 1], 1, 0};
        core->UpdateDescriptorRanges(*sets_[tailStart_], 3, kHiZTailLevels - 1, updates.data());
    }
    depth_ = depth;
    depthFormat_ = depthFormat;
    // Sized once here, so that TransitionLevels can index both arrays by level number without
    // allocating while a frame is recorded.
    transitions_.assign(levels, ResourceTransition{});
    descriptions_.assign(levels, NriTextureTransitionDesc{});
    ++rebuilds_;
    frame_.Fail({});
    return true;
}

bool HiZDepthPyramidPass::TransitionLevels(NriInteropContext& context, std::uint32_t frameSlot, std::uint32_t first,
                                           std::uint32_t end, ResourceAccess access) {
    VkImage_T* image = output_.texture.image;
    for (std::uint32_t i = first; i < end; ++i) {
        ResourceStateTracker* tracker = LevelTracker(i);
        if (tracker == nullptr) return false;
        // All transitions are planned before the barrier is recorded, and a missing tracker ends
        // the call with no tracker advanced.
        transitions_[i] = tracker->PlanTransition(ImageStateKey(image), {access, 0});
        descriptions_[i] = {image, transitions_[i], i, 1};
    }
    // The arrays are indexed by level, so the barrier starts at element first. The range 4 to 10
    // passes six descriptions, beginning with that of level 4.
    if (!NriInteropAccess::CmdTextureBarriers(context, frameSlot, descriptions_.data() + first, end - first)) {
        return false;
    }
    for (std::uint32_t i = first; i < end; ++i) {
        lastExecution_.RecordGraphTransition(transitions_[i]);
        // Committing after the barrier keeps the trackers in step with the command buffer: if
        // recording it fails, they still hold the old state.
        LevelTracker(i)->Commit(transitions_[i]);
    }
    return true;
}

bool HiZDepthPyramidPass::Execute(VkCommandBuffer_T*, std::uint32_t frameSlot, float nearPlane, float farPlane,
                                  DepthConvention convention, const EffectPassBarrierPlan& plan) {
    const EffectPassOutputBarrier* entry = plan.Find(EffectResource::HiZPyramid);
    const std::uint32_t levels = MipCount();
    // The range test is written as a negated condition so that a NaN plane, for which the
    // comparisons are false, is refused too.
    if (!(nearPlane > 0.0f && nearPlane < farPlane) || levels == 0 || pool_ == nullptr || !plan.Valid() ||
        entry == nullptr || entry->resource == EffectResource::None ||
        entry->write_state == ResourceAccess::Undefined) {
        return false;
    }
    NriInteropContext& context = *frame_.Context();
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (commands == nullptr) return false;

    // Stays false until the last barrier is recorded, so a call that stops halfway does not report
    // its barriers as complete.
    barriersOwned_ = false;
    lastExecution_ = plan.BeginOutputExecution(EffectResource::HiZPyramid, levels);
    // Moves the whole chain to the write state in one barrier; the levels then leave it one by one
    // in the loop and together after the tail.
    if (!TransitionLevels(context, frameSlot, 0, levels, entry->write_state)) return false;

    const nri::CoreInterface* core = frame_.Core();
    core->CmdSetDescriptorPool(*commands, *pool_);
    core->CmdSetPipelineLayout(*commands, nri::BindPoint::COMPUTE, *frame_.Layout());
    core->CmdSetPipeline(*commands, *frame_.Pipeline());
    for (std::uint32_t i = 0; i < tailStart_; ++i) {
        const HiZMipExtent source = layout_.levels[i == 0 ? 0 : i - 1];
        const HiZMipExtent destination = layout_.levels[i];
        // Level 0 takes its own extent as the source extent, since the depth image has the same
        // size, and sets source_is_raw because its input is the depth and not a reduced mip.
        const HiZPush push{{source.width, source.height},
                           {destination.width, destination.height},
                           nearPlane,
                           farPlane,
                           static_cast<std::uint32_t>(convention),
                           i == 0 ? 1u : 0u};
        core->CmdSetDescriptorSet(*commands, 0, *sets_[i], nri::BindPoint::COMPUTE);
        core->CmdSetComputeRootConstants(*commands, 0, &push, sizeof(push));
        // Rounds up to groups of 8 x 8 texels so a partial group is still dispatched: 25 texels
        // need (25 + 7) / 8 = 4 groups, and 1 texel needs 1.
        core->CmdDispatch(*commands, {(destination.width + 7) / 8, (destination.height + 7) / 8, 1});
        // The next level samples this mip while it writes its own.
        if (!TransitionLevels(context, frameSlot, i, i + 1, entry->final_state)) return false;
    }
    if (tailStart_ < levels) {
        core->CmdSetPipeline(*commands, *tail_);
        core->CmdSetDescriptorSet(*commands, 0, *sets_[tailStart_], nri::BindPoint::COMPUTE);
        // One group is enough because HiZTailStart let the tail begin at a level of at most
        // kHiZTailTexels texels.
        core->CmdDispatch(*commands, {1, 1, 1});
        if (!TransitionLevels(context, frameSlot, tailStart_, levels, entry->final_state)) return false;
    }
    barriersOwned_ = true;
    return true;
}

// Frees what Rebuild made and resets the state to unconfigured; the pipelines and both counters
// stay. It does not wait for the device, so work that binds these sets has to be complete. The
// null checks let it run before Initialize and twice in a row.
void HiZDepthPyramidPass::InvalidateScreenResources() {
    const nri::CoreInterface* core = frame_.Core();
    // Destroying the pool also frees its descriptor sets, so sets_ just needs clearing.
    if (core != nullptr && pool_ != nullptr) core->DestroyDescriptorPool(pool_);
    NriInteropContext* context = frame_.Context();
    if (context != nullptr) {
        // Must run before output_ is reset below, since the image the views belong to is read from
        // it.
        for (nri::Descriptor* view : views_) NriInteropAccess::DestroyTextureView(*context, output_.texture.image, view);
    }
    pool_ = nullptr;
    sets_.clear();
    views_.clear();
    depth_ = nullptr;
    depthFormat_ = 0;
    output_ = {};
    layout_ = {};
    tailStart_ = 0;
    barriersOwned_ = false;
    lastExecution_ = {};
    transitions_.clear();
    descriptions_.clear();
}

void HiZDepthPyramidPass::Shutdown() {
    InvalidateScreenResources();
    // The tail goes first because its destruction needs the core interface that frame_ provides
    // before its own Shutdown.
    if (tail_ != nullptr) frame_.Core()->DestroyPipeline(tail_);
    tail_ = nullptr;
    frame_.Shutdown();
}

bool HiZDepthPyramidPass::OutputOwnedByNri() const {
    const NriInteropContext* context = frame_.Context();
    return context != nullptr && output_.texture.image != nullptr && context->OwnsTexture(output_.texture.image);
}

bool HiZDepthPyramidPass::ComputeOwnedByNri() const {
    // True after Configure has built a pool; Initialize alone leaves pool_ null.
    return frame_.Available() && frame_.ComputeOwnedByNri() && tail_ != nullptr && pool_ != nullptr;
}

}  // namespace Fast::Tavro
