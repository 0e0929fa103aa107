// The material editor: one panel frame with a document of eight 2048 x 2048 images open (previews
// stay at 56 x 56 cells), and one save of five 2048 x 2048 maps with the ORM map packed from three
// channel images (each map packed and encoded on a thread of its own, the descriptor written on the
// calling thread), beside the encoding of one such map alone and of five side by side.
#include <benchmark/benchmark.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fast/tavro/settings/window/pbr_material_editor.h"
#include "tavro_native/texturepack/pbr_material_document.h"
#include "tavro_native/texturepack/razizi_texture_png.h"

namespace {

namespace fs = std::filesystem;
using Fast::Tavro::PbrMaterialDocument;

constexpr std::uint32_t kSide = 2048;

std::shared_ptr<const Tavro::Renderer::RaziziTextureReplacement> Image(std::uint8_t seed) {
    auto image = std::make_shared<Tavro::Renderer::RaziziTextureReplacement>();
    image->width = image->height = kSide;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kSide) * kSide * 4);
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::uint8_t& byte : bytes) {
        x = x * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>((x >> 24) & 0x3F);  // noisy but compressible, as real maps are
    }
    image->rgba8 = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return image;
}

PbrMaterialDocument Document(const fs::path& pack) {
    PbrMaterialDocument document = Fast::Tavro::OpenMaterialDocument(pack, 0xABCDEF, nullptr);
    for (std::size_t slot = 0; slot < document.images.size(); ++slot) {
        document.images[slot].image = Image(static_cast<std::uint8_t>(slot));
        document.images[slot].path = pack / ("source-" + std::to_string(slot) + ".png");
        document.images[slot].exportOnSave = true;
    }
    return document;
}

fs::path ScratchFolder() {
    char folder[] = "/tmp/pbr_material_editor_bench_XXXXXX";
    return mkdtemp(folder) == nullptr ? fs::path() : fs::path(folder);
}

void SelectTab(const char* name) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (int n = 0; n < g.TabBars.GetMapSize(); ++n) {
        ImGuiTabBar* bar = g.TabBars.TryGetMapData(n);
        if (bar == nullptr) continue;
        for (const ImGuiTabItem& tab : bar->Tabs) {
            if (std::string(bar->GetTabName(&tab)) == name) bar->NextSelectedTabId = tab.ID;
        }
    }
}

void Frame(Fast::Tavro::PbrMaterialEditorState& editor) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    Fast::Tavro::DrawPbrMaterialEditor(editor);
    ImGui::End();
    ImGui::Render();
}

// arg 0: the Material tab; 1: the Images tab showing the base colour preview.
void BM_EditorFrame(benchmark::State& state) {
    const fs::path pack = ScratchFolder();
    Fast::Tavro::PbrMaterialEditorState editor;
    editor.document = Document(pack);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 1440);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    Frame(editor);
    if (state.range(0) == 1) {
        SelectTab("Images");
        Frame(editor);
        Frame(editor);
    }
    for (auto _ : state) {
        Frame(editor);
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    ImGui::DestroyContext();
    fs::remove_all(pack);
}
BENCHMARK(BM_EditorFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SaveFiveMapsWithOrmPacking(benchmark::State& state) {
    const fs::path pack = ScratchFolder();
    PbrMaterialDocument document = Document(pack);
    document.separateOrmChannels = true;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t slot = 0; slot < 5; ++slot) document.images[slot].exportOnSave = true;
        state.ResumeTiming();
        if (!Fast::Tavro::SaveMaterialDocument(document)) {
            state.SkipWithError(document.error.c_str());
            break;
        }
    }
    fs::remove_all(pack);
}
BENCHMARK(BM_SaveFiveMapsWithOrmPacking)->Unit(benchmark::kMillisecond)->Iterations(3);

// One of those maps encoded alone, in memory: the save's floor, since its maps are encoded side by side.
void BM_EncodeOneMap(benchmark::State& state) {
    const auto image = Image(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Tavro::Renderer::PngDetail::EncodePng(kSide, kSide, *image->rgba8).size());
    }
}
BENCHMARK(BM_EncodeOneMap)->Unit(benchmark::kMillisecond)->Iterations(3);

// Five such maps encoded in memory at once, a thread each, as a save encodes them: where five cores
// encode side by side each runs slower than one alone, so this, not BM_EncodeOneMap, bounds the
// save's maps; the save adds their names, files and the descriptor.
void BM_EncodeFiveMapsSideBySide(benchmark::State& state) {
    std::vector<std::shared_ptr<const Tavro::Renderer::RaziziTextureReplacement>> images;
    for (std::uint8_t seed = 0; seed < 5; ++seed) images.push_back(Image(seed));
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (const auto& image : images) {
            threads.emplace_back([&image] {
                benchmark::DoNotOptimize(Tavro::Renderer::PngDetail::EncodePng(kSide, kSide, *image->rgba8).size());
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
}
BENCHMARK(BM_EncodeFiveMapsSideBySide)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
