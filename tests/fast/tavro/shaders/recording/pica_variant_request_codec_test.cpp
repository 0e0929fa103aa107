/*
 * Checks that a pipeline request survives being written as a JSON record and read back, and that
 * damaged records are refused with a message that names the reason. The tests encode sample
 * requests together with a witness taken from a compile result, pass most of them through text,
 * and compare the decoded fields bit for bit. Refusal tests start from one valid record and change
 * a single member, so the message can only concern that member. The last tests look at the witness
 * alone: where its identities come from and when its vertex flags are set.
 */
#include "fast/tavro/shaders/recording/pica_variant_request_codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fast/tavro/shaders/recording/pica_variant_request_witness.h"
#include "recording_test_support.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Tavro;
using nlohmann::json;
using recording_test::SampleRequest;
using recording_test::SampleResult;

// Comparing bits tells -0.0 from 0.0, which compare equal as floats, and would accept a NaN that
// came back unchanged.
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// Every field the record carries, compared bit for bit; the ones it does not carry at their defaults.
void ExpectRecordedFieldsEqual(const PicaShaderPipelineRequest& actual, const PicaShaderPipelineRequest& expected) {
    EXPECT_EQ(actual.vertex_shader_identity, expected.vertex_shader_identity);
    EXPECT_EQ(actual.fragment_shader_identity, expected.fragment_shader_identity);
    EXPECT_EQ(actual.framebuffer_width, expected.framebuffer_width);
    EXPECT_EQ(actual.framebuffer_height, expected.framebuffer_height);
    EXPECT_EQ(actual.fragment_operation_mode, expected.fragment_operation_mode);
    EXPECT_EQ(actual.depth_test, expected.depth_test);
    EXPECT_EQ(actual.depth_write, expected.depth_write);
    EXPECT_EQ(actual.blend.enabled, expected.blend.enabled);
    EXPECT_EQ(actual.blend.color_equation, expected.blend.color_equation);
    EXPECT_EQ(actual.blend.alpha_equation, expected.blend.alpha_equation);
    EXPECT_EQ(actual.blend.source_color_factor, expected.blend.source_color_factor);
    EXPECT_EQ(actual.blend.destination_color_factor, expected.blend.destination_color_factor);
    EXPECT_EQ(actual.blend.source_alpha_factor, expected.blend.source_alpha_factor);
    EXPECT_EQ(actual.blend.destination_alpha_factor, expected.blend.destination_alpha_factor);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Bits(actual.blend.constant_color[i]), Bits(expected.blend.constant_color[i]));
    EXPECT_EQ(actual.color_write_mask, expected.color_write_mask);
    EXPECT_EQ(actual.perspective, expected.perspective);
    EXPECT_EQ(actual.directional_shadow_receiver, expected.directional_shadow_receiver);
    EXPECT_EQ(actual.composition_domain, expected.composition_domain);
    EXPECT_EQ(actual.depth_compare, expected.depth_compare);
    EXPECT_EQ(actual.composition_layer, expected.composition_layer);
    EXPECT_EQ(actual.point_shadow_receiver, expected.point_shadow_receiver);
    EXPECT_EQ(actual.isolated, expected.isolated);
    EXPECT_EQ(actual.temporal_effects, expected.temporal_effects);
    EXPECT_EQ(actual.reflection_material_present, expected.reflection_material_present);
    EXPECT_EQ(Bits(actual.reflection_strength), Bits(expected.reflection_strength));
    EXPECT_EQ(Bits(actual.reflection_roughness), Bits(expected.reflection_roughness));
    EXPECT_EQ(actual.effects_off, expected.effects_off);
    EXPECT_EQ(actual.surface_lighting_built, expected.surface_lighting_built);
    EXPECT_EQ(actual.material_word, expected.material_word);
    EXPECT_EQ(actual.relief_unit, expected.relief_unit);

    // A decoder that filled in any of these would claim knowledge the record does not hold, so
    // they must look like those of a fresh request.
    const PicaShaderPipelineRequest defaults;
    EXPECT_EQ(actual.water, defaults.water);
    EXPECT_TRUE(actual.vertex_source.empty());
    EXPECT_TRUE(actual.fragment_source.empty());
    EXPECT_EQ(actual.temporal_vertex.hook_layout, defaults.temporal_vertex.hook_layout);
    EXPECT_EQ(actual.vertex_source_identity, defaults.vertex_source_identity);
    EXPECT_EQ(actual.fragment_source_identity, defaults.fragment_source_identity);
}

