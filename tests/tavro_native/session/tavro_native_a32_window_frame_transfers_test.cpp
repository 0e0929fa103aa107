// The drain's display-transfer and memory-fill handlers over the GSP service of a title that has
// registered and mapped its interrupt queue, and the copy references the presentation pins.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/host/gsp/gsp_service_test_support.h"
#include "tavro_native/pica/tavro_pica_physical_memory_view.h"
#include "tavro_native/planning/tavro_pica_visual_frame.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/session/tavro_native_a32_window_frame_transfers.h"
#include "tavro_native/trace/tavro_pica_semantic_trace_writer.h"

namespace {

using TavroA32Window::NativeDisplayTransferHandler;
using TavroA32Window::NativeMemoryFillHandler;
using TavroNativeGame::NativeA32CtrFramebuffer;
using TavroNativeGame::TavroPicaDisplayTransferSubmission;
using TavroNativeGame::TavroPicaInterruptId;
using TavroNativeGame::TavroPicaMemoryFillSubmission;

// A nonzero textureCopyBytes makes the submission a texture copy, whose completion the drain
// handler leaves for later; the default 0 makes it a plain transfer, which the handler completes
// itself.
TavroPicaDisplayTransferSubmission Transfer(std::uint64_t completion, std::uint32_t output, bool signal,
                                            std::uint32_t textureCopyBytes = 0) {
    TavroPicaDisplayTransferSubmission transfer;
    transfer.completion_id = completion;
    transfer.output_address = output;
    transfer.signal_interrupt = signal;
    transfer.texture_copy_bytes = textureCopyBytes;
    return transfer;
}

// The interrupt is optional so that a test can pair a real completion id with no interrupt, a
// combination the fill handler rejects. A completion id of 0 means that the fill owes the guest
// nothing.
TavroPicaMemoryFillSubmission Fill(std::uint64_t completion, std::optional<TavroPicaInterruptId> interrupt) {
    TavroPicaMemoryFillSubmission fill;
    fill.completion_id = completion;
    fill.interrupt = interrupt;
    return fill;
}

// Runs both handlers against a bare session window, without Setup or frames, so that each test can
// read the window's counters, maps and accumulator right after a handler call.
class TransferHandlers : public host_test::GspFixture {
protected:
    void SetUp() override {
        GspFixture::SetUp();
        // The region list is empty, so no physical address resolves through this view. The
        // handlers still need a view object, and it can be built only once the base set-up has
        // provided the guest memory.
        view.emplace(Memory(), std::vector<TavroNativeGame::TavroPicaPhysicalMemoryRegion>{});
        if (registered()) RegisterAndMap();
    }
    // SetUp asks this rather than the constructor, because a virtual call made while the base is
    // being constructed would not reach the derived override.
    virtual bool registered() const { return true; }

    // The handler keeps referring to the fixture's flags instead of copying them: a test may
    // change suppress after making the handler and the next call sees it, and signalled reports
    // back the same way. The view is dereferenced here, so SetUp must have run.
    NativeDisplayTransferHandler TransferHandler() {
        return NativeDisplayTransferHandler(*host, trace, window, suppress, *view, *process, signalled);
    }
    NativeMemoryFillHandler FillHandler() { return NativeMemoryFillHandler(trace, window, *host, *process, signalled); }

