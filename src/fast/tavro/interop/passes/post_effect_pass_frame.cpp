/*
 * Builds one compute pipeline through NRI, binds it to a single output image and records its
 * dispatches with the barriers around them. Initialize makes the layout, pipeline and sampler,
 * which do not depend on the screen size; Configure adopts an output and, for passes that use the
 * frame's own sets, allocates two descriptor sets. An execution then runs from a Begin call
 * through Commands, the inputs, TransitionOutput, Dispatch and TransitionOutput again to Finish.
 * All state lives in Impl, and a failure leaves its text in the reason that UnavailableReason
 * returns.
 */
#include "fast/tavro/interop/passes/post_effect_pass_frame.h"

#include <vulkan/vulkan.h>

#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

#include "fast/nri/nri.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {

namespace {

// Throws so that Build can stop at the first missing condition; Initialize catches the exception
// and keeps its text as the reason.
void Require(bool ok, const std::string& message) {
    if (!ok) throw std::runtime_error(message);
}

// The sampler case leaves the switch and shares the final return, so a value outside the enum also
// maps to SAMPLER.
nri::DescriptorType RangeType(PostEffectPassRange range) {
    switch (range) {
        case PostEffectPassRange::SampledTexture: return nri::DescriptorType::TEXTURE;
        case PostEffectPassRange::StorageTexture: return nri::DescriptorType::STORAGE_TEXTURE;
        case PostEffectPassRange::ConstantBuffer: return nri::DescriptorType::CONSTANT_BUFFER;
        case PostEffectPassRange::Sampler: break;
    }
    return nri::DescriptorType::SAMPLER;
}

// Accepts a binding only if it is the expected resource in the expected format, with both views
// present and a size, mip count and layer count above zero. The usage may hold more bits than
// required but must hold all of those: usage 0xC passes for a required 0x8, usage 0x4 fails for a
// required 0xC.
bool UsableBinding(const NriEffectGraphTransientImageBinding& b, const PostEffectPassOutput& expected) {
    if (b.resource == EffectResource::None || b.resource != expected.resource) return false;
    if (b.texture.image == nullptr || b.texture.sampledView == nullptr || b.texture.storageView == nullptr) return false;
    if (b.format != expected.format || (b.usage & expected.requiredUsage) != expected.requiredUsage) return false;
    if (b.width == 0 || b.height == 0 || b.mipCount == 0 || b.layerCount == 0 || b.slot == 255) return false;
    // State is tracked either for the whole image or for each mip, never both: one mip needs the
    // single tracker, while a chain of 5 mips needs an array of exactly 5 trackers and no single
    // one.
    if (b.mipCount == 1) return b.tracker != nullptr && b.mipTrackers == nullptr;
    return b.tracker == nullptr && b.mipTrackers != nullptr && b.mipTrackerCount == b.mipCount;
}

// Configure tells the two failures apart by comparing pointers, not text, so CreateSets must
// return these very constants.
constexpr const char* kPoolFailed = "descriptor pool failed";
constexpr const char* kSetsFailed = "descriptor allocation failed";

// A compute pipeline on `layout` from SPIR-V words; null for no words or a failed creation.
nri::Pipeline* PostEffectComputePipeline(const nri::CoreInterface& core, nri::Device& device,
                                         NriInteropContext& context, const nri::PipelineLayout& layout,
                                         const std::vector<std::uint32_t>& words) {
    // No words means the shader did not compile; Build relies on the null result to report this in
    // the same place as a failed pipeline creation.
    if (words.empty()) return nullptr;
    nri::ComputePipelineDesc desc;
    desc.pipelineLayout = &layout;
    // The size is given in bytes: 100 SPIR-V words are passed as 400. The entry point has to be
    // called main.
    desc.shader = {nri::Stage::COMPUTE_SHADER, words.data(), words.size() * sizeof(std::uint32_t), "main"};
    desc.pipelineCache = NriInteropAccess::PipelineCache(context);
    nri::Pipeline* pipeline = nullptr;
    if (core.CreateComputePipeline(&device, desc, pipeline) != nri::Result::SUCCESS) return nullptr;
    return pipeline;
}

}  // namespace

