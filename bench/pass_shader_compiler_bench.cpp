// The pass-shader compiler's costs: identifying the compiler build (once per process), a resolution
// served by a warm disk cache, and one served by a registered precompiled table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/spirv/pass_shader_artifacts.h"
#include "fast/spirv/shaderc_compiler_contract.h"

namespace {

using namespace Fast::Renderer;

// One source text serves both resolution benchmarks: the disk cache stores it on the first
// request, and the registered table holds it as its second entry. A change here reaches the stored
// result and the request together.
constexpr std::string_view kShader =
    "#version 450\nlayout(location = 0) in vec2 uv;\nlayout(location = 0) out vec4 color;\n"
    "layout(set = 0, binding = 0) uniform sampler2D source;\n"
    "void main() { color = texture(source, uv) * vec4(0.5, 0.5, 0.5, 1.0); }\n";

// Every disk-cache resolution writes its miss line; the benchmark keeps it off the terminal.
class SilencedStderr {
public:
    // Keeps a duplicate of the real stderr before the redirection, because dup2 then replaces the
    // descriptor itself. The flush comes first so that text buffered earlier still reaches the
    // terminal.
    SilencedStderr() : saved_(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~SilencedStderr() {
        // Flushed while the descriptor still points at /dev/null, otherwise buffered miss lines
        // would appear on the terminal after the restore.
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

std::filesystem::path BenchCacheFolder() {
    const auto folder = std::filesystem::temp_directory_path() / ("pass_shader_bench_" + std::to_string(getpid()));
    // Clears what an earlier run with the same process id, or an earlier call in this process,
    // left behind, so the first resolution has to compile.
    std::filesystem::remove_all(folder);
    return folder;
}

void BM_ShadercCompilerContract(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ComputeShadercCompilerContract());
}
BENCHMARK(BM_ShadercCompilerContract)->Unit(benchmark::kMillisecond);

void BM_ResolveFromWarmDiskCache(benchmark::State& state) {
    const std::filesystem::path folder = BenchCacheFolder();
    CachedPassShaderCompiler compiler;
    compiler.Configure(folder);
    {
        SilencedStderr silenced;
        compiler.Resolve(kShader, SpirvStage::Fragment, "bench", {});  // compiles and stores once
        for (auto _ : state) benchmark::DoNotOptimize(compiler.Resolve(kShader, SpirvStage::Fragment, "bench", {}));
    }
    // Only the resolution before the loop may miss: 1000 iterations make 1001 requests and 1000
    // hits.
    if (compiler.Stats().hits + 1 != compiler.Stats().requests) state.SkipWithError("the disk cache missed");
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ResolveFromWarmDiskCache)->Unit(benchmark::kMicrosecond);

void BM_ResolveFromRegisteredTable(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the shader is compiled on the first call only.
    static const std::vector<std::uint32_t> words = [] {
        CachedPassShaderCompiler compiler;
        SilencedStderr silenced;
        return compiler.Resolve(kShader, SpirvStage::Fragment, "bench", {});
    }();
    // The entries differ only in their source text, and the second carries the one requested
    // below.
    static const PassShaderArtifact table[] = {
        {2, "#version 450\nvoid main() {}\n", {}, words, kRenderPassShaderVariant},
        {2, kShader, {}, words, kRenderPassShaderVariant},
    };
    CachedPassShaderCompiler compiler;
    compiler.AddArtifacts(table);
    for (auto _ : state) benchmark::DoNotOptimize(compiler.Resolve(kShader, SpirvStage::Fragment, "bench", {}));
    // The compiler is new in each call and nothing is resolved before the loop, so hits must equal
    // iterations exactly.
    if (compiler.BuiltinHits() != static_cast<std::uint64_t>(state.iterations()))
        state.SkipWithError("the table missed");
}
BENCHMARK(BM_ResolveFromRegisteredTable)->Unit(benchmark::kMicrosecond);

}  // namespace
