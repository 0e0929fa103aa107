// The directional shadow pass's caster pipeline lookup when the pipeline exists: the key over the draw's
// program, raster state, bias and layout, then one hash-map probe among a frame's worth of pipelines.
// No shader text is built and nothing is created.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass_impl.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaResolvedDrawRecord;
using Fast::Renderer3ds::PicaResolvedVertexLayout;
using Fast::Renderer3ds::PicaSceneShaderProgram;

void BM_CasterPipelineLookupHit(benchmark::State& state) {
    NriDirectionalShadowPass pass;
    NriDirectionalShadowPass::Impl& impl = NriDirectionalShadowPassAccess::Get(pass);
    PicaSceneShaderProgram program;
    program.shader_identity = 0x5645525445580001ull;
    program.source = std::string(4096, ' ');
    PicaResolvedVertexLayout layout;
    layout.key = 0x4C41594F55540001ull;
    PicaResolvedDrawRecord record;
    record.native_vertex_program = &program;
    record.vertex_layout = &layout;
    record.material.cull_face = 2;
    DirectionalShadowFramePlan plan;
    plan.depthBiasConstant = 1.25f;
    plan.depthBiasSlope = 1.75f;
    // A frame's worth of other pipelines; the pointers are never used or destroyed (no device).
    for (std::uint64_t i = 0; i < 256; ++i) {
        impl.casterPipelines.emplace(i * 0x9e3779b97f4a7c15ull, reinterpret_cast<nri::Pipeline*>(i + 1));
    }
    auto* expected = reinterpret_cast<nri::Pipeline*>(std::uintptr_t{0x1000});
    impl.casterPipelines.emplace(impl.PipelineKey(record, plan, false), expected);
    if (impl.GetOrCreatePipeline(record, plan, false) != expected) state.SkipWithError("the lookup missed");
    for (auto _ : state) benchmark::DoNotOptimize(impl.GetOrCreatePipeline(record, plan, false));
    impl.casterPipelines.clear();
}
BENCHMARK(BM_CasterPipelineLookupHit);

}  // namespace
