/*
 * Checks the decoding of shader uniforms into texture-coordinate matrices and vertex poses. A case
 * starts from the fixture's Uniforms and Layout, spoils or randomises part of them, and hands the
 * raw bytes to the code under test. The UV tests read back a status, a register and a 2x3 matrix.
 * The pose tests build a VertexGeometry::Pose, read its ok flag, then ask Position for single
 * vertices. The largest test also writes its inputs as JSON, runs a Python reference model on them
 * and compares the positions, so both sides must read the same registers.
 */
#include "fast/pica/pica_vertex_pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pica_vertex_fixture.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Renderer3ds;
using namespace pica_vertex_fixture;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A register is four floats in 16 bytes, so component 3 of register 95 is the last float of the
// 96. The span cut at 16 * 95 + 12 ends just before it, which shows that the byte length is
// checked as well as the indices. The call with both indices at their 32-bit maximum must also be
// refused rather than wrap round to a valid offset.
TEST(ReadPicaUniformComponent, ReadsNaNOutsideTheRegistersComponentsOrBytes) {
    Uniforms uniforms;
    uniforms.Set(95, {1, 2, 3, 4});
    EXPECT_EQ(ReadPicaUniformComponent(uniforms.bytes, 95, 3), 4.0f);
    EXPECT_TRUE(std::isnan(ReadPicaUniformComponent(uniforms.bytes, 96, 0)));
    EXPECT_TRUE(std::isnan(ReadPicaUniformComponent(uniforms.bytes, 0, 4)));
    EXPECT_TRUE(std::isnan(ReadPicaUniformComponent(std::span(uniforms.bytes).first(16 * 95 + 12), 95, 3)));
    EXPECT_TRUE(std::isnan(ReadPicaUniformComponent(uniforms.bytes, 0xFFFFFFFFu, 0xFFFFFFFFu)));
}

TEST(DecodePicaAffineUv, ComposesTheMatrixFromTheSelectedVariant) {
    const PicaVertexShaderHookLayout layout = Layout();
    Uniforms uniforms;
    uniforms.Set(kRowF, {2, 3, 0.25f, 0.5f});
    uniforms.Set(kRowE, {5, 7, 0.125f, 0.375f});
    uniforms.Set(kOffsetScale, {4, 0, 0, 0});
    uniforms.Set(kCoordinateScales, {0.5f, 2, 1, 0});

    // The expected rows follow from the registers: 0.5 * 2 = 1 and 0.5 * 3 = 1.5 with offset 4 *
    // (0.25 + 0.5) = 3, then -0.5 * 5 = -2.5 and -0.5 * 7 = -3.5 with offset 1 - 4 * (0.125 +
    // 0.375) = -1. The second row is negated and taken from 1, which flips that axis.
    PicaAffineUv uv = DecodePicaAffineUv(&layout.texture_coordinates[0], kRigidBooleans, uniforms.bytes);
    ASSERT_EQ(uv.status, 0u);
    EXPECT_EQ(uv.texcoordRegister, kTexcoordInput);
    // s = 0.5, d = 4.
    EXPECT_EQ(uv.matrix, (std::array<float, 6>{1.0f, 1.5f, 3.0f, -2.5f, -3.5f, -1.0f}));

    // The selector matching only the second compare value picks variant 1, on the other input.
    uniforms.Set(kVariantSelector, {7.000004f, 0, 0, 0});
    uv = DecodePicaAffineUv(&layout.texture_coordinates[0], kRigidBooleans, uniforms.bytes);
    ASSERT_EQ(uv.status, 0u);
    EXPECT_EQ(uv.texcoordRegister, kOtherTexcoordInput);
    EXPECT_EQ(uv.matrix[0], 1.0f);  // scale component 0 of the scale register
}

