/*
 * Checks how a native PICA draw is turned into the description of an owned draw, using plain
 * values and made-up handles without a Vulkan device. The first tests cover the decision: what
 * geometry to ask for, whether the draw can be owned, and the message when it is refused. The
 * sampler tests follow guest wrap, filter and level codes into a sampler key. The description
 * tests start from one complete input set, change a few inputs, build again and compare textures,
 * uniform ranges, geometry, storage and viewport.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <tuple>

#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_owned.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_uniforms.h"

namespace Fast {
namespace {

using Renderer3ds::NativeSamplerState;
using Renderer3ds::NriPicaOwnedDrawDesc;
using Renderer3ds::NriPicaOwnedDrawTexture;

// Makes a recognisable handle out of a number. Such handles may only be compared, never passed to
// Vulkan. The cast relies on handle types being pointers, as they are on 64-bit builds.
template <typename T>
T OwnedHandle(std::uintptr_t value) {
    return reinterpret_cast<T>(value);
}

std::size_t Index(NativePicaOwnedTexture which) { return static_cast<std::size_t>(which); }

// A textured scene draw with the default texture in every optional entry.
struct OwnedDraw {
    // The inputs are chosen to be distinct where a mix-up could occur, so a value that lands in
    // the wrong field shows up in a test.
    OwnedDraw() {
        in.frame_slot = 1;
        in.frame_serial = 77;
        in.pipeline = static_cast<Renderer3ds::NriPicaPipelineId>(9);
        in.uniform_buffer = OwnedHandle<VkBuffer>(0x100);
        in.uniform_capacity = 65536;
        // Offset and length both depend on the index: segment 7 is {1792, 71}. Two swapped
        // segments therefore cannot pass unnoticed.
        for (std::size_t i = 0; i < in.segments.size(); ++i) in.segments[i] = {256 * i, 64 + i};
        in.vertex_buffer = OwnedHandle<VkBuffer>(0x200);
        in.vertex_size = 4096;
        in.indexed = true;
        // This offset is relative to the placement below, so the description should carry 96 +
        // 1024 = 1120.
        in.index_offset = 96;
        in.placement_offset = 1024;
        // Index and vertex counts differ on purpose, to show which of the two an indexed or
        // non-indexed draw uses.
        in.index_count = 6;
        in.vertex_count = 4;
        in.base_vertex = -2;
        defaults.image = OwnedHandle<VkImage>(0xD0);
        defaults.width = 1;
        defaults.height = 1;
        // Linear filtering with clamped wrap. Entries that end up nearest or repeating must
        // therefore have got their sampler from the builder and not from this texture.
        defaults.sampler = {1, 1, 0, 0, 0.0f, 0, 0};
        // The copies below are taken at this point, so defaults has to be complete first. Changing
        // it afterwards does not reach the inputs.
        in.default_texture = defaults;
        // The table entry is filled, but the flag that marks a table as present is not set here.
        in.lookup_table = defaults;
        for (std::size_t slot = 0; slot < 3; ++slot) {
            in.slots[slot] = defaults;
            in.guest_samplers[slot] = defaults.sampler;
        }
        in.shadow_storage = OwnedHandle<VkImage>(0x5500);
        in.target_width = 720;
        in.target_height = 1200;
        in.viewport = {0.0f, 0.0f, 720.0f, 1200.0f, 0.0f, 1.0f};
    }

    // Builds from the current inputs on each call, so a test can change a field and build again to
    // see its effect alone.
    NriPicaOwnedDrawDesc Build() const { return BuildNativePicaOwnedDrawDesc(in); }

    NativePicaOwnedTextureSource defaults;
    NativePicaOwnedDrawInputs in;
};

// Expects the 1x1 default image with a nearest sampler, although the default texture's own sampler
// is linear. The address mode is a parameter because the second directional shadow entry repeats
// while the others checked here clamp.
void ExpectDefaultEntry(const NriPicaOwnedDrawTexture& entry, std::uint32_t addressMode) {
    EXPECT_EQ(entry.image, OwnedHandle<VkImage>(0xD0));
    EXPECT_EQ(entry.format, kNativePicaOwnedDefaultFormat);
    EXPECT_EQ(entry.usage, kNativePicaOwnedSampledUsage);
    EXPECT_EQ(entry.width, 1u);
    EXPECT_EQ(entry.height, 1u);
    EXPECT_EQ(entry.mip_levels, 1u);
    EXPECT_EQ(entry.sampler.address_u, addressMode);
    EXPECT_EQ(entry.sampler.address_v, addressMode);
    EXPECT_EQ(entry.sampler.min_filter, static_cast<std::uint32_t>(VK_FILTER_NEAREST));
    EXPECT_EQ(entry.sampler.integer_border, 0);
}

// Packed geometry is wanted when owned draws and a ready pipeline come together, or when a
// directional receiver or seam softening needs it. The last case shows the second route: the
// pipeline is not ready, yet seam softening still asks.
TEST(NativePicaOwnedCapability, PackedGeometryRequestAndOwnership) {
    struct Case {
        bool owned_draws, owned_pipeline, directional, seam, packed_asked;
    };
    for (const Case c : {Case{true, true, false, false, true}, Case{true, false, false, false, false},
                         Case{false, true, false, false, false}, Case{false, false, true, false, true},
                         Case{false, false, false, true, true}, Case{true, false, false, true, true}}) {
        const NativePicaOwnedCapability capability{c.owned_draws, c.owned_pipeline};
        EXPECT_EQ(NativePicaWantsPackedGeometry(capability, c.directional, c.seam), c.packed_asked)
            << c.owned_draws << c.owned_pipeline << c.directional << c.seam;
    }
    // Only owned draws with a ready pipeline and the packed geometry in hand can be owned.
    EXPECT_TRUE(NativePicaCanOwnDraw({true, true}, true));
    // Each of the next three lines takes away one condition, so none of them can be dropped from
    // the check without a failure.
    EXPECT_FALSE(NativePicaCanOwnDraw({true, true}, false));
    EXPECT_FALSE(NativePicaCanOwnDraw({true, false}, true));
    EXPECT_FALSE(NativePicaCanOwnDraw({false, true}, true));
}

// The request for packed geometry does not know which kind of pass will record the draw, so it is
// made even for a plain one. Ownership is settled later from two answers: outside an owned scope
// the draw is plain whatever its ability, and inside one it is either owned or refused, with no
// quiet fall back to plain.
TEST(NativePicaOwnedCapability, PlainPassRecordsPlainlyButStillAsksForPackedGeometry) {
    const NativePicaOwnedCapability capability{true, true};
    EXPECT_TRUE(NativePicaWantsPackedGeometry(capability, false, false));
    const bool canOwn = NativePicaCanOwnDraw(capability, true);
    EXPECT_EQ(DecideNativePicaDrawOwnership(canOwn, false), NativePicaDrawOwnership::Plain);
    EXPECT_EQ(DecideNativePicaDrawOwnership(canOwn, true), NativePicaDrawOwnership::Owned);
    EXPECT_EQ(DecideNativePicaDrawOwnership(false, true), NativePicaDrawOwnership::Refused);
    EXPECT_EQ(DecideNativePicaDrawOwnership(false, false), NativePicaDrawOwnership::Plain);
}

TEST(NativePicaOwnedCapability, RefusalNamesTheUnreadyPipeline) {
    NativePicaOwnedRefusal refusal;
    refusal.capability = {true, false};
    refusal.packed_geometry = true;
    refusal.submission_id = 41;
    // The largest 64-bit unsigned value. It must print in full, which a signed or narrower
    // conversion would spoil.
    refusal.vertex_shader = 18446744073709551615ull;
    refusal.fragment_shader = 7;
    refusal.packed_error = "binding 3 is not packable";
    EXPECT_EQ(NativePicaOwnedDrawRefusalMessage(refusal),
              "NRI PICA draw ownership is unavailable in an NRI-owned rendering scope [owned_draws=1, "
              "owned_pipeline=0, packed_geometry=1, submission_id=41, vertex_shader=18446744073709551615, "
              "fragment_shader=7, packed_error=binding 3 is not packable]");
    // A default refusal still prints every field as zero, and its empty error leaves nothing
    // between the equals sign and the bracket.
    refusal = {};
    EXPECT_EQ(NativePicaOwnedDrawRefusalMessage(refusal),
              "NRI PICA draw ownership is unavailable in an NRI-owned rendering scope [owned_draws=0, "
              "owned_pipeline=0, packed_geometry=0, submission_id=0, vertex_shader=0, fragment_shader=0, "
              "packed_error=]");
}

// The record's wrap codes (0 clamp, 1 repeat, 2 mirrored repeat); anything else clamps without mirroring.
class NativePicaOwnedWrap : public ::testing::TestWithParam<std::tuple<std::uint8_t, VkSamplerAddressMode>> {};

// One axis takes the code under test while the other holds a fixed, known code, and then the roles
// swap. A mapping that read the wrong axis would fail in one of the two halves.
TEST_P(NativePicaOwnedWrap, MapsEachAxisOnItsOwn) {
    const auto [code, mode] = GetParam();
    NativeSamplerState guest{};
    guest.wrap_s = code;
    guest.wrap_t = 1;
    auto key = NativePicaOwnedSamplerKey(guest, 1, false);
    EXPECT_EQ(key.address_u, static_cast<std::uint32_t>(mode));
    EXPECT_EQ(key.address_v, static_cast<std::uint32_t>(VK_SAMPLER_ADDRESS_MODE_REPEAT));
    guest.wrap_s = 0;
    guest.wrap_t = code;
    key = NativePicaOwnedSamplerKey(guest, 1, false);
    EXPECT_EQ(key.address_u, static_cast<std::uint32_t>(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE));
    EXPECT_EQ(key.address_v, static_cast<std::uint32_t>(mode));
}

// Codes 5 and 6 guard against masking: 5 & 3 = 1 would repeat and 6 & 3 = 2 would mirror, but both
// must clamp. 255 is the largest value the field can hold.
INSTANTIATE_TEST_SUITE_P(
    Codes, NativePicaOwnedWrap,
    ::testing::Values(std::tuple{std::uint8_t{0}, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE},
                      std::tuple{std::uint8_t{1}, VK_SAMPLER_ADDRESS_MODE_REPEAT},
                      std::tuple{std::uint8_t{2}, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT},
                      std::tuple{std::uint8_t{3}, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE},
                      std::tuple{std::uint8_t{5}, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE},
                      std::tuple{std::uint8_t{6}, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE},
                      std::tuple{std::uint8_t{255}, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE}));

// Checks the filter codes first, then how the level range is limited by the number of mip levels
// the image really has.
TEST(NativePicaOwnedSampler, FiltersAndLevelsFollowThePlainSampler) {
    struct Case {
        std::uint8_t min, mag;
        VkFilter min_filter, mag_filter;
        VkSamplerMipmapMode mip;
    };
    // Minification is linear for 1, 3 and 5, and blending between levels is linear for 4 and 5
    // only. Code 9 is odd yet gives nearest, so the mapping must go by known codes and not by
    // testing a bit.
    for (const Case c : {Case{0, 0, VK_FILTER_NEAREST, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST},
                         Case{1, 1, VK_FILTER_LINEAR, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST},
                         Case{2, 0, VK_FILTER_NEAREST, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST},
                         Case{3, 1, VK_FILTER_LINEAR, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST},
                         Case{4, 0, VK_FILTER_NEAREST, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_LINEAR},
                         Case{5, 1, VK_FILTER_LINEAR, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR},
                         Case{9, 9, VK_FILTER_NEAREST, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST}}) {
        NativeSamplerState guest{};
        guest.min_filter = c.min;
        guest.mag_filter = c.mag;
        const auto key = NativePicaOwnedSamplerKey(guest, 1, false);
        EXPECT_EQ(key.min_filter, static_cast<std::uint32_t>(c.min_filter)) << int{c.min};
        EXPECT_EQ(key.mag_filter, static_cast<std::uint32_t>(c.mag_filter)) << int{c.mag};
        EXPECT_EQ(key.mipmap_mode, static_cast<std::uint32_t>(c.mip)) << int{c.min};
    }
    NativeSamplerState guest{};
    guest.lod_bias = -0.5f;
    guest.min_level = 2;
    guest.max_level = 9;
    // Four levels are numbered 0 to 3, so a guest maximum of 9 is cut to 3 while the minimum of 2
    // stands.
    auto key = NativePicaOwnedSamplerKey(guest, 4, true);
    EXPECT_EQ(key.mip_lod_bias, -0.5f);
    EXPECT_EQ(key.min_lod, 2.0f);
    EXPECT_EQ(key.max_lod, 3.0f);
    EXPECT_EQ(key.integer_border, 1);
    // With zero levels the last level must come out as 0 and not wrap round below it. The guest
    // minimum of 2 is pulled down to 0 as well, which keeps the range in order.
    key = NativePicaOwnedSamplerKey(guest, 0, false);
    EXPECT_EQ(key.min_lod, 0.0f);
    EXPECT_EQ(key.max_lod, 0.0f);
}

// Image, size and level count come from the slot, but the sampler comes from the guest's record
// for that slot. A replacement texture must not change how the game's draw wraps or filters.
TEST(NativePicaOwnedDesc, ReboundSlotKeepsTheGuestSampler) {
    OwnedDraw draw;
    // Slot 1 was rebound to a material's base colour: a linear, repeating, mip-mapped replacement.
    NativePicaOwnedTextureSource baseColour;
    baseColour.image = OwnedHandle<VkImage>(0xBA5E);
    baseColour.width = 512;
    baseColour.height = 256;
    baseColour.mip_levels = 10;
    // This sampler differs from the guest's in filter, wrap and levels, so any leak of it into the
    // entry would be seen.
    baseColour.sampler = {5, 1, 1, 1, 0.0f, 0, 9};
    draw.in.slots[1] = baseColour;
    // Nearest filters, mirrored on u, clamped on v, bias 0.25 and levels 1 to 3. The image has 10
    // levels, so the maximum of 3 is not cut.
    draw.in.guest_samplers[1] = {0, 0, 2, 0, 0.25f, 1, 3};
    const NriPicaOwnedDrawDesc desc = draw.Build();
    const NriPicaOwnedDrawTexture& slot = desc.textures[1];
    EXPECT_EQ(slot.image, baseColour.image);
    EXPECT_EQ(slot.width, 512u);
    EXPECT_EQ(slot.height, 256u);
    EXPECT_EQ(slot.mip_levels, 10u);
    EXPECT_EQ(slot.sampler.address_u, static_cast<std::uint32_t>(VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT));
    EXPECT_EQ(slot.sampler.address_v, static_cast<std::uint32_t>(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE));
    EXPECT_EQ(slot.sampler.min_filter, static_cast<std::uint32_t>(VK_FILTER_NEAREST));
    EXPECT_EQ(slot.sampler.mipmap_mode, static_cast<std::uint32_t>(VK_SAMPLER_MIPMAP_MODE_NEAREST));
    EXPECT_EQ(slot.sampler.mip_lod_bias, 0.25f);
    EXPECT_EQ(slot.sampler.min_lod, 1.0f);
    EXPECT_EQ(slot.sampler.max_lod, 3.0f);
}

// Format, layout and shadow flag are set together, as a shadow slot needs all three. The result is
// storage usage and an integer border for slot 2, while slot 0 stays an ordinary sampled texture.
TEST(NativePicaOwnedDesc, ShadowSlotInGeneralLayoutIsBoundAsStorage) {
    OwnedDraw draw;
    draw.in.slots[2].format = kNativePicaOwnedUintFormat;
    draw.in.slots[2].layout = VK_IMAGE_LAYOUT_GENERAL;
    draw.in.slot_shadow[2] = true;
    const NriPicaOwnedDrawDesc desc = draw.Build();
    EXPECT_EQ(desc.textures[2].format, kNativePicaOwnedUintFormat);
    EXPECT_EQ(desc.textures[2].usage, kNativePicaOwnedStorageUsage);
    EXPECT_EQ(desc.textures[2].sampler.integer_border, 1);
    EXPECT_EQ(desc.textures[0].usage, kNativePicaOwnedSampledUsage);
    EXPECT_EQ(desc.textures[0].sampler.integer_border, 0);
}

// The presence flag decides, not the contents of the table entry: the first build has a filled
// entry but no flag, and gets the default.
TEST(NativePicaOwnedDesc, LookupTableLessDrawBindsTheDefaultTexture) {
    OwnedDraw draw;
    NriPicaOwnedDrawDesc desc = draw.Build();
    ExpectDefaultEntry(desc.textures[Index(NativePicaOwnedTexture::LookupTable)], VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);

    draw.in.lookup_table_present = true;
    draw.in.lookup_table.image = OwnedHandle<VkImage>(0x1077);
    draw.in.lookup_table.width = 256;
    draw.in.lookup_table.height = 24;
    desc = draw.Build();
    const NriPicaOwnedDrawTexture& table = desc.textures[Index(NativePicaOwnedTexture::LookupTable)];
    EXPECT_EQ(table.image, OwnedHandle<VkImage>(0x1077));
    // The test gives the table no format of its own, so the integer format here is the builder's
    // choice for any table that is present.
    EXPECT_EQ(table.format, kNativePicaOwnedUintFormat);
    EXPECT_EQ(table.width, 256u);
    EXPECT_EQ(table.height, 24u);
    EXPECT_EQ(table.sampler.integer_border, 1);
}

// Every optional entry must still name a real image, so missing shadows and maps are filled with
// the default texture instead of being left null.
TEST(NativePicaOwnedDesc, UnboundShadowsAndMissingMapsUseTheDefaultTexture) {
    OwnedDraw draw;
    const NriPicaOwnedDrawDesc desc = draw.Build();
    ExpectDefaultEntry(desc.textures[Index(NativePicaOwnedTexture::DirectionalShadowMap)],
                       VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
    ExpectDefaultEntry(desc.textures[Index(NativePicaOwnedTexture::PointShadowAtlas)],
                       VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
    ExpectDefaultEntry(desc.textures[Index(NativePicaOwnedTexture::DirectionalShadowSecond)],
                       VK_SAMPLER_ADDRESS_MODE_REPEAT);
    // Stepping from PbrNormal by index relies on the four material maps having consecutive places
    // in the texture enum.
    for (std::size_t map = 0; map < 4; ++map) {
        const NriPicaOwnedDrawTexture& entry = desc.textures[Index(NativePicaOwnedTexture::PbrNormal) + map];
        EXPECT_EQ(entry.image, OwnedHandle<VkImage>(0xD0));
        EXPECT_EQ(entry.format, kNativePicaOwnedDefaultFormat);
        // Without a material the maps take the default texture's own sampler.
        EXPECT_EQ(entry.sampler.min_filter, static_cast<std::uint32_t>(VK_FILTER_LINEAR));
        EXPECT_EQ(entry.sampler.integer_border, 0);
    }
}

// Starts with every history and one material map bound, then takes inputs away step by step to
// find which entries fall back.
TEST(NativePicaOwnedDesc, BoundShadowHistoriesAndMaterialMaps) {
    OwnedDraw draw;
    // The map's width is its 1024 size times 3, that is 3072, and its height stays 1024. The
    // second image brings its own 64 by 32 extent.
    draw.in.directional_shadow = {true, OwnedHandle<VkImage>(0xD1), 0, 1024, 3, true, OwnedHandle<VkImage>(0xD2), 64, 32};
    draw.in.point_shadow = {true, OwnedHandle<VkImage>(0xE1), 98, 6, 4};
    NativePicaOwnedTextureSource orm;
    orm.image = OwnedHandle<VkImage>(0x0E);
    orm.format = 44;
    orm.width = 128;
    orm.height = 128;
    orm.mip_levels = 8;
    // The inputs keep a pointer to this local, as they do for the material sampler, so both must
    // live until the last build.
    draw.in.pbr_maps[1] = &orm;
    const NativeSamplerState material{0, 0, 2, 2, 0.0f, 0, 7};
    draw.in.material_sampler = &material;
    NriPicaOwnedDrawDesc desc = draw.Build();

    const NriPicaOwnedDrawTexture& map = desc.textures[Index(NativePicaOwnedTexture::DirectionalShadowMap)];
    EXPECT_EQ(map.image, OwnedHandle<VkImage>(0xD1));
    EXPECT_EQ(map.format, kNativePicaOwnedShadowHistoryFormat);
    EXPECT_EQ(map.width, 3072u);
    EXPECT_EQ(map.height, 1024u);
    const NriPicaOwnedDrawTexture& second = desc.textures[Index(NativePicaOwnedTexture::DirectionalShadowSecond)];
    EXPECT_EQ(second.image, OwnedHandle<VkImage>(0xD2));
    EXPECT_EQ(second.format, kNativePicaOwnedSecondShadowFormat);
    EXPECT_EQ(second.width, 64u);
    EXPECT_EQ(second.height, 32u);
    EXPECT_EQ(second.sampler.address_u, static_cast<std::uint32_t>(VK_SAMPLER_ADDRESS_MODE_REPEAT));
    const NriPicaOwnedDrawTexture& atlas = desc.textures[Index(NativePicaOwnedTexture::PointShadowAtlas)];
    EXPECT_EQ(atlas.image, OwnedHandle<VkImage>(0xE1));
    EXPECT_EQ(atlas.format, 98u);
    EXPECT_EQ(atlas.width, 6u);
    EXPECT_EQ(atlas.height, 4u);

    const NriPicaOwnedDrawTexture& ormEntry = desc.textures[Index(NativePicaOwnedTexture::PbrOrm)];
    EXPECT_EQ(ormEntry.image, orm.image);
    EXPECT_EQ(ormEntry.format, kNativePicaOwnedDefaultFormat);
    EXPECT_EQ(ormEntry.mip_levels, 8u);
    EXPECT_EQ(ormEntry.sampler.address_u, static_cast<std::uint32_t>(VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT));
    // The material allows level 7, which is also the last of the map's 8 levels.
    EXPECT_EQ(ormEntry.sampler.max_lod, 7.0f);
    // Only map 1 was supplied, so the normal map keeps the default image even though a material
    // sampler is present.
    EXPECT_EQ(desc.textures[Index(NativePicaOwnedTexture::PbrNormal)].image, OwnedHandle<VkImage>(0xD0));

    // A second image with a zero extent word, or a history without its light, falls back to the default.
    draw.in.directional_shadow.second_height = 0;
    desc = draw.Build();
    EXPECT_EQ(desc.textures[Index(NativePicaOwnedTexture::DirectionalShadowSecond)].image, OwnedHandle<VkImage>(0xD0));
    // The height is put back first, so that the incomplete history is the only reason left for the
    // fallback.
    draw.in.directional_shadow.second_height = 32;
    draw.in.directional_shadow.complete = false;
    desc = draw.Build();
    EXPECT_EQ(desc.textures[Index(NativePicaOwnedTexture::DirectionalShadowSecond)].image, OwnedHandle<VkImage>(0xD0));
    // An incomplete history loses its second image only; the depth map itself stays bound.
    EXPECT_EQ(desc.textures[Index(NativePicaOwnedTexture::DirectionalShadowMap)].image, OwnedHandle<VkImage>(0xD1));
    draw.in.point_shadow.valid = false;
    desc = draw.Build();
    EXPECT_EQ(desc.textures[Index(NativePicaOwnedTexture::PointShadowAtlas)].image, OwnedHandle<VkImage>(0xD0));
}

// Follows the plain values through: frame, pipeline, uniform ranges, index placement, counts and
// the storage image.
TEST(NativePicaOwnedDesc, SegmentsGeometryAndStorage) {
    OwnedDraw draw;
    NriPicaOwnedDrawDesc desc = draw.Build();
    EXPECT_EQ(desc.frame_index, 1u);
    EXPECT_EQ(desc.frame_serial, 77u);
    EXPECT_EQ(desc.pipeline, static_cast<Renderer3ds::NriPicaPipelineId>(9));
    EXPECT_EQ(desc.uniform_size, 65536u);
    for (std::size_t i = 0; i < desc.uniform_ranges.size(); ++i) {
        EXPECT_EQ(desc.uniform_ranges[i].offset, 256 * i);
        EXPECT_EQ(desc.uniform_ranges[i].size, 64 + i);
    }
    // The structured range takes segment 7, at 256 * 7 = 1792. Its offset is filled in even
    // without seam softening; only the size of 0 marks it as unused.
    EXPECT_EQ(desc.structured_range.offset, 256u * 7);
    EXPECT_EQ(desc.structured_range.size, 0u);  // no seam softening
    EXPECT_EQ(desc.indexed, 1);
    // The index offset of 96 plus the placement of 1024.
    EXPECT_EQ(desc.index_offset, 1120u);
    EXPECT_EQ(desc.count, 6u);
    EXPECT_EQ(desc.vertex_offset, -2);
    EXPECT_EQ(desc.storage_image, OwnedHandle<VkImage>(0x5500));
    EXPECT_EQ(desc.storage_format, kNativePicaOwnedUintFormat);
    // The storage image has no size of its own in the inputs, so the expected extent is that of
    // the target.
    EXPECT_EQ(desc.storage_width, 720u);
    EXPECT_EQ(desc.storage_height, 1200u);

    draw.in.seam_softening = true;
    draw.in.indexed = false;
    desc = draw.Build();
    // Seam softening brings back the segment's real length, 64 + 7 = 71.
    EXPECT_EQ(desc.structured_range.size, 71u);
    EXPECT_EQ(desc.indexed, 0);
    // Without indices the count switches from the 6 indices to the 4 vertices.
    EXPECT_EQ(desc.count, 4u);
}

// The uniform placer and the owned draw each number their segments with their own enum. Both sides
// are therefore looked up by name, since copying by index could bind one block's data as
// another's.
TEST(NativePicaOwnedDesc, UniformSegmentsComeInTheirOwnOrder) {
    NativePicaDrawUniformSegments placed;
    placed.buffer = OwnedHandle<VkBuffer>(0x300);
    placed.capacity = 1 << 20;
    // Four bytes stand behind a stated capacity of 1 MiB, so the pointer may be passed along but
    // the builder must not read through it.
    std::array<std::uint8_t, 4> arena{};
    placed.mapped = arena.data();
    // Every offset and length is unique: segment 2, for example, is {1032, 24}.
    for (std::size_t i = 0; i < placed.segments.size(); ++i) placed.segments[i] = {1000 + 16 * i, 8 * (i + 1)};
    OwnedDraw draw;
    // Replaces the buffer, capacity and segments that the constructor filled in, so it has to come
    // before the build.
    SetNativePicaOwnedUniforms(draw.in, placed);
    draw.in.seam_softening = true;
    const NriPicaOwnedDrawDesc desc = draw.Build();
    EXPECT_EQ(desc.uniform_buffer, OwnedHandle<VkBuffer>(0x300));
    EXPECT_EQ(desc.uniform_size, 1u << 20);
    EXPECT_EQ(desc.uniform_data, arena.data());
    EXPECT_EQ(desc.uniform_ranges[static_cast<std::size_t>(NativePicaOwnedSegment::PreviousVertexUniforms)].offset,
              placed[NativePicaDrawSegment::PreviousVertex].offset);
    EXPECT_EQ(desc.uniform_ranges[static_cast<std::size_t>(NativePicaOwnedSegment::Pbr)].size,
              placed[NativePicaDrawSegment::Pbr].length);
    EXPECT_EQ(desc.structured_range.offset, placed[NativePicaDrawSegment::Seam].offset);
    EXPECT_EQ(desc.structured_range.size, placed[NativePicaDrawSegment::Seam].length);
}

// A scene draw's viewport is shifted by the jitter in pixels: 0.0025 * 720 = 1.8 and -0.0025 *
// 1200 = -3. With feature bit 2 set the shift is left out, as it would otherwise be applied twice.
// Bit 1 has no influence, and a draw outside the scene never moves.
TEST(NativePicaOwnedDesc, JitterMovesOnlySceneViewportsTheShaderDoesNotJitter) {
    struct Case {
        bool scene;
        std::uint32_t features;
        float x, y;
    };
    for (const Case c : {Case{true, 0, 1.8f, -3.0f}, Case{true, 1, 1.8f, -3.0f}, Case{true, 2, 0.0f, 0.0f},
                         Case{false, 0, 0.0f, 0.0f}}) {
        OwnedDraw draw;
        draw.in.scene_draw = c.scene;
        draw.in.applied_features = c.features;
        draw.in.jitter_uv = {0.0025f, -0.0025f};
        const NriPicaOwnedDrawDesc desc = draw.Build();
        // The viewport starts at 0, so its origin is the shift itself. The product is not exact in
        // binary, hence the tolerant comparison here and the exact one for the untouched extent
        // and depth.
        EXPECT_FLOAT_EQ(desc.viewport[0], c.x) << c.scene << c.features;
        EXPECT_FLOAT_EQ(desc.viewport[1], c.y) << c.scene << c.features;
        EXPECT_EQ(desc.viewport[2], 720.0f);
        EXPECT_EQ(desc.viewport[5], 1.0f);
    }
}

// Either one missing makes the receiver invalid: a history the shader does not sample is as
// useless as a shader without a history.
TEST(NativePicaOwnedPointShadow, ReceiverNeedsTheHistoryAndTheShader) {
    EXPECT_TRUE(NativePicaOwnedPointShadowReceiverValid(true, true));
    EXPECT_FALSE(NativePicaOwnedPointShadowReceiverValid(true, false));
    EXPECT_FALSE(NativePicaOwnedPointShadowReceiverValid(false, true));
}

}  // namespace
}  // namespace Fast
