// Device time of each diffuse GI kernel family over one 1280x720 frame on the software Vulkan device
// (validation off): normal, hierarchy (level 0 and every reduce level), gather, pack, temporal, filter (all
// levels), output, and upsample from a 640x360 work buffer. The scene is a tilted plane lit by a
// gradient, with the default hierarchy and filter settings. Reported as ms per frame.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_shader_params.h"
#include "fast/tavro/gi/diffuse_gi_temporal_records.h"
#include "fast/tavro/gi/kernels/diffuse_gi_gather_shaders.h"
#include "fast/tavro/gi/kernels/diffuse_gi_hierarchy_shaders.h"
#include "fast/tavro/gi/kernels/diffuse_gi_normal_codec.h"
#include "fast/tavro/gi/kernels/diffuse_gi_normal_shader.h"
#include "fast/tavro/gi/kernels/diffuse_gi_output_shader.h"
#include "fast/tavro/gi/kernels/diffuse_gi_temporal_shaders.h"
#include "fast/tavro/gi/kernels/diffuse_gi_upsample_shader.h"
#include "kernel_runner.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;
using gi_kernels_test::Bytes;
using gi_kernels_test::KernelBinding;
using gi_kernels_test::KernelDispatch;
using gi_kernels_test::RecordBytes;
using Kind = KernelBinding::Kind;

// Times diffuse GI compute kernels one by one on synthetic data for a tilted plane. Each benchmark
// fills a list of bindings, whose order is the layout its kernel expects, builds a KernelDispatch
// from it once, and passes Report a function returning the seconds of one frame. Layout0 supplies
// the common layout for the normal, hierarchy, gather and pack kernels; the others build their own
// lists. The device and the scene are created on first use and shared by the benchmarks, and
// kernels with several levels add up one dispatch per level.
constexpr std::uint32_t kWidth = 1280, kHeight = 720, kPixels = kWidth * kHeight;
// Maps a frame coordinate from 0 to 1 onto the view plane at distance 1, as x times the coordinate
// plus z. Across, u = 0 gives -0.64 and u = 1 gives 0.64; down, v = 0 gives 0.36 and v = 1 gives
// -0.36, so y points up. The ratio 0.64 to 0.36 matches 1280 to 720, and a new frame shape needs
// new values.
const ShaderVec4 kMapX{1.28f, 0.0f, -0.64f, 0.0f};
const ShaderVec4 kMapY{0.0f, -0.72f, 0.36f, 0.0f};

tavro_test::VulkanTestContext& Context() {
    // The function-local static creates the device on the first call only. The lambda exists so
    // that validation can be switched off before the context is constructed.
    static tavro_test::VulkanTestContext context([] {
        tavro_test::VulkanTestOptions options;
        options.validation = false;
        return options;
    }());
    return context;
}

// Per-pixel inputs in row order, with the components of a pixel side by side: one value for depth
// and cls, two for variance, four for the rest. The constructor is the only writer; the benchmarks
// read the scene through a const reference.
struct Scene {
    std::vector<float> depth, radiance, normals, geometry, colour, variance, previous;
    std::vector<std::uint32_t> cls;
    Scene() {
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                // The half-pixel offset samples at pixel centres, so u and v never reach 0 or 1.
                const float u = (x + 0.5f) / kWidth, v = (y + 0.5f) / kHeight;
                const float z = 4.0f + 2.0f * v;  // distance grows down the frame: a tilted floor
                const float n = 0.1f, f = 100.0f;
                // Converts distance to non-linear depth, 0 at n and 1 at f. Distance 4 gives 100 *
                // 0.975 / 99.9, about 0.976, and distance 6 about 0.984. n and f have to equal the
                // 0.1 and 100 in Gather, or a kernel would rebuild other distances from this
                // buffer.
                depth.push_back(f * (1.0f - n / z) / (f - n));
                cls.push_back(1);
                radiance.insert(radiance.end(), {u, v, 0.5f, 0.0f});
                normals.insert(normals.end(), {0.0f, 0.3162f, 0.9487f, 1.0f});
                // The fourth component is the plain distance z, not the non-linear value stored in
                // depth.
                geometry.insert(geometry.end(), {0.0f, 0.3162f, 0.9487f, z});
                colour.insert(colour.end(), {u, v, 0.25f, 0.7f});
                variance.insert(variance.end(), {0.01f, 0.01f});
                const float rx = kMapX.x * u + kMapX.z, ry = kMapY.y * v + kMapY.z;
                // View-space position of the pixel, with the camera looking along negative z. It
                // uses the current mapping, so the previous position equals the present one, as
                // for a still camera.
                previous.insert(previous.end(), {rx * z, ry * z, -z, 0.0f});
            }
        }
    }
};

