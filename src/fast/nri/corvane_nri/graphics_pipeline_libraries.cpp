/*
 * Builds a graphics pipeline by splitting its state into four separately cached pipeline libraries
 * and linking them. Create refuses what Supported cannot split, turns the rest into one key per
 * part, claims or inserts the cache entries under the mutex, compiles the inserted ones with the
 * mutex released, waits for parts other threads are compiling, then links. A user count keeps
 * claimed parts in the cache until the link is over, after which failed parts are dropped and
 * surplus idle ones evicted. Clear destroys the cached parts and must come after the last Create
 * has returned.
 */
#include "fast/nri/corvane_nri/graphics_pipeline_libraries.h"

#include "platform/process_memory.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace corvane_nri {
namespace {

// Indexed by part kind, so the order has to agree with the numbers DynamicPart returns and with
// the switch over kind in Create.
constexpr std::array<VkGraphicsPipelineLibraryFlagsEXT, GraphicsPipelineLibraries::kPartKinds> kPartFlags{
    VK_GRAPHICS_PIPELINE_LIBRARY_VERTEX_INPUT_INTERFACE_BIT_EXT,
    VK_GRAPHICS_PIPELINE_LIBRARY_PRE_RASTERIZATION_SHADERS_BIT_EXT,
    VK_GRAPHICS_PIPELINE_LIBRARY_FRAGMENT_SHADER_BIT_EXT,
    VK_GRAPHICS_PIPELINE_LIBRARY_FRAGMENT_OUTPUT_INTERFACE_BIT_EXT,
};

bool Lists(const VkPipelineDynamicStateCreateInfo& dynamic, VkDynamicState state) {
  for (std::uint32_t i = 0; i < dynamic.dynamicStateCount; ++i) {
    if (dynamic.pDynamicStates[i] == state) return true;
  }
  return false;
}

// Floats enter a key as their bit pattern, which gives exact, ordered comparison: 1.0f becomes
// 0x3F800000, and 0.0f and -0.0f count as different state.
std::uint64_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// A steady clock never runs backwards, so the unsigned differences taken from it cannot wrap below
// zero.
std::uint64_t NowNs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Returns the stage and writes its position, which is also the position of its SPIR-V in the
// programs array. When the stage is absent the result is null and index is left as it was.
const VkPipelineShaderStageCreateInfo* FindStage(const VkGraphicsPipelineCreateInfo& info,
                                                 VkShaderStageFlagBits stage, std::uint32_t* index) {
  for (std::uint32_t i = 0; i < info.stageCount; ++i) {
    if (info.pStages[i].stage == stage) {
      *index = i;
      return &info.pStages[i];
    }
  }
  return nullptr;
}

}  // namespace

// The result doubles as an index into the per-kind arrays. A state goes to the part that receives
// the matching fixed state: cull mode to 1 with the rasterization state, stencil reference to 2
// with the depth-stencil state. To support another state, add it here and check that the key and
// the fixed state of that part still agree.
int GraphicsPipelineLibraries::DynamicPart(VkDynamicState state) {
  switch (state) {
    case VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE_EXT:
      return 0;
    case VK_DYNAMIC_STATE_VIEWPORT:
    case VK_DYNAMIC_STATE_SCISSOR:
    case VK_DYNAMIC_STATE_DEPTH_BIAS:
    case VK_DYNAMIC_STATE_CULL_MODE_EXT:
    case VK_DYNAMIC_STATE_FRONT_FACE_EXT:
    case VK_DYNAMIC_STATE_VIEWPORT_WITH_COUNT_EXT:
    case VK_DYNAMIC_STATE_SCISSOR_WITH_COUNT_EXT:
      return 1;
    case VK_DYNAMIC_STATE_DEPTH_BOUNDS:
    case VK_DYNAMIC_STATE_STENCIL_COMPARE_MASK:
    case VK_DYNAMIC_STATE_STENCIL_WRITE_MASK:
    case VK_DYNAMIC_STATE_STENCIL_REFERENCE:
    case VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE_EXT:
    case VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE_EXT:
    case VK_DYNAMIC_STATE_DEPTH_COMPARE_OP_EXT:
    case VK_DYNAMIC_STATE_DEPTH_BOUNDS_TEST_ENABLE_EXT:
    case VK_DYNAMIC_STATE_STENCIL_TEST_ENABLE_EXT:
    case VK_DYNAMIC_STATE_STENCIL_OP_EXT:
      return 2;
    case VK_DYNAMIC_STATE_BLEND_CONSTANTS:
      return 3;
    default:
      return -1;
  }
}

