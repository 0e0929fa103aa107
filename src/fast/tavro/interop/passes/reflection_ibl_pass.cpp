/*
 * Builds and refreshes two GPU textures for reflection lighting by compute shader: a mipmapped
 * environment cube filled from a profile's sky, horizon and ground colours, and a BRDF lookup
 * table. Initialize must succeed before Execute records anything; it delegates to Build, which
 * throws on failure, and turns the exception into a stored reason after releasing what was made.
 * Execute compares the profile's signature with the last one recorded, then moves the stale
 * textures to a writable state, dispatches, and moves them back to a readable one. The state
 * tracker carries each image's state from one Execute to the next, so barriers and commits must
 * stay paired.
 */
#include "fast/tavro/interop/passes/reflection_ibl_pass.h"

#include <vulkan/vulkan.h>

#include <exception>
#include <stdexcept>
#include <vector>

#include "fast/nri/nri.h"
#include "fast/tavro/effects/reflections/pica_reflection_environment.h"
#include "fast/tavro/effects/reflections/reflection_brdf_shader.h"
#include "fast/tavro/effects/reflections/reflection_environment_shader.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/image_state_key.h"

namespace Fast::Tavro {

namespace {

constexpr const char* kIblNotInitialized = "reflection IBL pass is not initialized";
// Sample counts travel to the shaders in the root constants, so changing them needs no pipeline
// change, but textures already built keep their old contents until they are rebuilt.
constexpr std::uint32_t kEnvironmentSamples = 64;
constexpr std::uint32_t kBrdfSamples = 256;

// Turns a failed check inside Build into an exception, which Initialize catches and stores as the
// unavailable reason.
void RequireIbl(bool ok, const char* message) {
    if (!ok) throw std::runtime_error(message);
}

bool IblStorageSupported(VkPhysicalDevice_T* physicalDevice, VkFormat format) {
    // Zeroed properties make a null physical device read as having no storage support, so Build
    // stops before creating anything.
    VkFormatProperties properties{};
    if (physicalDevice != nullptr) vkGetPhysicalDeviceFormatProperties(physicalDevice, format, &properties);
    return (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) != 0;
}

}  // namespace

ReflectionIblPass::ReflectionIblPass() : reason_(kIblNotInitialized) {}

ReflectionIblPass::~ReflectionIblPass() { Shutdown(); }

bool ReflectionIblPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T*, NriInteropContext& context) {
    // Releases the resources of an earlier Initialize, so the pass can be initialized again,
    // against another context too.
    Shutdown();
    // Build and Shutdown both reach the context through this member, so it is set before either
    // can need it.
    context_ = &context;
    if (!context.Available()) {
        reason_ = context.UnavailableReason();
        return false;
    }
    try {
        if (!Build(physicalDevice)) throw std::runtime_error("reflection IBL compute pipeline creation failed");
    } catch (const std::exception& failure) {
        // The message is copied and assigned after Shutdown because Shutdown resets reason_ to the
        // not-initialized text. Shutdown also destroys whatever Build had finished before it
        // failed.
        const std::string message = failure.what();
        Shutdown();
        reason_ = message;
        return false;
    }
    available_ = true;
    reason_.clear();
    return true;
}