// Holds state of two lifetimes. The layout, pipeline and sampler last from Initialize to Shutdown,
// while the pools, sets and output are replaced whenever Configure takes a new binding. The NRI
// objects are raw pointers that no destructor frees, so DestroyAll must run before an Impl is
// overwritten or dropped.
struct PostEffectPassFrame::Impl {
    std::string name;
    std::string notInitialized;
    std::string reason;

    VkDevice_T* vkDevice = nullptr;
    NriInteropContext* context = nullptr;
    const nri::CoreInterface* core = nullptr;
    nri::Device* device = nullptr;
    std::vector<PostEffectPassRange> ranges;
    PostEffectPassSampler samplerKind = PostEffectPassSampler::None;
    bool twoDescriptorSets = true;
    std::string poolFailure;
    std::string setsFailure;
    std::string resizeWaitFailure;
    nri::PipelineLayout* layout = nullptr;
    nri::Pipeline* pipeline = nullptr;
    nri::Descriptor* sampler = nullptr;
    bool available = false;

    // One pool holds both regular sets, indexed by frameSlot & 1. It stays null for passes that
    // allocate their own sets.
    nri::DescriptorPool* pool = nullptr;
    std::array<nri::DescriptorSet*, 2> sets{};
    // A set bound in the open recording must not be written again: further executions in the same
    // recording of a slot take sets of their own, kept for later recordings.
    struct ExtraSet {
        nri::DescriptorPool* pool = nullptr;
        nri::DescriptorSet* set = nullptr;
    };
    // Extra sets for each parity, in order of use: execution n of a recording, counted from 0,
    // takes entry n - 1, and execution 0 takes the regular set.
    std::array<std::vector<ExtraSet>, 2> extraSets;
    // The frame serial last seen for each parity, and how many sets that recording has taken so
    // far. A changed serial starts the count again at 0.
    std::array<std::uint64_t, 2> setSerials{};
    std::array<std::uint32_t, 2> setsUsed{};
    NriEffectGraphTransientImageBinding output;

    bool barriersOwned = false;
    EffectPassBarrierExecution lastExecution;

    std::string Nri(const char* what) const { return "NRI " + name + " " + what; }
    // Prefers the pass's own wording and falls back to the standard text when that is empty.
    static std::string Or(const std::string& chosen, std::string standard) {
        return chosen.empty() ? std::move(standard) : chosen;
    }

    // Creates everything that does not depend on the output size and throws at the first failure.
    // Objects already made stay in their members, where DestroyAll finds them. A handle whose
    // creation failed is set back to null so that it is never destroyed.
    void Build(VkPhysicalDevice_T* physicalDevice, const PostEffectPassProgram& program) {
        for (const PostEffectPassProgram::StorageFormat& storage : program.storageFormats) {
            // Starts zeroed, so without a physical device each listed storage format counts as
            // unsupported and Build fails here.
            VkFormatProperties properties{};
            if (physicalDevice != nullptr) {
                vkGetPhysicalDeviceFormatProperties(physicalDevice, static_cast<VkFormat>(storage.format), &properties);
            }
            Require((properties.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) != 0,
                    Or(program.storageFailure, std::string(storage.label) + " " + name + " storage is unavailable"));
        }
        device = NriInteropAccess::Device(*context);
        core = NriInteropAccess::Core(*context);
        if (device == nullptr || core == nullptr) {
            // A null core is what the cleanup code checks before it destroys anything, so a core
            // without a device is dropped as well.
            core = nullptr;
            throw std::runtime_error(Or(program.deviceFailure, Nri("device is unavailable")));
        }

        std::vector<nri::DescriptorRangeDesc> rangeDescs;
        // The position in the list becomes the binding number: texture, storage texture, sampler
        // gives bindings 0, 1 and 2. The shader's bindings and the views passed to Dispatch must
        // follow the same order.
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            rangeDescs.push_back({static_cast<std::uint32_t>(i), 1, RangeType(ranges[i]), nri::Stage::COMPUTE_SHADER});
        }
        const nri::DescriptorSetDesc set{0, rangeDescs.data(), static_cast<std::uint32_t>(rangeDescs.size())};
        const nri::RootConstantDesc constants{0, program.rootConstantBytes, nri::Stage::COMPUTE_SHADER};
        nri::PipelineLayoutDesc layoutDesc;
        // A pass without root constants passes null and a count of 0 rather than a range of zero
        // bytes. Dispatch likewise skips the constants when their size is 0.
        layoutDesc.rootConstants = program.rootConstantBytes != 0 ? &constants : nullptr;
        layoutDesc.rootConstantNum = program.rootConstantBytes != 0 ? 1 : 0;
        layoutDesc.descriptorSets = &set;
        layoutDesc.descriptorSetNum = 1;
        layoutDesc.shaderStages = nri::Stage::COMPUTE_SHADER;
        if (program.ignoreGlobalSpirvOffsets) layoutDesc.flags = nri::PipelineLayoutBit::IGNORE_GLOBAL_SPIRV_OFFSETS;
        if (core->CreatePipelineLayout(device, layoutDesc, layout) != nri::Result::SUCCESS) {
            layout = nullptr;
            throw std::runtime_error(Or(program.layoutFailure, Nri("layout creation failed")));
        }

