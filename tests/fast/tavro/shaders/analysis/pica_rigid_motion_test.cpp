// Rigid motion: the origin clip decode against numpy, the rigid motion fragment variant and the
// CPU motion tracker.

#include "fast/tavro/shaders/variants/pica_rigid_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fragment_shader_fixtures.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"
#include "tavro_test/glsl_compiler.h"

namespace {

using Fast::Tavro::DecodeCommonRigidOriginClip;
using Fast::Tavro::PicaRigidMotionTracker;
using Clip = std::array<float, 4>;

// Builds a 1616-byte uniform block: an 80-byte header followed by 96 four-float registers of 16
// bytes, so register r starts at byte 80 + 16 * r. The header stays zero, and only registers 0 to
// 6 and 20 to 22 get random values from -3 to 3.
std::vector<std::uint8_t> Uniforms(std::mt19937& random) {
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    std::vector<std::uint8_t> bytes(1616, 0);
    for (const std::size_t r : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 20u, 21u, 22u}) {
        for (std::size_t c = 0; c < 4; ++c) {
            const float v = value(random);
            std::memcpy(bytes.data() + 80 + 16 * r + 4 * c, &v, 4);
        }
    }
    // Keep w well away from zero: a perspective-like last projection row.
    const float w_row[4] = {0.0f, 0.0f, -1.0f, 8.0f};
    // Has to follow the loop, since register 3 has already been filled with random values there.
    // Those four draws still advance the generator.
    std::memcpy(bytes.data() + 80 + 16 * 3, w_row, 16);
    return bytes;
}

// Gets the expected clip from a Python script. The flip flag comes first, then the same ten
// registers that Uniforms fills, in the same order, as 40 separate numbers.
std::string Reference(const std::vector<std::uint8_t>& bytes, bool flip) {
    std::ostringstream arguments;
    // Nine significant digits are enough for a float to survive the trip through text unchanged.
    arguments.precision(9);
    arguments << (flip ? 1 : 0);
    for (const std::size_t r : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 20u, 21u, 22u}) {
        for (std::size_t c = 0; c < 4; ++c) {
            float v;
            std::memcpy(&v, bytes.data() + 80 + 16 * r + 4 * c, 4);
            arguments << ' ' << v;
        }
    }
    const std::string command = std::string(TAVRO_PYTHON3) + " " + ANALYSIS_TEST_DIR + "/rigid_origin_reference.py " +
                                arguments.str();
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[1024];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
    // The pipe has been read to its end by now, so the child is not stuck on a full pipe. EXPECT
    // is used because the ASSERT macros cannot appear in a function that returns a value.
    EXPECT_EQ(pclose(pipe), 0) << output;
    return output;
}

// The fixed seed repeats the same eight blocks on each run with a given standard library. Each
// block is decoded with and without the flip, which starts the script 16 times.
TEST(DecodeCommonRigidOriginClip, MatchesTheReferenceOnSeededUniforms) {
    std::mt19937 random(0x71d);
    for (int i = 0; i < 8; ++i) {
        const auto bytes = Uniforms(random);
        for (const bool flip : {false, true}) {
            Clip clip{};
            ASSERT_TRUE(DecodeCommonRigidOriginClip(bytes, flip, clip));
            std::istringstream expected(Reference(bytes, flip));
            for (std::size_t k = 0; k < 4; ++k) {
                double value = 0.0;
                expected >> value;
                // The tolerance grows with the expected value: 1e-4 near zero, but about 0.0031 at
                // 30, where float rounding is larger.
                EXPECT_NEAR(clip[k], value, 1e-4 * (1.0 + std::fabs(value))) << i << " " << flip << " " << k;
            }
        }
    }
}

