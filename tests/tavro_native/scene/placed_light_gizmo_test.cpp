// Light gizmos as world debug lines, the process-wide line channel and the clip-space vertices the
// line pass draws.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/scene/placed_light_gizmo.h"
#include "tavro_native/scene/world_debug_line_runtime.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

using Fast::Tavro::WorldDebugLine;
using Fast::Tavro::WorldDebugLineRuntime;
using Fast::Tavro::WorldDebugLineSet;
using Fast::Tavro::WorldDebugLineVertex;

// Fields not set here keep their defaults, and the tests rely on some of them: a default spot has
// a soft edge, and a default light is visible and white.
PlacedLight GizmoLight(std::uint32_t id, PlacedLightType type) {
    PlacedLight light;
    light.id = id;
    light.name = "Light " + std::to_string(id);
    light.type = type;
    light.position = {100.0f, 50.0f, -20.0f};
    return light;
}

// Lines per circle and per arrow. The expected counts and line indexes below are built from these,
// so they must match the segment counts the gizmo builder uses.
constexpr int kCircle = 64;
constexpr int kArrow = 5;

// Colours are compared exactly, so the caller must pass the very constants the gizmo uses.
std::size_t CountColor(const WorldDebugLineSet& set, const std::array<float, 4>& color) {
    std::size_t count = 0;
    for (const WorldDebugLine& line : set.lines) count += line.color == color;
    return count;
}

