/*
 * Records screen-space reflections as three compute steps: a classification sorts the screen into
 * tiles, a trace writes a scratch image and a filter writes the output, the last two with group
 * counts the classification put into a buffer. Initialize makes what is independent of the screen
 * size, Configure makes or reuses what depends on the images, and Execute records a frame, in that
 * order. Uniforms, water maps and descriptor sets come in pairs chosen by the low bit of the frame
 * slot, while the scratch image and tile buffer are shared by both. Each step has a variant
 * without water code.
 */
#include "fast/tavro/interop/passes/hiz_reflection_pass.h"

#include <vulkan/vulkan.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <tuple>

#include "fast/nri/nri.h"
#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/reflections/hiz_reflection_filter_shader.h"
#include "fast/tavro/effects/reflections/hiz_reflection_shader.h"
#include "fast/tavro/effects/reflections/hiz_reflection_tiles_shader.h"
#include "fast/tavro/effects/reflections/hiz_water_uniforms.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/image_state_key.h"
#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/shaders/water/pica_water_map.h"

namespace Fast::Tavro {

namespace {

constexpr const char* kReflectionNotInitialized = "SSR pass is not initialized";
constexpr std::uint32_t kFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr std::uint32_t kReflectionUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
constexpr std::uint64_t kUniformBytes = sizeof(HiZWaterUniforms);
// A cell takes 16 bytes, four floats. The first factor is widened so that the product is computed
// in 64 bits; a side of 64, for example, would give 65536 bytes.
constexpr std::uint64_t kMapBytes = std::uint64_t{HiZReflectionPass::kWaterMapSide} * HiZReflectionPass::kWaterMapSide * 16;
// Execute writes this value as the first float of a cell to mark it as holding no water, in place
// of a NaN and throughout an emptied map.
constexpr std::uint32_t kNoWaterBits = 0xF149F2CAu;  // -1.0e30

// Decides whether Configure accepts an output image. It must be both sampled and storage capable
// in the half-float format, with its views already made and with trackers in the form that fits
// its mip count.
bool UsableReflectionOutput(const NriEffectGraphTransientImageBinding& b) {
    if (b.resource != EffectResource::ReflectionOutput || b.texture.image == nullptr || b.format != kFormat ||
        b.width == 0 || b.height == 0 || b.mipCount == 0 || b.layerCount == 0 ||
        (b.usage & kReflectionUsage) != kReflectionUsage || b.slot == 255 || b.texture.sampledView == nullptr ||
        b.texture.storageView == nullptr) {
        return false;
    }
    // One mip goes with a single tracker and a chain with one tracker per mip; a binding that has
    // both or neither is refused.
    if (b.mipCount == 1) return b.tracker != nullptr && b.mipTrackers == nullptr;
    return b.tracker == nullptr && b.mipTrackers != nullptr && b.mipTrackerCount == b.mipCount;
}

}  // namespace

// Gathers the constants that the classification, trace and filter all receive. It depends on its
// arguments alone, and Execute keeps the result in lastPush_ once a frame is fully recorded.
ReflectionPush BuildReflectionPush(std::uint32_t width, std::uint32_t height, std::uint32_t hizMipCount,
                                   const Renderer3ds::PicaPerspectiveCameraState& camera,
                                   const EffectsSettings& settings, std::optional<PicaSurfaceCoordinates> coordinates) {
    const ReflectionSettings& r = settings.Reflections;
    ReflectionPush push;
    push.extent[0] = width;
    push.extent[1] = height;
    // A zero extent gives 0 instead of a division by zero; a width of 400 gives 0.0025.
    push.inverse_size[0] = width != 0 ? 1.0f / static_cast<float>(width) : 0.0f;
    push.inverse_size[1] = height != 0 ? 1.0f / static_cast<float>(height) : 0.0f;
    push.strength = r.Strength;
    push.max_distance = r.MaxDistance;
    push.thickness = r.Thickness;
    push.edge_fade = r.EdgeFade;
    push.max_steps = r.MaxSteps;
    push.hiz_mip_count = hizMipCount;
    // Elements 0 and 5 are the x and y scales on the diagonal of the projection, and 8 and 9 are
    // its x and y offsets, which are nonzero for an off-centre view.
    push.projection_scale_x = camera.projection[0];
    push.projection_scale_y = camera.projection[5];
    push.projection_offset_x = camera.projection[8];
    push.projection_offset_y = camera.projection[9];
    push.near_plane = camera.near;
    push.far_plane = camera.far;
    push.roughness_bias = r.RoughnessBias;
    // Fixed here, unlike the values around it that come from the reflection settings or the
    // camera.
    push.normal_sigma = 16.0f;
    // Zero is kept for missing coordinates. A present value gives an odd number, 0 becoming 1, 1
    // becoming 3 and 2 becoming 5, so the low bit tells presence and the higher bits carry the
    // value.
    push.surface_orientation = coordinates ? 1u + 2u * coordinates->value : 0u;
    return push;
}

HiZReflectionPass::HiZReflectionPass() : reason_(kReflectionNotInitialized) {}

HiZReflectionPass::~HiZReflectionPass() { Shutdown(); }

// Returns false so that a caller can store the reason and leave in one statement.
bool HiZReflectionPass::Fail(std::string reason) {
    reason_ = std::move(reason);
    return false;
}

// Turns the exceptions Build throws into a stored reason and a false result. available_ is set
// after Build has finished, so a partly built pass is refused by Configure.
bool HiZReflectionPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T*, NriInteropContext& context) {
    Shutdown();
    context_ = &context;
    if (!context.Available()) return Fail(context.UnavailableReason());
    try {
        Build(physicalDevice);
    } catch (const std::exception& failure) {
        return Fail(failure.what());  // what was made stays for Shutdown
    }
    available_ = true;
    reason_.clear();
    return true;
}

