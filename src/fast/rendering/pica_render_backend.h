#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "fast/records/pica_composition_draw_reference.h"
#include "fast/records/pica_composition_sequence_view.h"
#include "fast/records/pica_display_transfer_view.h"
#include "fast/records/pica_draw_view.h"
#include "fast/records/pica_frame_temporal_sample.h"
#include "fast/records/pica_memory_fill_view.h"
#include "fast/records/pica_physical_memory_write.h"
#include "fast/records/pica_presentation_state_snapshot.h"
#include "fast/records/pica_raw_copy_span.h"
#include "fast/records/pica_render_target_color_snapshot.h"
#include "fast/records/pica_texture_cache_entry_snapshot.h"
#include "fast/tavro/settings/anti_aliasing_settings.h"
#include "tavro_native/pica/records/pica_texture_copy_reference.h"

namespace Fast::Renderer3ds {

// Guest-memory access the window session installs; each answers false when a range is unmapped.
using PicaPhysicalMemoryReader = std::function<bool(std::uint32_t physicalAddress, std::span<std::uint8_t> bytes)>;
using PicaPhysicalMemoryWriter = std::function<bool(std::span<const PicaPhysicalMemoryWrite> writes)>;
// Registers ranges whose bytes the GPU produces later; the producer is called when they are needed.
using PicaRawCopyRegistrar =
    std::function<bool(std::span<const PicaRawCopySpan> spans, PicaPhysicalMemoryReader producer)>;
using PicaTransferInterruptSignal = std::function<bool(std::uint64_t)>;
using PicaDeferredWriteFlush = std::function<bool()>;

// Every PICA operation of a guest frame. The optional operations refuse with fixed reasons here, so a
// backend that supports only the mandatory ones still answers every call in a defined way. Refusals
// write their reason to a non-null error and return false; nothing here throws.
class PicaRenderBackend {
public:
    PicaRenderBackend() = default;
    PicaRenderBackend(const PicaRenderBackend&) = delete;
    PicaRenderBackend& operator=(const PicaRenderBackend&) = delete;
    virtual ~PicaRenderBackend();

    virtual bool PublishPicaCompositionSequence(const PicaCompositionSequenceView& sequence, std::string* error);
    virtual bool SubmitPicaDraw(const PicaDrawView& draw, std::string* error) = 0;
    virtual bool WantsPicaSequenceDrawPreparation(const PicaCompositionDrawReference& draw) const;
    virtual bool PreparePicaSequenceDraw(const PicaDrawView& draw, std::string* error);
    virtual bool PicaSequenceDrawPreparationNeedsFragmentState() const;
    virtual bool SubmitPicaDisplayTransfer(const PicaDisplayTransferView& transfer, std::string* error) = 0;
    virtual bool ClearPicaRenderTarget(std::uint64_t targetKey, std::uint32_t targetKeyWord, std::string* error) = 0;
    virtual bool SubmitPicaMemoryFill(const PicaMemoryFillView& fill, std::string* error) = 0;
    virtual bool SetPinnedPicaTextureCopies(std::span<const PicaTextureCopyReference> copies, std::string* error);
    virtual bool CapturePicaTextureCache(std::vector<PicaTextureCacheEntrySnapshot>& out, std::string* error);
    virtual bool RestorePicaTextureCache(std::span<const PicaTextureCacheEntrySnapshot> entries, std::string* error);
    virtual bool CapturePicaColorTargets(std::vector<PicaRenderTargetColorSnapshot>& out, std::string* error);
    virtual bool RestorePicaColorTargets(std::span<const PicaRenderTargetColorSnapshot> snapshots, std::string* error);
    virtual bool CapturePicaPresentationState(PicaPresentationStateSnapshot& out, std::string* error);
    virtual bool RestorePicaPresentationState(const PicaPresentationStateSnapshot& snapshot, std::string* error);
    virtual bool QueuePicaCompletion(std::uint64_t completion, std::string* error);
    virtual std::vector<std::uint64_t> TakePicaCompletions();
    virtual bool ResetPicaState(std::string* error);
    // A state load follows the frame being recorded: the window's picture of it, effects and all, is
    // shown again after the reset until the loaded game shows its own. A backend without it shows
    // what its reset kept.
    virtual void KeepPictureOverLoad();
    virtual bool PublishPicaFrameTemporalSample(const PicaFrameTemporalSample& sample);
    // Whether RestorePicaColorTargets would take a non-empty list once the settings ask for `mode`: a
    // load asks, with the mode it will leave in force, before it changes anything, and a false carries
    // the reason the restore would give.
    virtual bool CanRestorePicaColorTargets(Tavro::AntiAliasingMode mode, std::string* error) const;

    // Installs (or, with empty callbacks, removes) the guest-memory access. Each old callback is
    // destroyed before its replacement moves in, so nothing into a dead guest outlives the call.
    void SetPicaPhysicalMemoryAccess(PicaPhysicalMemoryReader read, PicaPhysicalMemoryWriter write,
                                     PicaRawCopyRegistrar rawCopy, PicaTransferInterruptSignal signalTransferInterrupt,
                                     PicaDeferredWriteFlush flushDeferredWrites);

protected:
    // Valid only for PICA work the session runs while the guest is stopped.
    PicaPhysicalMemoryReader mReadPhysicalMemory;
    PicaPhysicalMemoryWriter mWritePhysicalMemory;
    PicaRawCopyRegistrar mRegisterRawCopies;
    PicaTransferInterruptSignal mSignalTransferInterrupt;
    PicaDeferredWriteFlush mFlushDeferredWrites;
};

}  // namespace Fast::Renderer3ds
