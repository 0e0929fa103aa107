#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_capabilities.h"
#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_issue.h"

// The steps of validation that turn off, or fall back from, what the renderer does not report as
// available. Each reports its correction; where a capability's own reason is the message, it is
// the text the renderer published, or "capability not reported".
namespace Fast::Tavro::Validation {

using Issues = std::vector<GraphicsSettingsIssue>;

// PerPixel becomes PerPixelPBR, Native becomes NativePBR with physically based lighting: the same
// choice where materials can light it, so no correction.
void UpgradeSurfaceLighting(EffectsSettings& effects, const GraphicsCapabilities& capabilities);

// The upgrade, then without physically based lighting anything but Native falls back to Native.
void CheckSurfaceLighting(EffectsSettings& effects, const GraphicsCapabilities& capabilities,
                          Issues& issues);

// Virtual shadow maps need the NRI shadow pass.
void CheckDirectionalShadowMode(DirectionalShadowSettings& shadows,
                                const GraphicsCapabilities& capabilities, Issues& issues);

// Cube-map point shadows need the NRI shadow pass.
void CheckPointShadowMode(PointShadowSettings& shadows, const GraphicsCapabilities& capabilities,
                          Issues& issues);

// BrixelizerGI needs NRI, sampled depth, both guides, motion vectors, view metadata and itself.
void CheckBrixelizerGlobalIllumination(GlobalIlluminationSettings& gi,
                                       const GraphicsCapabilities& capabilities, Issues& issues);

// An unknown mode turns off; ScreenSpaceGI needs NRI, sampled depth, motion vectors, view
// metadata and itself.
void CheckScreenSpaceGlobalIllumination(GlobalIlluminationSettings& gi,
                                        const GraphicsCapabilities& capabilities, Issues& issues);

// TAA, SMAA 1x and the upscalers; the upscaler provider itself is kept.
void CheckAntiAliasingMode(AntiAliasingSettings& aa, const GraphicsCapabilities& capabilities,
                           Issues& issues);

// Whether the device offers MSAA at `samples`: 2, 4 or 8, with the depth resolve and the count's
// colour and depth sampling.
bool OffersMsaaSamples(const GraphicsCapabilities& capabilities, std::uint8_t samples);

// The offered count nearest `samples`, the lower of two as near; 1 when none is offered.
std::uint8_t NearestOfferedMsaaSamples(const GraphicsCapabilities& capabilities, std::uint8_t samples);

// "MSAA 16x is not offered by this device: it uses 4x, the nearest count it offers".
std::string MsaaCountReplaced(unsigned samples, std::uint8_t nearest);

// Under MSAA any count becomes the nearest one the device offers (2, 4 or 8, with the depth resolve
// and the count's colour and depth sampling), and MSAA is off when it offers none. Without MSAA the
// count is 1.
void CheckMsaaSamples(AntiAliasingSettings& aa, const GraphicsCapabilities& capabilities,
                      Issues& issues);

// Exclusive fullscreen falls back to borderless.
void CheckWindowMode(GraphicsWindowSettings& window, const GraphicsCapabilities& capabilities,
                     Issues& issues);

// An uncapped frame rate keeps VSync on where it cannot be switched off.
void CheckVSync(GraphicsSettings& settings, const GraphicsCapabilities& capabilities,
                Issues& issues);

// Every technique needs NRI, sampled depth, normals and view metadata; CACAO and MXAO also
// themselves.
void CheckAmbientOcclusionMode(AmbientOcclusionSettings& ao,
                               const GraphicsCapabilities& capabilities, Issues& issues);

// Screen-space reflections need NRI, sampled colour and depth, both guides and view metadata;
// FidelityFX SSSR falls back to Hi-Z without its provider, motion vectors, temporal history or
// linear HDR colour.
void CheckReflectionMode(ReflectionSettings& reflections, const GraphicsCapabilities& capabilities,
                         Issues& issues);

// The steps above that switch off or fall back from a mode the renderer cannot run, in validation's
// order, and nothing else: no range, no upgrade, no preset reset.
Issues TrimModesToCapabilities(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);

}  // namespace Fast::Tavro::Validation