// Makes the objects that outlive a resize: layout, pipelines, samplers and the two uniform and map
// buffers. Failure is reported by throwing, and a handle whose creation failed is set back to null
// first, so that Shutdown destroys just what exists.
bool HiZReflectionPass::Build(VkPhysicalDevice_T* physicalDevice) {
    const auto require = [](bool ok, const std::string& message) {
        if (!ok) throw std::runtime_error(message);
    };
    // Without a physical device the properties stay zeroed, and the storage check below fails
    // instead of the query being made on null.
    VkFormatProperties properties{};
    if (physicalDevice != nullptr) {
        vkGetPhysicalDeviceFormatProperties(physicalDevice, VK_FORMAT_R16G16B16A16_SFLOAT, &properties);
    }
    require((properties.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) != 0,
            "RGBA16F SSR storage is unavailable");
    NriInteropContext& context = *context_;
    nri::Device* device = NriInteropAccess::Device(context);
    core_ = NriInteropAccess::Core(context);
    if (device == nullptr || core_ == nullptr) {
        // Cleanup takes a non-null core_ as leave to destroy objects, so it is cleared when the
        // device is missing.
        core_ = nullptr;
        throw std::runtime_error("NRI SSR device is unavailable");
    }

    using T = nri::DescriptorType;
    constexpr nri::StageBits kCompute = nri::Stage::COMPUTE_SHADER;
    // Eleven ranges of one descriptor, where the register number equals the position in the array.
    // BuildColorSet fills them by that position, so a range added or moved here has to change in
    // its views array and in the shaders as well.
    const nri::DescriptorRangeDesc ranges[] = {
        {0, 1, T::TEXTURE, kCompute},         {1, 1, T::TEXTURE, kCompute},         {2, 1, T::TEXTURE, kCompute},
        {3, 1, T::TEXTURE, kCompute},         {4, 1, T::STORAGE_TEXTURE, kCompute}, {5, 1, T::SAMPLER, kCompute},
        {6, 1, T::SAMPLER, kCompute},         {7, 1, T::CONSTANT_BUFFER, kCompute}, {8, 1, T::TEXTURE, kCompute},
        {9, 1, T::STRUCTURED_BUFFER, kCompute}, {10, 1, T::STORAGE_STRUCTURED_BUFFER, kCompute}};
    const nri::DescriptorSetDesc set{0, ranges, 11};
    const nri::RootConstantDesc constants{0, sizeof(ReflectionPush), kCompute};
    nri::PipelineLayoutDesc layoutDesc;
    layoutDesc.rootConstants = &constants;
    layoutDesc.rootConstantNum = 1;
    layoutDesc.descriptorSets = &set;
    layoutDesc.descriptorSetNum = 1;
    layoutDesc.shaderStages = kCompute;
    // Keeps the device-wide SPIR-V binding offsets out of this layout, so registers 0 to 10 are
    // the binding numbers themselves.
    layoutDesc.flags = nri::PipelineLayoutBit::IGNORE_GLOBAL_SPIRV_OFFSETS;
    if (core_->CreatePipelineLayout(device, layoutDesc, layout_) != nri::Result::SUCCESS) {
        layout_ = nullptr;
        throw std::runtime_error("NRI SSR pipeline layout failed");
    }
    constexpr HiZReflectionDispatch kTiles = HiZReflectionDispatch::Tiles;
    // Six pipelines share the one layout, three with water and three without. Execute can
    // therefore swap the variants without touching the descriptor sets.
    for (const auto& [text, name, out] :
         {std::tuple{BuildHiZReflectionComputeShader(kTiles), "tavro_hiz_reflection.comp", &trace_},
          std::tuple{BuildHiZReflectionBilateralFilterShader(kTiles), "tavro_hiz_reflection_filter.comp", &filter_},
          std::tuple{BuildHiZReflectionComputeShaderWithoutWater(kTiles), "tavro_hiz_reflection_dry.comp", &dryTrace_},
          std::tuple{BuildHiZReflectionBilateralFilterShaderWithoutWater(kTiles),
                     "tavro_hiz_reflection_filter_dry.comp", &dryFilter_},
          std::tuple{BuildHiZReflectionTileClassificationShader(), "tavro_hiz_reflection_tiles.comp", &classify_},
          std::tuple{BuildHiZReflectionTileClassificationShaderWithoutWater(), "tavro_hiz_reflection_tiles_dry.comp",
                     &dryClassify_}}) {
        std::vector<std::uint32_t> words;
        try {
            words = context.shaderCompiler.Resolve(text, Renderer::SpirvStage::Compute, name, {});
        } catch (const std::exception&) {
            // An exception from the shader compiler is reduced to an empty word list, which joins
            // the failure path below and gets a message with the shader's name.
            words.clear();
        }
        nri::ComputePipelineDesc desc;
        desc.pipelineLayout = layout_;
        desc.shader = {kCompute, words.data(), words.size() * sizeof(std::uint32_t), "main"};
        desc.pipelineCache = NriInteropAccess::PipelineCache(context);
        // The empty check comes first, so no pipeline is created from a shader without code.
        if (words.empty() || core_->CreateComputePipeline(device, desc, *out) != nri::Result::SUCCESS) {
            *out = nullptr;
            throw std::runtime_error(std::string("NRI ") + name + " pipeline failed");
        }
    }
    for (const auto& [filter, out] :
         {std::pair{nri::Filter::LINEAR, &linearSampler_}, std::pair{nri::Filter::NEAREST, &nearestSampler_}}) {
        nri::SamplerDesc desc;
        desc.minification = desc.magnification = filter;
        // Both samplers pick the nearest mip and differ just in their filter within a level. The
        // hierarchy needs this, as blending two of its levels would give depths that belong to
        // neither.
        desc.mip = nri::Filter::NEAREST;
        desc.mipMax = 16.0f;
        desc.addressU = desc.addressV = desc.addressW = nri::AddressMode::CLAMP_TO_EDGE;
        if (core_->CreateSampler(device, desc, *out) != nri::Result::SUCCESS) {
            *out = nullptr;
            throw std::runtime_error("NRI SSR sampler failed");
        }
    }
    // Makes one uniform buffer and one map buffer per parity. Execute writes the copy of the
    // current slot and leaves the other untouched, so the frame before can still read its own.
    for (std::size_t parity = 0; parity < 2; ++parity) {
        nri::BufferDesc uniform;
        uniform.size = kUniformBytes;
        uniform.usage = nri::BufferUsage::CONSTANT_BUFFER;
        if (core_->CreateCommittedBuffer(device, nri::MemoryLocation::HOST_UPLOAD, 0.0f, uniform, uniforms_[parity]) !=
            nri::Result::SUCCESS) {
            uniforms_[parity] = nullptr;
            throw std::runtime_error("NRI SSR water uniform creation failed");
        }
        nri::BufferViewDesc uniformView;
        uniformView.buffer = uniforms_[parity];
        uniformView.viewType = nri::BufferViewType::CONSTANT;
        uniformView.size = kUniformBytes;
        if (core_->CreateBufferView(uniformView, uniformViews_[parity]) != nri::Result::SUCCESS) {
            uniformViews_[parity] = nullptr;
            throw std::runtime_error("NRI SSR water uniform view creation failed");
        }
        // Stays mapped until Shutdown, so Execute can copy the uniforms with a plain memcpy.
        mappedUniforms_[parity] = core_->MapBuffer(*uniforms_[parity], 0, kUniformBytes);
        require(mappedUniforms_[parity] != nullptr, "NRI SSR water uniform mapping failed");
        std::memset(mappedUniforms_[parity], 0, kUniformBytes);

        nri::BufferDesc map;
        map.size = kMapBytes;
        // The stride matches the 16 bytes of a cell that kMapBytes counts and Execute writes as
        // four floats.
        map.structureStride = 16;
        map.usage = nri::BufferUsage::SHADER_RESOURCE_STORAGE;
        if (core_->CreateCommittedBuffer(device, nri::MemoryLocation::HOST_UPLOAD, 0.0f, map, maps_[parity]) !=
            nri::Result::SUCCESS) {
            maps_[parity] = nullptr;
            throw std::runtime_error("NRI SSR water map creation failed");
        }
        nri::BufferViewDesc mapView;
        mapView.buffer = maps_[parity];
        mapView.viewType = nri::BufferViewType::SHADER_RESOURCE;
        mapView.size = kMapBytes;
        mapView.structureStride = 16;
        if (core_->CreateBufferView(mapView, mapViews_[parity]) != nri::Result::SUCCESS) {
            mapViews_[parity] = nullptr;
            throw std::runtime_error("NRI SSR water map view creation failed");
        }
        mappedMaps_[parity] = core_->MapBuffer(*maps_[parity], 0, kMapBytes);
        require(mappedMaps_[parity] != nullptr, "NRI SSR water map mapping failed");
        // Key 0 stands for no map copied yet. A caller has to give a real map a nonzero key, since
        // Execute copies only when the key differs from this one.
        mapKeys_[parity] = 0;
    }
    return true;
}

