// Texture snapshots across several units: separate cache entries per sampling state, the snapshot
// resolver, and a failing unit that removes the whole draw.

#include <gtest/gtest.h>

#include <functional>

#include "queue_test_fixture.h"

namespace {

using namespace tavro_queue_test;

constexpr std::uint32_t kTexture = kPhysical + 0x1000;
constexpr std::uint32_t kOtherTexture = kPhysical + 0x2000;

// Register indexes of one texture unit. Units 1 and 2 keep the four registers close together,
// while unit 0 has its format at 0x8E, so the indexes are tabulated rather than computed from a
// base.
struct UnitRegisters {
    std::size_t dimensions, parameters, address, format;
};
constexpr UnitRegisters kUnits[] = {{0x82, 0x83, 0x85, 0x8E}, {0x92, 0x93, 0x95, 0x96}, {0x9A, 0x9B, 0x9D, 0x9E}};
constexpr std::uint32_t kMagLinear = 1u << 1;

// An 8 x 8 RGBA8 texture of one level on `unit`.
void AddUnit(TavroPicaDrawPacket& packet, std::size_t unit, std::uint32_t physical, std::uint32_t parameters = 0) {
    auto& r = packet.registers;
    // The enable bit is ORed in so that several calls build up one packet; the unit's own
    // registers are simply overwritten.
    r[0x80] |= 1u << unit;
    r[kUnits[unit].dimensions] = (8u << 16) | 8u;
    r[kUnits[unit].parameters] = parameters;
    // The register counts in units of 8 bytes, so an address that is not a multiple of 8 would
    // lose its low bits here.
    r[kUnits[unit].address] = physical >> 3;
    // Format 0 makes the payload 8 * 8 * 4 = 256 bytes, the size the tests check.
    r[kUnits[unit].format] = 0;
}

class QueueTextureTest : public ::testing::Test {
protected:
    QueueTextureTest() {
        guest.ranges[kLinear] = std::vector<std::uint8_t>(kSize, 0);
        guest.generations[kLinear] = 4;
        // The pattern covers both textures. Since 0x1000 * 7 has a low byte of 0, they hold
        // identical bytes, so the queue must tell them apart by address and not by content.
        for (std::uint32_t i = 0; i < 0x2000; ++i) guest.At(kLinear + 0x1000 + i) = static_cast<std::uint8_t>(i * 7);
        queue.SetRuntimeProfilingEnabled(true);
    }
    // A draw without vertices sampling what `units` sets up.
    std::unique_ptr<TavroPicaDrawPacket> Packet(const std::function<void(TavroPicaDrawPacket&)>& units) {
        // With no vertices there are no geometry snapshots, so `resources` holds texture entries
        // alone and can be indexed directly.
        auto packet = MakeDraw({.vertex_count = 0});
        units(*packet);
        return packet;
    }
    TavroPicaDrawSubmission Draw(const std::function<void(TavroPicaDrawPacket&)>& units) {
        std::string error;
        EXPECT_TRUE(queue.SubmitDrawPacket(*Packet(units), &error)) << error;
        auto draws = queue.TakePendingDraws();
        return draws.empty() ? TavroPicaDrawSubmission{} : std::move(draws.back());
    }

