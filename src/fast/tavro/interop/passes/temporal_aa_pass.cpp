/*
 * Blends the current colour with the previous frame's result in one compute dispatch, keeping two
 * images that swap the roles of output and history from frame to frame. Initialize describes the
 * program, Configure allocates the two images and the base descriptor sets for one size, and
 * Execute records barriers, dispatch and the closing barrier into the frame slot's command buffer.
 * Execute refuses to run until Configure has succeeded. The tracker carries each image's last
 * access from one frame to the next, so a transition is committed only after its barrier was
 * recorded.
 */
#include "fast/tavro/interop/passes/temporal_aa_pass.h"

#include <vulkan/vulkan.h>

#include "fast/nri/nri.h"
#include "fast/tavro/effects/temporal/temporal_aa_shader.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/image_state_key.h"

namespace Fast::Tavro {

namespace {

constexpr EffectResource kTemporalOutput = EffectResource::TemporalAaOutput;
constexpr std::uint32_t kTemporalFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
// Index of the sampler in the program's range list: three sampled textures are 0 to 2, the storage
// texture is 3, the sampler 4. Reordering the ranges in Initialize means changing this too.
constexpr std::uint32_t kTemporalSamplerRange = 4;

// Root constants of the dispatch. The fields pack without gaps, with motion_correction at byte 32,
// so any change here has to be made in the shader's block as well.
struct TemporalPush {
    std::uint32_t extent[2];
    float inverse_extent[2];
    float history_weight;
    float clamp_expansion;
    float sharpness;
    std::uint32_t history_valid;
    float motion_correction[2];
};
static_assert(sizeof(TemporalPush) == 40);

}  // namespace

TemporalAaPass::TemporalAaPass() : frame_("TAA", "TAA pass is not initialized") {}

TemporalAaPass::~TemporalAaPass() { Shutdown(); }

bool TemporalAaPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context) {
    // Releases whatever an earlier Initialize left, so the pass can be initialized again.
    Shutdown();
    PostEffectPassProgram program;
    // The first four ranges are filled in this order by the views array in Execute: colour,
    // motion, history, output.
    program.ranges = {PostEffectPassRange::SampledTexture, PostEffectPassRange::SampledTexture,
                      PostEffectPassRange::SampledTexture, PostEffectPassRange::StorageTexture,
                      PostEffectPassRange::Sampler};
    program.rootConstantBytes = sizeof(TemporalPush);
    program.glsl = BuildTemporalAaComputeShader();
    program.shaderName = "tavro_temporal_aa.comp";
    program.storageFormats = {{kTemporalFormat, "RGBA16F"}};
    program.sampler = PostEffectPassSampler::Linear;
    program.twoDescriptorSets = false;
    program.layoutFailure = "NRI TAA pipeline layout creation failed";
    return frame_.Initialize(physicalDevice, device, context, program);
}

// Creates one pool sized for exactly count sets and fills sets with them. On failure pool is null
// again, so the caller has nothing to destroy.
bool TemporalAaPass::CreateSets(std::uint32_t count, nri::DescriptorPool*& pool, nri::DescriptorSet** sets) {
    const nri::CoreInterface* core = frame_.Core();
    nri::DescriptorPoolDesc poolDesc;
    poolDesc.descriptorSetMaxNum = count;
    poolDesc.samplerMaxNum = count;
    // Three sampled textures per set (colour, motion, history): the base pair needs 6, a single
    // extra set 3.
    poolDesc.textureMaxNum = count * 3;
    poolDesc.storageTextureMaxNum = count;
    pool = nullptr;
    if (core->CreateDescriptorPool(frame_.NriDevice(), poolDesc, pool) != nri::Result::SUCCESS) {
        pool = nullptr;
        return frame_.Fail("NRI TAA descriptor pool creation failed");
    }
    if (core->AllocateDescriptorSets(*pool, *frame_.Layout(), 0, sets, count, 0) != nri::Result::SUCCESS) {
        core->DestroyDescriptorPool(pool);
        pool = nullptr;
        return frame_.Fail("NRI TAA descriptor allocation failed");
    }
    const nri::Descriptor* samplers[] = {frame_.Sampler()};
    const nri::DescriptorRangeUpdateDesc update{samplers, 1, 0};
    // The sampler never changes, so it is written once here; Execute supplies only the four
    // texture views.
    for (std::uint32_t i = 0; i < count; ++i) core->UpdateDescriptorRanges(*sets[i], kTemporalSamplerRange, 1, &update);
    return true;
}