// Expects the decode to fail and returns its message. The mark 77 differs from the pipeline id 5
// of the sample record, so a decoder that stored fields before finding the error would be caught.
std::string DecodeError(const json& record) {
    PicaVariantRequestRecord out;
    out.pipeline_id = 77;
    std::string error;
    EXPECT_FALSE(DecodePicaVariantRequest(record, out, &error));
    EXPECT_EQ(out.pipeline_id, 77u) << "a failed decode leaves the record";
    return error;
}

// The valid record that the refusal tests damage: pipeline 5, effects 2, revision 9, and no
// reflection pair.
json SampleRecord() {
    const PicaShaderPipelineRequest request = SampleRequest();
    return EncodePicaVariantRequest(5, 2, 9, request, WitnessPicaVariantRequest(request, SampleResult()));
}

TEST(PicaVariantRequestCodec, RequestsDecodeBackEqual) {
    struct Case {
        const char* name;
        PicaShaderPipelineRequest request;
        std::uint64_t pipeline_id;
        std::uint32_t effects_id;
        std::uint64_t revision;
    };
    PicaShaderPipelineRequest reflective = SampleRequest();
    reflective.reflection_material_present = 1;
    reflective.reflection_strength = 0.75f;
    // The smallest positive float, with bit pattern 1; a trip through rounded decimals or a flush
    // to zero would lose it.
    reflective.reflection_roughness = std::numeric_limits<float>::denorm_min();
    PicaShaderPipelineRequest extremes;
    extremes.vertex_shader_identity = ~0ull;
    extremes.framebuffer_width = 0xFFFF;
    extremes.framebuffer_height = 0xFFFF;
    // Pushes each byte to its limit and puts both zeros among the constants, which only the
    // comparison by bits can tell apart.
    extremes.blend = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, {-0.0f, 0.0f, 3.0e38f, -2.0f}};
    extremes.composition_domain = 0xFF;
    extremes.depth_compare = 0xFF;
    extremes.composition_layer = 0xFF;
    extremes.effects_off = 1;
    extremes.material_word = {0xFF, 0, 1, 0};
    extremes.reflection_material_present = 1;
    extremes.reflection_strength = -1.0f;
    // The extremes use the full width of each number: 64 bits for the pipeline id and the
    // revision, 32 for the effects id. A path through a double would round the 64-bit ones.
    const std::vector<Case> cases = {
        {"sample without reflection", SampleRequest(), 5, 2, 9},
        {"with a reflection pair", reflective, 0, 1, 0},
        {"defaults", PicaShaderPipelineRequest{}, 1, 1, 1},
        {"extremes", extremes, ~0ull, 0xFFFFFFFFu, ~0ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PicaVariantRequestWitness witness = WitnessPicaVariantRequest(c.request, SampleResult());
        const json record = EncodePicaVariantRequest(c.pipeline_id, c.effects_id, c.revision, c.request, witness);
        // Through the text, as the recording carries it.
        const json reparsed = json::parse(record.dump());
        PicaVariantRequestRecord decoded;
        std::string error;
        ASSERT_TRUE(DecodePicaVariantRequest(reparsed, decoded, &error)) << error;
        EXPECT_EQ(decoded.pipeline_id, c.pipeline_id);
        EXPECT_EQ(decoded.effects_id, c.effects_id);
        EXPECT_EQ(decoded.settings_revision, c.revision);
        EXPECT_EQ(decoded.witness, witness);
        ExpectRecordedFieldsEqual(decoded.request, c.request);
    }
}

// The water byte is set for more draws than isolated ones; only the request's own isolated byte names the
// isolated-lighting variants.
TEST(PicaVariantRequestCodec, IsolatedLightingIsTheRequestsIsolatedByte) {
    // The expected flag follows isolated in each row. The row with water set and isolated clear is
    // the one that fails if the encoder looks at the wrong byte.
    struct Case {
        std::uint8_t isolated, water;
        bool written;
    };
    const Case cases[] = {{1, 0, true}, {0, 1, false}, {1, 1, true}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "isolated " << int{c.isolated} << " water " << int{c.water});
        PicaShaderPipelineRequest request = SampleRequest();
        request.isolated = c.isolated;
        request.water = c.water;
        const json record = EncodePicaVariantRequest(5, 2, 9, request, WitnessPicaVariantRequest(request, SampleResult()));
        // Compared as JSON values, so a number 1 in place of true would not match.
        EXPECT_EQ(record.at("draw").at("isolated_lighting"), json(c.written));
        PicaVariantRequestRecord decoded;
        std::string error;
        ASSERT_TRUE(DecodePicaVariantRequest(json::parse(record.dump()), decoded, &error)) << error;
        EXPECT_EQ(decoded.request.isolated, c.isolated);
        EXPECT_EQ(decoded.request.water, 0) << "not carried";
    }
}

