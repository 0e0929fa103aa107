/*
 * Answers the optional PICA operations for a backend that does not override them. Restores and
 * pinning accept an empty request, since it asks nothing of the backend, and refuse one with
 * content; captures empty their output before refusing, so a reused output holds no stale entries.
 * The guest-memory callbacks are the only state kept here, for the derived backend to call.
 */
#include "fast/rendering/pica_render_backend.h"

#include <utility>

namespace Fast::Renderer3ds {

namespace {

// Compared for equality, so schemas 4 and 6 are both refused.
constexpr std::uint32_t kCompositionSequenceSchema = 5;
// Shared by the restore and by the question asked before it, so both give the same reason.
constexpr const char* kNoColorTargetRestore = "rendering backend does not restore native PICA color targets";

// The result is false even with a null error, so a caller can return this call directly.
bool Refuse(std::string* error, const char* reason) {
    if (error != nullptr) *error = reason;
    return false;
}

// Both parameters deduce Callback, so an lvalue replacement would deduce a conflicting reference
// type and not compile: callers have to pass an rvalue.
template <typename Callback>
void Replace(Callback& member, Callback&& replacement) {
    // Assigning the replacement alone would not spell out when the old callable and its captures
    // are destroyed.
    member = nullptr;
    member = std::move(replacement);
}

}  // namespace

PicaRenderBackend::~PicaRenderBackend() = default;

// True means only that the schema is accepted; nothing of the sequence is kept.
bool PicaRenderBackend::PublishPicaCompositionSequence(const PicaCompositionSequenceView& sequence,
                                                       std::string* error) {
    if (sequence.schema_version == kCompositionSequenceSchema) return true;
    return Refuse(error, "native PICA composition sequence schema is unsupported");
}

bool PicaRenderBackend::WantsPicaSequenceDrawPreparation(const PicaCompositionDrawReference&) const { return false; }

// Succeeds without doing anything, so a caller that prepares a draw although none is wanted does
// not see a failure.
bool PicaRenderBackend::PreparePicaSequenceDraw(const PicaDrawView&, std::string*) { return true; }

bool PicaRenderBackend::PicaSequenceDrawPreparationNeedsFragmentState() const { return false; }

bool PicaRenderBackend::SetPinnedPicaTextureCopies(std::span<const PicaTextureCopyReference> copies,
                                                   std::string* error) {
    if (copies.empty()) return true;
    return Refuse(error, "rendering backend does not pin native PICA texture copies");
}

bool PicaRenderBackend::CapturePicaTextureCache(std::vector<PicaTextureCacheEntrySnapshot>& out, std::string* error) {
    out.clear();
    return Refuse(error, "rendering backend does not capture native PICA texture cache");
}

bool PicaRenderBackend::RestorePicaTextureCache(std::span<const PicaTextureCacheEntrySnapshot> entries,
                                                std::string* error) {
    if (entries.empty()) return true;
    return Refuse(error, "rendering backend does not restore native PICA texture cache");
}

bool PicaRenderBackend::CapturePicaColorTargets(std::vector<PicaRenderTargetColorSnapshot>& out, std::string* error) {
    out.clear();
    return Refuse(error, "rendering backend does not capture native PICA color targets");
}

// An empty list succeeds here even though CanRestorePicaColorTargets answers false, because that
// question is about a non-empty list.
bool PicaRenderBackend::RestorePicaColorTargets(std::span<const PicaRenderTargetColorSnapshot> snapshots,
                                                std::string* error) {
    if (snapshots.empty()) return true;
    return Refuse(error, kNoColorTargetRestore);
}

bool PicaRenderBackend::CanRestorePicaColorTargets(Tavro::AntiAliasingMode, std::string* error) const {
    return Refuse(error, kNoColorTargetRestore);
}

bool PicaRenderBackend::CapturePicaPresentationState(PicaPresentationStateSnapshot& out, std::string* error) {
    // Swapping with an empty list frees the pixels, which clear() would keep allocated.
    std::vector<PicaDisplayImageColorSnapshot>().swap(out.display_images);
    out.last_presented_transfer.reset();
    out.available = false;
    return Refuse(error, "rendering backend does not capture native PICA presentation state");
}

// Both parts have to be absent: a snapshot without images but with a last presented transfer is
// still refused. The available flag is not consulted.
bool PicaRenderBackend::RestorePicaPresentationState(const PicaPresentationStateSnapshot& snapshot,
                                                     std::string* error) {
    if (snapshot.display_images.empty() && !snapshot.last_presented_transfer.has_value()) return true;
    return Refuse(error, "rendering backend does not restore native PICA presentation state");
}

bool PicaRenderBackend::QueuePicaCompletion(std::uint64_t, std::string* error) {
    return Refuse(error, "rendering backend does not track PICA completions");
}

// Stays empty because QueuePicaCompletion above accepts no completion; a backend that overrides
// one needs the other too.
std::vector<std::uint64_t> PicaRenderBackend::TakePicaCompletions() { return {}; }

bool PicaRenderBackend::ResetPicaState(std::string* error) {
    return Refuse(error, "rendering backend cannot reset PICA state");
}

void PicaRenderBackend::KeepPictureOverLoad() {}

bool PicaRenderBackend::PublishPicaFrameTemporalSample(const PicaFrameTemporalSample&) { return false; }

// The five callbacks are replaced one after another without a lock, so this call must not overlap
// PICA work that uses them.
void PicaRenderBackend::SetPicaPhysicalMemoryAccess(PicaPhysicalMemoryReader read, PicaPhysicalMemoryWriter write,
                                                    PicaRawCopyRegistrar rawCopy,
                                                    PicaTransferInterruptSignal signalTransferInterrupt,
                                                    PicaDeferredWriteFlush flushDeferredWrites) {
    Replace(mReadPhysicalMemory, std::move(read));
    Replace(mWritePhysicalMemory, std::move(write));
    Replace(mRegisterRawCopies, std::move(rawCopy));
    Replace(mSignalTransferInterrupt, std::move(signalTransferInterrupt));
    Replace(mFlushDeferredWrites, std::move(flushDeferredWrites));
}

}  // namespace Fast::Renderer3ds
