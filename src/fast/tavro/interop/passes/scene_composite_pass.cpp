/*
 * Blends the scene colour with its twelve input images into one RGBA16F output through a single
 * compute dispatch. Initialize describes the program to the shared frame helper and Configure
 * binds the output. Each Execute then checks its arguments, takes a descriptor set from the blocks
 * of its frame-slot parity, builds the push constants and dispatches. The dispatch uses a pipeline
 * specialised for the switches in those constants, or the general one when there is none. Such
 * pipelines are compiled on first use or ahead of time through Prepare, one at a time, and
 * TakeBackground hands the finished one over.
 */
#include "fast/tavro/interop/passes/scene_composite_pass.h"

#include <vulkan/vulkan.h>

#include <exception>
#include <string>
#include <vector>

#include "fast/nri/nri.h"
#include "fast/pica/pica_preparation_queue.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/settings/toon_settings.h"

namespace Fast::Tavro {

namespace {

constexpr EffectResource kCompositeOutput = EffectResource::SceneCompositeOutput;
// Twelve sampled inputs plus the output at register 7 and the sampler at register 8, which is why
// the input registers jump from 6 to 9.
constexpr std::uint32_t kRangeCount = 14;
constexpr std::uint32_t kCompositeSamplerRange = 8;
constexpr std::uint32_t kOutputRange = 7;
// The register of each input pair, in argument order.
constexpr std::array<std::uint32_t, 12> kInputRanges = {0, 1, 2, 3, 4, 9, 6, 5, 10, 11, 12, 13};

}  // namespace

// A program made on the preparation queue.
struct SceneCompositePass::Background {
    // Kept so that the queue can be asked about the task, or told to complete it, after Submit has
    // returned.
    std::shared_ptr<Renderer3ds::PicaPreparationTask> task;
    // Not owned; the queue must live until TakeBackground has taken the task in.
    Renderer3ds::PicaPreparationQueue* queue = nullptr;
    std::size_t index = 0;
    // Written inside the queued task, so it may be read only after Finished or Complete has shown
    // the task to be over.
    nri::Pipeline* program = nullptr;
};

SceneCompositePass::SceneCompositePass() : frame_("scene composite", "scene composite pass is not initialized") {}

SceneCompositePass::~SceneCompositePass() { Shutdown(); }

bool SceneCompositePass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                    NriInteropContext& context) {
    // Releases the pools and pipelines of an earlier initialization, which would otherwise be lost
    // when the frame is set up again.
    Shutdown();
    PostEffectPassProgram program;
    // Every range starts as a sampled texture; the two exceptions are then overwritten by
    // register.
    program.ranges.assign(kRangeCount, PostEffectPassRange::SampledTexture);
    program.ranges[kOutputRange] = PostEffectPassRange::StorageTexture;
    program.ranges[kCompositeSamplerRange] = PostEffectPassRange::Sampler;
    program.rootConstantBytes = sizeof(CompositeState);
    program.glsl = BuildSceneCompositeComputeShader();
    program.shaderName = "tavro_scene_composite.comp";
    program.storageFormats = {{VK_FORMAT_R16G16B16A16_SFLOAT, "RGBA16F"}};
    // Bilinear, so an input of another size is filtered rather than picked; the guides that must not be
    // filtered (the unsigned outline guide among them) are fetched without the sampler.
    program.sampler = PostEffectPassSampler::Linear;
    // The pass brings its own sets from AddDescriptorPool, because one frame may execute it many
    // times and each execution needs a set of its own.
    program.twoDescriptorSets = false;
    program.storageFailure = "RGBA16F composite storage unavailable";
    program.deviceFailure = "NRI scene composite device unavailable";
    program.layoutFailure = "NRI scene composite layout failed";
    program.pipelineFailure = "NRI scene composite pipeline failed";
    program.samplerFailure = "NRI scene composite sampler failed";
    program.compilerMessageAsReason = true;
    return frame_.Initialize(physicalDevice, device, context, program);
}

// The format and usage asked for here must agree with the storage format declared in Initialize.
// No descriptor set is touched, since Execute writes the views afresh each time.
bool SceneCompositePass::Configure(const NriEffectGraphTransientImageBinding& output) {
    if (!frame_.Configure(output, {kCompositeOutput, VK_FORMAT_R16G16B16A16_SFLOAT,
                                   VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT})) {
        return false;
    }
    return true;
}

