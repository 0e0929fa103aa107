/*
 * Drives draw packets through the submission queue and checks what the snapshots hold, how
 * submissions are numbered and when cached bytes are reused. The fixture keeps fake guest memory
 * that the tests change between draws; the queue reads it through a view at submission and hands
 * the draw back when it is taken. Reuse depends on two inputs the tests control separately, the
 * bytes and the write generation of their range. Profile counters tell a trusted generation, a
 * byte comparison and a fresh copy apart.
 */
#include <gtest/gtest.h>

#include "queue_test_fixture.h"

namespace {

using namespace tavro_queue_test;

class QueueDrawTest : public ::testing::Test {
protected:
    // The first 256 bytes at kLinear hold their own offset, so a snapshot's first byte tells where
    // it began. The two aliases are separate vectors here, and the pattern goes to kLinear alone.
    QueueDrawTest() {
        guest.ranges[kLinear] = std::vector<std::uint8_t>(kSize, 0);
        guest.ranges[kAlias] = std::vector<std::uint8_t>(kSize, 0);
        guest.generations[kLinear] = 7;
        guest.generations[kAlias] = 7;
        for (std::uint32_t i = 0; i < 0x100; ++i) guest.At(kLinear + i) = static_cast<std::uint8_t>(i);
    }
    // With two_aliases the same physical range is listed twice. Profiling is on because the tests
    // read the counters to see which cache path a draw took.
    std::unique_ptr<TavroNativePicaSubmissionQueue> MakeQueue(bool two_aliases = false) {
        std::vector<TavroPicaPhysicalMemoryRegion> regions{{kPhysical, kLinear, kSize}};
        if (two_aliases) regions.push_back({kPhysical, kAlias, kSize});
        auto queue = std::make_unique<TavroNativePicaSubmissionQueue>(guest.View(regions), true);
        queue->SetRuntimeProfilingEnabled(true);
        return queue;
    }
    // Takes the draw straight back, so pending work doesn't build up while ids and caches carry on
    // from call to call. A failed submission yields a default value, which avoids front() on an
    // empty vector.
    TavroPicaDrawSubmission Draw(TavroNativePicaSubmissionQueue& queue, const DrawSpec& spec) {
        std::string error;
        EXPECT_TRUE(queue.SubmitDrawPacket(*MakeDraw(spec), &error)) << error;
        auto draws = queue.TakePendingDraws();
        EXPECT_EQ(draws.size(), 1u);
        return draws.empty() ? TavroPicaDrawSubmission{} : std::move(draws.front());
    }
    FakeGuest guest;
};

TEST_F(QueueDrawTest, NonIndexedDrawCapturesTheLoaderRangeAndNumbersSubmissions) {
    auto queue = MakeQueue();
    const auto first = Draw(*queue, {.vertex_count = 3, .base_vertex = 2});
    EXPECT_EQ(first.submission_id, 1u);
    EXPECT_EQ(first.first_vertex_index, 2u);
    EXPECT_EQ(first.last_vertex_index, 4u);
    ASSERT_EQ(first.resources.size(), 1u);
    const auto& loader = first.resources[0];
    EXPECT_EQ(loader.kind, TavroPicaResourceKind::VertexLoader);
    // Vertex 2 at stride 8 starts at byte 16, and vertices 2 to 4 take 3 * 8 = 24 bytes.
    EXPECT_EQ(loader.physical_address, kPhysical + 16);
    EXPECT_EQ(loader.first_vertex_index, 2u);
    ASSERT_EQ(loader.Bytes().size(), 24u);
    EXPECT_EQ(loader.Bytes()[0], 16);
    EXPECT_TRUE(loader.bytes.empty());
    EXPECT_EQ(Draw(*queue, {}).submission_id, 2u);
    EXPECT_TRUE(queue->IsQuiescent());
}

TEST_F(QueueDrawTest, IndexedDrawScansIndicesForTheVertexRange) {
    auto queue = MakeQueue();
    // Smallest index 3 and largest 9, so the loader covers 7 vertices: 56 bytes from offset 24.
    // The repeated and unsorted values show that order plays no part.
    const std::uint16_t indices[] = {5, 3, 9, 3};
    for (int i = 0; i < 4; ++i) {
        guest.At(kLinear + 0x800 + 2 * i) = static_cast<std::uint8_t>(indices[i]);
        guest.At(kLinear + 0x801 + 2 * i) = 0;
    }
    const auto draw = Draw(*queue, {.vertex_count = 4, .indexed = true});
    EXPECT_EQ(draw.first_vertex_index, 3u);
    EXPECT_EQ(draw.last_vertex_index, 9u);
    ASSERT_EQ(draw.resources.size(), 2u);
    EXPECT_EQ(draw.resources[0].kind, TavroPicaResourceKind::IndexBuffer);
    EXPECT_EQ(draw.resources[0].Bytes().size(), 8u);
    EXPECT_EQ(draw.resources[1].physical_address, kPhysical + 3 * 8);
    EXPECT_EQ(draw.resources[1].Bytes().size(), 7u * 8);

    // All indices equal: one vertex per loader.
    for (int i = 0; i < 4; ++i) guest.At(kLinear + 0x800 + 2 * i) = 6;
    // The generation moves with the bytes, since a queue over one region reuses a snapshot whose
    // generation stands still.
    guest.generations[kLinear] = 8;
    const auto same = Draw(*queue, {.vertex_count = 4, .indexed = true});
    EXPECT_EQ(same.resources[1].Bytes().size(), 8u);
}

TEST_F(QueueDrawTest, ZeroVertexDrawAndEmptyLoadersCaptureNothing) {
    auto queue = MakeQueue();
    // A zero count reports the range 0 to 0 instead of wrapping at count - 1. The second draw has
    // three vertices but a zero stride, so its loader has no bytes.
    const auto none = Draw(*queue, {.vertex_count = 0});
    EXPECT_TRUE(none.resources.empty());
    EXPECT_EQ(none.first_vertex_index, 0u);
    EXPECT_EQ(none.last_vertex_index, 0u);
    EXPECT_TRUE(Draw(*queue, {.stride = 0}).resources.empty());
}

TEST_F(QueueDrawTest, FailedDrawsLeaveNoSubmissionAndConsumeNoId) {
    struct Case {
        const char* name;
        DrawSpec spec;
        const char* message;
    };
    // By numbers: the index buffer starts on the first byte past the mapping; 0x10000 vertices of
    // 8 bytes need 512 KiB of a 64 KiB range; 0xFFFFFFFF of them need about 32 GiB, so the range
    // must be refused before allocating; 0xFFFFFFFF + 2 - 1 and 0x7FFFFFFF * 255 both exceed 32
    // bits; the texture has 8 bytes left for its 256.
    const std::vector<Case> cases = {
        {"index buffer unmapped", {.indexed = true, .index_physical = kPhysical + kSize},
         "PICA index buffer is outside mapped guest memory"},
        {"loader past the mapping", {.vertex_count = kSize}, "PICA vertex loader is outside mapped guest memory"},
        {"huge count does not allocate", {.vertex_count = 0xFFFFFFFFu}, "PICA vertex loader is outside mapped guest memory"},
        {"non-indexed range overflows", {.vertex_count = 2, .base_vertex = 0xFFFFFFFFu},
         "PICA non-indexed vertex range overflows"},
        {"loader start overflows", {.stride = 255, .vertex_count = 1, .base_vertex = 0x7FFFFFFFu},
         "PICA vertex loader snapshot range overflows"},
        {"texture unmapped", {.texture = true, .texture_physical = kPhysical + kSize - 8},
         "PICA texture is outside mapped guest memory"},
    };
    auto queue = MakeQueue();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(queue->SubmitDrawPacket(*MakeDraw(c.spec), &error));
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(queue->PendingDraws().empty());
    }
    EXPECT_EQ(Draw(*queue, {}).submission_id, 1u);
    // The profile counts attempts, refused ones included: 6 cases plus the good draw make 7.
    EXPECT_EQ(queue->RuntimeProfile().draw_calls, cases.size() + 1);
}

