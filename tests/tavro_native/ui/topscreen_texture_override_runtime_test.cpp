/*
 * Checks how texture payloads are swapped for replacements from a pack. Observe walks the textures
 * that a lifecycle bridge finds in guest memory and binds their surfaces to physical addresses;
 * Transform later looks up a texture's address and compares the payload's hash with the pack. The
 * first test follows the binding side with surfaces that are shared, moved or cleared, and the
 * second binds by hand and follows the payloads. Both read the counters to tell a skipped payload
 * from one that was checked without a match.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/tavro_pica_physical_memory_view.h"
#include "tavro_native/ui/tavro_native_a32_ui_texture_provider.h"
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"
#include "tavro_native/ui/topscreen_texture_overrides.h"

namespace {

using TavroNativeGame::TavroPicaPhysicalMemoryView;
using TavroNativeGame::TavroPicaTextureState;
using TavroNativeGame::TopScreenFnv1a64;
using TavroNativeGame::TopScreenTextureOverridePack;
using TavroNativeGame::TopScreenTextureOverrideRuntime;
using Bytes = std::vector<std::uint8_t>;

// Source and replacement are both 4 bytes long, so a swap leaves the payload's size unchanged.
const Bytes kRuntimeSource = {1, 2, 3, 4};
const Bytes kRuntimeReplacement = {9, 8, 7, 6};

// Writes the lowest byte first: the value 1 with width 4 becomes 1, 0, 0, 0.
void PutLeRuntime(Bytes& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Builds a one-entry pack by hand: the magic, two 32-bit ones, both 64-bit hashes, the
// replacement's length and its bytes, 36 bytes together. Order and widths must match what
// LoadBytes parses, and the hashes have to be computed from the same arrays the tests use.
TopScreenTextureOverridePack OneRuntimePack() {
    Bytes bytes = {'T', 'V', 'T', 'U'};
    PutLeRuntime(bytes, 1, 4);
    PutLeRuntime(bytes, 1, 4);
    PutLeRuntime(bytes, TopScreenFnv1a64(kRuntimeSource), 8);
    PutLeRuntime(bytes, TopScreenFnv1a64(kRuntimeReplacement), 8);
    PutLeRuntime(bytes, kRuntimeReplacement.size(), 4);
    bytes.insert(bytes.end(), kRuntimeReplacement.begin(), kRuntimeReplacement.end());
    TopScreenTextureOverridePack pack;
    std::string error;
    EXPECT_TRUE(pack.LoadBytes(bytes, &error)) << error;
    return pack;
}

// Guest 0x14000000.. lies at physical 0x20000000..; physical 0x14000000.. (one MiB) is guest 0x08000000..,
// so a surface at 0x14000100 is valid both ways and one at 0x14800000 only as a guest address.
TavroPicaPhysicalMemoryView View() {
    // Each range is physical base, guest base, size. Guest 0x14000100 thus translates to
    // 0x20000100, while 0x14800000 taken as a physical address lies past the one MiB of the second
    // range.
    return TavroPicaPhysicalMemoryView({{0x20000000, 0x14000000, 0x01000000}, {0x14000000, 0x08000000, 0x00100000}},
                                       [](std::uint32_t, std::uint64_t) { return std::span<const std::uint8_t>(); },
                                       {}, [](std::uint32_t, std::uint64_t) { return true; });
}

// Describes a texture only by address and shape. The pixel bytes are passed to Transform
// separately, so width and format matter here just for the statistics.
TavroPicaTextureState Texture(std::uint32_t physical) {
    TavroPicaTextureState state;
    state.enabled = true;
    state.physical_address = physical;
    state.width = 2;
    state.height = 1;
    state.format = 4;
    return state;
}

// Holds the part of guest memory that the bridge reads. The mapped region runs from 0x0055B000 to
// 0x0055D000 and has to cover both the texture table and the objects that Slot writes.
struct OverrideObserve : ::testing::Test {
    void SetUp() override {
        TavroNativeGame::NativeA32MemoryRegionConfig config;
        config.name = "interface";
        config.base = 0x0055B000;
        config.size = 0x2000;
        config.writable = true;
        std::string error;
        ASSERT_TRUE(memory.MapRegion(config, &error)) << error;
    }
    // The pause-shared slot's texture object and the surface it points at.
    void Slot(std::uint32_t slot, std::uint32_t surface) {
        // Objects are 0x100 apart from 0x0055C000, so slot 2 is at 0x0055C200 and slots up to 15
        // fit in the region. The surface address is stored at +0x4C.
        const std::uint32_t object = 0x0055C000 + 0x100 * slot;
        ASSERT_TRUE(memory.Write32(TavroNativeGame::TavroNativeUiLifecycleBridge::kPauseSharedTextureTable + 4 * slot,
                                   object));
        ASSERT_TRUE(memory.Write32(object + 0x4C, surface));
    }
    // Takes the expected size from the texture descriptor's last encoding, so the test does not
    // repeat a number that the descriptor table defines.
    static std::uint64_t BaseBytes(const char* semantic) {
        const auto descriptor = TavroNativeGame::ResolveTavroNativeUiTextureDescriptor(semantic, nullptr);
        EXPECT_TRUE(descriptor && !descriptor->encodings.empty()) << semantic;
        return descriptor->encodings.back().baseLevelBytes;
    }

    TavroNativeGame::NativeA32Memory memory;
    TopScreenTextureOverridePack pack = OneRuntimePack();
    TavroPicaPhysicalMemoryView view = View();
};

// One surface address can be read in two ways, as physical or as guest, and a target is bound for
// each reading the view accepts. Targets are listed by ascending physical address.
TEST_F(OverrideObserve, BindsEverySurfaceOnceForEachAddressItIsValidAs) {
    Slot(2, 0x14000100);  // pause_top_page
    TavroNativeGame::TavroNativeUiLifecycleBridge bridge(memory);
    TopScreenTextureOverrideRuntime runtime(pack, view);
    runtime.Observe(bridge);
    EXPECT_EQ(runtime.Stats().observe_calls, 1u);
    EXPECT_EQ(runtime.Stats().identities_observed, 1u);
    const auto targets = runtime.TargetStats();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].physical_address, 0x14000100u);  // the surface taken as a physical address
    EXPECT_EQ(targets[1].physical_address, 0x20000100u);  // the surface translated from guest
    for (const auto& target : targets) {
        EXPECT_EQ(target.guest_surface_address, 0x14000100u);
        EXPECT_EQ(target.byte_count, BaseBytes("tavro/native/pause_shared/pause_top_page"));
        EXPECT_EQ(target.semantic_names, std::vector<std::string>{"tavro/native/pause_shared/pause_top_page"});
    }
    EXPECT_EQ(runtime.Stats().target_bindings, 2u);

    // The same surface every frame keeps one name; a second slot on it adds its own.
    Slot(3, 0x14000100);  // item_page
    runtime.Observe(bridge);
    runtime.Observe(bridge);
    // Bindings count targets and not names, so the second slot on the same surface leaves them at
    // 2. Identities add up per call: 1 + 2 + 2 = 5.
    EXPECT_EQ(runtime.Stats().target_bindings, 2u);
    EXPECT_EQ(runtime.Stats().identities_observed, 5u);
    for (const auto& target : runtime.TargetStats()) {
        EXPECT_EQ(target.semantic_names, (std::vector<std::string>{"tavro/native/pause_shared/pause_top_page",
                                                                   "tavro/native/pause_shared/item_page"}));
    }

    // A surface that moves binds a new target; the old ones stay.
    Slot(2, 0x14800000);
    // A slot with a null surface binds nothing, so the one new target comes from slot 2.
    Slot(3, 0);
    runtime.Observe(bridge);
    const auto moved = runtime.TargetStats();
    ASSERT_EQ(moved.size(), 3u);
    // Only the guest reading is valid for this surface: 0x14800000 - 0x14000000 + 0x20000000 =
    // 0x20800000.
    EXPECT_EQ(moved[2].physical_address, 0x20800000u);
    EXPECT_EQ(runtime.Stats().target_bindings, 3u);
}

TEST(TopScreenTextureOverrideRuntime, TransformChecksBoundPayloadsOfTheirSize) {
    const TopScreenTextureOverridePack pack = OneRuntimePack();
    const TavroPicaPhysicalMemoryView view = View();
    TopScreenTextureOverrideRuntime runtime(pack, view);
    // Bound out of address order on purpose, to show that TargetStats sorts them. The arguments
    // are physical address, guest surface, byte count and name.
    runtime.Bind(0x300, 0x14000300, 4, "c");
    runtime.Bind(0x100, 0x14000100, 4, "a");
    runtime.Bind(0x200, 0x14000200, 4, "b");

    Bytes payload = kRuntimeSource;
    // The payload has the bound size and the source's hash, so its bytes are replaced in place.
    runtime.Transform(Texture(0x100), payload);
    EXPECT_EQ(payload, kRuntimeReplacement);
    // Already carrying the replacement: counted, not rewritten.
    runtime.Transform(Texture(0x100), payload);
    EXPECT_EQ(payload, kRuntimeReplacement);
    Bytes other = {5, 5, 5, 5};
    runtime.Transform(Texture(0x200), other);
    EXPECT_EQ(other, (Bytes{5, 5, 5, 5}));
    // One byte short, or an unbound address: neither hashed nor counted.
    Bytes shorter = {1, 2, 3};
    // The size is compared with the bound 4 bytes before any hashing, which spares the work and
    // keeps the counters at their old values.
    runtime.Transform(Texture(0x300), shorter);
    Bytes unbound = kRuntimeSource;
    runtime.Transform(Texture(0x400), unbound);
    EXPECT_EQ(unbound, kRuntimeSource);

    const auto& stats = runtime.Stats();
    // Two checks on 0x100 and one on 0x200 make 3, which splits into one applied, one already
    // applied and one without a match.
    EXPECT_EQ(stats.payload_checks, 3u);
    EXPECT_EQ(stats.applied, 1u);
    EXPECT_EQ(stats.already_applied, 1u);
    EXPECT_EQ(stats.no_match, 1u);
    const auto targets = runtime.TargetStats();
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0].physical_address, 0x100u);
    EXPECT_EQ(targets[1].physical_address, 0x200u);
    EXPECT_EQ(targets[2].physical_address, 0x300u);
    EXPECT_EQ(targets[0].payload_checks, 2u);
    EXPECT_EQ(targets[0].applied, 1u);
    EXPECT_EQ(targets[0].already_applied, 1u);
    // The hash is that of the latest payload as it arrived, and the second call already brought
    // the replacement.
    EXPECT_EQ(targets[0].last_payload_hash, TopScreenFnv1a64(kRuntimeReplacement));
    EXPECT_EQ(targets[0].last_width, 2u);
    EXPECT_EQ(targets[0].last_format, 4u);
    EXPECT_EQ(targets[1].no_match, 1u);
    // Target 0x300 was bound, but its only payload was too short, so it has no checks and its hash
    // is still 0.
    EXPECT_EQ(targets[2].payload_checks, 0u);
    EXPECT_EQ(targets[2].last_payload_hash, 0u);
}

}  // namespace
