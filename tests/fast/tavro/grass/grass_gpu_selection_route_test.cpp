// The CPU side of the GPU selection: slots by policy, indirect batches and their command offsets,
// and the check of a scripted read-back against the CPU list of the same parity.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_gpu_selection_route.h"

namespace {

using namespace Fast::Tavro;

// Keeps the order of the slots, so comparing the result also checks the order in which they were
// built.
std::vector<std::uint32_t> Bins(const std::vector<GrassGpuSelectionSlot>& slots) {
    std::vector<std::uint32_t> bins;
    for (const GrassGpuSelectionSlot& s : slots) bins.push_back(s.bin);
    return bins;
}

TEST(GrassGpuSelectionRoute, SlotsCoverTheFarMiddleAndNearSegmentCounts) {
    const GrassIndexedTopology topology = BuildGrassIndexedTopology();
    struct Case {
        std::uint8_t near, far;
        bool tufts;
        std::vector<std::uint32_t> bins;
    };
    // A segment count n owns the bins 2(n - 1) and 2(n - 1) + 1, and bin 24 is the tuft. So 5 near
    // and 1 far give the counts 1, 3 and 5, with 3 in the middle, while equal near and far counts
    // give one pair without duplicates.
    const std::vector<Case> cases = {
        {1, 1, false, {0, 1}},
        {0, 0, false, {0, 1}},  // 0 counts as 1
        {5, 1, false, {0, 1, 4, 5, 8, 9}},
        {4, 2, true, {2, 3, 6, 7, 24}},
        {40, 20, false, {22, 23}},  // held at 12
    };
    for (const Case& c : cases) {
        GrassLodPolicy policy;
        policy.nearSegments = c.near;
        policy.farSegments = c.far;
        policy.farTufts = c.tufts;
        const std::vector<GrassGpuSelectionSlot> slots = BuildGrassGpuSelectionSlots(policy, topology);
        EXPECT_EQ(Bins(slots), c.bins) << int{c.near} << "/" << int{c.far};
        for (const GrassGpuSelectionSlot& s : slots) {
            // Undoes the bin numbering: bin 9 is plain[4][1], which belongs to 5 segments.
            const GrassIndexRange r = s.bin == 24 ? topology.tuft : topology.plain[s.bin / 2][s.bin % 2];
            EXPECT_EQ(s.firstIndex, r.first);
            EXPECT_EQ(s.indexCount, r.count);
        }
    }
}

TEST(GrassGpuSelectionRoute, IndirectBatchesPointAtTheirPlacementsCommands) {
    GrassStatePushConstants prototype;
    // A marker value that shows whether the prototype's push constants reach every batch.
    prototype.positionToClip[0] = 2.0f;
    const std::vector<GrassGpuSelectionSlot> slots = {{0, 3, 0}, {5, 6, 9}, {24, 12, 30}};
    std::vector<GrassDrawBatch> batches;
    AppendGrassIndirectBatches(2, prototype, 1, slots, batches);
    ASSERT_EQ(batches.size(), 3u);
    // The offset is in bytes: 4 leading words, 80 words for placements 0 and 1, and 5 words for
    // the one command before this slot, so 89 * 4 = 356.
    EXPECT_EQ(batches[1].indirectOffset, (4u + 80u + 5u) * 4u);
    // Bin 5 stands for 5 / 2 + 1 = 3 segments. The tuft bin below has no segment count and reports
    // 0.
    EXPECT_EQ(batches[1].segments, 3u);
    EXPECT_EQ(batches[1].type, 2u);
    EXPECT_EQ(batches[2].segments, 0u);
    EXPECT_EQ(batches[2].type, 1u);
    for (const GrassDrawBatch& b : batches) {
        EXPECT_EQ(b.indirect, 1u);
        // The CPU does not know how many blades were selected, so the count stays 0 and the draw
        // takes it from the indirect command.
        EXPECT_EQ(b.count, 0u);
        EXPECT_EQ(b.grouped, 0u);
        EXPECT_EQ(b.placement, 2u);
        EXPECT_EQ(b.pushConstants.positionToClip[0], 2.0f);
        EXPECT_EQ(b.pushConstants.flags, (std::array<std::uint32_t, 4>{1u, b.segments, b.type, 2u}));
    }
}

TEST(GrassGpuSelectionRoute, VerificationComparesOnlyListsOfTheSameParity) {
    // One verifier serves all the steps, so the frame and mismatch totals in the log add up from
    // one call to the next.
    GrassGpuSelectionVerifier verifier;
    std::string log;
    GrassGpuSelectionReadback invalid;
    const std::vector<std::uint32_t> cpu{4, 5, 6, 7};
    // Nothing stored yet and an invalid read-back: nothing printed, the list kept for later.
    EXPECT_FALSE(verifier.Verify(0, 1, invalid, cpu, log).compared);
    EXPECT_EQ(log, "");

    GrassGpuSelectionReadback readBack;
    readBack.valid = true;
    // The same roots with two swapped. No root is missing on either side, yet the order matters:
    // this counts as one difference, at position 1.
    readBack.visible = {4, 6, 5, 7};
    GrassGpuVerification v = verifier.Verify(0, 3, readBack, cpu, log);
    EXPECT_TRUE(v.compared);
    EXPECT_EQ(v.differing, 1u);
    EXPECT_EQ(v.first, 1u);
    EXPECT_EQ(log,
              "[grass-gpu-selection] frame=3 cpu=4 gpu=4 differing=1 first=1 frames=1 mismatch_frames=1 "
              "mismatch_roots=1\n");

    log.clear();
    // Roots 6 and 7 are only in the CPU list and 9 only in the read-back, so 2 + 1 = 3 differ.
    // With the one from before, the total becomes 4.
    readBack.visible = {4, 5, 9};
    v = verifier.Verify(0, 5, readBack, cpu, log);
    EXPECT_EQ(v.differing, 3u);
    EXPECT_EQ(v.first, 0u);
    EXPECT_EQ(log,
              "[grass-gpu-selection-roots] frame=5 only_cpu=2 only_gpu=1 cpu_first=6 gpu_first=9\n"
              "[grass-gpu-selection] frame=5 cpu=4 gpu=3 differing=3 first=0 frames=2 mismatch_frames=2 "
              "mismatch_roots=4\n");

    // The other parity has nothing stored; equal lists print only every 60th frame.
    log.clear();
    readBack.visible = cpu;
    EXPECT_FALSE(verifier.Verify(1, 61, readBack, cpu, log).compared);
    v = verifier.Verify(1, 62, readBack, cpu, log);
    EXPECT_EQ(v.differing, 0u);
    EXPECT_EQ(log, "");
    // Frame 120 is a multiple of 60 and prints although the lists agree. The total of 4 covers
    // frames 3, 5, 62 and 120, since frame 61 had nothing to compare with.
    v = verifier.Verify(1, 120, readBack, cpu, log);
    EXPECT_EQ(log,
              "[grass-gpu-selection] frame=120 cpu=4 gpu=4 differing=0 first=0 frames=4 mismatch_frames=2 "
              "mismatch_roots=4\n");
    // Only the exact text turns the check on here. A leading zero or a null pointer leaves it off.
    EXPECT_TRUE(ParseGrassGpuSelectionVerifySwitch("1"));
    EXPECT_FALSE(ParseGrassGpuSelectionVerifySwitch("01"));
    EXPECT_FALSE(ParseGrassGpuSelectionVerifySwitch(nullptr));
}

// Two placements of 10 and 6 anchors with one cluster each; the table moves their root offsets
// and clusters so that the count pass would write one anchor's slot word from both sources.
TEST(GrassGpuSelectionRoute, EverySourceOwnsItsAnchors) {
    GrassWorldPlacement first, second;
    first.anchors.resize(10);
    second.anchors.resize(6);
    first.clusters.push_back({0, 10});
    second.clusters.push_back({0, 6});
    struct Case {
        std::uint32_t firstOffset, secondOffset;
        std::uint32_t secondClusterCount;
        std::uint64_t anchorCount;
        const char* error;  // empty when accepted
    };
    // A source covers its offset plus its number of anchors. Offsets 0 and 9 give 0-9 and 9-14,
    // which meet at 9, and offset 11 ends at 17, past 16. In the last row the ranges fit, but the
    // cluster claims 7 of 6 anchors.
    const std::vector<Case> cases = {
        {0, 10, 6, 16, ""},
        {6, 0, 6, 16, ""},  // order of the ranges need not follow the sources
        {0, 0, 6, 16, "grass selection sources share anchors from 0"},
        {0, 11, 6, 16, "grass selection source 1 passes the 16 static anchors"},
        {0, 9, 6, 20, "grass selection sources share anchors from 9"},
        {5, 0, 6, 16, "grass selection sources share anchors from 5"},
        {0, 10, 7, 17, "grass selection source 1 has a cluster past its 6 anchors"},
    };
    for (const Case& c : cases) {
        // The placements are shared by all cases, so the count is set anew in every round.
        second.clusters[0].anchorCount = c.secondClusterCount;
        std::vector<GrassSelectionPlacement> placements(2);
        placements[0].placement = &first;
        placements[0].rootOffset = c.firstOffset;
        placements[0].cameraPosition = {1, 2, 3};
        placements[1].placement = &second;
        placements[1].rootOffset = c.secondOffset;
        placements[1].positionToClip[5] = 7.0f;
        // Starts with too many sources and an old error text, so the call has to replace both: two
        // sources and no error on success, an empty list on refusal.
        std::vector<GrassGpuSelectionSource> sources(3);
        std::string error = "stale";
        const bool built = BuildGrassGpuSelectionSources(placements, c.anchorCount, sources, error);
        const std::string what = std::to_string(c.firstOffset) + "/" + std::to_string(c.secondOffset);
        EXPECT_EQ(error, c.error) << what;
        EXPECT_EQ(built, std::string(c.error).empty()) << what;
        if (!built) {
            EXPECT_TRUE(sources.empty()) << what;
            continue;
        }
        ASSERT_EQ(sources.size(), 2u) << what;
        EXPECT_EQ(sources[0].anchorBase, c.firstOffset);
        EXPECT_EQ(sources[1].anchorBase, c.secondOffset);
        // The sources point at the placement's own clusters without copying them, so the
        // placements must outlive the sources.
        EXPECT_EQ(sources[0].clusters, reinterpret_cast<const std::uint32_t*>(first.clusters.data()));
        EXPECT_EQ(sources[1].clusterCount, 1u);
        EXPECT_EQ(sources[0].eye, (std::array<float, 3>{1, 2, 3}));
        EXPECT_EQ(sources[1].viewProjection[5], 7.0f);
    }
}

}  // namespace