TEST_F(QueueDrawTest, GeometryVersionsFollowTheBytes) {
    auto queue = MakeQueue();
    const auto first = Draw(*queue, {});
    const auto second = Draw(*queue, {});
    EXPECT_EQ(first.resources[0].shared_bytes, second.resources[0].shared_bytes);
    EXPECT_EQ(first.resources[0].content_version, second.resources[0].content_version);
    auto profile = queue->RuntimeProfile();
    EXPECT_EQ(profile.geometry_snapshot_version_hits, 1u);
    EXPECT_EQ(profile.geometry_snapshot_version_misses, 1u);
    EXPECT_EQ(profile.geometry_snapshot_cache_misses, 1u);
    EXPECT_EQ(profile.geometry_snapshot_copied_bytes, 24u);

    // An identical rewrite under a new generation is a compared hit and keeps the version.
    guest.generations[kLinear] = 8;
    const auto rewritten = Draw(*queue, {});
    EXPECT_EQ(rewritten.resources[0].content_version, first.resources[0].content_version);
    profile = queue->RuntimeProfile();
    EXPECT_EQ(profile.geometry_snapshot_compared_bytes, 24u);
    // Both kinds of hit count here: the trusted generation of the second draw and the 24-byte
    // comparison of the third.
    EXPECT_EQ(profile.geometry_snapshot_cache_hits, 2u);

    guest.At(kLinear + 1) = 0xEE;
    guest.generations[kLinear] = 9;
    const auto changed = Draw(*queue, {});
    EXPECT_GT(*changed.resources[0].content_version, *first.resources[0].content_version);
    EXPECT_EQ(changed.resources[0].Bytes()[1], 0xEE);
    EXPECT_EQ(first.resources[0].Bytes()[1], 1) << "earlier snapshots keep their bytes";
    EXPECT_EQ(queue->RuntimeProfile().geometry_snapshot_cache_misses, 2u);
}

