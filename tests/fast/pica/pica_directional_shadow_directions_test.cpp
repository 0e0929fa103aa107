#include "fast/pica/pica_directional_shadow_directions.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fast/directional_shadow_matrix.h"
#include "tavro_test/temp_dir.h"

namespace Fast::Tavro {
namespace {

using Renderer3ds::ShadowBounds;
using Renderer3ds::TransformShadowBounds;
using Mat = std::array<float, 16>;
using Vec = std::array<float, 3>;

Mat RotationY(float radians) {
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

TEST(PicaDirectionalShadowDirections, TransformsAgreeWithNumpyOnSeededCases) {
    std::mt19937 random(26105);
    std::uniform_real_distribution<float> element(-3.0f, 3.0f);
    nlohmann::json document = nlohmann::json::array();
    struct Case {
        Mat m;
        Vec d;
        ShadowBounds box;
        Vec eye;
        Vec target;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 24; ++i) {
        Case c{};
        for (float& v : c.m) v = element(random);
        c.m[3] = c.m[7] = c.m[11] = 0.0f;
        c.m[15] = 1.0f;
        for (float& v : c.d) v = element(random);
        for (int k = 0; k < 3; ++k) {
            const float a = element(random);
            const float b = element(random);
            c.box.min[k] = std::min(a, b);
            c.box.max[k] = std::max(a, b);
        }
        c.box.valid = true;
        for (float& v : c.eye) v = element(random);
        for (float& v : c.target) v = element(random);
        cases.push_back(c);
    }
    // A camera looking straight down has no right axis; a zero direction has no result.
    cases[0].eye = {1, 5, 1};
    cases[0].target = {1, -2, 1};
    cases[1].d = {0, 0, 0};
    for (const Case& c : cases) {
        document.push_back({{"matrix", c.m}, {"direction", c.d}, {"min", c.box.min}, {"max", c.box.max},
                            {"eye", c.eye}, {"target", c.target}});
    }
    tavro_test::TempDir dir;
    const std::string input = (dir.Path() / "cases.json").string();
    std::ofstream(input) << document.dump();
    const std::string command =
        std::string(TAVRO_PYTHON3) + " " + std::string(TAVRO_SHADOW_DIRECTIONS_REFERENCE) + " \"" + input + "\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << command;
    const nlohmann::json expected = nlohmann::json::parse(output);
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        const Vec world = TransformPicaLightDirectionToWorld(c.d, c.m);
        const Vec camera = TransformPicaLightDirectionToWorld(c.d, c.eye, c.target);
        const ShadowBounds box = TransformShadowBounds(c.box, c.m);
        EXPECT_TRUE(box.valid);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(world[k], expected[i]["world"][k].get<double>(), 2e-5);
            EXPECT_NEAR(camera[k], expected[i]["camera"][k].get<double>(), 2e-5);
            EXPECT_NEAR(box.min[k], expected[i]["min"][k].get<double>(), 1e-4);
            EXPECT_NEAR(box.max[k], expected[i]["max"][k].get<double>(), 1e-4);
        }
    }
}

TEST(PicaDirectionalShadowDirections, DegenerateDirectionsGiveZero) {
    const Mat identity = IdentityDirectionalShadowMatrix();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Vec& d : {Vec{0, 0, 0}, Vec{5e-6f, 0, 0}, Vec{nan, 1, 0}, Vec{inf, 0, 0}}) {
        EXPECT_EQ(TransformPicaLightDirectionToWorld(d, identity), (Vec{0, 0, 0}));
    }
    // The translation column never moves a direction.
    Mat translated = identity;
    translated[12] = 40.0f;
    translated[13] = -7.0f;
    EXPECT_EQ(TransformPicaLightDirectionToWorld(Vec{0, 0, 2}, translated), (Vec{0, 0, 1}));
    // Eye on the target, or looking along the world up axis.
    EXPECT_EQ(TransformPicaLightDirectionToWorld(Vec{0, 0, 1}, Vec{1, 1, 1}, Vec{1, 1, 1}), (Vec{0, 0, 0}));
    EXPECT_EQ(TransformPicaLightDirectionToWorld(Vec{0, 0, 1}, Vec{0, 0, 0}, Vec{0, 3, 0}), (Vec{0, 0, 0}));
    // Camera looking down -Z: view +Z (toward the viewer) is world +Z.
    const Vec back = TransformPicaLightDirectionToWorld(Vec{0, 0, 1}, Vec{0, 0, 0}, Vec{0, 0, -4});
    EXPECT_NEAR(back[2], 1.0f, 1e-6f);
}