        std::vector<std::uint32_t> words;
        std::string compileFailure;
        // A failed compilation normally does not end Build here. The words stay empty, the
        // pipeline comes back null, and the compiler's message is appended to the pipeline failure
        // below. With compilerMessageAsReason the message alone becomes the reason.
        try {
            words = context->shaderCompiler.Resolve(program.glsl, Renderer::SpirvStage::Compute, program.shaderName, {});
        } catch (const std::exception& failure) {
            if (program.compilerMessageAsReason) throw std::runtime_error(failure.what());
            words.clear();
            compileFailure = failure.what();
        }
        pipeline = PostEffectComputePipeline(*core, *device, *context, *layout, words);
        if (pipeline == nullptr) {
            // A shader that did not compile is named with the compiler's message.
            const std::string failure = Or(program.pipelineFailure, Nri("pipeline creation failed"));
            throw std::runtime_error(compileFailure.empty() ? failure : failure + ": " + compileFailure);
        }

        if (samplerKind != PostEffectPassSampler::None) {
            const nri::Filter filter =
                samplerKind == PostEffectPassSampler::Linear ? nri::Filter::LINEAR : nri::Filter::NEAREST;
            nri::SamplerDesc samplerDesc;
            samplerDesc.minification = filter;
            samplerDesc.magnification = filter;
            samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = nri::AddressMode::CLAMP_TO_EDGE;
            if (core->CreateSampler(device, samplerDesc, sampler) != nri::Result::SUCCESS) {
                sampler = nullptr;
                throw std::runtime_error(Or(program.samplerFailure, Nri("sampler creation failed")));
            }
        }
    }

    // A pool of `count` sets of the layout with the sampler written; a failure leaves nothing behind and
    // names what failed.
    const char* CreateSets(std::uint32_t count, nri::DescriptorPool*& created, nri::DescriptorSet** out) {
        // Adding the comparison results counts the ranges of each type for one set. For two
        // textures, one storage texture and one sampler with count 2, the pool gets room for 4
        // textures, 2 storage textures and 2 samplers.
        std::uint32_t textures = 0, storages = 0, samplers = 0, constants = 0;
        for (PostEffectPassRange range : ranges) {
            constants += range == PostEffectPassRange::ConstantBuffer;
            textures += range == PostEffectPassRange::SampledTexture;
            storages += range == PostEffectPassRange::StorageTexture;
            samplers += range == PostEffectPassRange::Sampler;
        }
        nri::DescriptorPoolDesc poolDesc;
        poolDesc.descriptorSetMaxNum = count;
        poolDesc.textureMaxNum = count * textures;
        poolDesc.storageTextureMaxNum = count * storages;
        poolDesc.samplerMaxNum = count * samplers;
        poolDesc.constantBufferMaxNum = count * constants;
        created = nullptr;
        if (core->CreateDescriptorPool(device, poolDesc, created) != nri::Result::SUCCESS) {
            created = nullptr;
            return kPoolFailed;
        }
        // Fills count entries of out, so the caller must provide that many. On failure, destroying
        // the pool also releases whatever was allocated from it.
        if (core->AllocateDescriptorSets(*created, *layout, 0, out, count, 0) != nri::Result::SUCCESS) {
            core->DestroyDescriptorPool(created);
            created = nullptr;
            return kSetsFailed;
        }
        // The sampler does not change between executions, so it is written once here into each new
        // set. That lets a pass give Dispatch a null view at the sampler's position.
        if (sampler != nullptr) {
            const nri::Descriptor* samplerViews[] = {sampler};
            const nri::DescriptorRangeUpdateDesc update{samplerViews, 1, 0};
            for (std::size_t i = 0; i < ranges.size(); ++i) {
                if (ranges[i] != PostEffectPassRange::Sampler) continue;
                for (std::uint32_t set = 0; set < count; ++set) {
                    core->UpdateDescriptorRanges(*out[set], static_cast<std::uint32_t>(i), 1, &update);
                }
            }
        }
        return nullptr;
    }

    // Frees the regular pool and the extra ones, then forgets the output. Sets are released with
    // their pools and need only be cleared. This does not wait for the GPU: recorded work that
    // uses the sets must be complete first, which Configure sees to before it replaces them.
    // Calling it twice does no harm, as the lists and pointers are empty by then.
    void DropScreenResources() {
        if (core != nullptr && pool != nullptr) core->DestroyDescriptorPool(pool);
        for (std::vector<ExtraSet>& list : extraSets) {
            for (const ExtraSet& extra : list) {
                if (core != nullptr && extra.pool != nullptr) core->DestroyDescriptorPool(extra.pool);
            }
            list.clear();
        }
        setSerials = {};
        setsUsed = {};
        pool = nullptr;
        sets = {};
        output = {};
        barriersOwned = false;
        lastExecution = {};
    }

    // Releases objects in reverse order of dependence: pools with their sets first, then sampler
    // and pipeline, and last the layout they were made on. Null checks let it run after a Build
    // that stopped halfway.
    void DestroyAll() {
        DropScreenResources();
        if (core != nullptr) {
            if (sampler != nullptr) core->DestroyDescriptor(sampler);
            if (pipeline != nullptr) core->DestroyPipeline(pipeline);
            if (layout != nullptr) core->DestroyPipelineLayout(layout);
        }
        sampler = nullptr;
        pipeline = nullptr;
        layout = nullptr;
    }
};