TEST(PicaVariantRequestCodec, ReflectionIsNullWithoutAPairAndAnArrayWithOne) {
    json record = SampleRecord();
    EXPECT_TRUE(record.at("reflection").is_null());
    // The two members are the bit patterns of the floats, strength first, not their numeric
    // values. Any pair of integers will do, and 7 and 9 make a swap visible.
    record["reflection"] = json::array({7, 9});
    PicaVariantRequestRecord decoded;
    // The error text is optional; a null pointer is accepted.
    ASSERT_TRUE(DecodePicaVariantRequest(record, decoded, nullptr));
    // The flag is not written as such: the decoder sets it because the pair is there.
    EXPECT_EQ(decoded.request.reflection_material_present, 1);
    EXPECT_EQ(Bits(decoded.request.reflection_strength), 7u);
    EXPECT_EQ(Bits(decoded.request.reflection_roughness), 9u);
}

TEST(PicaVariantRequestCodec, LinesAreCompactOrderedAndReadableByPython) {
    tavro_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "lines.jsonl";
    PicaShaderPipelineRequest reflective = SampleRequest();
    reflective.reflection_material_present = 1;
    reflective.reflection_strength = 0.5f;
    std::string text;
    for (const PicaShaderPipelineRequest& request : {SampleRequest(), reflective, PicaShaderPipelineRequest{}}) {
        // The largest pipeline id gives sixteen f digits in the text, which a reader that took it
        // for a double could not have kept.
        const json record = EncodePicaVariantRequest(~0ull, 3, 4, request, WitnessPicaVariantRequest(request, SampleResult()));
        const std::string line = record.dump();
        // A search for the last match at or before position 0 is a test for the start of the line.
        // The JSON library sorts object keys, so draw, blend and constant come first, and dump
        // without arguments adds no spaces.
        EXPECT_EQ(line.rfind("{\"draw\":{\"blend\":{\"constant\":", 0), 0u) << line;
        EXPECT_LT(line.find("\"pipeline_id\""), line.find("\"record\":\"request\""));
        // The first vertex key stands ahead of the witness, which has a member of the same name;
        // this is the request's key, not the one from the compile result.
        EXPECT_GT(line.find("\"witness\""), line.find("\"vertex_key\""));
        EXPECT_NE(line.find("\"pipeline_id\":\"ffffffffffffffff\""), std::string::npos);
        // The default request has identity 0 and still gets all sixteen digits, so keys have one
        // fixed width.
        const char* vertexKey = request.vertex_shader_identity == 0 ? "0000000000000000" : "0123456789abcdef";
        EXPECT_NE(line.find(std::string("\"vertex_key\":\"") + vertexKey + "\""), std::string::npos);
        text += line + "\n";
    }
    recording_test::WriteFile(path, text);
    // Hands the file to the reference reader, where 0 means that it accepted the lines.
    EXPECT_EQ(recording_test::ReferenceCheck(path), 0);
}