void SceneCompositePass::InvalidateScreenResources() {
    frame_.InvalidateScreenResources();
    // The encoding described the output that has just been let go. Compiled programs do not depend
    // on the screen size and stay.
    encoding_ = {};
}

// Destroying a pool frees its sets with it, so only the pools are destroyed. The reset also brings
// back the serial that marks a slot as unused. Needs the core interface, so it has to run before
// the frame is shut down.
void SceneCompositePass::DestroyBlocks() {
    const nri::CoreInterface* core = frame_.Core();
    for (FrameDescriptors& frame : frames_) {
        for (DescriptorBlock& block : frame.blocks) {
            if (core != nullptr && block.pool != nullptr) core->DestroyDescriptorPool(block.pool);
        }
        frame = FrameDescriptors{};
    }
}

// The task is known to be over before its program is read. A null result leaves the slot empty and
// not marked as failed, so ProgramFor compiles it itself and records the outcome.
bool SceneCompositePass::TakeBackground(bool wait) {
    if (background_ == nullptr) return true;
    Background& build = *background_;
    if (!build.queue->Finished(*build.task)) {
        if (!wait) return false;
        build.queue->Complete(*build.task);
    }
    // A program that could not be made is left to the frame that needs it, which keeps the failure.
    if (programs_[build.index] == nullptr && !programsFailed_[build.index]) {
        programs_[build.index] = build.program;
    } else if (build.program != nullptr && frame_.Core() != nullptr) {
        // The slot was filled or marked as failed in the meantime, so the surplus pipeline is
        // destroyed here, as nothing else would hold it.
        frame_.Core()->DestroyPipeline(build.program);
    }
    background_.reset();
    return true;
}

bool SceneCompositePass::PreparationDone(bool wait) { return TakeBackground(wait); }

// Meant to be called repeatedly: the call that submits the work returns false, and a later one
// takes the result in and returns true. A false result may also mean that another combination is
// still being made, in which case nothing was submitted for this one. An unavailable pass returns
// true, as there is nothing to wait for.
bool SceneCompositePass::Prepare(SceneCompositeProgramSwitches switches, Renderer3ds::PicaPreparationQueue& queue) {
    if (!frame_.Available()) return true;
    TakeBackground(false);
    const std::size_t index = switches.Index();
    if (programs_[index] != nullptr || programsFailed_[index]) return true;
    if (background_ != nullptr) return false;
    // Must exist before Submit, because the task writes into this heap object. Its address stays
    // the same until TakeBackground resets it, which happens only after the task is over.
    background_ = std::make_unique<Background>();
    Background& build = *background_;
    build.queue = &queue;
    build.index = index;
    // The switches and index are copied, but the build record and the frame are captured by
    // reference, so neither may go away while the task runs. DestroyPrograms waits for that
    // reason.
    build.task = queue.Submit([&build, &frame = frame_, switches, index] {
        const std::string name = "tavro_scene_composite_" + std::to_string(index) + ".comp";
        build.program = frame.CreateProgram(
            SpecializeSceneCompositeComputeShader(BuildSceneCompositeComputeShader(), switches), name.c_str());
    });
    return false;
}

void SceneCompositePass::DestroyPrograms() {
    // Has to come first: the running task uses the frame, and its pipeline must reach the array,
    // or be destroyed, before the loop below clears everything.
    TakeBackground(true);
    const nri::CoreInterface* core = frame_.Core();
    for (nri::Pipeline*& program : programs_) {
        if (core != nullptr && program != nullptr) core->DestroyPipeline(program);
        program = nullptr;
    }
    programsFailed_ = {};
}

const nri::Pipeline* SceneCompositePass::ProgramFor(const CompositeState& state) {
    const SceneCompositeProgramSwitches switches = SceneCompositeProgramSwitchesOf(state);
    const std::size_t index = switches.Index();
    // The program being made in the background is taken in, and waited for when this frame needs it.
    TakeBackground(background_ != nullptr && background_->index == index);
    // A known failure returns null at once. The wait above applies only to the same combination:
    // with index 3 in the background and index 5 needed now, 5 is compiled here without waiting
    // for 3.
    if (programs_[index] != nullptr || programsFailed_[index]) return programs_[index];
    const std::string name = "tavro_scene_composite_" + std::to_string(index) + ".comp";
    programs_[index] = frame_.CreateProgram(
        SpecializeSceneCompositeComputeShader(BuildSceneCompositeComputeShader(), switches), name.c_str());
    // Remembers the failure so that later frames do not compile the same program again; only
    // DestroyPrograms clears it.
    programsFailed_[index] = programs_[index] == nullptr;
    return programs_[index];
}

