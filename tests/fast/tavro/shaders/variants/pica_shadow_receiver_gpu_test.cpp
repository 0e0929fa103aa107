// The directional receiver's lookup on lavapipe: a compute shader calls pica_vsm_visibility over an
// atlas and a block packed from a shadow history, against the page-table rules and a python model of
// the filter.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fast/pica/pica_directional_shadow_receiver_uniforms.h"
#include "fast/tavro/shaders/variants/pica_shadow_receiver_shaders.h"
#include "tavro_test/gpu_shader_runner.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

constexpr std::uint32_t kResolution = 268;  // two physical pages per row
constexpr std::uint32_t kTiles = 2;
// A page is 128 texels and a border of 3 on each side. The border lets the widest filter, radius
// 2, stay on its page: its first texel can be -1 - 2 + 3 = 0 and its last 127 + 3 + 3 = 133.
constexpr std::uint32_t kPage = 134;
// Page-table value for a cell that is fully lit. Of the other values, 0 means no data and n means
// physical page n - 1.
constexpr std::uint32_t kLit = 0xFFFFFFFFu;
constexpr float kDepthScale = 0.001f;  // light depth = 0.001 z + 0.5

using Depths = std::function<float(std::uint32_t tile, std::uint32_t x, std::uint32_t y)>;

Renderer3ds::VirtualShadowLayout ReceiverLayout(float cameraDepth, std::uint32_t levels, float extent) {
    Renderer3ds::VirtualShadowLayout layout;
    // x and y pass through unchanged, so the x and y of a test point are light-space coordinates
    // and its cells can be worked out by hand.
    layout.worldToLight = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, kDepthScale, 0, 0, 0, 0.5f, 1};
    layout.cameraLight = {0, 0, cameraDepth};
    layout.levelCount = levels;
    // Page sizes double per level: 64, 128, 256 and so on. The origin of -4 puts cell 0 at column
    // 4, so the eight cells of level 0 span -256 to 256.
    for (std::uint32_t i = 0; i < levels; ++i) layout.levels[i] = {{-4, -4}, 64.0f * float(1u << i)};
    layout.resolution = kResolution;
    layout.extent = extent;
    return layout;
}

// Everything starts out lit at full strength, so a test sets just the entries it wants shadowed,
// and full occlusion reads as exactly 0.
PicaDirectionalShadowHistoryState State(float cameraDepth = 0.5f, std::uint32_t levels = 5, float extent = 1000.0f) {
    PicaDirectionalShadowHistoryState state;
    state.layout = ReceiverLayout(cameraDepth, levels, extent);
    state.pageTable.fill(kLit);
    state.frameId = 1;
    state.atlasTiles = kTiles;
    state.strength = 1.0f;
    return state;
}

// 64 entries per level in rows of eight; x and y are the cell plus 4. Cell (0, -1) of level 1 is
// Entry(1, 4, 3) = 64 + 24 + 4 = 92.
std::size_t Entry(std::uint32_t level, std::uint32_t x, std::uint32_t y) { return level * 64 + y * 8 + x; }