// With two guest views of the same bytes, an unchanged generation is trusted if writes to both
// ranges can be observed; otherwise the draw doesn't count as a version hit.
TEST_F(QueueDrawTest, TwoAliasesTrustAGenerationOnlyWhenBothAreObserved) {
    auto queue = MakeQueue(true);
    Draw(*queue, {});
    Draw(*queue, {});
    EXPECT_EQ(queue->RuntimeProfile().geometry_snapshot_version_hits, 0u) << "no observation bound";

    std::vector<std::uint32_t> refused;
    queue->BindGuestWriteObservation([&](std::uint32_t guest_address, std::uint64_t) {
        return std::find(refused.begin(), refused.end(), guest_address) == refused.end();
    });
    refused.push_back(kAlias);
    Draw(*queue, {});
    EXPECT_EQ(queue->RuntimeProfile().geometry_snapshot_version_hits, 0u) << "one alias refuses";

    refused.clear();
    // The first of these draws records a generation that may be trusted and the second hits it,
    // hence one hit and not two.
    Draw(*queue, {});
    Draw(*queue, {});
    EXPECT_EQ(queue->RuntimeProfile().geometry_snapshot_version_hits, 1u);
}

TEST_F(QueueDrawTest, FullGeometryCacheEvictsTheLeastRecentlyUsedEntry) {
    auto queue = MakeQueue();
    // Vertex counts 1..4096 give 4096 distinct keys; count 1 is then used again.
    for (std::uint32_t count = 1; count <= TavroNativePicaSubmissionQueue::kGeometrySnapshotCacheLimit; ++count) {
        ASSERT_TRUE(queue->SubmitDrawPacket(*MakeDraw({.stride = 1, .vertex_count = count}), nullptr));
        queue->TakePendingDraws();
    }
    Draw(*queue, {.stride = 1, .vertex_count = 1});
    Draw(*queue, {.stride = 1, .vertex_count = 4097});  // evicts count 2
    const auto hits = queue->RuntimeProfile().geometry_snapshot_version_hits;
    Draw(*queue, {.stride = 1, .vertex_count = 1});
    Draw(*queue, {.stride = 1, .vertex_count = 3});
    EXPECT_EQ(queue->RuntimeProfile().geometry_snapshot_version_hits, hits + 2);
    const auto misses = queue->RuntimeProfile().geometry_snapshot_cache_misses;
    // Tried last, because bringing count 2 back evicts another entry and could disturb the hits
    // checked above.
    Draw(*queue, {.stride = 1, .vertex_count = 2});
    EXPECT_EQ(queue->RuntimeProfile().geometry_snapshot_cache_misses, misses + 1);
}

