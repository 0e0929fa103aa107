/*
 * Runs an ambient occlusion pass whose rendering is done by a module reached through a table of
 * function pointers. The pass fills a host table with callbacks, creates a module instance from
 * it, then hands over one block describing the images and one block per frame. While the module
 * runs, it calls back for shader words, images, views, command buffers and barriers. The callbacks
 * and the pass share one heap-allocated state, which the callbacks recover from the user pointer.
 * Initialize must succeed before Configure, and Configure before Execute; Shutdown destroys the
 * instance before the state that the callbacks read.
 */
#include "fast/tavro/interop/passes/mxao_pass.h"

#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <span>
#include <vector>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/spirv/spirv_stage.h"
#include "fast/tavro/effects/ao/ambient_occlusion_shader_libraries.h"
#include "fast/tavro/effects/ao/immerse_module.h"
#include "fast/tavro/effects/temporal/temporal_view.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/image_state_key.h"
#include "fast/tavro/interop/passes/mxao_shader_pack_cache.h"
#include "fast/tavro/interop/passes/sampled_storage_format.h"
#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/shaders/variants/geometry_normal_codec_shader_library.h"

namespace Fast::Tavro {

namespace {

constexpr const char* kMxaoNotInitialized = "iMMERSE MXAO is not initialized";
constexpr std::uint32_t kMxaoOutputFormat = VK_FORMAT_R32_SFLOAT;
// Both bits are needed: the output is written as a storage image and ends the pass in a
// shader-read state.
constexpr std::uint32_t kMxaoUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
constexpr std::size_t kErrorCapacity = 256;

// What configure is handed, laid out as the module reads it.
struct MxaoConfiguration {
    VkImage_T* output = nullptr;
    const void* outputTracker = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    VkImage_T* depth = nullptr;
    std::uint32_t depthFormat = 0;
    // Explicit padding: depthFormat ends at byte 36, and this word brings the next pointer to
    // offset 40, a multiple of 8. The other reserved words do the same job, so no byte of the
    // block is left unset.
    std::uint32_t reserved0 = 0;
    VkImage_T* normals = nullptr;
    std::uint32_t normalFormat = 0;
    std::uint32_t reserved1 = 0;
    VkImage_T* auxiliary = nullptr;
    // Stays null, with zero format and extent, when Configure is given no motion input.
    VkImage_T* motion = nullptr;
    std::uint32_t motionFormat = 0;
    std::uint32_t motionWidth = 0;
    std::uint32_t motionHeight = 0;
    std::uint32_t reserved2 = 0;
};
// The checks pin the layout shared with the module. Adding, removing or reordering a field breaks
// the build here and needs the same change on the module's side.
static_assert(sizeof(MxaoConfiguration) == 88);
static_assert(offsetof(MxaoConfiguration, depth) == 24 && offsetof(MxaoConfiguration, normals) == 40);
static_assert(offsetof(MxaoConfiguration, auxiliary) == 56 && offsetof(MxaoConfiguration, motionHeight) == 80);

// What execute is handed for one frame.
struct MxaoFrame {
    std::uint32_t frameSlot = 0;
    std::uint32_t reserved0 = 0;
    // Sits at offset 8 because reserved0 fills the gap after the 4-byte slot.
    std::uint64_t frameSerial = 0;
    std::array<float, 16> projection{};
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    // Flags travel as 32-bit 0 or 1 rather than bool, which keeps their size fixed across the
    // interface.
    std::uint32_t linearDepth = 0;
    std::array<float, 2> originNdc{};
    std::array<float, 2> uCornerNdc{};
    std::array<float, 2> vCornerNdc{};
    std::uint32_t method = 0;
    std::uint32_t quality = 0;
    std::uint32_t shadingRate = 0;
    std::uint32_t normals = 0;
    std::uint32_t filter = 0;
    std::uint32_t debugView = 0;
    std::uint32_t increaseRadiusWithDistance = 0;
    std::uint32_t originalFade = 0;
    std::uint32_t textureRelief = 0;
    float radius = 0.0f;
    float strength = 0.0f;
    float fadeOutFrom = 0.0f;
    float fadeOutTo = 0.0f;
    float screenRadius = 0.0f;
    float fadeDistance = 0.0f;
    // When 0, the serial, the history flags and both matrices below keep their zero defaults and
    // carry no view data.
    std::uint32_t temporalPresent = 0;
    // Brings temporalSerial from offset 180 to 184, where a 64-bit value is aligned.
    std::uint32_t reserved1 = 0;
    std::uint64_t temporalSerial = 0;
    std::uint32_t historyValid = 0;
    std::uint32_t historyReset = 0;
    std::array<float, 16> previousViewProjection{};
    std::array<float, 16> inverseViewProjection{};
};
static_assert(sizeof(MxaoFrame) == 328);
static_assert(offsetof(MxaoFrame, projection) == 16 && offsetof(MxaoFrame, linearDepth) == 88);
static_assert(offsetof(MxaoFrame, originNdc) == 92 && offsetof(MxaoFrame, method) == 116);
static_assert(offsetof(MxaoFrame, radius) == 152 && offsetof(MxaoFrame, temporalPresent) == 176);
static_assert(offsetof(MxaoFrame, temporalSerial) == 184 && offsetof(MxaoFrame, previousViewProjection) == 200);
static_assert(offsetof(MxaoFrame, inverseViewProjection) == 264);

// Accepts a binding only if it is the ambient occlusion output in the one supported format, with a
// non-empty extent, one mip, one layer and one sample. The usage test compares against the whole
// mask, so an image with just the sampled or just the storage bit is refused. A whole-image
// tracker is required and per-mip trackers are refused, because Barrier follows the output through
// a single tracker.
bool UsableMxaoOutput(const NriEffectGraphTransientImageBinding& b) {
    return b.resource == EffectResource::AmbientOcclusionOutput && b.texture.image != nullptr &&
           b.format == kMxaoOutputFormat && b.width != 0 && b.height != 0 && b.mipCount == 1 && b.layerCount == 1 &&
           b.samples == 1 && (b.usage & kMxaoUsage) == kMxaoUsage && b.slot != 255 &&
           b.texture.sampledView != nullptr && b.texture.storageView != nullptr && b.tracker != nullptr &&
           b.mipTrackers == nullptr;
}

}  // namespace

// Everything the callbacks may need, kept at one address for the life of the pass. The host table
// stores that address and pointers into the two strings, so neither the object may move nor the
// strings change while an instance exists.
struct MxaoHostState {
    VkPhysicalDevice_T* physicalDevice = nullptr;
    NriInteropContext* context = nullptr;
    const ImmerseModuleTable* module = nullptr;
    void* instance = nullptr;
    ImmerseHostTable host;
    std::string normalCodec;
    std::string debugLibrary;
    MxaoShaderPackCache packs;
    // Backs the pointer ShaderWords returned last; the next call to it replaces the contents.
    std::vector<std::uint32_t> words;
    NriEffectGraphTransientImageBinding output;
    // Borrowed from the output binding and not owned. While it is null, Execute refuses to run and
    // graph barriers fail.
    ResourceStateTracker* outputTracker = nullptr;
    // Follows the images that are not the graph's output, so their states never mix with those the
    // graph tracks.
    ResourceStateTracker privateTracker;
    // Borrowed from the caller of Execute, together with entry, and null at all other times.
    const EffectPassBarrierPlan* plan = nullptr;
    const EffectPassOutputBarrier* entry = nullptr;
    EffectPassBarrierExecution lastExecution;
    bool lastHistoryValid = false;
    // Empty after a successful Initialize; Configure then overwrites it with the module's status
    // text, even on success.
    std::string reason = kMxaoNotInitialized;
};

namespace {

MxaoHostState& State(void* user) { return *static_cast<MxaoHostState*>(user); }

bool FormatSupported(void* user, std::uint32_t format) {
    return SampledStorageFormat(State(user).physicalDevice, format);
}

// Looks the source up in the shader pack first and compiles it when the pack yields nothing. The
// result is null with a count of 0 on failure; otherwise the words stay readable until the next
// call, which reuses the same storage.
const std::uint32_t* ShaderWords(void* user, const void* pack, std::uint64_t packSize, const char* source,
                                 const char* name, std::uint64_t* wordCount) {
    // Cleared ahead of the checks so that each failing path leaves a count of 0.
    if (wordCount != nullptr) *wordCount = 0;
    MxaoHostState& state = State(user);
    if (source == nullptr || wordCount == nullptr || state.context == nullptr) return nullptr;
    std::vector<std::uint32_t> words;
    try {
        const std::string_view text(source);
        const std::span<const std::uint32_t> found = state.packs.Find(pack, packSize, text);
        if (!found.empty()) {
            // Copied out, so the returned pointer depends on state.words and not on storage inside
            // the cache.
            words.assign(found.begin(), found.end());
        } else {
            words = state.context->shaderCompiler.Resolve(text, Renderer::SpirvStage::Compute,
                                                          name != nullptr ? name : "mxao.comp", {});
        }
    } catch (const std::exception&) {
        // Compile and lookup errors become an empty result here, since the caller is reached
        // through a plain function pointer and expects null rather than an exception.
        words.clear();
    }
    state.words = std::move(words);
    if (state.words.empty()) return nullptr;
    *wordCount = state.words.size();
    return state.words.data();
}

// Hands back just the image handle; the same handle is later enough for DestroyImage to release
// the texture through the context. On failure the out value is left untouched.
bool CreateImage(void* user, std::uint32_t width, std::uint32_t height, std::uint32_t format, void** out) {
    MxaoHostState& state = State(user);
    if (state.context == nullptr || out == nullptr) return false;
    NriOwnedTexture2D texture;
    if (!state.context->CreateOwnedTexture2D(width, height, format, texture, 1, true)) return false;
    *out = texture.image;
    return true;
}

void DestroyImage(void* user, void* image) {
    MxaoHostState& state = State(user);
    if (state.context != nullptr && image != nullptr) {
        state.context->DestroyOwnedTexture(static_cast<VkImage_T*>(image));
    }
}

bool WrapImage(void* user, void* image, std::uint32_t format, std::uint32_t width, std::uint32_t height) {
    MxaoHostState& state = State(user);
    return state.context != nullptr &&
           state.context->WrapTexture(static_cast<VkImage_T*>(image), format, VK_IMAGE_TYPE_2D,
                                      VK_IMAGE_USAGE_SAMPLED_BIT, width, height, 1, 1, 1);
}

// A nonzero storage argument asks for the storage view, zero for the sampled one.
void* ImageView(void* user, void* image, std::int32_t storage) {
    MxaoHostState& state = State(user);
    if (state.context == nullptr) return nullptr;
    return NriInteropAccess::TextureView(*state.context, static_cast<VkImage_T*>(image), storage != 0);
}

bool CompleteRecordedWork(void* user) {
    MxaoHostState& state = State(user);
    return state.context != nullptr && state.context->CompleteRecordedWork();
}

void* CommandBuffer(void* user, std::uint32_t frameSlot) {
    MxaoHostState& state = State(user);
    if (state.context == nullptr) return nullptr;
    return NriInteropAccess::CommandBuffer(*state.context, frameSlot);
}

void BeginOutputExecution(void* user) {
    MxaoHostState& state = State(user);
    // The plan is held only while execute runs; a call outside it changes nothing.
    if (state.plan == nullptr) return;
    // Replaces the whole record, so it has to come before the frame's barriers; transitions
    // recorded earlier would be lost.
    state.lastExecution = state.plan->BeginOutputExecution(EffectResource::AmbientOcclusionOutput, 1);
}

// Moves an image to the state that the use code selects. Codes 2 and 3 address the graph's output
// and take the plan entry's write and final states, so they fail outside Execute, where entry is
// null. Code 1 moves a private image to compute storage, and any other code moves it to shader
// read.
bool Barrier(void* user, std::uint32_t frameSlot, void* image, std::uint32_t use) {
    MxaoHostState& state = State(user);
    if (state.context == nullptr || image == nullptr) return false;
    const bool graph = use == 2 || use == 3;
    ResourceStateTracker* tracker = &state.privateTracker;
    ResourceAccess target = use == 1 ? ResourceAccess::ComputeStorage : ResourceAccess::ShaderRead;
    if (graph) {
        if (state.outputTracker == nullptr || state.entry == nullptr) return false;
        tracker = state.outputTracker;
        target = use == 2 ? state.entry->write_state : state.entry->final_state;
    }
    auto* vkImage = static_cast<VkImage_T*>(image);
    const ResourceTransition transition = tracker->PlanTransition(ImageStateKey(vkImage), {target, 0});
    if (!NriInteropAccess::CmdTextureBarrier(*state.context, frameSlot, vkImage, transition, 0, 0)) return false;
    // Committed only once the barrier has been recorded; after a failure the tracker still holds
    // the old state, and a retry plans the same transition again.
    tracker->Commit(transition);
    if (graph) {
        // Graph and private transitions are recorded apart, matching the tracker each one came
        // from.
        state.lastExecution.RecordGraphTransition(transition);
    } else {
        state.lastExecution.RecordPrivateTransition(transition);
    }
    return true;
}

void ResetPrivateStates(void* user) { State(user).privateTracker.Clear(); }

// The module fills the buffer; whatever it wrote, the text read back ends inside it.
std::string BoundedText(std::array<char, kErrorCapacity>& buffer) {
    // Forces a terminator into the last of the 256 characters, so at most 255 are read even if the
    // module filled the buffer. An untouched, zeroed buffer gives an empty string.
    buffer.back() = '\0';
    return std::string(buffer.data());
}

}  // namespace

MxaoPass::MxaoPass() : state_(std::make_unique<MxaoHostState>()) {}

MxaoPass::~MxaoPass() { Shutdown(); }

// Starts from a clean state each time, so it can be called again after a failure or to change
// context. The device argument is ignored; the module gets the device held by the context. On
// failure there is no instance, and the reason says which step stopped.
bool MxaoPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T*, NriInteropContext& context) {
    Shutdown();
    MxaoHostState& state = *state_;
    state.physicalDevice = physicalDevice;
    state.context = &context;
    if (!context.Available()) {
        state.reason = context.UnavailableReason();
        return false;
    }
    state.module = ImmerseModule();
    if (state.module == nullptr) {
        state.reason = ImmerseModuleUnavailableReason();
        return false;
    }
    // Owned copies keep the c_str pointers in the host table valid for as long as the instance
    // lives.
    state.normalCodec = std::string(GeometryNormalCodecShaderLibrary());
    state.debugLibrary = std::string(AmbientOcclusionDebugShaderLibrary());
    ImmerseHostTable& host = state.host;
    host = {};
    host.version = kImmerseModuleInterfaceVersion;
    host.user = &state;
    host.core = NriInteropAccess::Core(context);
    host.device = NriInteropAccess::Device(context);
    host.pipeline_cache = NriInteropAccess::PipelineCache(context);
    host.geometry_normal_codec = state.normalCodec.c_str();
    host.debug_library = state.debugLibrary.c_str();
    host.format_supported = FormatSupported;
    host.compile_shader = ShaderWords;
    host.create_texture = CreateImage;
    host.destroy_texture = DestroyImage;
    host.wrap_image = WrapImage;
    host.texture_view = ImageView;
    host.complete_recorded_work = CompleteRecordedWork;
    host.frame_command_buffer = CommandBuffer;
    host.begin_output_execution = BeginOutputExecution;
    host.transition_image = Barrier;
    host.clear_resource_states = ResetPrivateStates;

    // The table must be complete before create runs, because the module may use the callbacks from
    // that call on.
    std::array<char, kErrorCapacity> error{};
    state.instance = state.module->create(&host, error.data(), error.size());
    if (state.instance != nullptr) {
        state.reason.clear();
        return true;
    }
    const std::string text = BoundedText(error);
    // The fallback covers a module that fails without writing an error text.
    state.reason = text.empty() ? "iMMERSE MXAO could not be created" : text;
    return false;
}

