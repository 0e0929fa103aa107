/*
 * Stores drawing state and turns triangle lists into recorded Vulkan draws. The setters keep
 * program, blend, depth, transform, fog and alpha-test values for later draws; only viewport and
 * scissor are also applied at once. DrawTriangles copies vertices into the frame's arena,
 * DrawTrianglesCached into a buffer kept per key, and both end in DrawTrianglesFromBuffer, which
 * opens the render pass, binds pipeline and textures, writes one uniform block and records the
 * draw. A draw needs an active frame, a loaded program and framebuffer 0 as the target; otherwise
 * it is dropped without an error.
 */
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/backends/vulkan/shadow2d/gfx_vulkan_shadow2d_state.h"
#include "fast/backends/vulkan/gfx_vulkan_arithmetic.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_adapter_facts.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_queries.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

namespace {

// Coherent memory lets the plain memcpy into a mapped buffer reach the GPU without an explicit
// flush.
constexpr VkMemoryPropertyFlags kHostMemory = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

}  // namespace

const char* GfxRenderingAPIVulkan::GetName() { return "Vulkan"; }

// Before a physical device is chosen the answer is 4096, the smallest 2D image limit Vulkan lets a
// device report, so a caller that asks early gets a size that any device supports.
int GfxRenderingAPIVulkan::GetMaxTextureSize() {
    if (mCore->mPhysicalDevice == VK_NULL_HANDLE) return 4096;
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(mCore->mPhysicalDevice, &properties);
    return static_cast<int>(properties.limits.maxImageDimension2D);
}

std::pair<bool, bool> GfxRenderingAPIVulkan::GetClipParameters() { return {true, true}; }

// The argument is ignored: whichever program is current is dropped, and draws then return early
// until LoadShader is called again.
void GfxRenderingAPIVulkan::UnloadShader(ShaderProgram*) { mLegacy->mCurrentProgram = nullptr; }

// Only the pointer is kept, so the program must outlive its use here. The cast is unchecked and
// requires a pointer that really refers to a VulkanShaderProgram.
void GfxRenderingAPIVulkan::LoadShader(ShaderProgram* program) {
    mLegacy->mCurrentProgram = reinterpret_cast<VulkanShaderProgram*>(program);
}

// The depth test flag has a second use: DrawTrianglesFromBuffer passes it to the jitter rule, so
// turning the test off also keeps a draw's transform unjittered.
void GfxRenderingAPIVulkan::SetDepthTestAndMask(bool depthTest, bool depthMask) {
    mDepthTest = depthTest;
    mDepthMask = depthMask;
}

void GfxRenderingAPIVulkan::SetZmodeDecal(bool decal) { mZmodeDecal = decal; }

// The rectangle is stored as well as applied because each draw applies it again and also takes the
// jitter's viewport size from it. The depth range is fixed at 0 to 1.
void GfxRenderingAPIVulkan::SetViewport(int x, int y, int width, int height) {
    mFrame->mStoredViewport = {static_cast<float>(x),
                               static_cast<float>(y),
                               static_cast<float>(width),
                               static_cast<float>(height),
                               0.0f,
                               1.0f};
    mFrame->mStoredViewportValid = true;
    ApplyDynamicViewportAndScissor();
}

void GfxRenderingAPIVulkan::SetScissor(int x, int y, int width, int height) {
    // Negative sizes become 0 before the unsigned cast; without the clamp a width of -1 would turn
    // into 4294967295.
    mFrame->mStoredScissor = {
        {x, y}, {static_cast<std::uint32_t>(std::max(width, 0)), static_cast<std::uint32_t>(std::max(height, 0))}};
    mFrame->mStoredScissorValid = true;
    ApplyDynamicViewportAndScissor();
}