// Adds the descriptor sets for one colour image and selects them. It reads the other inputs, the
// scratch image and the output from the members, so Rebuild must have stored those first.
bool HiZReflectionPass::BuildColorSet(VkImage_T* color, std::uint32_t colorFormat) {
    NriInteropContext& context = *context_;
    if (!context.WrapTexture(color, colorFormat, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, output_.width,
                             output_.height, 1, 1, 1)) {
        return Fail("NRI SSR input wrapping failed");
    }
    const nri::Descriptor* colorView = NriInteropAccess::TextureView(context, color, false);
    const nri::Descriptor* hizView = NriInteropAccess::TextureView(context, inputs_[1], false);
    const nri::Descriptor* normalView = NriInteropAccess::TextureView(context, inputs_[2], false);
    const nri::Descriptor* materialView = NriInteropAccess::TextureView(context, inputs_[3], false);
    if (colorView == nullptr || hizView == nullptr || normalView == nullptr || materialView == nullptr) {
        return Fail("NRI SSR input view failed");
    }
    const nri::Descriptor* scratchSampled = NriInteropAccess::TextureView(context, scratch_.image, false);
    const nri::Descriptor* scratchStorage = NriInteropAccess::TextureView(context, scratch_.image, true);
    const nri::Descriptor* outputStorage = NriInteropAccess::TextureView(context, output_.texture.image, true);
    if (scratchSampled == nullptr || scratchStorage == nullptr || outputStorage == nullptr) {
        return Fail("NRI SSR storage view failed");
    }
    ColorSet colorSet;
    colorSet.image = color;
    const auto setCount = static_cast<std::uint32_t>(colorSet.sets.size());
    // The sets come from the pool that all colour images share and are freed with it; there is no
    // return of single sets.
    if (core_->AllocateDescriptorSets(*pool_, *layout_, 0, colorSet.sets.data(), setCount, 0) !=
        nri::Result::SUCCESS) {
        return Fail("NRI SSR descriptor sets failed");
    }
    for (std::uint32_t i = 0; i < setCount; ++i) {
        // The filter reads the scratch image; it and the classification write the output.
        const bool filter = i >= 2 && i < 4;
        const bool writesOutput = i >= 2;
        const std::uint32_t parity = i & 1u;
        // Listed in the order of the ranges in Build. The colour image also sits at range 8, so
        // the filter can reach it although its range 0 holds the scratch image.
        const std::array<const nri::Descriptor*, 11> views = {filter ? scratchSampled : colorView,
                                                             hizView,
                                                             normalView,
                                                             materialView,
                                                             writesOutput ? outputStorage : scratchStorage,
                                                             linearSampler_,
                                                             nearestSampler_,
                                                             uniformViews_[parity],
                                                             colorView,
                                                             mapViews_[parity],
                                                             tilesView_};
        for (std::uint32_t range = 0; range < views.size(); ++range) {
            const nri::DescriptorRangeUpdateDesc update{&views[range], 1, 0};
            core_->UpdateDescriptorRanges(*colorSet.sets[i], range, 1, &update);
        }
    }
    // Added after all its descriptors are written, so an entry in colorSets_ is complete and can
    // be selected by Configure as it stands.
    colorSets_.push_back(colorSet);
    selected_ = colorSets_.size() - 1;
    return true;
}

