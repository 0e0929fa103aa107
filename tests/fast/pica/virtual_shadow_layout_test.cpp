/*
 * Tests the shadow layout builder and the frame plan that is built on top of it. Random and
 * hand-picked cameras go through BuildVirtualShadowLayout and, as JSON, through a Python model;
 * the matrix and camera are compared with tolerances, the level origins and page sizes exactly.
 * Further tests cover the level count, rejected input, which must give a default layout, and the
 * previous-layout argument, which holds a nearly unchanged light direction fixed. The plan test
 * starts from one ready input and changes a field or two per row to reach the other outcomes.
 */
#include "fast/pica/virtual_shadow_layout.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fast/pica/directional_shadow_frame_plan.h"
#include "tavro_test/temp_dir.h"

namespace Fast::Renderer3ds {
namespace {

using Vec = std::array<float, 3>;

TEST(VirtualShadowLayout, MatrixCameraAndLevelsAgreeWithTheModel) {
    // A fixed seed repeats the same cases from run to run, so a failing index in the trace can be
    // looked up again.
    std::mt19937 random(26106);
    std::uniform_real_distribution<float> position(-5000.0f, 5000.0f);
    std::uniform_real_distribution<float> axis(-1.0f, 1.0f);
    struct Case {
        Vec center;
        Vec direction;
        float extent;
    };
    std::vector<Case> cases;
    const float extents[] = {192.0f, 193.0f, 3000.0f, 65536.0f, 700.0f};
    for (int i = 0; i < 20; ++i) {
        // Braced initialisers are evaluated left to right, so the random draws land in the same
        // members each time. The index modulo 5 gives each extent four of the twenty cases.
        Case c{{position(random), position(random), position(random)}, {axis(random), axis(random), axis(random)},
               extents[i % 5]};
        cases.push_back(c);
    }
    cases.push_back({{10.0f, 20.0f, 30.0f}, {0.0f, 1.0f, 0.05f}, 3000.0f});  // nearly vertical: up0 = +Z
    cases.push_back({{0.0f, 0.0f, 9e7f}, {0.0f, 0.3f, 1.0f}, 65536.0f});    // depth snapped to a far plane

    nlohmann::json document = nlohmann::json::array();
    for (const Case& c : cases) document.push_back({{"center", c.center}, {"direction", c.direction}, {"extent", c.extent}});
    tavro_test::TempDir dir;
    const std::string input = (dir.Path() / "cases.json").string();
    // The unnamed stream closes at the semicolon, so the process started below finds the complete
    // file.
    std::ofstream(input) << document.dump();
    const std::string command = std::string(TAVRO_PYTHON3) + " " + std::string(TAVRO_SHADOW_LAYOUT_REFERENCE) + " \"" + input + "\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // Output is read to its end before pclose, so the process cannot stall on a full pipe. A
    // non-zero exit stops the test before its output is parsed.
    ASSERT_EQ(pclose(pipe), 0) << command;
    const nlohmann::json expected = nlohmann::json::parse(output);
    ASSERT_EQ(expected.size(), cases.size());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // No previous layout is passed, so a direction cannot snap to that of the preceding case.
        const VirtualShadowLayout layout = BuildVirtualShadowLayout(c.center, c.direction, 2048, c.extent, nullptr);
        const nlohmann::json& e = expected[i];
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(layout.worldToLight[k], e["matrix"][k].get<double>(), 2e-6) << k;
        // Single precision against double: the far centre loses a few units.
        const bool far = std::fabs(c.center[2]) > 1e6f;
        // Near 9e7 neighbouring floats are 8 units apart, so 16 allows two such steps. The
        // ordinary cases stay within 5000 units and keep the tight bound.
        EXPECT_NEAR(layout.cameraLight[0], e["camera"][0].get<double>(), far ? 16.0 : 2e-3);
        EXPECT_NEAR(layout.cameraLight[1], e["camera"][1].get<double>(), far ? 16.0 : 2e-3);
        EXPECT_NEAR(layout.cameraLight[2], e["camera"][2].get<double>(), far ? 1e-4 : 1e-5);
        ASSERT_EQ(layout.levelCount, e["levels"].size());
        for (std::uint32_t level = 0; level < layout.levelCount; ++level) {
            // Origins are whole page indices and a difference of one would select other pages, so
            // no tolerance is given.
            EXPECT_EQ(layout.levels[level].origin[0], e["levels"][level][0].get<int>()) << level;
            EXPECT_EQ(layout.levels[level].origin[1], e["levels"][level][1].get<int>()) << level;
            EXPECT_EQ(layout.levels[level].pageWorldSize, e["levels"][level][2].get<float>()) << level;
        }
        // Entries past the count must stay at their defaults, because layouts are compared as a
        // whole elsewhere and leftovers would make equal layouts differ.
        for (std::uint32_t level = layout.levelCount; level < kVirtualShadowMaximumLevels; ++level) {
            EXPECT_EQ(layout.levels[level], VirtualShadowLevel{});
        }
        EXPECT_EQ(layout.resolution, 2048u);
        // The range has a floor of 65536, and the extent takes over above 16384: 3000 gives 12000
        // and so the floor, while 65536 gives 262144.
        EXPECT_EQ(layout.depthRange, std::max(65536.0f, 4.0f * c.extent));
        EXPECT_EQ(layout.extent, c.extent);
    }
}

TEST(VirtualShadowLayout, LevelCountFollowsTheExtent) {
    struct Row {
        float extent;
        std::uint32_t levels;
    };
    // The counts fit a reach of 192 that doubles per level: 3000 needs 192 * 16 = 3072, the fifth
    // level, and 65536 needs 192 * 512 = 98304, the tenth.
    for (const Row& row : {Row{192.0f, 1}, Row{193.0f, 2}, Row{3000.0f, 5}, Row{65536.0f, 10}, Row{1.0f, 1}}) {
        EXPECT_EQ(BuildVirtualShadowLayout({1, 2, 3}, {0.2f, 1.0f, 0.3f}, 1024, row.extent, nullptr).levelCount,
                  row.levels)
            << row.extent;
    }
}

TEST(VirtualShadowLayout, RejectsBadInputsWithTheInvalidLayout) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        Vec center;
        Vec direction;
        std::uint32_t resolution;
        float extent;
    };
    // 2050 lies between the accepted 2048 and 4096, so a range check alone would let it through.
    // 896 and 4224 are multiples of 128, as the accepted sizes are, so a check for multiples alone
    // would pass them.
    const std::vector<Row> rows{
        {"resolution 1000", {}, {0, 1, 0}, 1000, 100},   {"resolution 2050", {}, {0, 1, 0}, 2050, 100},
        {"resolution 896", {}, {0, 1, 0}, 896, 100},     {"resolution 4224", {}, {0, 1, 0}, 4224, 100},
        {"extent 0", {}, {0, 1, 0}, 2048, 0},            {"extent -1", {}, {0, 1, 0}, 2048, -1},
        {"extent 65537", {}, {0, 1, 0}, 2048, 65537},    {"extent NaN", {}, {0, 1, 0}, 2048, nan},
        {"centre at 1e8", {1e8f, 0, 0}, {0, 1, 0}, 2048, 100}, {"centre infinite", {0, inf, 0}, {0, 1, 0}, 2048, 100},
        {"zero direction", {}, {0, 0, 0}, 2048, 100},    {"NaN direction", {}, {nan, 1, 0}, 2048, 100},
    };
    for (const Row& row : rows) {
        // Comparing with a default layout also catches a rejection that leaves some fields already
        // filled in.
        EXPECT_EQ(BuildVirtualShadowLayout(row.center, row.direction, row.resolution, row.extent, nullptr),
                  VirtualShadowLayout{})
            << row.name;
    }
    // The upper limits themselves, 4096 and 65536, are still accepted.
    EXPECT_EQ(BuildVirtualShadowLayout({}, {0, 1, 0}, 4096, 65536, nullptr).levelCount, 10u);
}