// Creates objects in dependency order: layouts, pipelines, textures, views, pool, sets. Each
// handle is stored in a member as soon as it exists and is nulled when its creation fails, so
// Shutdown can clean up after a stop at any step. Failure is reported either by a throw with a
// specific message or by returning false, for which Initialize supplies a general one.
bool ReflectionIblPass::Build(VkPhysicalDevice_T* physicalDevice) {
    NriInteropContext& context = *context_;
    RequireIbl(IblStorageSupported(physicalDevice, VK_FORMAT_R16G16B16A16_SFLOAT) &&
                   IblStorageSupported(physicalDevice, VK_FORMAT_R16G16_SFLOAT),
               "reflection IBL storage formats are unavailable");
    nri::Device* device = NriInteropAccess::Device(context);
    core_ = NriInteropAccess::Core(context);
    if (device == nullptr || core_ == nullptr) {
        core_ = nullptr;
        throw std::runtime_error("reflection IBL NRI device is unavailable");
    }

    // Both programs share this shape: one storage texture at binding 0 of set 0. They differ in
    // the size of their root constants, 64 bytes for the environment and 16 for the table, hence
    // two layouts from one loop.
    const nri::DescriptorRangeDesc range{0, 1, nri::DescriptorType::STORAGE_TEXTURE, nri::Stage::COMPUTE_SHADER};
    const nri::DescriptorSetDesc set{0, &range, 1};
    for (const auto& [layout, bytes] : {std::pair{&environmentLayout_, sizeof(ReflectionEnvironmentState)},
                                        std::pair{&brdfLayout_, sizeof(ReflectionBrdfState)}}) {
        const nri::RootConstantDesc constants{0, static_cast<std::uint32_t>(bytes), nri::Stage::COMPUTE_SHADER};
        nri::PipelineLayoutDesc desc;
        desc.rootConstants = &constants;
        desc.rootConstantNum = 1;
        desc.descriptorSets = &set;
        desc.descriptorSetNum = 1;
        desc.shaderStages = nri::Stage::COMPUTE_SHADER;
        desc.flags = nri::PipelineLayoutBit::IGNORE_GLOBAL_SPIRV_OFFSETS;
        if (core_->CreatePipelineLayout(device, desc, *layout) != nri::Result::SUCCESS) {
            *layout = nullptr;
            throw std::runtime_error("reflection IBL pipeline layout creation failed");
        }
    }
    const auto pipeline = [&](const std::string& text, const char* name, nri::PipelineLayout* layout,
                              nri::Pipeline*& out) {
        // A failed compilation gives the compiler's message.
        const std::vector<std::uint32_t> words =
            context.shaderCompiler.Resolve(text, Renderer::SpirvStage::Compute, name, {});
        nri::ComputePipelineDesc desc;
        desc.pipelineLayout = layout;
        // The shader size is given in bytes, while the vector counts 32-bit words.
        desc.shader = {nri::Stage::COMPUTE_SHADER, words.data(), words.size() * sizeof(std::uint32_t), "main"};
        desc.pipelineCache = NriInteropAccess::PipelineCache(context);
        // An empty word list counts as failure, so no pipeline is created from missing bytecode.
        if (words.empty() || core_->CreateComputePipeline(device, desc, out) != nri::Result::SUCCESS) {
            out = nullptr;
            return false;
        }
        return true;
    };
    if (!pipeline(BuildReflectionEnvironmentComputeShader(), "tavro_reflection_environment.comp", environmentLayout_,
                  environmentPipeline_) ||
        !pipeline(BuildReflectionBrdfComputeShader(), "tavro_reflection_brdf.comp", brdfLayout_, brdfPipeline_)) {
        return false;
    }

    NriOwnedTexture2DDesc cube;
    cube.width = cube.height = kEnvironmentSize;
    cube.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    cube.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    cube.mipCount = kEnvironmentMips;
    // One layer per cube face. The same image is written as a layered 2D array and can be sampled
    // as a cube.
    cube.layerCount = 6;
    cube.cube = true;
    RequireIbl(context.CreateOwnedTexture2D(cube, environment_), "reflection environment cube allocation failed");
    NriOwnedTexture2DDesc table;
    table.width = table.height = kBrdfSize;
    table.format = VK_FORMAT_R16G16_SFLOAT;
    table.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    RequireIbl(context.CreateOwnedTexture2D(table, brdf_), "reflection BRDF LUT allocation failed");

    nri::Texture* environmentTexture = NriInteropAccess::Texture(context, environment_.image);
    // The context supplies the storage view of mip 0 and of the table. These two are not the
    // pass's own, so Shutdown does not destroy them; it destroys just the views held in mipViews_.
    nri::Descriptor* mip0 = NriInteropAccess::TextureView(context, environment_.image, true);
    RequireIbl(environmentTexture != nullptr && mip0 != nullptr, "reflection environment views are unavailable");
    for (std::uint32_t mip = 1; mip < kEnvironmentMips; ++mip) {
        nri::Texture2DViewDesc view;
        view.texture = environmentTexture;
        view.viewType = nri::Texture2DViewType::SHADER_RESOURCE_STORAGE_2D_ARRAY;
        view.format = nri::Format::RGBA16_SFLOAT;
        // Each view exposes a single mip with all six faces, because a dispatch writes one mip.
        // Mip 1 goes to index 0 and mip 5 to index 4.
        view.mipOffset = static_cast<nri::Mip_t>(mip);
        view.mipNum = 1;
        view.layerOffset = 0;
        view.layerNum = 6;
        if (core_->CreateTextureView(view, mipViews_[mip - 1]) != nri::Result::SUCCESS) {
            mipViews_[mip - 1] = nullptr;
            throw std::runtime_error("reflection environment mip view creation failed");
        }
    }
    nri::Descriptor* brdfView = NriInteropAccess::TextureView(context, brdf_.image, true);
    RequireIbl(brdfView != nullptr, "reflection environment views are unavailable");

    nri::DescriptorPoolDesc poolDesc;
    // Six environment sets plus one table set make seven, and each holds one storage texture, so
    // both limits are the same number. Adding a mip or a binding means raising them.
    poolDesc.descriptorSetMaxNum = kEnvironmentMips + 1;
    poolDesc.storageTextureMaxNum = kEnvironmentMips + 1;
    if (core_->CreateDescriptorPool(device, poolDesc, pool_) != nri::Result::SUCCESS) {
        pool_ = nullptr;
        throw std::runtime_error("reflection IBL descriptor pool creation failed");
    }
    RequireIbl(core_->AllocateDescriptorSets(*pool_, *environmentLayout_, 0, environmentSets_.data(), kEnvironmentMips,
                                             0) == nri::Result::SUCCESS,
               "reflection environment descriptor allocation failed");
    RequireIbl(core_->AllocateDescriptorSets(*pool_, *brdfLayout_, 0, &brdfSet_, 1, 0) == nri::Result::SUCCESS,
               "reflection BRDF descriptor allocation failed");
    // The sets are written once here and merely bound in Execute. That works because the textures
    // and views live unchanged until Shutdown.
    for (std::uint32_t mip = 0; mip < kEnvironmentMips; ++mip) {
        const nri::Descriptor* view = mip == 0 ? mip0 : mipViews_[mip - 1];
        const nri::DescriptorRangeUpdateDesc update{&view, 1, 0};
        core_->UpdateDescriptorRanges(*environmentSets_[mip], 0, 1, &update);
    }
    const nri::Descriptor* table0 = brdfView;
    const nri::DescriptorRangeUpdateDesc update{&table0, 1, 0};
    core_->UpdateDescriptorRanges(*brdfSet_, 0, 1, &update);
    return true;
}