// Replaces everything that depends on the images. It also empties the cache of colour sets, which
// starts again with the given colour image.
bool HiZReflectionPass::Rebuild(const NriEffectGraphTransientImageBinding& output, VkImage_T* color,
                                std::uint32_t colorFormat, VkImage_T* hiz, std::uint32_t hizFormat, VkImage_T* normals,
                                std::uint32_t normalFormat, VkImage_T* material, std::uint32_t materialFormat) {
    NriInteropContext& context = *context_;
    // A nonzero width means that an earlier build may be in use by recorded work, which has to
    // complete before its sets and images are destroyed. If that fails, the old resources stay as
    // they were.
    if (output_.width != 0 && !context.CompleteRecordedWork()) return false;
    InvalidateScreenResources();
    const auto fail = [&](const char* reason) {
        // A null reason means that BuildColorSet has already stored one; it is kept across the
        // cleanup and set again.
        const std::string kept = reason != nullptr ? reason : reason_;
        InvalidateScreenResources();
        return Fail(kept);
    };
    if (!context.CreateOwnedTexture2D(output.width, output.height, kFormat, scratch_, 1, true)) {
        scratch_ = {};
        return fail("NRI SSR scratch allocation failed");
    }
    output_ = output;
    // Stored before BuildColorSet runs, because it takes the hierarchy, normal and material images
    // from positions 1 to 3.
    inputs_ = {color, hiz, normals, material};
    formats_ = {colorFormat, hizFormat, normalFormat, materialFormat};
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
        // The four inputs are wrapped with the output's width and height, so they have to match it
        // in size.
        if (!context.WrapTexture(inputs_[i], formats_[i], VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, output.width,
                                 output.height, 1, 1, 1)) {
            return fail("NRI SSR input wrapping failed");
        }
        if (NriInteropAccess::TextureView(context, inputs_[i], false) == nullptr) return fail("NRI SSR input view failed");
    }
    // Zeroed counters; the classification leaves them zero at the end of every frame.
    nri::BufferDesc tileDesc;
    tileDesc.size = HiZReflectionTileWords::Bytes(output.width, output.height);
    tileDesc.structureStride = 4;
    // The classification writes this buffer as storage, and the two indirect dispatches read their
    // group counts from it as arguments, so it needs both usages.
    tileDesc.usage = nri::BufferUsage::SHADER_RESOURCE_STORAGE | nri::BufferUsage::ARGUMENT_BUFFER;
    nri::Device* device = NriInteropAccess::Device(context);
    // Placed in upload memory so that it can be mapped and cleared from the CPU, without recording
    // a clear before its first use.
    if (core_->CreateCommittedBuffer(device, nri::MemoryLocation::HOST_UPLOAD, 0.0f, tileDesc, tiles_) !=
        nri::Result::SUCCESS) {
        tiles_ = nullptr;
        return fail("NRI SSR tile buffer creation failed");
    }
    mappedTiles_ = core_->MapBuffer(*tiles_, 0, tileDesc.size);
    if (mappedTiles_ == nullptr) return fail("NRI SSR tile buffer mapping failed");
    std::memset(mappedTiles_, 0, tileDesc.size);
    nri::BufferViewDesc tileView;
    tileView.buffer = tiles_;
    tileView.viewType = nri::BufferViewType::SHADER_RESOURCE_STORAGE;
    tileView.size = tileDesc.size;
    tileView.structureStride = 4;
    if (core_->CreateBufferView(tileView, tilesView_) != nri::Result::SUCCESS) {
        tilesView_ = nullptr;
        return fail("NRI SSR tile buffer view creation failed");
    }
    constexpr std::uint32_t kSets = std::tuple_size_v<decltype(ColorSet::sets)>;
    nri::DescriptorPoolDesc poolDesc;
    // Room for kMaxColorSets colour images. The factors below follow the layout: a set has 2
    // samplers, 5 textures at ranges 0 to 3 and 8, and one each of the other four kinds, 11 in
    // all. With 6 sets, 4 colour images would take 24 sets and 120 textures.
    poolDesc.descriptorSetMaxNum = kSets * kMaxColorSets;
    poolDesc.samplerMaxNum = 2 * kSets * kMaxColorSets;
    poolDesc.constantBufferMaxNum = kSets * kMaxColorSets;
    poolDesc.textureMaxNum = 5 * kSets * kMaxColorSets;
    poolDesc.storageTextureMaxNum = kSets * kMaxColorSets;
    poolDesc.structuredBufferMaxNum = kSets * kMaxColorSets;
    poolDesc.storageStructuredBufferMaxNum = kSets * kMaxColorSets;
    if (core_->CreateDescriptorPool(device, poolDesc, pool_) != nri::Result::SUCCESS) {
        pool_ = nullptr;
        return fail("NRI SSR descriptor pool failed");
    }
    // Passing null keeps the more exact reason that BuildColorSet has stored.
    if (!BuildColorSet(color, colorFormat)) return fail(nullptr);
    scratchTracker_.Clear();
    ++rebuilds_;
    reason_.clear();
    return true;
}

