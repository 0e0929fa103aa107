// Cost of the Vulkan backend's shader resolution and texture uploads on the software device under a
// private X display, validation off: CompileShaderSpirv of a fragment shader of the compatibility
// layout compiled by shaderc (disk cache off), read from the disk cache, and served from a built-in
// fragment table (through ResolveNativePicaShaderSpirv: this build's embedded tables hold no program,
// so the benchmark installs a one-entry table); and one 256 x 256 RGBA8 UploadTexture, which replaces
// the slot's image each time (device idle wait, new image, staging copy, queue idle wait).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_vulkan_renderer.h"
#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "fast/spirv/shaderc_compiler.h"
#include "fast/spirv/shaderc_compiler_contract.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "tavro_test/virtual_display.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast {

// The stores that configuration sets up otherwise.
struct GfxRenderingAPIVulkanResourceTestAccess {
    using R = GfxRenderingAPIVulkan;
    static Renderer::SpirvCache& SpirvCache(R& r) { return r.mShaderStores->mSpirvCache; }
    static R::BuiltinFragmentLookup& BuiltinFragmentLookup(R& r) { return r.mShaderStores->mFindBuiltinFragment; }
};

}  // namespace Fast

namespace {

using Access = Fast::GfxRenderingAPIVulkanResourceTestAccess;
namespace fs = std::filesystem;

// A fragment shader of the compatibility descriptor layout: three textures and the per-draw block.
std::string CompatibilityFragment(std::uint64_t variant) {
    return "#version 450\n"
           "layout(set = 0, binding = 0) uniform sampler2D uTex0;\n"
           "layout(set = 0, binding = 1) uniform sampler2D uTex1;\n"
           "layout(set = 0, binding = 2) uniform sampler2D uTex2;\n"
           "layout(std430, set = 0, binding = 4) readonly buffer DrawState { vec4 combine[8]; float alphaRef; };\n"
           "layout(location = 0) in vec2 vUv;\n"
           "layout(location = 1) in vec4 vColor;\n"
           "layout(location = 0) out vec4 outColor;\n"
           "void main() {\n"
           "  vec4 t0 = texture(uTex0, vUv);\n"
           "  vec4 t1 = texture(uTex1, vUv * 0.5);\n"
           "  vec4 t2 = texture(uTex2, vUv * 2.0);\n"
           "  vec4 c = mix(t0 * vColor, t1 + t2, combine[0]) * combine[1] + combine[2];\n"
           "  if (c.a < alphaRef) discard;\n"
           "  outColor = clamp(c, 0.0, 1.0);\n"
           "}\n"
           "// variant " +
           std::to_string(variant) + "\n";
}

struct BuiltinTable {
    std::vector<std::uint32_t> words;
    std::vector<Fast::Renderer3ds::PicaFragmentArtifact> artifacts;
};
BuiltinTable gBuiltin;

std::span<const std::uint32_t> FindInBenchTable(const Fast::Renderer3ds::PicaShaderSourceIdentity& identity,
                                                bool renderInterfaceForm) {
    const Fast::Tavro::PicaFragmentArtifactTable table = gBuiltin.artifacts;
    return Fast::Tavro::FindPicaFragmentSpirv({&table, 1}, identity, renderInterfaceForm);
}

void BM_CompileShaderSpirvShaderc(benchmark::State& state) {
    WithBenchRenderer("shader resources bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        std::uint64_t variant = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(renderer.CompileShaderSpirv(CompatibilityFragment(variant++), false, "cold"));
        }
    });
}

void BM_CompileShaderSpirvDiskCache(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("vkres_bench_cache_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    WithBenchRenderer("shader resources bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        Access::SpirvCache(renderer).Configure(folder, Fast::Renderer::ShadercCompilerContract());
        const std::string source = CompatibilityFragment(0);
        renderer.CompileShaderSpirv(source, false, "cached");  // stores the entry
        for (auto _ : state) benchmark::DoNotOptimize(renderer.CompileShaderSpirv(source, false, "cached"));
        if (Access::SpirvCache(renderer).Stats().hits < static_cast<std::uint64_t>(state.iterations())) {
            state.SkipWithError("not read from disk");
        }
    });
    fs::remove_all(folder);
}

void BM_ResolveFromBuiltinTable(benchmark::State& state) {
    WithBenchRenderer("shader resources bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        const std::string source = CompatibilityFragment(0);
        gBuiltin.words = Fast::Renderer::CompileShadercSpirv(source, Fast::Renderer::SpirvStage::Fragment, "builtin");
        const auto identity = Fast::Tavro::IdentifyPicaAotShaderSource(source);
        gBuiltin.artifacts = {{identity.hash_a, identity.hash_b, identity.source_length, false, gBuiltin.words}};
        Access::BuiltinFragmentLookup(renderer) = FindInBenchTable;
        for (auto _ : state) {
            benchmark::DoNotOptimize(renderer.ResolveNativePicaShaderSpirv(
                source, Fast::Tavro::PicaAotShaderStage::Fragment, false, "builtin"));
        }
    });
}

void BM_UploadTexture256(benchmark::State& state) {
    WithBenchRenderer("shader resources bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        std::vector<std::uint8_t> pixels(256 * 256 * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 31);
        renderer.SelectTexture(0, renderer.NewTexture());
        for (auto _ : state) renderer.UploadTexture(pixels.data(), 256, 256);
        state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size()));
    });
}

BENCHMARK(BM_CompileShaderSpirvShaderc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompileShaderSpirvDiskCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResolveFromBuiltinTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UploadTexture256)->Unit(benchmark::kMicrosecond);

}  // namespace