// pica_vsm_visibility at each point (no derivatives, no normal).
std::vector<float> DirectionalVisibility(const PicaDirectionalShadowHistoryState& state, const Depths& depths,
                                         const std::vector<std::array<float, 3>>& points) {
    // With an identity input transform the points are already in the space that worldToLight
    // starts from.
    const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const PicaDirectionalShadowReceiverUniforms block = PackPicaDirectionalShadowReceiverUniforms(identity, state);

    std::ostringstream shader;
    shader << "#version 450\nlayout(local_size_x = 1) in;\nvec3 pica_view = vec3(0.0);\n"
           << PicaDirectionalShadowLightingDeclarations()
           << "layout(set=0,binding=0,std430) buffer Points { vec4 data[]; } points;\n"
              "void main() {\n    for (int i = 0; i < "
           << points.size()
           << "; ++i)\n        points.data[i].w = pica_vsm_visibility(points.data[i].xyz, vec3(0.0), vec3(0.0), vec3(0.0));\n}\n";

    using Binding = tavro_test::GpuBufferBinding;
    // The runner binds 0 to 29 in order: the unused ones are small storage buffers, so the receiver
    // block stays the only uniform buffer (the software device crashes with several).
    std::vector<Binding> bindings(30);
    for (Binding& b : bindings) {
        b.kind = Binding::Kind::Storage;
        b.bytes.assign(16, 0);
    }
    bindings[0].kind = Binding::Kind::Storage;
    // One vec4 per point: xyz goes in as the first 12 bytes, and the shader puts its result in w,
    // at byte 12, from where it is read back after the run.
    bindings[0].bytes.resize(16 * points.size());
    for (std::size_t i = 0; i < points.size(); ++i) std::memcpy(bindings[0].bytes.data() + 16 * i, points[i].data(), 12);
    Binding& atlas = bindings[10];
    atlas.kind = Binding::Kind::CombinedImageSampler;
    atlas.format = VK_FORMAT_R32G32B32A32_SFLOAT;
    atlas.width = kResolution * kTiles;
    atlas.height = kResolution;
    atlas.bytes.assign(std::size_t{atlas.width} * atlas.height * 16, 0);
    for (std::uint32_t y = 0; y < atlas.height; ++y) {
        for (std::uint32_t x = 0; x < atlas.width; ++x) {
            // The tiles lie side by side in x: atlas column 300 is column 32 of tile 1. The value
            // goes in the red channel and the other three stay 0.
            const float depth = depths(x / kResolution, x % kResolution, y);
            std::memcpy(atlas.bytes.data() + (std::size_t{y} * atlas.width + x) * 16, &depth, 4);
        }
    }
    bindings[12].kind = Binding::Kind::Uniform;
    bindings[12].bytes.assign(block.block.begin(), block.block.end());
    Binding& contact = bindings[29];
    contact.kind = Binding::Kind::CombinedImageSampler;
    contact.bytes.assign(4, 255);

    tavro_test::VulkanTestContext context;
    tavro_test::GpuShaderRunner(context).RunCompute(shader.str(), bindings, 1);
    context.ExpectNoValidationMessages();
    std::vector<float> out(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) std::memcpy(&out[i], bindings[0].bytes.data() + 16 * i + 12, 4);
    return out;
}

// Physical page k of a tile holds the texels (x, y) with x / 134 + 2 (y / 134) = k.
bool OnPage(std::uint32_t x, std::uint32_t y, std::uint32_t page) {
    // Texel (140, 10) is on page 1 and (10, 140) on page 2. The two bounds are needed because
    // column 268 of row 0 would otherwise count as page 2.
    return x < 2 * kPage && y < 2 * kPage && x / kPage + 2 * (y / kPage) == page;
}

TEST(PicaShadowReceiverGpu, PageTableEntriesAndLevels) {
    PicaDirectionalShadowHistoryState state = State();
    state.pageTable[Entry(0, 3, 4)] = 1;  // cell (-1, 0) of level 0: physical page 0
    state.pageTable[Entry(0, 5, 2)] = 0;  // cell (1, -2): no data, so level 1 answers
    state.pageTable[Entry(1, 4, 3)] = 2;  // cell (0, -1) of level 1: physical page 1
    const Depths depths = [](std::uint32_t, std::uint32_t x, std::uint32_t y) {
        return OnPage(x, y, 0) || OnPage(x, y, 1) ? 0.4f : 0.6f;  // casters in front of depth 0.5
    };
    // (10, 10) is in cell (0, 0), which stays lit. (-50, 20) rounds down to cell (-1, 0). (100,
    // -100) is in cell (1, -2) at level 0 but, with pages of 128, in cell (0, -1) at level 1. At z
    // = 0 all three have light depth 0.5.
    const std::vector<float> v = DirectionalVisibility(state, depths, {{10, 10, 0}, {-50, 20, 0}, {100, -100, 0}});
    EXPECT_EQ(v[0], 1.0f) << "a lit entry";
    EXPECT_EQ(v[1], 0.0f) << "a page with a caster";
    EXPECT_EQ(v[2], 0.0f) << "entry 0 at level 0 falls through to level 1";
}