// Describes the images to the module and adopts the output only if the module accepts them.
// Unusable arguments return false before anything changes, so the previous output and reason stay
// in place. Motion is optional.
bool MxaoPass::Configure(const NriEffectGraphTransientImageBinding& output, VkImage_T* depth,
                         std::uint32_t depthFormat, VkImage_T* normals, std::uint32_t normalFormat,
                         VkImage_T* auxiliary, const MxaoMotionInput* motion) {
    MxaoHostState& state = *state_;
    if (state.instance == nullptr || !UsableMxaoOutput(output) || depth == nullptr || normals == nullptr ||
        auxiliary == nullptr) {
        return false;
    }
    MxaoConfiguration configuration;
    configuration.output = output.texture.image;
    configuration.outputTracker = output.tracker;
    configuration.width = output.width;
    configuration.height = output.height;
    configuration.depth = depth;
    configuration.depthFormat = depthFormat;
    configuration.normals = normals;
    configuration.normalFormat = normalFormat;
    configuration.auxiliary = auxiliary;
    if (motion != nullptr) {
        configuration.motion = motion->image;
        configuration.motionFormat = motion->format;
        configuration.motionWidth = motion->width;
        configuration.motionHeight = motion->height;
    }
    const bool configured =
        state.module->configure(state.instance, &configuration, output.texture.image, output.format) != 0;
    const char* status = state.module->status_text(state.instance);
    // Copied at once, so the reason does not depend on how long the module keeps its text; a null
    // status becomes an empty string.
    state.reason = status != nullptr ? status : "";
    if (configured) {
        state.output = output;
        state.outputTracker = output.tracker;
        return true;
    }
    // A module that still holds a usable configuration keeps writing the previous output.
    if (!state.module->output_valid(state.instance)) {
        // Without a tracker, Execute now returns false until a later Configure succeeds.
        state.output = {};
        state.outputTracker = nullptr;
    }
    return false;
}