// Replaces the whole blend state, including anything SetNativeBlendState stored, so the later of
// the two calls wins. Without alpha the factors are ONE and ZERO, which writes the source
// unchanged; with alpha, colour and alpha both use source alpha and one minus source alpha.
void GfxRenderingAPIVulkan::SetUseAlpha(bool useAlpha) {
    Renderer3ds::NativeBlendState blend{};
    blend.enabled = useAlpha ? 1 : 0;
    blend.color_equation = VK_BLEND_OP_ADD;
    blend.alpha_equation = VK_BLEND_OP_ADD;
    const std::uint8_t source = useAlpha ? VK_BLEND_FACTOR_SRC_ALPHA : VK_BLEND_FACTOR_ONE;
    const std::uint8_t destination = useAlpha ? VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA : VK_BLEND_FACTOR_ZERO;
    blend.source_color_factor = source;
    blend.destination_color_factor = destination;
    blend.source_alpha_factor = source;
    blend.destination_alpha_factor = destination;
    mLegacy->mBlendState = blend;
}

bool GfxRenderingAPIVulkan::SetNativeBlendState(const Renderer3ds::NativeBlendState& blend) {
    mLegacy->mBlendState = blend;
    return true;
}

bool GfxRenderingAPIVulkan::SetNativeCullMode(Renderer3ds::NativeCullMode cullMode) {
    mLegacy->mCullMode = cullMode;
    return true;
}

// A null matrix is refused and the previous transform stays in force. The stored matrix is the
// transposed copy, so the caller's array need not outlive the call.
bool GfxRenderingAPIVulkan::SetTavroNativeTransform(const float* columnMajor4x4) {
    if (columnMajor4x4 == nullptr) return false;
    mLegacy->mNativeTransform = TransposeLegacyTransform(columnMajor4x4);
    return true;
}

bool GfxRenderingAPIVulkan::SupportsTavroPicaFogLut() const { return true; }

bool GfxRenderingAPIVulkan::SupportsTavroPicaTexture2() const { return true; }

// The table must hold at least the 128 entries of fogLut; further entries are ignored. A refused
// call changes nothing, not even the flip flag.
bool GfxRenderingAPIVulkan::SetTavroPicaFogShaderParameters(const std::uint32_t* lut, std::uint64_t count, bool flip,
                                                            std::uint64_t revision) {
    if (lut == nullptr || count < mLegacy->mDrawUniforms.fogLut.size()) return false;
    // The copy is skipped while the revision stays the same, so a caller that edits the table must
    // also change the revision. The valid flag forces the first copy whatever number that revision
    // has.
    if (!mLegacy->mFogTableValid || revision != mLegacy->mFogTableVersion) {
        std::copy_n(lut, mLegacy->mDrawUniforms.fogLut.size(), mLegacy->mDrawUniforms.fogLut.begin());
        mLegacy->mFogTableVersion = revision;
        mLegacy->mFogTableValid = true;
    }
    // The flip flag is outside the revision test because it can change while the table does not.
    mLegacy->mDrawUniforms.fogFlip = flip ? 1 : 0;
    return true;
}

// These values wait in the CPU-side block, which each draw copies into its own region of the
// frame's uniform buffer. A change therefore affects later draws and leaves those already recorded
// alone.
bool GfxRenderingAPIVulkan::SetTavroPicaAlphaTestShaderParameters(bool enabled, std::uint32_t function,
                                                                  std::uint8_t reference) {
    mLegacy->mDrawUniforms.alphaTestEnabled = enabled ? 1 : 0;
    mLegacy->mDrawUniforms.alphaTestFunction = static_cast<std::int32_t>(function);
    mLegacy->mDrawUniforms.alphaTestReference = reference;
    return true;
}

void GfxRenderingAPIVulkan::SetCurrentPrimDepth(float depth) {
    mCurrentPrimDepth = depth;
    mLegacy->mDrawUniforms.primDepth = depth;
    mLegacy->mPrimDepthSet = true;
}

void GfxRenderingAPIVulkan::SetSrgbMode() { mSrgbMode = true; }

