/*
 * Runs SMAA 1x as three compute stages: edges from the colour input, blend weights from the edges
 * and two lookup textures, and the final image from the colour and weights. Initialize builds what
 * does not depend on the screen, and Configure adds the two intermediate images and the descriptor
 * sets for one output. Execute uploads the lookups the first time, writes the sets of its slot
 * parity and records the stages with a barrier after each. Intermediate images are tracked
 * privately, while the output goes through the tracker of the caller. Shutdown replaces the whole
 * state with a fresh one.
 */
#include "fast/tavro/interop/passes/smaa1x_pass.h"

#include <vulkan/vulkan.h>

#include <optional>
#include <stdexcept>
#include <utility>

#include "fast/nri/nri.h"
#include "fast/tavro/effects/smaa/smaa_lookup_data.h"
#include "fast/tavro/effects/smaa/smaa_shaders.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/nri_pica_texture_upload_pass.h"
#include "fast/tavro/interop/passes/image_state_key.h"
#include "fast/tavro/interop/passes/nri_compute_pass_pipeline.h"
#include "fast/tavro/interop/resource_state.h"

namespace Fast::Tavro {

namespace {

constexpr const char* kSmaaNotInitialized = "SMAA 1x pass is not initialized";
constexpr EffectResource kSmaaOutput = EffectResource::SmaaOutput;
constexpr std::uint32_t kRgba8 = VK_FORMAT_R8G8B8A8_UNORM;
constexpr std::uint32_t kSmaaRgba16f = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr std::uint32_t kAreaWidth = 160;
constexpr std::uint32_t kAreaHeight = 560;
constexpr std::uint32_t kSearchWidth = 64;
constexpr std::uint32_t kSearchHeight = 16;
// At four bytes a texel the area texture takes 160 * 560 * 4 = 358400 bytes and the search texture
// 64 * 16 * 4 = 4096. Together that is 362496 of the 524288 available, so both fit in one frame.
constexpr std::uint64_t kUploadStagingBytes = 512 * 1024;
constexpr std::uint32_t kStageCount = 3;
// Three stages for each of the two slot parities.
constexpr std::uint32_t kSetCount = 6;
constexpr const char* kShaderNames[kStageCount] = {"tavro_smaa_edges.comp", "tavro_smaa_blend_weights.comp",
                                                   "tavro_smaa_neighborhood.comp"};

// Slot 0 writes sets 0 to 2, slot 1 sets 3 to 5, so the other slot's recording keeps its sets.
std::uint32_t SetIndexFor(std::uint32_t parity, std::uint32_t stage) { return 3 * parity + stage; }

// Asks for the storage feature only. A null device counts as unsupported, which makes Build fail
// with a reason.
bool SmaaStorageSupported(VkPhysicalDevice_T* physicalDevice, std::uint32_t format) {
    if (physicalDevice == nullptr) return false;
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(physicalDevice, static_cast<VkFormat>(format), &properties);
    return (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) != 0;
}

// The output has to be a single-mip RGBA16F image that can be both sampled and stored to, with a
// view for each use. One tracker must cover the whole image, as Execute plans its transitions
// through that tracker alone; a binding with trackers per mip is refused.
bool UsableSmaaBinding(const NriEffectGraphTransientImageBinding& b) {
    constexpr std::uint32_t usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    return b.resource == kSmaaOutput && b.texture.image != nullptr && b.format == kSmaaRgba16f && b.width != 0 &&
           b.height != 0 && b.mipCount == 1 && b.layerCount != 0 && b.slot != 255 && (b.usage & usage) == usage &&
           b.texture.sampledView != nullptr && b.texture.storageView != nullptr && b.tracker != nullptr &&
           b.mipTrackers == nullptr;
}

}  // namespace

// Holds two lifetimes. The layout, pipelines, samplers, lookup textures and uploader last from
// Initialize to Shutdown, while the pool, sets, edges and weights belong to the configured output
// and go with DropScreenResources.
struct Smaa1xPass::Impl {
    VkDevice_T* vkDevice = nullptr;
    // Not owned; it must outlive the pass or at least its Shutdown, which destroys textures
    // through it.
    NriInteropContext* context = nullptr;
    NriPicaTextureUploadPass upload;
    // Decoded texels, held only from Initialize until both textures have been uploaded.
    SmaaLookupData lookup;
    const nri::CoreInterface* core = nullptr;
    nri::Device* device = nullptr;
    nri::PipelineLayout* layout = nullptr;
    std::array<nri::Pipeline*, kStageCount> pipelines{};
    nri::Descriptor* linearSampler = nullptr;
    nri::Descriptor* pointSampler = nullptr;
    nri::DescriptorPool* pool = nullptr;
    std::array<nri::DescriptorSet*, kSetCount> sets{};
    NriOwnedTexture2D area;
    NriOwnedTexture2D search;
    NriOwnedTexture2D edges;
    NriOwnedTexture2D weights;
    // Borrowed from the binding given to Configure, so it is forgotten rather than destroyed.
    VkImage_T* outputImage = nullptr;
    VkImageView_T* outputView = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool available = false;
    // Stays set until Shutdown, whereas uploadRecorded below speaks only of the latest execution
    // that got past its checks.
    bool lookupsUploaded = false;
    bool barriersOwned = false;
    bool uploadRecorded = false;
    SceneColorEncoding encoding{};
    EffectPassBarrierExecution lastExecution;
    // Follows the edges and weights images, which no other pass knows about. The output's tracker
    // is shared with the caller.
    ResourceStateTracker privateTracker;
    ResourceStateTracker* outputTracker = nullptr;
    std::string reason = kSmaaNotInitialized;