// Translates camera, settings and temporal view into the module's frame block and runs it. The
// plan must have the output written as compute storage, left in shader read and read later;
// otherwise nothing runs. The last barrier record and history flag are cleared first, so a refused
// frame does not report the previous frame's results.
bool MxaoPass::Execute(std::uint32_t frameSlot, std::uint64_t frameSerial,
                       const Renderer3ds::PicaPerspectiveCameraState& camera, bool linearDepth,
                       const EffectsSettings& settings, const EffectPassBarrierPlan& plan,
                       PicaSurfaceCoordinates coordinates, const MxaoTemporalFrame* temporal) {
    MxaoHostState& state = *state_;
    state.lastExecution = {};
    state.lastHistoryValid = false;
    const EffectPassOutputBarrier* entry = plan.Find(EffectResource::AmbientOcclusionOutput);
    if (state.instance == nullptr || !plan.Valid() || entry == nullptr || entry->resource == EffectResource::None ||
        entry->write_state != ResourceAccess::ComputeStorage || entry->final_state != ResourceAccess::ShaderRead ||
        !entry->read_later || state.outputTracker == nullptr) {
        return false;
    }
    const AmbientOcclusionSettings& ao = settings.AO;
    MxaoFrame frame;
    frame.frameSlot = frameSlot;
    frame.frameSerial = frameSerial;
    std::copy(camera.projection.begin(), camera.projection.end(), frame.projection.begin());
    frame.nearPlane = camera.near;
    frame.farPlane = camera.far;
    frame.linearDepth = linearDepth ? 1u : 0u;
    // Bit 0 of the coordinates picks the sign of x. With the bit set, s is 1: the origin is (1,
    // -1), the u corner (1, 1) and the v corner (-1, -1). With it clear, the origin is (-1, -1),
    // the u corner (-1, 1) and the v corner (1, -1). Either way u runs along NDC y and v along NDC
    // x, so the surface axes are swapped against the screen, and the bit only mirrors x.
    const float s = (coordinates.value & 1u) != 0 ? 1.0f : -1.0f;
    frame.originNdc = {s, -1.0f};
    frame.uCornerNdc = {s, 1.0f};
    frame.vCornerNdc = {-s, -1.0f};
    frame.method = static_cast<std::uint32_t>(ao.Mxao.Method);
    frame.quality = ao.Mxao.Quality;
    frame.shadingRate = ao.Mxao.ShadingRate;
    frame.normals = static_cast<std::uint32_t>(ao.Mxao.Normals);
    frame.filter = ao.Mxao.Filter;
    frame.debugView = ao.MxaoDebugView;
    frame.increaseRadiusWithDistance = ao.Mxao.IncreaseRadiusWithDistance ? 1u : 0u;
    frame.originalFade = ao.Mxao.OriginalFade ? 1u : 0u;
    frame.textureRelief = static_cast<std::uint32_t>(ao.TextureRelief);
    frame.radius = ao.Radius;
    frame.strength = ao.Strength;
    frame.fadeOutFrom = ao.FadeOutFrom;
    frame.fadeOutTo = ao.FadeOutTo;
    frame.screenRadius = ao.Mxao.ScreenRadius;
    frame.fadeDistance = ao.Mxao.FadeDistance;
    if (temporal != nullptr && temporal->view != nullptr) {
        const TemporalViewState& view = *temporal->view;
        frame.temporalPresent = 1;
        // Taken from the temporal input, separately from the frameSerial argument stored above.
        frame.temporalSerial = temporal->frameSerial;
        frame.historyValid = view.history_valid ? 1u : 0u;
        frame.historyReset = view.history_reset ? 1u : 0u;
        // Without valid history the current matrix stands in for the previous one, so reprojection
        // maps a point onto its present position instead of using a stale view.
        const std::array<float, 16>& previous =
            view.history_valid ? view.previous_world_to_clip : view.current_world_to_clip;
        std::copy(previous.begin(), previous.end(), frame.previousViewProjection.begin());
        std::copy(view.inverse_current_world_to_clip.begin(), view.inverse_current_world_to_clip.end(),
                  frame.inverseViewProjection.begin());
    }

    // Published just for the call below, since BeginOutputExecution and Barrier read them through
    // the state. They point at the caller's plan, so they are cleared right after and cannot
    // dangle.
    state.plan = &plan;
    state.entry = entry;
    const std::int32_t result = state.module->execute(state.instance, &frame, nullptr, nullptr);
    state.plan = nullptr;
    state.entry = nullptr;
    // Read after execute, whether it succeeded or not, so it reflects the module's state once this
    // frame was attempted.
    state.lastHistoryValid = state.module->history_valid(state.instance);
    return result != 0;
}