bool TemporalAaPass::Configure(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || !frame_.Available()) return false;
    if (width == width_ && height == height_) return true;
    NriInteropContext& context = *frame_.Context();
    // Work already recorded may still use the old images and sets, so it is completed before they
    // are released. If that fails, the old size and its resources stay in place.
    if (width_ != 0 && !context.CompleteRecordedWork()) return false;
    InvalidateScreenResources();

    for (NriOwnedTexture2D& image : history_) {
        // Each image is history in one frame and output in the next, so both need a sampled and a
        // storage view. Asking for them here makes a failure show up at configuration.
        if (!context.CreateOwnedTexture2D(width, height, kTemporalFormat, image, 1, true) ||
            NriInteropAccess::TextureView(context, image.image, false) == nullptr ||
            NriInteropAccess::TextureView(context, image.image, true) == nullptr) {
            InvalidateScreenResources();
            return frame_.Fail("NRI TAA history allocation failed");
        }
    }
    if (!CreateSets(2, pool_, sets_.data())) {
        // Copied before the cleanup, which also resets the frame helper, so that the specific
        // cause set by CreateSets is what gets reported.
        const std::string reason = frame_.UnavailableReason();
        InvalidateScreenResources();
        return frame_.Fail(reason);
    }
    width_ = width;
    height_ = height;
    valid_ = {};
    tracker_.Clear();
    return true;
}

// Picks a set not yet used in the slot's current recording, and hands back its pool because the
// dispatch needs both. The first execution takes the base set; later ones take extras, which are
// kept and reused in later recordings.
nri::DescriptorSet* TemporalAaPass::SetFor(std::uint32_t frameSlot, nri::DescriptorPool*& pool) {
    const std::uint32_t parity = frameSlot & 1u;
    const std::uint64_t serial = NriInteropAccess::FrameSerial(*frame_.Context(), frameSlot);
    // A new serial means the slot has started another recording, so counting restarts at the base
    // set.
    if (serial != setSerials_[parity]) {
        setSerials_[parity] = serial;
        setsUsed_[parity] = 0;
    }
    const std::uint32_t used = setsUsed_[parity];
    if (used == 0) {
        ++setsUsed_[parity];
        pool = pool_;
        return sets_[parity];
    }
    std::vector<SetBlock>& extras = extraSets_[parity];
    // On the third execution of a recording used is 2: with one extra held, a second is created
    // and extras[1] is returned.
    if (extras.size() < used) {
        SetBlock block;
        // Keeps the reason: a missing set refuses this execution only.
        const std::string reason = frame_.UnavailableReason();
        if (!CreateSets(1, block.pool, &block.set)) {
            frame_.Fail(reason);
            return nullptr;
        }
        extras.push_back(block);
    }
    ++setsUsed_[parity];
    pool = extras[used - 1].pool;
    return extras[used - 1].set;
}

bool TemporalAaPass::Execute(VkCommandBuffer_T*, std::uint32_t frameSlot, std::uint64_t frameNumber, VkImage_T* color,
                             std::uint32_t colorFormat, VkImage_T* motion, std::uint32_t motionFormat,
                             std::uint32_t motionWidth, std::uint32_t motionHeight, bool historyAllowed,
                             float historyWeight, float clampExpansion, float sharpness, SceneColorEncoding encoding,
                             const EffectPassBarrierPlan& plan, const std::array<float, 2>& motionCorrection) {
    const EffectPassOutputBarrier* entry = plan.Find(kTemporalOutput);
    if (color == nullptr || motion == nullptr || !KnownSceneColorEncoding(encoding) || motionWidth == 0 ||
        motionHeight == 0 || width_ == 0 || pool_ == nullptr || !plan.Valid() || entry == nullptr ||
        entry->resource == EffectResource::None || entry->write_state == ResourceAccess::Undefined) {
        return false;
    }
    NriInteropContext& context = *frame_.Context();
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (commands == nullptr) return false;
    // Colour is wrapped at the configured size, while motion brings its own and may differ in
    // resolution.
    if (!context.WrapTexture(color, colorFormat, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, width_, height_, 1, 1,
                             1) ||
        !context.WrapTexture(motion, motionFormat, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, motionWidth,
                             motionHeight, 1, 1, 1)) {
        return false;
    }
    const nri::Descriptor* colorView = NriInteropAccess::TextureView(context, color, false);
    const nri::Descriptor* motionView = NriInteropAccess::TextureView(context, motion, false);
    if (colorView == nullptr || motionView == nullptr) return false;

    // Frame 7 writes image 1 and reads image 0, provided that was written by frame 6. If frame 8
    // is skipped, frame 9 again picks image 0, finds 6 instead of 8 and runs without history.
    const std::uint32_t out = static_cast<std::uint32_t>(frameNumber & 1u);
    const std::uint32_t hist = 1u - out;
    // Parity alone would hand a frame after a skipped one a picture two or more frames old.
    const bool useHistory =
        historyAllowed && valid_[hist] && frameNumber != 0 && writtenAt_[hist] == frameNumber - 1;
    VkImage_T* outImage = history_[out].image;
    VkImage_T* histImage = history_[hist].image;
    // Without usable history the colour view fills the slot, so the set is still complete, and
    // history_valid tells the shader 0.
    const nri::Descriptor* historyView = useHistory ? NriInteropAccess::TextureView(context, histImage, false) : colorView;
    const nri::Descriptor* outputView = NriInteropAccess::TextureView(context, outImage, true);
    if (historyView == nullptr || outputView == nullptr) return false;
    nri::DescriptorPool* pool = nullptr;
    nri::DescriptorSet* set = SetFor(frameSlot, pool);
    if (set == nullptr) return false;

    // Assigned after the checks above, so a call refused there leaves the previous value.
    historyUsed_ = useHistory;
    frame_.BeginExecution(plan);
    EffectPassBarrierExecution& execution = frame_.Execution();

    // Holds one barrier without history and two with it; both go out in a single call before the
    // dispatch.
    std::array<NriTextureTransitionDesc, 2> barriers{};
    std::uint32_t count = 0;
    ResourceTransition historyTransition;
    if (useHistory) {
        historyTransition = tracker_.PlanTransition(ImageStateKey(histImage), {ResourceAccess::ShaderRead, 0});
        barriers[count++] = {histImage, historyTransition, 0, 0};
    }
    const ResourceTransition write = tracker_.PlanTransition(ImageStateKey(outImage), {entry->write_state, 0});
    barriers[count++] = {outImage, write, 0, 0};
    if (!NriInteropAccess::CmdTextureBarriers(context, frameSlot, barriers.data(), count)) return false;
    if (useHistory) {
        // The history image is not part of the graph's plan, so its transition is logged as
        // private, while the output's two are logged as graph transitions.
        execution.RecordPrivateTransition(historyTransition);
        tracker_.Commit(historyTransition);
    }
    execution.RecordGraphTransition(write);
    tracker_.Commit(write);

    const TemporalPush push{{width_, height_},
                            {1.0f / static_cast<float>(width_), 1.0f / static_cast<float>(height_)},
                            historyWeight,
                            clampExpansion,
                            sharpness,
                            useHistory ? 1u : 0u,
                            {motionCorrection[0], motionCorrection[1]}};
    const std::array<const nri::Descriptor*, 4> views = {colorView, motionView, historyView, outputView};
    frame_.Dispatch(*commands, *pool, *set, views, &push, sizeof(push), width_, height_);

    // Leaves the output in the state the plan promises to later readers. The next frame's history
    // transition starts from this committed state.
    const ResourceTransition read = tracker_.PlanTransition(ImageStateKey(outImage), {entry->final_state, 0});
    const NriTextureTransitionDesc readBarrier{outImage, read, 0, 0};
    if (!NriInteropAccess::CmdTextureBarriers(context, frameSlot, &readBarrier, 1)) return false;
    execution.RecordGraphTransition(read);
    tracker_.Commit(read);

    // Reached only once the closing barrier is recorded; this is what lets frame frameNumber + 1
    // accept the image as history.
    valid_[out] = true;
    writtenAt_[out] = frameNumber;
    lastWritten_ = static_cast<int>(out);
    encoding_ = encoding;
    return frame_.Finish();
}