    std::optional<std::string> lookupTextForTest;
    bool failSearchUploadForTest = false;
    std::array<std::uint32_t, kStageCount> lastSets{};

    // Throws at the first step that fails and leaves cleaning up to Initialize, whose Shutdown
    // destroys whatever is not null. Handles therefore have to be null or valid at each throw.
    void Build(VkPhysicalDevice_T* physicalDevice, const std::optional<std::string>& lookupText) {
        if (!SmaaStorageSupported(physicalDevice, kRgba8)) {
            throw std::runtime_error("RGBA8 SMAA storage image is unavailable");
        }
        if (!SmaaStorageSupported(physicalDevice, kSmaaRgba16f)) {
            throw std::runtime_error("RGBA16F SMAA storage image is unavailable");
        }
        device = NriInteropAccess::Device(*context);
        core = NriInteropAccess::Core(*context);
        if (device == nullptr || core == nullptr) {
            // Without a device nothing was created, so Shutdown is kept from using the core
            // interface.
            core = nullptr;
            throw std::runtime_error("NRI SMAA device is unavailable");
        }

        // One layout serves all three stages: registers 0 to 2 are read, 3 is the stage's target,
        // 4 is the linear sampler and 5 the point sampler. Execute fills the sets in this same
        // order.
        const nri::DescriptorRangeDesc ranges[] = {
            {0, 1, nri::DescriptorType::TEXTURE, nri::Stage::COMPUTE_SHADER},
            {1, 1, nri::DescriptorType::TEXTURE, nri::Stage::COMPUTE_SHADER},
            {2, 1, nri::DescriptorType::TEXTURE, nri::Stage::COMPUTE_SHADER},
            {3, 1, nri::DescriptorType::STORAGE_TEXTURE, nri::Stage::COMPUTE_SHADER},
            {4, 1, nri::DescriptorType::SAMPLER, nri::Stage::COMPUTE_SHADER},
            {5, 1, nri::DescriptorType::SAMPLER, nri::Stage::COMPUTE_SHADER},
        };
        if (!CreateNriComputePassLayout(*core, device, ranges, 6, sizeof(SmaaState), layout)) {
            throw std::runtime_error("NRI SMAA pipeline layout failed");
        }

        for (std::uint32_t stage = 0; stage < kStageCount; ++stage) {
            if (!CreateNriComputePassPipeline(*context, *core, device, layout,
                                              BuildSmaa1xComputeShader(static_cast<Smaa1xStage>(stage)),
                                              kShaderNames[stage], pipelines[stage])) {
                throw std::runtime_error(std::string("NRI ") + kShaderNames[stage] + " pipeline failed");
            }
        }

        nri::SamplerDesc linear;
        linear.minification = nri::Filter::LINEAR;
        linear.magnification = nri::Filter::LINEAR;
        linear.mip = nri::Filter::NEAREST;
        linear.addressU = linear.addressV = linear.addressW = nri::AddressMode::CLAMP_TO_EDGE;
        nri::SamplerDesc point = linear;
        point.minification = nri::Filter::NEAREST;
        point.magnification = nri::Filter::NEAREST;
        if (core->CreateSampler(device, linear, linearSampler) != nri::Result::SUCCESS) {
            // Keeps Shutdown from destroying a handle that was never properly created.
            linearSampler = nullptr;
            throw std::runtime_error("NRI SMAA sampler creation failed");
        }
        if (core->CreateSampler(device, point, pointSampler) != nri::Result::SUCCESS) {
            pointSampler = nullptr;
            throw std::runtime_error("NRI SMAA sampler creation failed");
        }

        // The test text, when given, takes the place of the built-in data and goes through the
        // same validity check.
        lookup = lookupText ? DecodeSmaaLookupText(*lookupText) : DecodeSmaaLookupData();
        if (!lookup.Valid()) throw std::runtime_error("official SMAA lookup payload is invalid");

        NriOwnedTexture2DDesc areaDesc;
        areaDesc.width = kAreaWidth;
        areaDesc.height = kAreaHeight;
        areaDesc.format = kRgba8;
        areaDesc.usage = VK_IMAGE_USAGE_SAMPLED_BIT;
        NriOwnedTexture2DDesc searchDesc = areaDesc;
        searchDesc.width = kSearchWidth;
        searchDesc.height = kSearchHeight;
        if (!context->CreateOwnedTexture2D(areaDesc, area) || !context->CreateOwnedTexture2D(searchDesc, search)) {
            throw std::runtime_error("NRI SMAA lookup texture allocation failed");
        }

        if (!upload.Initialize(*context, kUploadStagingBytes)) throw std::runtime_error(upload.UnavailableReason());
    }

