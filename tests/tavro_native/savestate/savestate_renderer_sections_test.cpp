/*
 * Checks how the renderer part of a savestate is written to JSON and read back: cached textures,
 * colour targets, display images, the last presented transfer, the visual replay payload and guest
 * framebuffers. Small builders make valid records, a test spoils one property, and EncodeMessage
 * or DecodeRuntimeMessage turns the result into one string, so that acceptance, refusal and
 * exceptions are compared the same way. Documents usually pass through MessagePack before they are
 * decoded, which gives the reader values as parsed from bytes. The sections depend on each other:
 * a display image names a colour target as its depth target, and the last transfer names a display
 * image. The closing tests cover memory use on a huge extent, a stored state file and the byte
 * bound over all targets.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/savestate/savestate_renderer_sections.h"

namespace {

using nlohmann::json;
using Fast::Renderer3ds::PicaDisplayImageColorSnapshot;
using Fast::Renderer3ds::PicaDisplayTransferView;
using Fast::Renderer3ds::PicaRawCopySpan;
using Fast::Renderer3ds::PicaRenderTargetColorSnapshot;
using Fast::Renderer3ds::PicaTextureCacheEntrySnapshot;
using TavroNativeGame::DecodeSavestateRendererSections;
using TavroNativeGame::EncodeSavestateGuestFramebuffers;
using TavroNativeGame::EncodeSavestateRendererSections;
using TavroNativeGame::NativeA32SavestateRuntimeState;
using Bytes = std::vector<std::uint8_t>;

// The byte count is passed in rather than derived from the extent, so a caller can ask for a
// payload that does not fit. A fitting count sums four bytes a pixel over the levels: 16x8 with 3
// levels is 128 + 32 + 8 = 168 pixels, so 672 bytes.
PicaTextureCacheEntrySnapshot Texture(std::uint32_t width, std::uint32_t height, std::uint8_t levels,
                                      std::size_t bytes) {
    PicaTextureCacheEntrySnapshot entry;
    entry.content_hash = 0x1234;
    entry.physical_address = 0x18000000;
    // The guest extent is held in 16 bits and the image extent in 32, so a width above 65535 would
    // wrap here while image_width kept its full value.
    entry.source_width = static_cast<std::uint16_t>(width);
    entry.source_height = static_cast<std::uint16_t>(height);
    entry.image_width = width;
    entry.image_height = height;
    entry.mip_levels = levels;
    entry.pixel_bytes.assign(bytes, 0x5a);
    return entry;
}

// The texture itself is a valid 8x8 single level of 256 bytes. The copy source starts at 0x1000
// and is 1024 bytes long, so source spans have to lie within 0x1000 to 0x1400; the span cases
// below are placed around those two ends.
PicaTextureCacheEntrySnapshot Produced(std::vector<PicaRawCopySpan> spans) {
    PicaTextureCacheEntrySnapshot entry = Texture(8, 8, 1, 256);
    entry.source_width = 0;  // a produced texture needs no guest extent
    entry.source_height = 0;
    entry.has_copy_producer = true;
    entry.copy_producer_namespace = 1;
    entry.copy_producer_completion_id = 77;
    entry.copy_producer_source_physical_address = 0x1000;
    entry.copy_producer_source_width = 16;
    entry.copy_producer_source_height = 16;  // 1024 bytes of RGBA8
    entry.copy_producer_spans = std::move(spans);
    return entry;
}

// Builds a target whose payloads all fit the image extent, which is separate from the fixed 8x8
// framebuffer extent. A scale of 0 stands for guest resolution: such a target is accepted only
// without guides and with an image extent equal to the framebuffer, so Target(8, 8, 0) is valid
// and Target(4, 2, 0) is not.
PicaRenderTargetColorSnapshot Target(std::uint32_t width, std::uint32_t height, std::uint16_t scale = 1000) {
    PicaRenderTargetColorSnapshot t;
    t.render_target_namespace = 1;
    t.color_physical_address = 0x18300000;
    t.depth_physical_address = 0x18400000;
    t.framebuffer_width = 8;
    t.framebuffer_height = 8;
    t.render_scale_permille = scale;
    t.image_width = width;
    t.image_height = height;
    t.sample_count = 1;
    // Widening before the multiplication keeps the pixel count out of 32-bit arithmetic. For 4x2
    // it is 8 pixels: 32 bytes for colour and for each four-byte guide, 64 for the motion guide, 8
    // floats of depth and 8 stencil bytes.
    const std::size_t n = std::size_t{width} * height;
    t.color_rgba8.assign(4 * n, 10);
    if (scale != 0) {
        t.normal_guide_rgba8.assign(4 * n, 1);
        t.material_guide_rgba8.assign(4 * n, 2);
        t.rigid_motion_guide_rgba16_float_le.assign(8 * n, 3);
        t.ambient_guide_rgba8.assign(4 * n, 4);
        t.shadow_r32_uint_le.assign(4 * n, 5);
    }
    t.depth_float32_le.assign(n, 0.5f);
    t.stencil_u8.assign(n, 6);
    return t;
}

// Copies the whole identity of the given target into the depth reference, because an image whose
// reference matches no colour target in the same state is refused. Changing one of these fields
// afterwards, such as the scale or the namespace, is enough to break the link.
PicaDisplayImageColorSnapshot Display(const PicaRenderTargetColorSnapshot& depthTarget, bool initialized) {
    PicaDisplayImageColorSnapshot image;
    image.render_target_namespace = 1;
    image.output_physical_address = 0x18500000;
    image.image_width = 4;
    image.image_height = 2;
    image.initialized = initialized;
    // 4x2 pixels at four bytes each make 32 bytes. An uninitialised image has to stay without
    // pixels, since one that carries them is refused.
    if (initialized) image.color_rgba8.assign(32, 200);
    image.has_depth_target = true;
    image.depth_target_namespace = depthTarget.render_target_namespace;
    image.depth_target_color_physical_address = depthTarget.color_physical_address;
    image.depth_target_depth_physical_address = depthTarget.depth_physical_address;
    image.depth_target_framebuffer_width = depthTarget.framebuffer_width;
    image.depth_target_framebuffer_height = depthTarget.framebuffer_height;
    image.depth_target_framebuffer_color_format = depthTarget.framebuffer_color_format;
    image.depth_target_framebuffer_depth_format = depthTarget.framebuffer_depth_format;
    image.depth_target_render_scale_permille = depthTarget.render_scale_permille;
    return image;
}

// The output address and namespace are those Display() uses, so the transfer refers to that image.
// If either builder changes its address alone, FullState() no longer holds a matching pair.
PicaDisplayTransferView Transfer() {
    PicaDisplayTransferView t;
    t.completion_id = 9;
    t.target_namespace = 1;
    t.input_physical_address = 0x18300000;
    t.output_physical_address = 0x18500000;
    t.input_width = t.output_width = 240;
    t.input_height = t.output_height = 400;
    t.flags = 0x1000;
    t.present = true;
    return t;
}

// One valid state with every group filled that EncodeSavestateRendererSections writes. The round
// trip and the presentation tests both start from it, so a change here has to keep it acceptable
// to writer and reader.
NativeA32SavestateRuntimeState FullState() {
    NativeA32SavestateRuntimeState state;
    state.native_pica_visual_replay_state = {true, Bytes{1, 2, 3}};
    state.native_pica_texture_cache.available = true;
    // The two spans touch without overlapping: source 0x1000 to 0x1200 and then 0x1200 to 0x1300,
    // destination 0 to 512 and then 512 to 768. The first texture has no producer and relies on
    // its guest extent instead.
    state.native_pica_texture_cache.entries = {Texture(16, 8, 3, 672), Produced({{0x1000, 0, 512}, {0x1200, 512, 256}})};
    state.native_pica_texture_cache.entries[0].lod_bias_raw = -5;
    state.native_pica_color_targets.available = true;
    state.native_pica_color_targets.targets = {Target(4, 2), Target(8, 8, 0)};
    // Both targets come from the same builder and share their depth address, so the second gets a
    // colour address of its own to keep the identities apart.
    state.native_pica_color_targets.targets[1].color_physical_address = 0x18600000;
    // Negative zero is a legal depth and differs from zero only in its sign bit, so it shows
    // whether reading keeps the exact bytes. The cleared stencil on the next line is legal too: a
    // target may have none.
    state.native_pica_color_targets.targets[1].depth_float32_le[3] = -0.0f;
    state.native_pica_color_targets.targets[1].stencil_u8.clear();
    state.native_pica_presentation_state.available = true;
    // Display() reads targets[0], so the colour targets have to be filled in before this line.
    state.native_pica_presentation_state.display_images = {Display(state.native_pica_color_targets.targets[0], true)};
    state.native_pica_presentation_state.last_presented_transfer = Transfer();
    return state;
}

// Gives the writer's error text, or "accepted", so that one comparison covers both outcomes and a
// failure prints the reason.
std::string EncodeMessage(const NativeA32SavestateRuntimeState& state) {
    json runtime = json::object();
    std::string error;
    return EncodeSavestateRendererSections(state, runtime, &error) ? "accepted" : error;
}

// The reader reports some faults through its error string and others, such as a missing or
// out-of-range member, by throwing. Exceptions get the prefix "exception: " so that a test can
// tell the two apart. The output is assigned only on success; after a refusal the caller's state
// is left as it was.
std::string DecodeRuntimeMessage(const json& runtime, NativeA32SavestateRuntimeState* out = nullptr) {
    NativeA32SavestateRuntimeState state;
    std::string error;
    try {
        if (!DecodeSavestateRendererSections(runtime, state, &error)) return error;
    } catch (const std::exception& exception) {
        return std::string("exception: ") + exception.what();
    }
    if (out != nullptr) *out = std::move(state);
    return "accepted";
}

// The check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value;
// after a failure the caller still gets whatever was written. The trip through MessagePack makes
// the result what a reader would parse, with binary members still binary.
json Encoded(const NativeA32SavestateRuntimeState& state) {
    json runtime = json::object();
    std::string error;
    EXPECT_TRUE(EncodeSavestateRendererSections(state, runtime, &error)) << error;
    return json::from_msgpack(json::to_msgpack(runtime));
}

TEST(SavestateRendererSections, MipChainsSumEveryLevelAtFourBytesAPixel) {
    struct Case {
        std::uint32_t width, height;
        std::uint8_t levels;
        std::optional<std::uint64_t> bytes;
    };
    // An axis stays at 1 once it gets there, so 1x1 with 32 levels is 32 pixels and 128 bytes. The
    // levels of 1024x1024 down to 1x1 add up to 1398101 pixels, or 5592404 bytes. For the largest
    // extent the pixel count still fits in 64 bits, but four bytes a pixel does not, so there is
    // no value rather than a wrapped one. A zero extent and level counts of 0 or 33 give none
    // either.
    for (const Case& c : {Case{1, 1, 32, 128}, Case{16, 8, 3, 672}, Case{16, 8, 0, std::nullopt},
                          Case{16, 8, 33, std::nullopt}, Case{0, 8, 1, std::nullopt},
                          Case{0xffffffff, 0xffffffff, 1, std::nullopt}, Case{1024, 1024, 11, 5592404}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.levels));
        EXPECT_EQ(TavroNativeGame::SavestateMipChainBytes(c.width, c.height, c.levels), c.bytes);
    }
}

// Each case goes through the writer as records and then through the reader as a document, and both
// must reach the same verdict. The available flag of the records is left at its default, false, so
// this also shows that the writer checks entries whatever the flag says.
TEST(SavestateRendererSections, TextureEntriesAreCheckedInBothDirections) {
    using Entries = std::vector<PicaTextureCacheEntrySnapshot>;
    // Both single-level cases hold the 64 bytes a 4x4 image needs, so only the native type
    // separates the accepted shadow(2, 1) from the refused shadow(0, 1).
    auto shadow = [](std::uint8_t type, std::uint8_t levels) {
        PicaTextureCacheEntrySnapshot e = Texture(4, 4, levels, levels == 1 ? 64 : 84);
        e.image_format = 1;
        e.native_type = type;
        return e;
    };
    // The content hash is part of what tells two entries apart: this one may stand beside an
    // otherwise equal texture, while an exact repeat is refused.
    PicaTextureCacheEntrySnapshot otherHash = Texture(16, 8, 3, 672);
    otherHash.content_hash = 0x9999;
    // A zero guest extent is refused here because the entry has no copy producer; Produced()
    // leaves both source dimensions at 0 and is accepted.
    PicaTextureCacheEntrySnapshot noSource = Texture(16, 8, 3, 672);
    noSource.source_height = 0;
    PicaTextureCacheEntrySnapshot zeroCompletion = Produced({{0x1000, 0, 16}});
    zeroCompletion.copy_producer_completion_id = 0;
    PicaTextureCacheEntrySnapshot sourceTooFar = Produced({{0x1000, 0, 16}});
    // 0xffffff00 plus the 1024 source bytes ends at 0x100000300, beyond what a 32-bit address can
    // reach.
    sourceTooFar.copy_producer_source_physical_address = 0xffffff00;
    struct Case {
        const char* name;
        Entries entries;
        bool valid;
    };
    // Several cases sit one step either side of a limit. 33 levels come with the 132 bytes they
    // would need, so the level count is what fails. The first destination span ends at 0x110: a
    // second one starting there touches it and is accepted, one starting at 0x10f shares a byte
    // and is refused. A span of 8 bytes at offset 1020 ends at 1028, past the 1024 bytes of the
    // source.
    const std::vector<Case> cases{
        {"1x1, 32 levels, 128 bytes", {Texture(1, 1, 32, 128)}, true},
        {"1x1, 32 levels, 127 bytes", {Texture(1, 1, 32, 127)}, false},
        {"16x8, 3 levels, 672 bytes", {Texture(16, 8, 3, 672)}, true},
        {"0 levels", {Texture(16, 8, 0, 0)}, false},
        {"33 levels", {Texture(1, 1, 33, 132)}, false},
        {"no guest extent without a producer", {noSource}, false},
        {"shadow words on a shadow texture", {shadow(2, 1)}, true},
        {"shadow words on another type", {shadow(0, 1)}, false},
        {"shadow words with mips", {shadow(2, 2)}, false},
        {"entries differing only in content hash", {Texture(16, 8, 3, 672), otherHash}, true},
        {"identical entries", {Texture(16, 8, 3, 672), Texture(16, 8, 3, 672)}, false},
        {"touching spans", {Produced({{0x1000, 0x100, 16}, {0x1010, 0x110, 16}})}, true},
        {"overlapping spans", {Produced({{0x1000, 0x100, 16}, {0x1010, 0x10f, 16}})}, false},
        {"span past the source", {Produced({{0x1000 + 1020, 0, 8}})}, false},
        {"span before the source", {Produced({{0xfff, 0, 8}})}, false},
        {"zero span", {Produced({{0x1000, 0, 0}})}, false},
        {"no spans", {Produced({})}, false},
        {"zero completion", {zeroCompletion}, false},
        {"source beyond 32 bits", {sourceTooFar}, false},
        {"same producer twice", {Produced({{0x1000, 0, 16}}), Produced({{0x1000, 0, 16}})}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeA32SavestateRuntimeState state;
        state.native_pica_texture_cache.entries = c.entries;
        const std::string written = EncodeMessage(state);
        EXPECT_EQ(written == "accepted", c.valid) << written;
        if (!c.valid) {
            // rfind with position 0 matches only at the start of the text, which makes this a
            // prefix test; the numbers after it differ from case to case.
            EXPECT_EQ(written.rfind("savestate native PICA cached texture is invalid: address=", 0), 0u);
        }

        // The same entries as a document, past the writer, meet the same rules when read.
        json runtime = {{"native_pica_texture_cache", {{"available", true}, {"entries", json::array()}}}};
        // Entries are encoded one at a time, so two entries that are valid alone but clash with
        // each other both get into the document, and the clash is left for the reader to find. An
        // entry the writer refuses even alone is rebuilt by hand below.
        for (const PicaTextureCacheEntrySnapshot& entry : c.entries) {
            NativeA32SavestateRuntimeState one;
            one.native_pica_texture_cache.entries = {entry};
            json encoded = json::object();
            std::string ignored;
            if (!EncodeSavestateRendererSections(one, encoded, &ignored)) {
                // Build the member by hand from a valid neighbour with the entry's own values.
                NativeA32SavestateRuntimeState valid;
                valid.native_pica_texture_cache.entries = {Texture(1, 1, 1, 4)};
                ASSERT_TRUE(EncodeSavestateRendererSections(valid, encoded, &ignored));
                // Only the members set here carry the entry's values; the rest, such as the
                // content hash and the physical address, stay those of the 1x1 neighbour. A new
                // case that depends on another field needs that field added to this list, or the
                // reader will not see it.
                json& member = encoded["native_pica_texture_cache"]["entries"][0];
                member["source_height"] = entry.source_height;
                member["image_width"] = entry.image_width;
                member["image_height"] = entry.image_height;
                member["mip_levels"] = entry.mip_levels;
                member["image_format"] = entry.image_format;
                member["native_type"] = entry.native_type;
                member["has_copy_producer"] = entry.has_copy_producer;
                member["copy_producer_completion_id"] = entry.copy_producer_completion_id;
                member["copy_producer_source_physical_address"] = entry.copy_producer_source_physical_address;
                member["copy_producer_source_width"] = entry.copy_producer_source_width;
                member["copy_producer_source_height"] = entry.copy_producer_source_height;
                json spans = json::array();
                for (const PicaRawCopySpan& s : entry.copy_producer_spans) {
                    spans.push_back({{"source_address", s.source_address},
                                     {"destination_address", s.destination_address},
                                     {"byte_count", s.size}});
                }
                member["copy_producer_spans"] = spans;
                member["pixel_bytes"] = json::binary(entry.pixel_bytes);
            }
            runtime["native_pica_texture_cache"]["entries"].push_back(encoded["native_pica_texture_cache"]["entries"][0]);
        }
        const std::string read = DecodeRuntimeMessage(json::from_msgpack(json::to_msgpack(runtime)));
        EXPECT_EQ(read == "accepted", c.valid) << read;
    }
}

// The refused texture needs 4 * 2 * 4 = 32 bytes and has 31. The totals in the message count only
// what was accepted before it, the 672 bytes of the first entry, and the address is printed in
// decimal: 402653184 is 0x18000000.
TEST(SavestateRendererSections, TheWriterNamesTheTextureItRefusesAndTheCountsItHadAccepted) {
    NativeA32SavestateRuntimeState state;
    state.native_pica_texture_cache.entries = {Texture(16, 8, 3, 672), Texture(4, 2, 1, 31)};
    state.native_pica_texture_cache.entries[1].content_hash = 5;
    EXPECT_EQ(EncodeMessage(state), "savestate native PICA cached texture is invalid: address=402653184 source=4x2 "
                                    "image=4x2 mips=1 bytes=31 total_bytes=672 entries=1");
    // 4096 entries are the most a state may hold. These 4097 are identical, which would be refused
    // as well, so the message shows that the count is tested before the entries are.
    state.native_pica_texture_cache.entries.assign(4097, PicaTextureCacheEntrySnapshot{});
    EXPECT_EQ(EncodeMessage(state), "savestate has too many native PICA cached textures");
}

TEST(SavestateRendererSections, EveryColourTargetRuleHasItsReasonWord) {
    // Starts from a valid 4x2 target and applies one change, so the reason word in the message
    // belongs to that change.
    auto with = [](std::function<void(PicaRenderTargetColorSnapshot&)> change) {
        PicaRenderTargetColorSnapshot t = Target(4, 2);
        change(t);
        return t;
    };
    struct Case {
        const char* name;
        std::vector<PicaRenderTargetColorSnapshot> targets;
        std::string message;
    };
    const std::string prefix = "savestate native PICA color target is invalid (";
    // The reason words are matched exactly, and with them the order of the checks. A 4x2 motion
    // guide needs 64 bytes, so 32 is wrong. A depth must be finite and from 0 to 1 inclusive,
    // where -0.0 counts as zero; 1.0000001f is the next float above 1 and is already refused. The
    // 65 default targets are refused by their number, not by their content.
    const std::vector<Case> cases{
        {"valid", {Target(4, 2)}, "accepted"},
        {"guest resolution", {Target(8, 8, 0)}, "accepted"},
        {"depth 1.0", {with([](auto& t) { t.depth_float32_le[0] = 1.0f; })}, "accepted"},
        {"depth -0.0", {with([](auto& t) { t.depth_float32_le[0] = -0.0f; })}, "accepted"},
        {"no stencil", {with([](auto& t) { t.stencil_u8.clear(); })}, "accepted"},
        {"address", {with([](auto& t) { t.color_physical_address = 0; })}, prefix + "address, 4x2)"},
        {"extent", {with([](auto& t) { t.framebuffer_height = 0; })}, prefix + "extent, 4x2)"},
        {"samples", {with([](auto& t) { t.sample_count = 4; })}, prefix + "samples, 4x2)"},
        {"color", {with([](auto& t) { t.color_rgba8.pop_back(); })}, prefix + "color, 4x2)"},
        {"guides", {with([](auto& t) { t.rigid_motion_guide_rgba16_float_le.resize(32); })}, prefix + "guides, 4x2)"},
        {"guides at guest resolution with another extent", {Target(4, 2, 0)}, prefix + "guides, 4x2)"},
        {"guides at guest resolution not empty",
         {[] {
             // 256 bytes is the right size for an 8x8 guide, so the target is refused because a
             // guide is present at scale 0, not because of its length.
             PicaRenderTargetColorSnapshot t = Target(8, 8, 0);
             t.normal_guide_rgba8.assign(256, 0);
             return t;
         }()},
         prefix + "guides, 8x8)"},
        {"depth", {with([](auto& t) { t.depth_float32_le.pop_back(); })}, prefix + "depth, 4x2)"},
        {"stencil", {with([](auto& t) { t.stencil_u8.pop_back(); })}, prefix + "stencil, 4x2)"},
        {"stencil before depth range",
         {with([](auto& t) {
             // Two faults at once: the stencil is a byte short and a depth is out of range. The
             // stencil has to be the one reported, which fixes payload sizes as checked before
             // depth values.
             t.stencil_u8.pop_back();
             t.depth_float32_le[1] = 2.0f;
         })},
         prefix + "stencil, 4x2)"},
        {"depth 1.0000001", {with([](auto& t) { t.depth_float32_le[0] = 1.0000001f; })}, prefix + "depth range, 4x2)"},
        {"negative depth", {with([](auto& t) { t.depth_float32_le[0] = -0.25f; })}, prefix + "depth range, 4x2)"},
        {"NaN depth", {with([](auto& t) { t.depth_float32_le[7] = std::nanf(""); })}, prefix + "depth range, 4x2)"},
        {"infinite depth",
         {with([](auto& t) { t.depth_float32_le[7] = std::numeric_limits<float>::infinity(); })},
         prefix + "depth range, 4x2)"},
        {"duplicate identity", {Target(4, 2), Target(4, 2)}, prefix + "duplicate identity, 4x2)"},
        {"65 targets", std::vector<PicaRenderTargetColorSnapshot>(65), "savestate has too many native PICA color targets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeA32SavestateRuntimeState state;
        state.native_pica_color_targets.targets = c.targets;
        EXPECT_EQ(EncodeMessage(state), c.message);
        if (c.message == "accepted") {
            // An accepted target also has to survive being read. Signs are compared apart because
            // -0.0f == 0.0f holds, so an ordinary comparison would miss a lost sign bit.
            NativeA32SavestateRuntimeState decoded;
            ASSERT_EQ(DecodeRuntimeMessage(Encoded(state), &decoded), "accepted");
            ASSERT_EQ(decoded.native_pica_color_targets.targets.size(), 1u);
            EXPECT_EQ(std::signbit(decoded.native_pica_color_targets.targets[0].depth_float32_le[0]),
                      std::signbit(c.targets[0].depth_float32_le[0]));
        }
    }
}

// Goes from records to a document, back to records and to a document again, then compares the two
// documents. That covers every written member without comparing the records field by field; the
// checks after it pin a few values directly, so that a value lost in both documents is noticed for
// those.
TEST(SavestateRendererSections, AWrittenStateReadsBackIntoTheSameRecords) {
    const NativeA32SavestateRuntimeState state = FullState();
    NativeA32SavestateRuntimeState decoded;
    ASSERT_EQ(DecodeRuntimeMessage(Encoded(state), &decoded), "accepted");
    json again = json::object();
    std::string error;
    ASSERT_TRUE(EncodeSavestateRendererSections(decoded, again, &error)) << error;
    // In this comparison depth is raw bytes, so a sign lost while reading the -0.0f of the second
    // target shows up here. The float vector comparison further down treats both zeros as equal.
    EXPECT_EQ(json::from_msgpack(json::to_msgpack(again)), Encoded(state));
    EXPECT_EQ(decoded.native_pica_texture_cache.entries[0].lod_bias_raw, -5);
    EXPECT_EQ(decoded.native_pica_texture_cache.entries[1].copy_producer_spans.size(), 2u);
    EXPECT_EQ(decoded.native_pica_color_targets.targets[1].depth_float32_le,
              state.native_pica_color_targets.targets[1].depth_float32_le);
    EXPECT_TRUE(decoded.native_pica_presentation_state.last_presented_transfer.has_value());
    EXPECT_EQ(decoded.native_pica_visual_replay_state.payload, (Bytes{1, 2, 3}));

    // Every group is written with its flag, also when it is false.
    const json empty = Encoded(NativeA32SavestateRuntimeState{});
    for (const char* group : {"native_pica_visual_replay_state", "native_pica_texture_cache",
                              "native_pica_color_targets", "native_pica_presentation_state"}) {
        EXPECT_EQ(empty.at(group).at("available"), false) << group;
    }
    // A missing transfer is still written, as an object holding nothing but its false flag. Guest
    // framebuffers are different: this encoder leaves no member for them in the document, and the
    // presentation test adds them through EncodeSavestateGuestFramebuffers.
    EXPECT_EQ(empty["native_pica_presentation_state"]["last_presented_transfer"], json({{"available", false}}));
    EXPECT_FALSE(empty.contains("native_pica_guest_framebuffers"));
}

// Guides may be missing only all together, and so may depth and stencil; the reader then fills in
// defaults. Part of a group is refused. The available flag is never set here, so the test also
// shows that the target list is read when the flag is false.
TEST(SavestateRendererSections, TheLoaderSynthesisesMissingGuidesAndDepthAndRefusesHalfPayloads) {
    NativeA32SavestateRuntimeState state;
    state.native_pica_color_targets.targets = {Target(2, 1, 1500)};
    const json valid = Encoded(state);
    // Both helpers edit a fresh copy of the valid document, so no case sees the changes of
    // another.
    auto without = [&](std::vector<const char*> keys) {
        json runtime = valid;
        for (const char* key : keys) runtime["native_pica_color_targets"]["targets"][0].erase(key);
        return runtime;
    };
    auto with = [&](const char* key, json value) {
        json runtime = valid;
        runtime["native_pica_color_targets"]["targets"][0][key] = std::move(value);
        return runtime;
    };
    const std::vector<const char*> guides{"normal_guide_rgba8", "material_guide_rgba8", "ambient_guide_rgba8",
                                          "rigid_motion_guide_rgba16_float_le", "shadow_r32_uint_le"};
    NativeA32SavestateRuntimeState decoded;
    ASSERT_EQ(DecodeRuntimeMessage(without(guides), &decoded), "accepted");
    // This reference points into decoded, which the next successful decode replaces, so the guide
    // checks have to stay ahead of that call.
    const PicaRenderTargetColorSnapshot& t = decoded.native_pica_color_targets.targets.at(0);
    // The image has two pixels, so each default pattern appears twice: 8 bytes for a four-byte
    // guide and 16 for the motion guide.
    EXPECT_EQ(t.normal_guide_rgba8, (Bytes{128, 128, 255, 0, 128, 128, 255, 0}));
    EXPECT_EQ(t.material_guide_rgba8, Bytes(8, 0));
    EXPECT_EQ(t.rigid_motion_guide_rgba16_float_le, Bytes(16, 0));
    EXPECT_EQ(t.ambient_guide_rgba8, (Bytes{255, 255, 255, 0, 255, 255, 255, 0}));
    EXPECT_EQ(t.shadow_r32_uint_le, Bytes(8, 255));

    // With both members gone the depth becomes 1.0 for each pixel and the stencil stays empty. A
    // target without a stencil can still be written and read, because its member is then present
    // but empty, which differs from the member being absent.
    ASSERT_EQ(DecodeRuntimeMessage(without({"depth_float32_le", "stencil_u8"}), &decoded), "accepted");
    EXPECT_EQ(decoded.native_pica_color_targets.targets.at(0).depth_float32_le, std::vector<float>(2, 1.0f));
    EXPECT_TRUE(decoded.native_pica_color_targets.targets.at(0).stencil_u8.empty());

    struct Case {
        const char* name;
        json runtime;
        std::string message;
    };
    // Similar faults give different messages depending on where they are caught. A depth payload
    // of 7 bytes is not a whole number of floats and fails as a payload; 12 bytes are three good
    // floats for two pixels and fail as a target. A framebuffer width of 65536 does not fit its
    // 16-bit field and is thrown, hence the exception prefix.
    const std::vector<Case> cases{
        {"one guide key", without({"material_guide_rgba8", "ambient_guide_rgba8", "rigid_motion_guide_rgba16_float_le",
                                   "shadow_r32_uint_le"}),
         "savestate native PICA guide payload is incomplete"},
        {"a guide not binary", with("normal_guide_rgba8", "pixels"), "savestate native PICA guide payload is invalid"},
        {"colour not binary", with("color_rgba8", json::array()), "savestate native PICA color payload is invalid"},
        {"colour of another size", with("color_rgba8", json::binary(Bytes(7))),
         "savestate native PICA color target is invalid"},
        {"only depth", without({"stencil_u8"}), "savestate native PICA depth payload is invalid"},
        {"only stencil", without({"depth_float32_le"}), "savestate native PICA depth payload is invalid"},
        {"depth not binary", with("depth_float32_le", 1.0), "savestate native PICA depth payload is invalid"},
        {"depth of a partial value", with("depth_float32_le", json::binary(Bytes(7))),
         "savestate native PICA depth payload is invalid"},
        {"depth of another count", with("depth_float32_le", json::binary(Bytes(12))),
         "savestate native PICA color target is invalid"},
        {"samples", with("sample_count", 2), "savestate native PICA color target is invalid"},
        {"a width beyond 16 bits", with("framebuffer_width", 65536),
         "exception: savestate member \"framebuffer_width\" is out of range"},
        {"targets not a list", json{{"native_pica_color_targets", {{"targets", 1}}}},
         "savestate native PICA color target list is invalid"},
        {"65 targets", json{{"native_pica_color_targets", {{"targets", json::array()}}}}, ""},
    };
    // The case is taken by value because an empty message marks the one whose list is filled here.
    // It gets 65 null entries, one over the limit of 64; the list is what gets reported, so the
    // count is checked before an entry is read.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        if (c.message.empty()) {
            for (int i = 0; i < 65; ++i) c.runtime["native_pica_color_targets"]["targets"].push_back(nullptr);
            c.message = "savestate native PICA color target list is invalid";
        }
        EXPECT_EQ(DecodeRuntimeMessage(json::from_msgpack(json::to_msgpack(c.runtime))), c.message);
    }
}

// Each case makes one edit to a full valid document and expects one exact message. For
// presentation and guest framebuffers a false available flag means the contents are not looked at,
// so content that would otherwise be refused passes.
TEST(SavestateRendererSections, PresentationGuestFramebuffersReplayAndListsWhenRead) {
    const NativeA32SavestateRuntimeState full = FullState();
    const json valid = Encoded(full);
    auto change = [&](std::function<void(json&)> edit) {
        json runtime = valid;
        edit(runtime);
        return runtime;
    };
    NativeA32SavestateRuntimeState framebuffers;
    framebuffers.native_pica_guest_framebuffers.available = true;
    framebuffers.native_pica_guest_framebuffers.targets = {Target(1, 1)};
    // The framebuffer extent is set apart from the 1x1 image, so the payloads stay tiny while the
    // width is tested: 400 by 240 is accepted and 404 by 240 is not.
    framebuffers.native_pica_guest_framebuffers.targets[0].framebuffer_width = 400;
    framebuffers.native_pica_guest_framebuffers.targets[0].framebuffer_height = 240;
    // This document holds the guest framebuffers and nothing else, and it is accepted, so the
    // reader does not require the other groups to be present.
    const json guest400 = {{"native_pica_guest_framebuffers",
                            EncodeSavestateGuestFramebuffers(framebuffers.native_pica_guest_framebuffers)}};
    json guest404 = guest400;
    guest404["native_pica_guest_framebuffers"]["targets"][0]["framebuffer_width"] = 404;
    json guestUnavailable = guest404;
    guestUnavailable["native_pica_guest_framebuffers"]["available"] = false;
    json presentationUnavailable = valid;
    presentationUnavailable["native_pica_presentation_state"] = {{"available", false}, {"display_images", 5}};

    struct Case {
        const char* name;
        json runtime;
        std::string message;
    };
    const std::vector<Case> cases{
        {"valid", valid, "accepted"},
        {"guest framebuffer 400 wide", guest400, "accepted"},
        {"guest framebuffer 404 wide", guest404, "savestate guest framebuffer is invalid"},
        {"guest framebuffers not available are not read", guestUnavailable, "accepted"},
        {"presentation not available is not read", presentationUnavailable, "accepted"},
        {"guest framebuffer list not an array",
         json{{"native_pica_guest_framebuffers", {{"available", true}, {"targets", "x"}}}},
         "savestate guest framebuffer list is invalid"},
        {"unknown depth target",
         change([](json& r) {
             // The only targets in the document have scales 1000 and 0. With 2000 the reference
             // matches neither, although its addresses are still right.
             r["native_pica_presentation_state"]["display_images"][0]["depth_target_render_scale_permille"] = 2000;
         }),
         "savestate native PICA display image is invalid"},
        {"display pixels not binary",
         change([](json& r) { r["native_pica_presentation_state"]["display_images"][0]["color_rgba8"] = "x"; }),
         "savestate native PICA display payload is invalid"},
        {"uninitialised display with pixels",
         change([](json& r) { r["native_pica_presentation_state"]["display_images"][0]["initialized"] = false; }),
         "savestate native PICA display image is invalid"},
        {"display list not an array",
         change([](json& r) { r["native_pica_presentation_state"]["display_images"] = json::object(); }),
         "savestate native PICA display image list is invalid"},
        {"last transfer to an uninitialised image",
         change([](json& r) {
             // The pixels are removed along with the flag, which leaves the image valid in itself.
             // What remains wrong is that the last transfer presents an image with no content.
             json& image = r["native_pica_presentation_state"]["display_images"][0];
             image["initialized"] = false;
             image["color_rgba8"] = json::binary(Bytes{});
         }),
         "savestate native PICA last presentation is invalid"},
        {"last transfer mode 2",
         change([](json& r) { r["native_pica_presentation_state"]["last_presented_transfer"]["presentation_mode"] = 2; }),
         "savestate native PICA last presentation is invalid"},
        {"replay payload not binary", change([](json& r) { r["native_pica_visual_replay_state"]["payload"] = 1; }),
         "savestate native PICA visual replay payload is invalid"},
        {"replay marked available but empty",
         change([](json& r) { r["native_pica_visual_replay_state"]["payload"] = json::binary(Bytes{}); }),
         "savestate native PICA visual replay state is incomplete"},
        {"texture list not an array", change([](json& r) { r["native_pica_texture_cache"]["entries"] = 3; }),
         "savestate native PICA texture cache list is invalid"},
        {"texture pixels not binary",
         change([](json& r) { r["native_pica_texture_cache"]["entries"][0]["pixel_bytes"] = "x"; }),
         "savestate native PICA texture payload is invalid"},
        {"spans empty",
         change([](json& r) { r["native_pica_texture_cache"]["entries"][1]["copy_producer_spans"] = json::array(); }),
         "savestate native PICA copy producer spans are invalid"},
        {"zero span", change([](json& r) { r["native_pica_texture_cache"]["entries"][1]["copy_producer_spans"][1]["byte_count"] = 0; }),
         "savestate native PICA copy producer span is invalid"},
        {"missing required member",
         change([](json& r) { r["native_pica_texture_cache"]["entries"][0].erase("custom_replacement"); }),
         "exception: [json.exception.out_of_range.403] key 'custom_replacement' not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeRuntimeMessage(json::from_msgpack(json::to_msgpack(c.runtime))), c.message);
    }
    // 4097 entries are one over the texture limit. The document has no available member and the
    // list is still checked, so the texture list does not depend on the flag being there.
    json manyTextures = {{"native_pica_texture_cache", {{"entries", json::array()}}}};
    for (int i = 0; i < 4097; ++i) manyTextures["native_pica_texture_cache"]["entries"].push_back(nullptr);
    EXPECT_EQ(DecodeRuntimeMessage(manyTextures), "savestate native PICA texture cache list is invalid");

    // The writer refuses the same presentation faults.
    NativeA32SavestateRuntimeState uninitialised = full;
    // As in the reader case, the pixels go together with the flag, so the refusal comes from the
    // last transfer and not from the image.
    uninitialised.native_pica_presentation_state.display_images[0].initialized = false;
    uninitialised.native_pica_presentation_state.display_images[0].color_rgba8.clear();
    EXPECT_EQ(EncodeMessage(uninitialised), "savestate native PICA last presentation is invalid");
    NativeA32SavestateRuntimeState unknownDepth = full;
    unknownDepth.native_pica_presentation_state.display_images[0].depth_target_namespace = 5;
    EXPECT_EQ(EncodeMessage(unknownDepth), "savestate native PICA display image is invalid");
    NativeA32SavestateRuntimeState replay = full;
    // The payload of three bytes stays while the flag is turned off; the writer refuses the
    // mismatch instead of dropping the bytes.
    replay.native_pica_visual_replay_state.available = false;
    EXPECT_EQ(EncodeMessage(replay), "savestate native PICA visual replay state is invalid");
    NativeA32SavestateRuntimeState images = full;
    // Grows the list from one image to 65, one more than is allowed.
    images.native_pica_presentation_state.display_images.resize(65);
    EXPECT_EQ(EncodeMessage(images), "savestate has too many native PICA display images");
}

// Virtual memory in use now, from the kernel's view of this process.
std::uint64_t VirtualBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel gives this value in kB after the seven characters of the label. stoull skips
        // the blanks and stops at the unit, and the factor 1024 turns the number into bytes. If no
        // such line is found the result is 0.
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    }
    return 0;
}

// Has to run in a child process: the limit applies to the whole process, and lowering the hard
// limit cannot be undone without privilege. A failed allocation throws bad_alloc, which
// DecodeRuntimeMessage turns into an "exception: " text, so it ends in exit code 1 like any other
// wrong message. The text goes to stderr, where the death test matches it.
[[noreturn]] void DecodeUnderAddressLimit(const Bytes& messagePack) {
    // Parsing comes before the limit is set, so the memory of the document is part of the baseline
    // and the 256 MiB are left for decoding alone.
    const json document = json::from_msgpack(messagePack);
    const std::uint64_t allowed = VirtualBytes() + (256ull << 20);
    const rlimit limit{allowed, allowed};
    setrlimit(RLIMIT_AS, &limit);
    const std::string message = DecodeRuntimeMessage(document);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(message == "savestate native PICA color target is invalid" ? 0 : 1);
}

TEST(SavestateRendererSections, AHugeExtentWithFewColourBytesIsRefusedWithoutALargeAllocation) {
    NativeA32SavestateRuntimeState state;
    state.native_pica_color_targets.targets = {Target(1, 1, 1500)};
    json runtime = Encoded(state);
    // The image claims 60000 x 60000 pixels but keeps the four colour bytes of a 1x1 image.
    // Removing the guides, depth and stencil sends the reader down the path that fills in
    // defaults, where depth alone would take 14.4 GB. The colour size therefore has to be checked
    // before defaults are made.
    json& target = runtime["native_pica_color_targets"]["targets"][0];
    target["image_width"] = 60000;
    target["image_height"] = 60000;
    for (const char* key : {"normal_guide_rgba8", "material_guide_rgba8", "ambient_guide_rgba8",
                            "rigid_motion_guide_rgba16_float_le", "shadow_r32_uint_le", "depth_float32_le",
                            "stencil_u8"}) {
        target.erase(key);
    }
    const Bytes messagePack = json::to_msgpack(runtime);
    // In a child whose address space may grow by 256 MiB only: sizing guides or depth for 3.6e9 pixels
    // would fail there.
    EXPECT_EXIT(DecodeUnderAddressLimit(messagePack), ::testing::ExitedWithCode(0),
                "savestate native PICA color target is invalid");
}

}  // namespace

#include "tavro_native/savestate/savestate_container.h"
#include "tavro_native/savestate/savestate_topscreen_state.h"

namespace {

// Reads a stored state file through the container stage and decodes it, so the reader is tested on
// a document that the writer in this test did not produce.
TEST(SavestateRendererSections, AStateBuiltByPython3DecodesEveryGroup) {
    json document;
    std::string error;
    ASSERT_TRUE(TavroNativeGame::ReadNativeA32StateDocument(TAVRO_SAVESTATE_SEED, document, nullptr, &error)) << error;
    NativeA32SavestateRuntimeState state;
    ASSERT_EQ(DecodeRuntimeMessage(document.at("runtime"), &state), "accepted");
    EXPECT_EQ(state.native_pica_texture_cache.entries.size(), 1u);
    // Two pixels at four bytes each give the 8 bytes.
    EXPECT_EQ(state.native_pica_color_targets.targets.at(0).normal_guide_rgba8.size(), 8u);  // synthesised
    EXPECT_EQ(state.native_pica_guest_framebuffers.targets.size(), 1u);
    EXPECT_TRUE(state.native_pica_presentation_state.last_presented_transfer.has_value());
    // The top-screen state lies in the same runtime object but has its own decoder, so it is read
    // separately from the renderer sections.
    const auto topScreen = TavroNativeGame::DecodeTopScreenTemporalState(document["runtime"]["topscreen_temporal_state"]);
    EXPECT_TRUE(topScreen.has_projection);
    EXPECT_EQ(topScreen.projection.offset_x, 1.5f);
}

}  // namespace

namespace {

// A pixel takes 33 bytes: 4 for colour, 24 for the five guides, 4 for depth and 1 for stencil. Two
// targets of 8388608 pixels come to 528 MiB, while either one alone stays under the bound.
TEST(SavestateRendererSections, ColourTargetBytesAreBoundedOverTheWholeList) {
    // 4096 x 2048 pixels with every guide, depth and stencil: 264 MiB a target, so the second passes
    // the 512 MiB bound.
    NativeA32SavestateRuntimeState state;
    state.native_pica_color_targets.targets.push_back(Target(4096, 2048));
    state.native_pica_color_targets.targets.push_back(state.native_pica_color_targets.targets[0]);
    // Without an address of its own the second target would repeat the identity of the first,
    // which is a separate reason for refusal.
    state.native_pica_color_targets.targets[1].color_physical_address = 0x18700000;
    EXPECT_EQ(EncodeMessage(state), "savestate native PICA color target is invalid (total bytes, 4096x2048)");
}

}  // namespace