// Within the last quarter page before three page sizes a level blends toward the next coarser one.
TEST(PicaShadowReceiverGpu, LevelsBlendBeforeTheirEdge) {
    PicaDirectionalShadowHistoryState state = State();
    for (std::uint32_t i = 64; i < 128; ++i) state.pageTable[i] = 1;  // level 1 occluded, level 0 lit
    const Depths occluded = [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0.4f; };
    // Three level-0 pages are 192 units and a quarter page is 16, so the blend runs from 176 to
    // 192. 170 lies before it, 184 is halfway, and 191 is 15/16 through. The last point shows that
    // negative coordinates and the y axis count alike.
    const std::vector<float> v = DirectionalVisibility(state, occluded, {{170, 0, 0}, {184, 0, 0}, {0, -191, 0}});
    const auto smoothstep = [](float t) { return t * t * (3 - 2 * t); };
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_NEAR(v[1], 1.0f - smoothstep(0.5f), 1e-4);
    EXPECT_NEAR(v[2], 1.0f - smoothstep(15.0f / 16.0f), 1e-4);
}

TEST(PicaShadowReceiverGpu, DepthOutsideTheRangeAndDistanceFade) {
    const Depths occluded = [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0.4f; };
    PicaDirectionalShadowHistoryState state = State(0.999f);
    // Every cell points at an occluded page, so a lit result can come from the depth range alone.
    state.pageTable.fill(1);
    // Depths 1.002 and 0.996, both about 397 units from the camera.
    const std::vector<float> near = DirectionalVisibility(state, occluded, {{-50, 20, 502}, {-50, 20, 496}});
    EXPECT_EQ(near[0], 1.0f) << "light depth above 1";
    EXPECT_EQ(near[1], 0.0f) << "the same page inside the depth range";

    // Starting from a new state also puts the camera depth back to 0.5.
    state = State();
    state.pageTable.fill(1);
    const std::vector<float> far =
        DirectionalVisibility(state, occluded, {{850, 0, 0}, {950, 0, 0}, {990, 0, 0}, {1010, 0, 0}});
    const auto smoothstep = [](float t) { return t * t * (3 - 2 * t); };
    // With an extent of 1000 the shadow fades out over the last tenth: 850 is before the fade, 950
    // is halfway through it, and 990 gives smoothstep(0.9) = 0.972.
    EXPECT_NEAR(far[0], 0.0f, 1e-5);
    EXPECT_NEAR(far[1], smoothstep(0.5f), 1e-3);
    EXPECT_NEAR(far[2], smoothstep(0.9f), 1e-3);
    EXPECT_EQ(far[3], 1.0f) << "beyond the maximum distance";
}

TEST(PicaShadowReceiverGpu, TwoLayoutsBlendByTheKeyframeWeight) {
    PicaDirectionalShadowHistoryState state = State();
    auto older = std::make_shared<PicaDirectionalShadowOlderLayout>();
    older->layout = state.layout;
    older->pageTable.fill(1);
    older->atlasTile = 1;
    state.older = older;
    // The weight belongs to the current layout: 0.25 * 1 (lit) + 0.75 * 0 (occluded) = 0.25.
    // Swapped weights would give 0.75.
    state.keyframeWeight = 0.25f;
    // The current layout is lit; the older one is occluded on its own tile only.
    const Depths depths = [](std::uint32_t tile, std::uint32_t, std::uint32_t) { return tile == 1 ? 0.4f : 0.6f; };
    const std::vector<float> v = DirectionalVisibility(state, depths, {{10, 10, 0}});
    EXPECT_NEAR(v[0], 0.25f, 1e-6);
}

// Texels of the filter page: a pattern of casters in front of (0.4) and behind (0.6) the receiver.
float Pattern(std::uint32_t x, std::uint32_t y) { return (x * 7 + y * 13) % 5 < 2 ? 0.4f : 0.6f; }

