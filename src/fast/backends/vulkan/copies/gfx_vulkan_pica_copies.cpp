/*
 * Carries out raw PICA texture copies from GPU render targets. A submitted copy is planned,
 * matched to the one target that holds its source, captured into an image of its own and published
 * as a numbered producer in the mGpuCopies tables. The guest's bytes are then either encoded when
 * first read, through a registered reader, or encoded and written back at once. Both need a frame
 * split, which submits the commands recorded so far, waits for them and reopens the same command
 * buffer. Producers live until they are retired, and a shared lifetime token holds back those that
 * still have readers.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_calls.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_tables.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache.h"
#include "fast/backends/vulkan/gfx_vulkan_pica_check.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_steps.h"
#include "fast/pica/pica_framebuffer_codec.h"
#include "fast/pica/pica_texture_copy_walk.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/nri/corvane_nri/vulkan_image_barriers.h"

namespace Fast {
namespace {

// Four bytes per texel; the readback and the size check on restored pixels count on that.
constexpr VkFormat kCaptureFormat = VK_FORMAT_R8G8B8A8_UNORM;
constexpr const char* kOrderedWork = "raw PICA copy requires ordered offscreen work and coherent memory access";

// The end is exclusive and computed in 64 bits, so a range near the top of the 32-bit address
// space does not wrap. A 240x400 target in format 0 covers 384000 bytes.
std::uint64_t ColorRangeEnd(const Renderer3ds::NativePicaRenderTargetKey& key) {
    return std::uint64_t{key.color_physical_address} + std::uint64_t{key.framebuffer_width} * key.framebuffer_height *
                                                           PicaCopyColorBytesPerTexel(key.framebuffer_color_format);
}

double Milliseconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The flag belongs to the caller. Each call site passes its own static flag, so one message does
// not silence another.
void PrintOnce(bool& printed, const char* format, auto... values) {
    if (printed) return;
    printed = true;
    std::fprintf(stderr, format, values...);
}

}  // namespace

bool& VulkanGpuTextureCopyTables::RawCopyEncodeVerifySwitch() {
    // On whenever the variable exists, also empty.
    static bool requested = std::getenv("CORVANE_RAW_COPY_ENCODE_VERIFY") != nullptr;
    return requested;
}

// Failures are thrown inside and turned into false plus a message by the catch at the end. Nothing
// is rolled back: a surface published before the failure stays in the tables until it is retired.
bool GfxRenderingAPIVulkan::SubmitNativePicaTextureCopy(const Renderer3ds::PicaDisplayTransferView& view,
                                                        std::string* error) {
    try {
        const std::pair<std::uint64_t, std::uint32_t> destination{view.target_namespace, view.output_physical_address};
        // A repeated submission of the same completion is already done. An entry {7, false}
        // satisfies a view with completion 7 that asks for no raw completion; one that does ask
        // runs on, because the guest bytes are not coherent yet.
        if (const auto done = mGpuCopies->mCompletedPicaTextureCopies.find(destination);
            done != mGpuCopies->mCompletedPicaTextureCopies.end() && done->second.first == view.completion_id &&
            (!view.raw_copy_completion || done->second.second)) {
            return true;
        }
        if (!mFrame->mFrameActive || view.present || !mReadPhysicalMemory || !mWritePhysicalMemory ||
            !mSignalTransferInterrupt || mFrame->Split() || mDisplayPath->mDisplayGraphRanThisFrame) {
            throw std::runtime_error(kOrderedWork);
        }
        Renderer3ds::PicaTextureCopyWalk walk;
        std::string message;
        if (!Renderer3ds::PlanPicaTextureCopyWalk(view, walk, &message)) throw std::runtime_error(message);

        NativePicaRenderTarget* target = nullptr;
        // The source must lie wholly inside one target: it may not start before the target or end
        // after it. Two matches are refused, since either could hold the newer pixels.
        for (auto& [key, candidate] : VulkanPicaTargetCalls::Targets(*mPicaTargets)) {
            if (key.render_target_namespace != view.target_namespace) continue;
            if (key.color_physical_address > view.input_physical_address || ColorRangeEnd(key) < walk.input_end) continue;
            if (target != nullptr) throw std::runtime_error("raw PICA copy source ownership is ambiguous");
            target = &candidate;
        }
        if (target == nullptr) throw std::runtime_error("raw PICA copy has no coherent GPU source");
        // Half-open ranges, so a target that merely touches the destination is allowed. An
        // overlapping one is refused because the copy changes guest memory but not the attachment,
        // and the two would disagree.
        for (const auto& [key, candidate] : VulkanPicaTargetCalls::Targets(*mPicaTargets)) {
            if (key.render_target_namespace == view.target_namespace &&
                key.color_physical_address < walk.output_end && ColorRangeEnd(key) > view.output_physical_address) {
                throw std::runtime_error("raw PICA copy destination aliases an active GPU attachment");
            }
        }

        const NativePicaRenderTargetKey& key = target->key;
        GpuTextureCopySurface surface;
        surface.render_target_namespace = view.target_namespace;
        surface.completion_id = view.completion_id;
        surface.after_draw_submission_id = view.after_draw_submission_id;
        surface.output_physical_address = view.output_physical_address;
        // Size of the whole source target, not of the copied part; the spans pick their bytes out
        // of it later.
        surface.native_byte_size =
            static_cast<std::uint32_t>(std::uint64_t{key.framebuffer_width} * key.framebuffer_height *
                                       PicaCopyColorBytesPerTexel(key.framebuffer_color_format));
        surface.native_width = surface.source_width = key.framebuffer_width;
        surface.native_height = surface.source_height = key.framebuffer_height;
        surface.native_format = surface.source_native_format = key.framebuffer_color_format;
        surface.source_physical_address = key.color_physical_address;
        surface.spans = walk.spans;
        surface.capture_frame_serial = mFrame->mFrameCounter;

        // Vulkan does not let a command buffer end inside a render pass, and the write-back below
        // may have to split the frame.
        EndNativePicaAndLegacyPasses();

        GpuTextureCopySourceImport import;
        // Without the display copy, surface.image stays null. Publishing then does nothing, the
        // lazy path is skipped and the guest bytes can still be written back.
        if (!mDisplayPath->mNriPicaDisplayCopy.Available()) {
            static bool printed = false;
            PrintOnce(printed, "CORVANE_GPU_COPY_UNSAMPLEABLE bytes=%u spans=%llu native=%ux%u format=%u\n",
                      view.texture_copy_bytes, static_cast<unsigned long long>(walk.spans.size()),
                      unsigned{key.framebuffer_width}, unsigned{key.framebuffer_height},
                      unsigned{key.framebuffer_color_format});
        } else {
            if (!ComposeNativePicaSceneForCopy(*target, view.after_draw_submission_id, import, &message, nullptr)) {
                throw std::runtime_error("raw PICA copy scene source is unavailable: " + message);
            }
            if (import.image == VK_NULL_HANDLE || import.format != kCaptureFormat || import.width != target->width ||
                import.height != target->height) {
                throw std::runtime_error(
                    "raw PICA copy scene source does not match the source's internal extent and RGBA8 domain");
            }
            // A failed capture is reported once and is no error, since the write-back encodes from
            // the target itself.
            if (!CaptureGpuTextureCopySource(import, surface)) {
                static bool printed = false;
                const std::string reason = mDisplayPath->mNriPicaDisplayCopy.Available()
                                               ? std::string("capture failed")
                                               : mDisplayPath->mNriPicaDisplayCopy.UnavailableReason();
                PrintOnce(printed, "CORVANE_GPU_COPY_CAPTURE_UNAVAILABLE reason=%s\n", reason.c_str());
            }
        }
        // Fills in the producer number and token of the local surface and stores a copy. Later
        // changes must go to the table entry, as with native_bytes_image below.
        PublishGpuTextureCopySurface(surface);
        mGpuCopies->mRawCopyEncodeVerify = VulkanGpuTextureCopyTables::RawCopyEncodeVerifySwitch();

        // No guest bytes were asked for, so the copy is noted as incoherent and no interrupt is
        // signalled.
        if (!view.raw_copy_completion) {
            mGpuCopies->mCompletedPicaTextureCopies[destination] = {view.completion_id, false};
            return true;
        }
        // Verification compares bytes in the write-back, so switching it on also turns the lazy
        // path off.
        if (surface.image != VK_NULL_HANDLE && mRegisterRawCopies && !mGpuCopies->mRawCopyEncodeVerify) {
            // The composed image can differ from the attachment, whereas the guest must read the
            // attachment's own pixels. A second capture keeps those for the later encode.
            if (import.image != target->color.image) {
                GpuTextureCopySourceImport attachment;
                attachment.image = target->color.image;
                attachment.width = target->width;
                attachment.height = target->height;
                GpuTextureCopySurface scratch;
                if (!CaptureGpuTextureCopySource(attachment, scratch)) {
                    throw std::runtime_error("cannot retain native copy bytes independently of scene effects");
                }
                // scratch itself is never published. Its image passes to the table entry, and
                // DestroyGpuTextureCopySurface frees it together with the main capture.
                mGpuCopies->mGpuTextureCopySurfaces.at(surface.producer_id).native_bytes_image = scratch.image;
            }
            if (VulkanGpuTextureCopySteps::RegisterLazyGpuTextureCopy(
                    *this, mGpuCopies->mGpuTextureCopySurfaces.at(surface.producer_id), *target)) {
                return true;
            }
        }
        VulkanGpuTextureCopySteps::WriteBackGpuTextureCopy(*this, view, *target, surface);
        return true;
    } catch (const std::exception& failure) {
        if (error != nullptr) *error = failure.what();
        return false;
    }
}

// Returns false when the registration is refused, before any table or counter has changed, so the
// caller can still write back. The reader holds a backend reference and must not outlive the
// backend.
bool VulkanGpuTextureCopySteps::RegisterLazyGpuTextureCopy(GfxRenderingAPIVulkan& r,
                                                           const GpuTextureCopySurface& published,
                                                           NativePicaRenderTarget&) {
    // The reader captures this token by value. While a copy of the reader exists the use count
    // stays above 1, and RetireGpuTextureCopyProducers leaves the producer alone.
    const std::shared_ptr<const std::uint64_t> token = published.lifetime_token;
    const Renderer3ds::PicaPhysicalMemoryReader reader = [&r, token](std::uint32_t address,
                                                                     std::span<std::uint8_t> bytes) {
        return r.ReadGpuTextureCopyBytes(*token, address, bytes);
    };
    if (!r.mRegisterRawCopies(published.spans, reader)) return false;
    // Signalled after the registration, so that a guest read which follows the completion finds
    // the reader in place.
    if (!r.mSignalTransferInterrupt(published.completion_id)) {
        throw std::runtime_error("raw PICA copy completion failed");
    }
    // Marked coherent although nothing is encoded yet, because the reader supplies the bytes on
    // demand.
    r.mGpuCopies->mCompletedPicaTextureCopies[{published.render_target_namespace, published.output_physical_address}] =
        {published.completion_id, true};
    ++r.mGpuCopies->mPicaCopyCounters.deferredCopies;
    ++r.mGpuCopies->mPicaCopyCounters.rawCopies;
    r.mGpuCopies->mPicaCopyCounters.rawSpans += published.spans.size();
    if (!VulkanGpuTextureCopyTables::GpuTextureCopyDumpPrefix().empty()) {
        // The capture may still sit in the unsubmitted command buffer, and the dump needs its
        // result.
        r.FlushGpuTextureCopyPrefix();
        // The flush may not touch the table, but a copy keeps the dump independent of it.
        const GpuTextureCopySurface copy = r.mGpuCopies->mGpuTextureCopySurfaces.at(*token);
        r.DumpGpuTextureCopyCapture(copy);
    }
    return true;
}

// Encodes the target on the GPU in the middle of the frame, waits, and writes the copied spans to
// guest memory before signalling completion. It throws on failure, and the copy is entered as
// completed only at the very end, so a failed one is not taken for done when it is submitted
// again.
void VulkanGpuTextureCopySteps::WriteBackGpuTextureCopy(GfxRenderingAPIVulkan& r,
                                                        const Renderer3ds::PicaDisplayTransferView& view,
                                                        NativePicaRenderTarget& target,
                                                        const GpuTextureCopySurface& surface) {
    using Clock = std::chrono::steady_clock;
    std::string reason;
    if (!r.EnsureRawCopyEncodeResources(surface.native_byte_size, &reason)) {
        throw std::runtime_error("raw PICA copy GPU encode is unavailable: " + reason);
    }
    r.RecordRawCopyEncode(r.mFrame->CommandBuffer(), target.color.image, target.color.view, target.width, target.height,
                          surface.native_width, surface.native_height, surface.native_format, surface.native_byte_size);
    // Waits until the GPU has finished the encode; reading the result before that would give
    // incomplete bytes.
    SubmitGpuTextureCopyPrefix(r, "raw-copy");
    const Clock::time_point waited = Clock::now();
    std::vector<std::uint8_t> encoded;
    r.ReadRawCopyEncodeBytes(surface.native_byte_size, encoded);
    const Clock::time_point readBack = Clock::now();

    // Encodes the same pixels on the CPU and compares. Differences are counted and reported, but
    // the GPU bytes are still the ones written back.
    if (r.mGpuCopies->mRawCopyEncodeVerify) {
        const std::vector<std::uint8_t> pixels = r.CaptureNativePicaImageBytes(
            target.color.image, target.width, target.height, 4, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
            VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, 0);
        const std::vector<std::uint8_t> oracle =
            Renderer3ds::EncodePicaFramebuffer(pixels, target.width, target.height, surface.native_width,
                                               surface.native_height, surface.native_format);
        const std::size_t compared = std::min(oracle.size(), encoded.size());
        std::uint64_t mismatches = 0;
        std::size_t first = compared;
        for (std::size_t i = 0; i < compared; ++i) {
            if (oracle[i] == encoded[i]) continue;
            if (mismatches++ == 0) first = i;
        }
        // Tested before the counter is raised, so only the first copy with a mismatch prints a
        // line.
        if (mismatches != 0 && r.mGpuCopies->mPicaCopyCounters.rawEncodeMismatches == 0) {
            std::fprintf(stderr, "CORVANE_RAW_COPY_ENCODE_MISMATCH offset=%llu oracle=0x%02X gpu=0x%02X\n",
                         static_cast<unsigned long long>(first), unsigned{oracle[first]}, unsigned{encoded[first]});
        }
        r.mGpuCopies->mPicaCopyCounters.rawEncodeComparedBytes += oracle.size();
        r.mGpuCopies->mPicaCopyCounters.rawEncodeMismatches += mismatches;
    }
    const Clock::time_point verified = Clock::now();

    // Only producers last used before this frame can go: in frame 10 the limit is 9, so a surface
    // captured or derived from in frame 10 stays.
    r.RetireGpuTextureCopyProducers(std::uint64_t{r.mFrame->mFrameCounter} - 1);
    if (!VulkanGpuTextureCopyTables::GpuTextureCopyDumpPrefix().empty()) r.DumpGpuTextureCopyCapture(surface);
    // Reopened before the spans are checked and written, so that a later throw leaves the frame
    // with a recording command buffer.
    ContinueGpuTextureCopyFrame(*r.mFrame, r.mNriInterop, "raw-copy");
    const Clock::time_point continued = Clock::now();

    std::vector<Renderer3ds::PicaPhysicalMemoryWrite> writes;
    writes.reserve(surface.spans.size());
    for (const Renderer3ds::PicaRawCopySpan& span : surface.spans) {
        // Signed, so that a span starting before the target shows up as negative. A target at 1000
        // and a span source at 1256 give offset 256.
        const std::int64_t offset =
            static_cast<std::int64_t>(span.source_address) - static_cast<std::int64_t>(target.key.color_physical_address);
        // Comparing the size with the remaining bytes avoids an addition that could overflow. With
        // 1000 encoded bytes, a span of 100 at offset 950 fails because only 50 remain.
        if (offset < 0 || static_cast<std::uint64_t>(offset) > surface.native_byte_size ||
            span.size > surface.native_byte_size - static_cast<std::uint64_t>(offset)) {
            throw std::runtime_error("raw PICA copy source span exceeds the encoded surface");
        }
        const auto begin = encoded.begin() + offset;
        writes.push_back({span.destination_address, std::vector<std::uint8_t>(begin, begin + span.size)});
        ++r.mGpuCopies->mPicaCopyCounters.rawSpans;
    }
    const Clock::time_point spansBuilt = Clock::now();
    // All spans go out in one call, and the interrupt is signalled only if that write succeeded;
    // the guest must not see a completion without its data.
    if (!r.mWritePhysicalMemory(writes) || !r.mSignalTransferInterrupt(view.completion_id)) {
        throw std::runtime_error("raw PICA copy writeback/completion failed");
    }
    const Clock::time_point committed = Clock::now();

    ++r.mGpuCopies->mPicaCopyCounters.rawCopies;
    r.mGpuCopies->mPicaCopyCounters.rawReadbackBytes += surface.native_byte_size;
    r.mGpuCopies->mPicaCopyCounters.rawWritebackBytes += surface.native_byte_size;
    // The names fit loosely: rawEncodeMs times the optional verification, and rawInvalidateMs the
    // retiring, the dump and the reopening of the frame. The GPU wait itself is in none of them,
    // because the clock starts after the submission returns.
    r.mGpuCopies->mPicaCopyCounters.rawReadbackMs += Milliseconds(waited, readBack);
    r.mGpuCopies->mPicaCopyCounters.rawEncodeMs += Milliseconds(readBack, verified);
    r.mGpuCopies->mPicaCopyCounters.rawInvalidateMs += Milliseconds(verified, continued);
    r.mGpuCopies->mPicaCopyCounters.rawSpanMs += Milliseconds(continued, spansBuilt);
    r.mGpuCopies->mPicaCopyCounters.rawCommitMs += Milliseconds(spansBuilt, committed);
    r.mGpuCopies->mCompletedPicaTextureCopies[{view.target_namespace, view.output_physical_address}] = {
        view.completion_id, true};
}

// Copies the source into a newly owned image of the same size. On false the surface has no image
// and zero internal extents, which the callers read as "nothing captured"; its address and format
// fields are untouched.
bool GfxRenderingAPIVulkan::CaptureGpuTextureCopySource(const GpuTextureCopySourceImport& source,
                                                        GpuTextureCopySurface& surface) {
    surface.image = VK_NULL_HANDLE;
    surface.internal_width = surface.internal_height = 0;
    if (source.image == VK_NULL_HANDLE || source.width == 0 || source.height == 0 ||
        !mDisplayPath->mNriPicaDisplayCopy.Available()) {
        return false;
    }
    Tavro::NriOwnedTexture2D owned;
    if (!mNriInterop.CreateOwnedTexture2D(source.width, source.height, kCaptureFormat, owned, 1, true) ||
        owned.image == nullptr) {
        return false;
    }
    Tavro::NriPicaDisplayCopyDesc copy;
    copy.frame_slot = mFrame->Slot();
    copy.frame_serial = mFrame->mFrameCounter;
    copy.source = source.image;
    copy.destination = owned.image;
    copy.format = source.format;
    copy.source_width = copy.destination_width = source.width;
    copy.source_height = copy.destination_height = source.height;
    copy.source_rests_as_shader_resource = source.sourceShaderReadable;
    if (!mDisplayPath->mNriPicaDisplayCopy.Execute(copy)) {
        // The copy pass drops its record of the image before the handle is destroyed, the same
        // order that DestroyGpuTextureCopySurface uses.
        mDisplayPath->mNriPicaDisplayCopy.ForgetTexture(owned.image);
        mNriInterop.DestroyOwnedTexture(owned.image);
        return false;
    }
    // From here the surface is responsible for the image. It has to reach the tables, since only
    // the destruction of a table entry frees it.
    surface.image = owned.image;
    surface.internal_width = source.width;
    surface.internal_height = source.height;
    surface.color_encoding = source.colorEncoding;
    surface.scene_effects_resolved = source.sceneEffectsResolved != 0;
    surface.image_layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    return true;
}

// A surface without an image is left unpublished with producer_id 0. Numbers start at 1, so 0
// never names a producer.
void GfxRenderingAPIVulkan::PublishGpuTextureCopySurface(GpuTextureCopySurface& surface) {
    if (surface.image == VK_NULL_HANDLE) return;
    surface.producer_id = ++mGpuCopies->mGpuTextureCopyProducerCounter;
    // The caller's surface and the table copy share this token, so the producer cannot be retired
    // while the caller still holds its own.
    surface.lifetime_token = std::make_shared<const std::uint64_t>(surface.producer_id);
    mGpuCopies->mGpuTextureCopySurfaces[surface.producer_id] = surface;
    mGpuCopies->mPicaCopyCounters.deferredPeakProducers = std::max<std::uint64_t>(
        mGpuCopies->mPicaCopyCounters.deferredPeakProducers, mGpuCopies->mGpuTextureCopySurfaces.size());
    // Publishing the same version again points it at the newer producer; the older one keeps its
    // surface entry until it is retired.
    mGpuCopies->mGpuTextureCopyVersions[{surface.render_target_namespace, surface.completion_id,
                             surface.after_draw_submission_id}] = surface.producer_id;
}

// Serves a registered lazy reader. The first read encodes the whole source target and keeps the
// result, so later reads of other addresses need no GPU work. An unknown producer gives false.
bool GfxRenderingAPIVulkan::ReadGpuTextureCopyBytes(std::uint64_t producer, std::uint32_t address,
                                                    std::span<std::uint8_t> bytes) {
    const auto found = mGpuCopies->mGpuTextureCopySurfaces.find(producer);
    if (found == mGpuCopies->mGpuTextureCopySurfaces.end()) return false;
    GpuTextureCopySurface& surface = found->second;
    if (surface.encoded_bytes.empty()) {
        // The capture may still be waiting in the frame's command buffer; without this submission
        // the readback would see the image before it was filled.
        FlushGpuTextureCopyPrefix();
        // Prefers the attachment's own pixels, so that scene effects in the main capture do not
        // reach guest memory.
        const VkImage image = surface.native_bytes_image != VK_NULL_HANDLE ? surface.native_bytes_image : surface.image;
        const std::vector<std::uint8_t> pixels = CaptureNativePicaImageBytes(
            image, surface.internal_width, surface.internal_height, 4, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT, 0);
        surface.encoded_bytes =
            Renderer3ds::EncodePicaFramebuffer(pixels, surface.internal_width, surface.internal_height,
                                               surface.source_width, surface.source_height, surface.source_native_format);
        ++mGpuCopies->mPicaCopyCounters.deferredMaterializations;
        mGpuCopies->mPicaCopyCounters.rawReadbackBytes += pixels.size();
    }
    if (!Renderer3ds::ReadPicaRawCopyBytes(surface.spans, surface.source_physical_address, surface.encoded_bytes,
                                           address, bytes)) {
        return false;
    }
    mGpuCopies->mPicaCopyCounters.rawWritebackBytes += bytes.size();
    return true;
}

// Replaces the whole pinned set. An empty list still turns pinning on, and retirement then no
// longer spares the latest completed copies.
bool GfxRenderingAPIVulkan::SetPinnedPicaTextureCopies(std::span<const Renderer3ds::PicaTextureCopyReference> copies,
                                                       std::string*) {
    std::set<std::pair<std::uint64_t, std::uint64_t>> pinned;
    for (const Renderer3ds::PicaTextureCopyReference& reference : copies) {
        // The completion is the second part of the version key, so the map cannot be searched by
        // it directly. A completion found in two namespaces pins both.
        for (const auto& [version, producer] : mGpuCopies->mGpuTextureCopyVersions) {
            if (std::get<1>(version) == reference.completion_id) {
                pinned.emplace(std::get<0>(version), std::get<1>(version));
            }
        }
    }
    mGpuCopies->mPinnedPicaTextureCopies = std::move(pinned);
    mGpuCopies->mPinnedPicaTextureCopiesActive = true;
    return true;
}

// Destroys producers not used after frameSerial, unless a reader holds the token or a rule keeps
// them. With pinning on, the pinned set decides; otherwise the latest completed copy at each
// output address is kept. For a limit of 9, a surface captured in frame 8 but derived from in
// frame 10 stays.
void GfxRenderingAPIVulkan::RetireGpuTextureCopyProducers(std::uint64_t frameSerial) {
    // Collected first because DestroyGpuTextureCopySurface erases from the map being walked here.
    std::vector<std::uint64_t> retired;
    for (const auto& [producer, surface] : mGpuCopies->mGpuTextureCopySurfaces) {
        if (surface.capture_frame_serial > frameSerial || surface.last_derived_frame_serial > frameSerial) continue;
        if (surface.lifetime_token != nullptr && surface.lifetime_token.use_count() > 1) continue;
        bool kept = false;
        if (mGpuCopies->mPinnedPicaTextureCopiesActive) {
            kept = mGpuCopies->mPinnedPicaTextureCopies.contains({surface.render_target_namespace, surface.completion_id});
        } else {
            const auto latest = mGpuCopies->mCompletedPicaTextureCopies.find(
                {surface.render_target_namespace, surface.output_physical_address});
            kept = latest != mGpuCopies->mCompletedPicaTextureCopies.end() && latest->second.first == surface.completion_id;
        }
        if (!kept) retired.push_back(producer);
    }
    for (const std::uint64_t producer : retired) DestroyGpuTextureCopySurface(producer);
}

// Removes a producer and all that depends on it: textures derived from it, its images, its
// versions and last its entry. An unknown number is ignored. The token is not checked here, so
// callers have to do that or settle the readers first.
void GfxRenderingAPIVulkan::DestroyGpuTextureCopySurface(std::uint64_t producer) {
    const auto found = mGpuCopies->mGpuTextureCopySurfaces.find(producer);
    if (found == mGpuCopies->mGpuTextureCopySurfaces.end()) return;
    // A derived texture can draw on several producers, and losing one is enough to drop it.
    for (auto entry = mPicaTextures->mNativePicaTextures.begin(); entry != mPicaTextures->mNativePicaTextures.end();) {
        const std::vector<std::uint64_t>& producers = entry->second.copyProducers;
        if (std::find(producers.begin(), producers.end(), producer) == producers.end()) {
            ++entry;
            continue;
        }
        RetireNativePicaTexture(entry->second);
        entry = mPicaTextures->mNativePicaTextures.erase(entry);
        ++mGpuCopies->mPicaCopyCounters.rawInvalidatedTextures;
    }
    for (const VkImage image : {found->second.image, found->second.native_bytes_image}) {
        if (image == VK_NULL_HANDLE) continue;
        mDisplayPath->mNriPicaDisplayCopy.ForgetTexture(image);
        // An image made from restored pixels belongs to its texture record and is retired through
        // it; the others were created by the interop layer and go back there. Mixing the two would
        // free an image through the wrong owner.
        if (const auto restored = mGpuCopies->mRestoredGpuTextureCopyImages.find(image);
            restored != mGpuCopies->mRestoredGpuTextureCopyImages.end()) {
            RetireNativePicaTexture(restored->second);
            mGpuCopies->mRestoredGpuTextureCopyImages.erase(restored);
        } else {
            mNriInterop.DestroyOwnedTexture(image);
        }
    }
    // Versions must not outlast the producer, or a lookup would lead to a surface that is gone.
    std::erase_if(mGpuCopies->mGpuTextureCopyVersions, [producer](const auto& entry) { return entry.second == producer; });
    mGpuCopies->mGpuTextureCopySurfaces.erase(found);
}

void GfxRenderingAPIVulkan::DestroyGpuTextureCopySurfaces() {
    // Lazy readers need the surfaces to produce their bytes, so outstanding guest writes are
    // settled first. If that fails, the throw comes before anything is destroyed.
    if (mFlushDeferredWrites && !mFlushDeferredWrites()) {
        throw std::runtime_error("cannot retire GPU copies with unresolved guest bytes");
    }
    while (!mGpuCopies->mGpuTextureCopySurfaces.empty()) DestroyGpuTextureCopySurface(mGpuCopies->mGpuTextureCopySurfaces.begin()->first);
    mGpuCopies->mCompletedPicaTextureCopies.clear();
    mGpuCopies->mPinnedPicaTextureCopies.clear();
    mGpuCopies->mPinnedPicaTextureCopiesActive = false;
}

// Unlike the full teardown, this spares surfaces that a lazy reader still holds, because their
// guest bytes may not exist anywhere else yet. Frame serials and pins do not count here.
void GfxRenderingAPIVulkan::RetireGpuTextureCopySurfacesForTargetReset() {
    std::vector<std::uint64_t> retired;
    for (const auto& [producer, surface] : mGpuCopies->mGpuTextureCopySurfaces) {
        if (surface.lifetime_token == nullptr || surface.lifetime_token.use_count() <= 1) retired.push_back(producer);
    }
    for (const std::uint64_t producer : retired) DestroyGpuTextureCopySurface(producer);
    // With the completed list empty, a repeated submission of an earlier copy runs again instead
    // of returning early.
    mGpuCopies->mCompletedPicaTextureCopies.clear();
    mGpuCopies->mPinnedPicaTextureCopies.clear();
    mGpuCopies->mPinnedPicaTextureCopiesActive = false;
}

// Ends and submits what the frame has recorded and blocks until the GPU is done. Passes must be
// closed beforehand, and ContinueGpuTextureCopyFrame has to follow before anything else is
// recorded.
void VulkanGpuTextureCopySteps::SubmitGpuTextureCopyPrefix(GfxRenderingAPIVulkan& r, const char* kind) {
    const std::string name(kind);
    const VkCommandBuffer commands = r.mFrame->CommandBuffer();
    const VkFence fence = r.mFrame->Fence();
    r.WaitForAllPresents();
    r.RequireCopyVk(vkEndCommandBuffer(commands), ("end " + name + " prefix").c_str());
    // Vulkan requires the fence to be unsignalled when it is handed to a submission.
    r.RequireCopyVk(vkResetFences(r.mCore->mDevice, 1, &fence), ("reset " + name + " fence").c_str());
    r.SubmitFrameCommandBuffer(commands, fence, VK_NULL_HANDLE, 0);
    r.RequireCopyVk(vkWaitForFences(r.mCore->mDevice, 1, &fence, VK_TRUE, UINT64_MAX),
                    ("wait " + name + " fence").c_str());
    // The frame's own submission at its end signals the same fence again.
    r.RequireCopyVk(vkResetFences(r.mCore->mDevice, 1, &fence), ("reset " + name + " fence").c_str());
    // Counts every split, including those of the direct write-back, despite the name.
    ++r.mGpuCopies->mPicaCopyCounters.deferredPrefixWaits;
}

// May run only after the prefix's fence wait, since a command buffer must not be reset while the
// GPU still uses it. Bound pipelines, descriptor sets and dynamic state do not survive the reset,
// so later recording has to set them again.
void VulkanGpuTextureCopySteps::ContinueGpuTextureCopyFrame(const VulkanFrameRecording& frame,
                                                            Tavro::NriInteropContext& interop, const char* kind) {
    const std::string name(kind);
    const VkCommandBuffer commands = frame.CommandBuffer();
    GfxRenderingAPIVulkan::RequireCopyVk(vkResetCommandBuffer(commands, 0),
                                         ("reset " + name + " continuation").c_str());
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    GfxRenderingAPIVulkan::RequireCopyVk(vkBeginCommandBuffer(commands, &begin),
                                         ("begin " + name + " continuation").c_str());
    if (interop.Available() && !interop.WrapFrameCommandBuffer(frame.Slot(), commands)) {
        throw std::runtime_error("cannot wrap " + name + " continuation in NRI");
    }
}

// Outside an active frame there is no open recording to submit, so it returns at once.
void GfxRenderingAPIVulkan::FlushGpuTextureCopyPrefix() {
    if (!mFrame->mFrameActive) return;
    EndNativePicaAndLegacyPasses();
    VulkanGpuTextureCopySteps::SubmitGpuTextureCopyPrefix(*this, "materialization");
    VulkanGpuTextureCopySteps::ContinueGpuTextureCopyFrame(*mFrame, mNriInterop, "materialization");
}

// Turns restored pixel bytes into images, so that a restored surface can be used like a captured
// one. Surfaces without waiting bytes are passed over.
void GfxRenderingAPIVulkan::MaterializeRestoredGpuTextureCopyProducers() {
    for (auto& [producer, surface] : mGpuCopies->mGpuTextureCopySurfaces) {
        if (surface.pixel_bytes.empty()) continue;
        // The bytes are taken out first, so each surface is tried once, whatever the outcome. A
        // moved-from vector has no guaranteed content, hence the clear.
        const std::vector<std::uint8_t> bytes = std::move(surface.pixel_bytes);
        surface.pixel_bytes.clear();
        // An existing image wins over the restored bytes. Otherwise the size must fit exactly:
        // 100x50 needs 20000 bytes.
        if (surface.image != VK_NULL_HANDLE ||
            bytes.size() != std::uint64_t{surface.internal_width} * surface.internal_height * 4) {
            continue;
        }
        TextureRecord record;
        try {
            CreateNativePicaTextureImage(record, bytes, surface.internal_width, surface.internal_height, 1,
                                         kCaptureFormat, false);
        } catch (...) {
            // Creation can fail halfway, and the record then holds what was already made.
            RetireNativePicaTexture(record);
            throw;
        }
        surface.image = record.image;
        surface.image_layout = record.layout;
        // The record owns the image's objects until the surface is destroyed.
        mGpuCopies->mRestoredGpuTextureCopyImages[record.image] = std::move(record);
    }
}

// Reads one mip level of a colour image back to the CPU with commands of its own. The caller
// passes the extent of that level and the layout, stages and accesses the image currently rests
// in; a wrong layout would make the first barrier invalid.
std::vector<std::uint8_t> GfxRenderingAPIVulkan::CaptureNativePicaImageBytes(VkImage image, std::uint32_t width,
                                                                             std::uint32_t height,
                                                                             std::uint32_t bytesPerTexel,
                                                                             VkImageLayout layout,
                                                                             std::uint32_t stageMask,
                                                                             std::uint32_t accessMask,
                                                                             std::uint32_t mipLevel) {
    const std::uint64_t size = std::uint64_t{width} * height * bytesPerTexel;
    if (image == VK_NULL_HANDLE || size == 0) throw std::runtime_error("native PICA RGBA8 image has an invalid identity");
    // Host-coherent memory, so the mapped bytes need no invalidation before they are read. The
    // buffer is freed on the normal path and on a throw.
    BufferAllocation staging = CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                            true);
    try {
        const VkCommandBuffer commands = BeginImmediateCommands();
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, mipLevel, 1, 0, 1};
        const corvane_nri::VulkanImageUse use{layout, accessMask, stageMask};
        const corvane_nri::VulkanImageUse copied{VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT,
                                                 VK_PIPELINE_STAGE_TRANSFER_BIT};
        corvane_nri::CmdVulkanImageBarrier(commands, image, range, use, copied);
        // The zeroed row length and image height mean tightly packed rows, which is what the size
        // computed above assumes.
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mipLevel, 0, 1};
        region.imageExtent = {width, height, 1};
        vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.buffer, 1, &region);
        // Returns the image to the layout it came in, so that layouts recorded elsewhere stay
        // true.
        corvane_nri::CmdVulkanImageBarrier(commands, image, range, copied, use);
        // The mapped bytes are read right afterwards, so the copy has to be finished when this
        // call returns.
        EndImmediateCommands(commands);
        const auto* mapped = static_cast<const std::uint8_t*>(staging.mapped);
        std::vector<std::uint8_t> bytes(mapped, mapped + size);
        DestroyBuffer(staging);
        return bytes;
    } catch (...) {
        DestroyBuffer(staging);
        throw;
    }
}

}  // namespace Fast
