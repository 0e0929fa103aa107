/*
 * Checks the CPU side of the combiner program: decoding registers, deriving the two texture masks
 * and evaluating colours. Most tests describe six Stage values, pack them with Program into a
 * register array and decode that into a PicaTevProgram, where a return of 0 means success.
 * Evaluate chains decoding and evaluation for the colour tests. Stages run from 0 to 5, and stage
 * 5 gives the output, so a test either puts the stage of interest last or lets the later stages
 * pass its result on. The material mask test fills the program by hand, because some of its cases
 * would not decode.
 */
#include "tavro_native/shader/fragment/pica_tev_program.h"

#include <gtest/gtest.h>

#include <span>

#include "tev_test_programs.h"

namespace {

using namespace Fast::Renderer3ds;
using namespace tev_test;

// The codes tell what failed: 1 too few registers, 2 a source, 3 a colour modifier, 4 a colour
// operation, 5 an alpha operation. Checks go stage by stage, so a low code does not win over a
// high one from an earlier position: with a bad modifier on input A and a bad source on input B
// the result is 3, not 2.
TEST(PicaTevProgramTest, DecodeReportsTheFirstFailureInCheckOrder) {
    struct Case {
        const char* name;
        std::array<Stage, 6> stages;
        int code;
    };
    // Builds stages that are zero except for one or two. The default other_index of 6 lies past
    // the last stage and means that there is no second one.
    auto with = [](std::size_t index, Stage stage, std::size_t other_index = 6, Stage other = {}) {
        std::array<Stage, 6> stages{};
        stages[index] = stage;
        if (other_index < 6) stages[other_index] = other;
        return stages;
    };
    const Case cases[] = {
        {"all zero", {}, 0},
        // Stage 3's source fails before stage 4's colour operation is looked at.
        {"stage 3 source 9", with(3, {Sources(0, 9, 0), 0, 0, 0}, 4, {0, 0, Operations(12), 0}), 2},
        {"alpha source 7", with(0, {Sources(0, 0, 0, 0, 0, 7), 0, 0, 0}), 2},
        {"source 12", with(5, {Sources(12), 0, 0, 0}), 2},
        {"sources 3 to 6 and 13 to 15", with(1, {Sources(6, 13, 14, 3, 15, 4), 0, 0, 0}), 0},
        {"colour modifier 6", with(2, {0, Operands(6, 0, 0), 0, 0}), 3},
        {"colour modifier 15 on C", with(2, {0, Operands(0, 0, 15), 0, 0}), 3},
        // Input A's modifier is checked before input B's sources.
        {"modifier of A before source of B", with(0, {Sources(0, 8, 0), Operands(11, 0, 0), 0, 0}), 3},
        {"colour operation 10", with(4, {0, 0, Operations(10, 0), 0}), 4},
        {"colour operation before alpha operation", with(4, {0, 0, Operations(12, 6), 0}), 4},
        {"alpha operation 6", with(1, {0, 0, Operations(1, 6), 0}), 5},
        {"alpha operation 7", with(1, {0, 0, Operations(6, 7), 0}), 5},
        {"alpha operation 10", with(5, {0, 0, Operations(9, 10), 0}), 5},
        {"colour operation 7 ignores alpha operation 6", with(1, {0, 0, Operations(7, 6), 0}), 0},
        {"colour operation 7 ignores alpha operation 15", with(1, {0, 0, Operations(7, 15), 0}), 0},
    };
    for (const Case& c : cases) {
        const Registers registers = Program(c.stages);
        PicaTevProgram program;
        // Dirty the output first. With a fresh program the comparison below would also pass if a
        // failed decode left its output untouched instead of resetting it.
        program.control = {1, 2, 3, 4};
        EXPECT_EQ(DecodePicaTevProgram(registers, program), c.code) << c.name;
        if (c.code != 0) {
            EXPECT_EQ(program, PicaTevProgram{}) << c.name;
        }
    }

    Registers registers{};
    PicaTevProgram program;
    // The highest register needed has index 252 (0x0FC), so a span of 252 registers is one too
    // short and 253 is the smallest that decodes.
    EXPECT_EQ(DecodePicaTevProgram(std::span(registers).first(252), program), 1);
    EXPECT_EQ(DecodePicaTevProgram(std::span(registers).first(253), program), 0);
}

TEST(PicaTevProgramTest, DecodeCopiesTheStageWordsAndCombinerBufferBits) {
    // Each field has a different value where possible, so swapped words or swapped inputs show.
    // Stage 5 is set as well as stage 0 to catch a wrong register offset for the last stage.
    Registers registers = Program({Stage{Sources(3, 4, 5), Operands(1, 2, 3, 4, 5, 6), Operations(8, 9), Scales(1, 2)},
                                   Stage{}, Stage{}, Stage{}, Stage{}, Stage{0, 0, 0, Scales(3, 3)}},
                                  0x12345);
    registers[0x0C3] = 0xFFFFFFFFu;  // the constant colour is not part of the program
    PicaTevProgram program;
    ASSERT_EQ(DecodePicaTevProgram(registers, program), 0);
    EXPECT_EQ(program.stages[0], (std::array<std::uint32_t, 4>{Sources(3, 4, 5), Operands(1, 2, 3, 4, 5, 6),
                                                               Operations(8, 9), Scales(1, 2)}));
    EXPECT_EQ(program.stages[5], (std::array<std::uint32_t, 4>{0, 0, 0, Scales(3, 3)}));
    // Of 0x12345 only bits 8 to 15 are kept: the low byte 0x45 and bit 16 are dropped, leaving
    // 0x2300. Element 1 is left out here because it holds the texture mask, which has its own
    // test.
    EXPECT_EQ(program.control[0], 0x2300u);
    EXPECT_EQ(program.control[2], 0u);
    EXPECT_EQ(program.control[3], 0u);
}

// Bit n of the mask stands for source 3 + n, so sources 3, 4 and 6 give 0b1011. An input counts
// only if the operation reads it, whatever its source field says.
TEST(PicaTevProgramTest, TextureMaskCountsTheUsedInputs) {
    struct Case {
        const char* name;
        Stage stage;  // stage 0, or stage 1 where noted
        bool in_stage_1;
        std::uint32_t mask;
    };
    // Trace of the stage 0 aliasing case: modulate reads colour A and B, both 15, which stand for
    // colour C, source 6, bit 3. Alpha replace reads A, also 15, which stands for alpha C, source
    // 5, bit 2. Together that is 0b1100. In stage 1 the same words read only the previous result,
    // so no bit is set.
    const Case cases[] = {
        {"replace reads A only", {Sources(3, 4, 5, 0, 0, 0), 0, Operations(0), 0}, false, 0b0001},
        {"modulate reads A and B", {Sources(3, 4, 5, 0, 0, 0), 0, Operations(1), 0}, false, 0b0011},
        {"interpolate reads all three", {Sources(3, 4, 5, 0, 0, 0), 0, Operations(4), 0}, false, 0b0111},
        {"add-multiply reads all three", {Sources(3, 4, 6, 0, 0, 0), 0, Operations(9), 0}, false, 0b1011},
        {"alpha inputs count too", {Sources(0, 0, 0, 4, 5, 6), 0, Operations(0, 8), 0}, false, 0b1110},
        {"alpha replace reads A only", {Sources(0, 0, 0, 4, 5, 6), 0, Operations(0, 0), 0}, false, 0b0010},
        {"dot product with alpha ignores the alpha inputs", {Sources(0, 0, 0, 4, 5, 6), 0, Operations(7, 8), 0}, false,
         0},
        {"stage 0 source 15 reads input C", {Sources(15, 15, 6, 15, 0, 5), 0, Operations(1, 0), 0}, false, 0b1100},
        {"stage 1 source 15 is the previous result", {Sources(15, 15, 6, 15, 0, 5), 0, Operations(1, 0), 0}, true, 0},
    };
    for (const Case& c : cases) {
        std::array<Stage, 6> stages{};
        // The other stages stay zero, which replaces with source 0 and adds no bit to the mask.
        stages[c.in_stage_1 ? 1 : 0] = c.stage;
        PicaTevProgram program;
        ASSERT_EQ(DecodePicaTevProgram(Program(stages), program), 0) << c.name;
        EXPECT_EQ(program.control[1], c.mask) << c.name;
    }
}

// A program whose stages all replace with source 14 (colour and alpha, modifier 0).
std::array<Stage, 6> Constants() {
    std::array<Stage, 6> stages;
    // Each stage emits its own constant, so a value found later in the combiner buffer tells which
    // stage wrote it.
    stages.fill({Sources(14), 0, Operations(0), 0});
    return stages;
}

// No two channels in this set share a byte value, so a wrong input, unit, stage or channel cannot
// produce the expected colour by chance.
PicaTevInputs DistinctInputs() {
    PicaTevInputs inputs;
    inputs.primary = Bytes(10, 20, 30, 40);
    inputs.primary_fragment = Bytes(50, 60, 70, 80);
    inputs.secondary_fragment = Bytes(90, 100, 110, 120);
    for (int u = 0; u < 4; ++u) inputs.textures[u] = Bytes(130 + u, 140 + u, 150 + u, 160 + u);
    for (int i = 0; i < 6; ++i) inputs.constants[i] = Bytes(170 + i, 180 + i, 190 + i, 200 + i);
    inputs.buffer_color = Bytes(210, 220, 230, 240);
    return inputs;
}

std::array<float, 4> Evaluate(const Registers& registers, const PicaTevInputs& inputs) {
    PicaTevProgram program;
    // An EXPECT, since ASSERT macros need a function that returns void. After a failed decode the
    // evaluation still runs, on a reset program, so look at the decode failure first.
    EXPECT_EQ(DecodePicaTevProgram(registers, program), 0);
    return EvaluatePicaTevProgram(program, inputs);
}

TEST(PicaTevProgramTest, ConstantsOnlyGiveTheLastConstantRounded) {
    PicaTevInputs inputs = DistinctInputs();
    // Times 255 these are 79.05, 127.5, 0.255 and 254.745. The second is a tie and must go up to
    // 128.
    inputs.constants[5] = {0.31f, 0.5f, 0.001f, 0.999f};
    const std::array<float, 4> result = Evaluate(Program(Constants()), inputs);
    EXPECT_EQ(result, (std::array<float, 4>{Byte(79), Byte(128), Byte(0), Byte(255)}));
}

TEST(PicaTevProgramTest, CombinerBufferUpdatesShowTwoStagesLater) {
    const PicaTevInputs inputs = DistinctInputs();
    const Stage read_buffer = {Sources(13), 0, Operations(0), 0};
    // Stages before the reader emit their constants, the reader outputs the buffer, and the later
    // ones pass it on. The result is therefore exactly what the reader saw in the buffer.
    auto program = [&](std::size_t reader, std::uint32_t buffer_bits) {
        std::array<Stage, 6> stages = Constants();
        stages[reader] = read_buffer;
        for (std::size_t i = reader + 1; i < 6; ++i) stages[i] = kPassPrevious;
        return Program(stages, buffer_bits);
    };
    // In the buffer bits, bit 8 + n lets stage n write its colour and bit 12 + n its alpha, so
    // 0x1100 makes stage 0 write both. Stage 0 itself reads zero, stage 1 reads the initial buffer
    // colour, and stage 2 is the first to see the write.
    EXPECT_EQ(Evaluate(program(0, 0x1100), inputs), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Evaluate(program(1, 0x1100), inputs), inputs.buffer_color);
    EXPECT_EQ(Evaluate(program(2, 0x1100), inputs), inputs.constants[0]);
    // With no write enabled the initial colour stays in the buffer for later stages too.
    EXPECT_EQ(Evaluate(program(2, 0), inputs), inputs.buffer_color);
    // Colour and alpha are written separately.
    const std::array<float, 4> colour_only = Evaluate(program(2, 0x0100), inputs);
    // 0x0100 enables only the colour write of stage 0, so alpha still comes from the initial
    // buffer colour.
    EXPECT_EQ(colour_only, (std::array<float, 4>{inputs.constants[0][0], inputs.constants[0][1], inputs.constants[0][2],
                                                 inputs.buffer_color[3]}));
    // Stage 1 writes: seen by stage 3, while stage 2 still sees stage 0's write.
    EXPECT_EQ(Evaluate(program(3, 0x3300), inputs), inputs.constants[1]);
    // Stage 4 has no buffer write.
    EXPECT_EQ(Evaluate(program(5, 0xFF00), inputs), inputs.constants[3]);
}

TEST(PicaTevProgramTest, StageOperationsAndScales) {
    struct Case {
        const char* name;
        Stage stage;
        std::array<float, 4> expected;
    };
    // A = texture 0, B = texture 1, C = texture 2 (colour and alpha); no result lies at a rounding tie.
    const std::uint32_t abc = Sources(3, 4, 5);
    // Some results in bytes: modulate red is 100 * 120 / 255 = 47.06, so 47. Add signed subtracts
    // a half, so 0 + 0 clamps to 0 and 255 + 255 to 255. Interpolate is A * C + B * (1 - C): red
    // has C = 0 and gives B = 120, the others have C = 1 and give A. The dot product is 4 *
    // (206.25 + 5906.25 - 16256.25) / 65025, about -0.62, and clamps to 0. Scale 4 turns red 400
    // into 255 and green 60 into 240.
    const Case cases[] = {
        {"replace", {abc, 0, Operations(0), 0}, Bytes(100, 60, 0, 255)},
        {"modulate", {abc, 0, Operations(1), 0}, Bytes(47, 9, 0, 51)},
        {"add saturates", {abc, 0, Operations(2), 0}, Bytes(220, 100, 255, 255)},
        {"add signed", {Sources(5, 5, 5), 0, Operations(3), 0}, Bytes(0, 255, 255, 255)},
        {"interpolate: C = 1 selects A", {abc, 0, Operations(4), 0}, Bytes(120, 60, 0, 255)},
        {"subtract clamps at 0", {abc, 0, Operations(5), 0}, Bytes(0, 20, 0, 204)},
        {"dot product replicates", {abc, 0, Operations(6, 0), 0}, Bytes(0, 0, 0, 255)},
        {"dot product drives alpha", {Sources(5, 5, 0), 0, Operations(7, 1), 0}, Bytes(255, 255, 255, 255)},
        {"multiply-add", {abc, 0, Operations(8), 0}, Bytes(47, 255, 255, 255)},
        {"add-multiply", {abc, 0, Operations(9), 0}, Bytes(0, 100, 255, 255)},
        {"complemented operands", {abc, Operands(1, 0, 0, 1, 0, 0), Operations(0), 0}, Bytes(155, 195, 255, 0)},
        {"replicated operands", {abc, Operands(2, 4, 8, 2, 4, 6), Operations(0), 0}, Bytes(255, 255, 255, 100)},
        {"alpha from blue, complemented", {abc, Operands(12, 0, 0, 7, 0, 0), Operations(0), 0}, Bytes(0, 0, 0, 255)},
        {"scale 2", {abc, 0, Operations(0), Scales(1, 0)}, Bytes(200, 120, 0, 255)},
        {"scale 4", {abc, Operands(0, 0, 0, 1, 0, 0), Operations(0), Scales(2, 2)}, Bytes(255, 240, 0, 0)},
        {"scale field 3 does not scale", {abc, 0, Operations(0), Scales(3, 3)}, Bytes(100, 60, 0, 255)},
    };
    // The channels mix the extremes 0 and 255 with middle values, so one case covers clamping at
    // both ends and ordinary rounding.
    PicaTevInputs inputs;
    inputs.textures[0] = Bytes(100, 60, 0, 255);
    inputs.textures[1] = Bytes(120, 40, 255, 51);
    inputs.textures[2] = Bytes(0, 255, 255, 255);
    for (const Case& c : cases) {
        std::array<Stage, 6> stages;
        stages.fill(kPassPrevious);
        // The tested stages do not read the previous result, so what the five stages before them
        // output has no influence.
        stages[5] = c.stage;
        const std::array<float, 4> result = Evaluate(Program(stages), inputs);
        for (std::size_t k = 0; k < 4; ++k) {
            // The tolerance is far below one byte step of about 0.0039, so the result has to land
            // on the expected byte; it only forgives float representation.
            EXPECT_NEAR(result[k], c.expected[k], 1e-6f) << c.name << " channel " << k;
        }
    }
}

TEST(PicaTevProgramTest, EvaluationUsesTheInputsUnrounded) {
    std::array<Stage, 6> stages;
    stages.fill(kPassPrevious);
    // Source 0 minus source 3. The difference is 126.7 steps and is rounded at the end of this
    // stage; the remaining stages pass the rounded value along.
    stages[0] = {Sources(0, 3, 0), 0, Operations(5), 0};
    PicaTevInputs inputs;
    // 127.4 - 0.7 rounds to 127; with primary rounded first, 127 - 0.7 would round to 126.
    inputs.primary.fill(127.4f / 255.0f);
    inputs.textures[0].fill(0.7f / 255.0f);
    EXPECT_EQ(Evaluate(Program(stages), inputs)[0], Byte(127));
}

// This mask holds the textures whose colour can reach the final output colour, with the same bit
// order: source 3 is bit 0. It differs from the mask in control[1], which also counts alpha inputs
// and textures read only through their alpha.
TEST(PicaTevProgramTest, MaterialTextureMaskFollowsTheOutputColour) {
    struct Case {
        const char* name;
        std::array<Stage, 6> stages;
        std::uint32_t combiner_buffer;
        std::uint8_t mask;
    };
    // Stages 0 to 4 are zero and emit primary, so only what stage 5 reads can set a bit.
    auto last = [](Stage stage) {
        std::array<Stage, 6> stages{};
        stages[5] = stage;
        return stages;
    };
    // The first stage's colour travels to the output through the previous results. With a reader
    // given, that stage replaces the chain by its own input, so the first stage is then reachable
    // only through the combiner buffer. The default of 6 means no reader.
    auto chain = [](Stage first, std::size_t reader = 6, Stage read = {}) {
        std::array<Stage, 6> stages;
        stages.fill(kPassPrevious);
        stages[0] = first;
        if (reader < 6) stages[reader] = read;
        return stages;
    };
    // In the buffer cases stage 0 writes texture 2 when bit 8 is set. A reader in stage 2 sees
    // that write and gives 1 << 2 = 4; a reader in stage 1 still sees the initial buffer colour,
    // which involves no texture, and gives 0.
    const Case cases[] = {
        {"texture 0 times primary", last({Sources(3, 0, 0), 0, Operations(1), 0}), 0, 1},
        {"texture 0 through its alpha", last({Sources(3, 0, 0), Operands(2, 0, 0), Operations(1), 0}), 0, 0},
        {"complemented texture colour counts", last({Sources(0, 4, 0), Operands(0, 1, 0), Operations(1), 0}), 0, 2},
        {"replace ignores B", last({Sources(0, 4, 0), 0, Operations(0), 0}), 0, 0},
        {"interpolate counts C", last({Sources(3, 4, 5), 0, Operations(4), 0}), 0, 7},
        {"operation above 9 counts two", last({Sources(3, 4, 5), 0, Operations(12), 0}), 0, 3},
        {"alpha inputs do not count", last({Sources(0, 0, 0, 3, 4, 5), 0, Operations(4), 0}), 0, 0},
        {"through the previous results", chain({Sources(4), 0, Operations(0), 0}), 0, 2},
        {"stage 0 aliases A to C", chain({Sources(15, 0, 6), 0, Operations(0), 0}), 0, 8},
        {"through the combiner buffer", chain({Sources(5), 0, Operations(0), 0}, 2, {Sources(13), 0, Operations(0), 0}),
         0x100, 4},
        {"buffer not written", chain({Sources(5), 0, Operations(0), 0}, 2, {Sources(13), 0, Operations(0), 0}), 0, 0},
        {"buffer not yet visible", chain({Sources(5), 0, Operations(0), 0}, 1, {Sources(13), 0, Operations(0), 0}),
         0x100, 0},
    };
    for (const Case& c : cases) {
        // Built directly: the mask also serves programs that do not decode.
        PicaTevProgram program;
        for (std::size_t i = 0; i < 6; ++i) {
            const Stage& s = c.stages[i];
            program.stages[i] = {s.sources, s.operands, s.operations, s.scales};
        }
        // Takes the buffer bits as decoding would store them. The texture mask in control[1] is
        // not filled in, so the result has to come from the stage words.
        program.control[0] = c.combiner_buffer;
        EXPECT_EQ(PicaTevMaterialTextureMask(program), c.mask) << c.name;
    }
}

}  // namespace