void GfxRenderingAPIVulkan::DrawTriangles(float* vertices, std::uint64_t floatCount, std::uint64_t triangleCount) {
    if (!mFrame->mFrameActive || mLegacy->mDrawTargetFramebuffer != 0 || floatCount == 0 || triangleCount == 0 ||
        vertices == nullptr || mLegacy->mCurrentProgram == nullptr) {
        return;
    }
    FrameResources& frame = mFrame->Resources();
    // The start is rounded up to 16 bytes: a cursor at 100 places the next vertices at 112.
    const VkDeviceSize offset = AlignUp(frame.vertexCursor, 16);
    const VkDeviceSize bytes = floatCount * sizeof(float);
    // The offset is compared with the size first so that the subtraction cannot wrap below zero.
    // The last test catches a float count whose byte size overflowed in the multiplication above;
    // all three run before anything is copied.
    if (offset > frame.vertexBuffer.size || frame.vertexBuffer.size - offset < bytes ||
        floatCount > std::numeric_limits<VkDeviceSize>::max() / sizeof(float)) {
        throw std::runtime_error("TAVRO Vulkan per-frame vertex arena exhausted");
    }
    std::memcpy(static_cast<std::uint8_t*>(frame.vertexBuffer.mapped) + offset, vertices, bytes);
    // The cursor moves past the copy before the draw is recorded, so the next call cannot
    // overwrite vertices that the GPU reads only after submission.
    frame.vertexCursor = offset + bytes;
    DrawTrianglesFromBuffer(frame.vertexBuffer.buffer, offset, floatCount, triangleCount);
}

// Draws from a buffer kept between frames under a nonzero key. False means the arguments or the
// current state ruled out a draw, and no entry was touched.
bool GfxRenderingAPIVulkan::DrawTrianglesCached(std::uint64_t key, std::uint64_t revision, const float* vertices,
                                                std::uint64_t floatCount, std::uint64_t triangleCount) {
    if (!mFrame->mFrameActive || mLegacy->mDrawTargetFramebuffer != 0 || triangleCount == 0 || floatCount == 0 ||
        vertices == nullptr || key == 0 || mLegacy->mCurrentProgram == nullptr) {
        return false;
    }
    auto found = mLegacy->mCachedVertexBuffers.find(key);
    if (found == mLegacy->mCachedVertexBuffers.end()) {
        // A full cache gives up its least recently used entry, found by a linear scan for the
        // smallest lastUsedFrame; on a tie the first one met goes. The limit counts keys, and each
        // key may own one buffer per frame slot.
        if (mLegacy->mCachedVertexBuffers.size() >= kMaxCachedVertexBuffers) {
            auto oldest = mLegacy->mCachedVertexBuffers.begin();
            for (auto it = mLegacy->mCachedVertexBuffers.begin(); it != mLegacy->mCachedVertexBuffers.end(); ++it) {
                if (it->second.lastUsedFrame < oldest->second.lastUsedFrame) oldest = it;
            }
            // Either slot's copy may be in a frame in flight; the current slot's may also be in the
            // frame being recorded, so it goes once the slot's fence was next waited.
            CheckVk(WaitForDeviceIdle(), "vkDeviceWaitIdle(evict cached vertex buffer)");
            for (std::uint32_t slot = 0; slot < oldest->second.slots.size(); ++slot) {
                BufferAllocation& allocation = oldest->second.slots[slot];
                if (slot == mFrame->Slot() && allocation.buffer != VK_NULL_HANDLE) {
                    mFrame->Resources(slot).deferredBufferDestroys.push_back(allocation);
                    // Clearing the handle leaves ownership with the deferred list alone, so the
                    // erase below drops an entry that no longer refers to the buffer.
                    allocation = {};
                } else {
                    DestroyBuffer(allocation);
                }
            }
            mLegacy->mCachedVertexBuffers.erase(oldest);
        }
        found = mLegacy->mCachedVertexBuffers.emplace(key, CachedVertexBuffer{}).first;
    }
    CachedVertexBuffer& entry = found->second;
    // Each frame slot has its own copy and version, so an update writes only the current slot's
    // buffer. A new revision is thus copied once for each slot, when that slot next draws the key.
    BufferAllocation& allocation = entry.slots[mFrame->Slot()];
    const VkDeviceSize bytes = floatCount * sizeof(float);
    // A new buffer has no contents, and its version is reset to 0. This flag forces the copy even
    // when the caller's revision is also 0 and the comparison alone would see no change.
    bool created = false;
    if (allocation.buffer == VK_NULL_HANDLE || allocation.size < bytes) {
        DestroyBuffer(allocation);
        allocation = CreateBuffer(bytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, kHostMemory, true);
        entry.versions[mFrame->Slot()] = 0;
        created = true;
    }
    if (created || entry.versions[mFrame->Slot()] != revision || entry.floatCount != floatCount ||
        entry.triangleCount != triangleCount) {
        std::memcpy(allocation.mapped, vertices, bytes);
        entry.versions[mFrame->Slot()] = revision;
    }
    entry.floatCount = floatCount;
    entry.triangleCount = triangleCount;
    entry.lastUsedFrame = mFrame->mFrameCounter;
    DrawTrianglesFromBuffer(allocation.buffer, 0, floatCount, triangleCount);
    return true;
}