const Scene& TheScene() {
    static const Scene scene;
    return scene;
}

// Base parameters for the kernels that use Layout0. BM_Gather starts from these and replaces
// modes, gather and radial.
GatherShaderParams Gather() {
    GatherShaderParams params;
    params.buffer_viewport = {kWidth, kHeight, 0, 0};
    params.extent_counts = {kWidth, kHeight, 1, 32};
    params.modes = {1, 2, 0, 0};
    params.view_x = kMapX;
    params.view_y = kMapY;
    params.depth = {0.1f, 100.0f, 0, 0};
    params.strata = {1, 1, 1, 0};
    return params;
}

std::vector<KernelBinding> Layout0(std::uint32_t cellCount) {
    const Scene& s = TheScene();
    std::vector<KernelBinding> b(14);
    // Every slot first gets 16 zero bytes, so a slot that a kernel's benchmark does not fill still
    // has a non-empty buffer.
    for (KernelBinding& binding : b) binding.bytes.assign(16, 0);
    b[0].kind = Kind::Uniform;
    b[0].bytes = RecordBytes(Gather());
    b[1].bytes = Bytes(s.depth.data(), s.depth.size());
    b[2].bytes = Bytes(s.cls.data(), s.cls.size());
    b[3].bytes = Bytes(s.radiance.data(), s.radiance.size());
    b[4].bytes = Bytes(s.normals.data(), s.normals.size());
    b[6].bytes.assign(16 * kPixels, 0x3F);  // Aux: y non-zero for the pack kernel
    b[7].kind = Kind::DynamicUniform;
    b[7].bytes = RecordBytes(M4ShaderParams{});
    // A cell takes 48 bytes, which is the twelve floats per cell that BM_Gather writes. Kernels
    // that are not given a real hierarchy pass a count of 1.
    b[8].bytes.assign(48 * cellCount, 0);
    return b;
}

