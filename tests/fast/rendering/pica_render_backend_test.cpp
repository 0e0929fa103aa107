/*
 * Checks the inherited answers of the PICA backend interface and the handling of its memory
 * callbacks. A backend with only the mandatory operations goes through a table of optional calls,
 * each made once without and once with a message string. The pattern in the table is that
 * restoring or pinning nothing succeeds, while real content is refused with a fixed reason, and a
 * refused capture empties its output. The remaining tests install, remove and replace the
 * callbacks on the recording API, whose accessors expose what is currently held.
 */
#include "fast/rendering/pica_render_backend.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fast/records/pica_composition_draw_reference.h"
#include "fast/records/pica_draw_view.h"
#include "fast/records/pica_frame_temporal_sample.h"
#include "fast/records/pica_memory_fill_view.h"
#include "tavro_test/recording_gfx_rendering_api.h"

namespace {

using namespace Fast::Renderer3ds;

// Keeps every base-class body; only the mandatory operations are answered.
class MandatoryOnlyBackend final : public PicaRenderBackend {
public:
    bool SubmitPicaDraw(const PicaDrawView&, std::string*) override { return true; }
    bool SubmitPicaDisplayTransfer(const PicaDisplayTransferView&, std::string*) override { return true; }
    bool ClearPicaRenderTarget(std::uint64_t, std::uint32_t, std::string*) override { return true; }
    bool SubmitPicaMemoryFill(const PicaMemoryFillView&, std::string*) override { return true; }
};

// Only the schema varies between cases; the id is an arbitrary constant and the other fields keep
// their defaults.
PicaCompositionSequenceView Sequence(std::uint32_t schema) {
    PicaCompositionSequenceView sequence;
    sequence.schema_version = schema;
    sequence.sequence_id = 7;
    return sequence;
}

// One initialized image with 16 bytes, which is four RGBA8 pixels, is enough to make the state
// count as not empty.
PicaPresentationStateSnapshot SnapshotWithOneImage() {
    PicaPresentationStateSnapshot snapshot;
    snapshot.display_images.emplace_back();
    snapshot.display_images.back().initialized = true;
    snapshot.display_images.back().color_rgba8.assign(16, 0xff);
    return snapshot;
}

struct OptionalOperationCase {
    const char* what;
    // Runs twice on the same backend, the first time with a null message pointer, so a case must
    // not depend on being called once or on having somewhere to write.
    std::function<bool(PicaRenderBackend&, std::string*)> call;
    bool accepted;
    const char* reason;  // for refusals
};

TEST(PicaRenderBackendDefaults, OptionalOperationsAnswerWithTheirFixedReasonsWithAndWithoutAMessage) {
    // A single default element is enough, since these refusals turn on the list having content.
    const std::vector<PicaTextureCopyReference> copies(1);
    const std::vector<PicaTextureCacheEntrySnapshot> entries(1);
    const std::vector<PicaRenderTargetColorSnapshot> targets(1);
    PicaPresentationStateSnapshot transferOnly;
    // emplace() returns the new transfer, so the id is set in the same statement. There are no
    // display images here, so a refusal can only come from the transfer.
    transferOnly.last_presented_transfer.emplace().completion_id = 3;

    const std::vector<OptionalOperationCase> cases{
        {"schema 4", [](auto& b, auto* e) { return b.PublishPicaCompositionSequence(Sequence(4), e); }, false,
         "native PICA composition sequence schema is unsupported"},
        {"schema 5", [](auto& b, auto* e) { return b.PublishPicaCompositionSequence(Sequence(5), e); }, true, ""},
        {"schema 6", [](auto& b, auto* e) { return b.PublishPicaCompositionSequence(Sequence(6), e); }, false,
         "native PICA composition sequence schema is unsupported"},
        {"prepare draw", [](auto& b, auto* e) { return b.PreparePicaSequenceDraw(PicaDrawView{}, e); }, true, ""},
        {"no pinned copies", [](auto& b, auto* e) { return b.SetPinnedPicaTextureCopies({}, e); }, true, ""},
        {"pinned copies", [&](auto& b, auto* e) { return b.SetPinnedPicaTextureCopies(copies, e); }, false,
         "rendering backend does not pin native PICA texture copies"},
        {"capture texture cache",
         [](auto& b, auto* e) {
             // Starts with stale entries, so the check for emptiness proves that the refused
             // capture cleared them. EXPECT is used because a fatal ASSERT returns void and would
             // not compile in a lambda that returns bool.
             std::vector<PicaTextureCacheEntrySnapshot> out(2);
             const bool result = b.CapturePicaTextureCache(out, e);
             EXPECT_TRUE(out.empty());
             return result;
         },
         false, "rendering backend does not capture native PICA texture cache"},
        {"restore no texture cache", [](auto& b, auto* e) { return b.RestorePicaTextureCache({}, e); }, true, ""},
        {"restore texture cache", [&](auto& b, auto* e) { return b.RestorePicaTextureCache(entries, e); }, false,
         "rendering backend does not restore native PICA texture cache"},
        {"capture color targets",
         [](auto& b, auto* e) {
             std::vector<PicaRenderTargetColorSnapshot> out(3);
             // Gives one stale target real pixel data, so the output has nested storage to drop as
             // well.
             out[0].color_rgba8.assign(64, 1);
             const bool result = b.CapturePicaColorTargets(out, e);
             EXPECT_TRUE(out.empty());
             return result;
         },
         false, "rendering backend does not capture native PICA color targets"},
        {"restore no color targets", [](auto& b, auto* e) { return b.RestorePicaColorTargets({}, e); }, true, ""},
        {"restore color targets", [&](auto& b, auto* e) { return b.RestorePicaColorTargets(targets, e); }, false,
         "rendering backend does not restore native PICA color targets"},
        {"ask before a load whether color targets restore",
         [](auto& b, auto* e) { return b.CanRestorePicaColorTargets(Fast::Tavro::AntiAliasingMode::Off, e); }, false,
         "rendering backend does not restore native PICA color targets"},
        {"capture presentation state",
         [](auto& b, auto* e) {
             // Fills both parts of the state, the images and the last transfer, because the
             // capture has to drop both.
             PicaPresentationStateSnapshot out = SnapshotWithOneImage();
             out.last_presented_transfer.emplace();
             const bool result = b.CapturePicaPresentationState(out, e);
             EXPECT_TRUE(out.display_images.empty());
             // Clearing a vector keeps its capacity, so zero capacity shows that the image storage
             // itself was released.
             EXPECT_EQ(out.display_images.capacity(), 0u);
             EXPECT_FALSE(out.last_presented_transfer.has_value());
             return result;
         },
         false, "rendering backend does not capture native PICA presentation state"},
        {"restore the captured presentation state",
         [](auto& b, auto* e) {
             PicaPresentationStateSnapshot captured = SnapshotWithOneImage();
             // The capture is refused and leaves the state empty, and an empty state is accepted
             // by the restore. A caller can therefore do the round trip on a backend that supports
             // neither. The null message keeps the capture's own reason out of the string under
             // test.
             b.CapturePicaPresentationState(captured, nullptr);
             return b.RestorePicaPresentationState(captured, e);
         },
         true, ""},
        {"restore one display image",
         [](auto& b, auto* e) { return b.RestorePicaPresentationState(SnapshotWithOneImage(), e); }, false,
         "rendering backend does not restore native PICA presentation state"},
        {"restore a last presented transfer",
         [&](auto& b, auto* e) { return b.RestorePicaPresentationState(transferOnly, e); }, false,
         "rendering backend does not restore native PICA presentation state"},
        {"queue completion", [](auto& b, auto* e) { return b.QueuePicaCompletion(9, e); }, false,
         "rendering backend does not track PICA completions"},
        {"reset", [](auto& b, auto* e) { return b.ResetPicaState(e); }, false,
         "rendering backend cannot reset PICA state"},
    };

    for (const OptionalOperationCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new backend for each case keeps one operation from influencing the next.
        MandatoryOnlyBackend backend;
        EXPECT_EQ(c.call(backend, nullptr), c.accepted);

        std::string message = "untouched";
        EXPECT_EQ(c.call(backend, &message), c.accepted);
        // An accepted call must leave the caller's text as it was; only a refusal replaces it.
        EXPECT_EQ(message, c.accepted ? "untouched" : c.reason);
    }
}

TEST(PicaRenderBackendDefaults, QueriesAnswerNothingToDo) {
    MandatoryOnlyBackend backend;
    EXPECT_FALSE(backend.WantsPicaSequenceDrawPreparation(PicaCompositionDrawReference{}));
    EXPECT_FALSE(backend.PicaSequenceDrawPreparationNeedsFragmentState());
    // Fits the refusal to queue completions: nothing is tracked, so there is nothing to take.
    EXPECT_TRUE(backend.TakePicaCompletions().empty());
    EXPECT_FALSE(backend.PublishPicaFrameTemporalSample(PicaFrameTemporalSample{}));
}

TEST(PicaPhysicalMemoryAccess, InstalledCallbacksAreReachableAndEmptyCallbacksRemoveThemAll) {
    tavro_test::RecordingGfxRenderingAPI backend;
    std::vector<std::string> reached;
    // Each callback notes its own tag and then returns true through the comma operator. The
    // distinct tags would reveal two callbacks stored in each other's place. They refer to reached
    // by reference, so it must outlive their use.
    backend.SetPicaPhysicalMemoryAccess(
        [&](std::uint32_t, std::span<std::uint8_t>) { return reached.emplace_back("read"), true; },
        [&](std::span<const PicaPhysicalMemoryWrite>) { return reached.emplace_back("write"), true; },
        [&](std::span<const PicaRawCopySpan>, PicaPhysicalMemoryReader) { return reached.emplace_back("raw"), true; },
        [&](std::uint64_t) { return reached.emplace_back("ppf"), true; },
        [&] { return reached.emplace_back("flush"), true; });
    std::uint8_t byte = 0;
    // Braces build a span over the single byte, so the callback receives a valid range of length
    // 1.
    EXPECT_TRUE(backend.ReadPhysicalMemory()(0x18000000, {&byte, 1}));
    EXPECT_TRUE(backend.WritePhysicalMemory()({}));
    EXPECT_TRUE(backend.RegisterRawCopies()({}, {}));
    EXPECT_TRUE(backend.SignalTransferInterrupt()(1));
    EXPECT_TRUE(backend.FlushDeferredWrites()());
    EXPECT_EQ(reached, (std::vector<std::string>{"read", "write", "raw", "ppf", "flush"}));

    // An empty callback in each position replaces the installed one rather than leaving it in
    // place, so this is the way to detach the backend.
    backend.SetPicaPhysicalMemoryAccess({}, {}, {}, {}, {});
    EXPECT_FALSE(backend.ReadPhysicalMemory());
    EXPECT_FALSE(backend.WritePhysicalMemory());
    EXPECT_FALSE(backend.RegisterRawCopies());
    EXPECT_FALSE(backend.SignalTransferInterrupt());
    EXPECT_FALSE(backend.FlushDeferredWrites());
}

TEST(PicaPhysicalMemoryAccess, ReplacingACallbackDestroysTheOldOneWithinTheCall) {
    tavro_test::RecordingGfxRenderingAPI backend;
    // Stands for the guest state an installed callback reaches.
    struct GuestProbe {
        // Points to a flag outside the probe, which can still be read after the probe is gone.
        bool* destroyed;
        ~GuestProbe() { *destroyed = true; }
    };
    bool destroyed = false;
    // Builds the probe in place. A temporary copy would run the destructor and set the flag too
    // early.
    auto probe = std::make_shared<GuestProbe>(&destroyed);
    backend.SetPicaPhysicalMemoryAccess({}, {}, {}, [probe](std::uint64_t) { return true; }, {});
    // Drops the test's own reference, so the copy held by the installed callback is the last one
    // keeping the probe alive.
    probe.reset();
    ASSERT_FALSE(destroyed);

    // The old callback must be gone when this call returns. If it lingered, it would keep alive,
    // and could still reach, guest state that its owner is about to tear down.
    backend.SetPicaPhysicalMemoryAccess({}, {}, {}, [](std::uint64_t) { return false; }, {});
    EXPECT_TRUE(destroyed);
    // The first callback returned true, so false shows that the new one is in place.
    EXPECT_FALSE(backend.SignalTransferInterrupt()(1));
}

}  // namespace
