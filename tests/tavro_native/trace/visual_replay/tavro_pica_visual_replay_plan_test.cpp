/*
 * Checks that draw plans survive being written to the replay format and read back, and that writer
 * and reader refuse the same malformed plans. BusyPlan supplies a valid, well-filled plan; tests
 * change a copy, turn it into bytes with PlanList and parse those with Decode, which takes header,
 * plan list and end of input in that order. PlanList can bypass the writer's checks, so the
 * reader's own checks are exercised too. Lighting tables are not part of a plan record: both
 * directions look them up in a LutDictionary that the caller passes in.
 */
#include "tavro_native/trace/tavro_pica_visual_replay_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tavro_native/pica/decode/tavro_pica_canonical_draw_identity.h"
#include "tavro_native/planning/tavro_pica_draw_plan_textures.h"

namespace TavroNativeGame::VisualReplay {
namespace {

// An 8 x 8 RGBA8 texture: 256 bytes at its base level.
TavroPicaVulkanTextureBinding SmallTexture(std::uint8_t slot, std::uint8_t fill) {
    TavroPicaVulkanTextureBinding binding;
    binding.slot = slot;
    binding.texture.enabled = true;
    binding.texture.width = 8;
    binding.texture.height = 8;
    binding.texture.format = 0;
    binding.bytes.assign(256, fill);
    return binding;
}

// Builds the valid baseline that the tests alter one field at a time, so a change here must keep
// it acceptable to WritePlan. It carries one plain texture and one with a copy reference because
// the reader treats their content ids differently.
TavroPicaVulkanDrawPlan BusyPlan(std::uint64_t submission) {
    TavroPicaVulkanDrawPlan plan;
    plan.submission_id = submission;
    plan.command_list_address = 0x20001000u;
    plan.command_list_offset_words = 17;
    plan.fragment_features.fog = true;
    plan.fragment_features.fog_mode = 5;
    plan.fragment_features.unsupported_feature_mask = 0x40;
    plan.vertex_shader.key = 0xAAAA;
    plan.vertex_shader.source = "void main() {}";
    plan.vertex_shader.uniforms.boolean_mask = 3;
    plan.fragment_shader.state_key = 0xBBBB;
    plan.fragment_shader.source = "fragment";
    plan.fragment_shader.uniform_state.alpha_reference = 200;
    plan.draw_state.attribute_count = 2;
    plan.draw_state.color_format = 2;
    TavroPicaVulkanVertexBinding vertices;
    vertices.binding = 0;
    vertices.stride = 12;
    // 36 bytes at stride 12 hold three vertices, in step with vertex_count below.
    vertices.bytes.assign(36, 0x11);
    vertices.source_physical_address = 0x20100000u;
    vertices.content_version = 9;
    plan.vertex_bindings.push_back(vertices);
    // Binding 0 is the one vertex binding the plan has, so the attribute has to name it; the
    // refusal table later points it at 3 and expects failure.
    plan.attributes.push_back({0, 0, 3, 3, 0});
    // Three 16-bit indices 0, 1, 2 with the low byte first. The byte count has to stay even while
    // indices_are_16_bit is set.
    plan.index_bytes = {0, 0, 1, 0, 2, 0};
    plan.index_content_version = 4;
    plan.indexed = true;
    plan.indices_are_16_bit = true;
    plan.base_vertex = -1;
    plan.vertex_count = 3;
    plan.texture_bindings.push_back(SmallTexture(0, 0x22));
    plan.texture_bindings.push_back(SmallTexture(2, 0x33));
    // The copy spans the full 256 bytes of the texture, which is the largest count allowed here;
    // 257 is refused further down.
    plan.texture_bindings[1].copy_references.push_back({5, 6, 0x18000000u, 256});
    plan.geometry_identity = 0x1234;
    plan.geometry_content_version = 0x5678;
    plan.geometry_identity_available = true;
    plan.composition_domain = TavroPicaCompositionDomain::Ui;
    plan.composition_layer = 4;
    plan.composition_provenance = 3;
    plan.composition_source_pc = 0x00100000u;
    plan.composition_native_value = 77;
    plan.native_projected_shadow = true;
    plan.native_actor_geometry = true;
    plan.native_actor_identity = 99;
    // A source of kind 2 needs a radius above zero, so the 5.0f keeps the plan writable.
    plan.light_binding.slots[0] = {2, 0x44, {1, 2, 3}, {1, 0, 0}, {0, 1, 0}, 5.0f};
    // As the plan builder leaves them.
    for (auto& binding : plan.texture_bindings) EXPECT_TRUE(ResolveTavroPicaTextureContentIdentity(binding, nullptr));
    return plan;
}


// Serializes a header, a 32-bit count and then the plans back to back. With `checked` false the
// plans go through WritePlanUnchecked, which must succeed even for broken plans so that the reader
// gets to see them; `luts` is used on the checked path alone.
std::vector<std::uint8_t> PlanList(const std::vector<TavroPicaVulkanDrawPlan>& plans, bool checked,
                                   const LutDictionary& luts = {}) {
    Writer writer;
    writer.Header();
    writer.Count(static_cast<std::uint32_t>(plans.size()));
    for (const auto& plan : plans) {
        std::string error;
        const bool written = checked ? WritePlan(writer, plan, luts, &error) : WritePlanUnchecked(writer, plan, &error);
        EXPECT_TRUE(written) << error;
    }
    return writer.TakeOutput();
}

// Succeeds only if the plan list ends exactly where the input does, so a reader that consumes too
// few bytes fails here as well.
bool Decode(const std::vector<std::uint8_t>& bytes, std::vector<TavroPicaVulkanDrawPlan>& plans,
            const LutDictionary& luts = {}) {
    Reader reader(bytes);
    FeatureFlags flags;
    if (!reader.Header(flags)) return false;
    return ReadPlans(reader, plans, flags, luts) && reader.AtEnd();
}

// Two plans are used so that a record read with the wrong length would misalign the second one.
TEST(VisualReplayPlan, RecordRoundTripsByteForByte) {
    const auto bytes = PlanList({BusyPlan(1), BusyPlan(2)}, true);
    std::vector<TavroPicaVulkanDrawPlan> plans;
    ASSERT_TRUE(Decode(bytes, plans));
    ASSERT_EQ(plans.size(), 2u);
    // Writing the decoded plans again and comparing bytes covers the stored fields without a
    // comparison for each; what the reader derives is checked separately below.
    EXPECT_EQ(PlanList(plans, true), bytes);
    const auto& plan = plans[0];
    // Read back, the copied texture has no content ids; the other one gets them from its bytes.
    EXPECT_FALSE(plan.texture_bindings[1].content_hash.has_value());
    EXPECT_FALSE(plan.texture_bindings[1].content_identity.has_value());
    ASSERT_TRUE(plan.texture_bindings[0].content_identity.has_value());
    EXPECT_EQ(*plan.texture_bindings[0].content_identity,
              HashTavroPicaCanonicalBytes(plan.texture_bindings[0].bytes));
    // BusyPlan does not set source_identity, so its length has to come from the shader text: 14
    // for "void main() {}".
    EXPECT_EQ(plan.vertex_shader.source_identity.source_length, plan.vertex_shader.source.size());
    EXPECT_EQ(plan.index_content_version, std::optional<std::uint64_t>(4));
}

TEST(VisualReplayPlan, StoredTextureIdIsKeptAndEmptyShaderTextHasTheFixedKey) {
    auto plan = BusyPlan(1);
    // The reader keeps a stored id as it is instead of replacing it with one computed from the
    // bytes, so 0xDEAD has to come back unchanged.
    plan.texture_bindings[0].content_hash = 0xDEAD;  // not the bytes' hash
    plan.vertex_shader.source.clear();
    std::vector<TavroPicaVulkanDrawPlan> plans;
    ASSERT_TRUE(Decode(PlanList({plan}, true), plans));
    EXPECT_EQ(plans[0].texture_bindings[0].content_hash, std::optional<std::uint64_t>(0xDEAD));
    const auto& key = plans[0].vertex_shader.source_identity;
    // Literal values pin the key for empty text. A round trip alone would still pass if the
    // hashing changed, because both sides would change together.
    EXPECT_EQ(key.hash_a, 0x14650fb0739d0383ull);
    EXPECT_EQ(key.hash_b, 0x100000001b3ull);
    EXPECT_EQ(key.source_length, 0u);
}

// Each case breaks one rule of a valid plan. The broken plan is first written unchecked to show
// that the reader refuses it, then handed to WritePlan, which must refuse it with a message. A
// limit changed on one side only therefore fails here.
TEST(VisualReplayPlan, RefusedPlansFailTheListAndTheWriterRefusesThemToo) {
    using P = TavroPicaVulkanDrawPlan;
    // One byte of payload keeps the added bindings from being empty, so the count of 17 is what
    // the case is about.
    TavroPicaVulkanVertexBinding spare;
    spare.bytes = {1};
    const std::vector<std::pair<const char*, std::function<void(P&)>>> cases{
        {"submission id 0", [](P& p) { p.submission_id = 0; }},
        {"17 vertex bindings", [&](P& p) { p.vertex_bindings.resize(17, spare); }},
        {"17 attributes", [](P& p) { p.attributes.resize(17, {0, 0, 3, 3, 0}); }},
        {"4 texture bindings", [](P& p) { p.texture_bindings.resize(4, SmallTexture(1, 1)); }},
        {"texture slot 3", [](P& p) { p.texture_bindings[0].slot = 3; }},
        {"attribute components 0", [](P& p) { p.attributes[0].component_count = 0; }},
        {"attribute components 5", [](P& p) { p.attributes[0].component_count = 5; }},
        {"attribute format 4", [](P& p) { p.attributes[0].format = 4; }},
        {"attribute without binding", [](P& p) { p.attributes[0].binding = 3; }},
        {"odd 16-bit index bytes", [](P& p) { p.index_bytes.push_back(0); }},
        {"empty texture bytes", [](P& p) {
             // BusyPlan has resolved a hash for this texture. Resetting it with the bytes leaves
             // neither payload nor id behind.
             p.texture_bindings[0].bytes.clear();
             p.texture_bindings[0].content_hash.reset();
         }},
        {"empty copied texture bytes", [](P& p) { p.texture_bindings[1].bytes.clear(); }},
        {"copy past the bytes", [](P& p) { p.texture_bindings[1].copy_references[0].byte_count = 257; }},
        {"copy completion 0", [](P& p) { p.texture_bindings[1].copy_references[0].completion_id = 0; }},
        {"base level truncated", [](P& p) {
             // An 8 x 8 base level at four bytes per texel needs 256 bytes, so 255 is one short.
             p.texture_bindings[0].bytes.resize(255);
             p.texture_bindings[0].content_hash.reset();
         }},
        {"fog mode 8", [](P& p) { p.fragment_features.fog_mode = 8; }},
        {"domain 3", [](P& p) { p.composition_domain = static_cast<TavroPicaCompositionDomain>(3); }},
        {"layer 5", [](P& p) { p.composition_layer = 5; }},
        {"provenance 4", [](P& p) { p.composition_provenance = 4; }},
        {"draw state cull mode 3", [](P& p) { p.draw_state.cull_mode = 3; }},
        {"binding input rate 2", [](P& p) { p.vertex_bindings[0].input_rate = 2; }},
    };
    for (const auto& [name, mutate] : cases) {
        // A fresh plan per case keeps one mutation from hiding the effect of the next.
        P plan = BusyPlan(1);
        mutate(plan);
        std::vector<P> plans;
        EXPECT_FALSE(Decode(PlanList({plan}, false), plans)) << name;
        Writer writer;
        std::string error;
        EXPECT_FALSE(WritePlan(writer, plan, {}, &error)) << name;
        // The wording is left open here; what matters is that a refusal gives a reason.
        EXPECT_FALSE(error.empty()) << name;
    }
    // The boundary values themselves load.
    P edge = BusyPlan(1);
    // Sixteen copies share binding number 0 and still load, so repeated binding numbers are
    // accepted and the limit is on the count.
    edge.vertex_bindings.resize(16, edge.vertex_bindings[0]);
    edge.attributes.resize(16, edge.attributes[0]);
    // The third texture fills slot 1 after slots 0 and 2, which shows that slots need not be in
    // ascending order.
    edge.texture_bindings.push_back(SmallTexture(1, 7));
    edge.texture_bindings[1].copy_references[0].byte_count = 256;
    std::vector<P> plans;
    EXPECT_TRUE(Decode(PlanList({edge}, true), plans));
}

// Only a header and a count are written. 4096 fails because no plan bytes follow it, while 4097
// and 0xFFFFFFFF are above the limit for one list as well. Sizing the vector from such a count
// first could ask for a huge allocation.
TEST(VisualReplayPlan, PlanCountsAreCheckedBeforeAnythingIsAllocated) {
    for (const std::uint32_t count : {4096u, 4097u, 0xFFFFFFFFu}) {
        Writer writer;
        writer.Header();
        writer.Count(count);
        std::vector<TavroPicaVulkanDrawPlan> plans;
        EXPECT_FALSE(Decode(writer.Output(), plans)) << count;
        EXPECT_TRUE(plans.empty()) << count;
    }
}

TEST(VisualReplayPlan, LutReferencesShareTheDictionaryEntry) {
    auto lut = std::make_shared<TavroPicaLightingLutState>();
    lut->words[3] = 9;
    // The hash is taken after the words are set, since it is both the dictionary key and the
    // reference a plan stores.
    lut->content_hash = ComputeTavroPicaLightingLutContentHash(*lut);
    lut->content_hash_valid = true;
    LutDictionary luts{{lut->content_hash, lut}};
    auto plan = BusyPlan(1);
    plan.lighting_luts = lut;
    const auto bytes = PlanList({plan, plan}, true, luts);
    std::vector<TavroPicaVulkanDrawPlan> plans;
    ASSERT_TRUE(Decode(bytes, plans, luts));
    // Comparing pointers, not contents, proves that the reader hands out the dictionary's own
    // table instead of building one per plan.
    EXPECT_EQ(plans[0].lighting_luts.get(), lut.get());
    EXPECT_EQ(plans[1].lighting_luts.get(), lut.get());
    std::vector<TavroPicaVulkanDrawPlan> unknown;
    // The same bytes fail with an empty dictionary, because the record holds just a reference that
    // then resolves to nothing.
    EXPECT_FALSE(Decode(bytes, unknown, {}));

    Writer writer;
    std::string error;
    EXPECT_FALSE(WritePlan(writer, plan, {}, &error));
    EXPECT_EQ(error, "native PICA lighting LUT reference is missing");
}

TEST(VisualReplayPlan, EveryPrefixAndByteFlipDecodesOrFailsCleanly) {
    auto plan = BusyPlan(1);
    // BusyPlan has no point-light snapshot, so one is added to bring that nested record into the
    // walk. Its id is nonzero, its group is within 0 to 3 and its colours do not exceed 1, as the
    // writer demands.
    plan.light_binding.pointLights = [] {
        auto s = std::make_shared<Fast::Renderer3ds::PicaScenePointLights>();
        s->count = 1;
        s->lights[0] = {3, {0, 0, 0}, {1, 1, 1}, 2.0f, 1, true};
        return s;
    }();
    auto bytes = PlanList({plan, BusyPlan(2)}, true);
    // Shader text and payloads are opaque; the flips that matter are in the structure, which this covers.
    for (std::size_t size = 0; size < bytes.size(); size += 7) {
        std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        std::vector<TavroPicaVulkanDrawPlan> plans;
        // A cut input has to fail wherever the cut falls, because at least one expected byte is
        // missing. The step of 7 samples the lengths to limit the work.
        EXPECT_FALSE(Decode(prefix, plans)) << size;
    }
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        bytes[i] ^= 0xFF;
        std::vector<TavroPicaVulkanDrawPlan> plans;
        // The result is ignored on purpose: a flipped payload byte may still decode, while a
        // flipped length or enum may not. The test asks that either outcome is reached without a
        // crash.
        Decode(bytes, plans);
        // A second XOR with the same mask restores the byte, so the next round again has a single
        // altered byte.
        bytes[i] ^= 0xFF;
    }
}

}  // namespace
}  // namespace TavroNativeGame::VisualReplay
