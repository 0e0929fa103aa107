/*
 * Exercises ConvertY2r, which reads YUV data from guest memory and writes an RGB image back, by
 * laying out planes in a mapped region, filling a Y2rState and looking at the bytes produced. Most
 * tests go through Convert, which describes each plane as one gapless transfer; the transfer test
 * sets the buffers itself to try units, gaps and refusals. Small tests hold hand-worked values for
 * colour, pixel placement and accepted settings. The last test runs the combinations of format,
 * rotation and tiling on random planes and compares the images with a Python reference.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/y2r/y2r_conversion.h"
#include "tavro_test/temp_dir.h"

namespace {

using TavroNativeGame::NativeA32Memory;
using TavroNativeGame::CtrServices::ConvertY2r;
using TavroNativeGame::CtrServices::Y2rBuffer;
using TavroNativeGame::CtrServices::Y2rCoefficients;
using TavroNativeGame::CtrServices::Y2rState;

// The mapped region is 0x10000 bytes from kBase. Planes start 0x1000 apart and the largest one
// used is 512 bytes (16x16 at two bytes a pixel), so they cannot overlap; output begins at offset
// 0x4000.
constexpr std::uint32_t kBase = 0x10000000;
constexpr std::uint32_t kY = kBase;
constexpr std::uint32_t kU = kBase + 0x1000;
constexpr std::uint32_t kV = kBase + 0x2000;
constexpr std::uint32_t kOut = kBase + 0x4000;
// R = G = B = Y: gain 256 and offsets that cancel the rounding term.
constexpr std::array<std::int16_t, 8> kIdentity = {256, 0, 0, 0, 0, -24, -24, -24};

// Two lowercase digits per byte, high half first: 0x1F gives "1f". Images are compared with the
// reference as this text, so digit case and order have to agree with what the script writes.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Gives each test its own guest memory with one writable region. Convert takes the state by value,
// so a test can change one setting between calls without carrying over the buffers of the call
// before.
class Y2rConversion : public ::testing::Test {
protected:
    void SetUp() override {
        TavroNativeGame::NativeA32MemoryRegionConfig region;
        region.name = "data";
        region.base = kBase;
        region.size = 0x10000;
        region.writable = true;
        std::string error;
        ASSERT_TRUE(memory.MapRegion(region, &error)) << error;
    }

    // Outputs 2 and 3 share the two-byte case. Convert sizes both the output buffer and the bytes
    // it reads back with this.
    static std::uint32_t BytesPerPixel(std::uint32_t output) { return output == 0 ? 4 : output == 1 ? 3 : 2; }

    // Puts the planes into guest memory, points the buffers at them (whole planes as one unit) and
    // converts; the output image, or nothing when the conversion fails.
    std::optional<std::vector<std::uint8_t>> Convert(Y2rState state, const std::vector<std::uint8_t>& y,
                                                     const std::vector<std::uint8_t>& u = {},
                                                     const std::vector<std::uint8_t>& v = {}) {
        // Total size and unit size are equal and the gap is 0, so the transfer is one contiguous
        // run.
        const auto whole = [](std::uint32_t address, std::size_t size) {
            return Y2rBuffer{address, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size), 0};
        };
        EXPECT_TRUE(memory.WriteBytes(kY, y));
        // Input 4 is packed, with luma and chroma in a single buffer read from slot 3; the other
        // inputs have Y in slot 0 and U and V in slots 1 and 2.
        state.buffers[state.input == 4 ? 3 : 0] = whole(kY, y.size());
        // U decides for both chroma planes, so V has to be given whenever U is. Without them, as
        // for packed input, slots 1 and 2 keep their defaults.
        if (!u.empty()) {
            EXPECT_TRUE(memory.WriteBytes(kU, u));
            EXPECT_TRUE(memory.WriteBytes(kV, v));
            state.buffers[1] = whole(kU, u.size());
            state.buffers[2] = whole(kV, v.size());
        }
        const std::size_t size = static_cast<std::size_t>(state.width) * state.height * BytesPerPixel(state.output);
        state.buffers[4] = whole(kOut, size);
        // A refusal is the expected result for some settings, so it is handed to the caller
        // instead of being recorded as a failure here.
        if (!ConvertY2r(state, memory)) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> out(size);
        EXPECT_TRUE(memory.ReadBytes(kOut, out));
        return out;
    }

    // Members not set here keep the defaults of Y2rState. MidGreyWithTheFirstStandardRow depends
    // on that: it expects alpha and three colour bytes without choosing an output, so output has
    // to default to 0.
    static Y2rState Settings(std::uint32_t width, std::uint32_t height, std::array<std::int16_t, 8> coefficients) {
        Y2rState state;
        state.width = width;
        state.height = height;
        state.coefficients = coefficients;
        return state;
    }

    NativeA32Memory memory;
};

// Alpha 0x1FF is wider than the byte it fills and comes out as 0xFF. Chroma 128 is the neutral
// point, so the channels stay close to the luma of 128; green lands on 129, and the exact value is
// held instead of a tolerance.
TEST_F(Y2rConversion, MidGreyWithTheFirstStandardRow) {
    Y2rState state = Settings(8, 8, Y2rCoefficients[0]);
    state.alpha = 0x1FF;
    const auto out = Convert(state, std::vector<std::uint8_t>(64, 128), std::vector<std::uint8_t>(32, 128),
                             std::vector<std::uint8_t>(32, 128));
    ASSERT_TRUE(out.has_value());
    // alpha (low byte), B, G, R
    EXPECT_EQ(std::vector<std::uint8_t>(out->begin(), out->begin() + 4),
              (std::vector<std::uint8_t>{0xFF, 128, 129, 128}));
}

TEST_F(Y2rConversion, PixelPlacementByRotationAndTiling) {
    // Y(i, j) = 8i + j, so each output byte names the input pixel it came from.
    std::vector<std::uint8_t> y(64);
    for (std::size_t k = 0; k < y.size(); ++k) {
        y[k] = static_cast<std::uint8_t>(k);
    }
    // kIdentity gives chroma no weight, so the content of these planes does not matter, only that
    // they are present.
    const std::vector<std::uint8_t> chroma(32, 0);
    Y2rState state = Settings(8, 8, kIdentity);
    state.output = 1;
    // The three channels are equal under kIdentity, which the first conversion checks for each
    // pixel, so the first byte of a pixel is enough afterwards.
    const auto blue = [](const std::vector<std::uint8_t>& out, std::size_t pixel) { return out[3 * pixel]; };

    auto out = Convert(state, y, chroma, chroma);  // plain row-major BGR
    ASSERT_TRUE(out.has_value());
    for (std::size_t k = 0; k < 64; ++k) {
        ASSERT_EQ((*out)[3 * k], k);
        ASSERT_EQ((*out)[3 * k + 1], k);
        ASSERT_EQ((*out)[3 * k + 2], k);
    }
    // Half a turn: output pixel 0 is the last input pixel, Y(7, 7) = 63, and pixel 63 is Y(0, 0) =
    // 0.
    state.rotation = 2;
    out = Convert(state, y, chroma, chroma);
    EXPECT_EQ(blue(*out, 0), 63);
    EXPECT_EQ(blue(*out, 63), 0);
    state.rotation = 1;  // the first output row is the first input column, bottom to top
    out = Convert(state, y, chroma, chroma);
    // Row 7 of column 0 is 8 * 7 + 0 = 56. The second output row starts at the bottom of column 1,
    // so pixel 8 is 8 * 7 + 1 = 57.
    EXPECT_EQ(blue(*out, 0), 56);
    EXPECT_EQ(blue(*out, 7), 0);
    EXPECT_EQ(blue(*out, 8), 57);
    // The opposite quarter turn: the first output row is the last input column from top to bottom,
    // Y(0, 7) = 7 to Y(7, 7) = 63.
    state.rotation = 3;
    out = Convert(state, y, chroma, chroma);
    EXPECT_EQ(blue(*out, 0), 7);
    EXPECT_EQ(blue(*out, 7), 63);
    // Rotation goes back to 0 so that tiling alone moves the pixels. Morton order alternates the
    // bits of x and y with x lowest: pixel 2 is binary 10, so x = 0, y = 1 and the value is 8;
    // pixel 4 is binary 100, so x = 2, y = 0 and the value is 2.
    state.rotation = 0;
    state.tiled = 1;  // Morton order inside the tile: (0,0) (1,0) (0,1) (1,1) (2,0) ...
    out = Convert(state, y, chroma, chroma);
    EXPECT_EQ(blue(*out, 1), 1);
    EXPECT_EQ(blue(*out, 2), 8);
    EXPECT_EQ(blue(*out, 3), 9);
    EXPECT_EQ(blue(*out, 4), 2);
    EXPECT_EQ(blue(*out, 63), 63);
}

TEST_F(Y2rConversion, SettingsTheConverterRejects) {
    // With input 0, 15 lines pass when plain but not when turned or tiled; with input 1 they fail
    // even when plain. As 15 is both odd and no multiple of 8, these rows do not tell which of the
    // two a rule looks at. Width 12 is even but no multiple of 8, and is refused.
    const struct {
        const char* label;
        std::uint32_t input, rotation, tiled, width, height;
        bool accepted;
    } cases[] = {
        {"4:2:0 with 15 lines", 1, 0, 0, 8, 15, false},
        {"4:2:0 with 16 lines turned", 1, 1, 0, 8, 16, true},
        {"4:2:2 with 15 lines", 0, 0, 0, 8, 15, true},
        {"15 lines turned", 0, 1, 0, 8, 15, false},
        {"15 lines tiled", 0, 0, 1, 8, 15, false},
        {"width 12", 0, 0, 0, 12, 8, false},
        {"input 5", 5, 0, 0, 8, 8, false},
        {"width 0", 0, 0, 0, 0, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Y2rState state = Settings(c.width, c.height, Y2rCoefficients[1]);
        state.input = c.input;
        state.rotation = c.rotation;
        state.tiled = c.tiled;
        const std::size_t pixels = static_cast<std::size_t>(c.width) * c.height;
        // Planes are sized to suit the settings, so a short plane is not what causes a refusal:
        // 8x15 has 120 pixels, giving 30 chroma bytes for 4:2:0 and 60 for 4:2:2. At width 0 the
        // planes are empty and Convert skips the chroma.
        const std::size_t chroma = c.input == 1 ? pixels / 4 : pixels / 2;
        EXPECT_EQ(Convert(state, std::vector<std::uint8_t>(pixels, 90), std::vector<std::uint8_t>(chroma, 60),
                          std::vector<std::uint8_t>(chroma, 200))
                      .has_value(),
                  c.accepted);
    }
}

TEST_F(Y2rConversion, TransferUnitsAndGaps) {
    Y2rState state = Settings(8, 8, kIdentity);
    state.input = 4;
    state.output = 3;
    // Packed input takes two bytes per pixel, 128 for 8x8. Zero luma under kIdentity becomes zero
    // bytes, which stand out from the 0xEE fill and show where the converter wrote.
    std::vector<std::uint8_t> yuyv(128, 0);
    ASSERT_TRUE(memory.WriteBytes(kY, yuyv));
    state.buffers[3] = {kY, 128, 128, 0};
    ASSERT_TRUE(memory.WriteBytes(kOut, std::vector<std::uint8_t>(0x200, 0xEE)));

    // 128 output bytes in units of 32, 16 bytes apart.
    state.buffers[4] = {kOut, 128, 0x10020, 0x20010};  // only the low 16 bits count
    ASSERT_TRUE(ConvertY2r(state, memory));
    std::vector<std::uint8_t> out(0x200);
    ASSERT_TRUE(memory.ReadBytes(kOut, out));
    // Unit k starts at 48 * k, from 32 written bytes plus a gap of 16. The fourth unit ends at 3 *
    // 48 + 32 = 176, so offset 192 must still hold the fill.
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(out[48 * k], 0);
        EXPECT_EQ(out[48 * k + 31], 0);
        EXPECT_EQ(out[48 * k + 32], 0xEE);
        EXPECT_EQ(out[48 * k + 47], 0xEE);
    }
    EXPECT_EQ(out[4 * 48], 0xEE);

    // The image needs 128 bytes. 128 is no multiple of 48, with 32 left over. With unit 32 and gap
    // 0x4000, units start 0x4020 apart, so the fourth begins at region offset 0x4000 + 3 * 0x4020
    // = 0x10060, past the 0x10000 mapped. From 0xFFFFFFC0 the first 64 bytes end exactly at the
    // 32-bit limit, leaving no address for the second unit.
    const struct {
        const char* label;
        Y2rBuffer output;
    } refused[] = {
        {"unit 0", {kOut, 128, 0, 0}},
        {"total size too small", {kOut, 127, 128, 0}},
        {"size not a multiple of the unit", {kOut, 128, 48, 0}},
        {"last unit not writable", {kOut, 128, 32, 0x4000}},
        {"past the address space", {0xFFFFFFC0, 128, 64, 0}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        // The fill is renewed per row so that a stray write shows up in the row that made it. In
        // the last-unit row the first three units are writable, so a converter that wrote as it
        // went would be caught.
        ASSERT_TRUE(memory.WriteBytes(kOut, std::vector<std::uint8_t>(0x200, 0xEE)));
        state.buffers[4] = c.output;
        EXPECT_FALSE(ConvertY2r(state, memory));
        ASSERT_TRUE(memory.ReadBytes(kOut, out));
        EXPECT_EQ(out, std::vector<std::uint8_t>(0x200, 0xEE));  // writability is checked before any write
    }
    // The output is made valid again so that only the input can cause the refusal. The second
    // input unit would start 64 + 0xFFFF = 0x1003F bytes from kY, beyond the 0x10000-byte region.
    state.buffers[4] = {kOut, 128, 128, 0};
    state.buffers[3] = {kY, 128, 64, 0xFFFF};  // second input unit past the region
    EXPECT_FALSE(ConvertY2r(state, memory));
}

// Every input format, output format, rotation and tiling on 8x8 and 16x16 images, against the
// reference converter in the fixtures.
TEST_F(Y2rConversion, MatchesTheReferenceForEveryFormatRotationAndTiling) {
    // The seed is fixed and the C++ standard defines the sequence of mt19937, so a failing case
    // comes back with the same data.
    std::mt19937 random(1234);
    const auto bytes = [&](std::size_t n) {
        std::vector<std::uint8_t> out(n);
        for (auto& b : out) {
            b = static_cast<std::uint8_t>(random());
        }
        return out;
    };
    // A row with strong gains so that every channel clamps at both ends somewhere.
    const std::array<std::int16_t, 8> harsh = {600, 700, -300, 250, 900, -20000, 9000, -30000};
    // Both lists grow by one per run, so position k in cases, in actual and in the reference's
    // answer is the same run.
    nlohmann::json cases = nlohmann::json::array();
    std::vector<std::vector<std::uint8_t>> actual;
    int index = 0;
    for (const std::uint32_t size : {8u, 16u}) {
        for (std::uint32_t input = 0; input < 5; ++input) {
            for (std::uint32_t output = 0; output < 4; ++output) {
                for (std::uint32_t rotation = 0; rotation < 4; ++rotation) {
                    for (std::uint32_t tiled = 0; tiled < 2; ++tiled) {
                        // One run in five takes the harsh row and the others a standard row: index
                        // 4 is harsh, index 5 uses row 1.
                        const auto coefficients = index % 5 == 4 ? harsh : Y2rCoefficients[index % 4];
                        Y2rState state = Settings(size, size, coefficients);
                        state.input = input;
                        state.output = output;
                        state.rotation = rotation;
                        state.tiled = tiled;
                        // tiled is the innermost loop, so an even index is an untiled run with
                        // 0x1A5 and an odd index a tiled one with 0x35.
                        state.alpha = index % 2 == 0 ? 0x1A5 : 0x35;
                        const std::size_t pixels = size * size;
                        // Inputs 2 and 3 store two bytes per sample. Inputs 1 and 3 have a quarter
                        // as many samples in a chroma plane as there are pixels, inputs 0 and 2
                        // half as many. At 16x16, input 3 gives 256 * 2 / 4 = 128 bytes and input
                        // 2 gives 256.
                        const std::size_t sample = (input == 2 || input == 3) ? 2 : 1;
                        const std::size_t chroma =
                            (input == 1 || input == 3) ? pixels * sample / 4 : pixels * sample / 2;
                        const auto y = bytes(input == 4 ? 2 * pixels : pixels * sample);
                        const auto u = input == 4 ? std::vector<std::uint8_t>{} : bytes(chroma);
                        const auto v = input == 4 ? std::vector<std::uint8_t>{} : bytes(chroma);
                        const auto out = Convert(state, y, u, v);
                        // A refused run has no image to add, so the test stops here before the
                        // lists can fall out of step.
                        ASSERT_TRUE(out.has_value()) << index;
                        actual.push_back(*out);
                        cases.push_back({{"input", input},
                                         {"output", output},
                                         {"rotation", rotation},
                                         {"tiled", tiled},
                                         {"width", size},
                                         {"height", size},
                                         {"alpha", state.alpha},
                                         {"coefficients", coefficients},
                                         {"y", Hex(y)},
                                         {"u", Hex(u)},
                                         {"v", Hex(v)}});
                        ++index;
                    }
                }
            }
        }
    }
    tavro_test::TempDir dir;
    const auto in_path = dir.Path() / "cases.json";
    const auto out_path = dir.Path() / "expected.json";
    // The unnamed stream closes at the end of the statement, so the reference reads a complete
    // file. The script then handles the 320 cases in a single run.
    std::ofstream(in_path) << cases.dump();
    const std::string command = std::string(TAVRO_PYTHON3) + " \"" +
                                (tavro_test::FixturesDir() / "host" / "y2r_reference.py").string() + "\" \"" +
                                in_path.string() + "\" \"" + out_path.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const nlohmann::json expected = nlohmann::json::parse(std::ifstream(out_path));
    // A different count has to stop the test, because the loop below uses positions of actual to
    // index expected.
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t k = 0; k < actual.size(); ++k) {
        const auto& c = cases[k];
        // A mismatch does not end the loop, so the settings of each wrong case are printed and a
        // pattern, such as one failing rotation, can be seen.
        EXPECT_EQ(Hex(actual[k]), expected[k].get<std::string>())
            << "size " << c["width"] << " input " << c["input"] << " output " << c["output"] << " rotation "
            << c["rotation"] << " tiled " << c["tiled"];
    }
}

}  // namespace