    // Waits for nothing itself, so recorded work that uses these images and sets must be over;
    // Configure sees to that before replacing them. Lookup textures and pipelines stay, so a
    // resize does not upload or compile again.
    void DropScreenResources() {
        if (core != nullptr && pool != nullptr) core->DestroyDescriptorPool(pool);
        // The sets were freed along with their pool, so their pointers are cleared too.
        pool = nullptr;
        sets = {};
        if (context != nullptr) {
            for (NriOwnedTexture2D* image : {&edges, &weights}) {
                if (image->image != nullptr) context->DestroyOwnedTexture(image->image);
            }
        }
        edges = {};
        weights = {};
        outputImage = nullptr;
        outputView = nullptr;
        width = 0;
        height = 0;
        barriersOwned = false;
        encoding = {};
        lastExecution = {};
        outputTracker = nullptr;
        // A new image may be given the handle of a destroyed one, and must not inherit its
        // recorded state.
        privateTracker.Clear();
    }

    // Sends the whole of mip 0 in one go. The frame slot and serial tell the uploader which frame
    // the staging data belongs to.
    bool UploadLookup(std::uint32_t frameSlot, std::uint64_t serial, const NriOwnedTexture2D& texture,
                      std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& texels) {
        NriPicaTextureUploadDesc desc;
        desc.frame_slot = frameSlot;
        desc.frame_identity = serial;
        desc.image = texture.image;
        desc.format = static_cast<VkFormat>(kRgba8);
        desc.width = w;
        desc.height = h;
        desc.mip_level = 0;
        desc.mip_count = 1;
        desc.data = texels;
        return upload.Execute(desc);
    }

