// Decoding a draw's projection, view and skinning state for the current and the previous frame.

#include "fast/pica/decode/pica_native_vertex_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "uniform_images.h"

namespace {

using Fast::Renderer3ds::PicaNativeVertexState;
using Fast::Renderer3ds::PicaVertexShaderHookLayout;
using Fast::Tavro::DecodePicaNativeVertexState;
using Fast::Tavro::ShadowMatrix;
using pica_decode_test::kVertexBlockBytes;
using pica_decode_test::UniformImage;
namespace HookFlag = Fast::Renderer3ds::PicaVertexHookFlag;

// First register of each matrix, one row per register: projection 0 to 3, view 4 to 6, model 7 to
// 9, and bone rows from 20. Arguments() relies on the view following the projection directly.
constexpr std::uint8_t kProjection = 0;
constexpr std::uint8_t kView = 4;
constexpr std::uint8_t kModel = 7;
constexpr std::uint8_t kBones = 20;

// Builds a layout that the decoder accepts. Its offsets keep the rules that
// UnusableLayoutsAndFrames breaks one by one: the first two are equal, the later ones do not go
// backwards, and none exceeds text_length.
PicaVertexShaderHookLayout Layout(bool skeleton) {
    PicaVertexShaderHookLayout layout;
    layout.text_length = 100;
    layout.offsets = {10, 10, 20, 33, 99};
    layout.flags = HookFlag::kRequired | HookFlag::kTransform | (skeleton ? HookFlag::kSkeleton : 0u);
    layout.transform.bytes = {1, kProjection, 4, kView, 3, kModel, 3, 0, 1};
    if (skeleton) layout.skeleton.bytes = {1, 3, 4, kBones, 3, 2, 5, 3};
    return layout;
}

// A perspective projection, a rotated and translated view and a model matrix, all seeded.
UniformImage FrameImage(std::uint32_t seed, bool flip) {
    // The seed fixes the sequence, and the order of the draws is part of the image, so a draw
    // added in the middle changes those after it. Values may differ between standard libraries;
    // that is fine, since the expected matrices are computed from the image.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    UniformImage image(kVertexBlockBytes);
    image.PutWord(4, flip ? 1u : 0u);
    // The noise is at most 0.2, so the diagonal stays within 1.3 to 1.7 here and 1.8 to 2.2 in the
    // next row. With the two fixed rows the determinant is -0.2 times their product, so the
    // projection stays invertible.
    image.PutRegister(kProjection + 0, {1.5f + value(random) * 0.1f, 0.0f, value(random) * 0.1f, 0.0f});
    image.PutRegister(kProjection + 1, {0.0f, 2.0f + value(random) * 0.1f, value(random) * 0.1f, 0.0f});
    image.PutRegister(kProjection + 2, {0.0f, 0.0f, 0.5f, -0.2f});
    image.PutRegister(kProjection + 3, {0.0f, 0.0f, -1.0f, 0.0f});
    const float angle = value(random);
    // A rotation about y with the translation in the fourth component, so the view can be inverted
    // for any angle.
    image.PutRegister(kView + 0, {std::cos(angle), 0.0f, std::sin(angle), value(random)});
    image.PutRegister(kView + 1, {0.0f, 1.0f, 0.0f, value(random)});
    image.PutRegister(kView + 2, {-std::sin(angle), 0.0f, std::cos(angle), value(random)});
    // These rows only have to be finite: no matrix that the tests compare is built from them.
    for (std::uint8_t r = 0; r < 3; ++r) image.PutRegister(kModel + r, {1.0f, 0.0f, 0.0f, 0.0f});
    return image;
}

// Writes the flip flag and then 28 numbers, row by row: the four projection rows and the three
// view rows, taken as registers 0 to 6.
std::string Arguments(const UniformImage& image, bool flip) {
    std::ostringstream out;
    // Nine significant digits bring a float back unchanged from text, so the reference starts from
    // the same numbers as the decoder.
    out.precision(9);
    out << (flip ? 1 : 0);
    for (std::size_t r = 0; r < 7; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            float v;
            // Component 3 of register 4 is at byte 80 + 64 + 12 = 156.
            std::memcpy(&v, image.bytes.data() + 80 + 16 * (kProjection + r) + 4 * c, 4);
            out << ' ' << v;
        }
    }
    return out.str();
}