TEST(DecodePicaAffineUv, ReportsWhyACoordinateDoesNotDecode) {
    struct Case {
        const char* name;
        // Edits fresh copies of the layout, the uniforms and the boolean bits, so that one case
        // can't leak into the next.
        std::function<void(PicaVertexTextureCoordinateLayout&, Uniforms&, std::uint32_t&)> change;
        std::uint32_t status;
    };
    // The expected statuses are 0 for decoded, 1 for no usable layout, 2 for too few registers, 3
    // for the coordinate's boolean being off, 4 for a mode selector that matches a compare value,
    // 5 when the variants don't give exactly one usable match, and 6 for a zero scale or a
    // non-finite result. The two near misses bound the match tolerance: 1.000009 still matches,
    // 1.0001 doesn't. NaN matches nothing, so a NaN mode on both sides still decodes.
    const Case cases[] = {
        {"absent", [](auto& l, auto&, auto&) { l = PicaVertexTextureCoordinateLayout::Absent(); }, 1},
        {"kind 2", [](auto& l, auto&, auto&) { l.bytes[0] = 2; }, 1},
        {"route count 0", [](auto& l, auto&, auto&) { l.bytes[28] = 0; }, 1},
        {"95 registers", [](auto&, auto& u, auto&) { u.bytes.resize(95 * 16); }, 2},
        {"enable off", [](auto&, auto&, auto& b) { b &= ~(1u << kCoordinateEnable); }, 3},
        {"mode matches x", [](auto&, auto& u, auto&) { u.Set(kModeSelector, {1.000009f, 0, 0, 0}); }, 4},
        {"mode matches y", [](auto&, auto& u, auto&) { u.Set(kModeSelector, {2, 0, 0, 0}); }, 4},
        {"mode near but outside", [](auto&, auto& u, auto&) { u.Set(kModeSelector, {1.0001f, 0, 0, 0}); }, 0},
        {"mode compare NaN", [](auto&, auto& u, auto&) { u.Set(kModeCompare, {kNaN, kNaN, 0, 0}); u.Set(kModeSelector, {kNaN, 0, 0, 0}); }, 0},
        {"both variants match", [](auto&, auto& u, auto&) { u.Set(kVariantCompare, {5, 5, 0, 0}); }, 5},
        {"variant 2 beyond count", [](auto& l, auto& u, auto&) { l.bytes[28] = 2; u.Set(kVariantSelector, {9, 0, 0, 0}); }, 5},
        {"variant 2 within count", [](auto&, auto& u, auto&) { u.Set(kVariantSelector, {9, 0, 0, 0}); }, 0},
        {"variant enable off", [](auto&, auto&, auto& b) { b &= ~(1u << kVariantEnable); }, 5},
        {"zero scale", [](auto&, auto& u, auto&) { u.Set(kCoordinateScales, {0, 0, 0, 0}); }, 6},
        {"NaN row", [](auto&, auto& u, auto&) { u.Set(kRowE, {0, kNaN, 0, 0}); }, 6},
        {"overflowing offset", [](auto&, auto& u, auto&) { u.Set(kRowF, {1, 0, 3e38f, 3e38f}); }, 6},
    };
    for (const Case& c : cases) {
        PicaVertexTextureCoordinateLayout layout = Layout().texture_coordinates[0];
        Uniforms uniforms;
        std::uint32_t booleans = kRigidBooleans;
        c.change(layout, uniforms, booleans);
        EXPECT_EQ(DecodePicaAffineUv(&layout, booleans, uniforms.bytes).status, c.status) << c.name;
    }
    // A null layout counts as an absent one.
    EXPECT_EQ(DecodePicaAffineUv(nullptr, kRigidBooleans, Uniforms().bytes).status, 1u);
    // Without a decode the register is 255 and the matrix all zero, so a caller that skips the
    // status still gets defined values.
    const PicaAffineUv none = DecodePicaAffineUv(nullptr, 0, {});
    EXPECT_EQ(none.texcoordRegister, 255);
    EXPECT_EQ(none.matrix, (std::array<float, 6>{}));
}

// Registers of random values for the matrices and bones, the skinning controls of one case.
struct PoseCase {
    const char* name;
    std::uint32_t booleans;
    std::uint8_t influences;
    float selector;  // against the thresholds 1 and 2
    // False keeps the identity, so the result depends on the uniforms alone.
    bool randomMatrix;
};