// Accepts only pipelines whose state the part keys can describe. Pointers are checked before they
// are read, and Create later dereferences and casts on the strength of these checks without
// repeating them.
bool GraphicsPipelineLibraries::Supported(const VkGraphicsPipelineCreateInfo& info, const ProgramBytes* programs) {
  // Parts are described by dynamic rendering formats, so a render pass cannot be expressed, and
  // creation flags would be lost because neither the parts nor the link copy them.
  if (info.flags != 0 || info.renderPass != VK_NULL_HANDLE || info.stageCount != 2 || programs == nullptr) {
    return false;
  }
  if (info.pStages == nullptr || info.pVertexInputState == nullptr || info.pInputAssemblyState == nullptr ||
      info.pViewportState == nullptr || info.pRasterizationState == nullptr || info.pMultisampleState == nullptr ||
      info.pDepthStencilState == nullptr || info.pColorBlendState == nullptr || info.pDynamicState == nullptr) {
    return false;
  }
  // The chain must be exactly one rendering structure. Its type is read through the common header
  // first, since Create casts pNext straight to VkPipelineRenderingCreateInfo.
  const auto* rendering = static_cast<const VkBaseInStructure*>(info.pNext);
  if (rendering == nullptr || rendering->sType != VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO ||
      rendering->pNext != nullptr) {
    return false;
  }
  // The keys read only the base structures. An extension chained to one of them would not show in
  // the key, and two different pipelines would then share a part.
  if (info.pVertexInputState->pNext != nullptr || info.pInputAssemblyState->pNext != nullptr ||
      info.pViewportState->pNext != nullptr || info.pRasterizationState->pNext != nullptr ||
      info.pMultisampleState->pNext != nullptr || info.pDepthStencilState->pNext != nullptr ||
      info.pColorBlendState->pNext != nullptr || info.pDynamicState->pNext != nullptr) {
    return false;
  }
  // Rasterizer discard and depth bias are not recorded in the pre-rasterization key, so they have
  // to be off. Patch lists need tessellation stages, which a two-stage pipeline does not have.
  if (info.pInputAssemblyState->topology == VK_PRIMITIVE_TOPOLOGY_PATCH_LIST ||
      info.pRasterizationState->rasterizerDiscardEnable != VK_FALSE ||
      info.pRasterizationState->depthBiasEnable != VK_FALSE ||
      info.pMultisampleState->sampleShadingEnable != VK_FALSE) {
    return false;
  }
  const VkPipelineDynamicStateCreateInfo& dynamic = *info.pDynamicState;
  if (dynamic.dynamicStateCount == 0 || dynamic.pDynamicStates == nullptr) return false;
  // The key holds viewport and scissor counts but not their rectangles, so the rectangles must be
  // dynamic, in either the plain or the with-count form.
  if (!Lists(dynamic, VK_DYNAMIC_STATE_VIEWPORT) && !Lists(dynamic, VK_DYNAMIC_STATE_VIEWPORT_WITH_COUNT_EXT)) {
    return false;
  }
  if (!Lists(dynamic, VK_DYNAMIC_STATE_SCISSOR) && !Lists(dynamic, VK_DYNAMIC_STATE_SCISSOR_WITH_COUNT_EXT)) {
    return false;
  }
  bool vertex = false;
  bool fragment = false;
  for (std::uint32_t i = 0; i < 2; ++i) {
    const VkPipelineShaderStageCreateInfo& stage = info.pStages[i];
    // Specialization constants change the compiled code without changing the SPIR-V, and the key
    // identifies a shader by its words, flags, stage and entry name only.
    if (stage.pNext != nullptr || stage.pSpecializationInfo != nullptr || stage.pName == nullptr) return false;
    if (stage.stage == VK_SHADER_STAGE_VERTEX_BIT) {
      vertex = true;
    } else if (stage.stage == VK_SHADER_STAGE_FRAGMENT_BIT) {
      fragment = true;
    } else {
      return false;
    }
    // Program divides the size by 4, so a size of 10 bytes would silently lose the last two and
    // could match a different program.
    if (programs[i].code == nullptr || programs[i].size == 0 || programs[i].size % 4 != 0) return false;
  }
  // Two stages of the same type pass the loop above, so both flags are needed to prove one of
  // each.
  if (!vertex || !fragment) return false;
  for (std::uint32_t i = 0; i < dynamic.dynamicStateCount; ++i) {
    // Create casts this result to an unsigned index, where -1 would land far outside the four
    // buckets.
    if (DynamicPart(dynamic.pDynamicStates[i]) < 0) return false;
  }
  return true;
}