// Drops the output and its tracker but keeps the instance, so a new Configure is enough to resume
// and Initialize is not needed. Until then Execute returns false.
void MxaoPass::InvalidateScreenResources() {
    MxaoHostState& state = *state_;
    if (state.instance != nullptr) state.module->invalidate(state.instance);
    state.output = {};
    state.outputTracker = nullptr;
    state.lastHistoryValid = false;
    state.lastExecution = {};
}

// Destroys the instance while the context and trackers are still in place, because the module may
// call back to release its images. The state is then reset by assignment, which keeps its address
// and restores the initial reason. With no instance the destroy step is skipped, so repeated calls
// are harmless.
void MxaoPass::Shutdown() {
    if (state_->instance != nullptr) state_->module->destroy(state_->instance);
    *state_ = MxaoHostState{};
}

bool MxaoPass::Available() const { return state_->instance != nullptr; }

bool MxaoPass::LastHistoryValid() const { return state_->lastHistoryValid; }

const std::string& MxaoPass::UnavailableReason() const { return state_->reason; }

VkImage_T* MxaoPass::OutputImage() const { return state_->output.texture.image; }

VkImageView_T* MxaoPass::OutputView() const { return state_->output.texture.sampledView; }

// False before Initialize and while no output is configured; otherwise the context decides by
// image handle.
bool MxaoPass::OutputOwnedByNri() const {
    const MxaoHostState& state = *state_;
    return state.context != nullptr && state.output.texture.image != nullptr &&
           state.context->OwnsTexture(state.output.texture.image);
}

const EffectPassBarrierExecution& MxaoPass::LastBarrierExecution() const { return state_->lastExecution; }

// Counts for the current cache object; Shutdown, and so Initialize too, replaces that cache with a
// new one.
std::uint64_t MxaoPass::ShaderPackReads() const { return state_->packs.Reads(); }

}  // namespace Fast::Tavro