PostEffectPassFrame::PostEffectPassFrame(std::string name, std::string notInitializedReason)
    : impl_(std::make_unique<Impl>()) {
    impl_->name = std::move(name);
    impl_->notInitialized = std::move(notInitializedReason);
    impl_->reason = impl_->notInitialized;
}

PostEffectPassFrame::~PostEffectPassFrame() { Shutdown(); }

// Can be called again at any time, since it starts with a Shutdown. The context is kept by pointer
// and must outlive the use of this object. After a failure Available stays false and the reason
// says why.
bool PostEffectPassFrame::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context,
                                     const PostEffectPassProgram& program) {
    Shutdown();
    Impl& s = *impl_;
    s.vkDevice = device;
    s.context = &context;
    if (!context.Available()) {
        s.reason = context.UnavailableReason();
        return false;
    }
    // Build and CreateSets read these members, so they are set before Build runs. The failure
    // texts are copied because Configure needs them later, when the program description may be
    // gone.
    s.ranges = program.ranges;
    s.samplerKind = program.sampler;
    s.twoDescriptorSets = program.twoDescriptorSets;
    s.poolFailure = Impl::Or(program.descriptorPoolFailure, s.Nri("descriptor pool failed"));
    s.setsFailure = Impl::Or(program.descriptorSetsFailure, s.Nri("descriptor allocation failed"));
    s.resizeWaitFailure = program.resizeWaitFailure;
    try {
        s.Build(physicalDevice, program);
    } catch (const std::exception& failure) {
        // What was made stays for Shutdown.
        s.reason = failure.what();
        return false;
    }
    s.available = true;
    s.reason.clear();
    return true;
}