std::vector<std::array<float, 4>> Registers(const Uniforms& uniforms) {
    std::vector<std::array<float, 4>> out(96);
    // The length comes from the uniforms, so they may hold at most 96 * 16 = 1536 bytes, the size
    // of the output.
    std::memcpy(out.data(), uniforms.bytes.data(), uniforms.bytes.size());
    return out;
}

// Runs in three stages: pose random vertices with the code under test, pass the same inputs to the
// Python model, then compare component by component. The cases cover rigid, one-bone and weighted
// skinning, with the selector below, between and above the two thresholds.
TEST(VertexGeometryPose, PositionsMatchTheReferenceModelRigidAndSkinned) {
    const PoseCase cases[] = {
        {"rigid", kRigidBooleans, 4, 0, false},
        {"rigid after a matrix", kRigidBooleans, 4, 0, true},
        {"one bone", kSkinnedBooleans, 4, 0, true},
        {"two bones", kWeightedBooleans, 2, 0, false},
        {"three bones", kWeightedBooleans, 3, 1.5f, true},
        {"four bones, fourth off", kWeightedBooleans, 4, 1.5f, false},
        {"four bones", kWeightedBooleans, 4, 2.5f, true},
        {"three of four below both thresholds", kWeightedBooleans, 4, 0.5f, true},
    };
    // The seed is fixed, so a given standard library repeats the same values on each run. The
    // draws share one generator: adding, removing or reordering one changes the inputs of
    // everything after it, including later cases.
    std::mt19937 random(90);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::uniform_int_distribution<int> bone(0, 17);  // slots 3 * bone + base stay within 93

    nlohmann::json document;
    std::vector<std::vector<std::array<float, 3>>> actual;
    for (const PoseCase& c : cases) {
        Uniforms uniforms;
        for (std::uint32_t reg : {std::uint32_t{kView}, std::uint32_t{kModel}}) {
            std::array<float, 12> rows;
            for (float& v : rows) v = value(random);
            uniforms.Rows(reg, rows);
        }
        for (std::uint32_t reg = kBoneBase; reg < 96; ++reg) {
            uniforms.Set(reg, {value(random), value(random), value(random), value(random)});
        }
        uniforms.Set(kSkinScales, {3, 0.5f, 1, 0.25f});
        // The selector comes first, followed by its thresholds 1 and 2, which the comment on
        // PoseCase::selector refers to.
        uniforms.Set(kInfluenceControl, {c.selector, 1, 2, 0});
        std::array<float, 16> matrix = kIdentity;
        if (c.randomMatrix) {
            for (float& v : matrix) v = value(random);
        }

        VertexGeometry::Pose pose(Layout(c.influences), c.booleans, uniforms.bytes, matrix);
        ASSERT_TRUE(pose.ok) << c.name;
        EXPECT_EQ(pose.skinned, c.booleans != kRigidBooleans) << c.name;
        EXPECT_EQ(pose.weighted, c.booleans == kWeightedBooleans) << c.name;

        nlohmann::json vertices = nlohmann::json::array();
        std::vector<std::array<float, 3>> positions;
        for (int v = 0; v < 8; ++v) {
            // Even vertices get w = 0.5 and odd ones 1, so an implementation that took w for a
            // constant 1 would not go unnoticed.
            const std::array<float, 4> position{value(random), value(random), value(random), v % 2 ? 1.0f : 0.5f};
            std::array<float, 4> indices{};
            std::array<float, 4> weights{};
            for (int i = 0; i < 4; ++i) {
                // The index is multiplied by the 3 in kSkinScales before it is truncated: bone 5
                // gives 5.1 * 3 = 15.3, so slot 15. The 0.1 keeps the product clear of the whole
                // number, where rounding could drop it into the slot below.
                indices[i] = static_cast<float>(bone(random)) + 0.1f;  // truncated to the bone's slot
                // Maps the range -2 to 2 onto 0 to 2, so weights are not negative. They are not
                // normalised to a sum of 1 either.
                weights[i] = (value(random) + 2.0f) / 2.0f;
            }
            std::array<float, 3> out{};
            ASSERT_TRUE(pose.Position(position, indices, weights, out)) << c.name;
            positions.push_back(out);
            vertices.push_back({{"position", position}, {"boneIndices", indices}, {"boneWeights", weights}});
        }
        actual.push_back(positions);
        // The model gets raw registers, register numbers and boolean bits but no value computed by
        // Pose, so it has to work out the transform by itself. Cases are appended in the same
        // order as `actual`, because the comparison pairs them by index.
        document["cases"].push_back({{"registers", Registers(uniforms)},
                                     {"booleans", c.booleans},
                                     {"matrix", matrix},
                                     {"view", kView},
                                     {"model", kModel},
                                     {"skinningBoolean", kSkinning},
                                     {"blendingBoolean", kBlending},
                                     {"skinScales", kSkinScales},
                                     {"influenceControl", kInfluenceControl},
                                     {"influences", c.influences},
                                     {"boneBase", kBoneBase},
                                     {"vertices", vertices}});
    }

    // Must stay in scope until the script has finished, since its input lies in this directory.
    tavro_test::TempDir dir;
    const std::string input = (dir.Path() / "cases.json").string();
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the script opens it.
    std::ofstream(input) << document.dump();
    const std::string command = std::string(TAVRO_PYTHON3) + " " + std::string(TAVRO_VERTEX_POSE_REFERENCE) + " \"" + input + "\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    // The output is read until fread returns 0, before pclose, so the script can write all of it
    // without meeting a closed pipe.
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // A non-zero status means the script failed. Testing it before the parse reports the command
    // instead of a JSON error.
    ASSERT_EQ(pclose(pipe), 0) << command;
    const nlohmann::json expected = nlohmann::json::parse(output);

    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t c = 0; c < actual.size(); ++c) {
        for (std::size_t v = 0; v < actual[c].size(); ++v) {
            for (std::size_t k = 0; k < 3; ++k) {
                const double reference = expected[c][v][k].get<double>();
                // The tolerance is relative for references above 1 and absolute below: 250 allows
                // a difference of 0.025, while 0.2 allows 0.0001.
                EXPECT_NEAR(actual[c][v][k], reference, 1e-4 * std::max(1.0, std::fabs(reference)))
                    << cases[c].name << " vertex " << v << " component " << k;
            }
        }
    }
}

