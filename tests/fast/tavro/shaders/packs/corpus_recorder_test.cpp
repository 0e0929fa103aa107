/*
 * Ties the hand entries of the committed corpus to the draws that produce them, and checks what
 * the recorder keeps of a draw. A base packet is varied into a few named draws, each is turned
 * into a corpus entry, and the entries are compared with those of the same name in the file. With
 * an environment variable set, the same entries are written to a file instead. The second test
 * feeds the recorder draws that differ in registers it should ignore and in ones it should not.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "pica_shader_corpus.h"
#include "pica_shader_corpus_recorder.h"
#include "tavro_native/pica/shader_state/pica_lighting_registers.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader_fixtures.h"

namespace {

using TavroNativeGame::TavroPicaDrawPacket;

std::string ReadCorpusFile() {
    std::ifstream stream(TAVRO_SHADER_CORPUS, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The pass-through vertex program of the vertex fixtures, in the scene's opaque world, its combiner
// stages passing `source` (0 primary colour, 3 texture 0) through, depth tested and written.
std::unique_ptr<TavroPicaDrawPacket> SceneDraw(std::uint32_t source) {
    // Copies the fixture's packet, so each call returns a draw of its own that the caller may
    // change freely.
    auto packet = std::make_unique<TavroPicaDrawPacket>(pica_vertex_test::PassThroughDraw().packet);
    for (const std::size_t base : {0x0C0, 0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8}) {
        // 0xF in both halves makes a stage take the result of the stage before it, so what stage 0
        // produces reaches the end unchanged.
        packet->registers[base] = 0x000F000Fu;
        packet->registers[base + 1] = 0;
        packet->registers[base + 2] = 0;
    }
    // Has to follow the loop, which also writes stage 0. The source goes into both halves, for
    // colour and alpha: source 3 gives 0x00030003.
    packet->registers[0x0C0] = source | source << 16;
    if (source == 3) packet->registers[0x080] = 1;
    // Depth tested (less) and written, every colour channel written.
    packet->registers[0x107] = 0x00001F41u;
    packet->registers[0x112] = 0xFu;
    packet->registers[0x113] = 0xFu;
    packet->registers[0x114] = 0x3u;
    packet->registers[0x115] = 0x3u;
    packet->composition_domain = TavroNativeGame::TavroPicaCompositionDomain::Scene;
    packet->composition_layer = 1;
    return packet;
}

// Holds a function rather than a packet, so the draw is built fresh whenever it is recorded.
struct HandDraw {
    const char* name;
    std::function<std::unique_ptr<TavroPicaDrawPacket>()> make;
    // Handed to the recorder beside the packet; only the lit draw sets it.
    bool surface_lighting = false;
};

// Generator features the fixture titles do not reach, each as the draw a test would run.
std::vector<HandDraw> HandDraws() {
    namespace Lighting = Fast::Tavro::PicaLightingRegister;
    return {
        {"hand.vertex_colour", [] { return SceneDraw(0); }},
        {"hand.texture0", [] { return SceneDraw(3); }},
        {"hand.texture0_alpha_test",
         [] {
             auto packet = SceneDraw(3);
             packet->registers[0x104] = 0x00008051u;
             return packet;
         }},
        {"hand.texture0_one_light",
         [] {
             auto packet = SceneDraw(3);
             packet->registers[Lighting::kEnable] = 1;
             // Bit 0 alone is clear, so light 0 is the one left on.
             packet->registers[Lighting::kDisable] = 0xFFFFFFFEu;
             // Works out to 0xFF7AFF00: clearing bit 16 turns 0xFF7B into 0xFF7A, and the lower
             // half becomes 0xFF00.
             packet->registers[Lighting::kConfig1] = (0xFF7B0000u & ~(1u << 16)) | 0x0000FF00u;
             packet->registers[Lighting::Light(0, Lighting::kLightConfig)] = 1;
             packet->lighting_luts = std::make_shared<TavroNativeGame::TavroPicaLightingLutState>();
             return packet;
         },
         true},
        {"hand.interface_texture0",
         [] {
             auto packet = SceneDraw(3);
             packet->composition_domain = TavroNativeGame::TavroPicaCompositionDomain::Ui;
             packet->composition_layer = 0;
             return packet;
         }},
    };
}

Fast::Tavro::PicaShaderCorpus RecordHandDraws() {
    Fast::Tavro::PicaShaderCorpus corpus;
    for (const HandDraw& draw : HandDraws()) {
        // The recorder is given no name or origin here, so both are filled in afterwards. The
        // origin "hand" is what later separates these entries from the fixture ones when the file
        // is rewritten.
        Fast::Tavro::PicaShaderCorpusEntry entry = tavro_test::PicaShaderCorpusRecorder::Entry(*draw.make(),
                                                                                              draw.surface_lighting);
        entry.name = draw.name;
        entry.origin = "hand";
        corpus.entries.push_back(std::move(entry));
    }
    return corpus;
}

// TAVRO_WRITE_SHADER_CORPUS=<corpus file> puts the recorded hand entries in place of the file's own
// (the fixture entries stay), to bring it up to date.
TEST(PicaShaderCorpusRecorder, CommittedHandEntriesAreWhatTheRecorderWritesForTheirDraws) {
    const Fast::Tavro::PicaShaderCorpus recorded = RecordHandDraws();
    Fast::Tavro::PicaShaderCorpus committed;
    std::string error;
    // Needed for rewriting too: the fixture entries are carried over from the parsed file, so a
    // file that does not parse must stop the test before anything is written.
    ASSERT_TRUE(Fast::Tavro::ParsePicaShaderCorpus(ReadCorpusFile(), committed, &error)) << error;
    // An empty value counts as unset, and the test then compares as usual.
    if (const char* path = std::getenv("TAVRO_WRITE_SHADER_CORPUS"); path != nullptr && *path != '\0') {
        Fast::Tavro::PicaShaderCorpus written = recorded;
        for (const auto& entry : committed.entries) {
            // Drops the file's old hand entries, including those whose draw is gone. The new ones
            // stand first and the others follow in their old order.
            if (entry.origin != "hand") written.entries.push_back(entry);
        }
        std::ofstream(path, std::ios::binary) << Fast::Tavro::FormatPicaShaderCorpus(written);
        // Ends the test as skipped, so a run that wrote the file is not reported as a comparison
        // that passed.
        GTEST_SKIP() << "wrote " << path;
    }
    for (const Fast::Tavro::PicaShaderCorpusEntry& entry : recorded.entries) {
        SCOPED_TRACE(entry.name);
        const auto found = std::find_if(committed.entries.begin(), committed.entries.end(),
                                        [&](const auto& known) { return known.name == entry.name; });
        // Must be fatal, because the next line dereferences the iterator.
        ASSERT_NE(found, committed.entries.end());
        EXPECT_EQ(*found, entry);
    }
}

TEST(PicaShaderCorpusRecorder, KeepsWhatTheTextsReadAndOneEntryPerDistinctDraw) {
    auto packet = SceneDraw(3);
    packet->registers[0x200] = 0x18000000u;  // buffer base: guest memory the texts never read
    packet->registers[0x203] = 0x40u;        // loader 0 offset
    packet->registers[0x2C1] = 0x12345678u;  // a uniform upload port
    // Triggers left over from earlier in the command list, and the draw's first vertex.
    packet->registers[0x010] = 0x12345678u;
    packet->registers[0x111] = 1;
    packet->registers[0x231] = 1;
    packet->registers[0x22A] = 9;
    const Fast::Tavro::PicaShaderCorpusEntry entry = tavro_test::PicaShaderCorpusRecorder::Entry(*packet, false);
    // The plain draw gives the same entry, so none of the registers set above may have reached it.
    EXPECT_EQ(entry, tavro_test::PicaShaderCorpusRecorder::Entry(*SceneDraw(3), false));
    EXPECT_EQ(entry.vertex_program.size(), packet->vertex_shader.program_word_count);
    EXPECT_EQ(entry.composition_domain, 1);

    tavro_test::PicaShaderCorpusRecorder recorder("fixture", "fixture:picture");
    recorder.Observe(*packet, false);
    recorder.Observe(*SceneDraw(3), false);
    recorder.Observe(*SceneDraw(0), false);
    // Same registers as the first draw, but with surface lighting, which makes it a distinct
    // entry.
    recorder.Observe(*SceneDraw(3), true);
    // Four draws give three entries, because the second repeats the first. The last is named
    // fixture.2, so the number counts kept entries and not observed draws.
    ASSERT_EQ(recorder.Corpus().entries.size(), 3u);
    EXPECT_EQ(recorder.Corpus().entries[2].name, "fixture.2");
    EXPECT_EQ(recorder.Corpus().entries[2].origin, "fixture:picture");
}

}  // namespace
