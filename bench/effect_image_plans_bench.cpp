// ns per physical image plan and per transient allocation plan of the resolved-scene projection
// example's display graph, with every resource it uses bound.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "fast/tavro/effects/display/display_effect_plan.h"
#include "fast/tavro/effects/display/display_effect_resource_table.h"
#include "fast/tavro/effects/display/effect_graph_physical_plan.h"
#include "fast/tavro/effects/display/effect_resource_residency.h"
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"

namespace {

using namespace Fast::Tavro;

// A resolved scene on the window with ambient occlusion, Hi-Z reflections, the toon outline and FSR.
DisplayEffectPlan ProjectionExamplePlan() {
    DisplayEffectPlanInput input;
    // These are plain values with no GPU image behind them. The effects chosen here decide which
    // resources the graph holds, and so how much work both benchmarks measure.
    input.scene_image = 1;
    input.camera_present = 1;
    input.camera_view_valid = 1;
    input.scene_fully_resolved = 1;
    input.ambient_occlusion_mode = AmbientOcclusionMode::GTAO;
    input.reflection_mode = ReflectionMode::HiZ;
    input.toon_mode = ToonMode::PostProcessPreview;
    input.toon_outline = 1;
    input.antialiasing_mode = AntiAliasingMode::Upscaler;
    input.upscaler_provider = UpscalerProvider::FSR;
    input.upscaler_available = 1;
    input.scene_target_color_available = 1;
    return BuildDisplayEffectPlan(input);
}

// Walks the graph's lifetimes, so exactly the resources the graph uses get bound. A semantic
// resource gets a single handle and no image, which is why the loop moves on before the image
// binding.
void BindEverything(DisplayEffectResourceTable& table, const CompiledEffectGraph& graph) {
    for (const auto& lifetime : graph.lifetimes) {
        const auto resource = lifetime.resource;
        // An 8-bit value keeps the three handle ranges apart: resource 5 would get 0x105 and 0x205
        // as an image, or 0x305 as a semantic one.
        const auto value = static_cast<std::uint8_t>(resource);
        if (ClassifyEffectResourceResidency(resource) == EffectResourceResidency::Semantic) {
            table.BindSemantic(resource, 0x300 + value, 1);
            continue;
        }
        // Colour resources are marked as linear; the others get the zero value of the encoding
        // type.
        const auto encoding = IsEffectColorResource(resource) ? SceneColorEncoding::Linear : SceneColorEncoding{};
        table.BindImage(resource, 0x100 + value, 0x200 + value, 400, 240, 97, 1, encoding);
    }
}

std::vector<EffectTransientImageRequirement> TransientRequirements(const CompiledEffectGraph& graph) {
    std::vector<EffectTransientImageRequirement> requirements;
    for (const auto& lifetime : graph.lifetimes) {
        if (ClassifyEffectResourceResidency(lifetime.resource) == EffectResourceResidency::TransientImage) {
            // The entries differ only in their resource, so size and format give no reason to keep
            // two of them apart. The extent and the 97 match those in BindEverything.
            requirements.push_back({lifetime.resource, 97, 400, 240, 1, 1, 1, 0xC});
        }
    }
    return requirements;
}

void BM_BuildEffectGraphPhysicalPlan(benchmark::State& state) {
    const auto plan = ProjectionExamplePlan();
    DisplayEffectResourceTable table;
    BindEverything(table, plan.graph);
    for (auto _ : state) {
        auto physical = BuildEffectGraphPhysicalPlan(plan.graph, table);
        benchmark::DoNotOptimize(physical);
    }
    // The loop's results end with their iteration, so one more plan is built after the timing to
    // read the counters from.
    const auto physical = BuildEffectGraphPhysicalPlan(plan.graph, table);
    state.counters["resources"] = static_cast<double>(physical.ResourceCount());
    state.counters["alias_slots"] = static_cast<double>(physical.AliasSlotCount());
}
BENCHMARK(BM_BuildEffectGraphPhysicalPlan)->Unit(benchmark::kNanosecond);

void BM_BuildEffectTransientAllocationPlan(benchmark::State& state) {
    const auto plan = ProjectionExamplePlan();
    // Collected once before the loop, so filtering the lifetimes is not part of the measured time.
    const auto requirements = TransientRequirements(plan.graph);
    for (auto _ : state) {
        auto allocation = BuildEffectTransientAllocationPlan(plan.graph, requirements);
        benchmark::DoNotOptimize(allocation);
    }
    const auto allocation = BuildEffectTransientAllocationPlan(plan.graph, requirements);
    // Read together, the two counts show how far the resources share slots.
    state.counters["resources"] = static_cast<double>(allocation.ResourceCount());
    state.counters["slots"] = static_cast<double>(allocation.SlotCount());
}
BENCHMARK(BM_BuildEffectTransientAllocationPlan)->Unit(benchmark::kNanosecond);

}  // namespace
