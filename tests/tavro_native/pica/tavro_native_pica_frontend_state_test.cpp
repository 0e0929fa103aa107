/*
 * Checks that captured frontend state survives a trip through JSON and that bad documents are
 * refused. The fixture fills a frontend with hardware writes and one command list, CaptureState
 * turns it into a document, and RestoreState loads a document into the same or another frontend,
 * where a new capture must equal the first. Draws made after a restore show that the state is
 * really used. Most failures are found before anything changes, but one found after the commit
 * point leaves the frontend partly restored.
 */
#include <bit>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pica_command_list.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"

namespace {

using namespace TavroNativeGame;
using nlohmann::json;
using tavro_test::PicaCommandList;
using tavro_test::RecordingPacketSink;
using tavro_test::SubmitList;

constexpr const char* kDecodeFailed = "native PICA frontend state decode failed: ";

// A frontend with something in every part of its state.
class FrontendStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // History is on by default, so off is the value that shows whether a restore carries the
        // switch over.
        frontend.SetDiagnosticHistoryEnabled(false);
        ASSERT_TRUE(frontend.WriteHardwareRegisters(0x40, std::vector<std::uint32_t>{1, 2}, nullptr));
        // The lower offset is written second, yet the capture lists it first: the entries are
        // sorted by offset.
        ASSERT_TRUE(frontend.WriteHardwareRegisters(0x10, std::vector<std::uint32_t>{3}, nullptr));
        PicaCommandList list;
        // The index is written before the data, and repeated data words fill upwards: program
        // words 0 to 2 become 1, 2 and 3.
        list.Write(0x2CB, 0).Repeat(0x2CC, {1, 2, 3}).Write(0x29B, 0).Write(0x29C, 9);
        list.Write(0x2D5, 0).Write(0x2D6, 4);
        // Uniform 2 gets two of the four words a vector needs, so they wait in the queue and its
        // count is 2.
        list.Write(0x2C0, 0x80000002u).Repeat(0x2C1, {std::bit_cast<std::uint32_t>(0.5f), 7});  // half a vector
        list.Write(0x2B1, 0x01020304u).Write(0x2B0, 0x5);
        list.Write(0x0E6, 3).Write(0x0E8, 33).Write(0x0AF, 0x0501).Write(0x0B0, 44);
        list.Write(0x1C5, 0x0102).Write(0x1C8, 55).Write(0x232, 1).Repeat(0x233, {0x3F000000u, 0, 0});
        // One word for attribute 5 stays queued, count 1. The write to 0x010 must come last: 0x78
        // matches the low byte of register 0x020, which raises the interrupt and ends the list, so
        // writes placed after it would be lost.
        list.Write(0x232, 5).Write(0x233, 66).Write(0x010, 0x78);
        ASSERT_TRUE(SubmitList(frontend, list.words));
    }

    TavroNativePicaFrontend frontend;
    std::string error;
};