// Runs the script from a temporary file and returns what it prints. If the file cannot be created
// or nothing is printed the result is empty, which the caller notices when it fails to read a
// number.
std::string ReceiverRunPython(const std::string& script) {
    char path[] = "/tmp/tavro_vsm_filter_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    FILE* file = fdopen(fd, "w");
    fputs(script.c_str(), file);
    // Closing flushes the script to disk, so it has to happen before the interpreter opens the
    // file.
    fclose(file);
    const std::string command = std::string(TAVRO_PYTHON3) + " " + path;
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (pipe != nullptr) {
        const std::size_t n = fread(buffer, 1, sizeof buffer, pipe);
        if (n == 0) break;
        output.append(buffer, n);
    }
    if (pipe != nullptr) pclose(pipe);
    std::remove(path);
    return output;
}

TEST(PicaShadowReceiverGpu, PercentageCloserFilterMatchesTheModel) {
    // (-63.9, 63.7) sits close to a page corner: its filter starts at texel -1 in x, inside the
    // border. Negative coordinates also check that cells are rounded down and not toward zero.
    const std::vector<std::array<float, 3>> points{{5.3f, 7.77f, 0}, {-20.1f, 33.3f, 0}, {60.2f, -1.4f, 0},
                                                   {-63.9f, 63.7f, 0}, {0.01f, -0.2f, 0}};
    const Depths depths = [](std::uint32_t tile, std::uint32_t x, std::uint32_t y) {
        return tile == 0 && OnPage(x, y, 0) ? Pattern(x, y) : 0.6f;
    };
    // The filter covers 2r + 2 texels per axis, the outer two weighted 1 - f and f and the rest 1,
    // so the weights add up to 2r + 1. Radius 0 is plain bilinear weighting of four comparisons.
    for (std::uint8_t radius = 0; radius <= 2; ++radius) {
        PicaDirectionalShadowHistoryState state = State();
        for (std::uint32_t i = 0; i < 64; ++i) state.pageTable[i] = 1;  // every level-0 page is page 0
        state.pcfRadius = radius;
        const std::vector<float> gpu = DirectionalVisibility(state, depths, points);

        std::ostringstream script;
        // Nine significant digits are enough to reproduce a float, so the model works on the same
        // points as the shader.
        script.precision(9);
        // The model repeats Pattern() in `stored`, so the two must be changed together. Its depth
        // bias comes to 0.125 / 131072, about 9.5e-7, which is tiny beside the 0.1 between the
        // receiver and either stored depth.
        script << "import math\nr = " << int(radius) << "\nS = 64.0\n"
               << "def stored(x, y): return 0.4 if (x * 7 + y * 13) % 5 < 2 else 0.6\n"
                  "depth = 0.5 - max(2 * 5.960464477539063e-8, 0.25 * (S / 128) / (2 * max(4 * 1000.0, 65536.0)))\n"
                  "def w(o, f):\n    return 1 - f if o == -r else (f if o == r + 1 else 1.0)\n"
                  "for px, py in [";
        for (const auto& p : points) script << "(" << p[0] << "," << p[1] << "),";
        script << "]:\n"
                  "    cx, cy = math.floor(px / S), math.floor(py / S)\n"
                  "    qx, qy = px * 128 / S - 0.5, py * 128 / S - 0.5\n"
                  "    bx, by = math.floor(qx), math.floor(qy)\n"
                  "    fx, fy = qx - bx, qy - by\n"
                  "    total = 0.0\n"
                  "    for oy in range(-r, r + 2):\n"
                  "        for ox in range(-r, r + 2):\n"
                  "            tx, ty = bx - cx * 128 + ox + 3, by - cy * 128 + oy + 3\n"
                  "            lit = 1.0 if stored(tx, ty) >= depth else 0.0\n"
                  "            total += w(ox, fx) * w(oy, fy) * lit\n"
                  "    print(total / (2 * r + 1) ** 2)\n";
        std::istringstream lines(ReceiverRunPython(script.str()));
        for (std::size_t i = 0; i < points.size(); ++i) {
            double expected = -1;
            // The script prints one number per point in the order of `points`; stopping at the
            // first missing one avoids comparing against a value that was never computed.
            ASSERT_TRUE(lines >> expected) << "radius " << int(radius);
            EXPECT_NEAR(gpu[i], expected, 1e-4) << "radius " << int(radius) << " point " << i;
        }
    }
}

}  // namespace
}  // namespace Fast::Tavro