std::string RunReference(const std::string& arguments) {
    const std::string command =
        std::string(TAVRO_PYTHON3) + " " + PICA_DECODE_TEST_DIR + "/vertex_state_reference.py " + arguments;
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    // Empty output makes ExpectNear compare with zeros, so a pipe that does not open still fails
    // the test.
    if (pipe == nullptr) return output;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
    // Comes after the output is drained, because pclose waits for the child to end. Status 0 means
    // a normal exit with code 0.
    EXPECT_EQ(pclose(pipe), 0) << output;
    return output;
}

// Takes the next 16 numbers from the stream and leaves the rest, so calls must follow the order in
// which the reference prints its matrices. The tolerance grows with the number: 0.0001 at 0,
// 0.0011 at 10.
void ExpectNear(const ShadowMatrix& actual, std::istream& expected, const char* what) {
    for (std::size_t i = 0; i < 16; ++i) {
        double value = 0.0;
        expected >> value;
        EXPECT_NEAR(actual[i], value, 1e-4 * (1.0 + std::fabs(value))) << what << " element " << i;
    }
}

void ExpectInverse(const ShadowMatrix& m, const ShadowMatrix& inverse, const char* what) {
    const ShadowMatrix product = Fast::Tavro::MultiplyDirectionalShadowMatrices(m, inverse);
    for (std::size_t i = 0; i < 16; ++i) {
        // i % 5 == 0 picks elements 0, 5, 10 and 15, the diagonal of the identity.
        EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-4f) << what << " element " << i;
    }
}

TEST(PicaNativeVertexState, MatricesAndInversesMatchTheReference) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        const bool flip = seed % 2 == 0;
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " flip " << flip);
        const UniformImage current = FrameImage(seed, flip);
        // Another seed and the opposite flip, so taking the flag or a matrix from the wrong frame
        // shows as a mismatch.
        const UniformImage previous = FrameImage(seed + 100, !flip);
        const auto state = DecodePicaNativeVertexState(current.bytes, previous.bytes, true, Layout(false));
        ASSERT_EQ(state.transform_available, 1);
        EXPECT_EQ(state.transform, Layout(false).transform);
        for (std::size_t frame = 0; frame < 2; ++frame) {
            const UniformImage& image = frame == 0 ? current : previous;
            const bool frame_flip = frame == 0 ? flip : !flip;
            EXPECT_EQ(state.decoded[frame], 1);
            EXPECT_EQ(state.view_invertible[frame], 1);
            EXPECT_EQ(state.clip_invertible[frame], 1);
            EXPECT_EQ(state.skinning[frame], 0);
            std::istringstream reference(RunReference(Arguments(image, frame_flip)));
            ExpectNear(state.view_to_world[frame], reference, "view to world");
            ExpectNear(state.world_from_clip[frame], reference, "world from clip");
        }
        // The inverse clip matrix undoes P x V built with the PICA conventions.
        ShadowMatrix p{};
        // The registers hold only three view rows; starting from the identity supplies the fourth,
        // (0, 0, 0, 1).
        ShadowMatrix v = Fast::Tavro::IdentityDirectionalShadowMatrix();
        for (std::size_t r = 0; r < 4; ++r) {
            for (std::size_t c = 0; c < 4; ++c) {
                float value;
                std::memcpy(&value, current.bytes.data() + 80 + 16 * (kProjection + r) + 4 * c, 4);
                // Registers hold rows while ShadowMatrix stores columns, so row r, component c
                // goes to 4 * c + r. Row 2 is negated in both cases and row 1 only when flipped:
                // the -0.2 in row 2, component 3 lands in element 14 as 0.2.
                p[4 * c + r] = (r == 2 || (r == 1 && flip)) ? -value : value;
                if (r < 3) std::memcpy(&v[4 * c + r], current.bytes.data() + 80 + 16 * (kView + r) + 4 * c, 4);
            }
        }
        // Projection times view, since a point goes to view space first and to clip space after
        // that.
        ExpectInverse(Fast::Tavro::MultiplyDirectionalShadowMatrices(p, v), state.world_from_clip[0], "clip");
        ExpectInverse(v, state.view_to_world[0], "view");
    }
}