TEST_F(FrontendStateTest, CaptureRestoreCaptureIsEqual) {
    const json first = frontend.CaptureState();
    EXPECT_EQ(first["format"], "tavro_native_pica_frontend_state_v1");
    EXPECT_EQ(first["hardware_registers"], json::parse("[[16,3],[64,1],[68,2]]"));
    EXPECT_EQ(first["pica_registers"].size(), 768u);
    // Arrays are captured at full size, not up to the last word loaded: 4096 program words,
    // although the fixture wrote three.
    EXPECT_EQ(first["vertex_shader"]["program"].size(), 4096u);
    EXPECT_EQ(first["vertex_uniform_queue"]["count"], 2u);
    EXPECT_EQ(first["default_attribute_queue"]["count"], 1u);
    EXPECT_EQ(first["pending_interrupts"], json::array({5}));
    EXPECT_EQ(first["hardware_write_count"], 3u);
    EXPECT_EQ(first["diagnostic_history_enabled"], false);

    RecordingPacketSink sink;
    TavroNativePicaFrontend other(&sink);
    ASSERT_TRUE(SubmitList(other, PicaCommandList().Write(0x2CB, 0).Write(0x2CC, 1).Draw().words));
    const auto before = sink.draws.back().vertex_shader.program.MutationIdentity();
    ASSERT_TRUE(other.RestoreState(json::from_msgpack(json::to_msgpack(first)), &error)) << error;
    EXPECT_EQ(other.CaptureState(), first);

    // The restored state drives later draws; storages are new, the earlier packet is untouched.
    ASSERT_TRUE(SubmitList(other, PicaCommandList().Draw().words));
    const auto& packet = sink.draws.back();
    EXPECT_EQ(packet.vertex_shader.program[2], 3u);
    EXPECT_EQ(packet.vertex_shader.program_word_count, 3u);
    EXPECT_EQ(packet.geometry_shader.program[0], 9u);
    // A consumer that caches programs by identity needs a new one here; with the old one it could
    // keep using the program that starts with 1.
    EXPECT_NE(packet.vertex_shader.program.MutationIdentity(), before);
    EXPECT_EQ(packet.lighting_luts->words[0x102], 55u);
    EXPECT_TRUE(packet.lighting_luts->content_hash_valid);
    EXPECT_EQ(packet.lighting_luts->content_hash, ComputeTavroPicaLightingLutContentHash(*packet.lighting_luts));
    EXPECT_EQ(packet.color_difference[1], 44u);
    EXPECT_EQ(packet.default_attributes[1][3], 1.0f);
    EXPECT_EQ(sink.draws.front().vertex_shader.program[0], 1u);
    EXPECT_EQ(other.TakePendingInterrupts(), std::vector{TavroPicaInterruptId::P3D});
    EXPECT_EQ(other.ReadHardwareRegister(0x44), 2u);
    // Hardware registers come back as values; restoring them queues no writes.
    EXPECT_TRUE(other.PendingWrites().empty());

    // The half-filled queue completes where it left off.
    PicaCommandList rest;
    // The words 0.5 and 7 were waiting and 2.0 and 3.0 arrive now. The first word received fills
    // the last component, so the vector reads 3, 2, the bits of 7, 0.5.
    rest.Repeat(0x2C1, {std::bit_cast<std::uint32_t>(2.0f), std::bit_cast<std::uint32_t>(3.0f)}).Draw();
    ASSERT_TRUE(SubmitList(other, rest.words));
    EXPECT_EQ(sink.draws.back().vertex_shader.float_uniforms[2], (TavroPicaVec4{3.0f, 2.0f, std::bit_cast<float>(7u), 0.5f}));
}

TEST_F(FrontendStateTest, FloatUniformsRestoreBitForBit) {
    // These patterns are easy to lose: NaN is unequal to itself, a signalling NaN may turn quiet
    // when handled as a float, and JSON text has no NaN or infinity. Captured as integers, they
    // survive both encodings.
    const std::uint32_t bits[4] = {0x7F800001u, 0xFF800000u, 0x7FC12345u, 0x7F800000u};  // sNaN, -inf, qNaN, inf
    TavroNativePicaFrontend source;
    PicaCommandList list;
    list.Write(0x2C0, 0x80000003u).Repeat(0x2C1, {bits[0], bits[1], bits[2], bits[3]});
    ASSERT_TRUE(SubmitList(source, list.words));
    const json first = source.CaptureState();
    EXPECT_EQ(first["vertex_shader"]["float_uniforms"][3], json::array({bits[3], bits[2], bits[1], bits[0]}));

    TavroNativePicaFrontend other;
    ASSERT_TRUE(other.RestoreState(json::from_msgpack(json::to_msgpack(first)), &error)) << error;
    EXPECT_EQ(other.CaptureState(), first);
    ASSERT_TRUE(other.RestoreState(json::parse(first.dump()), &error)) << error;  // the text form too
    EXPECT_EQ(other.CaptureState(), first);
}

TEST_F(FrontendStateTest, OptionalTablesRestoreAsZero) {
    json document = frontend.CaptureState();
    // The frontend still holds its own tables, among them the 55 in the lighting table, so a
    // missing table has to clear old contents, not keep them.
    document.erase("lighting_luts");
    document.erase("proctex_luts");
    ASSERT_TRUE(frontend.RestoreState(document, &error)) << error;
    const json after = frontend.CaptureState();
    EXPECT_EQ(after["lighting_luts"], json(std::vector<std::uint32_t>(6144, 0)));
    EXPECT_EQ(after["proctex_luts"]["color"], json(std::vector<std::uint32_t>(256, 0)));
    RecordingPacketSink sink;
    frontend.SetPacketSink(&sink);
    ASSERT_TRUE(SubmitList(frontend, PicaCommandList().Draw().words));
    EXPECT_EQ(sink.draws.back().lighting_luts->content_hash, 0x011A3FE290018383ull);
}