// Returns at once when nothing changed, switches or adds colour sets when just the colour image
// differs, and otherwise rebuilds. Rejected arguments give false without changing the stored
// reason or the current resources.
bool HiZReflectionPass::Configure(const NriEffectGraphTransientImageBinding& output, VkImage_T* color,
                                  std::uint32_t colorFormat, VkImage_T* hiz, std::uint32_t hizFormat,
                                  VkImage_T* normals, std::uint32_t normalFormat, VkImage_T* material,
                                  std::uint32_t materialFormat) {
    if (!available_ || !UsableReflectionOutput(output) || color == nullptr || hiz == nullptr || normals == nullptr ||
        material == nullptr) {
        return false;
    }
    // A null pool_ means there is no finished build. The tracker is compared too, because Execute
    // plans the output's transitions on it.
    const bool sameOutput = pool_ != nullptr && output_.width == output.width && output_.height == output.height &&
                            output_.texture.image == output.texture.image && output_.tracker == output.tracker;
    if (sameOutput && inputs_[1] == hiz && inputs_[2] == normals && inputs_[3] == material &&
        formats_ == std::array<std::uint32_t, 4>{colorFormat, hizFormat, normalFormat, materialFormat}) {
        if (inputs_[0] == color) return true;
        // A colour image seen before just changes selected_. An input that alternates between a
        // few images thus costs no wait, no allocation and no descriptor writes after its first
        // round.
        for (std::size_t i = 0; i < colorSets_.size(); ++i) {
            if (colorSets_[i].image == color) {
                selected_ = i;
                inputs_[0] = color;
                return true;
            }
        }
        // A failed addition falls back to the full rebuild, which then clears its reason.
        if (colorSets_.size() < kMaxColorSets && BuildColorSet(color, colorFormat)) {
            inputs_[0] = color;
            return true;
        }
    }
    return Rebuild(output, color, colorFormat, hiz, hizFormat, normals, normalFormat, material, materialFormat);
}