// Execute calls this twice with the same flags, first to make the images writable and then
// readable. An image that is not being rebuilt is skipped, so it stays in its readable state. The
// tracker is committed after the barrier was recorded; a failed barrier therefore leaves the
// tracked state as it was.
bool ReflectionIblPass::TransitionWritten(std::uint32_t frameSlot, bool environment, bool brdf,
                                          ResourceAccess target) {
    for (const auto& [write, image] : {std::pair{environment, environment_.image}, std::pair{brdf, brdf_.image}}) {
        if (!write) continue;
        const ResourceTransition transition = tracker_.PlanTransition(ImageStateKey(image), {target, 0});
        if (!NriInteropAccess::CmdTextureBarrier(*context_, frameSlot, image, transition, 0, 0)) return false;
        tracker_.Commit(transition);
        lastExecution_.RecordPrivateTransition(transition);
    }
    return true;
}

bool ReflectionIblPass::Execute(std::uint32_t frameSlot, const ReflectionEnvironmentProfile& profile) {
    // Cleared before the first early return, so a call that records nothing reports no update and
    // no barriers.
    profileUpdated_ = false;
    lastExecution_ = {};
    if (!available_) return false;
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(*context_, frameSlot);
    if (commands == nullptr) {
        reason_ = "reflection IBL NRI command buffer is unavailable";
        return false;
    }
    // The flag is needed beside the signature: InvalidateProfile sets the signature to 0, and a
    // profile whose signature is 0 would otherwise look already built.
    const bool rebuildEnvironment = !environmentBuilt_ || builtSignature_ != profile.signature;
    const bool buildBrdf = !brdfBuilt_;
    // The usual case once both textures exist: no commands are recorded, yet the profile's
    // validity is still passed on.
    if (!rebuildEnvironment && !buildBrdf) {
        picaDerived_ = profile.valid;
        reason_.clear();
        return true;
    }
    if (!TransitionWritten(frameSlot, rebuildEnvironment, buildBrdf, ResourceAccess::ComputeStorage)) {
        reason_ = "reflection IBL write transition failed";
        return false;
    }
    core_->CmdSetDescriptorPool(*commands, *pool_);
    if (rebuildEnvironment) {
        core_->CmdSetPipelineLayout(*commands, nri::BindPoint::COMPUTE, *environmentLayout_);
        core_->CmdSetPipeline(*commands, *environmentPipeline_);
        for (std::uint32_t mip = 0; mip < kEnvironmentMips; ++mip) {
            // Halves per mip: 32, 16, 8, 4, 2, 1. More than six mips would shift the extent to 0.
            const std::uint32_t extent = kEnvironmentSize >> mip;
            const ReflectionEnvironmentState state{{profile.sky[0], profile.sky[1], profile.sky[2], 1.0f},
                                                   {profile.horizon[0], profile.horizon[1], profile.horizon[2], 1.0f},
                                                   {profile.ground[0], profile.ground[1], profile.ground[2], 1.0f},
                                                   extent,
                                                   mip,
                                                   kEnvironmentMips,
                                                   kEnvironmentSamples};
            core_->CmdSetComputeRootConstants(*commands, 0, &state, sizeof(state));
            // Each set reaches a single mip, so the dispatches write separate subresources and
            // need no barrier between them.
            core_->CmdSetDescriptorSet(*commands, 0, *environmentSets_[mip], nri::BindPoint::COMPUTE);
            // Rounds up to groups of eight texels: extent 32 gives 39 / 8 = 4 groups, and extent 1
            // gives 8 / 8 = 1 rather than 0. The six in depth covers the faces.
            core_->CmdDispatch(*commands, {(extent + 7) / 8, (extent + 7) / 8, 6});
        }
    }
    if (buildBrdf) {
        core_->CmdSetPipelineLayout(*commands, nri::BindPoint::COMPUTE, *brdfLayout_);
        core_->CmdSetPipeline(*commands, *brdfPipeline_);
        core_->CmdSetDescriptorSet(*commands, 0, *brdfSet_, nri::BindPoint::COMPUTE);
        const ReflectionBrdfState state{{kBrdfSize, kBrdfSize}, kBrdfSamples, 0};
        core_->CmdSetComputeRootConstants(*commands, 0, &state, sizeof(state));
        // No rounding is needed as 64 divides evenly into 8 groups per side; a table size that is
        // not a multiple of eight would lose its edge.
        core_->CmdDispatch(*commands, {kBrdfSize / 8, kBrdfSize / 8, 1});
    }
    if (!TransitionWritten(frameSlot, rebuildEnvironment, buildBrdf, ResourceAccess::ShaderRead)) {
        reason_ = "reflection IBL read transition failed";
        return false;
    }
    // Reached once both transitions and the dispatches are recorded. An earlier return leaves
    // these flags alone, so the next Execute records the same work again.
    environmentBuilt_ = environmentBuilt_ || rebuildEnvironment;
    brdfBuilt_ = brdfBuilt_ || buildBrdf;
    environmentBuilds_ += rebuildEnvironment;
    brdfBuilds_ += buildBrdf;
    // When just the table was built, the signature already matched, so this assignment changes
    // nothing.
    builtSignature_ = profile.signature;
    profileUpdated_ = rebuildEnvironment;
    picaDerived_ = profile.valid;
    barriersOwned_ = true;
    reason_.clear();
    return true;
}

