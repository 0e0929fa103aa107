#pragma once

// Times the presentation of one 240x400 display transfer per frame: the first frame makes the display
// image and, with the first presentation, the scanout pipelines; each timed frame submits the transfer
// again with frame start, end and finish left out of the figure.

#include <benchmark/benchmark.h>

#include <string>

#include "fast/backends/vulkan/gfx_vulkan.h"

inline void TimeDisplayTransferPresentations(benchmark::State& state, Fast::GfxRenderingAPIVulkan& renderer) {
    Fast::Renderer3ds::PicaDisplayTransferView view;
    view.completion_id = 1;
    view.target_namespace = 1;
    view.input_physical_address = 0x18000000;
    view.output_physical_address = 0x1F000000;
    view.input_width = view.output_width = 240;
    view.input_height = view.output_height = 400;
    std::string error;
    renderer.StartFrame();
    bool ready = renderer.SubmitPicaDisplayTransfer(view, &error);
    view.present = true;
    ready = ready && renderer.SubmitPicaDisplayTransfer(view, &error);
    renderer.EndFrame();
    renderer.FinishRender();
    if (!ready) state.SkipWithError(error.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        renderer.StartFrame();
        state.ResumeTiming();
        if (!renderer.SubmitPicaDisplayTransfer(view, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.PauseTiming();
        renderer.EndFrame();
        renderer.FinishRender();
        state.ResumeTiming();
    }
}