TEST(VirtualShadowLayout, AnUnchangedLightKeepsTheMatrixBitForBit) {
    const Vec center{120.5f, 40.0f, -300.25f};
    const VirtualShadowLayout first = BuildVirtualShadowLayout(center, {0.3f, 0.8f, 0.2f}, 2048, 3000, nullptr);
    // Within 1e-5 of the previous unit direction: snapped to it exactly.
    const Vec nudged{first.direction[0] + 4e-6f, first.direction[1], first.direction[2] - 4e-6f};
    const VirtualShadowLayout second = BuildVirtualShadowLayout(center, nudged, 2048, 3000, &first);
    EXPECT_EQ(second.worldToLight, first.worldToLight);
    EXPECT_EQ(second.direction, first.direction);
    // Further away it follows the light.
    const Vec moved{first.direction[0] + 2e-4f, first.direction[1], first.direction[2]};
    EXPECT_NE(BuildVirtualShadowLayout(center, moved, 2048, 3000, &first).worldToLight, first.worldToLight);
    // An invalid previous layout is ignored.
    const VirtualShadowLayout none;
    // Without a usable predecessor the nudged direction is kept as given, so it differs from the
    // first one in its last bits.
    EXPECT_NE(BuildVirtualShadowLayout(center, nudged, 2048, 3000, &none).direction, first.direction);

    // Moving the camera within a page keeps the level's origin; across a border it shifts by one page.
    const VirtualShadowLayout lit = BuildVirtualShadowLayout({0, 0, 0}, {0, 0, 1}, 2048, 192, nullptr);
    const float x = lit.cameraLight[0];
    EXPECT_EQ(lit.levels[0].origin[0], -4);
    const VirtualShadowLayout within = BuildVirtualShadowLayout({x + 63.0f, 0, 0}, {0, 0, 1}, 2048, 192, nullptr);
    const VirtualShadowLayout across = BuildVirtualShadowLayout({x + 65.0f, 0, 0}, {0, 0, 1}, 2048, 192, nullptr);
    // Absolute differences leave open whether light-space x runs with or against world x. The
    // border lies between 63 and 65 units from the starting point.
    EXPECT_EQ(std::abs(within.levels[0].origin[0] - lit.levels[0].origin[0]), 0);
    EXPECT_EQ(std::abs(across.levels[0].origin[0] - lit.levels[0].origin[0]), 1);
}

}  // namespace
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {
namespace {

TEST(DirectionalShadowFramePlan, StatusesAndClamps) {
    DirectionalShadowFrameInput ready;
    ready.mode = 1;
    ready.cameraPosition = {5, 6, 7};
    ready.lightDirection = {0, 2, 1};
    // Strength, radius and bias are set above their limits on purpose: 6 becomes 4, 5 becomes 2
    // and 12 becomes 10 in the plan.
    ready.strength = 6.0f;
    ready.pcfRadius = 5;
    ready.normalBias = 12.0f;
    ready.contactShadows.enabled = true;
    ready.contactShadows.length = 2;
    // Both flags are true in a plan that is not ready, so false here proves that the input was
    // carried over.
    ready.halfResolution = false;
    ready.nativeCasterFaces = false;

    const DirectionalShadowFramePlan plan = BuildDirectionalShadowFramePlan(ready);
    EXPECT_EQ(plan.status, DirectionalShadowPlanStatus::Ready);
    EXPECT_EQ(plan.layout.levelCount, 10u);
    // The plan takes the normalised direction from the layout, not the raw input: (0, 2, 1) has
    // length sqrt(5), so y becomes about 0.894.
    EXPECT_EQ(plan.lightDirection, plan.layout.direction);
    EXPECT_NEAR(plan.lightDirection[1], 2.0f / std::sqrt(5.0f), 1e-6f);
    EXPECT_EQ(plan.strength, 4.0f);
    EXPECT_EQ(plan.pcfRadius, 2);
    EXPECT_EQ(plan.normalBias, 10.0f);
    EXPECT_EQ(plan.depthBiasConstant, 1.25f);
    EXPECT_EQ(plan.depthBiasSlope, 1.75f);
    EXPECT_EQ(plan.contactShadows, ready.contactShadows);
    EXPECT_FALSE(plan.halfResolution);
    EXPECT_FALSE(plan.nativeCasterFaces);

    struct Row {
        const char* name;
        void (*change)(DirectionalShadowFrameInput&);
        DirectionalShadowPlanStatus status;
    };
    // Only mode 1 enables shadows here. A resolution or camera position that the layout rejects
    // comes back as the same InvalidCamera status.
    const std::vector<Row> rows{
        {"mode 0", [](DirectionalShadowFrameInput& in) { in.mode = 0; }, DirectionalShadowPlanStatus::Disabled},
        {"mode 2", [](DirectionalShadowFrameInput& in) { in.mode = 2; }, DirectionalShadowPlanStatus::Disabled},
        {"zero light", [](DirectionalShadowFrameInput& in) { in.lightDirection = {}; },
         DirectionalShadowPlanStatus::InvalidLightDirection},
        // Checked before the layout: a bad resolution does not hide the bad direction.
        {"zero light and bad resolution",
         [](DirectionalShadowFrameInput& in) {
             in.lightDirection = {};
             in.resolution = 1000;
         },
         DirectionalShadowPlanStatus::InvalidLightDirection},
        {"resolution 1000", [](DirectionalShadowFrameInput& in) { in.resolution = 1000; },
         DirectionalShadowPlanStatus::InvalidCamera},
        {"resolution 2050", [](DirectionalShadowFrameInput& in) { in.resolution = 2050; },
         DirectionalShadowPlanStatus::InvalidCamera},
        {"camera far away", [](DirectionalShadowFrameInput& in) { in.cameraPosition = {2e8f, 0, 0}; },
         DirectionalShadowPlanStatus::InvalidCamera},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DirectionalShadowFrameInput input = ready;
        row.change(input);
        const DirectionalShadowFramePlan failed = BuildDirectionalShadowFramePlan(input);
        EXPECT_EQ(failed.status, row.status);
        // Everything else keeps its not-ready value.
        DirectionalShadowFramePlan expected;
        // A default plan with only the status set is the reference, so a failed build must not
        // leak a clamped or copied input value.
        expected.status = row.status;
        EXPECT_EQ(failed.layout, expected.layout);
        EXPECT_EQ(failed.lightDirection, expected.lightDirection);
        EXPECT_EQ(failed.strength, 0.0f);
        EXPECT_EQ(failed.pcfRadius, 0);
        EXPECT_EQ(failed.normalBias, 0.0f);
        EXPECT_EQ(failed.depthBiasConstant, 0.0f);
        EXPECT_TRUE(failed.nativeCasterFaces);
        EXPECT_TRUE(failed.halfResolution);
        EXPECT_EQ(failed.contactShadows, DirectionalShadowContactShadows{});
    }

    struct Bias {
        float in;
        float out;
    };
    // Infinity gives 0 and not the upper limit of 10, so non-finite values have to be caught
    // before the clamp.
    for (const Bias& bias : {Bias{-1.0f, 0.0f}, Bias{12.0f, 10.0f}, Bias{3.5f, 3.5f},
                             Bias{std::numeric_limits<float>::infinity(), 0.0f},
                             Bias{std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
        DirectionalShadowFrameInput input = ready;
        input.normalBias = bias.in;
        EXPECT_EQ(BuildDirectionalShadowFramePlan(input).normalBias, bias.out) << bias.in;
    }
    DirectionalShadowFrameInput negative = ready;
    negative.strength = -2.0f;
    EXPECT_EQ(BuildDirectionalShadowFramePlan(negative).strength, 0.0f);
}

}  // namespace
}  // namespace Fast::Tavro