    // Both lookups or neither: a failed search upload sends the area again next time.
    bool UploadLookups(std::uint32_t frameSlot, std::uint64_t serial) {
        if (!UploadLookup(frameSlot, serial, area, kAreaWidth, kAreaHeight, lookup.area)) return false;
        // The simulated failure comes after the area upload and switches itself off, so the next
        // execution can show that both lookups are sent again.
        if (failSearchUploadForTest) {
            failSearchUploadForTest = false;
            return false;
        }
        if (!UploadLookup(frameSlot, serial, search, kSearchWidth, kSearchHeight, lookup.search)) return false;
        // Set only after both uploads have succeeded; from then on Execute skips this method.
        lookupsUploaded = true;
        uploadRecorded = true;
        // The textures now hold the data, so the copy in main memory is dropped. Another upload is
        // possible only after Initialize has decoded it again.
        lookup = {};
        lookup.area.shrink_to_fit();
        lookup.search.shrink_to_fit();
        return true;
    }
};

Smaa1xPass::Smaa1xPass() : impl_(std::make_unique<Impl>()) {}

Smaa1xPass::~Smaa1xPass() { Shutdown(); }

bool Smaa1xPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context) {
    // Taken out before Shutdown, which replaces the state object holding it. The simulated upload
    // failure is not carried over, so it has to be requested after Initialize.
    std::optional<std::string> lookupText = std::move(impl_->lookupTextForTest);
    Shutdown();
    // Bound only after Shutdown, since a reference taken earlier would point to the destroyed
    // state.
    Impl& s = *impl_;
    s.vkDevice = device;
    s.context = &context;
    if (!context.Available()) {
        s.reason = context.UnavailableReason();
        return false;
    }
    try {
        s.Build(physicalDevice, lookupText);
    } catch (const std::exception& failure) {
        // Copied so that the text can be stored in the new state that Shutdown creates.
        const std::string reason = failure.what();
        // Releases what was made so far.
        Shutdown();
        // Goes through the pointer, because the reference above refers to the state that Shutdown
        // has just replaced.
        impl_->reason = reason;
        return false;
    }
    s.available = true;
    s.reason.clear();
    return true;
}

// Binds an output and makes everything of its size. A refused binding leaves the earlier
// configuration as it was, while a failed allocation drops all screen resources, so Execute
// refuses until a later call succeeds.
bool Smaa1xPass::Configure(const NriEffectGraphTransientImageBinding& output) {
    Impl& s = *impl_;
    if (!s.available || !UsableSmaaBinding(output)) return false;
    // The same image, size and tracker keep the existing images and sets, so calling this each
    // frame costs no wait and no allocation.
    if (s.outputImage == output.texture.image && s.width == output.width && s.height == output.height &&
        s.outputTracker == output.tracker && s.pool != nullptr) {
        return true;
    }
    // Recorded work may still read the old images and sets.
    if (s.width != 0 && !s.context->CompleteRecordedWork()) return false;
    InvalidateScreenResources();

    NriOwnedTexture2DDesc desc;
    desc.width = output.width;
    desc.height = output.height;
    desc.format = kRgba8;
    desc.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    if (!s.context->CreateOwnedTexture2D(desc, s.edges) || !s.context->CreateOwnedTexture2D(desc, s.weights)) {
        // If only the edges image could be made, this releases it.
        s.DropScreenResources();
        s.reason = "NRI SMAA screen texture allocation failed";
        return false;
    }
    s.outputImage = output.texture.image;
    s.outputView = output.texture.sampledView;
    s.outputTracker = output.tracker;

    nri::DescriptorPoolDesc poolDesc;
    poolDesc.descriptorSetMaxNum = kSetCount;
    // Each set has two samplers, three sampled textures and one storage texture, so six sets need
    // 12, 18 and 6.
    poolDesc.samplerMaxNum = kSetCount * 2;
    poolDesc.textureMaxNum = kSetCount * 3;
    poolDesc.storageTextureMaxNum = kSetCount;
    if (s.core->CreateDescriptorPool(s.device, poolDesc, s.pool) != nri::Result::SUCCESS) {
        s.pool = nullptr;
        s.DropScreenResources();
        s.reason = "NRI SMAA descriptor pool failed";
        return false;
    }
    if (s.core->AllocateDescriptorSets(*s.pool, *s.layout, 0, s.sets.data(), kSetCount, 0) != nri::Result::SUCCESS) {
        s.DropScreenResources();
        s.reason = "NRI SMAA descriptor sets failed";
        return false;
    }
    // The size is stored last, because Execute and the check above take a width other than 0 as
    // the sign of a complete configuration.
    s.width = output.width;
    s.height = output.height;
    s.privateTracker.Clear();
    return true;
}