bool PostEffectPassFrame::Configure(const NriEffectGraphTransientImageBinding& output,
                                    const PostEffectPassOutput& expected) {
    Impl& s = *impl_;
    if (!s.available || !UsableBinding(output, expected)) return false;
    // The same image with the same size and trackers keeps its sets, so a call in each frame costs
    // neither a wait nor an allocation.
    if (s.output.texture.image == output.texture.image && s.output.width == output.width &&
        s.output.height == output.height && s.output.tracker == output.tracker &&
        s.output.mipTrackers == output.mipTrackers && (s.pool != nullptr || !s.twoDescriptorSets)) {
        return true;
    }
    if (!s.twoDescriptorSets) {
        // Sets are written at execution and recycled per frame serial, so nothing recorded is affected.
        InvalidateScreenResources();
        s.output = output;
        return true;
    }
    // Recorded work may still use the old descriptor sets.
    if (s.output.width != 0 && !s.context->CompleteRecordedWork()) {
        return s.resizeWaitFailure.empty() ? false : Fail(s.resizeWaitFailure);
    }
    InvalidateScreenResources();
    s.output = output;

    // The old sets are gone by now, so a failed allocation also clears the new output. Configured
    // then returns false instead of reporting an output without sets.
    if (const char* failure = s.CreateSets(2, s.pool, s.sets.data())) {
        s.DropScreenResources();
        return Fail(failure == kPoolFailed ? s.poolFailure : s.setsFailure);
    }
    s.reason.clear();
    return true;
}

void PostEffectPassFrame::InvalidateScreenResources() { impl_->DropScreenResources(); }

// Returns the object to the state after construction, keeping just the two texts given to the
// constructor. The NRI objects are destroyed first because resetting Impl would lose their
// pointers.
void PostEffectPassFrame::Shutdown() {
    Impl& s = *impl_;
    s.DestroyAll();
    std::string name = std::move(s.name);
    std::string notInitialized = std::move(s.notInitialized);
    s = Impl{};
    s.name = std::move(name);
    s.notInitialized = std::move(notInitialized);
    s.reason = s.notInitialized;
}

// Returns false so that a failing step can store its reason and leave in a single return
// statement.
bool PostEffectPassFrame::Fail(std::string reason) {
    impl_->reason = std::move(reason);
    return false;
}

// A width above 0 marks an adopted output, since UsableBinding refuses a width of 0. The pool
// counts only for passes that use the regular sets.
bool PostEffectPassFrame::Configured() const {
    const Impl& s = *impl_;
    return s.available && (s.pool != nullptr || !s.twoDescriptorSets) && s.output.width != 0;
}

const NriEffectGraphTransientImageBinding& PostEffectPassFrame::Output() const { return impl_->output; }

// Reads the context without a check, so Initialize must have been called. A null result has
// already set the reason, and the pass can simply return false.
nri::CommandBuffer* PostEffectPassFrame::Commands(std::uint32_t frameSlot) {
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(*impl_->context, frameSlot);
    if (commands == nullptr) Fail(impl_->name + " NRI command is unavailable");
    return commands;
}

const nri::Descriptor* PostEffectPassFrame::SampledInput(VkImage_T* image, std::uint32_t format, std::uint32_t width,
                                                         std::uint32_t height) {
    Impl& s = *impl_;
    // The image has to be wrapped before its view is asked for, because the view is looked up in
    // the context by the image handle.
    if (!s.context->WrapTexture(image, format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, width, height, 1, 1, 1)) {
        Fail(s.name + " source wrapping failed");
        return nullptr;
    }
    const nri::Descriptor* view = NriInteropAccess::TextureView(*s.context, image, false);
    if (view == nullptr) Fail(s.name + " views are unavailable");
    return view;
}

const nri::Descriptor* PostEffectPassFrame::OutputStorageView() {
    Impl& s = *impl_;
    const nri::Descriptor* view = NriInteropAccess::TextureView(*s.context, s.output.texture.image, true);
    if (view == nullptr) Fail(s.name + " views are unavailable");
    return view;
}