// Looks the program up by its full contents, so there are no hash collisions and a shader passed
// again from another address gets the same id. The words are copied into the map, and the caller's
// buffer may go afterwards. The id is computed before insertion: with two programs stored, a new
// one gets 3.
std::uint64_t GraphicsPipelineLibraries::Program(ProgramBytes bytes) {
  std::vector<std::uint32_t> words(bytes.code, bytes.code + bytes.size / 4);
  const auto [entry, inserted] = programs_.try_emplace(std::move(words), programs_.size() + 1);
  return entry->second;
}

// Takes one consistent snapshot under the mutex. The cached counts are map sizes, so they include
// entries still being compiled and failed ones that are still held.
GraphicsPipelineLibraries::Statistics GraphicsPipelineLibraries::Stats() const {
  std::lock_guard lock(mutex_);
  Statistics stats;
  stats.created = created_;
  stats.reused = reused_;
  stats.creationNs = creationNs_;
  for (std::size_t kind = 0; kind < kPartKinds; ++kind) stats.cached[kind] = parts_[kind].size();
  stats.linkCount = linkCount_;
  stats.linkNs = linkNs_;
  stats.longestLinkNs = longestLinkNs_;
  stats.rejected = rejected_;
  stats.programs = programs_.size();
  return stats;
}

