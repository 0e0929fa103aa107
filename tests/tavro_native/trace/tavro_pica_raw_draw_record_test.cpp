/*
 * Checks the encoder that turns one draw into a JSON record plus five payloads, and the decoder
 * that rebuilds the draw from them. Most tests encode through a Payloads sink, sometimes alter the
 * record or the payload map, and decode again. Accepted input must come back bit for bit in stores
 * of its own, with the lighting hash filled in. Refused input must give an exact message, or at
 * least the common prefix, and leave the target draw as it was. The last test pins the resource
 * hash and the identity format.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "raw_draw_test_support.h"
#include "tavro_native/trace/tavro_pica_raw_draw_record.h"

namespace {

using namespace TavroNativeGame;
using nlohmann::json;
using tavro_raw_draw_test::Payloads;

TavroPicaRawDraw Decoded(const json& record, const std::map<std::string, std::string>& resources) {
    TavroPicaRawDraw draw;
    std::string error;
    // Not fatal, since gtest's ASSERT macros cannot be used in a function that returns a value.
    // After a failure the caller goes on with whatever the draw holds.
    EXPECT_TRUE(DecodeTavroPicaRawDraw(record, resources, draw, &error)) << error;
    return draw;
}

TEST(RawDrawRecord, ARichDrawComesBackWordForWordWithFreshSharedArraysAndAValidLutHash) {
    // The order is identity, packet, witness. The identity has a leading zero digit, which the
    // text form must keep.
    TavroPicaRawDraw draw{0x0123456789ABCDEFull, tavro_raw_draw_test::RichPacket(), tavro_raw_draw_test::RichWitness()};
    Payloads payloads;
    const json record = EncodeTavroPicaRawDraw(draw, payloads.Callback());

    // Fatal, because the checks below index the calls up to 4.
    ASSERT_EQ(payloads.calls.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(payloads.calls[i].first, "program");
    EXPECT_EQ(payloads.calls[4].first, "luts");
    // The calls come as vertex program, vertex swizzles, geometry program, geometry swizzles. The
    // whole memory is handed over, not just the number of words in program_word_count.
    EXPECT_EQ(payloads.calls[0].second,
              EncodeTavroPicaRawDrawWords({draw.packet.vertex_shader.program.data, kTavroPicaShaderWordCount}));
    EXPECT_EQ(payloads.calls[1].second,
              EncodeTavroPicaRawDrawWords({draw.packet.vertex_shader.swizzles.data, kTavroPicaShaderWordCount}));
    EXPECT_EQ(payloads.calls[2].second,
              EncodeTavroPicaRawDrawWords({draw.packet.geometry_shader.program.data, kTavroPicaShaderWordCount}));
    EXPECT_EQ(payloads.calls[3].second,
              EncodeTavroPicaRawDrawWords({draw.packet.geometry_shader.swizzles.data, kTavroPicaShaderWordCount}));
    // The first character says whether the packet had a lighting table: "L" for yes, "-" for no.
    EXPECT_EQ(payloads.calls[4].second[0], 'L');
    // The record stores the id that the callback returned, not the payload itself.
    EXPECT_EQ(record.at("vertex").at("program"), "program:0");
    EXPECT_EQ(record.at("geometry").at("swizzles"), "program:3");
    EXPECT_EQ(record.at("luts"), "luts:4");
    EXPECT_EQ(record.at("pipeline_id"), "0123456789abcdef");
    // The two hashes are strings of 16 digits, while the length stays a JSON number.
    EXPECT_EQ(record.at("witness").at("fragment"), json::array({"0000000000000000", "8000000000000000", 9000}));
    EXPECT_EQ(record.at("witness").at("vertex_key"), "1111111111111111");
    EXPECT_EQ(record.at("command_list"), json::array({draw.packet.command_list_address, draw.packet.command_list_offset_words}));
    EXPECT_EQ(record.at("domain"), 2);
    // Each set of four bytes becomes one word with the first byte lowest: {1, 2, 3, 4} gives
    // 04030201 and {0xFF, 0, 0x80, 0x7F} gives 7f8000ff. The two zero sets between them stay,
    // because a filled set follows.
    EXPECT_EQ(record.at("vertex").at("i"), "04030201" "0000000000000000" "7f8000ff");
    // Guards against a new top level member that no check here would notice.
    EXPECT_EQ(record.size(), 12u);

    const TavroPicaRawDraw back = Decoded(record, payloads.byId);
    EXPECT_EQ(back.pipeline_identity, draw.pipeline_identity);
    EXPECT_EQ(back.witness, draw.witness);
    tavro_raw_draw_test::ExpectSamePacket(back.packet, draw.packet);
    // Fresh stores, not the source's.
    EXPECT_NE(back.packet.vertex_shader.program.storage, draw.packet.vertex_shader.program.storage);
    // Program and swizzles must not share one identity, or a change to one could pass for a change
    // to the other.
    EXPECT_NE(back.packet.vertex_shader.program.MutationIdentity(), back.packet.vertex_shader.swizzles.MutationIdentity());
    EXPECT_NE(back.packet.geometry_shader.program.MutationIdentity(), draw.packet.geometry_shader.program.MutationIdentity());
    ASSERT_NE(back.packet.lighting_luts, nullptr);
    // RichPacket leaves the hash alone, so a valid one here is the decoder's work.
    EXPECT_TRUE(back.packet.lighting_luts->content_hash_valid);
    EXPECT_EQ(back.packet.lighting_luts->content_hash, ComputeTavroPicaLightingLutContentHash(*draw.packet.lighting_luts));

    // The record's text is a fixed point of a decode and a new encode.
    Payloads again;
    // A new sink is needed because the ids are part of the text: with the old one the first
    // program would be "program:5" and the texts would differ.
    EXPECT_EQ(EncodeTavroPicaRawDraw(back, again.Callback()).dump(), record.dump());
}

TEST(RawDrawRecord, ADefaultPacketEncodesEmptyWordStringsAndOnePayloadForAllFourMemories) {
    const TavroPicaRawDraw draw;
    Payloads payloads;
    const json record = EncodeTavroPicaRawDraw(draw, payloads.Callback());
    // The library sorts object keys by name, so the text can be compared as a whole. Arrays of
    // zeros shrink to empty strings, but identities keep their 16 digits.
    EXPECT_EQ(record.dump(),
              R"({"command_list":[0,0],"composition":{"actor_geometry":false,"isolated_lighting":false,"layer":0,)"
              R"("native_value":0,"projected_shadow":false,"provenance":0,"source_pc":0},"default_attributes":"",)"
              R"("domain":0,"geometry":{"b":0,"f":"","i":"","program":"program:2","program_words":0,)"
              R"("swizzle_words":0,"swizzles":"program:3"},"indexed":false,"luts":"luts:4",)"
              R"("pipeline_id":"0000000000000000","record":"draw","registers":"","vertex":{"b":0,"f":"","i":"",)"
              R"("program":"program:0","program_words":0,"swizzle_words":0,"swizzles":"program:1"},)"
              R"("witness":{"fragment":["0000000000000000","0000000000000000",0],"fragment_key":"0000000000000000",)"
              R"("vertex":["0000000000000000","0000000000000000",0],"vertex_key":"0000000000000000"}})");
    // The four memories give equal payloads and still get four ids, because the sink does not
    // merge them.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(payloads.calls[i].second, "");
    EXPECT_EQ(payloads.calls[4].second, "-");
    const TavroPicaRawDraw back = Decoded(record, payloads.byId);
    tavro_raw_draw_test::ExpectSamePacket(back.packet, draw.packet);
    // "-" must come back as a null pointer, not as a table of zeros.
    EXPECT_EQ(back.packet.lighting_luts, nullptr);
}

TEST(RawDrawRecord, WordStringsLeaveOutTheTrailingZerosAndRoundTrip) {
    struct Case {
        std::uint32_t index;
        std::size_t length;
    };
    // The length is eight digits for each word up to the last nonzero one: index 0x2FF gives 768 *
    // 8 = 6144, index 0 gives 8, and 0x123 gives 292 * 8 = 2336.
    for (const Case c : {Case{0x2FF, 6144}, Case{0x000, 8}, Case{0x123, 8 * 0x124}}) {
        SCOPED_TRACE(c.index);
        TavroPicaRawDraw draw;
        draw.packet.registers[c.index] = 0x0000ABCDu;
        Payloads payloads;
        const json record = EncodeTavroPicaRawDraw(draw, payloads.Callback());
        // A reference into the record, so it is valid only while the record is alive and
        // unchanged.
        const std::string& text = record.at("registers").get_ref<const std::string&>();
        EXPECT_EQ(text.size(), c.length);
        EXPECT_EQ(text.substr(text.size() - 8), "0000abcd");
        EXPECT_EQ(Decoded(record, payloads.byId).packet.registers, draw.packet.registers);
    }
}

TEST(RawDrawRecord, AZeroLightingStateIsTheMarkerLAndComesBackAsAStateWithItsHash) {
    TavroPicaRawDraw draw;
    // A table of zeros is not the same as no table, and the payload has to keep the two apart.
    draw.packet.lighting_luts = std::make_shared<TavroPicaLightingLutState>();
    draw.packet.fog_lut[3] = 9;
    Payloads payloads;
    const json record = EncodeTavroPicaRawDraw(draw, payloads.Callback());
    // The fog table comes first after the marker. Its words 0 to 2 are the 24 zeros, word 3 is the
    // 9, and everything behind it is cut as trailing zeros, lighting words included.
    EXPECT_EQ(payloads.calls[4].second, "L000000000000000000000000" "00000009");
    const TavroPicaRawDraw back = Decoded(record, payloads.byId);
    ASSERT_NE(back.packet.lighting_luts, nullptr);
    EXPECT_EQ(back.packet.lighting_luts->words, draw.packet.lighting_luts->words);
    EXPECT_TRUE(back.packet.lighting_luts->content_hash_valid);
    // The hash covers the decoded words, so it must match a fresh computation over them.
    EXPECT_EQ(back.packet.lighting_luts->content_hash, ComputeTavroPicaLightingLutContentHash(*back.packet.lighting_luts));
    EXPECT_EQ(back.packet.fog_lut, draw.packet.fog_lut);
}

TEST(RawDrawRecord, UpperCaseDigitsDecodeAsLowerCase) {
    TavroPicaRawDraw draw{0xABCDEF, tavro_raw_draw_test::RichPacket(), tavro_raw_draw_test::RichWitness()};
    Payloads payloads;
    json record = EncodeTavroPicaRawDraw(draw, payloads.Callback());
    const auto upper = [](std::string text) {
        // The cast to unsigned char is required, as toupper is undefined for negative values other
        // than EOF.
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    record["pipeline_id"] = "0000000000ABCDEF";
    record["registers"] = upper(record["registers"].get<std::string>());
    record["witness"]["vertex_key"] = upper(record["witness"]["vertex_key"].get<std::string>());
    // This is the same value RichWitness puts there, so the witness comparison below still holds.
    record["witness"]["vertex"][1] = "FFFFFFFFFFFFFFFF";
    for (auto& [id, payload] : payloads.byId) {
        // Matches ids that begin with "luts". The marker stays outside the conversion, so only the
        // digits change.
        if (id.rfind("luts", 0) == 0) payload = "L" + upper(payload.substr(1));
        else payload = upper(payload);
    }
    const TavroPicaRawDraw back = Decoded(record, payloads.byId);
    EXPECT_EQ(back.pipeline_identity, 0xABCDEFu);
    EXPECT_EQ(back.witness, draw.witness);
    tavro_raw_draw_test::ExpectSamePacket(back.packet, draw.packet);
}

TEST(RawDrawRecord, TheDecoderAcceptsTheEdgesOfItsRanges) {
    TavroPicaRawDraw draw;
    Payloads payloads;
    json record = EncodeTavroPicaRawDraw(draw, payloads.Callback());
    // 4096 is the largest accepted count; the refusal test shows 4097 failing.
    record["vertex"]["program_words"] = 4096;
    record["geometry"]["swizzle_words"] = 4096;
    // 131071 is 0x1FFFF, the low 17 bits set, which turns on every vertex flag. The geometry mask
    // stays 0 as the contrast.
    record["vertex"]["b"] = 131071;
    record["command_list"] = json::array({0xFFFFFFFFu, 0xFFFFFFFFu});
    record["composition"]["layer"] = 255;
    // More than 16 digits are fine as long as the extra ones are leading zeros, since the value
    // still fits in 64 bits. The refusal test has 17 digits that start with 1, which do not fit.
    record["pipeline_id"] = "000000000000000000000000ffffffffffffffff";
    // The largest unsigned 64 bit number, which a reader that goes through a signed type or a
    // double would spoil.
    record["witness"]["fragment"][2] = 0xFFFFFFFFFFFFFFFFull;
    // The six other tables take 4 * 128 + 2 * 256 = 1024 words ahead of the lighting words, so the
    // 1 lands in lighting word 0.
    payloads.byId["luts:4"] = "L" + std::string(1024 * 8, '0') + "00000001";
    const TavroPicaRawDraw back = Decoded(record, payloads.byId);
    EXPECT_EQ(back.packet.vertex_shader.program_word_count, 4096u);
    EXPECT_EQ(back.packet.geometry_shader.swizzle_word_count, 4096u);
    for (const bool flag : back.packet.vertex_shader.boolean_uniforms) EXPECT_TRUE(flag);
    for (const bool flag : back.packet.geometry_shader.boolean_uniforms) EXPECT_FALSE(flag);
    EXPECT_EQ(back.packet.command_list_offset_words, 0xFFFFFFFFu);
    EXPECT_EQ(back.packet.composition_layer, 255);
    EXPECT_EQ(back.pipeline_identity, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(back.witness.fragment_source_length, 0xFFFFFFFFFFFFFFFFull);
    ASSERT_NE(back.packet.lighting_luts, nullptr);
    EXPECT_EQ(back.packet.lighting_luts->words[0], 1u);
}

TEST(RawDrawRecord, ARefusedRecordNamesItsFaultAndLeavesTheDrawAsItWas) {
    struct Case {
        const char* name;
        // Gets copies of the record and of the payload map and alters one of them, so a fault can
        // sit on either side.
        std::function<void(json&, std::map<std::string, std::string>&)> change;
        std::string message;
    };
    const std::string prefix = "invalid raw draw record: ";
    // Each row makes one change to a record that otherwise decodes. Lengths are checked whatever
    // the digits say, so five integer words fail even as zeros. Numbers are refused rather than
    // converted: 0x100000005 would become 5 if cut to 32 bits, and 1.0 fails because it is a
    // float. Signs and 0x prefixes, which the standard number parsers can take, fail too.
    const Case cases[] = {
        {"seven characters", [](json& r, auto&) { r["registers"] = "0000000"; }, "raw draw word array has an invalid length"},
        {"nine characters", [](json& r, auto&) { r["vertex"]["f"] = "000000000"; }, "raw draw word array has an invalid length"},
        {"769 registers", [](json& r, auto&) { r["registers"] = std::string(769 * 8, '1'); }, "raw draw word array has an invalid length"},
        {"five integer words", [](json& r, auto&) { r["geometry"]["i"] = std::string(40, '0'); }, "raw draw word array has an invalid length"},
        {"a sign in a word", [](json& r, auto&) { r["default_attributes"] = "-0000001"; }, "raw draw word is not hexadecimal"},
        {"a prefix in a word", [](json& r, auto&) { r["registers"] = "0x000001"; }, "raw draw word is not hexadecimal"},
        {"a bad program payload", [](json&, auto& p) { p["program:0"] = "0000000g"; }, "raw draw word is not hexadecimal"},
        {"an empty identity", [](json& r, auto&) { r["pipeline_id"] = ""; }, "invalid hexadecimal identity"},
        {"seventeen digits", [](json& r, auto&) { r["pipeline_id"] = "10000000000000000"; }, "invalid hexadecimal identity"},
        {"a prefixed identity", [](json& r, auto&) { r["witness"]["fragment_key"] = "0x1"; }, "invalid hexadecimal identity"},
        {"a bad hash in an array", [](json& r, auto&) { r["witness"]["vertex"][0] = "xyz"; }, "invalid hexadecimal identity"},
        {"two identity elements", [](json& r, auto&) { r["witness"]["vertex"].erase(2); }, "raw draw witness identity is invalid"},
        {"four identity elements", [](json& r, auto&) { r["witness"]["fragment"].push_back(1); }, "raw draw witness identity is invalid"},
        {"identity not an array", [](json& r, auto&) { r["witness"]["fragment"] = "0"; }, "raw draw witness identity is invalid"},
        {"a missing program", [](json&, auto& p) { p.erase("program:2"); }, "raw draw references a missing program"},
        {"a missing swizzle memory", [](json&, auto& p) { p.erase("program:1"); }, "raw draw references a missing program"},
        {"4097 program words", [](json& r, auto&) { r["vertex"]["program_words"] = 4097; }, "raw draw program word count is invalid"},
        {"4097 swizzle words", [](json& r, auto&) { r["geometry"]["swizzle_words"] = 4097; }, "raw draw program word count is invalid"},
        {"missing LUTs", [](json& r, auto&) { r["luts"] = "luts:9"; }, "raw draw references missing LUTs"},
        {"an empty LUT payload", [](json&, auto& p) { p["luts:4"] = ""; }, "raw draw LUT payload is empty"},
        {"lighting words after -", [](json&, auto& p) { p["luts:4"] = "-" + std::string(1024 * 8, '0') + "00000001"; },
         "raw draw has lighting LUT words without a lighting LUT"},
        {"a list address of 2^32 + 5", [](json& r, auto&) { r["command_list"][0] = 0x100000005ull; }, "raw draw number is out of range"},
        {"a witness length of -1.5", [](json& r, auto&) { r["witness"]["vertex"][2] = -1.5; }, "raw draw number is out of range"},
        {"a negative domain", [](json& r, auto&) { r["domain"] = -1; }, "raw draw number is out of range"},
        {"a domain of 256", [](json& r, auto&) { r["domain"] = 256; }, "raw draw number is out of range"},
        {"a float layer", [](json& r, auto&) { r["composition"]["layer"] = 1.0; }, "raw draw number is out of range"},
        {"a huge native value", [](json& r, auto&) { r["composition"]["native_value"] = 1e300; }, "raw draw number is out of range"},
        {"b above 32 bits", [](json& r, auto&) { r["vertex"]["b"] = 0x100000000ull; }, "raw draw number is out of range"},
        {"negative word count", [](json& r, auto&) { r["vertex"]["program_words"] = -1; }, "raw draw number is out of range"},
        {"a string source pc", [](json& r, auto&) { r["composition"]["source_pc"] = "1"; }, "raw draw number is out of range"},
    };
    TavroPicaRawDraw draw{0x77, tavro_raw_draw_test::RichPacket(), tavro_raw_draw_test::RichWitness()};
    // A null table in the target shows a decoder that stores a new table before it has checked the
    // rest.
    draw.packet.lighting_luts.reset();
    Payloads payloads;
    // Encoded from an empty draw, so the ids are "program:0" to "program:3" and "luts:4", the
    // names the rows above use. The id "luts:9" was never handed out.
    const json valid = EncodeTavroPicaRawDraw(TavroPicaRawDraw{}, payloads.Callback());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json record = valid;
        std::map<std::string, std::string> resources = payloads.byId;
        c.change(record, resources);
        // The copy shares its shader stores with draw, which is what the pointer check below
        // depends on.
        TavroPicaRawDraw out{draw.pipeline_identity, draw.packet, draw.witness};
        std::string error;
        EXPECT_FALSE(DecodeTavroPicaRawDraw(record, resources, out, &error));
        EXPECT_EQ(error, prefix + c.message);
        EXPECT_EQ(out.pipeline_identity, draw.pipeline_identity);
        EXPECT_EQ(out.witness, draw.witness);
        // The pointer must be the same, not just the words: a refused decode may not even swap in
        // an equal store.
        EXPECT_EQ(out.packet.vertex_shader.program.storage, draw.packet.vertex_shader.program.storage);
        tavro_raw_draw_test::ExpectSamePacket(out.packet, draw.packet);
    }
}

TEST(RawDrawRecord, MissingMembersAndWrongTypesFailWithTheLibrarysTextUnderThePrefix) {
    Payloads payloads;
    const json valid = EncodeTavroPicaRawDraw(TavroPicaRawDraw{}, payloads.Callback());
    // These faults surface as exceptions of the JSON library: absent members, an index past the
    // end of an array, and values of the wrong type. A 1 does not pass for a boolean.
    const std::function<void(json&)> changes[] = {
        [](json& r) { r.erase("witness"); },
        [](json& r) { r["composition"].erase("actor_geometry"); },
        [](json& r) { r["indexed"] = 1; },
        [](json& r) { r["command_list"] = json::array({1}); },
        [](json& r) { r["vertex"]["program"] = 0; },
        [](json& r) { r["pipeline_id"] = 5; },
        [](json&) {},  // the control: the rows above fail for their change alone
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        json record = valid;
        changes[i](record);
        TavroPicaRawDraw out;
        // A marker the decoder must not touch when it refuses the record.
        out.pipeline_identity = 42;
        std::string error;
        // The last row changes nothing and is the one that has to decode.
        const bool control = i + 1 == std::size(changes);
        EXPECT_EQ(DecodeTavroPicaRawDraw(record, payloads.byId, out, &error), control) << error;
        if (control) continue;
        // The wording after the prefix belongs to the library and may change with it, so only the
        // prefix and the presence of more text are checked.
        EXPECT_EQ(error.rfind("invalid raw draw record: ", 0), 0u) << error;
        EXPECT_GT(error.size(), std::string("invalid raw draw record: ").size());
        EXPECT_EQ(out.pipeline_identity, 42u);
    }
    // A null message is allowed.
    TavroPicaRawDraw out;
    EXPECT_FALSE(DecodeTavroPicaRawDraw(json::object(), payloads.byId, out, nullptr));
}

TEST(RawDrawRecord, ResourceIdsUseTheStandardFnvBasis) {
    // The constant is the 64 bit FNV offset basis, the state before the first byte is mixed in.
    EXPECT_EQ(HashTavroPicaRawDrawResource(""), 0xcbf29ce484222325ull);
    // This is the FNV-1a order, where the byte is combined by XOR before the multiplication:
    // (basis ^ 0x61) * 0x100000001b3, modulo 2^64. Multiplying first would give another value.
    EXPECT_EQ(HashTavroPicaRawDrawResource("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(FormatTavroPicaRawDrawIdentity(0xcbf29ce484222325ull), "cbf29ce484222325");
    // Short values are padded with zeros to 16 digits, so ids and keys have one length.
    EXPECT_EQ(FormatTavroPicaRawDrawIdentity(1), "0000000000000001");
    // The encoder calls the callback without a fallback, so an empty std::function throws, and the
    // exception must reach the caller.
    EXPECT_THROW(EncodeTavroPicaRawDraw(TavroPicaRawDraw{}, TavroPicaRawDrawResourceCallback{}), std::bad_function_call);
}

}  // namespace