// Records one non-indexed draw from vertices already in a buffer. Both public draw paths end here,
// but the guards are repeated because the method takes its buffer and counts directly.
void GfxRenderingAPIVulkan::DrawTrianglesFromBuffer(VkBuffer buffer, std::uint64_t offset, std::uint64_t floatCount,
                                                    std::uint64_t triangleCount) {
    if (!mFrame->mFrameActive || mLegacy->mDrawTargetFramebuffer != 0 || floatCount == 0 || triangleCount == 0 ||
        buffer == VK_NULL_HANDLE || mLegacy->mCurrentProgram == nullptr) {
        return;
    }
    const VulkanShaderProgram& program = *mLegacy->mCurrentProgram;
    // The number is taken before the stride check and the render pass test, so a draw that fails
    // or is dropped still uses one up, and the error text names the draw by its position from the
    // start of the count.
    const std::uint32_t draw = mLegacy->mLegacyDrawCount++;
    const std::uint64_t vertexCount = triangleCount * 3;
    // The vertex size is derived from the data and must match the program's byte stride exactly.
    // For 2 triangles and 48 floats there are 6 vertices of 8 floats, which needs a stride of 32;
    // 50 floats would leave a remainder and throw.
    const std::uint64_t packed = floatCount / vertexCount;
    if (floatCount % vertexCount != 0 || packed * 4 != program.vertexStride) {
        throw std::runtime_error(
            LegacyStrideMismatchMessage(draw, program.id0, program.id1, packed, program.vertexStride / 4));
    }
    BeginRenderPassIfNeeded();
    // The call above may leave the legacy pass closed; the draw is then skipped, since vkCmdDraw
    // is valid only inside a render pass.
    if (!mFrame->mLegacyRenderPassOpen) return;

    const VkCommandBuffer commandBuffer = mFrame->CommandBuffer();
    FrameResources& frame = mFrame->Resources();
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, GetOrCreatePipeline(program));
    const VkDeviceSize vertexOffset = offset;
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &buffer, &vertexOffset);
    ApplyDynamicViewportAndScissor();
    vkCmdSetBlendConstants(commandBuffer, mLegacy->mBlendState.constant_color.data());

    const bool uses[3] = {program.usesTexture0, program.usesTexture1, program.usesTexture2};
    // All four texture bindings get a record, because the descriptor set always writes all four. A
    // slot that the program does not use, or whose texture is absent or not yet created, gets the
    // white fallback.
    std::array<const TextureRecord*, 4> bound{};
    for (int k = 0; k < 3; ++k) {
        const TextureRecord* record = uses[k] ? mTextureTables->SlotTexture(k) : nullptr;
        bound[static_cast<std::size_t>(k)] =
            record != nullptr && record->created ? record : &mTextureTables->mWhiteFallbackTexture;
    }
    // Only programs with picaMode -3 sample the shadow target through the fourth binding.
    bound[3] = program.picaMode == -3 ? &mShadow2d->SampledTarget(mLegacy->mOffscreenFramebuffers)
                                      : &mTextureTables->mWhiteFallbackTexture;

    const std::int32_t filter = static_cast<std::int32_t>(mTextureTables->mTextureFilter);
    // Sizes come from the records actually bound, so a slot on the fallback reports the fallback's
    // size and not that of the missing texture.
    for (std::size_t k = 0; k < 4; ++k) {
        mLegacy->mDrawUniforms.textureWidth[k] = static_cast<std::int32_t>(bound[k]->width);
        mLegacy->mDrawUniforms.textureHeight[k] = static_cast<std::int32_t>(bound[k]->height);
    }
    mLegacy->mDrawUniforms.textureFiltering = {filter, filter, filter, 2};
    mLegacy->mDrawUniforms.frameCount = mFrame->mFrameCounter;
    mLegacy->mDrawUniforms.noiseScale = mLegacy->mNoiseScale;

    const VkDeviceSize alignment = std::max<VkDeviceSize>(mAdapter->mStorageBufferAlignment, 16);
    // Capacity is ensured before the offset is computed, so the offset, the copy and the
    // descriptor all use the cursor and buffer as this call leaves them.
    EnsureFrameUniformCapacity(kDrawUniformBytes, alignment);
    // Vulkan requires dynamic storage offsets to be multiples of the device's alignment, and 16 is
    // the block's own. With an alignment of 256, a cursor at 608 moves to 768.
    const VkDeviceSize uniformOffset = AlignUp(frame.uniformCursor, alignment);
    if (uniformOffset > frame.uniformBuffer.size || frame.uniformBuffer.size - uniformOffset < kDrawUniformBytes) {
        throw std::runtime_error("TAVRO Vulkan per-frame uniform arena exhausted");
    }
    std::memcpy(static_cast<std::uint8_t*>(frame.uniformBuffer.mapped) + uniformOffset, &mLegacy->mDrawUniforms,
                kDrawUniformBytes);
    frame.uniformCursor = uniformOffset + kDrawUniformBytes;

    // Descriptor sets are cached per frame slot by the four samplers and views, so draws with the
    // same textures share one set and differ only in their dynamic offset.
    TextureDescriptorKey key;
    for (std::size_t k = 0; k < 4; ++k) {
        key.samplers[k] = bound[k]->sampler;
        key.views[k] = bound[k]->view;
    }
    auto cached = frame.textureDescriptors.find(key);
    if (cached == frame.textureDescriptors.end()) {
        const VkDescriptorSet set = AllocateTextureDescriptorSet();
        std::array<VkDescriptorImageInfo, 4> images{};
        std::array<VkWriteDescriptorSet, 5> writes{};
        for (std::uint32_t k = 0; k < 4; ++k) {
            images[k] = {key.samplers[k], key.views[k], VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
            writes[k].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[k].dstSet = set;
            writes[k].dstBinding = k;
            writes[k].descriptorCount = 1;
            writes[k].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            writes[k].pImageInfo = &images[k];
        }
        // The descriptor covers one block from offset 0; the dynamic offset given at bind time
        // moves that window to this draw's block. Storing the real offset here would tie the
        // cached set to a single draw.
        const VkDescriptorBufferInfo uniforms{frame.uniformBuffer.buffer, 0, kDrawUniformBytes};
        writes[4].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[4].dstSet = set;
        writes[4].dstBinding = 4;
        writes[4].descriptorCount = 1;
        writes[4].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC;
        writes[4].pBufferInfo = &uniforms;
        vkUpdateDescriptorSets(mCore->mDevice, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
        cached = frame.textureDescriptors.emplace(key, set).first;
    }
    // Vulkan takes dynamic offsets as 32-bit values, so a larger one has to be rejected before the
    // cast would truncate it.
    if (uniformOffset > std::numeric_limits<std::uint32_t>::max()) {
        throw std::runtime_error("TAVRO Vulkan dynamic uniform offset exceeds uint32_t");
    }
    const std::uint32_t dynamicOffset = static_cast<std::uint32_t>(uniformOffset);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, mLegacy->mCompatPipelineLayout, 0, 1,
                            &cached->second, 1, &dynamicOffset);

    const LegacyJitterInputs jitterInputs{mFrameSettings->features.temporalAa, mDepthTest,
                                          mFrame->mShadowDepthEncodePassActive};
    const Tavro::ClipMatrix pushed =
        LegacyDrawPushMatrix(mLegacy->mNativeTransform, jitterInputs, mFrameSettings->jitter,
                             std::abs(mFrame->mStoredViewport.width), std::abs(mFrame->mStoredViewport.height));
    vkCmdPushConstants(commandBuffer, mLegacy->mCompatPipelineLayout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(pushed),
                       pushed.data());
    vkCmdDraw(commandBuffer, static_cast<std::uint32_t>(vertexCount), 1, 0, 0);
}