TEST(PlacedLightGizmo, LineCountsPerKindAndSelection) {
    PlacedLight spot = GizmoLight(1, PlacedLightType::Spot);
    PlacedLight softlessSpot = spot;
    softlessSpot.beamSoftness = 0.0f;
    PlacedLight rectangle = GizmoLight(1, PlacedLightType::Surface);
    PlacedLight twoSided = rectangle;
    twoSided.twoSided = true;
    PlacedLight disc = rectangle;
    disc.shape = PlacedLightShape::Disc;

    // turn is 64 + 1 + 64 = 129 lines. An unselected point has 3 + 3 x 64 = 195 lines, and a
    // selected sun has 25 + 1 + 129 + 1 = 156: arrows, vertical move line, turn handles and beam.
    const int cross = 3, axes = 3, turn = kCircle + 1 + kCircle;  // yaw circle, pitch axis, pitch circle
    struct Case {
        const char* name;
        PlacedLight light;
        bool selected;
        std::size_t lines;
    } cases[] = {
        {"point", GizmoLight(1, PlacedLightType::Point), false, cross + 3 * kCircle},
        {"point selected", GizmoLight(1, PlacedLightType::Point), true, cross + 3 * kCircle + axes},
        {"omni selected", GizmoLight(1, PlacedLightType::Omni), true, cross + 3 * kCircle + axes},
        {"sun", GizmoLight(1, PlacedLightType::Sun), false, 5 * kArrow},
        {"sun selected", GizmoLight(1, PlacedLightType::Sun), true, 5 * kArrow + 1 + turn + 1},
        {"spot", spot, false, cross + kCircle + 8 + kCircle},
        {"spot without softness", softlessSpot, false, cross + kCircle + 8},
        {"spot selected", spot, true, cross + kCircle + 8 + kCircle + axes + turn + 1},
        {"rectangle", rectangle, false, cross + 6 + kArrow},
        {"two-sided rectangle", twoSided, false, cross + 6 + 2 * kArrow},
        {"disc selected", disc, true, cross + kCircle + kArrow + axes + turn + 1 + kCircle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An unselected light is drawn beside a selected point light far away.
        std::vector<PlacedLight> lights{c.light};
        std::uint32_t selected = 1;
        std::size_t extra = 0;
        // An id that names no light would select the first one, so the light under test can only
        // stay unselected if another light holds the selection. That point light adds 3 + 192 + 3
        // = 198 lines.
        if (!c.selected) {
            PlacedLight other = GizmoLight(2, PlacedLightType::Point);
            lights.push_back(other);
            selected = 2;
            extra = cross + 3 * kCircle + axes;
        }
        const WorldDebugLineSet set = BuildPlacedLightGizmo(lights, selected, {0.0f, 0.0f, 0.0f});
        EXPECT_EQ(set.lines.size(), c.lines + extra);
        EXPECT_EQ(set.width, 2.0f);
        EXPECT_EQ(set.hiddenOpacity, 0.35f);
    }
}

TEST(PlacedLightGizmo, SelectionColoursAndFallbacks) {
    // A selected sun: no X or Z move axes, the vertical line and the beam.
    const WorldDebugLineSet sun = BuildPlacedLightGizmo({GizmoLight(4, PlacedLightType::Sun)}, 4, {0, 0, 0});
    EXPECT_EQ(CountColor(sun, {1.0f, 0.3f, 0.3f, 1.0f}), 0u);
    EXPECT_EQ(CountColor(sun, {0.4f, 0.6f, 1.0f, 1.0f}), 0u);
    // The vertical move line and the yaw circle share this green, which gives 1 + 64. The orange
    // below is the pitch axis with its circle.
    EXPECT_EQ(CountColor(sun, {0.35f, 1.0f, 0.35f, 1.0f}), 1u + kCircle);
    EXPECT_EQ(CountColor(sun, {1.0f, 1.0f, 0.6f, 1.0f}), 1u);
    EXPECT_EQ(CountColor(sun, {1.0f, 0.6f, 0.15f, 1.0f}), 1u + kCircle);

    // An id naming no light selects the first; black is drawn white; hidden and unselected fade.
    PlacedLight black = GizmoLight(7, PlacedLightType::Point);
    black.color = {0.0f, 0.0f, 0.0f};
    PlacedLight hidden = GizmoLight(8, PlacedLightType::Point);
    hidden.color = {0.5f, 0.25f, 0.0f};
    hidden.visible = false;
    PlacedLight plain = GizmoLight(9, PlacedLightType::Point);
    const WorldDebugLineSet set = BuildPlacedLightGizmo({black, hidden, plain}, 99, {0, 0, 0});
    const std::size_t perPoint = 3 + 3 * kCircle;
    ASSERT_EQ(set.lines.size(), 3 * perPoint + 3);
    EXPECT_EQ(set.lines[0].color, (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
    // The colour is divided by its largest channel: 0.5 and 0.25 over 0.5 give 1 and 0.5. Black
    // has no such channel to divide by, hence its white fallback. Alpha is 0.3 for hidden, 0.55
    // for unselected and 1 for selected.
    EXPECT_EQ(set.lines[perPoint].color, (std::array<float, 4>{1.0f, 0.5f, 0.0f, 0.3f}));
    EXPECT_EQ(set.lines[2 * perPoint].color, (std::array<float, 4>{1.0f, 1.0f, 1.0f, 0.55f}));
    // The move axes run through the first light.
    const WorldDebugLine& axisX = set.lines[3 * perPoint];
    EXPECT_EQ(axisX.from, (std::array<float, 3>{100.0f - 20000.0f, 50.0f, -20.0f}));
    EXPECT_EQ(axisX.to, (std::array<float, 3>{100.0f + 20000.0f, 50.0f, -20.0f}));

    // An empty list has no first light to fall back on and must give no lines.
    EXPECT_TRUE(BuildPlacedLightGizmo({}, 1, {0, 0, 0}).lines.empty());
}

TEST(PlacedLightGizmo, ShapesKeepTheirApparentSizeAndReach) {
    PlacedLight point = GizmoLight(1, PlacedLightType::Point);
    point.radius = 250.0f;
    // At 1,000 units the cross reaches 0.3 x 80 to either side; the circles have the reach as radius.
    const std::array<float, 3> eye{100.0f, 50.0f, 980.0f};
    const WorldDebugLineSet set = BuildPlacedLightGizmo({point}, 1, eye);
    EXPECT_FLOAT_EQ(set.lines[0].from[0], 100.0f - 24.0f);
    EXPECT_FLOAT_EQ(set.lines[0].to[0], 100.0f + 24.0f);
    EXPECT_FLOAT_EQ(set.lines[3].from[0], 100.0f + 250.0f);
    EXPECT_NEAR(set.lines[3 + 15].to[1], 50.0f + 250.0f, 1e-3f);  // a quarter of the XY circle
    // Close to the eye the size stays at least 1.
    const WorldDebugLineSet near = BuildPlacedLightGizmo({point}, 1, point.position);
    EXPECT_NEAR(near.lines[0].to[0] - near.lines[0].from[0], 0.6f, 1e-4f);
}

// Runs the numpy reference over one case.
std::vector<WorldDebugLineVertex> Oracle(const WorldDebugLineSet& set, const std::array<float, 16>& m,
                                         const std::array<float, 2>& offset) {
    nlohmann::json lines = nlohmann::json::array();
    for (const WorldDebugLine& line : set.lines) lines.push_back({line.from, line.to, line.color});
    // Deletes the directory when it goes out of scope, so it must live until the child process has
    // finished reading.
    const tavro_test::TempDir dir;
    const std::filesystem::path input = dir.Path() / "case.json";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the script opens it.
    std::ofstream(input) << nlohmann::json{{"lines", lines}, {"matrix", m}, {"offset", offset}}.dump();
    const std::string command = std::string(TAVRO_PYTHON3) + " '" + TAVRO_SCENE_TEST_DIR +
                                "/world_debug_line_vertices_oracle.py' '" + input.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    // Reads until end of file before pclose, so the script cannot block on a full pipe. Its output
    // may arrive in several pieces.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    // A non-zero exit fails the test and prints what the script wrote to standard output. ASSERT
    // cannot be used here because it needs a function returning void.
    EXPECT_EQ(::pclose(pipe), 0) << text;
    std::vector<WorldDebugLineVertex> vertices;
    for (const auto& v : nlohmann::json::parse(text)) {
        WorldDebugLineVertex vertex;
        vertex.clipFrom = v[0].get<std::array<float, 4>>();
        vertex.clipTo = v[1].get<std::array<float, 4>>();
        vertex.color = v[2].get<std::array<float, 4>>();
        vertex.corner = v[3].get<std::array<float, 2>>();
        vertices.push_back(vertex);
    }
    return vertices;
}

void ExpectNear(const std::vector<WorldDebugLineVertex>& got, const std::vector<WorldDebugLineVertex>& want) {
    // The loop indexes both vectors, so a size mismatch must stop here. ASSERT leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        for (int k = 0; k < 4; ++k) {
            // The tolerance is absolute near zero and relative for large values: 0.001 for an
            // expected 0, 0.1 for an expected 99. Colours and corners below must match exactly.
            EXPECT_NEAR(got[i].clipFrom[k], want[i].clipFrom[k], 1e-3f * (1.0f + std::fabs(want[i].clipFrom[k])));
            EXPECT_NEAR(got[i].clipTo[k], want[i].clipTo[k], 1e-3f * (1.0f + std::fabs(want[i].clipTo[k])));
        }
        EXPECT_EQ(got[i].color, want[i].color);
        EXPECT_EQ(got[i].corner, want[i].corner);
        EXPECT_EQ(got[i].reserved, (std::array<float, 2>{0.0f, 0.0f}));
    }
}

// A perspective projection (depth 0..1, w = -z) after a view that looks along -Z from (0, 2, 10).
std::array<float, 16> Perspective() {
    const float n = 1.0f, f = 1000.0f, s = 1.5f;
    std::array<float, 16> m{};
    m[0] = s;
    m[5] = s * 1.25f;
    // The matrix is stored by columns. m[10] and m[14] are both about -1.001, so view z = -1 gives
    // depth 0, and z = -1000 gives 1000 / 1000 = 1.
    m[10] = f / (n - f);
    m[11] = -1.0f;
    m[14] = n * f / (n - f);
    // Translation by (0, -2, -10) folded in: column 3 = M x (0, -2, -10, 1).
    const std::array<float, 4> t{0.0f, -2.0f, -10.0f, 1.0f};
    std::array<float, 4> c{};
    // Column 3 becomes about (0, -3.75, 9.009, 10), so w = 10 - z for a world z. A point at z = 0
    // has w = 10, and one at z = 20 has w = -10, behind the eye.
    for (int r = 0; r < 4; ++r) c[r] = m[r] * t[0] + m[4 + r] * t[1] + m[8 + r] * t[2] + m[12 + r] * t[3];
    for (int r = 0; r < 4; ++r) m[12 + r] = c[r];
    return m;
}

TEST(WorldDebugLineVertices, MatchTheReferenceWithClippingTurnAndOffset) {
    WorldDebugLineSet set;
    set.lines = {
        {{-3, 1, 0}, {4, 5, -30}, {1, 0.5f, 0.25f, 1}},      // wholly in front
        {{0, 0, 0}, {0, 0, 20}, {0.3f, 1, 1, 0.5f}},         // crosses the near plane behind the eye
        {{1, 1, 30}, {2, 2, 40}, {1, 1, 1, 1}},              // wholly behind: dropped
        {{5, -1, -50}, {-5, 3, 9.5f}, {0.2f, 0.4f, 0.6f, 1}},  // ends just in front of the eye plane
    };
    // The second offset differs in size and sign between x and y, so swapped or negated components
    // show up.
    for (const std::array<float, 2> offset : {std::array<float, 2>{0.0f, 0.0f}, std::array<float, 2>{0.25f, -0.5f}}) {
        const auto got = Fast::Tavro::BuildWorldDebugLineVertices(set, Perspective(), offset);
        ExpectNear(got, Oracle(set, Perspective(), offset));
        // Three of the four lines survive with six vertices each; the third has w = -20 and -30 at
        // its ends. The fourth ends at w = 0.5, still positive.
        EXPECT_EQ(got.size(), 18u);
    }
}

TEST(WorldDebugLineVertices, QuarterTurnNonFiniteLinesAndTheLineCap) {
    std::array<float, 16> identity{};
    identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    WorldDebugLineSet set;
    // Only the first line is finite. The other two must vanish completely, leaving 6 vertices
    // instead of 18.
    set.lines = {{{0.5f, 0.25f, 0.5f}, {-0.5f, 0.0f, 0.5f}, {1, 1, 1, 1}},
                 {{nan, 0, 0.5f}, {0, 0, 0.5f}, {1, 1, 1, 1}},
                 {{0, 0, 0.5f}, {0, std::numeric_limits<float>::infinity(), 0.5f}, {1, 1, 1, 1}}};
    const auto vertices = Fast::Tavro::BuildWorldDebugLineVertices(set, identity, {0.0f, 0.0f});
    ASSERT_EQ(vertices.size(), 6u);
    // The turn maps (x, y) to (y, -x): (0.5, 0.25) becomes (0.25, -0.5), and the far end (-0.5, 0)
    // becomes (0, 0.5). Depth and w stay as they were.
    EXPECT_EQ(vertices[0].clipFrom, (std::array<float, 4>{0.25f, -0.5f, 0.5f, 1.0f}));
    EXPECT_EQ(vertices[0].clipTo, (std::array<float, 4>{0.0f, 0.5f, 0.5f, 1.0f}));
    // Two triangles share the diagonal from (0, -1) to (1, 1) and form one quad; a different order
    // would change which corners the triangles join.
    const std::array<std::array<float, 2>, 6> corners{{{0, -1}, {1, -1}, {1, 1}, {0, -1}, {1, 1}, {0, 1}}};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(vertices[i].corner, corners[i]);

    WorldDebugLineSet many;
    // Copies the finite line, so none is dropped for its values and the count shows the cap alone.
    // The ten surplus lines are cut off, and the rest are still built.
    many.lines.assign(Fast::Tavro::kMaximumWorldDebugLines + 10, set.lines[0]);
    EXPECT_EQ(Fast::Tavro::BuildWorldDebugLineVertices(many, identity, {0.0f, 0.0f}).size(),
              6 * Fast::Tavro::kMaximumWorldDebugLines);
}

}  // namespace
}  // namespace TavroNativeGame