TEST(VertexGeometryPose, IsNotOkWithoutUsableTransformOrSkinningData) {
    struct Case {
        const char* name;
        std::uint32_t booleans;
        std::function<void(PicaVertexShaderHookLayout&, Uniforms&)> change;
    };
    // Rigid cases spoil only the view and model data. The scale and surface cases need the
    // skinning boolean on, and the selector and threshold cases need blending as well, because
    // otherwise that data has no say in the result. Cutting the uniforms at kModel + 2 registers
    // leaves out the third model row.
    const Case cases[] = {
        {"NaN view register", kRigidBooleans, [](auto&, auto& u) { u.Set(kView + 2, {0, 0, kNaN, 0}); }},
        {"infinite model register", kRigidBooleans,
         [](auto&, auto& u) { u.Set(kModel, {std::numeric_limits<float>::infinity(), 0, 0, 0}); }},
        {"model rows past the uniforms", kRigidBooleans, [](auto&, auto& u) { u.bytes.resize(16 * (kModel + 2)); }},
        {"transform absent", kRigidBooleans, [](auto& l, auto&) { l.transform = PicaVertexTransformLayout::Absent(); }},
        {"view rows 4", kRigidBooleans, [](auto& l, auto&) { l.transform.bytes[4] = 4; }},
        {"position scale unset", kSkinnedBooleans, [](auto& l, auto&) { l.surface.bytes[19] = 255; }},
        {"normal scale out of range", kSkinnedBooleans, [](auto& l, auto&) { l.surface.bytes[18] = 4; }},
        {"surface unavailable", kSkinnedBooleans, [](auto& l, auto&) { l.surface.bytes[10] = 94; }},
        {"NaN weight scale", kSkinnedBooleans, [](auto&, auto& u) { u.Set(kSkinScales, {1, kNaN, 1, 1}); }},
        {"NaN selector", kWeightedBooleans, [](auto&, auto& u) { u.Set(kInfluenceControl, {kNaN, 1, 2, 0}); }},
        {"NaN second threshold", kWeightedBooleans, [](auto&, auto& u) { u.Set(kInfluenceControl, {0, 1, kNaN, 0}); }},
    };
    for (const Case& c : cases) {
        PicaVertexShaderHookLayout layout = Layout();
        Uniforms uniforms;
        c.change(layout, uniforms);
        VertexGeometry::Pose pose(layout, c.booleans, uniforms.bytes, kIdentity);
        EXPECT_FALSE(pose.ok) << c.name;
        std::array<float, 3> out{};
        // Position must refuse too, so a caller that ignores `ok` doesn't get a made-up vertex.
        EXPECT_FALSE(pose.Position({0, 0, 0, 1}, {}, {}, out)) << c.name;
    }

    // Rigid once the skinning boolean is off, whatever the skinning data.
    PicaVertexShaderHookLayout layout = Layout();
    // The same byte value makes the skinned pose fail in the table above.
    layout.surface.bytes[19] = 255;
    EXPECT_TRUE(VertexGeometry::Pose(layout, kRigidBooleans, Uniforms().bytes, kIdentity).ok);
}