// Only the link step writes *pipeline; a refusal or a failed part returns before it is touched.
// The mutex is dropped during both compiling and linking, so calls on several threads overlap
// there.
VkResult GraphicsPipelineLibraries::Create(VkDevice device, PFN_vkCreateGraphicsPipelines create,
                                           PFN_vkDestroyPipeline destroy, const VkAllocationCallbacks* allocator,
                                           VkPipelineCache cache, const VkGraphicsPipelineCreateInfo& info,
                                           const ProgramBytes* programs, VkPipeline* pipeline) {
  std::unique_lock lock(mutex_);
  // The lock is already held here because rejected_ is shared with other calls.
  if (!Supported(info, programs)) {
    ++rejected_;
    return VK_ERROR_FEATURE_NOT_PRESENT;
  }
  const VkPipelineDynamicStateCreateInfo& dynamic = *info.pDynamicState;
  const auto& rendering = *static_cast<const VkPipelineRenderingCreateInfo*>(info.pNext);

  // Values the dynamic list overrides stay out of the parts, so variants in them share every part.
  VkPipelineRasterizationStateCreateInfo rasterization = *info.pRasterizationState;
  VkPipelineDepthStencilStateCreateInfo depthStencil = *info.pDepthStencilState;
  const auto dynamicHas = [&](VkDynamicState state) { return Lists(dynamic, state); };
  // Overridden fields get fixed neutral values in local copies. Two pipelines that differ only in
  // back and front culling, both with dynamic cull mode, reach the key with cullMode 0 and share
  // the part. The same copies feed the keys and the part creation, so a key cannot disagree with
  // what was compiled.
  if (dynamicHas(VK_DYNAMIC_STATE_CULL_MODE_EXT)) rasterization.cullMode = 0;
  if (dynamicHas(VK_DYNAMIC_STATE_FRONT_FACE_EXT)) rasterization.frontFace = static_cast<VkFrontFace>(0);
  if (dynamicHas(VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE_EXT)) depthStencil.depthTestEnable = VK_FALSE;
  if (dynamicHas(VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE_EXT)) depthStencil.depthWriteEnable = VK_FALSE;
  if (dynamicHas(VK_DYNAMIC_STATE_DEPTH_COMPARE_OP_EXT)) depthStencil.depthCompareOp = VK_COMPARE_OP_ALWAYS;
  if (dynamicHas(VK_DYNAMIC_STATE_DEPTH_BOUNDS_TEST_ENABLE_EXT)) depthStencil.depthBoundsTestEnable = VK_FALSE;
  if (dynamicHas(VK_DYNAMIC_STATE_DEPTH_BOUNDS)) {
    depthStencil.minDepthBounds = 0.0f;
    depthStencil.maxDepthBounds = 0.0f;
  }
  if (dynamicHas(VK_DYNAMIC_STATE_STENCIL_TEST_ENABLE_EXT)) depthStencil.stencilTestEnable = VK_FALSE;
  // Both faces are treated alike. The dynamic stencil op also covers the compare op, while the
  // masks and the reference are separate dynamic states and are cleared only when listed.
  for (VkStencilOpState* face : {&depthStencil.front, &depthStencil.back}) {
    if (dynamicHas(VK_DYNAMIC_STATE_STENCIL_OP_EXT)) {
      face->failOp = VK_STENCIL_OP_KEEP;
      face->passOp = VK_STENCIL_OP_KEEP;
      face->depthFailOp = VK_STENCIL_OP_KEEP;
      face->compareOp = VK_COMPARE_OP_ALWAYS;
    }
    if (dynamicHas(VK_DYNAMIC_STATE_STENCIL_COMPARE_MASK)) face->compareMask = 0;
    if (dynamicHas(VK_DYNAMIC_STATE_STENCIL_WRITE_MASK)) face->writeMask = 0;
    if (dynamicHas(VK_DYNAMIC_STATE_STENCIL_REFERENCE)) face->reference = 0;
  }

  // Each part is given just the dynamic states that concern it. Supported has ruled out -1, so the
  // cast to an index holds.
  std::array<std::vector<VkDynamicState>, kPartKinds> buckets;
  for (std::uint32_t i = 0; i < dynamic.dynamicStateCount; ++i) {
    const VkDynamicState state = dynamic.pDynamicStates[i];
    buckets[static_cast<std::size_t>(DynamicPart(state))].push_back(state);
  }
  // Sorting makes the key independent of the order in which the caller listed the states.
  for (std::vector<VkDynamicState>& bucket : buckets) std::sort(bucket.begin(), bucket.end());

  std::uint32_t vertexIndex = 0;
  std::uint32_t fragmentIndex = 0;
  // FindStage cannot return null here, as Supported required one vertex and one fragment stage.
  const VkPipelineShaderStageCreateInfo& vertexStage = *FindStage(info, VK_SHADER_STAGE_VERTEX_BIT, &vertexIndex);
  const VkPipelineShaderStageCreateInfo& fragmentStage =
      *FindStage(info, VK_SHADER_STAGE_FRAGMENT_BIT, &fragmentIndex);

  // Each key starts with the number of dynamic states and then lists them, so the values that
  // follow cannot be mistaken for further states. A part without any starts with 0.
  std::array<Key, kPartKinds> keys;
  for (std::size_t kind = 0; kind < kPartKinds; ++kind) {
    keys[kind].push_back(buckets[kind].size());
    for (VkDynamicState state : buckets[kind]) keys[kind].push_back(static_cast<std::uint64_t>(state));
  }
  // The program id stands in for the module handle, so a module recreated from the same words
  // still finds its part. The entry name is closed with a 0, which keeps its end distinct from the
  // values after it.
  const auto stagePiece = [&](Key& key, const VkPipelineShaderStageCreateInfo& stage, std::uint32_t index) {
    key.push_back(stage.flags);
    key.push_back(stage.stage);
    key.push_back(Program(programs[index]));
    for (const char* c = stage.pName; *c != '\0'; ++c) key.push_back(static_cast<unsigned char>(*c));
    key.push_back(0);
  };
  const VkPipelineMultisampleStateCreateInfo& multisample = *info.pMultisampleState;
  // Used for both the fragment shader and the fragment output key, because both parts are created
  // with the multisample state.
  const auto multisamplePiece = [&](Key& key) {
    key.push_back(multisample.flags);
    key.push_back(multisample.rasterizationSamples);
    key.push_back(multisample.sampleShadingEnable);
    key.push_back(multisample.alphaToCoverageEnable);
    key.push_back(multisample.alphaToOneEnable);
    key.push_back(Bits(multisample.minSampleShading));
    // The sample mask has one 32-bit word per 32 samples, rounded up: 4 samples give 35 / 32 = 1
    // word, 64 samples give 95 / 32 = 2.
    const std::uint32_t words = (static_cast<std::uint32_t>(multisample.rasterizationSamples) + 31) / 32;
    for (std::uint32_t i = 0; i < words; ++i) {
      // Vulkan treats a null mask as all samples enabled, so null and an explicit all-ones mask
      // produce the same key.
      key.push_back(multisample.pSampleMask != nullptr ? multisample.pSampleMask[i] : 0xFFFFFFFFu);
    }
  };

  {
    // Both counts go in before the arrays, so the boundary between bindings and attributes is
    // fixed. One binding and two attributes add 3 + 8 values after the counts. Array order
    // matters: the same attributes listed differently make another part.
    Key& key = keys[0];
    const VkPipelineVertexInputStateCreateInfo& input = *info.pVertexInputState;
    key.push_back(input.flags);
    key.push_back(info.pInputAssemblyState->flags);
    key.push_back(info.pInputAssemblyState->topology);
    key.push_back(info.pInputAssemblyState->primitiveRestartEnable);
    key.push_back(input.vertexBindingDescriptionCount);
    key.push_back(input.vertexAttributeDescriptionCount);
    for (std::uint32_t i = 0; i < input.vertexBindingDescriptionCount; ++i) {
      const VkVertexInputBindingDescription& binding = input.pVertexBindingDescriptions[i];
      key.insert(key.end(), {binding.binding, binding.stride, static_cast<std::uint64_t>(binding.inputRate)});
    }
    for (std::uint32_t i = 0; i < input.vertexAttributeDescriptionCount; ++i) {
      const VkVertexInputAttributeDescription& attribute = input.pVertexAttributeDescriptions[i];
      key.insert(key.end(), {attribute.location, attribute.binding, static_cast<std::uint64_t>(attribute.format),
                             attribute.offset});
    }
  }
  {
    // Of the rendering information only the view mask is recorded, matching what this part is
    // given at creation. One vertex shader part can therefore serve pipelines with different
    // attachment formats.
    Key& key = keys[1];
    const VkPipelineViewportStateCreateInfo& viewport = *info.pViewportState;
    key.insert(key.end(), {rendering.viewMask, viewport.flags, viewport.viewportCount, viewport.scissorCount,
                           rasterization.flags, rasterization.depthClampEnable,
                           static_cast<std::uint64_t>(rasterization.polygonMode), rasterization.cullMode,
                           static_cast<std::uint64_t>(rasterization.frontFace), Bits(rasterization.lineWidth)});
    stagePiece(key, vertexStage, vertexIndex);
  }
  {
    // Attachment formats are left out here too, so a fragment shader part is reused across them;
    // they belong to the output part below.
    Key& key = keys[2];
    stagePiece(key, fragmentStage, fragmentIndex);
    key.insert(key.end(), {rendering.viewMask, depthStencil.flags, depthStencil.depthTestEnable,
                           depthStencil.depthWriteEnable, static_cast<std::uint64_t>(depthStencil.depthCompareOp),
                           depthStencil.depthBoundsTestEnable, depthStencil.stencilTestEnable});
    for (const VkStencilOpState& face : {depthStencil.front, depthStencil.back}) {
      key.insert(key.end(), {static_cast<std::uint64_t>(face.failOp), static_cast<std::uint64_t>(face.passOp),
                             static_cast<std::uint64_t>(face.depthFailOp), static_cast<std::uint64_t>(face.compareOp),
                             face.compareMask, face.writeMask, face.reference});
    }
    key.push_back(Bits(depthStencil.minDepthBounds));
    key.push_back(Bits(depthStencil.maxDepthBounds));
    multisamplePiece(key);
  }
  {
    // Formats and blending meet only in this part, so a new render target format costs a new
    // output part but no shader compilation.
    Key& key = keys[3];
    multisamplePiece(key);
    const VkPipelineColorBlendStateCreateInfo& blend = *info.pColorBlendState;
    key.insert(key.end(), {rendering.viewMask, static_cast<std::uint64_t>(rendering.depthAttachmentFormat),
                           static_cast<std::uint64_t>(rendering.stencilAttachmentFormat),
                           rendering.colorAttachmentCount, blend.flags, blend.logicOpEnable,
                           static_cast<std::uint64_t>(blend.logicOp), blend.attachmentCount});
    // Both array lengths are already in the key, so the format list and the blend list cannot run
    // into each other.
    for (std::uint32_t i = 0; i < rendering.colorAttachmentCount; ++i) {
      key.push_back(static_cast<std::uint64_t>(rendering.pColorAttachmentFormats[i]));
    }
    for (std::uint32_t i = 0; i < blend.attachmentCount; ++i) {
      const VkPipelineColorBlendAttachmentState& a = blend.pAttachments[i];
      key.insert(key.end(), {a.blendEnable, static_cast<std::uint64_t>(a.srcColorBlendFactor),
                             static_cast<std::uint64_t>(a.dstColorBlendFactor), static_cast<std::uint64_t>(a.colorBlendOp),
                             static_cast<std::uint64_t>(a.srcAlphaBlendFactor),
                             static_cast<std::uint64_t>(a.dstAlphaBlendFactor), static_cast<std::uint64_t>(a.alphaBlendOp),
                             a.colorWriteMask});
    }
    for (float constant : blend.blendConstants) key.push_back(Bits(constant));
  }

  // Map iterators stay valid while other entries are inserted or erased, so they can be kept
  // across the unlocked stretches. The raised user count stops another call from erasing these
  // entries.
  std::array<std::map<Key, Part>::iterator, kPartKinds> held;
  std::array<bool, kPartKinds> inserted{};
  for (std::size_t kind = 0; kind < kPartKinds; ++kind) {
    // Whoever inserts the entry has to compile it. Later callers find it, ready or not, count as
    // reuse and wait for it below.
    auto [entry, isNew] = parts_[kind].try_emplace(std::move(keys[kind]));
    if (!isNew) ++reused_[kind];
    inserted[kind] = isNew;
    Part& part = entry->second;
    ++part.users;
    // The tick grows with each claim and orders parts for eviction; it is a sequence number, not a
    // time.
    part.lastUse = ++useTick_;
    held[kind] = entry;
  }
  // Compiling can take long, and other threads must be able to claim parts meanwhile.
  lock.unlock();

  // Parts this call inserted are made here, outside the lock; others that need them wait.
  for (std::size_t kind = 0; kind < kPartKinds; ++kind) {
    if (!inserted[kind]) continue;
    VkPipelineDynamicStateCreateInfo partDynamic{};
    partDynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    partDynamic.dynamicStateCount = static_cast<std::uint32_t>(buckets[kind].size());
    partDynamic.pDynamicStates = buckets[kind].empty() ? nullptr : buckets[kind].data();
    VkPipelineRenderingCreateInfo partRendering{};
    partRendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
    partRendering.viewMask = rendering.viewMask;
    // The output part needs the full attachment formats; the shader parts get only the view mask.
    // The format array still belongs to the caller and is read during this call.
    if (kind == 3) {
      partRendering = rendering;
      partRendering.pNext = nullptr;
    }
    VkGraphicsPipelineLibraryCreateInfoEXT library{};
    library.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_LIBRARY_CREATE_INFO_EXT;
    library.flags = kPartFlags[kind];
    // The chain runs from the create info to the library flags and on to the rendering
    // information. The vertex input part depends on neither view mask nor formats, so its chain
    // ends early.
    library.pNext = kind == 0 ? nullptr : &partRendering;

    VkGraphicsPipelineCreateInfo partInfo{};
    partInfo.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    partInfo.pNext = &library;
    partInfo.flags = VK_PIPELINE_CREATE_LIBRARY_BIT_KHR;
    partInfo.basePipelineIndex = -1;
    partInfo.pDynamicState = &partDynamic;
    // Each case fills in only the state its part owns. Rasterization and depth-stencil come from
    // the neutralised local copies, not from info, to match the key.
    switch (kind) {
      case 0:
        partInfo.pVertexInputState = info.pVertexInputState;
        partInfo.pInputAssemblyState = info.pInputAssemblyState;
        break;
      case 1:
        partInfo.stageCount = 1;
        partInfo.pStages = &vertexStage;
        partInfo.layout = info.layout;
        partInfo.pViewportState = info.pViewportState;
        partInfo.pRasterizationState = &rasterization;
        break;
      case 2:
        partInfo.stageCount = 1;
        partInfo.pStages = &fragmentStage;
        partInfo.layout = info.layout;
        partInfo.pDepthStencilState = &depthStencil;
        partInfo.pMultisampleState = info.pMultisampleState;
        break;
      default:
        partInfo.pMultisampleState = info.pMultisampleState;
        partInfo.pColorBlendState = info.pColorBlendState;
        break;
    }
    const std::uint64_t rssBefore = tavro_platform::ProcessWorkingSetBytes();
    const std::uint64_t start = NowNs();
    VkPipeline made = VK_NULL_HANDLE;
    const VkResult result = create(device, cache, 1, &partInfo, allocator, &made);
    const std::uint64_t elapsed = NowNs() - start;
    const std::uint64_t rssAfter = tavro_platform::ProcessWorkingSetBytes();
    // A handle that comes back with a failure is destroyed at once, so a failed part never carries
    // a pipeline into the cache. Any result other than VK_SUCCESS counts as failure.
    if (result != VK_SUCCESS && made != VK_NULL_HANDLE) {
      destroy(device, made, allocator);
      made = VK_NULL_HANDLE;
    }
    {
      // The result must be published even on failure, since other threads may be waiting for
      // ready; without it they would wait forever.
      std::lock_guard done(mutex_);
      Part& part = held[kind]->second;
      part.pipeline = made;
      part.result = result;
      part.ready = true;
      // Time is added for failed attempts as well, while created_ counts successes only.
      creationNs_[kind] += elapsed;
      if (result == VK_SUCCESS) ++created_[kind];
    }
    partReady_.notify_all();
    // Only the two shader parts are logged, with the process working set before and after.
    // 12,500,000 ns prints as 12.5 ms.
    if (result == VK_SUCCESS && (kind == 1 || kind == 2)) {
      std::fprintf(stderr, "CORVANE_NRI_GPL_SHADER_PART_CREATED part=%zu ms=%.1f rss_before=%llu rss_after=%llu\n",
                   kind, static_cast<double>(elapsed) / 1e6, static_cast<unsigned long long>(rssBefore),
                   static_cast<unsigned long long>(rssAfter));
    }
  }

  lock.lock();
  // This call has already finished the parts it inserted, so it waits only for other threads. As
  // each thread compiles its own parts before waiting, two calls cannot block each other.
  partReady_.wait(lock, [&] {
    return std::all_of(held.begin(), held.end(), [](const auto& entry) { return entry->second.ready; });
  });
  VkResult result = VK_SUCCESS;
  for (std::size_t kind = 0; kind < kPartKinds; ++kind) {
    // All four parts are checked and the last failure wins: if kinds 1 and 2 both fail, the caller
    // gets the result of kind 2.
    if (held[kind]->second.result != VK_SUCCESS) result = held[kind]->second.result;
  }
  std::array<VkPipeline, kPartKinds> libraries{};
  // The handles are copied under the lock and stay usable after it, because this call still counts
  // as a user of each part.
  for (std::size_t kind = 0; kind < kPartKinds; ++kind) libraries[kind] = held[kind]->second.pipeline;
  lock.unlock();

  if (result == VK_SUCCESS) {
    // The fixed and dynamic state comes from the libraries, so the link adds only the layout. No
    // link-time optimization flag is set, which asks the driver for a quick link of the compiled
    // parts.
    VkPipelineLibraryCreateInfoKHR linked{};
    linked.sType = VK_STRUCTURE_TYPE_PIPELINE_LIBRARY_CREATE_INFO_KHR;
    linked.libraryCount = static_cast<std::uint32_t>(libraries.size());
    linked.pLibraries = libraries.data();
    VkGraphicsPipelineCreateInfo linkInfo{};
    linkInfo.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    linkInfo.pNext = &linked;
    linkInfo.layout = info.layout;
    linkInfo.basePipelineIndex = -1;
    const std::uint64_t start = NowNs();
    result = create(device, cache, 1, &linkInfo, allocator, pipeline);
    const std::uint64_t elapsed = NowNs() - start;
    // Failed links are counted and timed too.
    lock.lock();
    ++linkCount_;
    linkNs_ += elapsed;
    longestLinkNs_ = std::max(longestLinkNs_, elapsed);
    lock.unlock();
  }

  // Releasing starts only after the link, as a part with no users may be destroyed by any call.
  lock.lock();
  for (std::size_t kind = 0; kind < kPartKinds; ++kind) {
    std::map<Key, Part>& cacheOfKind = parts_[kind];
    Part& part = held[kind]->second;
    // A failed part leaves with its last holder, so the next request tries it afresh.
    if (--part.users == 0 && part.result != VK_SUCCESS) cacheOfKind.erase(held[kind]);
    // Trims the kind to kMaximumParts by repeated scans, each removing the idle part with the
    // smallest lastUse. Idle parts with ticks 7, 3 and 9 go in the order 3, 7, 9 as far as needed.
    while (cacheOfKind.size() > kMaximumParts) {
      auto oldest = cacheOfKind.end();
      for (auto it = cacheOfKind.begin(); it != cacheOfKind.end(); ++it) {
        // Entries still being compiled or held by another call must stay, because that call keeps
        // an iterator to them.
        if (!it->second.ready || it->second.users != 0) continue;
        if (oldest == cacheOfKind.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
      }
      // With no idle part left the cache stays above the limit, and a later call trims it.
      if (oldest == cacheOfKind.end()) break;
      if (oldest->second.pipeline != VK_NULL_HANDLE) destroy(device, oldest->second.pipeline, allocator);
      cacheOfKind.erase(oldest);
    }
  }
  return result;
}

// The allocator has to be compatible with the one given to Create, as Vulkan requires for
// destroying what it allocated.
void GraphicsPipelineLibraries::Clear(VkDevice device, PFN_vkDestroyPipeline destroy,
                                      const VkAllocationCallbacks* allocator) {
  std::lock_guard lock(mutex_);
  // Nothing is printed if no link was attempted and no request refused. The counters are not
  // reset, so a second call prints running totals.
  if (linkCount_ != 0 || rejected_ != 0) {
    for (std::size_t kind = 0; kind < kPartKinds; ++kind) {
      std::fprintf(stderr, "CORVANE_NRI_GPL_PART part=%zu created=%llu reused=%llu ns=%llu\n", kind,
                   static_cast<unsigned long long>(created_[kind]), static_cast<unsigned long long>(reused_[kind]),
                   static_cast<unsigned long long>(creationNs_[kind]));
    }
    std::fprintf(stderr, "CORVANE_NRI_GPL_LINK count=%llu ns=%llu max_ns=%llu rejected=%llu\n",
                 static_cast<unsigned long long>(linkCount_), static_cast<unsigned long long>(linkNs_),
                 static_cast<unsigned long long>(longestLinkNs_), static_cast<unsigned long long>(rejected_));
  }
  for (std::map<Key, Part>& cacheOfKind : parts_) {
    for (auto& [key, part] : cacheOfKind) {
      if (part.pipeline != VK_NULL_HANDLE) destroy(device, part.pipeline, allocator);
    }
    cacheOfKind.clear();
  }
  // Forgetting programs restarts the ids at 1. That is only correct because the parts, whose keys
  // contain the old ids, were removed just before.
  programs_.clear();
}

}  // namespace corvane_nri