TEST_F(FrontendStateTest, InvalidDocumentsAreRefusedBeforeAnythingChanges) {
    const json good = frontend.CaptureState();
    struct Case {
        const char* name;
        std::function<void(json&)> mutate;
        std::string message;  // a trailing '*' matches any suffix
    };
    // Starred messages come from decoding, the others from explicit checks. Limits are tried one
    // past the end: 4097 for a program of 4096 words, 5 for a queue of four, 0x100000000 for a
    // 32-bit register. Floats are stored as bit patterns, so even a plain 0.5 is refused.
    const std::vector<Case> cases = {
        {"array", [](json& d) { d = json::array(); }, "native PICA frontend state format is invalid"},
        {"no format", [](json& d) { d.erase("format"); }, "native PICA frontend state format is invalid"},
        {"other version", [](json& d) { d["format"] = "tavro_native_pica_frontend_state_v2"; },
         "native PICA frontend state format is invalid"},
        {"format number", [](json& d) { d["format"] = 1; }, std::string(kDecodeFailed) + "*"},
        {"duplicate offset", [](json& d) { d["hardware_registers"] = json::parse("[[16,1],[16,2]]"); },
         "native PICA hardware register state is duplicated"},
        {"hardware object", [](json& d) { d["hardware_registers"] = json::object({{"a", json::array({1, 2})}}); },
         std::string(kDecodeFailed) + "*"},
        {"767 registers", [](json& d) { d["pica_registers"].erase(d["pica_registers"].size() - 1); },
         std::string(kDecodeFailed) + "*"},
        {"negative register", [](json& d) { d["pica_registers"][3] = -1; }, std::string(kDecodeFailed) + "*"},
        {"register beyond 32 bits", [](json& d) { d["pica_registers"][3] = 0x100000000ull; },
         std::string(kDecodeFailed) + "*"},
        {"program count", [](json& d) { d["vertex_shader"]["program_word_count"] = 4097; },
         "native PICA shader state is invalid"},
        {"geometry swizzle count", [](json& d) { d["geometry_shader"]["swizzle_word_count"] = 4097; },
         "native PICA shader state is invalid"},
        {"short program", [](json& d) { d["vertex_shader"]["program"].erase(0); }, std::string(kDecodeFailed) + "*"},
        {"float as string", [](json& d) { d["vertex_shader"]["float_uniforms"][0][0] = "x"; },
         std::string(kDecodeFailed) + "*"},
        {"float as a number", [](json& d) { d["default_attributes"][0][1] = 0.5; }, std::string(kDecodeFailed) + "*"},
        {"float bits past 32", [](json& d) { d["vertex_shader"]["float_uniforms"][0][0] = 1ull << 32; },
         std::string(kDecodeFailed) + "*"},
        {"queue count 5", [](json& d) { d["geometry_uniform_queue"]["count"] = 5; },
         "native PICA packed attribute queue is invalid"},
        {"interrupt 7", [](json& d) { d["pending_interrupts"] = json::array({7}); },
         "native PICA interrupt state is invalid"},
        {"missing member", [](json& d) { d.erase("vertex_shader"); }, std::string(kDecodeFailed) + "*"},
    };
    for (const auto& c : cases) {
        json document = good;
        c.mutate(document);
        error.clear();
        EXPECT_FALSE(frontend.RestoreState(document, &error)) << c.name;
        if (c.message.back() == '*') {
            EXPECT_EQ(error.rfind(c.message.substr(0, c.message.size() - 1), 0), 0u) << c.name << ": " << error;
            // The message length still counts the star, so the error must run at least two
            // characters past the prefix: some detail has to follow.
            EXPECT_GT(error.size(), c.message.size()) << c.name;
        } else {
            EXPECT_EQ(error, c.message) << c.name;
        }
        EXPECT_EQ(frontend.CaptureState(), good) << c.name;
    }
}

TEST_F(FrontendStateTest, AcceptedBoundariesAndLateFailures) {
    json document = frontend.CaptureState();
    document["pending_interrupts"] = json::array({6});
    document["vertex_uniform_queue"]["count"] = 4;
    document["pica_registers"].push_back(99);  // the 769th is ignored
    ASSERT_TRUE(frontend.RestoreState(document, &error)) << error;
    EXPECT_EQ(frontend.TakePendingInterrupts(), std::vector{TavroPicaInterruptId::DMA});

    // After the commit point: partly restored, reported as a decode failure.
    json late = document;
    // Register 0x150 shows how far the restore got: registers are written before the absent fog
    // table is noticed, so 77 stays.
    late["pica_registers"][0x150] = 77;
    late.erase("fog_lut");
    EXPECT_FALSE(frontend.RestoreState(late, &error));
    EXPECT_EQ(error.rfind(kDecodeFailed, 0), 0u);
    EXPECT_EQ(frontend.ReadPicaRegister(0x150), 77u);
    // A caller that needs all or nothing must capture before restoring and load that document
    // after a failure.
    ASSERT_TRUE(frontend.RestoreState(document, &error));  // the rollback copy puts it back
    EXPECT_EQ(frontend.ReadPicaRegister(0x150), 0u);
}

}  // namespace