    // Declared before the queue because the queue's view is built from it, and so destroyed after
    // it.
    FakeGuest guest;
    TavroNativePicaSubmissionQueue queue{guest.View({{kPhysical, kLinear, kSize}}), true};
};

TEST_F(QueueTextureTest, TwoUnitsOnOneAddressWithDifferentFiltersHaveTwoEntries) {
    const auto units = [](TavroPicaDrawPacket& p) {
        AddUnit(p, 0, kTexture);
        AddUnit(p, 1, kTexture, kMagLinear);
    };
    const auto first = Draw(units);
    ASSERT_EQ(first.resources.size(), 2u);
    EXPECT_EQ(first.resources[0].slot, 0u);
    EXPECT_EQ(first.resources[1].slot, 1u);
    // The filter is part of the cache key, so the same guest bytes are held in two payloads. Their
    // content hashes still agree, because sampling state does not enter the hash.
    EXPECT_NE(first.resources[0].shared_bytes, first.resources[1].shared_bytes);
    EXPECT_EQ(first.resources[0].content_hash, first.resources[1].content_hash);
    EXPECT_EQ(queue.RuntimeProfile().texture_snapshot_cache_misses, 2u);

    const auto second = Draw(units);
    // Equal pointers show that the cached payload itself is handed out again, not a fresh copy
    // with equal bytes.
    EXPECT_EQ(second.resources.at(0).shared_bytes, first.resources[0].shared_bytes);
    EXPECT_EQ(second.resources.at(1).shared_bytes, first.resources[1].shared_bytes);
    EXPECT_EQ(queue.RuntimeProfile().texture_snapshot_cache_hits, 2u);
}

TEST_F(QueueTextureTest, TheResolverReplacesTheSnapshotButNotTheCachedPayload) {
    auto replacement = std::make_shared<const std::vector<std::uint8_t>>(16 * 16 * 4, std::uint8_t{0xAB});
    std::vector<std::uint8_t> units_seen;
    queue.texture_snapshot_resolver = [&](const TavroPicaTextureState& state, TavroPicaResourceSnapshot& snapshot) {
        // The slot is the unit number, not the position in `resources`: unit 2 reports 2 although
        // it is the second entry.
        units_seen.push_back(snapshot.slot);
        // Returning without touching the snapshot is how a resolver declines, which leaves unit 0
        // with its guest payload and a replacement size of 0.
        if (state.physical_address != kOtherTexture) return;
        snapshot.shared_bytes = replacement;
        snapshot.bytes.clear();
        snapshot.content_hash = snapshot.content_identity = 0x1234;
        snapshot.replacement_width = snapshot.replacement_height = 16;
        snapshot.replacement_filter_linear = true;
    };
    const auto units = [](TavroPicaDrawPacket& p) {
        AddUnit(p, 0, kTexture);
        AddUnit(p, 2, kOtherTexture);
    };
    const auto resolved = Draw(units);
    EXPECT_EQ(units_seen, (std::vector<std::uint8_t>{0, 2}));
    ASSERT_EQ(resolved.resources.size(), 2u);
    const auto& kept = resolved.resources[0];
    EXPECT_EQ(kept.replacement_width, 0u);
    EXPECT_FALSE(kept.replacement_filter_linear);
    const auto& replaced = resolved.resources[1];
    EXPECT_EQ(replaced.shared_bytes, replacement);
    EXPECT_EQ(replaced.content_hash, 0x1234u);
    EXPECT_EQ(replaced.replacement_width, 16u);
    EXPECT_EQ(replaced.replacement_height, 16u);
    EXPECT_TRUE(replaced.replacement_filter_linear);

    // The cache kept the guest payload: without the resolver the next draw gets it.
    queue.texture_snapshot_resolver = nullptr;
    const auto plain = Draw(units);
    const auto& guest_payload = plain.resources.at(1);
    EXPECT_NE(guest_payload.shared_bytes, replacement);
    ASSERT_EQ(guest_payload.Bytes().size(), 256u);
    // Byte 1 of the second texture was written with i = 0x1001, and 0x1001 * 7 = 0x7007, so the
    // expected value is 7.
    EXPECT_EQ(guest_payload.Bytes()[1], static_cast<std::uint8_t>(0x1001 * 7));
    EXPECT_NE(guest_payload.content_hash, 0x1234u);
    // Both hits come from the second draw. The entry for unit 2 was stored before the resolver
    // changed the snapshot.
    EXPECT_EQ(queue.RuntimeProfile().texture_snapshot_cache_hits, 2u);
}

TEST_F(QueueTextureTest, AFailingUnitTwoRemovesTheDrawButKeepsRefreshedEntries) {
    const auto failing = Packet([](TavroPicaDrawPacket& p) {
        AddUnit(p, 0, kTexture);
        AddUnit(p, 1, kOtherTexture);
        // Only 0x80 bytes are left before the end of the mapping, and the texture needs 0x100.
        AddUnit(p, 2, kPhysical + kSize - 0x80);  // runs past the mapping
    });
    std::string error;
    EXPECT_FALSE(queue.SubmitDrawPacket(*failing, &error));
    EXPECT_EQ(error, "PICA texture is outside mapped guest memory");
    EXPECT_TRUE(queue.PendingDraws().empty());
    EXPECT_EQ(queue.RuntimeProfile().texture_snapshot_cache_misses, 2u) << "units 0 and 1 were cached first";

    const auto draw = Draw([](TavroPicaDrawPacket& p) {
        AddUnit(p, 0, kTexture);
        AddUnit(p, 1, kOtherTexture);
    });
    EXPECT_EQ(draw.submission_id, 1u) << "the failed draw consumed no id";
    EXPECT_EQ(draw.resources.size(), 2u);
    const auto profile = queue.RuntimeProfile();
    EXPECT_EQ(profile.texture_snapshot_cache_hits, 2u);
    // The guest generation has not changed since the entries were stored, so they are accepted
    // without comparing any bytes.
    EXPECT_EQ(profile.texture_snapshot_compared_bytes, 0u) << "generation hits";
}

}  // namespace
