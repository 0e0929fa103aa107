// The queue after a state restore: invalidated colour targets, transfers waiting for their target,
// cache entries holding hashes only, and producer registration refusals no live transfer reaches.

#include <gtest/gtest.h>

#include "queue_test_fixture.h"

namespace {

using namespace tavro_queue_test;

// Tests what the queue does once RestoreInPlace has turned its known colour targets into
// invalidated ones and stripped the bytes from its caches. A single queue lives through a test,
// since ids, waiting transfers and cache entries have to survive from one step to the next.
class QueueRestoreTest : public ::testing::Test {
protected:
    // Runs after the queue exists, because the member initialiser below builds it first; the
    // ranges filled here must therefore reach it through a view that reads guest live.
    QueueRestoreTest() {
        guest.ranges[kLinear] = std::vector<std::uint8_t>(kSize, 0x5A);
        guest.generations[kLinear] = 3;
        queue->SetRuntimeProfilingEnabled(true);
    }
    // Takes draws but leaves display transfers and completions pending, so that a test can look at
    // what a draw released.
    TavroPicaDrawSubmission Draw(const DrawSpec& spec = {}) {
        std::string error;
        EXPECT_TRUE(queue->SubmitDrawPacket(*MakeDraw(spec), &error)) << error;
        auto draws = queue->TakePendingDraws();
        return draws.empty() ? TavroPicaDrawSubmission{} : std::move(draws.back());
    }
    // Both flags start as true, so a false read afterwards proves that the queue wrote it, on
    // refusals too.
    struct Outcome {
        bool ok = false;
        bool deferred = true;
        bool awaiting = true;
        std::string error;
    };
    Outcome Transfer(const TavroPicaDisplayTransfer& transfer) {
        Outcome outcome;
        outcome.ok = queue->SubmitDisplayTransfer(transfer, &outcome.deferred, &outcome.error, &outcome.awaiting);
        return outcome;
    }
    // This form waits while its source is invalidated; the texture copies below, with 0x40 in the
    // last field and zero sizes and flags, are queued at once.
    static TavroPicaDisplayTransfer Display(std::uint32_t input = kColorGuest, std::uint32_t output = kTextureGuest) {
        return {input, output, 0x00F00140, 0x00F00140, 0x1000, 0};
    }

    // Declared before queue, whose initialiser calls guest.View, and so destroyed after it.
    FakeGuest guest;
    std::unique_ptr<TavroNativePicaSubmissionQueue> queue =
        std::make_unique<TavroNativePicaSubmissionQueue>(guest.View({{kPhysical, kLinear, kSize}}), true);
};

TEST_F(QueueRestoreTest, ARestoredTransferWaitsForTheFirstDrawIntoItsTarget) {
    Draw();
    QueueAccess::RestoreInPlace(*queue);

    const auto waiting = Transfer(Display());
    ASSERT_TRUE(waiting.ok) << waiting.error;
    EXPECT_TRUE(waiting.awaiting);
    // The transfer is accepted, yet it is neither GPU-backed work nor listed as pending until a
    // draw into its source gives it something to follow.
    EXPECT_FALSE(waiting.deferred);
    EXPECT_TRUE(queue->PendingDisplayTransfers().empty());
    // Submitted while the transfer waits, to show that the transfer already holds id 1 and this
    // interrupt gets 2.
    ASSERT_TRUE(queue->SubmitInterruptAfterGpuWork(TavroPicaInterruptId::P3D, nullptr));

    Draw({.color_physical = kPhysical + 0xC000});  // another target: still waiting
    EXPECT_TRUE(queue->PendingDisplayTransfers().empty());
    const auto into_target = Draw();
    const auto released = queue->TakePendingDisplayTransfers();
    ASSERT_EQ(released.size(), 1u);
    // Draw 1 came before the restore and draw 2 went to another target, so the transfer is ordered
    // after draw 3.
    EXPECT_EQ(released[0].after_draw_submission_id, into_target.submission_id);
    EXPECT_EQ(released[0].completion_id, 1u) << "taken when the transfer arrived";
    EXPECT_EQ(queue->TakePendingCompletions().at(0).completion_id, 2u);
    EXPECT_FALSE(released[0].signal_interrupt) << "its interrupt was raised at submission";
    EXPECT_EQ(released[0].input_physical_address, kColorPhysical);
    EXPECT_EQ(released[0].output_physical_address, kPhysical + 0x1000);
    EXPECT_EQ(released[0].input_size, 0x00F00140u);
    EXPECT_EQ(released[0].flags, 0x1000u);

    // The target is known again: the next transfer is GPU-backed work.
    const auto again = Transfer(Display());
    EXPECT_TRUE(again.deferred);
    EXPECT_FALSE(again.awaiting);
}

TEST_F(QueueRestoreTest, RestoredOwnershipDropsTheWaitingTransfersOfItsTargets) {
    Draw();
    Draw({.color_physical = kPhysical + 0xC000});
    QueueAccess::RestoreInPlace(*queue);
    ASSERT_TRUE(Transfer(Display()).awaiting);
    ASSERT_TRUE(Transfer(Display(kLinear + 0xC000)).awaiting);

    // Besides the real target the list has a zero address and one that no draw here used; 0xC000
    // is left out on purpose and stays invalidated.
    const std::uint32_t restored[] = {0, kColorPhysical, kPhysical + 0x100};
    queue->RestoreGpuColorRenderTargetOwnership(restored);
    EXPECT_TRUE(Transfer(Display()).deferred) << "known again";
    Draw();
    Draw({.color_physical = kPhysical + 0xC000});
    // Three transfers went in and two come out: the draw into the first target doesn't bring back
    // its dropped one, while the draw into the second still releases the one that waited.
    const auto transfers = queue->TakePendingDisplayTransfers();
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transfers[0].input_physical_address, kColorPhysical);
    EXPECT_TRUE(transfers[0].signal_interrupt) << "the GPU-backed one, not the dropped waiting one";
    EXPECT_EQ(transfers[1].input_physical_address, kPhysical + 0xC000);
    EXPECT_FALSE(transfers[1].signal_interrupt);
}