TEST(PicaDirectionalShadowDirections, BoundsOfARotatedBoxEncloseItsCorners) {
    const ShadowBounds box{{-1, 0, -1}, {1, 2, 1}, true};
    Mat m = RotationY(static_cast<float>(M_PI / 4));
    m[12] = 10.0f;
    const ShadowBounds out = TransformShadowBounds(box, m);
    const float r = std::sqrt(2.0f);
    EXPECT_TRUE(out.valid);
    EXPECT_NEAR(out.min[0], 10.0f - r, 1e-5f);
    EXPECT_NEAR(out.max[0], 10.0f + r, 1e-5f);
    EXPECT_NEAR(out.min[1], 0.0f, 1e-6f);
    EXPECT_NEAR(out.max[1], 2.0f, 1e-6f);
    EXPECT_NEAR(out.min[2], -r, 1e-5f);
    EXPECT_NEAR(out.max[2], r, 1e-5f);
    // An invalid box stays invalid and all zero whatever it held.
    EXPECT_EQ(TransformShadowBounds(ShadowBounds{{1, 2, 3}, {4, 5, 6}, false}, m), ShadowBounds{});
}

TEST(PicaDirectionalShadowDirections, SurfaceMaskMarksOnlyDirectionalLightsAlongTheShadow) {
    // View space is world space turned 90 degrees about Y.
    const Mat viewToWorld = RotationY(static_cast<float>(M_PI / 2));
    const Vec toward = TransformPicaLightDirectionToWorld(Vec{0.3f, 0.8f, 0.1f}, viewToWorld);
    const Vec along{0.3f, 0.8f, 0.1f};
    const Vec nearly{0.3f, 0.8f, 0.14f};  // about 2.7 degrees off: outside dot 0.999
    const Vec close{0.3f, 0.8f, 0.12f};   // about 1.3 degrees off: inside
    struct Row {
        const char* name;
        std::vector<PicaSurfaceShadowLight> lights;
        std::uint32_t mask;
    };
    const std::vector<Row> rows{
        {"one light along the shadow", {{along, 3, true, false}}, 1u << 3},
        {"two lights along the shadow", {{along, 0, true, false}, {close, 11, true, false}}, (1u << 0) | (1u << 11)},
        {"slot 12 is never set", {{along, 12, true, false}, {along, 31, true, false}}, 0},
        {"positional light", {{along, 2, true, true}}, 0},
        {"disabled light", {{along, 2, false, false}}, 0},
        {"outside the cone", {{nearly, 5, true, false}}, 0},
        {"zero direction", {{Vec{0, 0, 0}, 1, true, false}}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ResolvePicaSurfaceDirectionalShadowMask(row.lights, viewToWorld, toward), row.mask);
    }
    // The shadow direction need not be normalized; a degenerate one marks nothing.
    const std::vector<PicaSurfaceShadowLight> one{{along, 4, true, false}};
    EXPECT_EQ(ResolvePicaSurfaceDirectionalShadowMask(one, viewToWorld, {toward[0] * 9, toward[1] * 9, toward[2] * 9}),
              1u << 4);
    EXPECT_EQ(ResolvePicaSurfaceDirectionalShadowMask(one, viewToWorld, {0, 0, 0}), 0u);
    EXPECT_EQ(ResolvePicaSurfaceDirectionalShadowMask(one, viewToWorld, {std::nanf(""), 1, 0}), 0u);
}

}  // namespace
}  // namespace Fast::Tavro