// Records the three stages into the command buffer of the frame slot; the command buffer argument
// is unused. The plan must name a write state and a final state for the output. A false result can
// come after some stages were recorded, and the trackers then match the barriers that were really
// issued.
bool Smaa1xPass::Execute(VkCommandBuffer_T*, std::uint32_t frameSlot, std::uint64_t frameSerial, VkImage_T* input,
                         std::uint32_t inputFormat, SceneColorEncoding encoding, const EffectPassBarrierPlan& plan) {
    Impl& s = *impl_;
    const EffectPassOutputBarrier* entry = plan.Find(kSmaaOutput);
    if (s.width == 0 || s.pool == nullptr || !KnownSceneColorEncoding(encoding) || input == nullptr ||
        s.outputTracker == nullptr || !plan.Valid() || entry == nullptr || entry->resource == EffectResource::None ||
        entry->write_state == ResourceAccess::Undefined) {
        return false;
    }
    // Cleared before the first step that can fail, so a failed execution does not report the
    // barriers or upload of an earlier one.
    s.barriersOwned = false;
    s.uploadRecorded = false;
    s.lastExecution = plan.BeginExecution(1);

    NriInteropContext& context = *s.context;
    // Runs before the stages are recorded, as the second one samples both textures. After a
    // failure the flag stays unset and the next execution tries again.
    if (!s.lookupsUploaded && !s.UploadLookups(frameSlot, frameSerial)) return false;

    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (commands == nullptr) return false;
    // The input is taken at the output's size, so both have to match.
    if (!context.WrapTexture(input, inputFormat, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, s.width, s.height, 1, 1,
                             1)) {
        return false;
    }
    const nri::Descriptor* color = NriInteropAccess::TextureView(context, input, false);
    const nri::Descriptor* edges = NriInteropAccess::TextureView(context, s.edges.image, false);
    const nri::Descriptor* weights = NriInteropAccess::TextureView(context, s.weights.image, false);
    const nri::Descriptor* area = NriInteropAccess::TextureView(context, s.area.image, false);
    const nri::Descriptor* search = NriInteropAccess::TextureView(context, s.search.image, false);
    if (color == nullptr || edges == nullptr || weights == nullptr || area == nullptr || search == nullptr) return false;
    const nri::Descriptor* targets[kStageCount] = {NriInteropAccess::TextureView(context, s.edges.image, true),
                                                   NriInteropAccess::TextureView(context, s.weights.image, true),
                                                   NriInteropAccess::TextureView(context, s.outputImage, true)};
    // One row per stage for registers 0 to 2. Stages with fewer distinct inputs repeat the colour,
    // so each range of the shared layout is given a view.
    const nri::Descriptor* reads[kStageCount][3] = {
        {color, color, color}, {edges, area, search}, {color, weights, color}};
    for (const nri::Descriptor* target : targets) {
        if (target == nullptr) return false;
    }

    // Slot 0 uses sets 0, 1 and 2, slot 1 uses 3, 4 and 5, and slot 2 is back at the first three.
    // There is one group per parity, so its previous recording must be finished before it is
    // written again.
    const std::uint32_t parity = frameSlot & 1u;
    for (std::uint32_t stage = 0; stage < kStageCount; ++stage) {
        const std::uint32_t index = SetIndexFor(parity, stage);
        nri::DescriptorSet& set = *s.sets[index];
        for (std::uint32_t range = 0; range < 3; ++range) {
            const nri::DescriptorRangeUpdateDesc update{&reads[stage][range], 1, 0};
            s.core->UpdateDescriptorRanges(set, range, 1, &update);
        }
        // Registers 3, 4 and 5, following the three inputs.
        const nri::Descriptor* tail[3] = {targets[stage], s.linearSampler, s.pointSampler};
        for (std::uint32_t i = 0; i < 3; ++i) {
            const nri::DescriptorRangeUpdateDesc update{&tail[i], 1, 0};
            s.core->UpdateDescriptorRanges(set, 3 + i, 1, &update);
        }
        s.lastSets[stage] = index;
    }

    // Transitions are first only planned. They are committed after the barrier call has succeeded,
    // so a failure leaves the trackers at the state the images are really in.
    const ResourceTransition edgesWrite =
        s.privateTracker.PlanTransition(ImageStateKey(s.edges.image), {ResourceAccess::ComputeStorage, 0});
    const ResourceTransition weightsWrite =
        s.privateTracker.PlanTransition(ImageStateKey(s.weights.image), {ResourceAccess::ComputeStorage, 0});
    const ResourceTransition outputWrite =
        s.outputTracker->PlanTransition(ImageStateKey(s.outputImage), {entry->write_state, 0});
    // All three targets are made writable in one barrier call before the first dispatch. From the
    // second execution on, this brings edges and weights back from the read state in which the
    // last one left them.
    const NriTextureTransitionDesc writes[] = {{s.edges.image, edgesWrite, 0, 0},
                                               {s.weights.image, weightsWrite, 0, 0},
                                               {s.outputImage, outputWrite, 0, 0}};
    if (!NriInteropAccess::CmdTextureBarriers(context, frameSlot, writes, 3)) return false;
    s.lastExecution.RecordPrivateTransition(edgesWrite);
    s.privateTracker.Commit(edgesWrite);
    s.lastExecution.RecordPrivateTransition(weightsWrite);
    s.privateTracker.Commit(weightsWrite);
    // Reported apart from the private ones, since the output's state is shared with the caller's
    // graph.
    s.lastExecution.RecordGraphTransition(outputWrite);
    s.outputTracker->Commit(outputWrite);

    // The encoding is not among the constants; it is only checked above and noted at the end.
    SmaaState push;
    push.extent[0] = s.width;
    push.extent[1] = s.height;
    push.inverse_extent[0] = 1.0f / static_cast<float>(s.width);
    push.inverse_extent[1] = 1.0f / static_cast<float>(s.height);
    s.core->CmdSetDescriptorPool(*commands, *s.pool);
    s.core->CmdSetPipelineLayout(*commands, nri::BindPoint::COMPUTE, *s.layout);
    VkImage_T* stageTargets[kStageCount] = {s.edges.image, s.weights.image, s.outputImage};
    for (std::uint32_t stage = 0; stage < kStageCount; ++stage) {
        s.core->CmdSetPipeline(*commands, *s.pipelines[stage]);
        s.core->CmdSetDescriptorSet(*commands, 0, *s.sets[SetIndexFor(parity, stage)], nri::BindPoint::COMPUTE);
        s.core->CmdSetComputeRootConstants(*commands, 0, &push, sizeof(push));
        // Rounds up to whole groups of 8 by 8: 1920x1080 gives 240 by 135 groups, while a width of
        // 1366 gives 1373 / 8 = 171, which covers 1368 pixels.
        s.core->CmdDispatch(*commands, {(s.width + 7) / 8, (s.height + 7) / 8, 1});

        // The last stage writes the caller's output, which ends in the state named by the plan.
        // Edges and weights become readable for the stage that follows.
        const bool graph = stage == 2;
        ResourceStateTracker& tracker = graph ? *s.outputTracker : s.privateTracker;
        const ResourceAccess read = graph ? entry->final_state : ResourceAccess::ShaderRead;
        const ResourceTransition transition = tracker.PlanTransition(ImageStateKey(stageTargets[stage]), {read, 0});
        const NriTextureTransitionDesc barrier{stageTargets[stage], transition, 0, 0};
        // Each stage reads what an earlier one wrote, so this barrier has to be recorded before
        // the next dispatch.
        if (!NriInteropAccess::CmdTextureBarriers(context, frameSlot, &barrier, 1)) return false;
        if (graph) {
            s.lastExecution.RecordGraphTransition(transition);
        } else {
            s.lastExecution.RecordPrivateTransition(transition);
        }
        tracker.Commit(transition);
    }

    // Reached only when each barrier was recorded through NRI.
    s.barriersOwned = true;
    // The output is reported in the encoding of the input.
    s.encoding = encoding;
    return true;
}