// Records one frame: first the CPU writes to this parity's buffers, then classification, trace and
// filter with the barriers between them. Any failed step returns false, and barriersOwned_ turns
// true just at the end.
bool HiZReflectionPass::Execute(VkCommandBuffer_T*, std::uint32_t frameSlot, std::uint32_t hizMipCount,
                                const Renderer3ds::PicaPerspectiveCameraState& camera, const EffectsSettings& settings,
                                const EffectPassBarrierPlan& plan, std::optional<PicaSurfaceCoordinates> coordinates,
                                const HiZWaterUniforms& water, const Renderer3ds::PicaWaterMap* waterMap,
                                std::uint64_t waterMapKey) {
    const EffectPassOutputBarrier* entry = plan.Valid() ? plan.Find(EffectResource::ReflectionOutput) : nullptr;
    // Slots 0 and 2 share parity 0, slots 1 and 3 parity 1. A frame must therefore be finished on
    // the device before another slot of the same parity is recorded.
    const std::uint32_t parity = frameSlot & 1u;
    // output_.tracker is null for an output with several mips, so such an output records nothing
    // here.
    if (entry == nullptr || output_.tracker == nullptr || entry->resource == EffectResource::None ||
        entry->write_state == ResourceAccess::Undefined || colorSets_.empty() || tiles_ == nullptr ||
        colorSets_[selected_].sets[parity] == nullptr || colorSets_[selected_].sets[2 + parity] == nullptr ||
        colorSets_[selected_].sets[4 + parity] == nullptr) {
        return false;
    }
    // Written directly into mapped memory that the device reads when the commands run, not copied
    // at record time.
    std::memcpy(mappedUniforms_[parity], &water, kUniformBytes);
    // A map is copied once per parity and key. When key 7 first arrives, slot 0 copies it and slot
    // 1 copies it into its own buffer, while slot 2 finds 7 already stored and skips the work.
    if (waterMap != nullptr && waterMap->resolution == kWaterMapSide &&
        waterMap->cells.size() == std::size_t{kWaterMapSide} * kWaterMapSide && waterMapKey != mapKeys_[parity]) {
        auto* texels = static_cast<float*>(mappedMaps_[parity]);
        const float noWater = std::bit_cast<float>(kNoWaterBits);
        for (std::size_t i = 0; i < waterMap->cells.size(); ++i) {
            const std::array<float, 4>& cell = waterMap->cells[i];
            // A NaN in the first float is replaced by the no-water value, so the shaders can test
            // it with ordinary comparisons; the other three floats are copied as they are.
            texels[4 * i] = std::isnan(cell[0]) ? noWater : cell[0];
            texels[4 * i + 1] = cell[1];
            texels[4 * i + 2] = cell[2];
            texels[4 * i + 3] = cell[3];
        }
        mapKeys_[parity] = waterMapKey;
        // The buffer now holds a real map, so a later frame without one has to clear it again.
        mapEmpty_[parity] = false;
        // Also reached when the key is unchanged, in which case a usable map of the right size
        // leaves the buffer as it is. The resolution is read after HiZWaterMapUsable has accepted
        // the pointer.
        ++mapCopies_[parity];
    } else if (!HiZWaterMapUsable(waterMap) || waterMap->resolution != kWaterMapSide) {
        // Without a map of the buffer's size the shaders must find no water, not an older map.
        if (!mapEmpty_[parity]) {
            auto* texels = static_cast<float*>(mappedMaps_[parity]);
            const float noWater = std::bit_cast<float>(kNoWaterBits);
            for (std::size_t i = 0; i < std::size_t{kWaterMapSide} * kWaterMapSide; ++i) {
                texels[4 * i] = noWater;
                texels[4 * i + 1] = texels[4 * i + 2] = texels[4 * i + 3] = 0.0f;
            }
            mapEmpty_[parity] = true;
            // Forgetting the key makes the same map copy again if it returns, since its cells have
            // just been overwritten.
            mapKeys_[parity] = 0;
            ++mapCopies_[parity];
        }
    }
    NriInteropContext& context = *context_;
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (commands == nullptr) return false;
    const ReflectionPush push =
        BuildReflectionPush(output_.width, output_.height, hizMipCount, camera, settings, coordinates);
    // Cleared before the first barrier, so a call that stops partway does not count as having
    // recorded its barriers.
    barriersOwned_ = false;
    lastExecution_ = plan.BeginOutputExecution(EffectResource::ReflectionOutput, 1);

    // The scratch image belongs to this pass and has its own tracker, whereas the output uses the
    // one from its binding. Both transitions are planned first and committed after the barrier
    // call succeeds.
    const ResourceTransition scratchWrite =
        scratchTracker_.PlanTransition(ImageStateKey(scratch_.image), {ResourceAccess::ComputeStorage, 0});
    const ResourceTransition outputWrite =
        output_.tracker->PlanTransition(ImageStateKey(output_.texture.image), {entry->write_state, 0});
    const std::array<NriTextureTransitionDesc, 2> writes = {
        {{scratch_.image, scratchWrite, 0, 0}, {output_.texture.image, outputWrite, 0, 0}}};
    // The last frame's trace and filter read the tile lists and group counts the classification rewrites.
    constexpr nri::StageBits kTileStages = nri::Stage::INDIRECT | nri::Stage::COMPUTE_SHADER;
    constexpr nri::AccessBits kTileReads = nri::Access::ARGUMENT_BUFFER | nri::Access::SHADER_RESOURCE_STORAGE;
    // The tile buffer is a single one for both parities, so the previous frame's reads have to end
    // before this frame writes it. This goes out in the same call as the two image transitions.
    const nri::GlobalBarrierDesc tilesReused{{kTileReads, kTileStages},
                                             {nri::Access::SHADER_RESOURCE_STORAGE, nri::Stage::COMPUTE_SHADER}};
    if (!NriInteropAccess::CmdTextureBarriers(context, frameSlot, writes.data(), 2, &tilesReused)) return false;
    // Transitions of the scratch image are recorded as private and those of the output as graph
    // transitions, which keeps the two apart in LastBarrierExecution.
    lastExecution_.RecordPrivateTransition(scratchWrite);
    lastExecution_.RecordGraphTransition(outputWrite);
    scratchTracker_.Commit(scratchWrite);
    output_.tracker->Commit(outputWrite);

    const ColorSet& sets = colorSets_[selected_];
    // Chosen once and used for all three steps, so the classification, trace and filter of a frame
    // come from the same variant.
    const bool wet = HiZWaterUniformsCanFindWater(water);
    core_->CmdSetDescriptorPool(*commands, *pool_);
    core_->CmdSetPipelineLayout(*commands, nri::BindPoint::COMPUTE, *layout_);
    core_->CmdSetPipeline(*commands, wet ? *classify_ : *dryClassify_);
    core_->CmdSetDescriptorSet(*commands, 0, *sets.sets[4 + parity], nri::BindPoint::COMPUTE);
    core_->CmdSetComputeRootConstants(*commands, 0, &push, sizeof(push));
    // A tile is 8 x 8 pixels and a classification group covers 8 x 8 tiles, with both divisions
    // rounded up. An output of 400 x 240 has 50 x 30 tiles and needs 7 x 4 groups.
    const std::uint32_t tilesAcross = (output_.width + 7) / 8;
    const std::uint32_t tilesDown = (output_.height + 7) / 8;
    core_->CmdDispatch(*commands, {(tilesAcross + 7) / 8, (tilesDown + 7) / 8, 1});
    // The lists and counts, and the classification's zeros in the output, before the trace and the filter.
    if (!NriInteropAccess::CmdGlobalBarrier(context, frameSlot,
                                            {nri::Access::SHADER_RESOURCE_STORAGE, nri::Stage::COMPUTE_SHADER},
                                            {kTileReads, kTileStages})) {
        return false;
    }

    core_->CmdSetPipeline(*commands, wet ? *trace_ : *dryTrace_);
    core_->CmdSetDescriptorSet(*commands, 0, *sets.sets[parity], nri::BindPoint::COMPUTE);
    core_->CmdSetComputeRootConstants(*commands, 0, &push, sizeof(push));
    // The argument constants count 32-bit words, hence the factor 4 for the byte offset. The group
    // count is known to the device alone, as the classification has just written it.
    core_->CmdDispatchIndirect(*commands, *tiles_, 4 * HiZReflectionTileWords::kMarchArguments);

    const ResourceTransition scratchRead =
        scratchTracker_.PlanTransition(ImageStateKey(scratch_.image), {ResourceAccess::ShaderRead, 0});
    // The filter samples what the trace wrote, so the scratch image has to leave the storage state
    // before the filter is dispatched.
    if (!NriInteropAccess::CmdTextureBarrier(context, frameSlot, scratch_.image, scratchRead, 0, 0)) return false;
    lastExecution_.RecordPrivateTransition(scratchRead);
    scratchTracker_.Commit(scratchRead);

    core_->CmdSetPipeline(*commands, wet ? *filter_ : *dryFilter_);
    // The set changes along with the pipeline: this one has the scratch image as source and the
    // output as storage target.
    core_->CmdSetDescriptorSet(*commands, 0, *sets.sets[2 + parity], nri::BindPoint::COMPUTE);
    core_->CmdSetComputeRootConstants(*commands, 0, &push, sizeof(push));
    core_->CmdDispatchIndirect(*commands, *tiles_, 4 * HiZReflectionTileWords::kFilterArguments);

    // Leaves the output in the state that the graph's plan names for the passes that follow.
    const ResourceTransition outputRead =
        output_.tracker->PlanTransition(ImageStateKey(output_.texture.image), {entry->final_state, 0});
    if (!NriInteropAccess::CmdTextureBarrier(context, frameSlot, output_.texture.image, outputRead, 0, 0)) {
        return false;
    }
    lastExecution_.RecordGraphTransition(outputRead);
    output_.tracker->Commit(outputRead);
    // Kept after the whole frame is recorded, so it describes the last complete call and not an
    // abandoned one.
    lastPush_ = push;
    barriersOwned_ = true;
    return true;
}