TEST(DecodeCommonRigidOriginClip, RefusalsLeaveTheClipUntouched) {
    std::mt19937 random(5);
    const auto good = Uniforms(random);
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases;
    // Register 22, the last one filled, ends at byte 80 + 16 * 23 = 448, so 447 bytes is one short
    // of the smallest block that holds it.
    cases.emplace_back("447 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 447));
    auto disabled = good;
    disabled[0] |= 1u << 2;
    cases.emplace_back("boolean 2", disabled);
    auto nan = good;
    const float not_a_number = std::numeric_limits<float>::quiet_NaN();
    // Byte 424, component 2 of register 21. This is outside the last column, so the refusal must
    // not depend on the translation alone being NaN.
    std::memcpy(nan.data() + 80 + 16 * 21 + 8, &not_a_number, 4);
    cases.emplace_back("NaN in the model", nan);
    // Identity view, model at the origin, w row (0, 0, 0, 1e-7): w is exactly 1e-7.
    std::vector<std::uint8_t> tiny(448, 0);
    // Writes ones on the diagonals of registers 0 to 2, 4 to 6 and 20 to 22. Register 3 stays zero
    // here, which leaves w to its last component.
    for (const std::size_t r : {0u, 4u, 20u}) {
        for (std::size_t k = 0; k < 3; ++k) {
            const float one = 1.0f;
            std::memcpy(tiny.data() + 80 + 16 * (r + k) + 4 * k, &one, 4);
        }
    }
    const float w = 1.0e-7f;
    std::memcpy(tiny.data() + 80 + 16 * 3 + 12, &w, 4);
    cases.emplace_back("w of 1e-7", tiny);
    for (const auto& [name, bytes] : cases) {
        // The nines are a marker: a decode that wrote even part of its result before refusing
        // would change them.
        Clip clip{9.0f, 9.0f, 9.0f, 9.0f};
        EXPECT_FALSE(DecodeCommonRigidOriginClip(bytes, false, clip)) << name;
        EXPECT_EQ(clip, (Clip{9.0f, 9.0f, 9.0f, 9.0f})) << name;
    }
    // Just above the limit passes.
    const float above = 1.1e-7f;
    // The list of cases holds its own copy of the block, so changing w here does not disturb the
    // case above. The block is 448 bytes, which also shows that this size is accepted.
    std::memcpy(tiny.data() + 80 + 16 * 3 + 12, &above, 4);
    Clip clip{};
    EXPECT_TRUE(DecodeCommonRigidOriginClip(tiny, false, clip));
    EXPECT_EQ(clip[3], above);
}

// All the calls share one tracker, and most expectations depend on the record left by the call
// before, so their order and frame numbers matter.
TEST(PicaRigidMotionTracker, MotionBetweenConsecutiveFrames) {
    PicaRigidMotionTracker tracker;
    const std::array<float, 2> none{};
    // First sighting: no motion.
    auto motion = tracker.Track(7, 10, {0.0f, 0.0f, 0.5f, 2.0f}, none);
    EXPECT_EQ(motion.motion, (std::array<float, 2>{}));
    EXPECT_FALSE(motion.on_screen);
    // Next frame, moved right by 1 in clip x at w 2: uv x moves 0.25.
    motion = tracker.Track(7, 11, {1.0f, 0.0f, 0.5f, 2.0f}, none);
    // Motion is the previous uv minus the new one. Clip x 1 at w 2 is 0.5 after the divide and
    // 0.25 in uv, hence 0 - 0.25.
    EXPECT_FLOAT_EQ(motion.motion[0], -0.25f);
    EXPECT_FLOAT_EQ(motion.motion[1], 0.0f);
    EXPECT_TRUE(motion.on_screen);
    // The offset shifts the new uv.
    motion = tracker.Track(7, 12, {1.0f, 0.0f, 0.5f, 2.0f}, {0.25f, -0.5f});
    // The clip position has not changed since frame 11, so the result is just the offset (0.25,
    // -0.5) with its sign reversed.
    EXPECT_FLOAT_EQ(motion.motion[0], -0.25f);
    EXPECT_FLOAT_EQ(motion.motion[1], 0.5f);
    // Seen two frames ago: zero motion, and the record is refreshed.
    motion = tracker.Track(7, 14, {0.0f, 0.0f, 0.5f, 2.0f}, none);
    EXPECT_EQ(motion.motion, (std::array<float, 2>{}));
    EXPECT_FALSE(motion.on_screen);
    // The motion is zero here too, so on_screen is what separates a valid still object from one
    // without history.
    EXPECT_TRUE(tracker.Track(7, 15, {0.0f, 0.0f, 0.5f, 2.0f}, none).on_screen);
    // Large motion is off screen; an invalid position gives none and invalidates the record.
    motion = tracker.Track(7, 16, {-9.0f, 0.0f, 0.5f, 2.0f}, none);
    // Clip x goes from 0 to -9 at w 2, a uv change of -2.25, which the previous-minus-new order
    // turns into +2.25.
    EXPECT_FLOAT_EQ(motion.motion[0], 2.25f);
    EXPECT_FALSE(motion.on_screen);
    EXPECT_FALSE(tracker.Track(7, 17, {0.0f, 0.0f, 0.5f, 1.0e-7f}, none).on_screen);
    // Frame 17 directly precedes this one but left no usable position. Falling back to the one
    // from frame 16 would give -2.25 instead of zero.
    EXPECT_EQ(tracker.Track(7, 18, {0.0f, 0.0f, 0.5f, 2.0f}, none).motion, (std::array<float, 2>{}));

    // Pruning drops records older than the frame; reset drops all.
    tracker.Track(8, 18, {0.0f, 0.0f, 0.5f, 1.0f}, none);
    tracker.PruneBeforeFrame(19);
    // Frame 19 directly follows the record from frame 18, so only the pruning can explain the
    // missing motion. This call stores a new record, which the next one uses.
    EXPECT_FALSE(tracker.Track(8, 19, {0.0f, 0.0f, 0.5f, 1.0f}, none).on_screen);
    EXPECT_TRUE(tracker.Track(8, 20, {0.0f, 0.0f, 0.5f, 1.0f}, none).on_screen);
    tracker.Reset();
    EXPECT_FALSE(tracker.Track(8, 21, {0.0f, 0.0f, 0.5f, 1.0f}, none).on_screen);
}

TEST(PicaRigidMotionShaderVariant, AddsOnlyTheGuideToAGeneratedProgram) {
    fragment_shader_test::Fixture f;
    f.EnableUnit(0);
    f.PassThrough(3);
    TavroNativeGame::TavroPicaGeneratedFragmentShader shader;
    std::string error;
    ASSERT_TRUE(TavroNativeGame::GenerateTavroPicaFragmentShader(
        *f.packet, f.state, shader, &error, TavroNativeGame::TavroPicaShaderBuildPurpose::LiveDraw,
        TavroNativeGame::TavroPicaTevMode::Specialized))
        << error;
    const auto variant = Fast::Tavro::BuildPicaRigidMotionShaderVariant(shader.source, 0x1234);
    ASSERT_EQ(variant.built, 1);
    EXPECT_EQ(variant.key, 0x1234u ^ 0x52494749444D4F55u);
    EXPECT_EQ(variant.temporal, 0);
    const std::string& text = variant.source;
    const std::size_t main = text.find("void main()");
    // The declaration must start exactly where main began in the generated source, so the text
    // inserted before main is this one line.
    EXPECT_EQ(text.rfind("layout(location=3) out vec4 pica_rigid_motion_guide;\n", main),
              shader.source.find("void main()"));
    EXPECT_NE(text.find(std::string(Fast::Tavro::PicaRigidMotionGuideBlock()) + "}\n"), std::string::npos);
    const auto result = tavro_test::RunGlslangValidator(text, tavro_test::GlslStage::Fragment);
    EXPECT_EQ(result.exit_code, 0) << result.output << "\n" << text;

    // Both inputs must be refused: the first has its only closing brace before main, the second
    // has none at all.
    EXPECT_EQ(Fast::Tavro::BuildPicaRigidMotionShaderVariant("} void main() {", 1).built, 0);
    EXPECT_EQ(Fast::Tavro::BuildPicaRigidMotionShaderVariant("void main() {", 1).built, 0);
}

}  // namespace