TEST_F(QueueRestoreTest, InvalidatedTargetBranchesAndTheirMessages) {
    QueueAccess::Invalidate(*queue, {kColorPhysical});
    struct Case {
        const char* name;
        TavroPicaDisplayTransfer transfer;
        const char* message;
    };
    // Before any draw.
    const std::vector<Case> early = {
        {"restored transfer", Display(), "restored PICA display transfer has no preceding draw submission"},
        {"copy from an invalidated target", {kColorGuest, kTextureGuest, 0, 0, 0, 0x40},
         "PICA display transfer has no preceding draw submission"},
    };
    // With no draw submitted there is no id to order a transfer after. The message depends on
    // which path refuses it.
    for (const auto& c : early) {
        SCOPED_TRACE(c.name);
        const auto outcome = Transfer(c.transfer);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, c.message);
        EXPECT_FALSE(outcome.deferred || outcome.awaiting);
    }

    // Supplies a preceding draw while leaving kColorPhysical invalidated, so the next refusals
    // come from other checks.
    Draw({.color_physical = kPhysical + 0xC000});
    const auto outside = Transfer(Display(kColorGuest, 0x70000000));
    EXPECT_FALSE(outside.ok);
    EXPECT_EQ(outside.error, "restored PICA display transfer output is outside physical memory");
    const auto copy_unobserved = Transfer({kColorGuest, kTextureGuest, 0, 0, 0, 0x40});
    EXPECT_EQ(copy_unobserved.error, "GPU-backed raw PICA texture copy requires guest write observation");

    // A texture copy from an invalidated target is GPU-backed at once and owns its destination.
    queue->BindGuestWriteObservation([](std::uint32_t, std::uint64_t) { return true; });
    const auto copy = Transfer({kColorGuest, kTextureGuest, 0, 0, 0, 0x40});
    ASSERT_TRUE(copy.ok) << copy.error;
    EXPECT_TRUE(copy.deferred);
    EXPECT_FALSE(copy.awaiting);
    const auto transfers = queue->TakePendingDisplayTransfers();
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0].completion_id, 1u) << "failed submissions took no completion id";
    EXPECT_TRUE(transfers[0].signal_interrupt);
    std::vector<Fast::Renderer3ds::PicaTextureCopyReference> live;
    queue->CollectLiveCopyReferences(live);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].physical_address, kPhysical + 0x1000);
    EXPECT_EQ(live[0].byte_count, 0x40u);

    // The copy leaves the target invalidated: a display transfer from it still waits.
    EXPECT_TRUE(Transfer(Display()).awaiting);
}

TEST_F(QueueRestoreTest, HashOnlyGeometryEntriesHitByHash) {
    const auto before = Draw();
    const std::uint64_t version = *before.resources.at(0).content_version;
    QueueAccess::RestoreInPlace(*queue);

    const auto restored = Draw();
    EXPECT_EQ(restored.resources.at(0).content_version, version);
    EXPECT_NE(restored.resources[0].shared_bytes, before.resources[0].shared_bytes) << "bytes re-read";
    auto profile = queue->RuntimeProfile();
    // The hash matched, so this is a hit, and its 24 compared bytes are the ones read again; the
    // zeroed generation rules out a version hit.
    EXPECT_EQ(profile.geometry_snapshot_cache_hits, 1u);
    EXPECT_EQ(profile.geometry_snapshot_version_hits, 0u);
    EXPECT_EQ(profile.geometry_snapshot_compared_bytes, 24u);
    // The entry holds bytes again, so the unchanged generation is trusted from now on.
    EXPECT_EQ(Draw().resources.at(0).shared_bytes, restored.resources[0].shared_bytes);
    EXPECT_EQ(queue->RuntimeProfile().geometry_snapshot_version_hits, 1u);

    QueueAccess::RestoreInPlace(*queue);
    // No new generation is needed for this change, as the restore just took away the bytes and
    // generation that would vouch for the old content.
    guest.At(kLinear) = 0x00;
    const auto changed = Draw();
    EXPECT_GT(*changed.resources.at(0).content_version, version);
    EXPECT_EQ(queue->RuntimeProfile().geometry_snapshot_cache_misses, 2u);
}