// Destroys what Rebuild made and returns to the unconfigured state. Pipelines, uniforms and water
// maps stay with their keys, so a resize does not force a map to be copied again. It does not wait
// for the device; Rebuild completes recorded work before it calls this.
void HiZReflectionPass::InvalidateScreenResources() {
    if (core_ != nullptr && pool_ != nullptr) core_->DestroyDescriptorPool(pool_);
    // The images are looked up through scratch_ and the pool through pool_, so the members are
    // reset after the destruction and not before.
    if (context_ != nullptr && scratch_.image != nullptr) context_->DestroyOwnedTexture(scratch_.image);
    if (core_ != nullptr && tilesView_ != nullptr) core_->DestroyDescriptor(tilesView_);
    if (core_ != nullptr && tiles_ != nullptr) {
        // The buffer is unmapped before it is destroyed, and its view has already gone by then.
        if (mappedTiles_ != nullptr) core_->UnmapBuffer(*tiles_);
        core_->DestroyBuffer(tiles_);
    }
    mappedTiles_ = nullptr;
    tilesView_ = nullptr;
    tiles_ = nullptr;
    pool_ = nullptr;
    colorSets_.clear();
    selected_ = 0;
    scratch_ = {};
    scratchTracker_.Clear();
    output_ = {};
    inputs_ = {};
    formats_ = {};
    barriersOwned_ = false;
    lastExecution_ = {};
}

