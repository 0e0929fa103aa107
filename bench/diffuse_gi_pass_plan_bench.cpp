// CPU planning of one diffuse GI frame, done every frame before any recording.
#include <benchmark/benchmark.h>

#include "fast/tavro/gi/diffuse_gi_pass_frame.h"
#include "fast/tavro/gi/diffuse_gi_temporal_history.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

PassFrame BenchFrame() {
    PassFrame f;
    f.camera.encoding = DepthEncoding::ReversedPerspective;
    f.camera.near = 0.1;
    f.camera.far = 1000.0;
    f.camera.uvToRay = {1.6, 0.0, -0.8, 0.0, -0.9, 0.45};
    return f;
}

void BM_PlanPassFrame(benchmark::State& state) {
    const PassExtent extent = MakeWorkScaleExtent(1280, 720, static_cast<std::uint32_t>(state.range(0)));
    const PassSettings settings = DefaultPassSettings();
    const PassParameterLayout layout = MakePassParameterLayout(256);
    // History and plan live outside the loop, so the iterations run as consecutive frames of one
    // sequence rather than as unrelated first frames.
    TemporalHistoryState history;
    PassFrame frame = BenchFrame();
    PassFramePlan plan;
    for (auto _ : state) {
        const char* message = PlanPassFrame(extent, settings, {}, layout, history, frame, plan, true);
        benchmark::DoNotOptimize(message);
        benchmark::DoNotOptimize(plan.parameterBytes.data());
        // Feeds the planned temporal state back before the frame index moves on. Without it each
        // iteration would plan against the same initial history.
        history.Commit(plan.temporalState);
        ++frame.frameIndex;
    }
}
// Scale 1 plans at 1280x720 and scale 4 at 320x180.
BENCHMARK(BM_PlanPassFrame)->ArgName("work_scale")->Arg(1)->Arg(4);

void BM_PlanPassResources(benchmark::State& state) {
    const PassExtent extent = MakeWorkScaleExtent(1280, 720, 1);
    const PassSettings settings = DefaultPassSettings();
    for (auto _ : state) {
        // Unlike the frame plan above, this one is constructed and destroyed in each iteration, so
        // both costs, and that of PassBytes, are in the measured time.
        const PassResourcePlan plan = PlanPassResources(extent, settings, {}, 256);
        benchmark::DoNotOptimize(plan.PassBytes());
    }
}
BENCHMARK(BM_PlanPassResources);

}  // namespace