TEST(VertexGeometryPose, RefusesBonesOutsideThePaletteAndNonFiniteResults) {
    Uniforms uniforms;
    for (std::uint32_t reg = kBoneBase; reg < 96; ++reg) uniforms.Set(reg, {1, 0, 0, 0});
    uniforms.Set(kSkinScales, {3, 1, 1, 1});
    // Spoils the second row of bone 5 alone. The other bones still pose with these uniforms, so
    // bone rows are judged for each vertex and not when the pose is built.
    uniforms.Set(kBoneBase + 3 * 5 + 1, {0, kNaN, 0, 0});
    const auto pose = [&](float boneIndex) {
        VertexGeometry::Pose p(Layout(), kSkinnedBooleans, uniforms.bytes, kIdentity);
        std::array<float, 3> out{};
        return p.Position({1, 2, 3, 1}, {boneIndex, 0, 0, 0}, {}, out);
    };
    EXPECT_TRUE(pose(0.0f));
    EXPECT_TRUE(pose(-0.0f));
    // -0.01 * 3 = -0.03 would truncate to slot 0, so the sign has to be tested before the
    // truncation. Negative zero above equals zero and passes.
    EXPECT_FALSE(pose(-0.01f));
    // 17.9 * 3 = 53.7 gives slot 53. Truncating before the scale would give 17 * 3 = 51 instead.
    EXPECT_TRUE(pose(17.9f));   // slot 53, rows 93 to 95
    EXPECT_FALSE(pose(18.0f));  // slot 54 starts at register 94
    EXPECT_FALSE(pose(32.0f));  // 96 is past the palette
    EXPECT_FALSE(pose(kNaN));
    EXPECT_FALSE(pose(5.0f));  // a NaN bone row

    VertexGeometry::Pose rigid(Layout(), kRigidBooleans, Uniforms().bytes, kIdentity);
    std::array<float, 3> out{};
    EXPECT_TRUE(rigid.Position({1, 2, 3, 1}, {}, {}, out));
    EXPECT_EQ(out, (std::array<float, 3>{1, 2, 3}));
    Uniforms scaled;
    scaled.Rows(kModel, {10, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    VertexGeometry::Pose overflowing(Layout(), kRigidBooleans, scaled.bytes, kIdentity);
    // The input is finite, but 10 * 3e38 exceeds the largest float, about 3.4e38, so the result is
    // infinite and must be refused.
    EXPECT_FALSE(overflowing.Position({3e38f, 0, 0, 1}, {}, {}, out));
}

}  // namespace
