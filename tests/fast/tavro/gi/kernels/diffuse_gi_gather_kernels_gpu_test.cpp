/*
 * Runs the diffuse GI gather shaders on a Vulkan device over small synthetic scenes and checks
 * pixels against values known from geometry. A run packs its inputs into a list of bindings,
 * dispatches through RunKernel and reads the output back from the same list, so a list that is
 * kept passes one kernel's output to the next. The single-level gather is one dispatch fed with
 * ready normals; the hierarchy path derives normals, builds cells level by level and then gathers.
 * Both share one camera and a 13x9 viewport, and WallScene checks both alike. The guide update is
 * tested alone on four records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_shader_params.h"
#include "fast/tavro/gi/kernels/diffuse_gi_gather_shaders.h"
#include "fast/tavro/gi/kernels/diffuse_gi_hierarchy_shaders.h"
#include "fast/tavro/gi/kernels/diffuse_gi_normal_shader.h"
#include "kernel_runner.h"
#include "shaders/shader_validation.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Renderer::DiffuseGi {
namespace {

using gi_kernels_test::Bytes;
using gi_kernels_test::KernelBinding;
using gi_kernels_test::RecordBytes;
using gi_kernels_test::Values;
using Kind = KernelBinding::Kind;

using gi_kernels_test::kBh, gi_kernels_test::kBw, gi_kernels_test::kVh, gi_kernels_test::kVw;

// ShaderProblems gives an empty string for a text without problems, so a failing comparison prints
// the messages themselves.
TEST(DiffuseGiGatherKernelTexts, Validate) {
    EXPECT_EQ(effects_test::ShaderProblems(BuildDiffuseGiGatherShader()), "");
    EXPECT_EQ(effects_test::ShaderProblems(BuildDiffuseGiGuideUpdateShader()), "");
    for (bool shading : {false, true}) {
        // The gather functions come without an entry point, so an empty main is added to make a
        // complete shader.
        const std::string functions = DiffuseGiGatherFunctionsGlsl(shading) + "\nvoid main() {}\n";
        EXPECT_EQ(effects_test::ShaderProblems(functions), "") << shading;
    }
}

// A floor (normal up) seen from above its plane, with a red wall standing on it at the top rows.
struct WallScene {
    // Each array covers the whole buffer in row order, border included; radiance and normals hold
    // four floats a texel.
    std::vector<float> depth, radiance, normals;
    std::vector<std::uint32_t> cls;
    // Casts one ray per texel and keeps the nearer of floor and wall. In viewport rows, row 4 has
    // ry = 0 and row 5 has ry = -0.111, which would meet the floor only at 9, so both show the
    // wall at 6. Rows 6, 7 and 8 meet the floor at 4.5, 3 and 2.25.
    WallScene() {
            depth.assign(kBw * kBh, 0.0f);
            radiance.assign(4 * kBw * kBh, 0.0f);
            normals.assign(4 * kBw * kBh, 0.0f);
            cls.assign(kBw * kBh, 1);
        const float t = 0.5f, aspect = 13.0f / 9.0f;
        const float floorY = -1.0f, wallZ = -6.0f;
        for (std::uint32_t by = 0; by < kBh; ++by) {
            for (std::uint32_t bx = 0; bx < kBw; ++bx) {
                // The viewport starts at texel (2, 1), so texels left of it or above it get a
                // negative u or v and still receive a depth and normal that continue the scene.
                // The added half samples texel centres: bx = 8 gives u = 6.5 / 13 = 0.5.
                const float u = (static_cast<float>(bx) - 2 + 0.5f) / kVw, v = (static_cast<float>(by) - 1 + 0.5f) / kVh;
                const float rx = 2 * t * aspect * u - t * aspect, ry = -2 * t * v + t;
                // The ray meets the floor at distance floorY / ry (ry < 0) and the wall at -wallZ.
                float z = -wallZ;
                bool floor = false;
                // The sign is tested first: a level or rising ray never reaches the floor, and ry
                // = 0 must not get as far as the division.
                if (ry < 0.0f && floorY / ry < -wallZ) {
                    z = floorY / ry;
                    floor = true;
                }
                const std::uint32_t i = by * kBw + bx;
                depth[i] = Depth(z);
                if (floor) {
                    normals[4 * i + 1] = 1.0f;
                } else {
                    normals[4 * i + 2] = 1.0f;
                    // This red is the scene's sole radiance. The floor itself stays at zero, so
                    // light found on the floor can come only from the wall.
                    radiance[4 * i] = 1.0f;
                }
                normals[4 * i + 3] = 1.0f;
                (void)rx;
            }
        }
    }
    // Perspective depth for near 0.1 and far 100: z = 0.1 gives 0, z = 100 gives 1 and z = 5 gives
    // about 0.981. z must not be zero.
    static float Depth(float z) { return 100.0f * (1.0f - 0.1f / z) / (100.0f - 0.1f); }

    // Floor pixels of the centre column from the wall down: J.r > 0 near the wall, falling with distance,
    // A < 1 where lit, no green.
    void Check(const std::vector<float>& results) const {
        // A negative value means that no floor row has been seen yet, so the first one is not
        // compared with a row above it.
        float previous = -1.0f;
        int floorRows = 0;
        int litRows = 0;
        for (std::uint32_t y = 0; y < kVh; ++y) {
            // The scene arrays are buffer sized and the results viewport sized: pixel (6, y) is
            // texel (8, y + 1) in the former and index y * 13 + 6 in the latter.
            const std::uint32_t i = (y + 1) * kBw + 2 + 6;
            if (normals[4 * i + 1] != 1.0f) continue;
            const float j = results[4 * (y * kVw + 6)];
            const float a = results[4 * (y * kVw + 6) + 3];
            EXPECT_EQ(results[4 * (y * kVw + 6) + 1], 0.0f) << y;
            if (j > 0.0f) {
                EXPECT_LT(a, 1.0f) << y;
                ++litRows;
            }
            // The first floor row is the nearest to the wall, 1.5 units in front of it, and has to
            // be lit; later rows may fall to zero.
            if (floorRows == 0) {
                EXPECT_GT(j, 0.0f) << y;
            }
            if (previous >= 0.0f) {
                EXPECT_LE(j, previous) << y;
            }
            previous = j;
            ++floorRows;
        }
        // The camera shows exactly three floor rows, 6 to 8, so a change to the scene that loses
        // one fails here instead of leaving the loop with too little to compare.
        EXPECT_GE(floorRows, 3);
        EXPECT_GE(litRows, 2);
    }
};

class DiffuseGiGatherKernels : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the context can still report on all dispatches of
    // the test.
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    // A view looking down -z; the centre pixel (6, 4) lies on the view axis.
    static GatherShaderParams Params(std::uint32_t schedule, std::uint32_t flags) {
        // A ray component is a factor of u, a factor of v and a constant: u = 6.5 / 13 = 0.5 gives
        // 2 * t * aspect * 0.5 - t * aspect = 0. The map has to agree with the one in WallScene,
        // or its depths would describe a different scene.
        const float t = 0.5f, aspect = 13.0f / 9.0f;
        GatherShaderParams params;
        params.buffer_viewport = {kBw, kBh, 2, 1};
        params.extent_counts = {kVw, kVh, 2, 32};
        // modes.y picks the candidate schedule and modes.z the candidates on each side. Tests
        // override these, the section count in extent_counts.z and the radius in gather.x.
        params.modes = {1, schedule, 8, flags};
        params.view_x = {2 * t * aspect, 0, -t * aspect, 0};
        params.view_y = {0, -2 * t, t, 0};
        params.depth = {0.1f, 100.0f, 0, 0};
        params.gather = {2.0f, 0.5f, 0.25f, 1e-4f};
        params.radial = {1.0f, 0.5f, 0.01f, 0.001f};
        params.strata = {1, 1, 1, 0};
        return params;
    }

    // Same mapping as WallScene::Depth, built on the near and far distances that Params puts into
    // depth; the three have to change together.
    static float Depth(float z) { return 100.0f * (1.0f - 0.1f / z) / (100.0f - 0.1f); }

    // One dispatch with the caller's normals. The returned values are four floats a pixel,
    // irradiance in rgb and accessibility in w. aux, if wanted, receives confidence, a validity of
    // 1 or 0, the number of scheduled candidates and the number of occupied sectors.
    std::vector<float> Run(const std::string& shader, const GatherShaderParams& params, const std::vector<float>& depth,
                           const std::vector<std::uint32_t>& cls, const std::vector<float>& radiance,
                           const std::vector<float>& normals, std::vector<float>* aux = nullptr) {
        std::vector<KernelBinding> bindings(14);
        // All fourteen slots of the layout are bound; those not set below keep 16 zero bytes.
        for (KernelBinding& b : bindings) b.bytes.assign(16, 0);
        bindings[0].kind = Kind::Uniform;
        bindings[0].bytes = RecordBytes(params);
        bindings[1].bytes = Bytes(depth.data(), depth.size());
        bindings[2].bytes = Bytes(cls.data(), cls.size());
        bindings[3].bytes = Bytes(radiance.data(), radiance.size());
        bindings[4].bytes = Bytes(normals.data(), normals.size());
        // Outputs begin as 0xCD bytes, which read as floats near -4.3e8, so a checked pixel that
        // the kernel did not write cannot pass.
        bindings[5].bytes.assign(16 * kVw * kVh, 0xCD);
        bindings[6].bytes.assign(16 * kVw * kVh, 0xCD);
        bindings[7].kind = Kind::DynamicUniform;
        bindings[7].bytes = RecordBytes(M4ShaderParams{});
        gi_kernels_test::RunKernel(context_, programs_, shader, bindings, kVw, kVh);
        if (aux != nullptr) *aux = Values<float>(bindings[6].bytes);
        return Values<float>(bindings[5].bytes);
    }

    // Normal kernel, level 0, every reduce level (each with its own M4 copy at its dynamic offset) and
    // the hierarchy gather over one set of layout-0 bindings, as the pass orders them.
    struct M4Run {
        std::vector<float> results, aux, cells;
    };
    // The bindings list carries the state between dispatches: the normal kernel fills binding 4,
    // level 0 and the reduce passes fill the cells in binding 8, and the gather comes last to use
    // them. Each step needs the output of earlier ones, so the order is fixed.
    M4Run RunM4(GatherShaderParams params, const std::vector<float>& depth, const std::vector<std::uint32_t>& cls,
                const std::vector<float>& radiance, std::uint32_t features, VkDeviceSize alignment) {
        constexpr std::uint32_t levels = 4;  // 13x9, 7x5, 4x3, 2x2
        M4ShaderParams m4;
        m4.features = {features, levels - 1, levels, 0};
        std::uint32_t w = kVw, h = kVh, first = 0;
        std::uint32_t sizes[levels][2];
        // Levels lie one after another in a single cell buffer. Halving rounds up so that an odd
        // last column or row keeps a cell: 117, 35, 12 and 4 cells start at 0, 117, 152 and 164,
        // and first ends as the total, 168.
        for (std::uint32_t l = 0; l < levels; ++l) {
            m4.level[l] = {w, h, first, 0};
            sizes[l][0] = w;
            sizes[l][1] = h;
            first += w * h;
            w = (w + 1) / 2;
            h = (h + 1) / 2;
        }
        m4.hierarchy = {0.01f, 0.99f, 1.0f, 0.0f};
        std::vector<KernelBinding> bindings(14);
        for (KernelBinding& b : bindings) b.bytes.assign(16, 0);
        bindings[0].kind = Kind::Uniform;
        bindings[0].bytes = RecordBytes(params);
        bindings[1].bytes = Bytes(depth.data(), depth.size());
        bindings[2].bytes = Bytes(cls.data(), cls.size());
        bindings[3].bytes = Bytes(radiance.data(), radiance.size());
        bindings[4].bytes.assign(16 * kBw * kBh, 0);
        bindings[5].bytes.assign(16 * kVw * kVh, 0xCD);
        bindings[6].bytes.assign(16 * kVw * kVh, 0xCD);
        bindings[7].kind = Kind::DynamicUniform;
        bindings[7].copy = 0;
        bindings[7].bytes = RecordBytes(m4);
        // A cell takes 48 bytes, or twelve floats, so the buffer holds 168 * 48 = 8064 bytes.
        bindings[8].bytes.assign(48 * first, 0xCD);
        gi_kernels_test::RunKernel(context_, programs_, BuildDiffuseGiNormalShader(true), bindings, kVw, kVh,
                                   alignment);
        gi_kernels_test::RunKernel(context_, programs_, BuildDiffuseGiHierarchyLevel0Shader(true), bindings, kVw,
                                   kVh, alignment);
        // Starts at 1 because level 0 has its own shader. Levels run in ascending order, as each
        // is reduced from finer cells, and each is dispatched at its own size.
        for (std::uint32_t l = 1; l < levels; ++l) {
            M4ShaderParams copy = m4;
            copy.build = {l, 0, 0, 0};
            bindings[7].bytes = RecordBytes(copy);
            bindings[7].copy = l;
            gi_kernels_test::RunKernel(context_, programs_, BuildDiffuseGiHierarchyReduceShader(true), bindings,
                                       sizes[l][0], sizes[l][1], alignment);
        }
        // The last reduce left its own record and copy index here; the gather gets the base record
        // at copy 0 again.
        bindings[7].bytes = RecordBytes(m4);
        bindings[7].copy = 0;
        gi_kernels_test::RunKernel(context_, programs_, BuildDiffuseGiGatherM4Shader(true), bindings, kVw, kVh,
                                   alignment);
        return {Values<float>(bindings[5].bytes), Values<float>(bindings[6].bytes), Values<float>(bindings[8].bytes)};
    }

    // Declared before programs_, which is constructed from it and is destroyed first.
    tavro_test::VulkanTestContext context_;
    // Each kernel is built once for every run of a test.
    gi_kernels_test::KernelPrograms programs_{context_};
};

// Every point lies in the tangent plane of every other, so neighbours with radiance 1 neither
// light nor block the receiver: irradiance 0 and accessibility 1 under both schedules.
TEST_F(DiffuseGiGatherKernels, FrontoParallelPlaneIsFullyOpen) {
    std::vector<float> depth(kBw * kBh, Depth(5.0f)), radiance(4 * kBw * kBh, 1.0f), normals;
    std::vector<std::uint32_t> cls(kBw * kBh, 1);
    for (std::uint32_t i = 0; i < kBw * kBh; ++i) normals.insert(normals.end(), {0.0f, 0.0f, 1.0f, 1.0f});
    for (std::uint32_t schedule : {0u, 1u}) {
        std::vector<float> aux;
        const auto results = Run(BuildDiffuseGiGatherShader(), Params(schedule, 2), depth, cls, radiance, normals, &aux);
        // Row 4, column 6 is pixel 4 * 13 + 6 = 58, so its four floats start at 232.
        const std::uint32_t centre = 4 * kVw + 6;
        EXPECT_NEAR(results[4 * centre], 0.0f, 1e-6f) << schedule;
        EXPECT_NEAR(results[4 * centre + 3], 1.0f, 1e-6f) << schedule;
        EXPECT_EQ(aux[4 * centre + 1], 1.0f);
        EXPECT_GT(aux[4 * centre + 2], 0.0f);
        EXPECT_EQ(aux[4 * centre], 1.0f);  // every candidate lies inside and is available
        EXPECT_EQ(aux[4 * centre + 3], 0.0f);
    }
}

TEST_F(DiffuseGiGatherKernels, RedWallLightsTheFloor) {
    const WallScene scene;
    GatherShaderParams params = Params(0, 2);
    params.extent_counts.z = 8;
    // The floor rows lie 1.5, 3 and 3.75 units in front of the wall. A radius of 4 spans all
    // three, the default of 2 just the first.
    params.gather.x = 4.0f;
    const auto results = Run(BuildDiffuseGiGatherShader(), params, scene.depth, scene.cls, scene.radiance, scene.normals);
    scene.Check(results);
    // The hierarchy gather: M4 schedule, footprint cells and their mean radiance.
    params.modes.y = 2;
    params.modes.z = 16;
    // RunM4 derives its own normals from depth, so here scene.normals serves only to tell Check
    // which rows are floor.
    scene.Check(RunM4(params, scene.depth, scene.cls, scene.radiance, 1 | 2, 256).results);
}

TEST_F(DiffuseGiGatherKernels, HierarchyGatherOnThePlaneAndTheWall) {
    // The plane: planar cells on every level; with footprints and the mean cache the centre stays open.
    std::vector<float> depth(kBw * kBh, Depth(5.0f)), radiance(4 * kBw * kBh, 1.0f);
    std::vector<std::uint32_t> cls(kBw * kBh, 1);
    GatherShaderParams params = Params(2, 2);
    params.modes.z = 16;
    // The alignment may move the per-level records to other dynamic offsets; the outcome has to
    // stay the same.
    for (VkDeviceSize alignment : {VkDeviceSize{0}, VkDeviceSize{256}}) {
        const M4Run run = RunM4(params, depth, cls, radiance, 1 | 2, alignment);
        const std::uint32_t cellCount = static_cast<std::uint32_t>(run.cells.size() / 12);
        for (std::uint32_t c = 0; c < cellCount; ++c) {
            // The flags are an integer kept in the fourth float of a cell, so the bits are copied
            // and not converted.
            std::uint32_t word = 0;
            std::memcpy(&word, &run.cells[12 * c + 3], 4);
            EXPECT_EQ(word & 0xFFu, 3u) << "cell " << c;  // geometry and planar
        }
        const std::uint32_t centre = 4 * kVw + 6;
        EXPECT_NEAR(run.results[4 * centre], 0.0f, 1e-6f);
        EXPECT_NEAR(run.results[4 * centre + 3], 1.0f, 1e-6f);
        EXPECT_EQ(run.aux[4 * centre + 1], 1.0f);
        EXPECT_GT(run.aux[4 * centre + 2], 0.0f);
    }

    // A degenerate camera map (no screen direction): every receiver is written as none.
    GatherShaderParams flat = params;
    // With zeros here every ray gets the same vertical component, 0. None means accessibility 1
    // and zeros elsewhere, which differs from the 0xCD fill, so the kernel must really write these
    // pixels.
    flat.view_y = {0.0f, 0.0f, 0.0f, 0.0f};
    const M4Run degenerate = RunM4(flat, depth, cls, radiance, 1 | 2, 0);
    for (std::uint32_t i = 0; i < kVw * kVh; ++i) {
        EXPECT_EQ(degenerate.results[4 * i + 3], 1.0f) << i;
        EXPECT_EQ(degenerate.results[4 * i], 0.0f) << i;
        for (int c = 0; c < 4; ++c) EXPECT_EQ(degenerate.aux[4 * i + c], 0.0f) << i;
    }
}

TEST_F(DiffuseGiGatherKernels, GuideUpdateBuildsTheRegionTable) {
    // One 2x2 region of a 2x2 viewport, one section per pixel, four bins; records in bins 0 and 2 with
    // values 3 and 1, one record without a bin. A fresh state takes the estimates as they are.
    GatherShaderParams params = Params(0, 0);
    params.extent_counts = {2, 2, 1, 32};
    M4ShaderParams m4;
    m4.guide = {1, 1, 1, 4};
    m4.build = {0, 1, 0, 0};
    m4.guide_rates = {0.5f, 0.25f, 0, 0};
    // Bin numbers travel as raw bits in a float slot. A conversion would store 2 as 2.0f, whose
    // bits are 0x40000000, and the bin would be lost.
    std::uint32_t noBin = 0xFFFFFFFFu, bin0 = 0, bin2 = 2;
    float fNoBin, fBin0, fBin2;
    std::memcpy(&fNoBin, &noBin, 4);
    std::memcpy(&fBin0, &bin0, 4);
    std::memcpy(&fBin2, &bin2, 4);
    // A record holds a value, the number it is divided by, a zero and the bin: 2 / 2 gives the 1
    // for bin 2, and 3 / 1 twice gives the 6 for bin 0. The record of 9 without a bin must enter
    // neither the sums nor the count.
    const std::vector<float> records = {3.0f, 1.0f, 0, fBin0, 2.0f, 2.0f, 0, fBin2, 9.0f, 1.0f, 0, fNoBin, 3.0f, 1.0f, 0, fBin0};
    std::vector<KernelBinding> bindings(16);
    for (KernelBinding& b : bindings) b.bytes.assign(16, 0);
    bindings[0].kind = Kind::Uniform;
    bindings[0].bytes = RecordBytes(params);
    bindings[7].kind = Kind::DynamicUniform;
    bindings[7].bytes = RecordBytes(m4);
    bindings[11].bytes = Bytes(records.data(), records.size());
    // A state is four bin estimates followed by the memory, hence five floats; the table is five
    // cumulative bounds followed by four densities, hence nine.
    bindings[13].bytes.assign(4 * 5, 0);  // memory 0, invalid
    bindings[14].bytes.assign(4 * 5, 0xCD);
    bindings[15].bytes.assign(4 * 9, 0xCD);
    gi_kernels_test::RunKernel(context_, BuildDiffuseGiGuideUpdateShader(), bindings, 1, 1);
    const auto state = Values<float>(bindings[14].bytes);
    const auto table = Values<float>(bindings[15].bytes);
    // Three records with bins: bin 0 sums 6, bin 2 sums 1, estimates sum / 3.
    EXPECT_FLOAT_EQ(state[0], 2.0f);
    EXPECT_FLOAT_EQ(state[2], 1.0f / 3.0f);
    EXPECT_EQ(state[4], 1.0f);
    // Probabilities (1 - mix) / 4 + mix * share with shares 6/7, 0, 1/7, 0.
    const float p0 = 0.125f + 0.5f * 6.0f / 7.0f, p1 = 0.125f, p2 = 0.125f + 0.5f / 7.0f;
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_NEAR(table[1], p0, 1e-6f);
    EXPECT_NEAR(table[2], p0 + p1, 1e-6f);
    EXPECT_NEAR(table[3], p0 + p1 + p2, 1e-6f);
    EXPECT_EQ(table[4], 1.0f);
    // The four bins divide an angle of pi, so each is pi / 4 wide and its density is the
    // probability times 4 / pi.
    const float perRadian = 4.0f / 3.14159265f;
    EXPECT_NEAR(table[5], p0 * perRadian, 1e-5f);
    EXPECT_NEAR(table[6], p1 * perRadian, 1e-5f);
}

TEST_F(DiffuseGiGatherKernels, RadialCandidatesOnTheSamePixelAreSkipped) {
    // The centre pixel of a plane, one section at phi = 0.1 pi: on screen the section runs along
    // (sin phi, cos phi). With R beyond the eye both sides walk to the screen diagonal; 64 candidates
    // per side land on far fewer distinct pixels, and only those are scheduled.
    std::vector<float> depth(kBw * kBh, Depth(5.0f)), radiance(4 * kBw * kBh, 1.0f), normals;
    std::vector<std::uint32_t> cls(kBw * kBh, 1);
    for (std::uint32_t i = 0; i < kBw * kBh; ++i) normals.insert(normals.end(), {0.0f, 0.0f, 1.0f, 1.0f});
    GatherShaderParams params = Params(1, 0);
    params.extent_counts.z = 1;
    params.modes.z = 64;
    params.gather = {1000.0f, 0.5f, 0.1f, 1e-4f};
    std::vector<float> aux;
    Run(BuildDiffuseGiGatherShader(), params, depth, cls, radiance, normals, &aux);
    const double phi = 0.1 * 3.14159265358979323846;
    const double dir[2] = {std::sin(phi), std::cos(phi)};
    // Distance in pixels at which the line leaves the centre pixel: min(1.618, 0.526) = 0.526.
    // Starting there spends no candidate on the receiver itself.
    const double lambda0 = std::min(0.5 / dir[0], 0.5 / dir[1]);
    const double diagonal = std::sqrt(13.0 * 13.0 + 9.0 * 9.0);
    int scheduled = 0, inside = 0;
    for (double sign : {1.0, -1.0}) {
        long px = 0, py = 0;
        bool any = false;
        for (int k = 0; k < 64; ++k) {
            // Midpoints of 64 equal steps of about 0.239 pixel. k = 0 gives 0.645 and the offset
            // (0, 1); k = 1, 2 and 3 land there too and are skipped; k = 4 gives 1.601 and (0, 2).
            const double lambda = lambda0 + (diagonal - lambda0) * ((k + 0.5) / 64.0);
            const long cx = static_cast<long>(std::floor(lambda * sign * dir[0] + 0.5));
            const long cy = static_cast<long>(std::floor(lambda * sign * dir[1] + 0.5));
            // Comparing with the last kept pixel is enough, since a straight walk outwards never
            // returns to an earlier one.
            if ((cx == 0 && cy == 0) || (any && cx == px && cy == py)) continue;
            any = true;
            px = cx;
            py = cy;
            ++scheduled;
            // A pixel off the screen still counts as scheduled and so lowers the confidence, which
            // is inside / scheduled.
            if (6 + cx >= 0 && 6 + cx < 13 && 4 + cy >= 0 && 4 + cy < 9) ++inside;
        }
    }
    const std::uint32_t centre = 4 * kVw + 6;
    // 128 is both sides at 64 candidates; reaching it would mean that no duplicate occurred and
    // nothing was tested.
    EXPECT_LT(scheduled, 128);
    EXPECT_EQ(aux[4 * centre + 2], static_cast<float>(scheduled));
    EXPECT_FLOAT_EQ(aux[4 * centre], static_cast<float>(inside) / static_cast<float>(scheduled));
}

}  // namespace
}  // namespace Fast::Renderer::DiffuseGi
