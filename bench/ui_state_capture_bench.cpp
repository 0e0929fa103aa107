// ns per full interface-state capture over mapped save and interface records (the bridge captures up
// to twice per host frame), and us per classic HUD build with a heart capacity of 0xFFF0 (4,095 hearts,
// each found in the asset catalog).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/native_a32_ui_memory_reader.h"
#include "tavro_native/ui/ui_hud_content.h"
#include "tavro_native/ui/ui_state_capture.h"
#include "tavro_native/ui/varmo_gameplay_hud.h"

namespace {

using TavroNativeGame::NativeA32Memory;

// The save record and every interface record mapped, filled with a byte pattern.
void MapImage(NativeA32Memory& memory) {
    // Byte i is i * 13 + 7 cut to 8 bits, so each region begins 7, 20, 33 and repeats after 256
    // bytes. A region that cannot be mapped ends the setup with an exception.
    const auto map = [&](const char* name, std::uint32_t base, std::uint32_t size) {
        std::vector<std::uint8_t> image(size);
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 7);
        TavroNativeGame::NativeA32MemoryRegionConfig config;
        config.name = name;
        config.base = base;
        config.size = size;
        config.writable = true;
        config.initial_image = image;
        std::string error;
        if (!memory.MapRegion(config, &error)) throw std::runtime_error(error);
    };
    // The ranges have to cover every field that the capture reads. A field outside them would
    // count as missing, and the benchmark would then report an error instead of a time.
    map("save", 0x00587000, 0x2000);
    map("interface", 0x004FC000, 0x10000);
    map("slots", 0x0055B000, 0xA000);
}

void BM_CaptureFullImage(benchmark::State& state) {
    NativeA32Memory memory;
    MapImage(memory);
    const TavroNativeGame::NativeA32UiMemoryReader reader(memory);
    // The roots are built once, outside the loop, so only the capture itself is timed.
    const tavro::ui::TavroUiGuestRoots roots = tavro::ui::BuildVerifiedTavroUiGuestRoots(tavro::ui::kTavroUiSaveContextAddress);
    for (auto _ : state) {
        // A new state object is made in each iteration, so its construction and destruction are
        // part of the figure.
        tavro::ui::TavroUiSemanticState captured = tavro::ui::CaptureTavroUiState(reader, roots);
        benchmark::DoNotOptimize(captured);
        if (captured.capture.fieldsMissing != 0) state.SkipWithError("the image is not fully mapped");
    }
}
BENCHMARK(BM_CaptureFullImage);

void BM_AppendHudManyHearts(benchmark::State& state) {
    tavro::ui::TavroUiSemanticState captured;
    // 0xFFF0 is 65,520, or 4,095 hearts of 16 units. A health of 0x7FFF, 32,767, fills 2,047 of
    // them and leaves 15 units over, so the row has full hearts, one partly filled and many empty.
    captured.health = {0x7FFF, true};
    captured.healthCapacity = {0xFFF0, true};
    captured.dosca = {123, true};
    // Content, catalog and layout are prepared once; the loop times only the append.
    const tavro::ui::UiHudContentSnapshot content = tavro::ui::BuildTavroUiHudContent(captured);
    const tavro::ui::TavroHudAssetCatalog catalog = tavro::ui::BuildVerifiedTavroHudAssetCatalog(
        {{0, 0, "tavro/topscreen/hud_atlas"}, {0, 0, "tavro/native/pause_shared/item_icons"},
         {0, 0, "tavro/native/pause_shared/number_glyphs"}});
    const tavro::ui::VarmoGameplayHudLayout layout = tavro::ui::BuildCanonicalVarmoGameplayHudLayout();
    std::vector<tavro::ui::UiPrimitive> out;
    for (auto _ : state) {
        // Without this, primitives would pile up across iterations. The capacity stays, so the
        // vector grows in the first iteration and is reused afterwards.
        out.clear();
        const tavro::ui::VarmoGameplayHudBuildStats stats =
            tavro::ui::AppendVarmoGameplayHudPresentation(content, catalog, layout, out);
        benchmark::DoNotOptimize(stats);
    }
    // The list still holds the last iteration's build, so this is the count for one HUD, not a
    // sum.
    state.counters["primitives"] = static_cast<double>(out.size());
}
BENCHMARK(BM_AppendHudManyHearts)->Unit(benchmark::kMicrosecond);

}  // namespace
