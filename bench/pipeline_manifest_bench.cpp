// The pipeline manifest's two costs: per draw while the pipeline inventory records (describe the draw,
// identify it, observe it), and at start-up loading a manifest of the largest size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_draw_description.h"
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_inventory.h"
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest.h"
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest_writer.h"

namespace {

using namespace Fast::Tavro;

// The process id in the name keeps two runs at the same time from writing over each other's file:
// process 4242 gets name_4242.json in the system's temporary directory.
std::filesystem::path TemporaryPath(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(getpid()) + ".json");
}

// What the pipeline path adds to a described draw from its prepared program.
void Complete(PicaGraphicsPipelineManifestEntry& entry) {
    // These values are the same for every entry, so they never tell two entries apart; whatever
    // differs between entries has to be set by the caller.
    entry.domain = 1;
    entry.vertex_source = {0x1001, 0x1002, 4096};
    entry.fragment_source = {0x2001, 0x2002, 8192};
    entry.requested_instrumentation_features = 0x118;
    entry.applied_instrumentation_features = 0x118;
    entry.attachment_requirements_key = 0x3F;
    entry.shader_outputs.writes_ambient_guide = 1;
}

// A repeated draw: after the first request every observation only raises the record's count.
void BM_DescribeIdentifyObserve(benchmark::State& state) {
    const std::array<std::uint8_t, 64> vertices{};
    const Fast::Renderer3ds::PicaVertexBindingView bindings[] = {{0, 20, false, vertices}, {1, 8, false, vertices}};
    const Fast::Renderer3ds::PicaVertexAttributeView attributes[] = {
        {0, 0, 3, 3, 0}, {1, 0, 1, 4, 12}, {2, 1, 3, 2, 0}};
    Fast::Renderer3ds::PicaDrawView view;
    // A view's identity is copied whole from its plan; a described draw without a schema is not recorded.
    view.identity.schema_version = TavroNativeGame::kTavroPicaCanonicalSchemaVersion;
    view.identity.pipeline = 0xC0FFEE;
    view.vertex_shader_key = 0x11;
    view.fragment_shader_key = 0x22;
    view.vertex_bindings = bindings;
    view.vertex_attributes = attributes;
    view.depth_test_enabled = true;
    view.blend_enabled = true;

    const std::filesystem::path path = TemporaryPath("pipeline_inventory_bench");
    PicaGraphicsPipelineInventory inventory;
    // Configured once before the loop, so the timing covers only the work repeated for each draw.
    inventory.Configure(path);
    for (auto _ : state) {
        // The entry is built anew in every iteration because Observe below takes it by move.
        PicaGraphicsPipelineManifestEntry entry = DescribePicaGraphicsPipelineDraw(view);
        Complete(entry);
        // The identity is read before the move, while the entry still holds its fields, and
        // DoNotOptimize keeps the otherwise unused result from being dropped.
        benchmark::DoNotOptimize(entry.StructuralId());
        inventory.Observe(std::move(entry), view.identity.pipeline, 1);
    }
    // The view never changes and Complete writes constants, so one record is expected however many
    // iterations ran. A count of 0 means that nothing was recorded, and more than 1 that equal
    // draws were taken for different ones; in both cases the time would belong to another path.
    if (inventory.EntryCount() != 1) {
        state.SkipWithError("the repeated draw was not recorded once");
    }
}
BENCHMARK(BM_DescribeIdentifyObserve);

void BM_LoadLargestManifest(benchmark::State& state) {
    std::vector<PicaGraphicsPipelineManifestEntry> entries(65536);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PicaGraphicsPipelineManifestEntry& entry = entries[i];
        entry.descriptor_schema_version = 3;
        // The vertex shader key runs from 0x10000 to 0x1FFFF and gives each entry its own
        // description, as the other descriptive fields are equal throughout.
        entry.vertex_shader_key = 0x10000 + i;
        entry.fragment_shader_key = 0x22;
        entry.vertex_bindings = {{0, 20, false}, {1, 8, false}};
        entry.vertex_attributes = {{0, 0, 3, 3, 0}, {1, 0, 1, 4, 12}, {2, 1, 3, 2, 0}};
        entry.observation_count = 1;
        // Counted from 1, so the first entry has id 1, the last 65536 and none has 0.
        entry.canonical_pipeline_ids = {i + 1};
        entry.settings_revisions = {1};
        Complete(entry);
    }
    const std::filesystem::path path = TemporaryPath("pipeline_manifest_bench");
    std::string error;
    // Written once, outside the timing. If it fails there is nothing to load, so the benchmark
    // ends before its loop.
    if (!WritePicaGraphicsPipelineManifest(path, 3, entries, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    PicaGraphicsPipelineManifest manifest;
    for (auto _ : state) {
        // The same manifest object is loaded again each time, so from the second iteration on the
        // time includes replacing the contents of the load before.
        if (!manifest.Load(path, &error)) {
            state.SkipWithError(error.c_str());
            // SkipWithError does not leave a range-based loop by itself, hence the break.
            break;
        }
    }
    // Both counters are read before the remove below, as file_size throws when the file is gone.
    // The entry count comes from the last load and shows whether all 65536 entries came back.
    state.counters["entries"] = static_cast<double>(manifest.Entries().size());
    state.counters["file_mib"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadLargestManifest)->Unit(benchmark::kMillisecond);

}  // namespace
