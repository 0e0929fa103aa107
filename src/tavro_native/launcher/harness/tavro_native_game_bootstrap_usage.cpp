#include <cstdio>
#include <string>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"

namespace {

// The second line lists the options a player or a launch profile uses; a few accepted spellings
// (dashed timing names, "halvoric", "vulkan", --parallel-presentation, --savestate-action) stay out.
constexpr const char* kUsageItems[] = {
    "--a32-process-manifest",
    "<manifest.json>",
    "--resource-root",
    "<directory>",
    "[--ui-profile <tavro|topscreen>]",
    "[--topscreen-texture-overrides <textures.tvtu>]",
    "[--topscreen-jorv-animations <holva_jorv_ext.xjq>]",
    "[--topscreen-ui-atlas-hd <ui_atlas_hd.png>]",
    "[--topscreen-config <topscreen_ui.json>]",
    "[--controls-config <tavro_controls.json>]",
    "[--save-data <directory>]",
    "[--output <summary.json>]",
    "[--screenshot <capture.bmp>]",
    "[--screenshot-sequence]",
    "[--screenshot-interval <frames>]",
    "[--screenshot-start-frame <frame>]",
    "[--extended-diagnostics]",
    "[--serial-presentation]",
    "[--gameplay-timing <native30_interpolated|native30_no_interpolation|enhanced60>]",
    "[--simulation-rate <hz>]",
    "[--presentation-rate <hz|free>]",
    "[--disable-visual-interpolation]",
    "[--profile-a32-blocks]",
    "[--trace-a32-blocks <trace.jsonl>]",
    "[--pica-semantic-trace <trace.jsonl>]",
    "[--pica-parametric-tev]",
    "[--pica-aot-shader-pack <pack.tvps>]",
    "[--renderer-cache-directory <directory>]",
    "[--water-texture-catalog <water_textures.txt>]",
    "[--scene-light-catalog <scene_lights.json>]",
    "[--pica-aot-shader-strict]",
    "[--pica-effective-shader-inventory <inventory.json>]",
    "[--pica-pipeline-inventory <inventory.json>]",
    "[--pica-pipeline-manifest <manifest.json>]",
    "[--pica-pipeline-prewarm]",
    "[--scenario-catalog <catalog.json> --scenario <id>]",
    "[--scenario-strict]",
    "[--scenario-auto-exit]",
    "[--profile-a32-runtime]",
    "[--disable-compiled-functions]",
    "[--disable-typed-gameplay]",
    "[--disable-manual-compiled-functions]",
    "[--disable-true-aot-blocks]",
    "[--disable-whole-aot]",
    "[--whole-aot-block-budget <blocks>]",
    "[--disable-opengl-pica-geometry-cache]",
    "[--enable-mass-aot|--disable-mass-aot]",
    "[--disable-audio]",
    "[--audio-pcm-dump <capture.wav>]",
    "[--load-state <checkpoint.tavrosav> [--load-state-with-settings]]",
    "[--quick-state <checkpoint.tavrosav>]",
    "[--save-state <checkpoint.tavrosav> [--save-state-with-settings] --save-state-frame <frame>]",
    "[--convert-state <new.tavrosav>]",
    "[--renderer <nri|opengl>]",
    "[--config <tavro_native_game.json>]",
    "[--frames <count>]",
    "[--benchmark-warmup-frames <count>]",
    "[--throughput-benchmark]",
    "[--max-seconds <seconds>]",
    "[--fixed-delta-seconds <seconds>]",
    "[--input-timeline <timeline.json>]",
    "[--graphics-settings-schedule <schedule.json>]",
    "[--width <pixels>]",
    "[--height <pixels>]",
};

}  // namespace

void PrintTavroNativeGameUsage() {
    std::string text = "usage: tavro_native_game [--launch-profile <profile.json>] [overrides]\n";
    text += "       tavro_native_game";
    for (const char* item : kUsageItems) {
        text += ' ';
        text += item;
    }
    text += '\n';
    std::fputs(text.c_str(), stderr);
}