// Releases everything and can follow a failed Initialize or another Shutdown, because handles that
// were not created are null and are skipped.
void HiZReflectionPass::Shutdown() {
    // Runs first, while context_ and core_ are still set, as both are needed to free the images
    // and the pool.
    InvalidateScreenResources();
    if (core_ != nullptr) {
        for (nri::Descriptor* sampler : {linearSampler_, nearestSampler_}) {
            if (sampler != nullptr) core_->DestroyDescriptor(sampler);
        }
        // The pipelines go before the layout they were created with.
        for (nri::Pipeline* pipeline : {trace_, filter_, dryTrace_, dryFilter_, classify_, dryClassify_}) {
            if (pipeline != nullptr) core_->DestroyPipeline(pipeline);
        }
        if (layout_ != nullptr) core_->DestroyPipelineLayout(layout_);
        for (std::size_t parity = 0; parity < 2; ++parity) {
            // Unmapping is tied to the mapped pointer, since Build may have stopped between
            // creating a buffer and mapping it.
            if (uniforms_[parity] != nullptr && mappedUniforms_[parity] != nullptr) core_->UnmapBuffer(*uniforms_[parity]);
            if (maps_[parity] != nullptr && mappedMaps_[parity] != nullptr) core_->UnmapBuffer(*maps_[parity]);
            // The views are destroyed ahead of the buffers that they refer to.
            for (nri::Descriptor* view : {uniformViews_[parity], mapViews_[parity]}) {
                if (view != nullptr) core_->DestroyDescriptor(view);
            }
            for (nri::Buffer* buffer : {uniforms_[parity], maps_[parity]}) {
                if (buffer != nullptr) core_->DestroyBuffer(buffer);
            }
        }
    }
    context_ = nullptr;
    core_ = nullptr;
    layout_ = nullptr;
    trace_ = filter_ = dryTrace_ = dryFilter_ = classify_ = dryClassify_ = nullptr;
    linearSampler_ = nearestSampler_ = nullptr;
    uniforms_ = {};
    uniformViews_ = {};
    mappedUniforms_ = {};
    maps_ = {};
    mapViews_ = {};
    mappedMaps_ = {};
    // Keys and empty flags have to go with the buffers: new buffers hold neither the old map nor
    // the cleared one, and stale values would make Execute skip the write.
    mapKeys_ = {};
    mapEmpty_ = {};
    available_ = false;
    // Puts back the constructor's reason; Initialize replaces it with the cause of a failure or
    // clears it.
    reason_ = kReflectionNotInitialized;
}

// Needs a configured pass, because the scratch image and the output are set in Rebuild.
bool HiZReflectionPass::OutputsOwnedByNri() const {
    return context_ != nullptr && scratch_.image != nullptr && output_.texture.image != nullptr &&
           context_->OwnsTexture(scratch_.image) && context_->OwnsTexture(output_.texture.image);
}

bool HiZReflectionPass::ComputeOwnedByNri() const {
    // Both variants of each step are required, as Execute may switch between them from one frame
    // to the next. The pool and the tile buffer exist after a successful Configure.
    return available_ && trace_ != nullptr && filter_ != nullptr && dryTrace_ != nullptr && dryFilter_ != nullptr &&
           classify_ != nullptr && dryClassify_ != nullptr && pool_ != nullptr && tiles_ != nullptr;
}

}  // namespace Fast::Tavro