TEST(PicaNativeVertexState, FlipViewportNegatesTheYRowAsWell) {
    // With the identity view, the inverse clip matrix is the inverse of the converted projection:
    // a diagonal projection shows the sign of each row directly.
    for (const bool flip : {false, true}) {
        UniformImage image(kVertexBlockBytes);
        image.PutWord(4, flip ? 1u : 0u);
        for (std::uint8_t r = 0; r < 4; ++r) {
            std::array<float, 4> row{};
            // Twos invert to exact halves, so the results can be compared without a tolerance.
            row[r] = 2.0f;
            image.PutRegister(kProjection + r, row);
        }
        for (std::uint8_t r = 0; r < 3; ++r) {
            std::array<float, 4> row{};
            row[r] = 1.0f;
            image.PutRegister(kView + r, row);
            image.PutRegister(kModel + r, row);
        }
        const auto state = DecodePicaNativeVertexState(image.bytes, {}, false, Layout(false));
        ASSERT_EQ(state.clip_invertible[0], 1);
        EXPECT_EQ(state.world_from_clip[0][0], 0.5f);
        EXPECT_EQ(state.world_from_clip[0][5], flip ? -0.5f : 0.5f);
        EXPECT_EQ(state.world_from_clip[0][10], -0.5f);
        EXPECT_EQ(state.world_from_clip[0][15], 0.5f);
        EXPECT_EQ(state.decoded[1], 0);  // no previous frame asked for
    }
}