void Smaa1xPass::InvalidateScreenResources() { impl_->DropScreenResources(); }

// Screen resources, uploader and lookup textures go first, while the context is still known,
// followed by the samplers, pipelines and layout. The new state object resets each flag and the
// reason. References returned earlier by UnavailableReason or LastBarrierExecution are no longer
// valid after this.
void Smaa1xPass::Shutdown() {
    Impl& s = *impl_;
    s.DropScreenResources();
    s.upload.Shutdown();
    if (s.context != nullptr) {
        for (NriOwnedTexture2D* image : {&s.area, &s.search}) {
            if (image->image != nullptr) s.context->DestroyOwnedTexture(image->image);
        }
    }
    if (s.core != nullptr) {
        if (s.linearSampler != nullptr) s.core->DestroyDescriptor(s.linearSampler);
        if (s.pointSampler != nullptr) s.core->DestroyDescriptor(s.pointSampler);
        for (nri::Pipeline* pipeline : s.pipelines) {
            if (pipeline != nullptr) s.core->DestroyPipeline(pipeline);
        }
        if (s.layout != nullptr) s.core->DestroyPipelineLayout(s.layout);
    }
    impl_ = std::make_unique<Impl>();
}

bool Smaa1xPass::Available() const { return impl_->available; }
const std::string& Smaa1xPass::UnavailableReason() const { return impl_->reason; }
VkImage_T* Smaa1xPass::OutputImage() const { return impl_->outputImage; }
VkImageView_T* Smaa1xPass::OutputView() const { return impl_->outputView; }
SceneColorEncoding Smaa1xPass::OutputEncoding() const { return impl_->encoding; }
std::uint32_t Smaa1xPass::Width() const { return impl_->width; }
std::uint32_t Smaa1xPass::Height() const { return impl_->height; }
const EffectPassBarrierExecution& Smaa1xPass::LastBarrierExecution() const { return impl_->lastExecution; }