// Pools and pipelines are destroyed through the frame's core interface, so the frame goes last.
// Everything is cleared on the way, so a second call, such as the destructor's, finds nothing left
// to destroy.
void SceneCompositePass::Shutdown() {
    DestroyBlocks();
    DestroyPrograms();
    frame_.Shutdown();
    encoding_ = {};
}

// Appends one block of 64 sets, with room for 64 samplers, 64 storage textures and 64 * 12 = 768
// sampled textures. The block joins the frame only when complete, so a failure leaves the list as
// it was.
bool SceneCompositePass::AddDescriptorPool(FrameDescriptors& frame) {
    const nri::CoreInterface* core = frame_.Core();
    DescriptorBlock block;
    nri::DescriptorPoolDesc poolDesc;
    poolDesc.descriptorSetMaxNum = kSetsPerBlock;
    poolDesc.samplerMaxNum = kSetsPerBlock;
    poolDesc.textureMaxNum = kSetsPerBlock * 12;
    poolDesc.storageTextureMaxNum = kSetsPerBlock;
    if (core->CreateDescriptorPool(frame_.NriDevice(), poolDesc, block.pool) != nri::Result::SUCCESS) {
        return frame_.Fail("NRI scene composite descriptor allocation failed");
    }
    if (core->AllocateDescriptorSets(*block.pool, *frame_.Layout(), 0, block.sets.data(), kSetsPerBlock, 0) !=
        nri::Result::SUCCESS) {
        // The pool is not in the list yet, so DestroyBlocks would never find it.
        core->DestroyDescriptorPool(block.pool);
        return frame_.Fail("NRI scene composite descriptor allocation failed");
    }
    const nri::Descriptor* samplers[] = {frame_.Sampler()};
    const nri::DescriptorRangeUpdateDesc update{samplers, 1, 0};
    // The sampler is the same for each execution, so it is written once per set here, and Execute
    // leaves that register alone.
    for (nri::DescriptorSet* set : block.sets) core->UpdateDescriptorRanges(*set, kCompositeSamplerRange, 1, &update);
    frame.blocks.push_back(block);
    return true;
}