// Drops the history but keeps the images, their tracked states and lastWritten_, so the last
// output can still be fetched and the next Execute starts from colour alone.
void TemporalAaPass::ResetHistory() {
    valid_ = {};
    historyUsed_ = false;
}

// Returns to the unconfigured state. Handles are nulled after release, so a repeated call finds
// nothing to destroy. Descriptor sets go with their pools and are not freed singly.
void TemporalAaPass::InvalidateScreenResources() {
    const nri::CoreInterface* core = frame_.Core();
    if (core != nullptr) {
        if (pool_ != nullptr) core->DestroyDescriptorPool(pool_);
        for (std::vector<SetBlock>& list : extraSets_) {
            for (const SetBlock& block : list) core->DestroyDescriptorPool(block.pool);
        }
    }
    for (std::vector<SetBlock>& list : extraSets_) list.clear();
    pool_ = nullptr;
    sets_ = {};
    setSerials_ = {};
    setsUsed_ = {};
    if (NriInteropContext* context = frame_.Context()) {
        for (const NriOwnedTexture2D& image : history_) {
            if (image.image != nullptr) context->DestroyOwnedTexture(image.image);
        }
    }
    history_ = {};
    valid_ = {};
    writtenAt_ = {};
    lastWritten_ = -1;
    historyUsed_ = false;
    encoding_ = {};
    width_ = 0;
    height_ = 0;
    tracker_.Clear();
    frame_.InvalidateScreenResources();
}

void TemporalAaPass::Shutdown() {
    // Has to come first: it reaches the device interface and the context through frame_.
    InvalidateScreenResources();
    frame_.Shutdown();
}

// Null until an Execute has completed. The image alternates with the frame number, so it must be
// fetched again after each Execute.
VkImage_T* TemporalAaPass::OutputImage() const { return lastWritten_ < 0 ? nullptr : history_[lastWritten_].image; }

VkImageView_T* TemporalAaPass::OutputView() const {
    return lastWritten_ < 0 ? nullptr : history_[lastWritten_].sampledView;
}

// False before Configure, since both images must exist and belong to the context.
bool TemporalAaPass::HistoryOwnedByNri() const {
    const NriInteropContext* context = frame_.Context();
    if (context == nullptr) return false;
    for (const NriOwnedTexture2D& image : history_) {
        if (image.image == nullptr || !context->OwnsTexture(image.image)) return false;
    }
    return true;
}

bool TemporalAaPass::ComputeOwnedByNri() const { return frame_.ComputeOwnedByNri() && pool_ != nullptr; }

}  // namespace Fast::Tavro