    // Declared before window, which is constructed from it and goes on reading it; a test can
    // therefore switch extendedDiagnostics on after the window exists. Swapping the two
    // declarations would hand the window a record that is not yet constructed.
    TavroNativeGameLaunch launch;
    TavroA32Window::NativeA32WindowSession window{launch};
    TavroNativeGame::TavroPicaSemanticTraceWriter trace;
    std::optional<TavroNativeGame::TavroPicaPhysicalMemoryView> view;
    bool suppress = false;
    bool signalled = false;
};

// The same fixture with the interrupt queue neither registered nor mapped, so signalling a
// completion is refused and the handlers' failure paths can be reached.
class UnregisteredTransferHandlers : public TransferHandlers {
protected:
    bool registered() const override { return false; }
};

TEST(TopScreenSelection, EitherEyeOfTheShownTopFramebufferIsSelectedAndNothingWithoutOne) {
    // The first two values are the two eyes' addresses, and a match on either one selects the
    // framebuffer.
    const std::pair<NativeA32CtrFramebuffer, std::uint32_t> top{{0x18000000, 0x18046500, 0x2D0, 0}, 1};
    EXPECT_TRUE(TavroA32Window::SelectsTopScreenFramebuffer(top, 0x18000000));
    EXPECT_TRUE(TavroA32Window::SelectsTopScreenFramebuffer(top, 0x18046500));
    EXPECT_FALSE(TavroA32Window::SelectsTopScreenFramebuffer(top, 0x18100000));
    EXPECT_FALSE(TavroA32Window::SelectsTopScreenFramebuffer(std::nullopt, 0x18000000));
    // Address 0 must not match an absent framebuffer, as it would if a missing one were compared
    // as a zeroed record.
    EXPECT_FALSE(TavroA32Window::SelectsTopScreenFramebuffer(std::nullopt, 0));
}

TEST_F(TransferHandlers, ALaterTransferToTheSameAddressReplacesTheFirstAndTheirCompletionsArrive) {
    const NativeDisplayTransferHandler handle = TransferHandler();
    handle(Transfer(11, 0x18000000, true));
    handle(Transfer(12, 0x18000000, true));
    handle(Transfer(13, 0x18100000, false));
    // The map is keyed by output address: completions 11 and 12 share 0x18000000, so three
    // transfers leave two entries and the later one wins.
    ASSERT_EQ(window.latestDisplayTransfers.size(), 2u);
    EXPECT_EQ(window.latestDisplayTransfers.at(0x18000000).completion_id, 12u);
    EXPECT_EQ(window.latestDisplayTransfers.at(0x18100000).completion_id, 13u);
    EXPECT_EQ(window.picaDrain.displayTransfersSubmitted, 3u);
    // Completion 13 does not ask for an interrupt, so it counts as submitted but not as completed:
    // three submissions, two PPF completions and two bytes of 4 in the ring.
    EXPECT_EQ(window.picaDrain.ppfCompletions, 2u);
    EXPECT_EQ(window.picaDrain.completionsRecorded, 2u);
    EXPECT_TRUE(signalled);
    EXPECT_EQ(Ring(), (std::vector<std::uint8_t>{4, 4}));
    // The accumulator, unlike the map, also keeps the replaced transfer.
    EXPECT_EQ(window.presentationScheduler.CaptureState().accumulator.transfers.size(), 3u);
}

// With extended diagnostics every transfer leaves its document, marked with the pass's suppression;
// without them nothing is kept.
TEST_F(TransferHandlers, ExtendedDiagnosticsKeepADocumentPerTransfer) {
    const NativeDisplayTransferHandler handle = TransferHandler();
    handle(Transfer(11, 0x18000000, false));
    EXPECT_EQ(window.displayTransferEvents.Size(), 0u);
    // The handler made above is reused on purpose: the diagnostics switch and the suppression flag
    // are read on each call, not fixed when the handler is made.
    launch.extendedDiagnostics = true;
    suppress = true;
    handle(Transfer(12, 0x18100000, false, 0x400));
    ASSERT_EQ(window.displayTransferEvents.Size(), 1u);
    const nlohmann::json& document = window.displayTransferEvents.At(0);
    EXPECT_EQ(document["output_address"], 0x18100000u);
    EXPECT_EQ(document["texture_copy_bytes"], 0x400);
    EXPECT_EQ(document["topscreen_frontend_backdrop_suppression_active"], true);
    EXPECT_TRUE(window.guestRangeWatch.empty()) << "the view maps no physical memory";
}

// The copies closed frames still owe the guest: each one's PPF reaches the relay queue and releases the
// guest's wait on the interrupt event, once; copies already completed and plain transfers are left alone.
TEST_F(TransferHandlers, CarriedTextureCopiesAreCompletedOnceEach) {
    std::vector<TavroNativeGame::TavroPicaVisualFrame> frames(2);
    // Of these, only 31 still owes a completion: 32 copies no texture bytes, and 33 is a copy
    // whose signal flag is already clear.
    frames[0].frame_id = 5;
    frames[0].transfers = {Transfer(31, 0x18200000, true, 0x800), Transfer(32, 0x18000000, true),
                           Transfer(33, 0x18200000, false, 0x800)};
    frames[1].frame_id = 6;
    frames[1].transfers = {Transfer(34, 0x18210000, true, 0x40)};
    // The closing transfer is a second copy of completion 34. It must not raise a second signal,
    // yet its flag has to be cleared along with the one in the list.
    frames[1].closing_transfer = frames[1].transfers.back();
    const std::int64_t waiting = EventCount();
    std::uint64_t signals = 0;
    // Counting inside the callback shows how often the guest is really signalled, independently of
    // the number the function returns.
    const auto signal = [&] {
        ++signals;
        return host->SignalPicaInterrupt(Memory(), TavroPicaInterruptId::PPF);
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(TavroA32Window::CompleteCarriedTextureCopies(frames, signal), 2u);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(signals, 2u);
    EXPECT_EQ(Ring(), (std::vector<std::uint8_t>{4, 4}));
    EXPECT_GT(EventCount(), waiting) << "the guest's wait is released";
    EXPECT_NE(printed.find("frame=5 completion=31 output=0x18200000 bytes=2048"), std::string::npos) << printed;
    EXPECT_NE(printed.find("frame=6 completion=34 output=0x18210000 bytes=64"), std::string::npos) << printed;
    EXPECT_FALSE(frames[0].transfers[0].signal_interrupt);
    EXPECT_TRUE(frames[0].transfers[1].signal_interrupt) << "a plain transfer completed in the drain";
    EXPECT_FALSE(frames[1].closing_transfer.signal_interrupt);
    // The first pass cleared the signal flags, and they are the only record of what is owed, so a
    // repeated pass over the same frames finds nothing.
    EXPECT_EQ(TavroA32Window::CompleteCarriedTextureCopies(frames, signal), 0u);
    EXPECT_EQ(signals, 2u);
}

TEST_F(UnregisteredTransferHandlers, ACarriedCopyWhoseCompletionCannotBeQueuedFails) {
    std::vector<TavroNativeGame::TavroPicaVisualFrame> frames(1);
    frames[0].transfers = {Transfer(41, 0x18200000, true, 0x800)};
    testing::internal::CaptureStderr();
    try {
        // The callback's refusal must surface as an exception; otherwise the guest would go on
        // waiting for an interrupt that never enters its queue.
        TavroA32Window::CompleteCarriedTextureCopies(
            frames, [&] { return host->SignalPicaInterrupt(Memory(), TavroPicaInterruptId::PPF); });
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native PICA texture copy completion could not enter the GSP relay queue");
    }
    testing::internal::GetCapturedStderr();
}

// Only the completion is put off. The copy is still counted as submitted and still becomes the
// latest transfer for its address, while the ring, the flag and the completion counters stay
// untouched.
TEST_F(TransferHandlers, ATextureCopyLeavesItsCompletionToTheRenderer) {
    TransferHandler()(Transfer(21, 0x18200000, true, 0x800));
    EXPECT_FALSE(signalled);
    EXPECT_TRUE(Ring().empty());
    EXPECT_EQ(window.picaDrain.ppfCompletions, 0u);
    EXPECT_EQ(window.picaDrain.completionsRecorded, 0u);
    EXPECT_EQ(window.picaDrain.displayTransfersSubmitted, 1u);
    EXPECT_EQ(window.latestDisplayTransfers.count(0x18200000), 1u);
}

TEST_F(TransferHandlers, FillCompletionsCountByTheirInterrupt) {
    struct Case {
        std::uint64_t completion;
        std::optional<TavroPicaInterruptId> interrupt;
        std::vector<std::uint8_t> ring;
        std::uint64_t ppf, p3d, recorded;
    };
    // Each row gives the completion id, the interrupt, the expected ring bytes, then the PPF, P3D
    // and recorded counts. PSC0 and PSC1 raise only the recorded count; PPF and P3D also raise
    // their own.
    const Case cases[] = {
        {0, TavroPicaInterruptId::PSC0, {}, 0, 0, 0},  // no completion, whatever the interrupt says
        {0, std::nullopt, {}, 0, 0, 0},
        {31, TavroPicaInterruptId::PSC0, {0}, 0, 0, 1},
        {32, TavroPicaInterruptId::PSC1, {1}, 0, 0, 1},
        {33, TavroPicaInterruptId::PPF, {4}, 1, 0, 1},
        {34, TavroPicaInterruptId::P3D, {5}, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.completion);
        // The cases share one queue and one window, so the queue state, the flag and the counters
        // are cleared first; each row then expects just its own entry.
        SetByte(1, 0);
        signalled = false;
        window.picaDrain.ppfCompletions = window.picaDrain.p3dCompletions = window.picaDrain.completionsRecorded = 0;
        FillHandler()(Fill(c.completion, c.interrupt));
        EXPECT_EQ(Ring(), c.ring);
        EXPECT_EQ(signalled, c.recorded != 0);
        EXPECT_EQ(window.picaDrain.ppfCompletions, c.ppf);
        EXPECT_EQ(window.picaDrain.p3dCompletions, c.p3d);
        EXPECT_EQ(window.picaDrain.completionsRecorded, c.recorded);
    }
    // The accumulator is not cleared between cases, so it ends with all six fills, including the
    // two with completion id 0: capture does not depend on a completion.
    EXPECT_EQ(window.presentationScheduler.CaptureState().accumulator.fills.size(), std::size(cases));
}

TEST_F(TransferHandlers, AFillCompletionWithoutAnInterruptFailsAfterItsCapture) {
    try {
        FillHandler()(Fill(41, std::nullopt));
        FAIL() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native PICA memory fill completion could not enter the GSP relay queue");
    }
    // The fill is captured before its completion is attempted, so the exception does not undo the
    // capture.
    EXPECT_EQ(window.presentationScheduler.CaptureState().accumulator.fills.size(), 1u);
    EXPECT_FALSE(signalled);
}

TEST_F(UnregisteredTransferHandlers, ARefusedCompletionFailsAfterTheCaptureAndCountsNothing) {
    try {
        TransferHandler()(Transfer(51, 0x18000000, true));
        FAIL() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native PICA display transfer completion could not enter the GSP relay queue");
    }
    // This fixes the handler's order: capture, then signal, then bookkeeping. A refused signal
    // leaves the captured transfer behind but neither a latest entry nor a submission count.
    EXPECT_EQ(window.presentationScheduler.CaptureState().accumulator.transfers.size(), 1u);
    EXPECT_TRUE(window.latestDisplayTransfers.empty());
    EXPECT_EQ(window.picaDrain.displayTransfersSubmitted, 0u);

    try {
        // P3D is an interrupt the fill handler accepts, so the failure here comes from the
        // unregistered queue and not from the submission.
        FillHandler()(Fill(52, TavroPicaInterruptId::P3D));
        FAIL() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native PICA memory fill completion could not enter the GSP relay queue");
    }
    EXPECT_EQ(window.presentationScheduler.CaptureState().accumulator.fills.size(), 1u);
    EXPECT_EQ(window.picaDrain.completionsRecorded, 0u);
    EXPECT_FALSE(signalled);
}

TEST_F(TransferHandlers, CopyReferencesComeFromTheQueueThenTheFrameBeingGathered) {
    EXPECT_TRUE(window.CollectGuestCopyReferences().empty());
    // An existing but empty queue adds no references, just like an absent one, so everything
    // collected below comes from the captured plan.
    window.submissionQueue.emplace(*view, false);
    EXPECT_TRUE(window.CollectGuestCopyReferences().empty());

    TavroNativeGame::TavroPicaVulkanDrawPlan plan;
    plan.texture_bindings.resize(2);
    plan.texture_bindings[0].copy_references = {{61, 1, 0x18000000, 0x100}};
    // Completion 61 is repeated from the first binding to show that references are gathered
    // binding by binding without merging, giving 61, 62, 61.
    plan.texture_bindings[1].copy_references = {{62, 1, 0x18001000, 0x100}, {61, 1, 0x18000000, 0x100}};
    window.presentationScheduler.Capture(plan);
    const auto references = window.CollectGuestCopyReferences();
    ASSERT_EQ(references.size(), 3u);  // duplicates stay
    EXPECT_EQ(references[0].completion_id, 61u);
    EXPECT_EQ(references[1].completion_id, 62u);
    EXPECT_EQ(references[2].completion_id, 61u);
}

}  // namespace