// False until Configure has succeeded, as it needs both intermediate images and the output to be
// known to the context.
bool Smaa1xPass::OutputsOwnedByNri() const {
    const Impl& s = *impl_;
    return s.context != nullptr && s.edges.image != nullptr && s.weights.image != nullptr && s.outputImage != nullptr &&
           s.context->OwnsTexture(s.edges.image) && s.context->OwnsTexture(s.weights.image) &&
           s.context->OwnsTexture(s.outputImage);
}

bool Smaa1xPass::LookupsOwnedByNri() const {
    const Impl& s = *impl_;
    return s.context != nullptr && s.area.image != nullptr && s.search.image != nullptr &&
           s.context->OwnsTexture(s.area.image) && s.context->OwnsTexture(s.search.image);
}

// The pool exists only while an output is configured, so this turns false again after
// InvalidateScreenResources.
bool Smaa1xPass::ComputeOwnedByNri() const {
    const Impl& s = *impl_;
    bool pipelines = true;
    for (nri::Pipeline* pipeline : s.pipelines) pipelines = pipelines && pipeline != nullptr;
    return s.available && s.pool != nullptr && s.layout != nullptr && s.linearSampler != nullptr &&
           s.pointSampler != nullptr && pipelines;
}

bool Smaa1xPass::BarriersOwnedByNri() const { return impl_->barriersOwned; }

bool Smaa1xPass::LookupUploadOwnedByNri() const {
    const Impl& s = *impl_;
    // Later executions record no upload, so from then on the answer rests on the uploader still
    // being available.
    return s.lookupsUploaded && (s.uploadRecorded || s.upload.Available());
}

bool Smaa1xPass::LookupsUploaded() const { return impl_->lookupsUploaded; }
bool Smaa1xPass::LookupUploadRecorded() const { return impl_->uploadRecorded; }
// True between a successful Initialize and the first execution that uploads both lookups.
bool Smaa1xPass::HoldsDecodedLookups() const { return !impl_->lookup.area.empty() || !impl_->lookup.search.empty(); }
VkImage_T* Smaa1xPass::EdgesImage() const { return impl_->edges.image; }
VkImage_T* Smaa1xPass::WeightsImage() const { return impl_->weights.image; }
std::array<std::uint32_t, 3> Smaa1xPass::LastSetIndices() const { return impl_->lastSets; }
// Used by the next Initialize only; a Shutdown before that discards it.
void Smaa1xPass::UseLookupTextForTest(std::string text) { impl_->lookupTextForTest = std::move(text); }
void Smaa1xPass::FailNextSearchUploadForTest() { impl_->failSearchUploadForTest = true; }

}  // namespace Fast::Tavro
