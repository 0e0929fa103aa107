#include "fast/backends/vulkan_pica/nri_pica_scanout_pass.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "fast/backends/vulkan_pica/environment_switch.h"
#include "fast/frame_last_use.h"
#include "fast/nri/nri.h"
#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/effects/display/pica_guide_diagnostic_shader_library.h"
#include "fast/tavro/effects/display/pica_scanout_policy.h"
#include "fast/tavro/effects/display/pica_scanout_program_switches.h"
#include "fast/tavro/effects/display/pica_scanout_shaders.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/resource_state.h"

namespace Fast::Tavro {
namespace {

constexpr const char* kScanoutNotInitialized = "NRI PICA scanout is not initialized";
constexpr std::uint32_t kSetsPerRing = 8;
constexpr std::uint32_t kSourceCount = 11;
constexpr std::uint32_t kRootBytes = 128;
constexpr std::uint64_t kNoIdentity = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kTargetUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
constexpr std::uint32_t kSourceUsage = VK_IMAGE_USAGE_SAMPLED_BIT;
// Range 11 is the sampler; range 12 the packed outline surface guide, 13 the outline window guide.
constexpr std::uint32_t kSamplerRange = kSourceCount;
constexpr std::uint32_t kSurfaceRange = kSourceCount + 1;
constexpr std::uint32_t kWindowRange = kSourceCount + 2;
constexpr std::uint32_t kGuideTextureCount = kSourceCount + 2;
constexpr std::uint32_t kSurfaceFormat = VK_FORMAT_R32G32B32A32_UINT;
constexpr std::uint32_t kMaskDepthFormat = VK_FORMAT_D16_UNORM;

// One pipeline per specialised program, built when a scanout first asks for its switches.
using Variants = std::array<nri::Pipeline*, PicaScanoutProgramSwitches::kCount>;

// What a pipeline draws: the whole scanout, or one of the two draws of the masked outline. The draw
// outside the mask writes the plain picture and depth 0 wherever the edge is 0 for certain and discards
// the rest, which the whole program then draws under a depth test that fails where depth is 0. The
// depth test runs before the program, so blocks of pixels off every edge skip it.
enum class ScanoutDraw : std::uint8_t { Whole, InsideMask, OutsideMask };

std::uint64_t Key(VkImage image) { return reinterpret_cast<std::uint64_t>(image); }

void Require(bool ok, const char* message) {
    if (!ok) throw std::runtime_error(message);
}

// The extent a reciprocal stands for: the nearest integer, since 1 / (1 / 240.0f) falls just short of
// 240 in single precision; 1 for a word that is not positive.
std::uint32_t ExtentOfReciprocal(const std::array<std::uint8_t, 128>& push, std::size_t offset) {
    float reciprocal = 0.0f;
    std::memcpy(&reciprocal, push.data() + offset, sizeof(reciprocal));
    if (!(reciprocal > 0.0f)) return 1;
    const double extent = std::nearbyint(1.0 / static_cast<double>(reciprocal));
    return extent < 1.0 ? 1u : extent > 65535.0 ? 65535u : static_cast<std::uint32_t>(extent);
}

std::int16_t Saturate16(std::int32_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(value, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

struct NriPicaScanoutPass::Impl {
    // The programs for one kind of target; the draw outside the mask has one per mask radius.
    struct Programs {
        Variants whole{};
        Variants inside{};
        std::array<Variants, kPicaOutlineMaskMaxRadius> outside{};

    private:
        // One lookup for both: a const set gives a read-only slot.
        template <typename Self>
        static auto& SlotOf(Self& self, ScanoutDraw draw, int radius, std::size_t index) {
            if (draw == ScanoutDraw::OutsideMask) return self.outside[static_cast<std::size_t>(radius - 1)][index];
            return draw == ScanoutDraw::InsideMask ? self.inside[index] : self.whole[index];
        }

    public:
        nri::Pipeline*& Slot(ScanoutDraw draw, int radius, std::size_t index) {
            return SlotOf(*this, draw, radius, index);
        }
        nri::Pipeline* At(ScanoutDraw draw, int radius, std::size_t index) const {
            return SlotOf(*this, draw, radius, index);
        }
    };

    // An image the pass owns and sizes itself.
    struct OwnedImage {
        NriOwnedTexture2D texture;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };

    struct Ring {
        nri::DescriptorPool* pool = nullptr;
        std::array<nri::DescriptorSet*, kSetsPerRing> sets{};
        std::uint64_t serial = kNoIdentity;
        std::uint32_t used = 0;
    };

    VkDevice device = VK_NULL_HANDLE;
    NriInteropContext* context = nullptr;
    VkFormat baseFormat = VK_FORMAT_UNDEFINED;
    ResourceStateTracker tracker;
    EffectPassBarrierExecution lastExecution;
    std::string reason = kScanoutNotInitialized;
    std::uint8_t solid = 0;
    const nri::CoreInterface* core = nullptr;
    nri::PipelineLayout* layout = nullptr;
    Programs basePipelines{};
    Programs overlayPipelines{};
    nri::Descriptor* sampler = nullptr;
    VkFormat offscreenFormat = VK_FORMAT_UNDEFINED;
    Programs offscreenPipelines{};
    std::array<Ring, 2> rings{};
    int diagnosticMode = 0;
    // The outline's packed surface guide and its window guide, at the guides' extent, the programs that
    // write them, and the depth of the outline's mask at the target's extent.
    nri::Pipeline* surfacePackPipeline = nullptr;
    std::array<nri::Pipeline*, kPicaOutlineMaskMaxRadius> windowPipelines{};
    OwnedImage surfaceGuide;
    OwnedImage windowGuide;
    OwnedImage maskDepth;
    // The frames that last used the surface guide and the mask's images: unused, they are freed once no
    // frame in flight can read them.
    std::uint64_t surfaceLastUseFrame = 0;
    std::uint64_t maskLastUseFrame = 0;

    void Build(nri::Device* kitDevice);
    void DestroyPipelines(Variants& pipelines);
    void DestroyPipelines(Programs& programs);
    bool BuildTargetPipelines(VkFormat format, PicaScanoutOrientation orientation, PicaScanoutProgramSwitches switches,
                              ScanoutDraw draw, int radius, VkFormat& slot, Programs& pipelines,
                              Programs* overlay);
    bool TargetPipelinesReady(PicaScanoutProgramSwitches switches = {}, ScanoutDraw draw = ScanoutDraw::Whole,
                              int radius = 0) const {
        const std::size_t index = switches.Index();
        return basePipelines.At(draw, radius, index) != nullptr && overlayPipelines.At(draw, radius, index) != nullptr &&
               layout != nullptr;
    }
    // The pipelines of the format, switches and draw, built when missing.
    bool EnsureTargetPipelines(VkFormat format, PicaScanoutProgramSwitches switches,
                               ScanoutDraw draw = ScanoutDraw::Whole, int radius = 0) {
        if (format == baseFormat && TargetPipelinesReady(switches, draw, radius)) return true;
        return BuildTargetPipelines(format, PicaScanoutOrientation::Display, switches, draw, radius, baseFormat,
                                    basePipelines, &overlayPipelines);
    }
    bool EnsureOffscreenPipeline(VkFormat format, PicaScanoutProgramSwitches switches,
                                 ScanoutDraw draw = ScanoutDraw::Whole, int radius = 0) {
        if (format == offscreenFormat && offscreenPipelines.At(draw, radius, switches.Index()) != nullptr) {
            return true;
        }
        return BuildTargetPipelines(format, PicaScanoutOrientation::GuestSurface, switches, draw, radius,
                                    offscreenFormat, offscreenPipelines, nullptr);
    }
    bool EnsureDraw(bool offscreen, VkFormat format, PicaScanoutProgramSwitches switches, ScanoutDraw draw,
                    int radius) {
        return offscreen ? EnsureOffscreenPipeline(format, switches, draw, radius)
                         : EnsureTargetPipelines(format, switches, draw, radius);
    }
    // A program writing one of the outline's guides into an R32G32B32A32_UINT target.
    bool BuildGuidePipeline(const std::string& fragment, const char* name, nri::Pipeline*& pipeline);
    // A pipeline drawing the scanout's full-screen triangle with these programs into one colour attachment,
    // under the mask's depth test or writing its depth for the draws of the masked outline.
    bool CreateFullScreenPipeline(const std::vector<std::uint32_t>& vertex, const std::vector<std::uint32_t>& fragment,
                                  const nri::ColorAttachmentDesc& color, nri::Pipeline*& pipeline,
                                  ScanoutDraw draw = ScanoutDraw::Whole);
    bool EnsureImage(OwnedImage& image, std::uint32_t width, std::uint32_t height, std::uint32_t format,
                     std::uint32_t usage);
    // Draws one of the outline's guides at its extent with `pipeline`; the set's bindings 12 and 13 name
    // the guides, which these programs do not read while they write them.
    bool RenderGuide(const NriPicaScanoutDesc& desc, nri::CommandBuffer& commands, nri::DescriptorSet& set,
                     const OwnedImage& guide, const nri::Pipeline& pipeline);
    bool TransitionOwned(const NriPicaScanoutDesc& desc, const OwnedImage& image, ResourceAccess access);
    // Binds the program, the set and the push block and draws the full-screen triangle in `viewport`.
    void RecordFullScreenDraw(nri::CommandBuffer& commands, const nri::Pipeline& pipeline, nri::DescriptorSet& set,
                              const NriPicaScanoutDesc& desc, nri::Viewport viewport, const nri::Rect& scissor);
    void DropImage(OwnedImage& image) {
        if (image.texture.image != nullptr) {
            tracker.Forget(Key(image.texture.image));
            context->DestroyOwnedTexture(image.texture.image);
        }
        image = {};
    }
    void DropOutlineImages() {
        DropImage(surfaceGuide);
        DropImage(windowGuide);
        DropImage(maskDepth);
    }
    // Stamps the outline's images this frame uses and frees those no frame in flight reads: several
    // megabytes kept for nothing while the outline, or its mask, is off.
    void TrackOutlineImages(std::uint64_t frame, bool packsSurface, bool masked);
};

void NriPicaScanoutPass::Impl::DestroyPipelines(Variants& pipelines) {
    for (nri::Pipeline*& pipeline : pipelines) {
        core->DestroyPipeline(pipeline);
        pipeline = nullptr;
    }
}

void NriPicaScanoutPass::Impl::DestroyPipelines(Programs& programs) {
    DestroyPipelines(programs.whole);
    DestroyPipelines(programs.inside);
    for (Variants& pipelines : programs.outside) DestroyPipelines(pipelines);
}

void NriPicaScanoutPass::Impl::TrackOutlineImages(std::uint64_t frame, bool packsSurface, bool masked) {
    if (packsSurface) {
        surfaceLastUseFrame = frame;
    } else if (surfaceGuide.texture.image != nullptr &&
               UnusedForMoreThan(surfaceLastUseFrame, frame, kMinimumFrameLastUseWindow)) {
        DropImage(surfaceGuide);
    }
    if (masked) {
        maskLastUseFrame = frame;
    } else if ((windowGuide.texture.image != nullptr || maskDepth.texture.image != nullptr) &&
               UnusedForMoreThan(maskLastUseFrame, frame, kMinimumFrameLastUseWindow)) {
        DropImage(windowGuide);
        DropImage(maskDepth);
    }
}

void NriPicaScanoutPass::Impl::Build(nri::Device* kitDevice) {
    std::array<nri::DescriptorRangeDesc, kGuideTextureCount + 1> ranges{};
    for (std::uint32_t i = 0; i < kSourceCount; ++i) {
        ranges[i] = {i, 1, nri::DescriptorType::TEXTURE, nri::Stage::FRAGMENT_SHADER};
    }
    ranges[kSamplerRange] = {kSamplerRange, 1, nri::DescriptorType::SAMPLER, nri::Stage::FRAGMENT_SHADER};
    ranges[kSurfaceRange] = {kSurfaceRange, 1, nri::DescriptorType::TEXTURE, nri::Stage::FRAGMENT_SHADER};
    ranges[kWindowRange] = {kWindowRange, 1, nri::DescriptorType::TEXTURE, nri::Stage::FRAGMENT_SHADER};
    const nri::DescriptorSetDesc set{0, ranges.data(), static_cast<std::uint32_t>(ranges.size())};
    const nri::RootConstantDesc constants{0, kRootBytes, nri::Stage::FRAGMENT_SHADER};
    nri::PipelineLayoutDesc layoutDesc;
    layoutDesc.rootConstants = &constants;
    layoutDesc.rootConstantNum = 1;
    layoutDesc.descriptorSets = &set;
    layoutDesc.descriptorSetNum = 1;
    layoutDesc.shaderStages = nri::Stage::VERTEX_SHADER | nri::Stage::FRAGMENT_SHADER;
    Require(core->CreatePipelineLayout(kitDevice, layoutDesc, layout) == nri::Result::SUCCESS,
            "NRI scanout layout creation failed");

    nri::SamplerDesc samplerDesc;
    samplerDesc.magnification = nri::Filter::LINEAR;
    samplerDesc.minification = nri::Filter::LINEAR;
    samplerDesc.mip = nri::Filter::NEAREST;
    samplerDesc.mipMax = 1000.0f;
    samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = nri::AddressMode::CLAMP_TO_EDGE;
    Require(core->CreateSampler(kitDevice, samplerDesc, sampler) == nri::Result::SUCCESS,
            "NRI scanout sampler creation failed");

    const nri::Descriptor* samplers[] = {sampler};
    const nri::DescriptorRangeUpdateDesc samplerUpdate{samplers, 1, 0};
    for (Ring& ring : rings) {
        nri::DescriptorPoolDesc poolDesc;
        poolDesc.descriptorSetMaxNum = kSetsPerRing;
        poolDesc.textureMaxNum = kSetsPerRing * kGuideTextureCount;
        poolDesc.samplerMaxNum = kSetsPerRing;
        Require(core->CreateDescriptorPool(kitDevice, poolDesc, ring.pool) == nri::Result::SUCCESS,
                "NRI scanout descriptor pool creation failed");
        Require(core->AllocateDescriptorSets(*ring.pool, *layout, 0, ring.sets.data(), kSetsPerRing, 0) ==
                    nri::Result::SUCCESS,
                "NRI scanout descriptor allocation failed");
        for (nri::DescriptorSet* descriptorSet : ring.sets) {
            core->UpdateDescriptorRanges(*descriptorSet, kSamplerRange, 1, &samplerUpdate);
        }
    }
}

bool NriPicaScanoutPass::Impl::BuildTargetPipelines(VkFormat format, PicaScanoutOrientation orientation,
                                                    PicaScanoutProgramSwitches switches, ScanoutDraw draw, int radius,
                                                    VkFormat& slot, Programs& pipelines,
                                                    Programs* overlay) {
    // Another format retires every variant, which recorded work may still use; a further variant of
    // the same format leaves the others alone.
    if (slot != format) {
        if (slot != VK_FORMAT_UNDEFINED && !context->CompleteRecordedWork()) return false;
        DestroyPipelines(pipelines);
        if (overlay != nullptr) DestroyPipelines(*overlay);
        slot = VK_FORMAT_UNDEFINED;
    }
    const std::size_t index = switches.Index();
    nri::Pipeline*& pipeline = pipelines.Slot(draw, radius, index);
    core->DestroyPipeline(pipeline);
    pipeline = nullptr;
    if (overlay != nullptr) {
        core->DestroyPipeline(overlay->Slot(draw, radius, index));
        overlay->Slot(draw, radius, index) = nullptr;
    }
    try {
        Renderer::CachedPassShaderCompiler& compiler = context->shaderCompiler;
        const std::vector<std::uint32_t> vertex = compiler.Resolve(
            BuildPicaScanoutVertexShader(), Renderer::SpirvStage::Vertex, "tavro_nri_pica_scanout.vert", {});
        // Outside the mask the plain picture: the program with its outline switched off.
        PicaScanoutProgramSwitches programSwitches = switches;
        if (draw == ScanoutDraw::OutsideMask) programSwitches.outline = false;
        const std::string text =
            draw == ScanoutDraw::OutsideMask
                ? BuildPicaScanoutOutsideOutlineShader(std::nullopt, orientation, radius)
                : BuildPicaScanoutFragmentShader(true, std::nullopt, orientation, PicaOutlineSurfaceSource::PackedGuide);
        const std::vector<std::uint32_t> fragment =
            compiler.Resolve(SpecializePicaScanoutFragmentShader(text, programSwitches), Renderer::SpirvStage::Fragment,
                             "tavro_nri_pica_scanout.frag", {});
        const nri::Format kitFormat = nri::nriConvertVKFormatToNRI(static_cast<std::uint32_t>(format));
        Require(kitFormat != nri::Format::UNKNOWN, "NRI scanout target format unsupported");

        nri::ColorAttachmentDesc color;
        color.format = kitFormat;
        color.colorWriteMask = 0xF;
        Require(CreateFullScreenPipeline(vertex, fragment, color, pipeline, draw), "NRI base scanout pipeline failed");
        if (overlay != nullptr) {
            color.blendEnabled = true;
            color.colorBlend = {nri::BlendFactor::SRC_ALPHA, nri::BlendFactor::ONE_MINUS_SRC_ALPHA, nri::BlendFunc::ADD};
            color.alphaBlend = {nri::BlendFactor::ONE, nri::BlendFactor::ONE_MINUS_SRC_ALPHA, nri::BlendFunc::ADD};
            Require(CreateFullScreenPipeline(vertex, fragment, color, overlay->Slot(draw, radius, index), draw),
                    "NRI overlay scanout pipeline failed");
        }
    } catch (const std::exception& failure) {
        reason = failure.what();
        return false;
    }
    slot = format;
    return true;
}

bool NriPicaScanoutPass::Impl::CreateFullScreenPipeline(const std::vector<std::uint32_t>& vertex,
                                                        const std::vector<std::uint32_t>& fragment,
                                                        const nri::ColorAttachmentDesc& color,
                                                        nri::Pipeline*& pipeline, ScanoutDraw draw) {
    const std::array<nri::ShaderDesc, 2> shaders{{
        {nri::Stage::VERTEX_SHADER, vertex.data(), vertex.size() * sizeof(std::uint32_t), "main"},
        {nri::Stage::FRAGMENT_SHADER, fragment.data(), fragment.size() * sizeof(std::uint32_t), "main"},
    }};
    nri::GraphicsPipelineDesc desc;
    desc.pipelineLayout = layout;
    desc.shaders = shaders.data();
    desc.shaderNum = static_cast<std::uint32_t>(shaders.size());
    desc.outputMerger.colors = &color;
    desc.outputMerger.colorNum = 1;
    if (draw != ScanoutDraw::Whole) {
        desc.outputMerger.depth.compareFunc = draw == ScanoutDraw::OutsideMask ? nri::CompareFunc::ALWAYS : nri::CompareFunc::LESS;
        desc.outputMerger.depth.write = draw == ScanoutDraw::OutsideMask;
        desc.outputMerger.depthStencilFormat = nri::nriConvertVKFormatToNRI(kMaskDepthFormat);
    }
    desc.pipelineCache = NriInteropAccess::PipelineCache(*context);
    return core->CreateGraphicsPipeline(NriInteropAccess::Device(*context), desc, pipeline) == nri::Result::SUCCESS;
}

bool NriPicaScanoutPass::Impl::BuildGuidePipeline(const std::string& fragmentText, const char* name,
                                                  nri::Pipeline*& pipeline) {
    try {
        Renderer::CachedPassShaderCompiler& compiler = context->shaderCompiler;
        const std::vector<std::uint32_t> vertex = compiler.Resolve(
            BuildPicaScanoutVertexShader(), Renderer::SpirvStage::Vertex, "tavro_nri_pica_scanout.vert", {});
        const std::vector<std::uint32_t> fragment =
            compiler.Resolve(fragmentText, Renderer::SpirvStage::Fragment, name, {});
        nri::ColorAttachmentDesc color;
        color.format = nri::nriConvertVKFormatToNRI(kSurfaceFormat);
        color.colorWriteMask = 0xF;
        Require(CreateFullScreenPipeline(vertex, fragment, color, pipeline), "NRI outline guide pipeline failed");
    } catch (const std::exception& failure) {
        reason = failure.what();
        return false;
    }
    return true;
}

bool NriPicaScanoutPass::Impl::EnsureImage(OwnedImage& image, std::uint32_t width, std::uint32_t height,
                                           std::uint32_t format, std::uint32_t usage) {
    if (image.texture.image != nullptr && image.width == width && image.height == height) return true;
    // Recorded work may still use the image of the old extent.
    if (image.texture.image != nullptr && !context->CompleteRecordedWork()) return false;
    DropImage(image);
    NriOwnedTexture2DDesc created;
    created.width = width;
    created.height = height;
    created.format = format;
    created.usage = usage;
    if (!context->CreateOwnedTexture2D(created, image.texture)) {
        image.texture = {};
        return false;
    }
    image.width = width;
    image.height = height;
    return true;
}

bool NriPicaScanoutPass::Impl::TransitionOwned(const NriPicaScanoutDesc& desc, const OwnedImage& image,
                                               ResourceAccess access) {
    NriTextureTransitionDesc barrier{image.texture.image, tracker.PlanTransition(Key(image.texture.image), {access})};
    // Contents rewritten whole; an unknown state may still have users in flight.
    if (barrier.transition.before.access == ResourceAccess::Undefined) barrier.sourceStageMask = nri::Stage::ALL;
    if (!NriInteropAccess::CmdTextureBarriers(*context, desc.frame_slot, &barrier, 1)) return false;
    lastExecution.RecordPrivateTransition(barrier.transition);
    tracker.Commit(barrier.transition);
    return true;
}

bool NriPicaScanoutPass::Impl::RenderGuide(const NriPicaScanoutDesc& desc, nri::CommandBuffer& commands,
                                           nri::DescriptorSet& set, const OwnedImage& guide,
                                           const nri::Pipeline& pipeline) {
    nri::Descriptor* attachment = NriInteropAccess::ColorAttachmentView(*context, guide.texture.image);
    if (attachment == nullptr || !TransitionOwned(desc, guide, ResourceAccess::ColorAttachment)) return false;
    nri::AttachmentDesc color;
    color.descriptor = attachment;
    color.loadOp = nri::LoadOp::DONT_CARE;
    nri::RenderingDesc rendering;
    rendering.colors = &color;
    rendering.colorNum = 1;
    core->CmdBeginRendering(commands, rendering);
    nri::Viewport viewport;
    viewport.width = static_cast<float>(guide.width);
    viewport.height = static_cast<float>(guide.height);
    const nri::Rect scissor{0, 0, static_cast<nri::Dim_t>(guide.width), static_cast<nri::Dim_t>(guide.height)};
    RecordFullScreenDraw(commands, pipeline, set, desc, viewport, scissor);
    core->CmdEndRendering(commands);
    return TransitionOwned(desc, guide, ResourceAccess::ShaderRead);
}

void NriPicaScanoutPass::Impl::RecordFullScreenDraw(nri::CommandBuffer& commands, const nri::Pipeline& pipeline,
                                                    nri::DescriptorSet& set, const NriPicaScanoutDesc& desc,
                                                    nri::Viewport viewport, const nri::Rect& scissor) {
    core->CmdSetPipelineLayout(commands, nri::BindPoint::GRAPHICS, *layout);
    core->CmdSetPipeline(commands, pipeline);
    core->CmdSetDescriptorSet(commands, 0, set, nri::BindPoint::GRAPHICS);
    core->CmdSetRootConstants(commands, 0, desc.push_constants.data(), kRootBytes);
    viewport.depthMin = 0.0f;
    viewport.depthMax = 1.0f;
    viewport.originBottomLeft = false;  // the scanout shaders expect Vulkan's top-left origin
    core->CmdSetViewports(commands, &viewport, 1);
    core->CmdSetScissors(commands, &scissor, 1);
    core->CmdDraw(commands, {3, 1, 0, 0});
}

NriPicaScanoutPass::NriPicaScanoutPass() : impl_(std::make_unique<Impl>()) {}

NriPicaScanoutPass::~NriPicaScanoutPass() {
    if (impl_) Shutdown();
}

NriPicaScanoutPass::NriPicaScanoutPass(NriPicaScanoutPass&&) noexcept = default;

NriPicaScanoutPass& NriPicaScanoutPass::operator=(NriPicaScanoutPass&& other) noexcept {
    if (this != &other) {
        if (impl_) Shutdown();
        impl_ = std::move(other.impl_);
    }
    return *this;
}

bool NriPicaScanoutPass::Initialize(VkDevice device, NriInteropContext& context) {
    if (!impl_) impl_ = std::make_unique<Impl>();
    Shutdown();
    Impl& state = *impl_;
    state.device = device;
    state.context = &context;
    state.diagnosticMode = ResolvePicaGuideDiagnosticMode(std::nullopt);
    if (const char* solid = std::getenv("CORVANE_VULKAN_SCANOUT_SOLID"); solid != nullptr && std::strcmp(solid, "1") == 0) {
        state.solid = 1;
        std::fputs("CORVANE_VULKAN_SCANOUT_SOLID enabled=1 color=green\n", stderr);
    }
    if (Renderer3ds::DisabledByEnvironment("TAVRO_GRAPHICS_NRI_SCANOUT")) {
        state.reason = "NRI PICA scanout disabled by environment";
        return false;
    }
    if (!context.Available()) {
        state.reason = context.UnavailableReason();
        return false;
    }
    if (!context.DynamicRenderingAvailable()) {
        state.reason = "NRI PICA scanout requires VK_KHR_dynamic_rendering";
        return false;
    }
    if (device == VK_NULL_HANDLE) {
        state.reason = "NRI PICA scanout device is invalid";
        return false;
    }
    try {
        nri::Device* kitDevice = NriInteropAccess::Device(context);
        state.core = NriInteropAccess::Core(context);
        Require(kitDevice != nullptr && state.core != nullptr, "NRI scanout device unavailable");
        state.Build(kitDevice);
    } catch (const std::exception& failure) {
        state.reason = failure.what();
        return false;
    }
    state.reason.clear();
    return true;
}

void NriPicaScanoutPass::Shutdown() {
    Impl& state = *impl_;
    if (state.core != nullptr) {
        for (Impl::Ring& ring : state.rings) state.core->DestroyDescriptorPool(ring.pool);
        state.DestroyPipelines(state.basePipelines);
        state.DestroyPipelines(state.overlayPipelines);
        state.DestroyPipelines(state.offscreenPipelines);
        state.core->DestroyPipeline(state.surfacePackPipeline);
        for (nri::Pipeline* pipeline : state.windowPipelines) state.core->DestroyPipeline(pipeline);
        if (state.context != nullptr) state.DropOutlineImages();
        state.core->DestroyDescriptor(state.sampler);
        state.core->DestroyPipelineLayout(state.layout);
    }
    state = Impl{};
}

bool NriPicaScanoutPass::Configure(VkFormat format) {
    Impl& state = *impl_;
    if (format == VK_FORMAT_UNDEFINED || !state.reason.empty()) return false;
    return state.EnsureTargetPipelines(format, {});
}

bool NriPicaScanoutPass::ConfigureOffscreen(VkFormat format) {
    Impl& state = *impl_;
    if (format == VK_FORMAT_UNDEFINED || !state.reason.empty()) return false;
    return state.EnsureOffscreenPipeline(format, {});
}

bool NriPicaScanoutPass::Execute(const NriPicaScanoutDesc& desc, const EffectPassBarrierPlan& plan) {
    Impl& state = *impl_;
    const bool offscreen = desc.offscreen != 0;
    const bool overlay = desc.overlay_presentation != 0;
    const EffectPassOutputBarrier* entry =
        plan.Find(offscreen ? EffectResource::SceneCompositionOutput : EffectResource::PresentationTarget);
    if (offscreen) {
        if (state.offscreenPipelines.whole[0] == nullptr || overlay || desc.target_format != state.offscreenFormat) {
            return false;
        }
    } else if (!state.TargetPipelinesReady() || desc.target_format != state.baseFormat) {
        return false;
    }
    if (desc.command_buffer == VK_NULL_HANDLE || desc.target_image == VK_NULL_HANDLE ||
        desc.target_view == VK_NULL_HANDLE || desc.target_width == 0 || desc.target_height == 0) {
        return false;
    }
    if (!plan.Valid() || entry == nullptr || entry->write_state == ResourceAccess::Undefined) return false;
    if (std::any_of(desc.source_images.begin(), desc.source_images.end(),
                    [](VkImage image) { return image == VK_NULL_HANDLE; })) {
        return false;
    }
    const bool solid = state.solid != 0 && !offscreen;
    const PicaScanoutProgramSwitches switches = PicaScanoutProgramSwitchesOf(desc.push_constants.data());
    const std::size_t variant = switches.Index();
    // The outline reads its guides' surface packed at their extent and, unless anti-aliasing composes
    // neighbouring pixels or a diagnostic view replaces the picture, draws only within its edge mask.
    const bool packsSurface = !solid && switches.outline;
    float outlineWidth = 0.0f;
    std::memcpy(&outlineWidth, desc.push_constants.data() + offsetof(ScanoutState, outline_width), sizeof(outlineWidth));
    const int maskRadius = packsSurface && !switches.fxaa && state.diagnosticMode == 0 ? PicaOutlineMaskRadius(outlineWidth) : 0;
    const bool masked = maskRadius > 0;
    // The first scanout with these switches builds their programs (in the configured format, checked
    // above); a failure disables the pass.
    const VkFormat format = desc.target_format;
    if (!solid && !(masked ? state.EnsureDraw(offscreen, format, switches, ScanoutDraw::InsideMask, 0) &&
                                 state.EnsureDraw(offscreen, format, switches, ScanoutDraw::OutsideMask, maskRadius)
                           : state.EnsureDraw(offscreen, format, switches, ScanoutDraw::Whole, 0))) {
        return false;
    }
    NriInteropContext& context = *state.context;
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, desc.frame_slot);
    if (commands == nullptr) return false;
    Impl::Ring& ring = state.rings[desc.frame_slot & 1u];
    if (ring.pool == nullptr) return false;
    if (ring.serial != desc.frame_identity) {
        ring.serial = desc.frame_identity;
        ring.used = 0;
    } else if (ring.used >= kSetsPerRing) {
        return false;
    }

    if (!context.WrapTexture(desc.target_image, static_cast<std::uint32_t>(desc.target_format), VK_IMAGE_TYPE_2D,
                             kTargetUsage, desc.target_width, desc.target_height, 1, 1, 1)) {
        return false;
    }
    nri::Descriptor* attachment = NriInteropAccess::ColorAttachmentView(context, desc.target_image);
    if (attachment == nullptr) return false;
    const std::uint32_t sourceWidth = ExtentOfReciprocal(desc.push_constants, offsetof(ScanoutState, inverse_size));
    const std::uint32_t sourceHeight =
        ExtentOfReciprocal(desc.push_constants, offsetof(ScanoutState, inverse_size) + sizeof(float));
    std::array<const nri::Descriptor*, kSourceCount> views{};
    for (std::uint32_t i = 0; i < kSourceCount; ++i) {
        if (!context.WrapTexture(desc.source_images[i], static_cast<std::uint32_t>(desc.source_formats[i]),
                                 VK_IMAGE_TYPE_2D, kSourceUsage, sourceWidth, sourceHeight, 1, 1, 1)) {
            return false;
        }
        views[i] = NriInteropAccess::TextureView(context, desc.source_images[i], false);
        if (views[i] == nullptr) return false;
    }

    const std::uint64_t key = Key(desc.target_image);
    if (overlay) {
        if (!state.tracker.Find(key)) state.tracker.Commit({key, {}, {ResourceAccess::Present}});
    } else {
        state.tracker.Forget(key);
    }
    state.lastExecution = plan.BeginExecution(1);
    NriTextureTransitionDesc before{desc.target_image, state.tracker.PlanTransition(key, {entry->write_state})};
    // A forgotten target's contents are dropped, but not its earlier users: an offscreen canvas
    // composed again in the same command buffer may still be read by the copy that sampled it.
    if (before.transition.before.access == ResourceAccess::Undefined) before.sourceStageMask = nri::Stage::ALL;
    if (!NriInteropAccess::CmdTextureBarriers(context, desc.frame_slot, &before, 1)) return false;
    state.lastExecution.RecordGraphTransition(before.transition);
    state.tracker.Commit(before.transition);

    // The guides every source's extent has (the wraps above), and the mask's depth at the target's;
    // without them bindings 12 and 13 name the geometry guide, an image of the same format.
    constexpr std::uint32_t kGuideUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    state.TrackOutlineImages(desc.frame_identity, packsSurface, masked);
    if (packsSurface) {
        if (!state.EnsureImage(state.surfaceGuide, sourceWidth, sourceHeight, kSurfaceFormat, kGuideUsage)) return false;
        if (state.surfacePackPipeline == nullptr &&
            !state.BuildGuidePipeline(BuildPicaOutlineSurfacePackShader(), "tavro_nri_outline_surface.frag",
                                      state.surfacePackPipeline)) {
            return false;
        }
    }
    nri::Pipeline** windowPipeline = masked ? &state.windowPipelines[static_cast<std::size_t>(maskRadius - 1)] : nullptr;
    if (masked) {
        if (!state.EnsureImage(state.windowGuide, sourceWidth, sourceHeight, kSurfaceFormat, kGuideUsage) ||
            !state.EnsureImage(state.maskDepth, desc.target_width, desc.target_height, kMaskDepthFormat,
                               VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT)) {
            return false;
        }
        if (*windowPipeline == nullptr &&
            !state.BuildGuidePipeline(BuildPicaOutlineWindowShader(maskRadius), "tavro_nri_outline_window.frag",
                                      *windowPipeline)) {
            return false;
        }
    }
    const nri::Descriptor* surfaceView =
        packsSurface ? NriInteropAccess::TextureView(context, state.surfaceGuide.texture.image, false) : views[10];
    const nri::Descriptor* windowView =
        masked ? NriInteropAccess::TextureView(context, state.windowGuide.texture.image, false) : surfaceView;
    nri::Descriptor* depthView = masked ? NriInteropAccess::DepthAttachmentView(context, state.maskDepth.texture.image) : nullptr;
    if (surfaceView == nullptr || windowView == nullptr || (masked && depthView == nullptr)) return false;

    nri::DescriptorSet& set = *ring.sets[ring.used++];
    std::array<nri::DescriptorRangeUpdateDesc, kSourceCount> updates{};
    for (std::uint32_t i = 0; i < kSourceCount; ++i) updates[i] = {&views[i], 1, 0};
    state.core->UpdateDescriptorRanges(set, 0, kSourceCount, updates.data());
    const std::array<nri::DescriptorRangeUpdateDesc, 2> guideUpdates{{{&surfaceView, 1, 0}, {&windowView, 1, 0}}};
    state.core->UpdateDescriptorRanges(set, kSurfaceRange, 2, guideUpdates.data());

    state.core->CmdSetDescriptorPool(*commands, *ring.pool);
    if (packsSurface && !state.RenderGuide(desc, *commands, set, state.surfaceGuide, *state.surfacePackPipeline)) {
        return false;
    }
    if (masked) {
        if (!state.RenderGuide(desc, *commands, set, state.windowGuide, **windowPipeline)) return false;
        // Cleared every scanout: its earlier contents and users are of no account.
        state.tracker.Forget(Key(state.maskDepth.texture.image));
        if (!state.TransitionOwned(desc, state.maskDepth, ResourceAccess::DepthStencilAttachment)) return false;
    }
    nri::AttachmentDesc color;
    color.descriptor = attachment;
    color.loadOp = overlay && !solid ? nri::LoadOp::LOAD : nri::LoadOp::CLEAR;
    if (solid) {
        color.clearValue.color32f[0] = 0.0f;
        color.clearValue.color32f[1] = 1.0f;
        color.clearValue.color32f[2] = 0.0f;
        color.clearValue.color32f[3] = 1.0f;
    } else {
        std::copy(desc.clear_color.begin(), desc.clear_color.end(), color.clearValue.color32f);
    }
    nri::RenderingDesc rendering;
    rendering.colors = &color;
    rendering.colorNum = 1;
    if (masked) {
        rendering.depth.descriptor = depthView;
        rendering.depth.loadOp = nri::LoadOp::CLEAR;
        rendering.depth.storeOp = nri::StoreOp::DONT_CARE;
        rendering.depth.clearValue.depthStencil.depth = 1.0f;
    }
    state.core->CmdBeginRendering(*commands, rendering);
    if (!solid) {
        const Impl::Programs& programs = offscreen ? state.offscreenPipelines
                                          : overlay ? state.overlayPipelines
                                                    : state.basePipelines;
        nri::Viewport viewport;
        viewport.x = desc.viewport.x;
        viewport.y = desc.viewport.y;
        viewport.width = desc.viewport.width;
        viewport.height = desc.viewport.height;
        const nri::Rect scissor{Saturate16(desc.scissor.x), Saturate16(desc.scissor.y),
                                static_cast<nri::Dim_t>(desc.scissor.width),
                                static_cast<nri::Dim_t>(desc.scissor.height)};
        if (masked) {
            state.RecordFullScreenDraw(*commands, *programs.At(ScanoutDraw::OutsideMask, maskRadius, variant), set,
                                       desc, viewport, scissor);
        }
        state.RecordFullScreenDraw(*commands,
                                   *programs.At(masked ? ScanoutDraw::InsideMask : ScanoutDraw::Whole, 0, variant),
                                   set, desc, viewport, scissor);
    }
    state.core->CmdEndRendering(*commands);

    const NriTextureTransitionDesc after{desc.target_image, state.tracker.PlanTransition(key, {entry->final_state})};
    if (!NriInteropAccess::CmdTextureBarriers(context, desc.frame_slot, &after, 1)) return false;
    state.lastExecution.RecordGraphTransition(after.transition);
    state.tracker.Commit(after.transition);
    return true;
}

void NriPicaScanoutPass::ResetTargets() {
    Impl& state = *impl_;
    state.tracker.Clear();
    state.lastExecution = EffectPassBarrierExecution{};
    for (Impl::Ring& ring : state.rings) {
        ring.serial = kNoIdentity;
        ring.used = 0;
    }
}

bool NriPicaScanoutPass::Available() const { return impl_->reason.empty() && impl_->TargetPipelinesReady(); }

bool NriPicaScanoutPass::PipelineOwnedByNri() const { return impl_->TargetPipelinesReady(); }

bool NriPicaScanoutPass::DescriptorsOwnedByNri() const {
    const Impl& state = *impl_;
    return state.sampler != nullptr && state.rings[0].pool != nullptr && state.rings[1].pool != nullptr;
}

const EffectPassBarrierExecution& NriPicaScanoutPass::LastBarrierExecution() const { return impl_->lastExecution; }

const std::string& NriPicaScanoutPass::UnavailableReason() const { return impl_->reason; }

}  // namespace Fast::Tavro