TEST_F(QueueRestoreTest, HashOnlyTextureEntriesHitByHashAndAreRebuilt) {
    const auto before = Draw({.vertex_count = 0, .texture = true});
    const auto& original = before.resources.at(0);
    QueueAccess::RestoreInPlace(*queue);

    // The entry's key and hash survive, so equal guest bytes count as a hit, but the payload and
    // identity have to be produced again.
    const auto restored = Draw({.vertex_count = 0, .texture = true});
    const auto& texture = restored.resources.at(0);
    EXPECT_EQ(texture.content_hash, original.content_hash);
    EXPECT_EQ(texture.content_identity, original.content_identity) << "identity rebuilt from the bytes";
    ASSERT_EQ(texture.Bytes().size(), 256u);
    EXPECT_EQ(texture.Bytes()[0], 0x5A);
    auto profile = queue->RuntimeProfile();
    EXPECT_EQ(profile.texture_snapshot_cache_hits, 1u);
    EXPECT_EQ(profile.texture_snapshot_cache_misses, 1u);
    EXPECT_EQ(profile.texture_snapshot_compared_bytes, 256u);
    // With bytes back in the entry, the unchanged generation 3 is enough to hand out the same
    // storage.
    EXPECT_EQ(Draw({.vertex_count = 0, .texture = true}).resources.at(0).shared_bytes, texture.shared_bytes);

    QueueAccess::RestoreInPlace(*queue);
    // Byte 7 lies inside the 256-byte texture, and the changed hash turns the draw into a second
    // miss.
    guest.At(kTextureGuest + 7) = 0x01;
    const auto changed = Draw({.vertex_count = 0, .texture = true});
    EXPECT_NE(changed.resources.at(0).content_hash, original.content_hash);
    EXPECT_EQ(queue->RuntimeProfile().texture_snapshot_cache_misses, 2u);
}

// Transfers never register with completion id 0 or without observation, and their plans have no empty
// span; a producer restored from a document may.
TEST_F(QueueRestoreTest, ProducerRegistrationRefusals) {
    using Span = TavroNativePicaSubmissionQueue::RawCopySpan;
    const std::vector<Span> spans = {{kPhysical + 0x1000, 0x40}};
    const std::vector<Span> empty_spans = {{kPhysical + 0x1000, 0}};
    std::string error;
    // Id and spans are valid here, so the lack of observation is the sole reason to refuse; the
    // refusals that follow likewise break one rule at a time.
    EXPECT_FALSE(QueueAccess::RegisterRawCopyProducer(*queue, 1, 0, spans, &error));
    EXPECT_EQ(error, "raw PICA texture copy requires guest write observation");
    queue->BindGuestWriteObservation([](std::uint32_t, std::uint64_t) { return true; });
    EXPECT_FALSE(QueueAccess::RegisterRawCopyProducer(*queue, 0, 0, spans, &error));
    EXPECT_EQ(error, "raw PICA texture copy has no completion identity");
    // No spans at all and one span of zero length are refused alike, since neither owns a byte.
    for (const auto& refused : {std::vector<Span>{}, empty_spans}) {
        error.clear();
        EXPECT_FALSE(QueueAccess::RegisterRawCopyProducer(*queue, 1, 0, refused, &error));
        EXPECT_EQ(error, "raw PICA texture copy owns no destination bytes");
    }
    std::vector<Fast::Renderer3ds::PicaTextureCopyReference> live;
    // Refused registrations leave nothing behind in the ledger.
    queue->CollectLiveCopyReferences(live);
    EXPECT_TRUE(live.empty());

    ASSERT_TRUE(QueueAccess::RegisterRawCopyProducer(*queue, 1, 0, spans, nullptr));
    const std::vector<Span> other = {{kPhysical + 0x2000, 0x40}};
    // The id alone decides: the second set of spans is ignored, so the live span stays at 0x1000
    // and not 0x2000.
    EXPECT_TRUE(QueueAccess::RegisterRawCopyProducer(*queue, 1, 0, other, nullptr)) << "known id: no change";
    queue->CollectLiveCopyReferences(live);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].physical_address, kPhysical + 0x1000);
}

}  // namespace