TEST(PicaNativeVertexState, SkinningAndBoneCounts) {
    struct Case {
        const char* name;
        // The bits written to the boolean word; the two fields after it are the results expected
        // in both frames.
        std::uint32_t mask;
        std::uint8_t skinning;
        std::uint8_t bones;
    };
    // Skinning boolean 3, multiple-bones boolean 4, three bones per vertex.
    const Case cases[] = {
        {"skinning off", 0, 0, 0},
        {"one bone", 1u << 3, 1, 1},
        {"multiple bones", (1u << 3) | (1u << 4), 1, 3},
        {"multiple without skinning", 1u << 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UniformImage image = FrameImage(3, false);
        image.PutWord(0, c.mask);
        for (std::uint8_t r = 0; r < 3; ++r) image.PutRegister(kBones + r, {1.0f, 2.0f, 3.0f, 4.0f});
        const auto state = DecodePicaNativeVertexState(image.bytes, image.bytes, true, Layout(true));
        EXPECT_EQ(state.skeleton_available, 1);
        for (std::size_t frame = 0; frame < 2; ++frame) {
            EXPECT_EQ(state.decoded[frame], 1);
            EXPECT_EQ(state.skinning[frame], c.skinning);
            EXPECT_EQ(state.bone_count[frame], c.bones);
            // The multiple-bones bit without the skinning bit gives no bones, so the draw does not
            // count as skinned.
            EXPECT_EQ(state.skinned[frame], c.bones != 0 ? 1 : 0);
        }
    }
    // Skinned draws need finite bone rows instead of the model rows.
    UniformImage image = FrameImage(3, false);
    image.PutWord(0, 1u << 3);
    image.PutRegister(kModel, {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(DecodePicaNativeVertexState(image.bytes, {}, false, Layout(true)).decoded[0], 1);
    // The model row is still NaN, so this row, the third from kBones, is the only change between
    // the two calls.
    image.PutRegister(kBones + 2, {std::numeric_limits<float>::infinity(), 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(DecodePicaNativeVertexState(image.bytes, {}, false, Layout(true)).decoded[0], 0);
}

TEST(PicaNativeVertexState, UnusableLayoutsAndFrames) {
    const UniformImage image = FrameImage(1, false);
    std::vector<std::pair<const char*, PicaVertexShaderHookLayout>> layouts;
    auto version = Layout(false);
    version.version = 9;
    layouts.emplace_back("version 9", version);
    auto unset = Layout(false);
    unset.offsets[3] = Fast::Renderer3ds::kPicaVertexOffsetUnset;
    layouts.emplace_back("unset offset", unset);
    auto globals = Layout(false);
    // offsets[0] stays 10, and the first two must be equal.
    globals.offsets[1] = 11;
    layouts.emplace_back("unequal globals", globals);
    auto order = Layout(false);
    // One below offsets[2], which is 20.
    order.offsets[3] = 19;
    layouts.emplace_back("body before main", order);
    auto beyond = Layout(false);
    beyond.offsets[4] = 101;
    layouts.emplace_back("beyond the text", beyond);
    auto flag = Layout(false);
    flag.flags &= ~HookFlag::kTransform;
    layouts.emplace_back("no transform flag", flag);
    auto transform = Layout(false);
    transform.transform.bytes[1] = 93;  // four rows would run past register 95
    layouts.emplace_back("projection out of range", transform);
    for (const auto& [name, layout] : layouts) {
        SCOPED_TRACE(name);
        const auto state = DecodePicaNativeVertexState(image.bytes, image.bytes, true, layout);
        EXPECT_EQ(state.transform_available, 0);
        EXPECT_EQ(state.decoded, (std::array<std::uint8_t, 2>{}));
        // A rejected layout is reported as Absent(), not as the bytes that were passed in.
        EXPECT_EQ(state.transform, Fast::Renderer3ds::PicaVertexTransformLayout::Absent());
    }

    // A skeleton without its flag is not taken.
    auto no_flag = Layout(true);
    no_flag.flags &= ~HookFlag::kSkeleton;
    EXPECT_EQ(DecodePicaNativeVertexState(image.bytes, {}, false, no_flag).skeleton_available, 0);

    // Frames: too few bytes, a projection row outside the bytes, a singular view.
    std::vector<std::uint8_t> short_bytes(image.bytes.begin(), image.bytes.begin() + 3);
    // Three bytes cannot hold even the first word, the boolean mask.
    EXPECT_EQ(DecodePicaNativeVertexState(short_bytes, {}, false, Layout(false)).decoded[0], 0);
    // This leaves 143 bytes: register 3, the last projection row, ends at byte 144, so its final
    // byte is missing.
    std::vector<std::uint8_t> cut(image.bytes.begin(), image.bytes.begin() + 80 + 16 * 4 - 1);
    EXPECT_EQ(DecodePicaNativeVertexState(cut, {}, false, Layout(false)).decoded[0], 0);
    UniformImage singular = FrameImage(1, false);
    // Zero x, y and z make the view singular while its numbers stay finite. The frame therefore
    // decodes, but neither inverse exists, since the clip matrix is the projection times this
    // view.
    singular.PutRegister(kView + 1, {0.0f, 0.0f, 0.0f, 1.0f});
    const auto state = DecodePicaNativeVertexState(singular.bytes, {}, false, Layout(false));
    EXPECT_EQ(state.decoded[0], 1);
    EXPECT_EQ(state.view_invertible[0], 0);
    EXPECT_EQ(state.clip_invertible[0], 0);
    // A failed inverse is left as all zeros, so view_invertible has to be checked before the
    // matrix is used.
    EXPECT_EQ(state.view_to_world[0], ShadowMatrix{});
}

}  // namespace