// The flag is cleared at the start and set again only in Finish, so an execution that fails midway
// does not report its barriers as complete.
void PostEffectPassFrame::BeginExecution(const EffectPassBarrierPlan& plan) {
    impl_->barriersOwned = false;
    impl_->lastExecution = plan.BeginExecution(1);
}

void PostEffectPassFrame::BeginOutputExecution(const EffectPassBarrierPlan& plan, EffectResource resource) {
    impl_->barriersOwned = false;
    impl_->lastExecution = plan.BeginOutputExecution(resource, 1);
}

EffectPassBarrierExecution& PostEffectPassFrame::Execution() { return impl_->lastExecution; }

bool PostEffectPassFrame::TransitionOutput(std::uint32_t frameSlot, ResourceAccess target, const std::string& failure) {
    Impl& s = *impl_;
    ResourceStateTracker* tracker = s.output.tracker;
    // An output with several mips has per-mip trackers and no single one, so it fails here. A pass
    // with such an output records its transitions itself through Execution.
    if (tracker == nullptr) return Fail(failure);
    // Planning, recording and committing are separate steps. If the barrier cannot be recorded,
    // the tracker still holds the state the image is really in, and a later attempt plans from
    // there.
    const ResourceTransition transition =
        tracker->PlanTransition(reinterpret_cast<std::uint64_t>(s.output.texture.image), {target, 0});
    if (!NriInteropAccess::CmdTextureBarrier(*s.context, frameSlot, s.output.texture.image, transition, 0, 0)) {
        return Fail(failure);
    }
    s.lastExecution.RecordGraphTransition(transition);
    tracker->Commit(transition);
    return true;
}

// Picks a set not yet used in the open recording, then hands over to the overload below. Slots 0
// and 2 share parity 0. With serial 7, the first dispatch takes sets[0], the second extras[0] and
// the third extras[1]; when serial 8 arrives the count returns to 0 and the same sets are written
// again. It needs a configured pass with twoDescriptorSets, as the pool is dereferenced.
void PostEffectPassFrame::Dispatch(nri::CommandBuffer& commands, std::uint32_t frameSlot,
                                   std::span<const nri::Descriptor* const> views, const void* constants,
                                   std::uint32_t size, std::uint32_t width, std::uint32_t height) {
    Impl& s = *impl_;
    const std::uint32_t parity = frameSlot & 1u;
    const std::uint64_t serial = NriInteropAccess::FrameSerial(*s.context, frameSlot);
    if (serial != s.setSerials[parity]) {
        s.setSerials[parity] = serial;
        s.setsUsed[parity] = 0;
    }
    const std::uint32_t used = s.setsUsed[parity]++;
    nri::DescriptorPool* pool = s.pool;
    nri::DescriptorSet* set = s.sets[parity];
    if (used != 0) {
        std::vector<Impl::ExtraSet>& extras = s.extraSets[parity];
        // The count grows by one per dispatch, so at most one set is missing when the earlier ones
        // could be made. Sets are created on first need and stay until the screen resources are
        // dropped.
        if (extras.size() < used) {
            Impl::ExtraSet extra;
            // Without a set of its own the execution writes the slot's set as before.
            if (s.CreateSets(1, extra.pool, &extra.set) == nullptr) extras.push_back(extra);
        }
        if (extras.size() >= used) {
            pool = extras[used - 1].pool;
            set = extras[used - 1].set;
        }
    }
    Dispatch(commands, *pool, *set, views, constants, size, width, height);
}

