#pragma once

#include "fast/tavro/settings/anti_aliasing_settings.h"
#include "fast/tavro/settings/camera_settings.h"
#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/settings/frame_rate_settings.h"
#include "fast/tavro/settings/graphics_preset.h"
#include "fast/tavro/settings/interactive_grass_settings.h"
#include "fast/tavro/settings/output_settings.h"
#include "fast/tavro/settings/presentation_settings.h"
#include "fast/tavro/settings/texture_pack_settings.h"
#include "fast/tavro/settings/window_settings.h"

namespace Fast::Tavro {

// Every user-visible renderer setting as one plain value. Fields carry their key path in the
// "Graphics" document (AA.Upscaler.Quality); the default value is the Authentic preset.
//
// The value owns everything it holds (rule lists, rule strings and rectangles, directories), so a
// copy is independent of its source and may cross threads. A move transfers the lists and strings
// and leaves the source's plain fields as they were. There is deliberately no comparison: two
// values are compared through their documents.
struct GraphicsSettings {
    GraphicsPreset Preset = GraphicsPreset::Authentic;
    GraphicsWindowSettings Window;
    GraphicsOutputSettings Output;
    float RenderScale = 1.0f;
    AntiAliasingSettings AA;
    GraphicsFrameRateSettings FrameRate;
    GraphicsPresentationSettings Presentation;
    GraphicsCameraSettings Camera;
    InteractiveGrassSettings Grass;             // what the renderer uses
    InteractiveGrassSettings GrassSavedPreset;  // the grass configuration the user saved
    EffectsSettings Effects;
    GraphicsTexturePackSettings TexturePacks;
};

}  // namespace Fast::Tavro