// The command buffer argument is unused; the one recorded into is looked up by frame slot. Every
// input image must be given, even for an effect that is switched off. All checks and view lookups
// come before a set is taken and before any barrier, so a refusal up to there records no barrier
// or dispatch.
bool SceneCompositePass::Execute(VkCommandBuffer_T*, std::uint32_t frameSlot, std::uint64_t frameSerial,
                                 VkImage_T* sceneColor, std::uint32_t sceneColorFormat, VkImage_T* ambientOcclusion,
                                 std::uint32_t ambientOcclusionFormat, VkImage_T* reflection,
                                 std::uint32_t reflectionFormat, VkImage_T* materialGuide,
                                 std::uint32_t materialGuideFormat, VkImage_T* image5, std::uint32_t format5,
                                 VkImage_T* image6, std::uint32_t format6, VkImage_T* image7, std::uint32_t format7,
                                 VkImage_T* image8, std::uint32_t format8, VkImage_T* image9, std::uint32_t format9,
                                 VkImage_T* image10, std::uint32_t format10, VkImage_T* image11,
                                 std::uint32_t format11, VkImage_T* image12, std::uint32_t format12,
                                 bool globalIllumination, float diffuseIntensity, bool ambientOcclusionEnabled,
                                 std::uint32_t ambientOcclusionDebugView, bool reflections, float reflectionStrength,
                                 std::uint32_t reflectionDebugView, bool outline, const ToonStyleSettings& toon,
                                 SceneColorEncoding encoding, const EffectPassBarrierPlan& plan) {
    const std::array<std::pair<VkImage_T*, std::uint32_t>, 12> inputs = {{
        {sceneColor, sceneColorFormat},
        {ambientOcclusion, ambientOcclusionFormat},
        {reflection, reflectionFormat},
        {materialGuide, materialGuideFormat},
        {image5, format5},
        {image6, format6},
        {image7, format7},
        {image8, format8},
        {image9, format9},
        {image10, format10},
        {image11, format11},
        {image12, format12},
    }};
    const EffectPassOutputBarrier* entry = plan.Find(kCompositeOutput);
    const std::uint32_t width = frame_.Width();
    const std::uint32_t height = frame_.Height();
    // Refusals keep the reason as it was.
    if (!frame_.Configured() || width == 0 || height == 0 || !KnownSceneColorEncoding(encoding) ||
        frame_.Output().tracker == nullptr || !plan.Valid() || entry == nullptr ||
        entry->resource == EffectResource::None || entry->write_state == ResourceAccess::Undefined) {
        return false;
    }
    for (const auto& input : inputs) {
        if (input.first == nullptr) return false;
    }
    NriInteropContext& context = *frame_.Context();
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (commands == nullptr) return false;

    // Indexed by register rather than by argument. The sampler's entry stays null, as
    // AddDescriptorPool has already written it.
    std::array<const nri::Descriptor*, kRangeCount> views{};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!context.WrapTexture(inputs[i].first, inputs[i].second, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, width,
                                 height, 1, 1, 1)) {
            return false;
        }
        // The sixth input, for example, lands in register 9 and the eighth in register 5.
        views[kInputRanges[i]] = NriInteropAccess::TextureView(context, inputs[i].first, false);
        if (views[kInputRanges[i]] == nullptr) return false;
    }
    views[kOutputRange] = NriInteropAccess::TextureView(context, frame_.OutputImage(), true);
    if (views[kOutputRange] == nullptr) return false;

    FrameDescriptors& descriptors = frames_[frameSlot & 1u];
    // A new serial on this parity starts again from the first set, which overwrites the sets of
    // the parity's previous frame. That frame's work must therefore be finished by then.
    if (descriptors.serial != frameSerial) {
        descriptors.serial = frameSerial;
        descriptors.used = 0;
    }
    // With one block present, the execution counted as 63 takes set 63 of block 0, and the one
    // counted as 64 gives block 1 and set 0, which adds a pool. The count rises by one at a time,
    // so the index is never more than one past the end. Blocks are kept for later frames.
    const std::uint64_t blockIndex = descriptors.used / kSetsPerBlock;
    if (blockIndex == descriptors.blocks.size() && !AddDescriptorPool(descriptors)) return false;
    DescriptorBlock& block = descriptors.blocks[blockIndex];
    nri::DescriptorSet& set = *block.sets[descriptors.used % kSetsPerBlock];
    // Counted before anything is recorded, so a set handed out is not rewritten within the same
    // serial even if a later step fails.
    ++descriptors.used;

    SceneCompositeStateInputs stateInputs;
    stateInputs.width = width;
    stateInputs.height = height;
    stateInputs.globalIllumination = globalIllumination;
    stateInputs.diffuseIntensity = diffuseIntensity;
    // Read on every execution with global illumination on, and only then.
    stateInputs.globalIlluminationDebugView = globalIllumination ? GlobalIlluminationDebugView() : 0u;
    stateInputs.ambientOcclusion = ambientOcclusionEnabled;
    stateInputs.ambientOcclusionDebugView = ambientOcclusionDebugView;
    stateInputs.reflections = reflections;
    stateInputs.reflectionStrength = reflectionStrength;
    stateInputs.reflectionDebugView = reflectionDebugView;
    stateInputs.outline = outline;
    // The pointer is read only while the state is built just below; the state holds copies of the
    // values.
    stateInputs.toon = &toon;
    stateInputs.encoding = encoding;
    const CompositeState state = BuildSceneCompositeState(stateInputs);

    frame_.BeginExecution(plan);
    if (!frame_.TransitionOutput(frameSlot, entry->write_state, frame_.UnavailableReason())) return false;
    // Must lie between the two transitions. ProgramFor may compile or wait here, so the first
    // frame with a new combination of switches can take longer.
    frame_.Dispatch(*commands, *block.pool, set, views, &state, sizeof(state), width, height, ProgramFor(state));
    if (!frame_.TransitionOutput(frameSlot, entry->final_state, frame_.UnavailableReason())) return false;
    // Set only once the dispatch and both transitions have gone through, so a failed execution
    // leaves the previous encoding in place.
    encoding_ = encoding;
    return frame_.Finish();
}

}  // namespace Fast::Tavro