TEST(PicaVariantRequestCodec, IdTextsAndIdentitiesDecodeOrFail) {
    struct Case {
        json value;
        bool ok;
        std::uint64_t expected;
    };
    // Ids are hexadecimal text without a prefix, sign or space, and either case is read. Leading
    // zeros do not count towards the limit of sixteen digits; seventeen significant ones, as in
    // 10000000000000000, would be 2 to the 64th, one more than fits.
    const std::vector<Case> cases = {
        {"0000000000000000", true, 0},
        {"ffffffffffffffff", true, ~0ull},
        {"FFFFFFFFFFFFFFFF", true, ~0ull},
        {"000000000000000000001", true, 1},  // twenty zeros, then one digit
        {"1", true, 1},
        {"10000000000000000", false, 0},  // seventeen significant digits
        {"", false, 0},
        {"0x1", false, 0},
        {"-1", false, 0},
        {" 1", false, 0},
        {"1g", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        json record = SampleRecord();
        record["pipeline_id"] = c.value;
        PicaVariantRequestRecord decoded;
        std::string error;
        EXPECT_EQ(DecodePicaVariantRequest(record, decoded, &error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(decoded.pipeline_id, c.expected);
        } else {
            // Each bad text gives the same message, whether it is empty, too long or holds a wrong
            // character.
            EXPECT_EQ(error, "invalid variant request record: invalid hexadecimal value");
        }
    }

    json numeric = SampleRecord();
    // A number where text is expected is refused by the JSON library itself. Its exception must
    // come out as an ordinary failure under the usual prefix and not escape the decoder.
    numeric["witness"]["vertex_key"] = 5;
    EXPECT_EQ(DecodeError(numeric).rfind("invalid variant request record: [json.exception.type_error", 0), 0u);

    // An identity is an array of exactly three: two hexadecimal texts and a size. Too few, too
    // many and no array at all are refused alike.
    for (const json& identity : {json::array({"01", "02"}), json::array({"01", "02", 3, 4}), json("01")}) {
        json record = SampleRecord();
        record["witness"]["canonical_fragment"] = identity;
        EXPECT_EQ(DecodeError(record), "invalid variant request record: invalid shader identity");
    }
}

TEST(PicaVariantRequestCodec, MalformedRecordsFailWithTheirReason) {
    struct Case {
        const char* name;
        // Leads from the record down to the member. The members above it must exist, because
        // operator[] on a JSON object adds a missing key instead of failing.
        std::vector<std::string> path;  // the member to change
        json value;                     // null with remove: the member goes
        bool remove;
        std::string expected;  // exact message, or a prefix ending in "..."
    };
    const std::string prefix = "invalid variant request record: ";
    // Most range cases sit just past a limit: 256 for a byte, 65536 for a 16-bit size, 4294967296
    // for 32 bits. The decoder must refuse them rather than cut them down; 256 stored in a byte
    // would become 0 and look valid.
    const std::vector<Case> cases = {
        {"constant of three", {"draw", "blend", "constant"}, json::array({1, 2, 3}), false,
         prefix + "blend constant is not a vec4"},
        {"constant of five", {"draw", "blend", "constant"}, json::array({1, 2, 3, 4, 5}), false,
         prefix + "blend constant is not a vec4"},
        {"domain 300", {"draw", "domain"}, 300, false, prefix + "domain is out of range"},
        {"factor 256", {"draw", "blend", "factors"}, json::array({1, 256, 0, 0}), false,
         prefix + "factors is out of range"},
        {"width 65536", {"draw", "framebuffer"}, json::array({65536, 1}), false, prefix + "framebuffer is out of range"},
        {"negative revision", {"revision"}, -1, false, prefix + "revision is out of range"},
        {"fractional effects", {"effects"}, 1.5, false, prefix + "effects is out of range"},
        {"effects above 32 bits", {"effects"}, 4294967296ull, false, prefix + "effects is out of range"},
        {"relief 256", {"relief"}, 256, false, prefix + "relief is out of range"},
        {"negative identity size", {"witness", "vertex"}, json::array({"01", "02", -3}), false,
         prefix + "identity size is out of range"},
        {"witness missing", {"witness"}, nullptr, true, prefix + "[json.exception.out_of_range..."},
        {"framebuffer of one", {"draw", "framebuffer"}, json::array({1}), false, prefix + "[json.exception.out_of_range..."},
        {"flag as number", {"draw", "depth_test"}, 1, false, prefix + "[json.exception.type_error..."},
        {"number as text", {"draw", "layer"}, "2", false, prefix + "[json.exception.type_error..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json record = SampleRecord();
        json* parent = &record;
        // Stops one step short, since removing or replacing a member is done through its parent.
        // For draw, blend, constant the pointer ends at blend.
        for (std::size_t i = 0; i + 1 < c.path.size(); ++i) parent = &(*parent)[c.path[i]];
        if (c.remove) {
            parent->erase(c.path.back());
        } else {
            (*parent)[c.path.back()] = c.value;
        }
        const std::string error = DecodeError(record);
        // The three dots are cut off and the rest must match the start of the message. What
        // follows is the JSON library's own wording, which the test does not pin down.
        if (c.expected.ends_with("...")) {
            EXPECT_EQ(error.rfind(c.expected.substr(0, c.expected.size() - 3), 0), 0u) << error;
        } else {
            EXPECT_EQ(error, c.expected);
        }
    }
    // Whole numbers written as such still fit.
    json record = SampleRecord();
    // Held as a floating-point number but without a fraction, so it is accepted, unlike the 1.5
    // among the cases above.
    record["draw"]["domain"] = 44.0;
    PicaVariantRequestRecord decoded;
    ASSERT_TRUE(DecodePicaVariantRequest(record, decoded, nullptr));
    EXPECT_EQ(decoded.request.composition_domain, 44);
}

TEST(PicaVariantRequestWitness, CanonicalIdentitiesComeFromTheRequestOrItsTexts) {
    PicaShaderPipelineRequest request;
    // With neither texts nor identities supplied, both canonical identities are computed from
    // empty texts. They come out equal, with size 0.
    PicaVariantRequestWitness witness = WitnessPicaVariantRequest(request, SampleResult());
    EXPECT_EQ(witness.canonical_vertex, (PicaVariantShaderIdentity{0x14650fb0739d0383ull, 0x100000001b3ull, 0}));
    EXPECT_EQ(witness.canonical_fragment, witness.canonical_vertex);
    // The plain identities, keys and features are copied from the compile result, while the
    // canonical ones describe the request.
    EXPECT_EQ(witness.vertex, (PicaVariantShaderIdentity{0x31, 0x32, 0x33}));
    EXPECT_EQ(witness.fragment, (PicaVariantShaderIdentity{0x41, 0x42, 0x43}));
    EXPECT_EQ(witness.vertex_key, 0xAAAAu);
    EXPECT_EQ(witness.fragment_key, 0xBBBBu);
    EXPECT_EQ(witness.requested_features, 0x1F2u);
    EXPECT_EQ(witness.applied_features, 0x0F2u);
    EXPECT_FALSE(witness.typed_temporal_vertex);
    EXPECT_FALSE(witness.typed_surface_vertex);
    EXPECT_FALSE(witness.typed_transform_vertex);

    const std::string vertex = "void main() {}\n";
    request.vertex_source = vertex;
    // One zero member discards the whole identity, so it is computed from the text: the size
    // becomes 15, the length of the text, and not 7.
    request.vertex_source_identity = {5, 0, 7};  // a zero member: not supplied
    // All three members are set, so the identity is taken as given, even though the request has no
    // fragment text to check it against.
    request.fragment_source_identity = {5, 6, 7};
    witness = WitnessPicaVariantRequest(request, SampleResult());
    EXPECT_EQ(witness.canonical_vertex.size, vertex.size());
    EXPECT_NE(witness.canonical_vertex.primary_hash, 5u);
    EXPECT_EQ(witness.canonical_fragment, (PicaVariantShaderIdentity{5, 6, 7}));
}

TEST(PicaVariantRequestWitness, TypedVertexFlagsFollowTheHookLayout) {
    const std::string vertex = "globals\nvoid main() {\n}\n";
    PicaShaderPipelineRequest request;
    request.vertex_source = vertex;
    Fast::Renderer3ds::PicaVertexShaderHookLayout& layout = request.temporal_vertex.hook_layout;
    layout.text_length = vertex.size();
    // Positions in the text above: 8 is where "void main" starts, just after the globals line, 21
    // lies directly behind the opening brace, and 22 is the closing brace. Changing the text means
    // counting these again.
    layout.offsets = {0, 0, 8, 21, 22};
    layout.flags = Fast::Renderer3ds::PicaVertexHookFlag::kRequired;
    request.temporal_vertex.previous_declarations = "uniform mat4 previous;";
    request.temporal_vertex.previous_body = "previous = vec4(0.0);";
    // Guards the offsets counted by hand. With a layout that does not fit the text, the checks
    // below would say nothing about the flags.
    ASSERT_TRUE(layout.ValidFor(vertex));
    EXPECT_TRUE(WitnessPicaVariantRequest(request, SampleResult()).typed_temporal_vertex);

    // A valid layout is not enough: without a previous body the temporal flag goes off.
    request.temporal_vertex.previous_body = {};
    EXPECT_FALSE(WitnessPicaVariantRequest(request, SampleResult()).typed_temporal_vertex);
    // Put back, so that the changed layout flags are the only reason for the next result.
    request.temporal_vertex.previous_body = "previous = vec4(0.0);";
    layout.flags = 0x03;
    EXPECT_FALSE(WitnessPicaVariantRequest(request, SampleResult()).typed_temporal_vertex);

    layout.surface.bytes.fill(0);
    layout.transform.bytes = {1, 0, 4, 4, 3, 8, 3, 0, 1};
    // The layout flags are still 0x03, which ruled out the temporal vertex, yet surface and
    // transform are both reported. They depend on their own bytes, and with the default layout of
    // the test before both were false.
    const PicaVariantRequestWitness witness = WitnessPicaVariantRequest(request, SampleResult());
    EXPECT_TRUE(witness.typed_surface_vertex);
    EXPECT_TRUE(witness.typed_transform_vertex);
}

}  // namespace