// The id gets an empty record at once; no image is created here. Id 0 stands for the window output
// in the rest of this code.
int GfxRenderingAPIVulkan::CreateFramebuffer() {
    const int framebuffer = mLegacy->mNextFramebufferId++;
    mLegacy->mOffscreenFramebuffers.emplace(framebuffer, OffscreenFramebufferRecord{});
    return framebuffer;
}

// Only framebuffer 0 is handled, and only its size matters. The size is remembered even before
// initialization, when there is no swapchain to compare with.
void GfxRenderingAPIVulkan::UpdateFramebufferParameters(int framebuffer, std::uint32_t width, std::uint32_t height,
                                                        std::uint32_t, bool, bool, bool, bool) {
    if (framebuffer != 0 || (width == mLegacy->mOutputWidth && height == mLegacy->mOutputHeight)) return;
    mLegacy->mOutputWidth = width;
    mLegacy->mOutputHeight = height;
    if (!mInitialized) return;
    const VkExtent2D chosen = ChooseExtent(QuerySwapchainSupport(mCore->mPhysicalDevice).capabilities);
    // The test uses the extent chosen from the surface's capabilities, not the requested size, so
    // a request that leads to the same extent causes no rebuild. The swapchain is only marked here
    // and is not rebuilt in the middle of a call.
    if (chosen.width != mSwapchainState->Extent().width || chosen.height != mSwapchainState->Extent().height) {
        mSwapchainState->mRecreatePending = true;
    }
}