TEST_F(QueueDrawTest, TexturesAreCachedPerSamplingState) {
    auto queue = MakeQueue();
    // No vertices means no loader snapshot, which leaves the texture as the sole resource: 8 * 8
    // texels of 4 bytes, 256 in all.
    const auto first = Draw(*queue, {.vertex_count = 0, .texture = true});
    ASSERT_EQ(first.resources.size(), 1u);
    const auto& texture = first.resources[0];
    EXPECT_EQ(texture.kind, TavroPicaResourceKind::Texture);
    EXPECT_EQ(texture.Bytes().size(), 8u * 8 * 4);
    EXPECT_TRUE(texture.content_hash && texture.content_identity);
    const auto second = Draw(*queue, {.vertex_count = 0, .texture = true});
    EXPECT_EQ(second.resources[0].shared_bytes, texture.shared_bytes);
    auto profile = queue->RuntimeProfile();
    EXPECT_EQ(profile.texture_snapshot_cache_misses, 1u);
    EXPECT_EQ(profile.texture_snapshot_cache_hits, 1u);
    EXPECT_EQ(profile.texture_snapshot_compared_bytes, 0u);

    guest.generations[kLinear] = 8;
    const auto compared = Draw(*queue, {.vertex_count = 0, .texture = true});
    EXPECT_EQ(compared.resources[0].shared_bytes, texture.shared_bytes);
    EXPECT_EQ(queue->RuntimeProfile().texture_snapshot_compared_bytes, 256u);
}

TEST_F(QueueDrawTest, PayloadTransformRewritesTheBaseLevelOnceAndItsReplacementEmptiesTheCache) {
    auto queue = MakeQueue();
    int calls = 0;
    queue->SetTexturePayloadTransform([&](const TavroPicaTextureState&, std::span<std::uint8_t> base) {
        ++calls;
        base[0] ^= 0xFF;
    });
    const auto first = Draw(*queue, {.vertex_count = 0, .texture = true});
    Draw(*queue, {.vertex_count = 0, .texture = true});
    EXPECT_EQ(calls, 1);
    // The transform gets the snapshot's bytes, not guest memory: offset 0x1000 still holds 0
    // there, while the payload begins with 0xFF.
    EXPECT_EQ(first.resources[0].Bytes()[0], guest.At(kLinear + 0x1000) ^ 0xFF);
    // The generation is still 7, so without the emptied cache the next draw would get the payload
    // with the flipped byte.
    queue->SetTexturePayloadTransform({});
    const auto plain = Draw(*queue, {.vertex_count = 0, .texture = true});
    EXPECT_EQ(plain.resources[0].Bytes()[0], guest.At(kLinear + 0x1000));
    EXPECT_NE(plain.resources[0].content_hash, first.resources[0].content_hash);
}

}  // namespace