// Runs frame once per iteration and reports its returned seconds as the iteration time, so work
// done outside that measured span does not count. The counter is the mean: 0.25 seconds over 5
// iterations gives 50 ms. Benchmarks that call this have to be registered with UseManualTime.
void Report(benchmark::State& state, const std::function<double()>& frame) {
    double total = 0.0;
    for (auto _ : state) {
        const double seconds = frame();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["ms_per_frame"] = benchmark::Counter(total * 1e3 / static_cast<double>(state.iterations()));
}

void BM_Normal(benchmark::State& state) {
    std::vector<KernelBinding> bindings = Layout0(1);
    KernelDispatch dispatch(Context(), BuildDiffuseGiNormalShader(true), bindings);
    Report(state, [&] { return dispatch.Timed(kWidth, kHeight); });
}

void BM_Hierarchy(benchmark::State& state) {
    const std::uint32_t levels = HierarchySettings{}.levels;
    std::vector<std::array<std::uint32_t, 3>> sizes;
    std::uint32_t w = kWidth, h = kHeight, first = 0;
    for (std::uint32_t l = 0; l < levels; ++l) {
        sizes.push_back({w, h, first});
        // Levels lie one after another in a single cell buffer, and first is where the next one
        // begins: level 0 starts at 0, level 1 at 921600, and level 2 at 921600 + 230400 =
        // 1152000.
        first += w * h;
        // Halving rounds up so that an odd size keeps its last row or column: 45 rows become 23,
        // not 22.
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    M4ShaderParams m4;
    m4.features = {1 | 2, 0, levels, 0};  // footprint and mean cache, no SH
    // Writes one entry per level, so the level count must not exceed the length of m4.level.
    for (std::uint32_t l = 0; l < levels; ++l) m4.level[l] = {sizes[l][0], sizes[l][1], sizes[l][2], 0};
    m4.hierarchy = {0.001f, 0.9995f, 1.0f, 0.0f};
    std::vector<std::vector<KernelBinding>> perLevel;
    std::vector<std::unique_ptr<KernelDispatch>> dispatches;
    // Reserving keeps the earlier binding lists in place while more are added, so references to
    // them taken through back() stay valid.
    perLevel.reserve(levels);
    for (std::uint32_t l = 0; l < levels; ++l) {
        perLevel.push_back(Layout0(HierarchyCellCount(kWidth, kHeight, levels)));
        // The levels share one table and differ only in build, which tells the kernel the level to
        // produce, and in the copy index of the dynamic uniform.
        M4ShaderParams copy = m4;
        copy.build = {l, 0, 0, 0};
        perLevel.back()[7].bytes = RecordBytes(copy);
        perLevel.back()[7].copy = l;
        dispatches.push_back(std::make_unique<KernelDispatch>(
            Context(), l == 0 ? BuildDiffuseGiHierarchyLevel0Shader(true) : BuildDiffuseGiHierarchyReduceShader(true),
            perLevel.back()));
    }
    Report(state, [&] {
        double seconds = 0.0;
        // Each level is dispatched at its own size, and the sum of the times is the cost of the
        // whole hierarchy.
        for (std::uint32_t l = 0; l < levels; ++l) seconds += dispatches[l]->Timed(sizes[l][0], sizes[l][1]);
        return seconds;
    });
}

// One section per pixel, the M4 schedule over the hierarchy with footprint cells and their mean
// radiance, 32 sectors, 16 candidates per side.
void BM_Gather(benchmark::State& state) {
    const std::uint32_t levels = HierarchySettings{}.levels;
    const std::uint32_t cellCount = HierarchyCellCount(kWidth, kHeight, levels);
    std::vector<KernelBinding> bindings = Layout0(cellCount);
    GatherShaderParams params = Gather();
    params.modes = {1, 2, 16, 2};
    params.gather = {1.0f, 0.5f, 0.25f, 1e-4f};
    params.radial = {1.0f, 0.5f, 0.01f, 0.001f};
    bindings[0].bytes = RecordBytes(params);
    bindings[5].bytes.assign(16 * kPixels, 0);
    // Replaces the non-zero fill that Layout0 puts here for the pack kernel.
    bindings[6].bytes.assign(16 * kPixels, 0);
    M4ShaderParams m4;
    // The second value is the index of the coarsest level. It is unsigned, so levels has to be at
    // least 1.
    m4.features = {1 | 2, levels - 1, levels, 0};
    std::uint32_t w = kWidth, h = kHeight, first = 0;
    for (std::uint32_t l = 0; l < levels; ++l) {
        // Has to give the same sizes and offsets as BM_Hierarchy, since the cell buffer follows
        // that arrangement.
        m4.level[l] = {w, h, first, 0};
        first += w * h;
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    m4.hierarchy = {0.001f, 0.9995f, 1.0f, 0.0f};
    bindings[7].bytes = RecordBytes(m4);
    // Planar cells everywhere: the footprints the walk may take.
    std::vector<float> cells;
    for (std::uint32_t c = 0; c < cellCount; ++c) {
        std::uint32_t word = 3u | (1u << 8);
        float flags = 0.0f;
        // The flag word, 3 | 256 = 259, travels in a float slot with its bits unchanged. A
        // conversion to 259.0f would store a different bit pattern.
        std::memcpy(&flags, &word, 4);
        cells.insert(cells.end(), {0.2f, 0.0f, 0.0005f, flags, 0.0f, 0.3162f, 0.9487f, 4.0f, 0.5f, 0.5f, 0.5f, 6.0f});
    }
    bindings[8].bytes = Bytes(cells.data(), cells.size());
    KernelDispatch dispatch(Context(), BuildDiffuseGiGatherM4Shader(true), bindings);
    Report(state, [&] { return dispatch.Timed(kWidth, kHeight); });
}

void BM_Pack(benchmark::State& state) {
    std::vector<KernelBinding> bindings = Layout0(1);
    bindings.resize(15);
    // The pack kernel has a storage buffer in the slot where the other Layout0 kernels have a
    // dynamic uniform, so both the kind and the contents are replaced.
    bindings[7].kind = Kind::Storage;
    bindings[7].bytes.assign(16 * kPixels, 0);
    bindings[14].bytes.assign(16 * kPixels, 0);
    KernelDispatch dispatch(Context(), BuildDiffuseGiPackShader(true), bindings);
    Report(state, [&] { return dispatch.Timed(kWidth, kHeight); });
}

void BM_Temporal(benchmark::State& state) {
    const Scene& s = TheScene();
    TemporalShaderParams params;
    params.extent = {kWidth, kHeight, 0, 0};
    params.modes = {1, 0, 0, 0};
    // Equal current and previous mappings, the identity rotation below and the zero motion buffer
    // together describe a camera and scene at rest.
    params.view_x = params.prev_x = kMapX;
    params.view_y = params.prev_y = kMapY;
    params.rot0 = {1, 0, 0, 0};
    params.rot1 = {0, 1, 0, 0};
    params.rot2 = {0, 0, 1, 0};
    params.motion = {1, 1, 0, 0};
    params.accumulate = {1.0f / 32.0f, 4.0f, 1.0f, 32.0f};
    params.change = {1.0f, 3.0f, 0.05f, 0.05f};
    params.geometry = {0.05f, 0.001f, 0.9f, 0.0f};
    params.moving = {0.5f, 0.05f, 0.5f, 0.0f};
    std::vector<float> history;
    for (std::uint32_t i = 0; i < kPixels; ++i) {
        const float* g = &s.geometry[4 * i];
        // Sixteen floats, or 64 bytes, per pixel, the same size as the buffer in slot 7. The last
        // four repeat the current normal and distance, so the history describes the same surface
        // as this frame.
        history.insert(history.end(), {0.5f, 0.5f, 0.5f, 0.3f, 0.7f, 0.5f, 8.0f, 8.0f, 0.2f, 0.2f, 1.0f, 0.0f,
                                       g[0], g[1], g[2], g[3]});
    }
    const std::vector<float> motion(2 * kPixels, 0.0f);
    std::vector<KernelBinding> b(13);
    b[0].kind = Kind::Uniform;
    b[0].bytes = RecordBytes(params);
    b[1].bytes = Bytes(s.colour.data(), s.colour.size());
    b[2].bytes = Bytes(s.geometry.data(), s.geometry.size());
    b[3].bytes = Bytes(motion.data(), motion.size());
    b[4].bytes = Bytes(s.previous.data(), s.previous.size());
    b[5].bytes.assign(4 * kPixels, 0);
    b[6].bytes = Bytes(history.data(), history.size());
    b[7].bytes.assign(64 * kPixels, 0);
    b[8].bytes.assign(16 * kPixels, 0);
    b[9].bytes.assign(8 * kPixels, 0);
    b[10].bytes.assign(16 * kPixels, 0);
    b[11].bytes.assign(16 * kPixels, 0);
    b[12].bytes.assign(16 * kPixels, 0);
    KernelDispatch dispatch(Context(), BuildDiffuseGiTemporalShader(true), b);
    Report(state, [&] { return dispatch.Timed(kWidth, kHeight); });
}

void BM_Filter(benchmark::State& state) {
    const Scene& s = TheScene();
    const std::uint32_t levels = FilterSettings{}.levels;
    std::vector<std::vector<KernelBinding>> perLevel;
    std::vector<std::unique_ptr<KernelDispatch>> dispatches;
    perLevel.reserve(levels);
    for (std::uint32_t l = 0; l < levels; ++l) {
        FilterShaderParams params;
        // The third value doubles with each level: 1, 2, 4 and so on.
        params.extent = {kWidth, kHeight, 1u << l, 0};
        params.view_x = kMapX;
        params.view_y = kMapY;
        params.weights = {4.0f, 0.01f, 0.05f, 0.001f};
        params.normals = {0.9f, 0.0f, 0.0f, 0.0f};
        std::vector<KernelBinding> b(7);
        b[0].kind = Kind::DynamicUniform;
        b[0].copy = l;
        b[0].bytes = RecordBytes(params);
        b[1].bytes = Bytes(s.geometry.data(), s.geometry.size());
        // Each level is bound to the scene's colour and variance, not to the results of the level
        // before it.
        b[2].bytes = Bytes(s.colour.data(), s.colour.size());
        b[3].bytes = Bytes(s.variance.data(), s.variance.size());
        b[4].bytes.assign(16 * kPixels, 0);
        b[5].bytes.assign(8 * kPixels, 0);
        b[6].bytes.assign(16 * kPixels, 0);
        perLevel.push_back(std::move(b));
        // Uses perLevel.back() because b was moved from on the line above.
        dispatches.push_back(std::make_unique<KernelDispatch>(Context(), BuildDiffuseGiFilterShader(true), perLevel.back()));
    }
    Report(state, [&] {
        double seconds = 0.0;
        for (auto& dispatch : dispatches) seconds += dispatch->Timed(kWidth, kHeight);
        return seconds;
    });
}

void BM_Output(benchmark::State& state) {
    const Scene& s = TheScene();
    OutputShaderParams params;
    params.extent = {kWidth, kHeight, 0, 0};
    params.viewport = {kWidth, kHeight, 0, 1};
    // 65504 is the largest finite half float, matching the 16-bit float image in slot 3.
    params.limits = {65504.0f, 0, 0, 0};
    std::vector<KernelBinding> b(5);
    b[0].kind = Kind::DynamicUniform;
    b[0].bytes = RecordBytes(params);
    b[1].bytes = Bytes(s.colour.data(), s.colour.size());
    b[2].bytes = Bytes(s.geometry.data(), s.geometry.size());
    b[3] = gi_kernels_test::StorageImage(VK_FORMAT_R16G16B16A16_SFLOAT, kWidth, kHeight);
    b[4] = gi_kernels_test::StorageImage(VK_FORMAT_R32_SFLOAT, kWidth, kHeight);
    KernelDispatch dispatch(Context(), BuildDiffuseGiOutputShader(), b);
    Report(state, [&] { return dispatch.Timed(kWidth, kHeight); });
}

void BM_Upsample(benchmark::State& state) {
    // The work buffer is exactly half the frame in each direction, so one work pixel covers a 2 by
    // 2 block of output pixels.
    constexpr std::uint32_t workWidth = kWidth / 2, workHeight = kHeight / 2;
    std::vector<float> colour, geometry, shading;
    std::vector<std::uint32_t> guide, shadingGuide;
    const std::uint32_t code = EncodeDiffuseGiNormal(0.0f, 0.3162f, 0.9487f);
    for (std::uint32_t y = 0; y < workHeight; ++y) {
        for (std::uint32_t x = 0; x < workWidth; ++x) {
            const float v = (y + 0.5f) / workHeight;
            colour.insert(colour.end(), {0.5f, v, 0.25f, 0.7f});
            geometry.insert(geometry.end(), {0.0f, 0.3162f, 0.9487f, 4.0f + 2.0f * v});
            shading.insert(shading.end(), {0.0f, 0.3162f, 0.9487f, 1.0f});
        }
    }
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            // The same plane as in the work buffer, sampled at full-resolution centres. Output
            // rows 0 and 1 have distances of about 4.0014 and 4.0042, and work row 0 lies midway
            // at about 4.0028.
            const float z = 4.0f + 2.0f * (y + 0.5f) / kHeight;
            std::uint32_t bits = 0;
            // The guide is an array of unsigned words, so the distance is stored as its raw float
            // bits beside the encoded normal, two words per pixel.
            std::memcpy(&bits, &z, 4);
            guide.insert(guide.end(), {bits, code});
            shadingGuide.push_back(code);
        }
    }
    UpsampleShaderParams params;
    params.output_extent = {kWidth, kHeight, 1, 0};
    params.work = {workWidth, workHeight, 2, 0};
    // The mapping takes coordinates from 0 to 1, so it is the same for both resolutions.
    params.output_x = params.work_x = kMapX;
    params.output_y = params.work_y = kMapY;
    params.surface = {0.05f, 0.02f, 0.9f, 65504.0f};
    std::vector<KernelBinding> b(8);
    b[0].kind = Kind::DynamicUniform;
    b[0].bytes = RecordBytes(params);
    b[1].bytes = Bytes(colour.data(), colour.size());
    b[2].bytes = Bytes(geometry.data(), geometry.size());
    b[3].bytes = Bytes(guide.data(), guide.size());
    b[4].bytes = Bytes(shading.data(), shading.size());
    b[5].bytes = Bytes(shadingGuide.data(), shadingGuide.size());
    b[6] = gi_kernels_test::StorageImage(VK_FORMAT_R16G16B16A16_SFLOAT, kWidth, kHeight);
    b[7] = gi_kernels_test::StorageImage(VK_FORMAT_R32_SFLOAT, kWidth, kHeight);
    KernelDispatch dispatch(Context(), BuildDiffuseGiUpsampleShader(), b);
    Report(state, [&] { return dispatch.Timed(kWidth, kHeight); });
}

// UseManualTime makes the library use the seconds that Report sets. The iteration count is fixed,
// so the library does not search for one by repeating these long frames.
BENCHMARK(BM_Normal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Hierarchy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Gather)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Temporal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Filter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Output)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Upsample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
