// The deep copy of one frame's GUI draw data that the presentation worker renders, at 10,000 and
// 100,000 vertices. "copies_per_frame" is how many copies fit into one 16.7 ms frame.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <imgui.h>

#include "fast/window/imgui_draw_data_route.h"

namespace {

constexpr double kFrameSeconds = 16.7e-3;

// An ImGui frame whose draw data holds at least the given number of vertices, over a few lists.
class DrawDataFrame {
public:
    explicit DrawDataFrame(int vertices) {
        mContext = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1920, 1080);
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::NewFrame();
        // Four vertices per filled rectangle, spread over eight windows.
        const int perWindow = vertices / 4 / 8 + 1;
        for (int window = 0; window < 8; ++window) {
            ImGui::SetNextWindowPos(ImVec2(20.0f * window, 20.0f * window));
            ImGui::SetNextWindowSize(ImVec2(400, 400));
            ImGui::Begin(("Window " + std::to_string(window)).c_str());
            ImDrawList* list = ImGui::GetWindowDrawList();
            for (int i = 0; i < perWindow; ++i) {
                const float x = static_cast<float>(i % 300);
                list->AddRectFilled(ImVec2(x, x), ImVec2(x + 4, x + 4), IM_COL32(i % 255, 80, 200, 255));
            }
            ImGui::End();
        }
        ImGui::Render();
        mDrawData = ImGui::GetDrawData();
    }
    ~DrawDataFrame() {
        ImGui::EndFrame();
        ImGui::DestroyContext(mContext);
    }
    DrawDataFrame(const DrawDataFrame&) = delete;
    DrawDataFrame& operator=(const DrawDataFrame&) = delete;

    const ImDrawData& Data() const { return *mDrawData; }

private:
    ImGuiContext* mContext = nullptr;
    ImDrawData* mDrawData = nullptr;
};

void BM_CloneImGuiDrawData(benchmark::State& state) {
    const DrawDataFrame frame(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::shared_ptr<ImDrawData> copy = Fast::CloneImGuiDrawData(frame.Data());
        benchmark::DoNotOptimize(copy->CmdLists[0]->VtxBuffer.Data);
    }
    state.counters["vertices"] = frame.Data().TotalVtxCount;
    state.counters["copies_per_frame"] = benchmark::Counter(kFrameSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_CloneImGuiDrawData)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