bool GfxRenderingAPIVulkan::UpdateFramebufferParametersWithColorFormat(int framebuffer, std::uint32_t width,
                                                                       std::uint32_t height, std::uint32_t msaaLevel,
                                                                       bool invertY, bool renderTarget, bool hasDepth,
                                                                       bool canExtractDepth,
                                                                       GfxFramebufferColorFormat colorFormat) {
    // The default format is accepted for framebuffer 0 alone. R32Uint goes to the shadow step
    // whatever the id, and its result is returned; other combinations yield false and change
    // nothing.
    if (colorFormat == GfxFramebufferColorFormat::Default && framebuffer == 0) {
        UpdateFramebufferParameters(0, width, height, msaaLevel, invertY, renderTarget, hasDepth, canExtractDepth);
        return true;
    }
    if (colorFormat == GfxFramebufferColorFormat::R32Uint) {
        return VulkanLegacySteps::UpdateTavroShadow2dFramebuffer(*this, framebuffer, width, height, msaaLevel,
                                                                 renderTarget, hasDepth);
    }
    return false;
}

// Any target other than 0 makes the triangle methods above return without drawing until 0 is set
// again. The noise scale reaches the shader with the next recorded draw's uniform block.
void GfxRenderingAPIVulkan::StartDrawToFramebuffer(int framebuffer, float noiseScale) {
    mLegacy->mDrawTargetFramebuffer = framebuffer;
    mLegacy->mNoiseScale = noiseScale;
}

void GfxRenderingAPIVulkan::ClearFramebuffer(bool, bool) {
    // The frame render pass clears both when it begins, which waits for the first use of the image: a
    // frame whose scanout covers it pays no full-window clear that nothing shows.
    if (mLegacy->mDrawTargetFramebuffer == 0 && BaseRenderPassCanBegin()) {
        // No clear command is recorded here; the state only notes that one is owed. The two flags
        // are ignored.
        mFrame->mSwapchainClear = VulkanFrameRecording::SwapchainClear::OwedInOpenPass;
    }
}

void GfxRenderingAPIVulkan::CopyFramebuffer(int, int, int, int, int, int, int, int, int, int) {}

void GfxRenderingAPIVulkan::ResolveMSAAColorBuffer(int, int) {}

void GfxRenderingAPIVulkan::SelectTextureFb(int) {}

void* GfxRenderingAPIVulkan::GetFramebufferTextureId(int) { return nullptr; }

PixelDepthMap GfxRenderingAPIVulkan::GetPixelDepth(int, const std::set<std::pair<float, float>>& points) {
    PixelDepthMap depths;
    for (const auto& point : points) depths[point] = 0xFFFF;
    return depths;
}

}  // namespace Fast
