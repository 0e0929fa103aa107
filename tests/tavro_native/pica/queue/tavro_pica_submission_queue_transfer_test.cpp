/*
 * Checks which display transfers, raw texture copies and memory fills a submission queue defers to
 * the GPU and which it leaves to the CPU, along with the ids and ordering it gives the deferred
 * ones. A draw has to come first, because it makes its colour target known, and a transfer or copy
 * is deferred only when it reads such a target. Raw copies also need a bound write observer; they
 * then enter a ledger of live producers from which later texture snapshots are composed. The
 * ledger tests build on the transfer fixture and follow how newer copies and guest writes take
 * bytes away from those producers.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "queue_test_fixture.h"

namespace {

using namespace tavro_queue_test;
using Reference = Fast::Renderer3ds::PicaTextureCopyReference;

class QueueTransferTest : public ::testing::Test {
protected:
    QueueTransferTest() {
        // Guest memory is non-zero throughout, so the zeros that stand in for GPU-copied bytes in
        // a snapshot can be told from bytes read from the guest.
        guest.ranges[kLinear] = std::vector<std::uint8_t>(kSize, 0x5A);
        guest.generations[kLinear] = 3;
    }
    std::unique_ptr<TavroNativePicaSubmissionQueue> MakeQueue(bool defer = true) {
        return std::make_unique<TavroNativePicaSubmissionQueue>(guest.View({{kPhysical, kLinear, kSize}}), defer);
    }
    // Leaves the draw pending, unlike a draw whose submissions are taken at once. Tests that take
    // the pending draws later also receive this one, and its submission id counts in their
    // expectations.
    static void Draw(TavroNativePicaSubmissionQueue& queue, const DrawSpec& spec = {}) {
        std::string error;
        ASSERT_TRUE(queue.SubmitDrawPacket(*MakeDraw(spec), &error)) << error;
    }
    // The two flags start as true, so an expected false proves that the queue wrote the result
    // even when it refused or declined the command.
    struct Outcome {
        bool ok = false;
        bool deferred = true;
        bool awaiting = true;
        std::string error;
    };
    static Outcome Transfer(TavroNativePicaSubmissionQueue& queue, const TavroPicaDisplayTransfer& transfer) {
        Outcome outcome;
        outcome.ok = queue.SubmitDisplayTransfer(transfer, &outcome.deferred, &outcome.error, &outcome.awaiting);
        return outcome;
    }
    // In these tests a non-zero last field makes the command a raw texture copy. Display transfers
    // leave it 0 and use the fields before it.
    static TavroPicaDisplayTransfer Copy(std::uint32_t output, std::uint32_t bytes,
                                         std::uint32_t input = kColorGuest) {
        return {input, output, 0, 0, 0, bytes};
    }
    static bool ObserveAll(std::uint32_t, std::uint64_t) { return true; }
    FakeGuest guest;
};

// A declined command still returns true with `deferred` false, which tells the caller to run it
// itself. Raw copies have their ranges checked even in this mode, whereas fills are passed over
// without a look at their buffers.
TEST_F(QueueTransferTest, WithoutDeferralEverythingIsLeftToTheCpu) {
    auto queue = MakeQueue(false);
    Draw(*queue);
    auto display = Transfer(*queue, {kColorGuest, kTextureGuest, 0, 0, 0, 0});
    EXPECT_TRUE(display.ok);
    EXPECT_FALSE(display.deferred || display.awaiting);
    auto copy = Transfer(*queue, Copy(0x60000000, 0x40));
    EXPECT_FALSE(copy.ok);
    EXPECT_EQ(copy.error, "PICA raw copy contains an unmapped range");
    EXPECT_FALSE(copy.deferred || copy.awaiting);
    bool fill_deferred = true;
    TavroPicaMemoryFillCommand fill;
    fill.buffers[0] = {kLinear + 0x100, kLinear, 0, 1};  // invalid, but not validated
    EXPECT_TRUE(queue->SubmitMemoryFill(fill, &fill_deferred, nullptr));
    EXPECT_FALSE(fill_deferred);
    EXPECT_TRUE(queue->PendingDisplayTransfers().empty());
    EXPECT_TRUE(queue->PendingMemoryFills().empty());
}

TEST_F(QueueTransferTest, TransferDecisions) {
    auto queue = MakeQueue();
    // Before any draw nothing is a known colour target.
    auto early = Transfer(*queue, {kColorGuest, kTextureGuest, 0, 0, 0, 0});
    EXPECT_TRUE(early.ok);
    EXPECT_FALSE(early.deferred || early.awaiting);
    std::string error;
    // A completion is ordered after a draw, so there is nothing to attach it to until one has been
    // submitted.
    EXPECT_FALSE(queue->SubmitInterruptAfterGpuWork(TavroPicaInterruptId::P3D, &error));
    EXPECT_EQ(error, "PICA completion has no preceding draw submission");

    // This draw gets submission id 1 and makes the target behind `kColorGuest` known, which the
    // cases below depend on.
    Draw(*queue);
    struct Case {
        const char* name;
        TavroPicaDisplayTransfer transfer;
        bool ok;
        bool deferred;
        const char* message;
    };
    // The cases share one queue, and only the last defers anything. That lets the checks after the
    // loop prove that the earlier ones left no transfer behind and used no id. The 8-byte copy
    // reports its plan error although no observer is bound, so the plan is checked before
    // observation.
    const std::vector<Case> cases = {
        {"input outside memory", {0x70000000, kTextureGuest, 0, 0, 0, 0}, true, false, ""},
        {"input not a colour target", {kLinear + 0x4000, kTextureGuest, 0, 0, 0, 0}, true, false, ""},
        {"output outside memory", {kColorGuest, 0x70000000, 0, 0, 0, 0}, false, false,
         "PICA display transfer output is outside physical memory"},
        {"texture copy without observation", Copy(kTextureGuest, 0x40), false, false,
         "GPU-backed raw PICA texture copy requires guest write observation"},
        {"texture copy plan refused", Copy(kTextureGuest, 0x8), false, false,
         "PICA texture copy has zero size or a zero strided width"},
        {"GPU-backed display transfer", {kColorGuest, kTextureGuest, 0, 0, 0, 0}, true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = Transfer(*queue, c.transfer);
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.deferred, c.deferred);
        EXPECT_FALSE(outcome.awaiting);
        // Messages are compared for refused commands only; a command left to the CPU is not an
        // error.
        if (!c.ok) {
            EXPECT_EQ(outcome.error, c.message);
        }
    }
    ASSERT_TRUE(queue->SubmitInterruptAfterGpuWork(TavroPicaInterruptId::P3D, nullptr));
    const auto transfers = queue->TakePendingDisplayTransfers();
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0].completion_id, 1u) << "failed submissions consume no completion id";
    EXPECT_EQ(transfers[0].after_draw_submission_id, 1u);
    EXPECT_EQ(transfers[0].input_physical_address, kPhysical + 0x8000);
    EXPECT_EQ(transfers[0].output_physical_address, kPhysical + 0x1000);
    EXPECT_TRUE(transfers[0].signal_interrupt);
    const auto completions = queue->TakePendingCompletions();
    ASSERT_EQ(completions.size(), 1u);
    // Transfers and interrupts draw from one sequence of completion ids: the transfer took 1, so
    // the interrupt gets 2.
    EXPECT_EQ(completions[0].completion_id, 2u);
    EXPECT_EQ(completions[0].after_draw_submission_id, 1u);
    // The transfer and the completion have been taken, but the draw is still pending and keeps the
    // queue busy.
    EXPECT_FALSE(queue->IsQuiescent());
    // The vector starts with three stale entries, and a size of 1 afterwards shows that they are
    // replaced, not appended to.
    std::vector<TavroPicaDrawSubmission> reused(3);
    queue->TakePendingDraws(reused);
    EXPECT_EQ(reused.size(), 1u);
    EXPECT_TRUE(queue->IsQuiescent());
}

TEST_F(QueueTransferTest, RestoringAnAddressNeverInvalidatedChangesNothing) {
    auto queue = MakeQueue();
    Draw(*queue);
    // Address 0, a target that is already known, and an address that never was one. None of them
    // has been invalidated, so the known target must stay known and the last address must not
    // become one.
    const std::uint32_t addresses[] = {0, kPhysical + 0x8000, kPhysical + 0x100};
    queue->RestoreGpuColorRenderTargetOwnership(addresses);
    EXPECT_TRUE(Transfer(*queue, {kColorGuest, kTextureGuest, 0, 0, 0, 0}).deferred);
    EXPECT_FALSE(Transfer(*queue, {kLinear + 0x100, kTextureGuest, 0, 0, 0, 0}).deferred);
}

// The CPU path raises these for the same command (RunGspMemoryFill): PSC0 after buffer 0 when only
// it is given, PSC1 after buffer 1 when only it is given, one PSC0 after buffer 1 when both are given,
// and nothing for a given but disabled buffer.
TEST_F(QueueTransferTest, FillCompletionsFollowTheCpuPathsInterrupts) {
    using Interrupt = std::optional<TavroPicaInterruptId>;
    const TavroPicaMemoryFillBuffer enabled0{kLinear + 0x100, kLinear + 0x200, 0x11, 1};
    const TavroPicaMemoryFillBuffer enabled1{kLinear + 0x300, kLinear + 0x400, 0x22, 0x201};
    // Clearing only the control word keeps the addresses, so the buffer still counts as given when
    // the interrupt is chosen, but it produces no fill.
    auto disabled = [](TavroPicaMemoryFillBuffer buffer) {
        buffer.control = 0;
        return buffer;
    };
    struct Case {
        const char* name;
        // `interrupts` has one element per expected fill, so its length also states how many fills
        // the command must produce.
        TavroPicaMemoryFillCommand command;
        std::vector<Interrupt> interrupts;
    };
    const std::vector<Case> cases = {
        {"buffer 0 only", {{enabled0, {}}}, {TavroPicaInterruptId::PSC0}},
        {"buffer 1 only", {{TavroPicaMemoryFillBuffer{}, enabled1}}, {TavroPicaInterruptId::PSC1}},
        {"both", {{enabled0, enabled1}}, {std::nullopt, TavroPicaInterruptId::PSC0}},
        {"buffer 1 given but disabled", {{enabled0, disabled(enabled1)}}, {std::nullopt}},
        {"buffer 0 given but disabled", {{disabled(enabled0), enabled1}}, {TavroPicaInterruptId::PSC0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh queue for each case restarts the completion ids at 1.
        auto queue = MakeQueue();
        bool deferred = false;
        ASSERT_TRUE(queue->SubmitMemoryFill(c.command, &deferred, nullptr));
        EXPECT_TRUE(deferred);
        const auto fills = queue->TakePendingMemoryFills();
        // Must stop the test on a mismatch, because the loop indexes `c.interrupts` by fill.
        ASSERT_EQ(fills.size(), c.interrupts.size());
        std::uint64_t next_id = 1;
        for (std::size_t i = 0; i < fills.size(); ++i) {
            EXPECT_EQ(fills[i].interrupt, c.interrupts[i]);
            // Only a fill that raises an interrupt takes a completion id. With both buffers
            // enabled, the first fill has id 0 and the second has id 1.
            EXPECT_EQ(fills[i].completion_id, c.interrupts[i] ? next_id++ : 0u);
            // No draw has been made, so 1 is the id the next draw will get: the fills belong ahead
            // of it.
            EXPECT_EQ(fills[i].before_draw_submission_id, 1u);
        }
    }
}

TEST_F(QueueTransferTest, FillValidation) {
    auto queue = MakeQueue();
    bool deferred = true;
    std::string error;
    TavroPicaMemoryFillCommand invalid;
    // Start and end are equal, so the range is empty. With deferral on, that is an error rather
    // than a case for the CPU.
    invalid.buffers[1] = {kLinear + 0x200, kLinear + 0x200, 0, 1};
    EXPECT_FALSE(queue->SubmitMemoryFill(invalid, &deferred, &error));
    EXPECT_EQ(error, "PICA memory fill range is invalid");
    EXPECT_FALSE(deferred);
    TavroPicaMemoryFillCommand outside;
    outside.buffers[0] = {kLinear + 0x100, kLinear + 0x200, 0, 1};
    // The second buffer ends 4 bytes past the mapping. The command is declined as a whole: buffer
    // 0 alone would be valid, yet the queue stays quiescent, so the CPU can run both without
    // repeating a fill.
    outside.buffers[1] = {kLinear + kSize - 4, kLinear + kSize + 4, 0, 1};
    EXPECT_TRUE(queue->SubmitMemoryFill(outside, &deferred, &error));
    EXPECT_FALSE(deferred);
    EXPECT_TRUE(queue->IsQuiescent());
}

// A submission holds an exclusive u32 end, so a range ending at physical 2^32 stays on the CPU path.
TEST_F(QueueTransferTest, AFillEndingAtTheTopOfPhysicalMemoryIsLeftToTheCpu) {
    // The guest block maps to physical 0xFFFFF000. A fill ending at guest offset 0x1000 would
    // therefore end at 2^32, which wraps to 0 in 32 bits, while offset 0xFFF gives 0xFFFFFFFF and
    // still fits.
    constexpr std::uint32_t kTopGuest = 0x00001000;
    guest.ranges[kTopGuest] = std::vector<std::uint8_t>(0x1000, 0);
    TavroNativePicaSubmissionQueue queue(guest.View({{kPhysical, kLinear, kSize}, {0xFFFFF000, kTopGuest, 0x1000}}),
                                         true);
    struct Case {
        std::uint32_t end;
        bool deferred;
    };
    // The declined fill runs first, so the id of the accepted one shows whether the first consumed
    // any.
    for (const Case c : {Case{kTopGuest + 0x1000, false}, Case{kTopGuest + 0xFFF, true}}) {
        SCOPED_TRACE(c.end);
        TavroPicaMemoryFillCommand fill;
        fill.buffers[0] = {kTopGuest + 0xF00, c.end, 0x77, 1};
        // Seeded with the opposite of the expected value, so a flag the queue failed to write is
        // noticed.
        bool deferred = !c.deferred;
        ASSERT_TRUE(queue.SubmitMemoryFill(fill, &deferred, nullptr));
        EXPECT_EQ(deferred, c.deferred);
        const auto fills = queue.TakePendingMemoryFills();
        ASSERT_EQ(fills.size(), c.deferred ? 1u : 0u);
        if (c.deferred) {
            EXPECT_EQ(fills[0].start_physical_address, 0xFFFFFF00u);
            EXPECT_EQ(fills[0].end_physical_address, 0xFFFFFFFFu);
            EXPECT_EQ(fills[0].completion_id, 1u) << "the refused fill took no completion id";
        }
    }
}

class QueueLedgerTest : public QueueTransferTest {
protected:
    // Binds an observer that accepts every span, then draws, because a deferred raw copy needs
    // both a watched destination and a known colour target. The draw has id 1 and stays pending,
    // so the first `DrawTexture` afterwards is draw 2.
    std::unique_ptr<TavroNativePicaSubmissionQueue> MakeObservedQueue() {
        auto queue = MakeQueue();
        queue->BindGuestWriteObservation(ObserveAll);
        Draw(*queue);
        return queue;
    }
    // Takes all pending draws and returns the last, which drops any earlier draw a test left in
    // the queue. Zero vertices make the texture `resources[0]`.
    static TavroPicaDrawSubmission DrawTexture(TavroNativePicaSubmissionQueue& queue) {
        Draw(queue, {.vertex_count = 0, .texture = true});
        auto draws = queue.TakePendingDraws();
        return draws.empty() ? TavroPicaDrawSubmission{} : draws.back();
    }
    // References are read newest producer first in the tests below, unlike the references of a
    // texture, which are sorted by address.
    static std::vector<Reference> Live(const TavroNativePicaSubmissionQueue& queue) {
        std::vector<Reference> out;
        queue.CollectLiveCopyReferences(out);
        return out;
    }
};

TEST_F(QueueLedgerTest, GpuCopyOverATexturesMiddleIsComposedAroundIt) {
    auto queue = MakeObservedQueue();
    const auto before = DrawTexture(*queue);
    const auto copy = Transfer(*queue, Copy(kTextureGuest + 0x40, 0x40));
    ASSERT_TRUE(copy.ok) << copy.error;
    EXPECT_TRUE(copy.deferred);

    // Profiling is switched on only now, so the counters cover the composed draw and not the
    // first, ordinary snapshot.
    queue->SetRuntimeProfilingEnabled(true);
    const auto composed = DrawTexture(*queue);
    const auto& texture = composed.resources.at(0);
    ASSERT_EQ(texture.copy_references.size(), 1u);
    EXPECT_EQ(texture.copy_references[0].physical_address, kPhysical + 0x1040);
    EXPECT_EQ(texture.copy_references[0].byte_count, 0x40u);
    EXPECT_EQ(texture.copy_references[0].completion_id, 1u);
    // Draw 1 came from `MakeObservedQueue` and draw 2 from the first `DrawTexture`, so the copy
    // has to be ordered after draw 2.
    EXPECT_EQ(texture.copy_references[0].after_draw_submission_id, 2u);
    const auto bytes = texture.Bytes();
    ASSERT_EQ(bytes.size(), 256u);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Offsets 0x40 to 0x7F belong to the GPU copy and are zero in the payload; the reference
        // says what goes there. The rest is read from the guest.
        EXPECT_EQ(bytes[i], i >= 0x40 && i < 0x80 ? 0 : 0x5A) << i;
    }
    // The final contents are not known from guest memory while a reference is open, so the
    // snapshot carries no content hash.
    EXPECT_FALSE(texture.content_hash.has_value());
    const auto profile = queue->RuntimeProfile();
    EXPECT_EQ(profile.texture_copy_references, 1u);
    EXPECT_EQ(profile.texture_copy_reference_bytes, 0x40u);
    EXPECT_EQ(profile.texture_snapshot_cache_hits + profile.texture_snapshot_cache_misses, 0u) << "cache untouched";
    // The composed snapshot has a payload of its own, so the one already given to the earlier draw
    // is left as it was.
    EXPECT_NE(before.resources.at(0).shared_bytes, texture.shared_bytes);
}

TEST_F(QueueLedgerTest, ATextureWhollyCoveredByCopiesReadsNoGuestBytes) {
    auto queue = MakeObservedQueue();
    ASSERT_TRUE(Transfer(*queue, Copy(kTextureGuest, 0x80)).ok);
    ASSERT_TRUE(Transfer(*queue, Copy(kTextureGuest + 0x80, 0x80)).ok);
    // Clears the read log after setup, so that it records just the reads of the next draw.
    guest.reads.clear();
    queue->SetRuntimeProfilingEnabled(true);
    const auto texture = DrawTexture(*queue).resources.at(0);
    EXPECT_TRUE(guest.reads.empty());
    ASSERT_EQ(texture.copy_references.size(), 2u);
    EXPECT_EQ(texture.copy_references[0].physical_address, kPhysical + 0x1000) << "sorted by address";
    EXPECT_EQ(texture.copy_references[0].completion_id, 1u);
    EXPECT_EQ(texture.copy_references[1].physical_address, kPhysical + 0x1080);
    ASSERT_EQ(texture.Bytes().size(), 256u);
    EXPECT_EQ(std::count(texture.Bytes().begin(), texture.Bytes().end(), 0), 256);
    EXPECT_EQ(queue->RuntimeProfile().texture_copy_reference_bytes, 256u);
}

TEST_F(QueueLedgerTest, NewerCopiesTakeOverlappedBytes) {
    auto queue = MakeObservedQueue();
    ASSERT_TRUE(Transfer(*queue, Copy(kTextureGuest, 0x80)).ok);
    ASSERT_TRUE(Transfer(*queue, Copy(kTextureGuest + 0x40, 0x80)).ok);
    auto live = Live(*queue);
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].completion_id, 2u);
    EXPECT_EQ(live[1].completion_id, 1u);
    // The first copy covers 0x00 to 0x7F and the second 0x40 to 0xBF. The newer one keeps all of
    // its 0x80 bytes and the older is cut down to 0x00 to 0x3F.
    EXPECT_EQ(live[1].byte_count, 0x40u) << "the older copy lost the overlap";

    const auto texture = DrawTexture(*queue).resources.at(0);
    ASSERT_EQ(texture.copy_references.size(), 2u);
    std::uint32_t covered = 0;
    for (const auto& reference : texture.copy_references) covered += reference.byte_count;
    // 0x40 + 0x80 = 0xC0: the references do not overlap, so no byte is counted twice.
    EXPECT_EQ(covered, 0xC0u);

    // A copy covering both removes them.
    ASSERT_TRUE(Transfer(*queue, Copy(kTextureGuest, 0x100)).ok);
    live = Live(*queue);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].completion_id, 3u);
    EXPECT_EQ(live[0].byte_count, 0x100u);
}

TEST_F(QueueLedgerTest, GuestWritesTakeBytesBack) {
    auto queue = MakeObservedQueue();
    ASSERT_TRUE(Transfer(*queue, Copy(kTextureGuest, 0x100)).ok);
    queue->NotifyGuestWrite(kTextureGuest + 0x40, 0x10);
    auto live = Live(*queue);
    // A write into the middle splits the producer. Of 0x100 bytes, 0x40 remain before the write
    // and 0x100 - 0x50 = 0xB0 after it.
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].physical_address, kPhysical + 0x1000);
    EXPECT_EQ(live[0].byte_count, 0x40u);
    EXPECT_EQ(live[1].physical_address, kPhysical + 0x1050);
    EXPECT_EQ(live[1].byte_count, 0xB0u);

    queue->NotifyGuestWrite(kTextureGuest, 0x100);
    EXPECT_TRUE(Live(*queue).empty());
}

TEST_F(QueueLedgerTest, AWriteOutsideEveryRegionClearsProducersAndGenerations) {
    auto queue = MakeObservedQueue();
    queue->SetRuntimeProfilingEnabled(true);
    Draw(*queue);
    ASSERT_TRUE(Transfer(*queue, Copy(kTextureGuest, 0x40)).ok);
    // The write begins 8 bytes before the end of the mapping and runs 8 bytes past it. Since it
    // fits no region, the queue drops everything it tracks, including a producer far from the
    // written bytes.
    queue->NotifyGuestWrite(kLinear + kSize - 8, 16);
    EXPECT_TRUE(Live(*queue).empty());
    // Read just before the draw, so a snapshot still matched by its old version would raise the
    // count.
    const auto hits = queue->RuntimeProfile().geometry_snapshot_version_hits;
    Draw(*queue);
    EXPECT_EQ(queue->RuntimeProfile().geometry_snapshot_version_hits, hits) << "generations were reset";
}

TEST_F(QueueLedgerTest, ProducerRegistrationErrors) {
    auto queue = MakeQueue();
    Draw(*queue);
    queue->BindGuestWriteObservation([](std::uint32_t, std::uint64_t) { return false; });
    const auto refused = Transfer(*queue, Copy(kTextureGuest, 0x40));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error,
              "raw PICA texture copy destination cannot be observed: an escaped writable pointer overlaps it");
    EXPECT_FALSE(refused.deferred);
    // Binding again replaces the refusing observer.
    queue->BindGuestWriteObservation(ObserveAll);
    // Only 0x10 of the 0x40 destination bytes are mapped, so the copy fails for its range even
    // though the observer would accept it.
    const auto unmapped = Transfer(*queue, Copy(kLinear + kSize - 0x10, 0x40));
    EXPECT_EQ(unmapped.error, "PICA raw copy contains an unmapped range");
    ASSERT_TRUE(Transfer(*queue, Copy(kTextureGuest, 0x40)).ok);
    // The first success takes id 1, so neither refusal used one up.
    EXPECT_EQ(queue->TakePendingDisplayTransfers().at(0).completion_id, 1u);
}

TEST_F(QueueLedgerTest, TheLedgerStaysWithinItsProducerBound) {
    auto queue = MakeObservedQueue();
    const std::size_t limit = TavroNativePicaSubmissionQueue::kRawCopyProducerLimit;
    // One copy more than the limit, each to its own 16 bytes. No copy overlaps another, so a
    // producer can disappear only through the bound.
    for (std::size_t i = 0; i <= limit; ++i) {
        ASSERT_TRUE(Transfer(*queue, Copy(kLinear + 0x10 * static_cast<std::uint32_t>(i), 0x10)).ok);
    }
    const auto live = Live(*queue);
    ASSERT_EQ(live.size(), limit);
    EXPECT_EQ(live.back().completion_id, 2u) << "the oldest producer was dropped";
}

}  // namespace