// Keeps the cube's image, views and tracked state; the next Execute overwrites the contents in
// place.
void ReflectionIblPass::InvalidateProfile() {
    builtSignature_ = 0;
    environmentBuilt_ = false;
    profileUpdated_ = false;
    picaDerived_ = false;
}

// Can be called repeatedly and after a partial Build, since each handle is checked and then
// nulled. The descriptor sets go with their pool, and the pass's mip views are destroyed before
// the texture they look into. The build counters are not reset, so they keep counting across a new
// Initialize.
void ReflectionIblPass::Shutdown() {
    if (core_ != nullptr) {
        if (pool_ != nullptr) core_->DestroyDescriptorPool(pool_);
        for (nri::Descriptor* view : mipViews_) {
            if (view != nullptr) core_->DestroyDescriptor(view);
        }
        if (environmentPipeline_ != nullptr) core_->DestroyPipeline(environmentPipeline_);
        if (brdfPipeline_ != nullptr) core_->DestroyPipeline(brdfPipeline_);
        if (environmentLayout_ != nullptr) core_->DestroyPipelineLayout(environmentLayout_);
        if (brdfLayout_ != nullptr) core_->DestroyPipelineLayout(brdfLayout_);
    }
    if (context_ != nullptr) {
        if (environment_.image != nullptr) context_->DestroyOwnedTexture(environment_.image);
        if (brdf_.image != nullptr) context_->DestroyOwnedTexture(brdf_.image);
    }
    context_ = nullptr;
    core_ = nullptr;
    environmentLayout_ = brdfLayout_ = nullptr;
    environmentPipeline_ = brdfPipeline_ = nullptr;
    pool_ = nullptr;
    environmentSets_ = {};
    brdfSet_ = nullptr;
    mipViews_ = {};
    environment_ = {};
    brdf_ = {};
    // The tracked states belong to images that are now gone; a new image must not inherit them.
    tracker_.Clear();
    builtSignature_ = 0;
    available_ = environmentBuilt_ = brdfBuilt_ = barriersOwned_ = false;
    lastExecution_ = {};
    profileUpdated_ = picaDerived_ = false;
    reason_ = kIblNotInitialized;
}

bool ReflectionIblPass::EnvironmentOwnedByNri() const {
    return context_ != nullptr && environment_.image != nullptr && context_->OwnsTexture(environment_.image);
}

bool ReflectionIblPass::BrdfOwnedByNri() const {
    return context_ != nullptr && brdf_.image != nullptr && context_->OwnsTexture(brdf_.image);
}

bool ReflectionIblPass::ComputeOwnedByNri() const {
    return available_ && environmentPipeline_ != nullptr && brdfPipeline_ != nullptr && pool_ != nullptr;
}

}  // namespace Fast::Tavro