void PostEffectPassFrame::Dispatch(nri::CommandBuffer& commands, nri::DescriptorPool& pool, nri::DescriptorSet& set,
                                   std::span<const nri::Descriptor* const> views, const void* constants,
                                   std::uint32_t size, std::uint32_t width, std::uint32_t height,
                                   const nri::Pipeline* pipeline) {
    Impl& s = *impl_;
    for (std::size_t i = 0; i < views.size(); ++i) {
        // A null view leaves the descriptor already in the set, such as the sampler written by
        // CreateSets.
        if (views[i] == nullptr) continue;
        const nri::DescriptorRangeUpdateDesc update{&views[i], 1, 0};
        s.core->UpdateDescriptorRanges(set, static_cast<std::uint32_t>(i), 1, &update);
    }
    // The layout is set before the descriptor set and the root constants because both are bound
    // against it.
    s.core->CmdSetDescriptorPool(commands, pool);
    s.core->CmdSetPipelineLayout(commands, nri::BindPoint::COMPUTE, *s.layout);
    s.core->CmdSetPipeline(commands, pipeline != nullptr ? *pipeline : static_cast<const nri::Pipeline&>(*s.pipeline));
    s.core->CmdSetDescriptorSet(commands, 0, set, nri::BindPoint::COMPUTE);
    if (size != 0) s.core->CmdSetComputeRootConstants(commands, 0, constants, size);
    // Rounds up so that partial groups at the right and bottom edges are covered: 1920 x 1080
    // gives 240 x 135 groups, and a width of 1921 gives 241. The shader must therefore use groups
    // of 8 x 8 and cope with pixels beyond the edge.
    s.core->CmdDispatch(commands, {(width + 7) / 8, (height + 7) / 8, 1});
}

// The last step of a successful execution. It also clears the reason left by an earlier failed
// one.
bool PostEffectPassFrame::Finish() {
    impl_->barriersOwned = true;
    impl_->reason.clear();
    return true;
}

const std::string& PostEffectPassFrame::Name() const { return impl_->name; }
const nri::CoreInterface* PostEffectPassFrame::Core() const { return impl_->core; }
nri::Device* PostEffectPassFrame::NriDevice() const { return impl_->device; }
const nri::PipelineLayout* PostEffectPassFrame::Layout() const { return impl_->layout; }
const nri::Pipeline* PostEffectPassFrame::Pipeline() const { return impl_->pipeline; }
const nri::Descriptor* PostEffectPassFrame::Sampler() const { return impl_->sampler; }
NriInteropContext* PostEffectPassFrame::Context() const { return impl_->context; }

// Returns null without touching the reason, so the caller has to report the failure itself. The
// pipeline should be destroyed through Core() before Shutdown, which clears that pointer.
nri::Pipeline* PostEffectPassFrame::CreateProgram(const std::string& glsl, const char* shaderName) const {
    const Impl& s = *impl_;
    if (s.core == nullptr || s.device == nullptr || s.context == nullptr || s.layout == nullptr) return nullptr;
    std::vector<std::uint32_t> words;
    try {
        words = s.context->shaderCompiler.Resolve(glsl, Renderer::SpirvStage::Compute, shaderName, {});
    } catch (const std::exception&) {
        return nullptr;
    }
    return PostEffectComputePipeline(*s.core, *s.device, *s.context, *s.layout, words);
}
bool PostEffectPassFrame::Available() const { return impl_->available; }
const std::string& PostEffectPassFrame::UnavailableReason() const { return impl_->reason; }
VkImage_T* PostEffectPassFrame::OutputImage() const { return impl_->output.texture.image; }
VkImageView_T* PostEffectPassFrame::OutputView() const { return impl_->output.texture.sampledView; }
std::uint32_t PostEffectPassFrame::Width() const { return impl_->output.width; }
std::uint32_t PostEffectPassFrame::Height() const { return impl_->output.height; }

// Tests the context first, so it can be asked before Initialize and simply returns false.
bool PostEffectPassFrame::OutputOwnedByNri() const {
    const Impl& s = *impl_;
    return s.context != nullptr && s.output.texture.image != nullptr && s.context->OwnsTexture(s.output.texture.image);
}

// True when each object a dispatch needs exists: the pipeline, the pool if the pass uses the
// regular sets, and the sampler if the program asked for one.
bool PostEffectPassFrame::ComputeOwnedByNri() const {
    const Impl& s = *impl_;
    return s.available && s.pipeline != nullptr && (s.pool != nullptr || !s.twoDescriptorSets) &&
           (s.samplerKind == PostEffectPassSampler::None || s.sampler != nullptr);
}

bool PostEffectPassFrame::BarriersOwnedByNri() const { return impl_->barriersOwned; }
const EffectPassBarrierExecution& PostEffectPassFrame::LastBarrierExecution() const { return impl_->lastExecution; }

}  // namespace Fast::Tavro
